// Interval numbers, intervals, their reduction to one octave and their multiples.

#include "TestHelpers.h"

#include <vector>

using namespace velmora::MusicTheory;
using musictheory_test::throwsWithMessage;

namespace
{
// Checks the arithmetic of interval numbers and of intervals, which pair a number with a size in
// semitones. Numbers count from one and carry the direction in their sign, so reduction and
// multiplication are worked out on steps, where a unison is 0, and then turned back into numbers.
// The semitones have to follow the same octaves and multiples. A number of none has no place in an
// octave, and reducing it throws this message from Number and Interval alike.
const std::string mapNoneMessage = "mapToBaseOctave() is not allowed on Interval::Number::none";
}

TEST (MusicTheoryInterval, ConstantsHaveTheirNumbersAndSizes)
{
    struct Row
    {
        const Interval& interval;
        int number;
        int semitones;
    };
    // Sizes from theory: a minor second is one semitone, a perfect fifth seven, a major thirteenth an octave
    // plus a major sixth (12 + 9).
    const std::vector<Row> rows {
        { Interval::unison, 1, 0 },           { Interval::minorSecond, 2, 1 },      { Interval::majorSecond, 2, 2 },
        { Interval::minorThird, 3, 3 },       { Interval::majorThird, 3, 4 },       { Interval::diminishedFourth, 4, 4 },
        { Interval::perfectFourth, 4, 5 },    { Interval::augmentedFourth, 4, 6 },  { Interval::diminishedFifth, 5, 6 },
        { Interval::perfectFifth, 5, 7 },     { Interval::augmentedFifth, 5, 8 },   { Interval::minorSixth, 6, 8 },
        { Interval::majorSixth, 6, 9 },       { Interval::diminishedSeventh, 7, 9 }, { Interval::minorSeventh, 7, 10 },
        { Interval::majorSeventh, 7, 11 },    { Interval::octave, 8, 12 },          { Interval::minorNinth, 9, 13 },
        { Interval::majorNinth, 9, 14 },      { Interval::perfectEleventh, 11, 17 }, { Interval::augmentedEleventh, 11, 18 },
        { Interval::minorThirteenth, 13, 20 }, { Interval::majorThirteenth, 13, 21 },
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ (row.interval.getNumber().getValue(), row.number);
        EXPECT_EQ (row.interval.getNumSemitones(), row.semitones);
    }

    // The value 0 belongs to none, as a unison is already 1.
    const std::vector<std::pair<Interval::Number, int>> numbers {
        { Interval::Number::none, 0 },    { Interval::Number::unison, 1 },   { Interval::Number::second, 2 },
        { Interval::Number::third, 3 },   { Interval::Number::fourth, 4 },   { Interval::Number::fifth, 5 },
        { Interval::Number::sixth, 6 },   { Interval::Number::seventh, 7 },  { Interval::Number::octave, 8 },
        { Interval::Number::ninth, 9 },   { Interval::Number::tenth, 10 },   { Interval::Number::eleventh, 11 },
        { Interval::Number::twelfth, 12 }, { Interval::Number::thirteenth, 13 },
    };
    for (const auto& [number, value] : numbers)
        EXPECT_EQ (number.getValue(), value);
}

TEST (MusicTheoryInterval, NumberStepsAndReductionToOneOctave)
{
    struct Row
    {
        int number;
        int steps;
        int mapped;
    };
    // Steps are the number moved one towards zero: 13 gives 12 and -5 gives -4. The mapped number
    // is the steps modulo 7, taken as non-negative, plus one. So 13 gives 12, then 5, then 6, and
    // -5 gives -4, then 3, then 4. Both 1 and -1 have no steps and map to 1.
    const std::vector<Row> rows {
        { 1, 0, 1 },   { 2, 1, 2 },  { 3, 2, 3 },   { 8, 7, 1 },    { 9, 8, 2 },  { 13, 12, 6 }, { 15, 14, 1 },
        { -1, 0, 1 },  { -2, -1, 7 }, { -5, -4, 4 }, { -8, -7, 1 },  { -9, -8, 7 }, { 49, 48, 7 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.number);
        const Interval::Number number (row.number);
        EXPECT_EQ (number.getSteps(), row.steps);
        EXPECT_EQ (number.mappedToBaseOctave().getValue(), row.mapped);
        EXPECT_EQ (number.getValue(), row.number) << "the mapped copy leaves the number alone";

        // mapToBaseOctave() changes the object itself, while mappedToBaseOctave() above returns a
        // changed copy. Both must give the same number.
        Interval::Number inPlace (row.number);
        inPlace.mapToBaseOctave();
        EXPECT_EQ (inPlace.getValue(), row.mapped);
    }

    // None has the same steps as a unison, so code that has only the steps cannot tell the two
    // apart.
    EXPECT_EQ (Interval::Number::none.getSteps(), 0);
    Interval::Number none = Interval::Number::none;
    EXPECT_TRUE (throwsWithMessage<InvalidOperationException> ([&] { none.mapToBaseOctave(); }, mapNoneMessage));
    EXPECT_EQ (none, Interval::Number::none);
    EXPECT_TRUE (throwsWithMessage<InvalidOperationException> ([] { (void) Interval::Number::none.mappedToBaseOctave(); },
                                                               mapNoneMessage));
}

TEST (MusicTheoryInterval, ReductionToOneOctaveKeepsTheQuality)
{
    struct Row
    {
        Interval interval;
        Interval expected;
    };
    // Twelve semitones go with every seven steps. A fifth down is -4 steps and -7 semitones, and
    // one octave up makes that 3 steps and 5 semitones, a perfect fourth. A tenth of 16 semitones
    // loses an octave and becomes a third of 4.
    const std::vector<Row> rows {
        { Interval::octave, Interval::unison },
        { Interval::minorThirteenth, Interval::minorSixth },
        { Interval::majorNinth, Interval::majorSecond },
        { Interval::augmentedEleventh, Interval::augmentedFourth },
        { Interval (Interval::Number (-2), -1), Interval::majorSeventh },   // a minor second down inverts to a major seventh
        { Interval (Interval::Number (-5), -7), Interval::perfectFourth },  // a fifth down inverts to a fourth
        { Interval (Interval::Number (-3), -4), Interval::minorSixth },
        { Interval (Interval::Number (10), 16), Interval::majorThird },
    };
    for (const auto& row : rows)
    {
        // The rows are const and the reduction works in place, so it needs a copy.
        Interval mapped = row.interval;
        mapped.mapToBaseOctave();
        EXPECT_EQ (mapped, row.expected);
    }

    Interval withoutNumber (Interval::Number::none, 14);
    EXPECT_TRUE (throwsWithMessage<InvalidOperationException> ([&] { withoutNumber.mapToBaseOctave(); }, mapNoneMessage));
    // The number has to be reduced, and so throw, before the size is stored. Otherwise the 14
    // semitones could already have become 2.
    EXPECT_EQ (withoutNumber.getNumSemitones(), 14) << "nothing changes when the reduction throws";
}

TEST (MusicTheoryInterval, EqualityUsesNumberAndSizeButOrderingOnlySize)
{
    EXPECT_NE (Interval::augmentedFourth, Interval::diminishedFifth);
    // Both intervals have six semitones, so neither is smaller and each is <= the other, yet they
    // are not equal. Code that sorts or searches with < must not take two such intervals for the
    // same one.
    EXPECT_FALSE (Interval::augmentedFourth < Interval::diminishedFifth);
    EXPECT_FALSE (Interval::diminishedFifth < Interval::augmentedFourth);
    EXPECT_TRUE (Interval::augmentedFourth <= Interval::diminishedFifth);
    EXPECT_TRUE (Interval::diminishedFifth <= Interval::augmentedFourth);
    EXPECT_TRUE (Interval::minorThird < Interval::majorThird);
    EXPECT_FALSE (Interval::majorThird <= Interval::minorThird);
    // A third of seven semitones is accepted, so callers have to supply a number and a size that
    // fit together.
    EXPECT_EQ (Interval (Interval::Number::third, 7), Interval (Interval::Number::third, 7)); // not checked on construction
}

TEST (MusicTheoryInterval, MultiplesStackTheSteps)
{
    struct Row
    {
        Interval interval;
        int times;
        Interval expected;
    };
    // The steps are multiplied, not the number: a fifth is 4 steps, twice that is 8 steps or a
    // ninth, and 7 semitones become 14. Multiplying the number would give a tenth. A negative
    // factor turns the direction, so -4 gives -16 steps, number -17, and -28 semitones. A factor
    // of 0 gives the unison. Results are not reduced to one octave.
    const std::vector<Row> rows {
        { Interval::perfectFifth, 2, Interval::majorNinth },
        { Interval::perfectFifth, 3, Interval::majorThirteenth },
        { Interval::perfectFifth, -1, Interval (Interval::Number (-5), -7) },
        { Interval::perfectFifth, -4, Interval (Interval::Number (-17), -28) },
        { Interval::perfectFifth, 0, Interval::unison },
        { Interval::perfectFifth, 1, Interval::perfectFifth },
        { Interval::perfectFifth, 12, Interval (Interval::Number (49), 84) }, // twelve fifths: seven octaves
        { Interval::majorThird, 2, Interval::augmentedFifth },
        { Interval::minorThird, 4, Interval (Interval::Number (9), 12) },     // four minor thirds: a diminished ninth
        { Interval::octave, -1, Interval (Interval::Number (-8), -12) },
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.interval * row.times, row.expected) << "x " << row.times;
}
