// Chord-symbol formats: classification into token groups and rendering.

#include "TestHelpers.h"

#include <vector>

using namespace velmora::MusicTheory;

namespace
{
using I = Interval;
using Groups = ChordFormat::TokenGroups;
using T = ChordFormat::Token;

// Follows a chord type through the two stages that produce its symbol. A format's classify() turns
// the type into groups of tokens, and a renderer's render() joins the texts of those tokens in
// order, so the minor seventh becomes [min] [7] and then "min7". The expected groups are built
// with makeGroups, and describe prints the actual ones when a comparison fails. The formats and
// the standard renderer are shared instances, so tests that need other texts fill a renderer of
// their own.
Groups makeGroups (std::initializer_list<std::initializer_list<int>> groups)
{
    // The result has the same limits as any TokenGroups: a third group or a third token in the
    // argument is dropped without notice, and the expected value is then smaller than it looks.
    Groups result;
    for (const auto& group : groups)
        result.addGroup (group);
    return result;
}

// Writes each group in brackets, for example "[sus, 2]" or "[min][7]". Only the first numGroups
// groups and numTokens tokens are read, as the slots after them are not part of the value.
std::string describe (const Groups& groups)
{
    std::string text;
    for (int g = 0; g < groups.numGroups; ++g)
    {
        text += "[";
        for (int t = 0; t < groups.groups[static_cast<std::size_t> (g)].numTokens; ++t)
            text += (t > 0 ? ", " : "") + WikiLongChordFormatRenderer::getInstance().getText (groups.groups[static_cast<std::size_t> (g)].tokens[static_cast<std::size_t> (t)]);
        text += "]";
    }
    return text;
}

ChordFormatStringRenderer makeRendererWithMinorText (const std::string& minorText)
{
    ChordFormatStringRenderer renderer;
    // A new renderer has an empty text for every token, so the standard texts are loaded first.
    // The minor text must come second, or loading the standard texts would put "min" back.
    renderer.setTexts (WikiLongChordFormatRenderer::getInstance().getTexts());
    renderer.setText (T::min, minorText);
    return renderer;
}
} // namespace

TEST (MusicTheoryChordSymbol, StandardTokenTexts)
{
    // The position in this list is the token's value. The loop reads it with an unchecked index,
    // so a new token needs its text here at the matching place.
    const std::vector<std::string> expected { "maj", "min", "aug", "dim", "hdim", "sus", "2", "3", "4", "5", "6", "7", "maj7", "9" };
    const auto& renderer = WikiLongChordFormatRenderer::getInstance();
    for (int token = 0; token < ChordFormat::numTokens; ++token)
        EXPECT_EQ (renderer.getText (token), expected[static_cast<std::size_t> (token)]);
    // Equal addresses show that both calls return the same object.
    EXPECT_EQ (&renderer, &WikiLongChordFormatRenderer::getInstance());

    const ChordFormatStringRenderer empty;
    for (int token = 0; token < ChordFormat::numTokens; ++token)
        EXPECT_TRUE (empty.getText (token).empty());
}

TEST (MusicTheoryChordSymbol, EveryTypeInLongAndShortFormat)
{
    struct Row
    {
        const ChordType& type;
        Groups longGroups;
        const char* longText;
        const char* shortText;
    };
    // The two texts differ in two rows only: the short format drops "maj" from the major triad,
    // leaving an empty text, and from the major sixth, leaving "6". The major seventh and major
    // ninth keep it, since "7" and "9" already name other chords.
    const std::vector<Row> rows {
        { ChordType::none, {}, "", "" },
        { ChordType::fifth, makeGroups ({ { T::five } }), "5", "5" },
        { ChordType::major, makeGroups ({ { T::maj } }), "maj", "" },
        { ChordType::minor, makeGroups ({ { T::min } }), "min", "min" },
        { ChordType::diminished, makeGroups ({ { T::dim } }), "dim", "dim" },
        { ChordType::augmented, makeGroups ({ { T::aug } }), "aug", "aug" },
        { ChordType::sus2, makeGroups ({ { T::sus, T::two } }), "sus2", "sus2" },
        { ChordType::sus4, makeGroups ({ { T::sus, T::four } }), "sus4", "sus4" },
        { ChordType::majorSeventh, makeGroups ({ { T::majSeven } }), "maj7", "maj7" },
        { ChordType::minorSeventh, makeGroups ({ { T::min }, { T::seven } }), "min7", "min7" },
        { ChordType::seventh, makeGroups ({ { T::seven } }), "7", "7" },
        { ChordType::diminishedSeventh, makeGroups ({ { T::dim }, { T::seven } }), "dim7", "dim7" },
        { ChordType::halfDiminishedSeventh, makeGroups ({ { T::hdim } }), "hdim", "hdim" },
        { ChordType::majorSixth, makeGroups ({ { T::maj }, { T::six } }), "maj6", "6" },
        { ChordType::minorSixth, makeGroups ({ { T::min }, { T::six } }), "min6", "min6" },
        { ChordType::ninth, makeGroups ({ { T::nine } }), "9", "9" },
        { ChordType::majorNinth, makeGroups ({ { T::maj, T::nine } }), "maj9", "maj9" },
        { ChordType::minorNinth, makeGroups ({ { T::min }, { T::nine } }), "min9", "min9" },
    };
    // A type added to the library without a row here fails at this point.
    ASSERT_EQ (rows.size(), ChordType::getAll().size());

    const auto& longFormat = WikiLongChordFormat::getInstance();
    const auto& shortFormat = WikiShortChordFormat::getInstance();
    const auto& renderer = WikiLongChordFormatRenderer::getInstance();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.type.getName());
        const auto longGroups = longFormat.classify (row.type);
        // The groups are compared as well as the text, because different groupings can render
        // alike: [maj, 9] and [maj] [9] would both read "maj9".
        EXPECT_EQ (longGroups, row.longGroups) << describe (longGroups);
        EXPECT_EQ (renderer.render (longGroups), row.longText);
        EXPECT_EQ (renderer.render (shortFormat.classify (row.type)), row.shortText);
    }
}

TEST (MusicTheoryChordSymbol, ClassificationOfTypesOutsideTheList)
{
    struct Row
    {
        std::vector<Interval> intervals;
        Groups expected;
    };
    // A lone major third gives no token at all, and a lone fifth gives [5]. With both a second and
    // a fourth the second wins, giving [sus, 2]. A seventh comes before the suspension but after
    // "aug".
    const std::vector<Row> rows {
        // [min] [6] [7]: the third group does not fit and is dropped.
        { { I::unison, I::minorThird, I::perfectFifth, I::majorSixth, I::minorSeventh }, makeGroups ({ { T::min }, { T::six } }) },
        { { I::unison, I::majorThird }, {} },
        { { I::unison, I::perfectFifth }, makeGroups ({ { T::five } }) },
        // No third, but neither a major second nor a perfect fourth: nothing after [9].
        { { I::unison, I::perfectFifth, I::majorNinth }, makeGroups ({ { T::nine } }) },
        { { I::unison, I::majorSecond, I::perfectFourth, I::perfectFifth }, makeGroups ({ { T::sus, T::two } }) },
        { { I::unison, I::perfectFourth, I::perfectFifth, I::minorSeventh }, makeGroups ({ { T::seven }, { T::sus, T::four } }) },
        { { I::unison, I::majorThird, I::augmentedFifth, I::minorSeventh }, makeGroups ({ { T::aug }, { T::seven } }) },
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        // All rows share one name, so the differing results can come only from the intervals.
        const ChordType type ("x", rows[i].intervals);
        const auto groups = WikiLongChordFormat::getInstance().classify (type);
        EXPECT_EQ (groups, rows[i].expected) << "row " << i << ": " << describe (groups);
    }
}

TEST (MusicTheoryChordSymbol, RendererWithOtherTextsAsTheViewsUse)
{
    const auto renderer = makeRendererWithMinorText ("m");
    const auto& longFormat = WikiLongChordFormat::getInstance();
    EXPECT_EQ (renderer.render (longFormat.classify (ChordType::minorSeventh)), "m7");
    EXPECT_EQ (renderer.render (longFormat.classify (ChordType::minorSixth)), "m6");
    EXPECT_EQ (renderer.render (longFormat.classify (ChordType::minor)), "m");
    // maj7 is a single token with its own text, so changing the minor text does not affect it.
    EXPECT_EQ (renderer.render (longFormat.classify (ChordType::majorSeventh)), "maj7");
    EXPECT_EQ (WikiLongChordFormatRenderer::getInstance().getText (T::min), "min") << "the standard renderer is unchanged";
}

TEST (MusicTheoryChordSymbol, TokenGroupsKeepTheirCapacity)
{
    Groups groups;
    EXPECT_EQ (groups.numGroups, 0);

    // A group holds two tokens and a TokenGroups holds two groups. What comes later is ignored
    // without an error, so the order of the calls decides what is kept.
    groups.addGroup ({ T::maj, T::nine, T::seven }); // third token ignored
    groups.addGroup ({ T::six });
    groups.addGroup ({ T::seven }); // third group ignored
    EXPECT_EQ (groups, makeGroups ({ { T::maj, T::nine }, { T::six } }));
    EXPECT_EQ (groups.groups[0].numTokens, 2);

    groups.removeGroup (5); // ignored
    groups.removeGroup (-1); // ignored
    EXPECT_EQ (groups.numGroups, 2);

    // Removing the first group moves the second one to index 0, which is why the same index is
    // removed again below.
    groups.removeGroup (0);
    EXPECT_EQ (groups, makeGroups ({ { T::six } }));

    groups.removeGroup (0);
    // A value emptied by removal equals a fresh one, so tokens of removed groups must not take
    // part in the comparison.
    EXPECT_EQ (groups, Groups {});

    ChordFormat::TokenGroups::Group group;
    group.addToken (T::sus);
    group.addToken (T::four);
    group.addToken (T::two);
    EXPECT_EQ (group.numTokens, 2);
    EXPECT_EQ (WikiLongChordFormatRenderer::getInstance().renderGroup (group), "sus4");
}
