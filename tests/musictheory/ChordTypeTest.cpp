// Chord types (the fixed list, validation, lookup and categories) and chords.

#include "TestHelpers.h"

#include <vector>

using namespace velmora::MusicTheory;
using musictheory_test::throwsWithMessage;

namespace
{
using I = Interval;

// Compares the library's chord constants with literal tables, then checks how types are built,
// compared, found and filtered, and how a chord gets its tones. The first test fixes the list
// order and ties each list entry to its named constant by address. The category test depends on
// that order, because filtered lists keep it. Equality and find() go by intervals and not by
// names, so the names are checked separately. Two copies made at program start are read by a later
// test to check the order of initialization.
Interval iv (int number, int semitones) { return Interval (Interval::Number (number), semitones); }

// Static objects of other files may copy the library's constants while the program starts.
const ChordType minorSeventhCopiedAtStartUp = ChordType::minorSeventh;
// C++ does not fix the order in which dynamically initialized objects of different source files
// are built. If the library's constant were built after this copy, the copy would be taken from an
// object that does not exist yet.
const KeyType minorKeyTypeCopiedAtStartUp = KeyType::minor;

// Keeps the order of the list, so comparing the names also catches a wrong order. An empty list
// gives an empty vector.
std::vector<std::string> namesOf (const ChordType::List& types)
{
    std::vector<std::string> names;
    for (const ChordType& type : types)
        names.push_back (type.getName());
    return names;
}
} // namespace

TEST (MusicTheoryChordType, TheEighteenTypesInOrderWithTheirIntervals)
{
    struct Row
    {
        // This has to be a reference, since the test compares its address with the list entry and
        // a copy would have another address.
        const ChordType& constant;
        const char* name;
        std::vector<Interval> intervals;
    };
    // Each interval is a number and a size in semitones, and both matter. The last tone of dim7 is
    // iv (7, 9) and that of maj6 is iv (6, 9): nine semitones each, but a seventh in one and a
    // sixth in the other.
    const std::vector<Row> rows {
        { ChordType::none, "N", {} },
        { ChordType::fifth, "5", { iv (1, 0), iv (5, 7) } },
        { ChordType::major, "maj", { iv (1, 0), iv (3, 4), iv (5, 7) } },
        { ChordType::minor, "min", { iv (1, 0), iv (3, 3), iv (5, 7) } },
        { ChordType::diminished, "dim", { iv (1, 0), iv (3, 3), iv (5, 6) } },
        { ChordType::augmented, "aug", { iv (1, 0), iv (3, 4), iv (5, 8) } },
        { ChordType::sus2, "sus2", { iv (1, 0), iv (2, 2), iv (5, 7) } },
        { ChordType::sus4, "sus4", { iv (1, 0), iv (4, 5), iv (5, 7) } },
        { ChordType::majorSeventh, "maj7", { iv (1, 0), iv (3, 4), iv (5, 7), iv (7, 11) } },
        { ChordType::minorSeventh, "min7", { iv (1, 0), iv (3, 3), iv (5, 7), iv (7, 10) } },
        { ChordType::seventh, "7", { iv (1, 0), iv (3, 4), iv (5, 7), iv (7, 10) } },
        { ChordType::diminishedSeventh, "dim7", { iv (1, 0), iv (3, 3), iv (5, 6), iv (7, 9) } },
        { ChordType::halfDiminishedSeventh, "hdim7", { iv (1, 0), iv (3, 3), iv (5, 6), iv (7, 10) } },
        { ChordType::majorSixth, "maj6", { iv (1, 0), iv (3, 4), iv (5, 7), iv (6, 9) } },
        { ChordType::minorSixth, "min6", { iv (1, 0), iv (3, 3), iv (5, 7), iv (6, 9) } },
        { ChordType::ninth, "9", { iv (1, 0), iv (3, 4), iv (5, 7), iv (7, 10), iv (9, 14) } },
        { ChordType::majorNinth, "maj9", { iv (1, 0), iv (3, 4), iv (5, 7), iv (7, 11), iv (9, 14) } },
        { ChordType::minorNinth, "min9", { iv (1, 0), iv (3, 3), iv (5, 7), iv (7, 10), iv (9, 14) } },
    };

    const auto& all = ChordType::getAll();
    // The loop indexes both lists with one counter, so a difference in length has to end the test
    // here.
    ASSERT_EQ (all.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE (rows[i].name);
        // The list must refer to the constants themselves and not to copies of them. Code that
        // compares addresses, as the test of find() does, relies on this.
        EXPECT_EQ (&all[i].get(), &rows[i].constant);
        EXPECT_EQ (rows[i].constant.getName(), rows[i].name);
        EXPECT_EQ (rows[i].constant.getIntervals(), rows[i].intervals);
        EXPECT_EQ (rows[i].constant.getNumIntervals(), static_cast<int> (rows[i].intervals.size()));
        for (int k = 0; k < rows[i].constant.getNumIntervals(); ++k)
            EXPECT_EQ (rows[i].constant.getInterval (k), rows[i].intervals[static_cast<std::size_t> (k)]);
    }
}

TEST (MusicTheoryChordType, ConstantsAreBuiltBeforeOtherStaticObjects)
{
    EXPECT_EQ (minorSeventhCopiedAtStartUp.getName(), "min7");
    EXPECT_EQ (minorSeventhCopiedAtStartUp.getIntervals(), ChordType::minorSeventh.getIntervals());
    EXPECT_EQ (minorKeyTypeCopiedAtStartUp.getName(), "min");
    // Reading the numerals shows that the scale inside the copied key type was also complete at
    // start-up, not just its name.
    EXPECT_EQ (minorKeyTypeCopiedAtStartUp.getScale().getNumNumerals(), 7);
}

TEST (MusicTheoryChordType, InvalidIntervalListsAreRejectedWithTheirReasons)
{
    const std::string prefix = "Argument 'intervals' was invalid. ";
    const std::string tooFew = prefix + "intervals.size() < 2";
    const std::string duplicate = prefix + "'intervals' contains multiple instances of the same interval";
    const std::string belowUnison = prefix + "'intervals' contains one or more intervals smaller than Interval::unison";
    const std::string unsorted = prefix + "'intervals' should be sorted in ascending order";

    struct Row
    {
        std::vector<Interval> intervals;
        // This refers to one of the strings above, so they must be declared before the rows and
        // outlive them.
        const std::string& message;
    };
    // Several lists break more than one rule, and the expected message shows which check comes
    // first. The tests for duplicates and for intervals below the unison both run before the test
    // for order. The augmented fourth and diminished fifth are no duplicates, as their numbers
    // differ, but both have six semitones and so do not ascend.
    const std::vector<Row> rows {
        { {}, tooFew },
        { { I::unison }, tooFew },
        { { I::unison, I::perfectFifth, I::majorThird }, unsorted },
        { { I::unison, I::augmentedFourth, I::diminishedFifth }, unsorted }, // equal sizes are not ascending
        { { I::unison, I::majorThird, I::majorThird }, duplicate },          // the duplicate is found before the order
        { { I::majorThird, I::unison, I::majorThird }, duplicate },
        { { iv (-2, -1), I::unison, I::majorThird }, belowUnison },
        { { I::unison, iv (-3, -3) }, belowUnison },                         // below unison is tested before the order
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (throwsWithMessage<InvalidArgumentException> ([&] { (void) ChordType ("x", rows[i].intervals); },
                                                                  rows[i].message));
    }

    // Accepted: the first interval need not be the unison.
    EXPECT_NO_THROW ((void) ChordType ("shell", { I::majorThird, I::minorSeventh }));
}

TEST (MusicTheoryChordType, TypesCompareByIntervalsNotNames)
{
    EXPECT_EQ (ChordType ("major triad", { I::unison, I::majorThird, I::perfectFifth }), ChordType::major);
    // The constructor without a list makes a type with no intervals, while passing an empty list
    // is rejected as too short.
    EXPECT_EQ (ChordType ("other"), ChordType::none);
    EXPECT_NE (ChordType::seventh, ChordType::majorSeventh);
    // The major triad's intervals are the first three of the major seventh's, so a comparison that
    // stopped at the shorter list would wrongly find them equal.
    EXPECT_NE (ChordType::major, ChordType::majorSeventh);
    EXPECT_NE (ChordType::none, ChordType::fifth);

    EXPECT_TRUE (ChordType::minorSeventh.contains (I::minorSeventh));
    EXPECT_FALSE (ChordType::minorSeventh.contains (I::majorSeventh));
    // contains() needs the exact interval, while containsNumber() looks at the number alone and
    // accepts any size of fourth.
    EXPECT_TRUE (ChordType::sus4.containsNumber (Interval::Number::fourth));
    EXPECT_FALSE (ChordType::sus4.containsNumber (Interval::Number::third));

    // A major triad has the indices 0 to 2, so 3 is the first one out of range.
    EXPECT_TRUE (throwsWithMessage<OutOfRangeException> ([] { (void) ChordType::major.getInterval (3); },
                                                         "Argument 'iIndex' was out of range. "));
}

TEST (MusicTheoryChordType, FindLooksUpAConstantBySetOfIntervals)
{
    struct Row
    {
        std::vector<Interval> intervals;
        // find() returns the address of the library's constant, or null when no type has exactly
        // these intervals.
        const ChordType* expected;
    };
    // The whole set must match: a unison with a major third finds nothing, although the major
    // triad contains both. An empty list finds the "N" constant and not null, so a result that is
    // not null can still be a type without tones.
    const std::vector<Row> rows {
        { { I::unison, I::minorThird, I::diminishedFifth, I::minorSeventh }, &ChordType::halfDiminishedSeventh },
        { { I::unison, I::majorSecond, I::perfectFourth, I::perfectFifth }, nullptr },
        { {}, &ChordType::none },
        { { I::perfectFifth, I::unison, I::majorThird }, &ChordType::major }, // order does not matter
        { { I::unison, I::majorThird, I::perfectFifth, I::minorSeventh, I::majorNinth }, &ChordType::ninth },
        { { I::unison, I::majorThird }, nullptr },
        { { I::unison, iv (4, 4), I::perfectFifth }, nullptr }, // a diminished fourth is no major third
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ (ChordType::find (rows[i].intervals), rows[i].expected) << "row " << i;
}

TEST (MusicTheoryChordType, CategoriesSelectTypesInListOrder)
{
    using Names = std::vector<std::string>;
    struct Row
    {
        unsigned int flags;
        Names expected;
    };
    // Each flag is one bit, and a sum selects the union of its categories. 124 is 4 + 8 + 16 + 32
    // + 64, and 127 adds 1 and 2. Flag 1 brings in nothing new there, since maj and min already
    // belong to flag 4, and they are listed once. "N" is in no category.
    const std::vector<Row> rows {
        { 0, {} },
        { 1, { "maj", "min" } },
        { 2, { "5" } },
        { 4, { "maj", "min", "dim", "aug" } },
        { 8, { "sus2", "sus4" } },
        { 16, { "maj6", "min6" } },
        { 32, { "maj7", "min7", "7", "dim7", "hdim7" } },
        { 64, { "9", "maj9", "min9" } },
        { 124, { "maj", "min", "dim", "aug", "sus2", "sus4", "maj7", "min7", "7", "dim7", "hdim7", "maj6", "min6", "9", "maj9", "min9" } },
        { 127, { "5", "maj", "min", "dim", "aug", "sus2", "sus4", "maj7", "min7", "7", "dim7", "hdim7", "maj6", "min6", "9", "maj9", "min9" } },
    };
    for (const auto& row : rows)
        EXPECT_EQ (namesOf (ChordType::getChordTypes (row.flags)), row.expected) << "flags " << row.flags;

    struct PredicateRow
    {
        bool (*predicate) (const ChordType&);
        Names expected;
    };
    // The categories do not overlap by content alone: the ninth chords contain a seventh but are
    // not seventh chords, and the suspended chords have three tones but are not triads.
    const std::vector<PredicateRow> predicates {
        { &ChordType::isMajorOrMinor, { "maj", "min" } },
        { &ChordType::isTriadOrSeventh, { "maj", "min", "dim", "aug", "maj7", "min7", "7", "dim7", "hdim7" } },
        { &ChordType::isTriadSixthOrSeventh, { "maj", "min", "dim", "aug", "maj7", "min7", "7", "dim7", "hdim7", "maj6", "min6" } },
        { &ChordType::isTriadSeventhOrNinth, { "maj", "min", "dim", "aug", "maj7", "min7", "7", "dim7", "hdim7", "9", "maj9", "min9" } },
        { &ChordType::isTriad, { "maj", "min", "dim", "aug" } },
        { &ChordType::isSixthChord, { "maj6", "min6" } },
        { &ChordType::isSeventhChord, { "maj7", "min7", "7", "dim7", "hdim7" } },
        { &ChordType::isNinthChord, { "9", "maj9", "min9" } },
    };
    for (std::size_t i = 0; i < predicates.size(); ++i)
        EXPECT_EQ (namesOf (ChordType::getChordTypesWhere (predicates[i].predicate)), predicates[i].expected) << "predicate " << i;

    // This is one more than the 17 types of flags 127, because anyType also accepts "N".
    EXPECT_EQ (ChordType::getChordTypesWhere (&ChordType::anyType).size(), 18u);

    // An added-ninth chord without seventh also counts as a ninth chord.
    EXPECT_TRUE (ChordType::isNinthChord (ChordType ("add9", { I::unison, I::majorThird, I::perfectFifth, I::majorNinth })));
}

TEST (MusicTheoryChord, PitchClassesAreTheRootTransposedByTheTypesIntervals)
{
    const Chord aMinorSeventh (PitchClass::A, ChordType::minorSeventh);
    EXPECT_EQ (aMinorSeventh.getNumPitchClasses(), 4);
    EXPECT_EQ (aMinorSeventh.getPitchClass (0), PitchClass::A);
    // The tones follow the order of the type's intervals, so index 3 is the minor seventh, ten
    // semitones above A.
    EXPECT_EQ (aMinorSeventh.getPitchClass (3), PitchClass::G);
    // Four tones have the indices 0 to 3, so these are the nearest invalid values on both sides.
    for (int index : { 4, -1 })
        EXPECT_TRUE (throwsWithMessage<OutOfRangeException> ([&] { (void) aMinorSeventh.getPitchClass (index); },
                                                             "Argument 'iAtIndex' was out of range. "));

    const Chord noChord (PitchClass::C, ChordType::none);
    // The root is not counted as a tone of its own. It appears only through the unison in the
    // type's intervals, and this type has none.
    EXPECT_EQ (noChord.getNumPitchClasses(), 0);
    EXPECT_THROW ((void) noChord.getPitchClass (0), OutOfRangeException);

    // A chord may be built without a root. The error comes only when a tone is asked for.
    const Chord withoutRoot (PitchClass::none, ChordType::major);
    EXPECT_TRUE (throwsWithMessage<InvalidOperationException> ([&] { (void) withoutRoot.getPitchClass (1); },
                                                               "Operation is not defined on AlphabeticPitchClass::none."));
}

TEST (MusicTheoryChord, EqualityNeedsTheSameSpellingAndIntervals)
{
    // D sharp and E flat sound the same, but the spelling of the root is part of the chord's
    // identity.
    EXPECT_NE (Chord (PitchClass::DSharp, ChordType::major), Chord (PitchClass::EFlat, ChordType::major));
    EXPECT_EQ (Chord (PitchClass::EFlat, ChordType::major),
               Chord (PitchClass::EFlat, ChordType ("M", { I::unison, I::majorThird, I::perfectFifth })));
    EXPECT_NE (Chord (PitchClass::EFlat, ChordType::major), Chord (PitchClass::EFlat, ChordType::minor));

    const Chord copy = Chord (PitchClass::G, ChordType::seventh);
    EXPECT_EQ (copy.getRoot(), PitchClass::G);
    // Chord equality ignores the type's name, so the name needs a check of its own.
    EXPECT_EQ (copy.getType().getName(), "7");
}
