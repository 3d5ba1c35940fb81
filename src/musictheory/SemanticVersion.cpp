/*
 * Parses a version text, writes it back and orders two versions. Parsing is lenient: the text is
 * cut at the first dash and then at a following plus, and numbers or tags that cannot be read
 * become 0 instead of raising an error. A tag is stored as its index in one table that parsing,
 * printing and ordering all depend on. Ordering looks at the core numbers, then at whether there
 * is a pre-release, then at its tag and numbers; build identifiers do not count.
 */
#include "musictheory/SemanticVersion.h"

#include <cctype>
#include <string_view>

namespace velmora::MusicTheory
{
namespace
{
    // The position is the stored tag value, and a higher one sorts earlier, so reordering the
    // entries would change how versions compare.
    constexpr std::array<std::string_view, 4> tagTexts { "", "rc", "beta", "alpha" };

    // The cast is needed because std::isspace is undefined for negative char values.
    bool isBlank (char c) noexcept { return std::isspace (static_cast<unsigned char> (c)) != 0; }

    /** Reads up to three numbers separated by single non-blank characters; blanks before numbers and
        separators are skipped. Reading stops at the first number that is missing, not decimal or above 65535. */
    std::array<std::uint16_t, 3> readNumbers (std::string_view text)
    {
        // Starts at zero, so "1.2" reads as 1, 2, 0.
        std::array<std::uint16_t, 3> numbers {};
        std::size_t pos = 0;

        const auto skipBlanks = [&]
        {
            while (pos < text.size() && isBlank (text[pos]))
                ++pos;
        };

        for (std::size_t index = 0; index < numbers.size(); ++index)
        {
            if (index > 0)
            {
                skipBlanks();
                if (pos >= text.size())
                    break;
                ++pos; // the separator
            }

            skipBlanks();
            std::uint32_t value = 0;
            std::size_t numDigits = 0;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
            {
                value = value * 10 + static_cast<std::uint32_t> (text[pos] - '0');
                ++pos;
                ++numDigits;
                // Testing after each digit keeps the value at 655359 or less, so it cannot
                // overflow. The number that is too large is dropped and its slot stays 0.
                if (value > 65535)
                    return numbers;
            }

            if (numDigits == 0)
                break;
            numbers[index] = static_cast<std::uint16_t> (value);
        }

        return numbers;
    }

    int findTag (std::string_view component)
    {
        std::string lowered (component);
        for (auto& c : lowered)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char> (c - 'A' + 'a');

        for (std::size_t i = 0; i < tagTexts.size(); ++i)
            if (lowered == tagTexts[i])
                return static_cast<int> (i);
        // Unknown text shares index 0 with the empty tag; the caller then tries to read it as
        // numbers.
        return 0;
    }

    int compareNumbers (const std::array<std::uint16_t, 3>& a, const std::array<std::uint16_t, 3>& b) noexcept
    {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
        return 0;
    }
} // namespace

SemanticVersion SemanticVersion::fromString (const std::string& text)
{
    SemanticVersion version;
    const std::string_view all (text);
    const auto dash = all.find ('-');

    const auto core = readNumbers (all.substr (0, dash));
    version.majorNumber = core[0];
    version.minorNumber = core[1];
    version.patchNumber = core[2];

    if (dash == std::string_view::npos)
        return version;

    const auto plus = all.find ('+', dash + 1);
    // The length leaves out both delimiters: in "1.0.0-rc.1+b" the dash is at 5 and the plus at
    // 10, so 4 characters remain, "rc.1".
    const auto preReleaseText = all.substr (dash + 1, plus == std::string_view::npos ? std::string_view::npos : plus - dash - 1);

    const auto firstDot = preReleaseText.find ('.');
    version.preRelease.tag = findTag (preReleaseText.substr (0, firstDot));
    // A known tag is skipped with its dot. Without one the whole text holds the numbers, so "1.5"
    // gives 1, 5, 0.
    if (firstDot != std::string_view::npos)
        version.preRelease.numbers =
            readNumbers (version.preRelease.tag != 0 ? preReleaseText.substr (firstDot + 1) : preReleaseText);

    if (plus != std::string_view::npos)
    {
        auto rest = all.substr (plus + 1);
        for (;;)
        {
            const auto dot = rest.find ('.');
            // Empty pieces are kept: "a..b" yields three identifiers, the middle one empty.
            version.buildIdentifiers.emplace_back (rest.substr (0, dot));
            if (dot == std::string_view::npos)
                break;
            rest.remove_prefix (dot + 1);
        }
    }

    return version;
}

std::string SemanticVersion::toString() const
{
    std::string text = std::to_string (majorNumber) + "." + std::to_string (minorNumber) + "." + std::to_string (patchNumber);

    if (! preRelease.isEmpty())
    {
        const auto& numbers = preRelease.numbers;
        text += "-";
        // A tag outside the table adds no text instead of indexing past its end.
        if (preRelease.tag >= 0 && preRelease.tag < static_cast<int> (tagTexts.size()))
            text += tagTexts[static_cast<std::size_t> (preRelease.tag)];

        if (numbers[0] != 0 || numbers[1] != 0 || numbers[2] != 0)
        {
            // The dot only separates a tag from its numbers: "-rc.1", but "-1.5".
            if (preRelease.tag != 0)
                text += ".";
            text += std::to_string (numbers[0]);
            // A zero in the middle is written when the third number needs it: 1, 0, 2 gives
            // "1.0.2", while 1, 0, 0 gives "1".
            if (numbers[1] != 0 || numbers[2] != 0)
                text += "." + std::to_string (numbers[1]);
            if (numbers[2] != 0)
                text += "." + std::to_string (numbers[2]);
        }
    }

    if (! buildIdentifiers.empty())
    {
        text += "+";
        for (std::size_t i = 0; i < buildIdentifiers.size(); ++i)
            text += (i > 0 ? "." : "") + buildIdentifiers[i];
    }

    return text;
}

bool SemanticVersion::operator< (const SemanticVersion& other) const noexcept
{
    if (majorNumber != other.majorNumber)
        return majorNumber < other.majorNumber;
    if (minorNumber != other.minorNumber)
        return minorNumber < other.minorNumber;
    if (patchNumber != other.patchNumber)
        return patchNumber < other.patchNumber;

    const bool thisEmpty = preRelease.isEmpty();
    const bool otherEmpty = other.preRelease.isEmpty();

    // A pre-release comes before its release, and a release never before any of its pre-releases (an untagged
    // pre-release such as 2.0.0-1.5 would otherwise be both before and after 2.0.0).
    if (otherEmpty != thisEmpty)
        return otherEmpty;

    // The operands are swapped because a higher tag is an earlier stage: alpha (3) comes before
    // beta (2), since 2 < 3.
    if (preRelease.tag != other.preRelease.tag)
        return other.preRelease.tag < preRelease.tag;

    return compareNumbers (preRelease.numbers, other.preRelease.numbers) < 0;
}
} // namespace velmora::MusicTheory
