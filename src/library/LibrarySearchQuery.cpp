#include "library/LibrarySearchQuery.h"

#include <cstring>
#include <locale.h>
#include <wctype.h>

namespace velmora::Lirado
{
namespace
{
/** The C library's Unicode character classes, whatever locale the program runs in (the default "C"
    locale changes the case of ASCII letters only). Built into the C library since glibc 2.35; null
    when it cannot be had, and then only ASCII letters lose their case. */
locale_t getUnicodeCharacterLocale()
{
    static const locale_t locale = newlocale (LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t> (nullptr));
    return locale;
}

/** The length of the valid UTF-8 character starting at `text` (at most `available` bytes) and its
    code point, or 0 when no valid character starts there. */
int decodeCharacter (const unsigned char* text, size_t available, char32_t& codePoint)
{
    const unsigned char lead = text[0];
    int length = 0;
    char32_t value = 0, smallest = 0;

    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2, value = lead & 0x1fu, smallest = 0x80;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3, value = lead & 0x0fu, smallest = 0x800;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4, value = lead & 0x07u, smallest = 0x10000;
    else
        return 0;

    if (available < static_cast<size_t> (length))
        return 0;

    for (int i = 1; i < length; ++i)
    {
        if ((text[i] & 0xc0u) != 0x80u)
            return 0;
        value = (value << 6) | (text[i] & 0x3fu);
    }

    if (value < smallest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return 0;

    codePoint = value;
    return length;
}

void appendCharacter (char32_t c, std::string& output)
{
    if (c < 0x80)
        output += static_cast<char> (c);
    else if (c < 0x800)
    {
        output += static_cast<char> (0xc0 | (c >> 6));
        output += static_cast<char> (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        output += static_cast<char> (0xe0 | (c >> 12));
        output += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
        output += static_cast<char> (0x80 | (c & 0x3f));
    }
    else
    {
        output += static_cast<char> (0xf0 | (c >> 18));
        output += static_cast<char> (0x80 | ((c >> 12) & 0x3f));
        output += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
        output += static_cast<char> (0x80 | (c & 0x3f));
    }
}
} // namespace

void appendFoldedForSearch (const char* text, size_t numBytes, std::string& output)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    const auto locale = getUnicodeCharacterLocale();
    output.reserve (output.size() + numBytes + numBytes / 2);
    size_t i = 0;

    while (i < numBytes)
    {
        const unsigned char byte = bytes[i];

        if (byte < 0x80)
        {
            output += static_cast<char> (byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
            ++i;
            continue;
        }

        char32_t c = 0;
        const int length = decodeCharacter (bytes + i, numBytes - i, c);

        if (length == 0 || locale == static_cast<locale_t> (nullptr))
        {
            output += static_cast<char> (byte);
            ++i;
            continue;
        }

        // The lower case of the upper case: the letters with two lower cases ("ς" and "σ") meet.
        const auto folded = static_cast<char32_t> (towlower_l (towupper_l (static_cast<wint_t> (c), locale), locale));
        appendCharacter (folded <= 0x10ffff ? folded : c, output);
        i += static_cast<size_t> (length);
    }
}

std::string foldForSearch (const juce::String& text)
{
    std::string folded;
    const auto utf8 = text.toRawUTF8();
    appendFoldedForSearch (utf8, std::strlen (utf8), folded);
    return folded;
}

LibrarySearchQuery parseSearchWords (const juce::String& text)
{
    LibrarySearchQuery query;
    const int length = text.length();
    int start = 0;
    while (start < length)
    {
        if (text[start] == '"')
        {
            const int closingQuote = text.indexOfChar (start + 1, '"');
            if (closingQuote < 0)
            {
                query.words.add (text.substring (start + 1));
                break;
            }
            query.words.add (text.substring (start + 1, closingQuote));
            start = closingQuote + 2;
            continue;
        }

        const int space = text.indexOfChar (start, ' ');
        if (space < 0)
        {
            query.words.add (text.substring (start));
            break;
        }
        query.words.add (text.substring (start, space));
        start = space + 1;
    }
    return query;
}
} // namespace velmora::Lirado
