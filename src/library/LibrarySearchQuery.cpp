#include "library/LibrarySearchQuery.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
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

#include "library/SearchTextTables.inc"

template <typename Entry>
const Entry* findEntry (const Entry* begin, const Entry* end, char32_t code)
{
    const auto* found = std::lower_bound (begin, end, code, [] (const Entry& entry, char32_t wanted) { return entry.code < wanted; });
    return found != end && found->code == code ? found : nullptr;
}

constexpr char32_t hangulFirst = 0xac00, hangulCount = 11172, leadingFirst = 0x1100, vowelFirst = 0x1161, trailingFirst = 0x11a7;
constexpr char32_t vowelCount = 21, trailingCount = 28;

unsigned char getCombiningClass (char32_t c)
{
    const auto* entry = findEntry (std::begin (combiningClasses), std::end (combiningClasses), c);
    return entry != nullptr ? entry->value : 0;
}

/** Appends `c` decomposed canonically (Hangul syllables into their letters). */
void appendDecomposed (char32_t c, std::u32string& output)
{
    if (c >= hangulFirst && c < hangulFirst + hangulCount)
    {
        const auto index = c - hangulFirst;
        output += leadingFirst + index / (vowelCount * trailingCount);
        output += vowelFirst + (index % (vowelCount * trailingCount)) / trailingCount;

        if (index % trailingCount != 0)
            output += trailingFirst + index % trailingCount;

        return;
    }

    if (const auto* entry = findEntry (std::begin (canonicalDecompositions), std::end (canonicalDecompositions), c))
    {
        for (const auto part : entry->parts)
            if (part != 0)
                output += part;

        return;
    }

    output += c;
}

/** Appends `c` as read: decomposed canonically, except a capital whose lower case is one letter
    without a mark while the capital itself has one ("İ"): that lower case ("i"), as the search has
    always read it. */
void appendReadCharacter (char32_t c, locale_t locale, std::u32string& output)
{
    const auto lower = static_cast<char32_t> (towlower_l (towupper_l (static_cast<wint_t> (c), locale), locale));

    if (lower != c && lower < 0x80)
    {
        output += lower;
        return;
    }

    appendDecomposed (c, output);
}

/** Appends `c` with its letter case taken out, decomposed again: a letter that folds into several
    ("ß" into "ss") gives them all, any other the lower case of its upper case (so that the letters
    with two lower cases, "ς" and "σ", meet). */
void appendFolded (char32_t c, locale_t locale, std::u32string& output)
{
    if (c < 0x80 || locale == static_cast<locale_t> (nullptr))
    {
        output += c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
        return;
    }

    if (const auto* entry = findEntry (std::begin (fullCaseFoldings), std::end (fullCaseFoldings), c))
    {
        for (const auto folded : entry->parts)
            if (folded != 0)
                appendDecomposed (folded, output);

        return;
    }

    const auto folded = static_cast<char32_t> (towlower_l (towupper_l (static_cast<wint_t> (c), locale), locale));
    appendDecomposed (folded <= 0x10ffff ? folded : c, output);
}

/** Sorts the marks after each letter of `text` by their combining class, keeping the order of marks
    of one class (the canonical order). */
void putInCanonicalOrder (std::u32string& text)
{
    for (size_t i = 1; i < text.size(); ++i)
    {
        const auto cc = getCombiningClass (text[i]);

        if (cc == 0)
            continue;

        for (auto j = i; j > 0; --j)
        {
            const auto before = getCombiningClass (text[j - 1]);

            if (before == 0 || before <= cc)
                break;

            std::swap (text[j - 1], text[j]);
        }
    }
}

/** Puts `text` (decomposed) into canonical order and composes it again: the same letters, however
    they were stored or typed, become the same characters. */
void reorderAndCompose (std::u32string& text)
{
    putInCanonicalOrder (text);

    if (text.size() < 2)
        return;

    size_t starter = 0;
    bool haveStarter = getCombiningClass (text[0]) == 0;
    int lastClass = haveStarter ? -1 : 256;
    size_t written = 1;

    for (size_t i = 1; i < text.size(); ++i)
    {
        const auto c = text[i];
        const int cc = getCombiningClass (c);
        bool composed = false;

        // A mark composes with the letter before it unless a mark of the same or a higher class
        // stands between them; a letter composes only with the letter right before it.
        if (haveStarter && (lastClass < cc || (lastClass == -1 && cc == 0)))
        {
            const auto first = text[starter];

            if (first >= leadingFirst && first < leadingFirst + 19 && c >= vowelFirst && c < vowelFirst + vowelCount)
            {
                text[starter] = hangulFirst + ((first - leadingFirst) * vowelCount + (c - vowelFirst)) * trailingCount;
                composed = true;
            }
            else if (first >= hangulFirst && first < hangulFirst + hangulCount && (first - hangulFirst) % trailingCount == 0
                     && c > trailingFirst && c < trailingFirst + trailingCount)
            {
                text[starter] = first + (c - trailingFirst);
                composed = true;
            }
            else
            {
                const auto* end = std::end (canonicalCompositions);
                const auto* found = std::lower_bound (std::begin (canonicalCompositions), end, std::pair (first, c),
                                                      [] (const Composition& entry, std::pair<char32_t, char32_t> wanted)
                                                      { return std::pair (entry.first, entry.second) < wanted; });

                if (found != end && found->first == first && found->second == c)
                {
                    text[starter] = found->composed;
                    composed = true;
                }
            }
        }

        if (composed)
            continue;

        if (cc == 0)
        {
            starter = written;
            haveStarter = true;
            lastClass = -1;
        }
        else
        {
            lastClass = cc;
        }

        text[written++] = c;
    }

    text.resize (written);
}
} // namespace

void appendFoldedForSearch (const char* text, size_t numBytes, std::string& output)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    const auto locale = getUnicodeCharacterLocale();
    output.reserve (output.size() + numBytes + numBytes / 2);

    // The characters read since the last byte kept as it is, decomposed; put in canonical order
    // (so that a mark folds where it belongs), folded, and composed and written out at the end and
    // before every such byte. Buffers per thread, grown as needed.
    thread_local std::u32string pending, folded;
    pending.clear();

    const auto flush = [&output, locale]
    {
        putInCanonicalOrder (pending);
        folded.clear();

        for (const auto c : pending)
            appendFolded (c, locale, folded);

        reorderAndCompose (folded);

        for (const auto c : folded)
            appendCharacter (c, output);

        pending.clear();
    };

    size_t i = 0;

    while (i < numBytes)
    {
        const unsigned char byte = bytes[i];

        if (byte < 0x80)
        {
            pending += static_cast<char32_t> (byte);
            ++i;
            continue;
        }

        char32_t c = 0;
        const int length = decodeCharacter (bytes + i, numBytes - i, c);

        if (length == 0 || locale == static_cast<locale_t> (nullptr))
        {
            flush();
            output += static_cast<char> (byte);
            ++i;
            continue;
        }

        appendReadCharacter (c, locale, pending);
        i += static_cast<size_t> (length);
    }

    flush();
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
