// Note values, time signatures, frequencies, frequency ratios, the wrapping rule and exception texts.

#include "TestHelpers.h"

#include <cmath>
#include <vector>

using namespace velmora::MusicTheory;

TEST (MusicTheoryNoteValue, EqualWithinATolerance)
{
    EXPECT_EQ (NoteValue (0.1f + 0.2f), NoteValue (0.3f));
    // Together with the time signature check on 0.250001f below, this bounds the tolerance: a
    // difference of 0.000001 must count as equal, one of 0.01 must not.
    EXPECT_NE (NoteValue (0.25f), NoteValue (0.26f));
    EXPECT_EQ (NoteValue::quarter.getValue(), 0.25f);
    EXPECT_EQ (NoteValue::eighth.getValue(), 0.125f);
    // Dividing two note values gives a plain number, the count of one that fits into the other:
    // 0.25 / 0.125 = 2.
    EXPECT_EQ (NoteValue::quarter / NoteValue::eighth, 2.0f);
    EXPECT_EQ (NoteValue (1.0f) / NoteValue::quarter, 4.0f);
}

TEST (MusicTheoryTimeSignature, DenominatorAndEighthNotesPerBar)
{
    struct Row
    {
        TimeSignature signature;
        int denominator;
        int eighthsPerBar;
    };
    // The denominator is the reciprocal of the note value: 1 / 0.0625 = 16, and 1 / 0.3 = 3.33
    // comes out as 3. The eighths per bar are numerator * note value * 8, so 5/4 gives 5 * 0.25 *
    // 8 = 10. A note value of 0 has to yield 0 for both instead of dividing by it.
    const std::vector<Row> rows {
        { TimeSignature::fourFour, 4, 8 },
        { TimeSignature (3, NoteValue::quarter), 4, 6 },
        { TimeSignature (5, NoteValue::quarter), 4, 10 },
        { TimeSignature (6, NoteValue::eighth), 8, 6 },
        { TimeSignature (7, NoteValue::eighth), 8, 7 },
        { TimeSignature (12, NoteValue::eighth), 8, 12 },
        { TimeSignature (2, NoteValue (0.5f)), 2, 8 },
        { TimeSignature (1, NoteValue (0.3f)), 3, 2 },     // 2.4 eighths round to 2
        { TimeSignature (5, NoteValue (0.0625f)), 16, 2 }, // 2.5 eighths: ties go to the even neighbour
        { TimeSignature (3, NoteValue (0.0625f)), 16, 2 }, // 1.5 eighths: to 2
        { TimeSignature(), 1, 0 },
        { TimeSignature (4, NoteValue (0.0f)), 0, 0 },     // no denominator for a note value of 0
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        // The rows have no name, so the index tells which one failed.
        SCOPED_TRACE (i);
        EXPECT_EQ (rows[i].signature.getDenominator(), rows[i].denominator);
        EXPECT_EQ (getNumEighthNotesInBar (rows[i].signature), rows[i].eighthsPerBar);
    }

    EXPECT_NE (TimeSignature(), TimeSignature::fourFour);
    // A default signature has no beats of a whole note. That explains its row above: denominator
    // 1, and 0 eighths in a bar.
    EXPECT_EQ (TimeSignature().getNumerator(), 0);
    EXPECT_EQ (TimeSignature().getNoteValue(), NoteValue (1.0f));
    // Signatures compare their note values with the same tolerance as NoteValue itself.
    EXPECT_EQ (TimeSignature (4, NoteValue (0.250001f)), TimeSignature::fourFour);
    EXPECT_NE (TimeSignature (3, NoteValue::quarter), TimeSignature::fourFour);
}

TEST (MusicTheoryFrequency, ArithmeticAndRatios)
{
    const Frequency a4 (440.0);
    // Integers of different types have to convert to the same frequency as the double.
    EXPECT_EQ (Frequency (440), a4);
    EXPECT_EQ (Frequency (std::uint64_t { 440 }), a4);
    EXPECT_EQ (Frequency().getHz(), 0.0);
    EXPECT_LT (Frequency (220.0), a4);
    EXPECT_GT (Frequency (880.0), a4);

    EXPECT_DOUBLE_EQ ((a4 * 2.0).getHz(), 880.0);
    EXPECT_DOUBLE_EQ ((a4 / 4.0).getHz(), 110.0);
    // Multiplying by a ratio goes up, dividing goes down: 440 * 2^(3/12) = 523.2511, and 440 /
    // 2^(12/12) = 220.
    EXPECT_NEAR ((a4 * FrequencyRatio::fromSemitones (3)).getHz(), 523.2511, 1e-4); // C5
    EXPECT_NEAR ((a4 / FrequencyRatio::fromSemitones (12)).getHz(), 220.0, 1e-9);

    // The frequency the method is called on is the numerator: 880 / 440 = 2. Swapping the two
    // would give 0.5, one octave down instead of up.
    const auto octave = Frequency (880.0).getRatioTo (a4);
    EXPECT_NEAR (octave.getValue(), 2.0, 1e-12);
    EXPECT_NEAR (octave.getOctaves(), 1.0, 1e-12);
    EXPECT_NEAR (octave.getSemitones(), 12.0, 1e-12);
    EXPECT_NEAR (Frequency (660.0).getRatioTo (a4).getValue(), 1.5, 1e-12);
}

TEST (MusicTheoryFrequencyRatio, FromCentsSemitonesAndOctaves)
{
    struct Row
    {
        FrequencyRatio ratio;
        double value;
    };
    // All three units are exponents of 2: octaves directly, semitones over 12, cents over 1200.
    // Seven semitones give 2^(7/12) = 1.4983071 and 2400 cents give 2^2 = 4. Whole-number
    // arguments still need a floating-point division, since 7 / 12 in integers is 0 and would give
    // a ratio of 1.
    const std::vector<Row> rows {
        { FrequencyRatio::fromSemitones (12), 2.0 },     { FrequencyRatio::fromSemitones (12.0), 2.0 },
        { FrequencyRatio::fromCents (1200), 2.0 },       { FrequencyRatio::fromCents (std::uint64_t { 2400 }), 4.0 },
        { FrequencyRatio::fromSemitones (-12), 0.5 },    { FrequencyRatio::fromCents (-1200), 0.5 },
        { FrequencyRatio::fromSemitones (7), 1.4983071 }, { FrequencyRatio::fromCents (100.0), 1.0594631 },
        { FrequencyRatio::fromOctaves (-2.0), 0.25 },    { FrequencyRatio::fromOctaves (0.5), 1.4142136 },
        { FrequencyRatio (3.0), 3.0 },
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_NEAR (rows[i].ratio.getValue(), rows[i].value, 1e-7) << "row " << i;

    EXPECT_NEAR (FrequencyRatio (1.5).getSemitones(), 7.0195500, 1e-7); // a just fifth is 702 cents
    EXPECT_NEAR (FrequencyRatio (0.5).getOctaves(), -1.0, 1e-12);
}

TEST (MusicTheoryWrapping, TrueModuloIntoARange)
{
    struct Row
    {
        int value, lo, hi, expected;
    };
    // Both bounds belong to the range, so its size is hi - lo + 1, and the value moves by whole
    // sizes until it fits: 13 into 1..7 is 13 - 7 = 6, and -6 into -5..6 is -6 + 12 = 6. The %
    // operator alone is not enough for negative values: -13 % 12 is -1 in C++, where 11 is
    // expected.
    const std::vector<Row> rows { { -1, 0, 11, 11 }, { 13, 1, 7, 6 }, { -6, -5, 6, 6 }, { 7, -5, 6, -5 },
                                  { 12, 0, 11, 0 },  { -13, 0, 11, 11 }, { 0, 1, 7, 7 }, { 3, 0, 6, 3 } };
    for (const auto& row : rows)
        EXPECT_EQ (wrapInto (row.value, row.lo, row.hi), row.expected) << row.value << " into " << row.lo << ".." << row.hi;
}

TEST (MusicTheoryExceptions, MessageTexts)
{
    struct Row
    {
        // A reference, because a copy into the base type would slice off the derived part. The
        // exceptions therefore have to be named objects that outlive the rows; a temporary would
        // leave the reference dangling.
        const Exception& exception;
        const char* message;
    };
    const InvalidArgumentException named ("name", "detail text");
    const InvalidArgumentException unnamed;
    const OutOfRangeException outOfRange ("iDegree");
    const OutOfRangeException withDetail ("x", "too big");
    const InvalidOperationException operation ("not here");
    const InternalErrorException internal;
    // Without a detail text the out-of-range message still ends in a blank after the full stop,
    // and the comparison includes it. An unnamed invalid argument gets a sentence of its own
    // instead of empty quotes.
    const std::vector<Row> rows {
        { named, "Argument 'name' was invalid. detail text" },
        { unnamed, "One or more argument was invalid." },
        { outOfRange, "Argument 'iDegree' was out of range. " },
        { withDetail, "Argument 'x' was out of range. too big" },
        { operation, "not here" },
        { internal, "" },
    };
    for (const auto& row : rows)
        EXPECT_STREQ (row.exception.what(), row.message);

    // The message carries the parameter name used inside Degree, so renaming that parameter in the
    // text breaks this check.
    EXPECT_TRUE (musictheory_test::throwsWithMessage<OutOfRangeException> ([] { (void) Degree (8); },
                                                                          "Argument 'iDegree' was out of range. "));
}
