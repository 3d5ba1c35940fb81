// The version value: parsing, printing and ordering.

#include "TestHelpers.h"

#include <vector>

using namespace velmora::MusicTheory;

namespace
{
// Parses text for the tests below, so their comparisons exercise the parser and the operators
// together. Text that cannot be read gives a version instead of an error: "x1.2.3" becomes 0.0.0.
SemanticVersion v (const std::string& text) { return SemanticVersion::fromString (text); }
} // namespace

TEST (MusicTheorySemanticVersion, ParsesAndPrintsNormalised)
{
    using Tag = SemanticVersion::PreRelease::Tag;
    // One input with the parts it has to yield. Empty braces for numbers mean three zeros, which
    // is also what a pre-release without numbers holds.
    struct Row
    {
        const char* text;
        int major, minor, patch;
        int tag;
        std::array<std::uint16_t, 3> numbers;
        std::vector<std::string> build;
        const char* printed;
    };
    // Reading stops at the first component that is missing or does not fit 16 bits, and the rest
    // stays 0: "1.70000.3" gives 1.0.0, not 1.0.3, while 65535 still fits. An unknown tag such as
    // "rc1" drops the whole pre-release part. When printing, trailing zero numbers go ("beta.3.0"
    // prints "beta.3"), but a zero before a later number stays ("rc.0.7").
    const std::vector<Row> rows {
        { "1.2.3", 1, 2, 3, Tag::noTag, {}, {}, "1.2.3" },
        { "1.0", 1, 0, 0, Tag::noTag, {}, {}, "1.0.0" },
        { "1..2", 1, 0, 0, Tag::noTag, {}, {}, "1.0.0" },
        { "x1.2.3", 0, 0, 0, Tag::noTag, {}, {}, "0.0.0" },
        { "", 0, 0, 0, Tag::noTag, {}, {}, "0.0.0" },
        { "version", 0, 0, 0, Tag::noTag, {}, {}, "0.0.0" },
        { " 1 . 2 . 3", 1, 2, 3, Tag::noTag, {}, {}, "1.2.3" },
        { "1.2.70000", 1, 2, 0, Tag::noTag, {}, {}, "1.2.0" },
        { "1.70000.3", 1, 0, 0, Tag::noTag, {}, {}, "1.0.0" },
        { "65535.0.1", 65535, 0, 1, Tag::noTag, {}, {}, "65535.0.1" },
        { "1.0.0-", 1, 0, 0, Tag::noTag, {}, {}, "1.0.0" },
        { "2.0.0-RC.1.0.2", 2, 0, 0, Tag::rc, { 1, 0, 2 }, {}, "2.0.0-rc.1.0.2" },
        { "2.0.0-beta.3.0", 2, 0, 0, Tag::beta, { 3, 0, 0 }, {}, "2.0.0-beta.3" },
        { "2.0.0-alpha", 2, 0, 0, Tag::alpha, {}, {}, "2.0.0-alpha" },
        { "2.0.0-1.5", 2, 0, 0, Tag::noTag, { 1, 5, 0 }, {}, "2.0.0-1.5" },
        { "2.0.0-rc1", 2, 0, 0, Tag::noTag, {}, {}, "2.0.0" },
        { "2.0.0-preview.2", 2, 0, 0, Tag::noTag, {}, {}, "2.0.0" },
        { "1.2.3-Beta.4+x.y", 1, 2, 3, Tag::beta, { 4, 0, 0 }, { "x", "y" }, "1.2.3-beta.4+x.y" },
        { "1.2.3-rc.0.7", 1, 2, 3, Tag::rc, { 0, 7, 0 }, {}, "1.2.3-rc.0.7" },
        { "1.0.0-alpha+", 1, 0, 0, Tag::alpha, {}, { "" }, "1.0.0-alpha+" },
        { "1.0.0-alpha+a..b", 1, 0, 0, Tag::alpha, {}, { "a", "", "b" }, "1.0.0-alpha+a..b" },
        { "1.0.0-+build", 1, 0, 0, Tag::noTag, {}, { "build" }, "1.0.0+build" },
        { "2.0.0+build", 2, 0, 0, Tag::noTag, {}, {}, "2.0.0" }, // a "+" counts only after a "-"
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        const auto version = v (row.text);
        EXPECT_EQ (version.getMajor(), row.major);
        EXPECT_EQ (version.getMinor(), row.minor);
        EXPECT_EQ (version.getPatch(), row.patch);
        EXPECT_EQ (version.getPreRelease().tag, row.tag);
        EXPECT_EQ (version.getPreRelease().numbers, row.numbers);
        EXPECT_EQ (version.getBuildIdentifiers(), row.build);
        EXPECT_EQ (version.toString(), row.printed);
        // Build identifiers without a pre-release part print after the patch, where they are not read back
        // (stored texts keep that reading); everything else reads back as printed.
        if (! (version.getPreRelease().isEmpty() && ! version.getBuildIdentifiers().empty()))
        {
            // Printing may change the text but not the value: "2.0.0-RC.1.0.2" prints with a
            // lower-case tag and still parses to an equal version.
            EXPECT_EQ (v (version.toString()), version) << "the printed text reads back as the same version";
        }
    }

    // Unreadable text also gives 0.0.0, so a caller cannot tell a failed parse from a default
    // version.
    EXPECT_EQ (SemanticVersion(), v ("0.0.0"));
    EXPECT_EQ (v ("1.0.0-"), v ("1.0.0"));
}

TEST (MusicTheorySemanticVersion, OrderingChains)
{
    // Each chain has to be listed in strictly ascending order, without two equal entries. Numbers
    // compare by value, not as text: 1.2.9 comes before 1.2.10, although "10" sorts before "9".
    const std::vector<std::vector<const char*>> chains {
        { "1.2.2", "1.10.0" },
        { "1.2.9", "1.2.10" },
        { "2.0.0-alpha", "2.0.0-alpha.1", "2.0.0-beta", "2.0.0-beta.2", "2.0.0-rc.1", "2.0.0" },
        { "2.0.0-rc.1.2", "2.0.0-rc.1.10" },
        { "1.0.3", "1.1.0-beta.1", "1.1.0-beta.2", "1.1.0-beta.3", "1.1.0", "1.1.1" }, // settings upgrade order
        { "0.9.9", "1.0.0-alpha", "1.0.0" },
        { "2.0.0-rc.1", "2.0.0-1.5", "2.0.0" }, // an untagged pre-release ranks after rc, before the release
    };
    for (const auto& chain : chains)
        for (std::size_t i = 0; i < chain.size(); ++i)
            for (std::size_t j = 0; j < chain.size(); ++j)
            {
                // The first operand has to be a std::string, because two character pointers cannot
                // be joined with +.
                SCOPED_TRACE (std::string (chain[i]) + " vs " + chain[j]);
                // Every pair is tried in both directions and each entry against itself, so the
                // chain of six makes 36 comparisons. For i == j this demands that both < and > are
                // false.
                EXPECT_EQ (v (chain[i]) < v (chain[j]), i < j);
                EXPECT_EQ (v (chain[i]) > v (chain[j]), i > j);
                EXPECT_EQ (v (chain[i]) == v (chain[j]), i == j);
            }
}

TEST (MusicTheorySemanticVersion, BuildIdentifiersTakeNoPartInOrdering)
{
    const auto a = v ("1.0.0-alpha+a");
    const auto b = v ("1.0.0-alpha+b");
    // Equality does look at the build identifiers, so "neither is less" does not mean "equal"
    // here. A container ordered by < would treat a and b as the same key.
    EXPECT_NE (a, b);
    EXPECT_FALSE (a < b);
    EXPECT_FALSE (b < a);
    // Greater-than is the mirror of less-than, so neither is newer than the other (not "each greater than
    // the other", which would make both count as an update over each other).
    EXPECT_FALSE (a > b);
    EXPECT_FALSE (b > a);

    // The patch number decides. Neither text has a "-", so the part after "+" is dropped while
    // parsing.
    EXPECT_TRUE (v ("1.0.1+old") > v ("1.0.0+new"));
}
