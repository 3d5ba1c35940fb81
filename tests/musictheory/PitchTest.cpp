// Letters, spelled pitch classes, pitches and clefs.

#include "TestHelpers.h"

#include <cmath>
#include <vector>

using namespace velmora::MusicTheory;
using musictheory_test::throwsWithMessage;

namespace
{
// The two parser messages show how far the text was understood: this one is for a first character
// that is not a letter name, the next one for whatever follows a valid letter.
const std::string badLetterMessage =
    "Argument 'name' was invalid. 'name' must be empty or one of C, D, E, F, G, A, B, c, d, e, f, g, a, b";
const std::string badAccidentalMessage =
    "Argument 'name' was invalid. 'name' must be a string as returned by PitchClass::getName()";
// Raised wherever a step or an interval is applied to a note without a letter, be it an
// AlphabeticPitchClass, a PitchClass or a Pitch.
const std::string noneOperationMessage = "Operation is not defined on AlphabeticPitchClass::none.";
// Octave -1 itself is permitted; it begins at MIDI note 0.
const std::string octaveMessage = "Argument 'iOctave' was invalid. 'iOctave' is smaller than -1";
} // namespace

TEST (MusicTheoryAlphabeticPitchClass, LettersHaveTheirStaffPositionsNamesAndNaturalSemitones)
{
    struct Row
    {
        // Has to be a reference, because the address is compared with the entries of getAll().
        const AlphabeticPitchClass& letter;
        int staffPosition;
        const char* name;
        int naturalSemitone;
    };
    // The white keys of the piano lie 0, 2, 4, 5, 7, 9, 11 semitones above C.
    const std::vector<Row> rows { { AlphabeticPitchClass::none, -1, "none", -1 }, { AlphabeticPitchClass::C, 0, "C", 0 },
                                  { AlphabeticPitchClass::D, 1, "D", 2 },         { AlphabeticPitchClass::E, 2, "E", 4 },
                                  { AlphabeticPitchClass::F, 3, "F", 5 },         { AlphabeticPitchClass::G, 4, "G", 7 },
                                  { AlphabeticPitchClass::A, 5, "A", 9 },         { AlphabeticPitchClass::B, 6, "B", 11 } };

    const auto& all = AlphabeticPitchClass::getAll();
    // Stops here if the sizes differ, since the loop indexes both lists with the same counter.
    ASSERT_EQ (all.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE (rows[i].name);
        EXPECT_EQ (&all[i].get(), &rows[i].letter) << "getAll refers to the constants in order";
        EXPECT_EQ (rows[i].letter.getStaffPosition(), rows[i].staffPosition);
        EXPECT_EQ (rows[i].letter.getName(), rows[i].name);
        EXPECT_EQ (rows[i].letter.getNaturalSemitone(), rows[i].naturalSemitone);
        // Position -1 is a valid argument and yields none, so the constructor accepts -1 to 6 and
        // not just the seven letters.
        EXPECT_EQ (AlphabeticPitchClass (rows[i].staffPosition), rows[i].letter);
    }
}

TEST (MusicTheoryAlphabeticPitchClass, StaffPositionOutsideRangeThrows)
{
    // -2 lies just below the position of none and 7 just above B. The constructor does not wrap;
    // wrapping belongs to operator+.
    for (int position : { -2, 7, 100 })
        EXPECT_TRUE (throwsWithMessage<OutOfRangeException> ([position] { (void) AlphabeticPitchClass (position); },
                                                             "Argument 'iStaffPosition' was out of range. "));
}

TEST (MusicTheoryAlphabeticPitchClass, AddingStepsWrapsAroundTheOctave)
{
    struct Row
    {
        AlphabeticPitchClass from;
        int steps;
        AlphabeticPitchClass expected;
    };
    // Steps are counted modulo 7 and may be negative. D at 1 minus 15 is -14, which wraps to 0, C.
    // C minus 1 has to wrap to B at 6, since a bare -1 would be the position of none.
    const std::vector<Row> rows { { AlphabeticPitchClass::E, 3, AlphabeticPitchClass::A },
                                  { AlphabeticPitchClass::C, -1, AlphabeticPitchClass::B },
                                  { AlphabeticPitchClass::B, 1, AlphabeticPitchClass::C },
                                  { AlphabeticPitchClass::G, 7, AlphabeticPitchClass::G },
                                  { AlphabeticPitchClass::D, -15, AlphabeticPitchClass::C },
                                  { AlphabeticPitchClass::F, 0, AlphabeticPitchClass::F } };
    for (const auto& row : rows)
        EXPECT_EQ (row.from + row.steps, row.expected) << row.from.getName() << " + " << row.steps;

    // There is no position to count from, so this throws instead of stepping from -1 to C.
    EXPECT_TRUE (throwsWithMessage<InvalidOperationException> ([] { (void) (AlphabeticPitchClass::none + 1); }, noneOperationMessage));
}

TEST (MusicTheoryPitchClass, ParsesNamesInEitherCaseWithSharpsOrFlats)
{
    struct Row
    {
        const char* text;
        AlphabeticPitchClass letter;
        int accidental;
        // The canonical form has a capital letter. In "bb" the first b is the letter and the
        // second the flat, so it prints as "Bb".
        const char* printed;
    };
    const std::vector<Row> rows {
        { "C", AlphabeticPitchClass::C, 0, "C" },      { "F#", AlphabeticPitchClass::F, 1, "F#" },
        { "Bb", AlphabeticPitchClass::B, -1, "Bb" },   { "bb", AlphabeticPitchClass::B, -1, "Bb" },
        { "Bbb", AlphabeticPitchClass::B, -2, "Bbb" }, { "e###", AlphabeticPitchClass::E, 3, "E###" },
        { "c#", AlphabeticPitchClass::C, 1, "C#" },    { "Ebb", AlphabeticPitchClass::E, -2, "Ebb" },
        { "G##", AlphabeticPitchClass::G, 2, "G##" },  { "a", AlphabeticPitchClass::A, 0, "A" },
        { "Dbbbbb", AlphabeticPitchClass::D, -5, "Dbbbbb" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        const PitchClass parsed (row.text);
        EXPECT_EQ (parsed.getAlphabeticPitchClass(), row.letter);
        EXPECT_EQ (parsed.getAccidental(), row.accidental);
        EXPECT_EQ (parsed.getName(), row.printed);
        EXPECT_EQ (PitchClass (parsed.getName()), parsed) << "a printed name reads back as the same value";
    }

    EXPECT_EQ (PitchClass (""), PitchClass::none);
    EXPECT_EQ (PitchClass(), PitchClass::none);
    // The printed name of none is the exception to the round trip above: the parser rejects
    // "none", so code that reads stored names must handle that word itself.
    EXPECT_EQ (PitchClass::none.getName(), "none");
}

TEST (MusicTheoryPitchClass, RejectsTextsThatAreNotNames)
{
    struct Row
    {
        const char* text;
        const std::string& message;
    };
    // The first character decides between the two messages: "H" and " C" fail on the letter, "Cx"
    // and "Fm" on what follows. Sharps and flats may not be mixed, even where they would cancel
    // out as in "C#b", and trailing spaces are not trimmed.
    const std::vector<Row> rows {
        { "none", badLetterMessage }, // the stored "none" text is read by its caller, not by the parser
        { "H", badLetterMessage },         { "h", badLetterMessage },         { "1", badLetterMessage },
        { " C", badLetterMessage },        { "Cx", badAccidentalMessage },    { "C#b", badAccidentalMessage },
        { "Cb#", badAccidentalMessage },   { "C# ", badAccidentalMessage },   { "Fm", badAccidentalMessage },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        const std::string text = row.text;
        EXPECT_TRUE (throwsWithMessage<InvalidArgumentException> ([&] { (void) PitchClass (text); }, row.message));
    }
}

TEST (MusicTheoryPitchClass, ThirtySixConstantsAreSpelledAndSoundAsNamed)
{
    struct Row
    {
        const PitchClass& constant;
        const char* name;
        int chroma;
    };
    // Chroma of the natural letter plus the accidental, modulo 12: Cb sounds as B (11), B# as C (0).
    const std::vector<Row> rows {
        { PitchClass::CDoubleFlat, "Cbb", 10 }, { PitchClass::CFlat, "Cb", 11 }, { PitchClass::C, "C", 0 },
        { PitchClass::CSharp, "C#", 1 },        { PitchClass::CDoubleSharp, "C##", 2 },
        { PitchClass::DDoubleFlat, "Dbb", 0 },  { PitchClass::DFlat, "Db", 1 },  { PitchClass::D, "D", 2 },
        { PitchClass::DSharp, "D#", 3 },        { PitchClass::DDoubleSharp, "D##", 4 },
        { PitchClass::EDoubleFlat, "Ebb", 2 },  { PitchClass::EFlat, "Eb", 3 },  { PitchClass::E, "E", 4 },
        { PitchClass::ESharp, "E#", 5 },        { PitchClass::EDoubleSharp, "E##", 6 },
        { PitchClass::FDoubleFlat, "Fbb", 3 },  { PitchClass::FFlat, "Fb", 4 },  { PitchClass::F, "F", 5 },
        { PitchClass::FSharp, "F#", 6 },        { PitchClass::FDoubleSharp, "F##", 7 },
        { PitchClass::GDoubleFlat, "Gbb", 5 },  { PitchClass::GFlat, "Gb", 6 },  { PitchClass::G, "G", 7 },
        { PitchClass::GSharp, "G#", 8 },        { PitchClass::GDoubleSharp, "G##", 9 },
        { PitchClass::ADoubleFlat, "Abb", 7 },  { PitchClass::AFlat, "Ab", 8 },  { PitchClass::A, "A", 9 },
        { PitchClass::ASharp, "A#", 10 },       { PitchClass::ADoubleSharp, "A##", 11 },
        { PitchClass::BDoubleFlat, "Bbb", 9 },  { PitchClass::BFlat, "Bb", 10 }, { PitchClass::B, "B", 11 },
        { PitchClass::BSharp, "B#", 0 },        { PitchClass::BDoubleSharp, "B##", 1 },
    };
    // Seven letters with five accidentals each, from double flat to double sharp.
    ASSERT_EQ (rows.size(), 35u); // plus PitchClass::none
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (row.constant.getName(), row.name);
        EXPECT_EQ (row.constant.getChromaIndex(), row.chroma);
        EXPECT_EQ (PitchClass (row.name), row.constant);
    }
    // The natural semitone of none is -1, which wraps to 11, the chroma of B. The chroma alone
    // therefore cannot show that a note is missing.
    EXPECT_EQ (PitchClass::none.getChromaIndex(), 11);
}

TEST (MusicTheoryPitchClass, EnharmonicSpellingsAreDifferentValuesThatSoundTheSame)
{
    EXPECT_NE (PitchClass::DSharp, PitchClass::EFlat);
    // Equality compares the spelling, isEnharmonicTo() the sound. Code looking for the same key on
    // the piano needs the latter.
    EXPECT_TRUE (PitchClass::DSharp.isEnharmonicTo (PitchClass::EFlat));
    EXPECT_TRUE (PitchClass::BSharp.isEnharmonicTo (PitchClass::C));
    EXPECT_TRUE (PitchClass ("Fbbbbb").isEnharmonicTo (PitchClass::C)); // 5 - 5
    EXPECT_FALSE (PitchClass::E.isEnharmonicTo (PitchClass::F));
    // The constructor takes accidentals larger than an octave, and the chroma still lands in
    // 0..11: 0 - 13 + 24 = 11.
    EXPECT_EQ (PitchClass (AlphabeticPitchClass::C, -13).getChromaIndex(), 11);
}

// The interval number selects the letter, and the accidental then makes up the semitones. F# plus
// an augmented fourth moves three letters to B; the sound is 6 + 6 = 12, so chroma 0, one above B
// at 11, which gives B# and not C.
TEST (MusicTheoryPitchClass, TranspositionSpellsByTheIntervalNumber)
{
    struct Row
    {
        PitchClass from;
        Interval interval;
        // Selects operator- instead of operator+. The interval itself stays positive in both
        // cases.
        bool down;
        PitchClass expected;
    };
    // Compound intervals wrap in letters and in sound: E plus a major thirteenth is twelve letters
    // up, which is C, and 4 + 21 = 25 semitones, chroma 1, hence C#.
    const std::vector<Row> rows {
        { PitchClass::C, Interval::majorThird, false, PitchClass::E },
        { PitchClass::E, Interval::minorThird, false, PitchClass::G },
        { PitchClass::B, Interval::minorSecond, false, PitchClass::C },
        { PitchClass::FSharp, Interval::augmentedFourth, false, PitchClass::BSharp },
        { PitchClass::CFlat, Interval::octave, false, PitchClass::CFlat },
        { PitchClass::GSharp, Interval::majorThird, false, PitchClass::BSharp },
        { PitchClass::EFlat, Interval::majorSecond, true, PitchClass::DFlat },
        { PitchClass::C, Interval::minorSecond, true, PitchClass::B },
        { PitchClass::C, Interval::minorThird, true, PitchClass::A },
        { PitchClass::D, Interval::diminishedFifth, false, PitchClass::AFlat },
        { PitchClass::F, Interval::augmentedFifth, false, PitchClass::CSharp },
        { PitchClass::A, Interval::majorNinth, false, PitchClass::B },
        { PitchClass::E, Interval::majorThirteenth, false, PitchClass::CSharp },
        // Accidentals come out within -5..+6: F###### up an augmented unison would be F#######, which is
        // respelled as F with five flats (the same chroma, 0).
        { PitchClass (AlphabeticPitchClass::F, 6), Interval (Interval::Number::unison, 1), false,
          PitchClass (AlphabeticPitchClass::F, -5) },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.from.getName() + (row.down ? " down" : " up"));
        EXPECT_EQ (row.down ? row.from - row.interval : row.from + row.interval, row.expected);
    }

    EXPECT_TRUE (throwsWithMessage<InvalidOperationException> ([] { (void) (PitchClass::none + Interval::majorThird); },
                                                               noneOperationMessage));
    EXPECT_TRUE (throwsWithMessage<InvalidOperationException> ([] { (void) (PitchClass::none - Interval::majorThird); },
                                                               noneOperationMessage));
}

// The difference counts upwards from the right operand to the left one, so swapping them gives the
// complementary interval. C - A is 0 - 9 + 12 = 3 semitones over three letters, a minor third; A -
// C is a major sixth.
TEST (MusicTheoryPitchClass, IntervalBetweenPitchClassesIsReducedToOneOctave)
{
    struct Row
    {
        PitchClass upper;
        PitchClass lower;
        Interval expected;
    };
    // The letters decide between names of equal size. B# - F# and C - F# are both 6 semitones, but
    // F to B is a fourth and F to C a fifth.
    const std::vector<Row> rows {
        { PitchClass::C, PitchClass::A, Interval::minorThird },      { PitchClass::A, PitchClass::C, Interval::majorSixth },
        { PitchClass::C, PitchClass::G, Interval::perfectFourth },   { PitchClass::G, PitchClass::C, Interval::perfectFifth },
        { PitchClass::BSharp, PitchClass::FSharp, Interval::augmentedFourth },
        { PitchClass::C, PitchClass::FSharp, Interval::diminishedFifth },
        { PitchClass::E, PitchClass::E, Interval::unison },          { PitchClass::B, PitchClass::C, Interval::majorSeventh },
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.upper - row.lower, row.expected) << row.upper.getName() << " - " << row.lower.getName();
}

TEST (MusicTheoryPitch, NamesNoteNumbersAndOctaveLimit)
{
    struct Row
    {
        Pitch pitch;
        const char* name;
        int midiNoteNumber;
    };
    // The note number is 12 * (octave + 1) plus the natural semitone plus the accidental. The
    // octave belongs to the letter, so B#3 is 48 + 11 + 1 = 60 and Cb4 is 60 + 0 - 1 = 59. A
    // default pitch gives 12 - 1 = 11, which looks like a real note although it has no letter.
    const std::vector<Row> rows {
        { Pitch::C4, "C4", 60 },
        { Pitch (PitchClass::A, 4), "A4", 69 },
        { Pitch (PitchClass::C, -1), "C-1", 0 },
        { Pitch (PitchClass::BFlat, -1), "Bb-1", 10 },
        { Pitch (PitchClass::FSharp, 4), "F#4", 66 },
        { Pitch (PitchClass::BSharp, 3), "B#3", 60 }, // the accidental is not wrapped into the octave
        { Pitch (PitchClass::CFlat, 4), "Cb4", 59 },
        { Pitch (PitchClass::G, 9), "G9", 127 },
        { Pitch (PitchClass::A, 9), "A9", 129 }, // returned as computed, beyond MIDI
        { Pitch(), "none0", 11 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (row.pitch.getName(), row.name);
        EXPECT_EQ (row.pitch.getMidiNoteNumber(), row.midiNoteNumber);
    }

    EXPECT_EQ (Pitch(), Pitch (PitchClass::none, 0));
    // Both have note number 60, but pitches are compared by spelling and octave.
    EXPECT_NE (Pitch (PitchClass::BSharp, 3), Pitch::C4);
    EXPECT_TRUE (throwsWithMessage<InvalidArgumentException> ([] { (void) Pitch (PitchClass::B, -2); }, octaveMessage));
}

TEST (MusicTheoryPitch, FrequencyAtAGivenTuning)
{
    struct Row
    {
        Pitch pitch;
        // Frequency of A4, from which the other pitches are derived.
        double tuningHz;
        double expectedHz;
    };
    // Equal-temperament reference values (A4 = 440 Hz tables), and the same scaled to other tunings.
    const std::vector<Row> rows {
        { Pitch (PitchClass::A, 4), 440.0, 440.0 },     { Pitch (PitchClass::A, 3), 440.0, 220.0 },
        { Pitch (PitchClass::A, 5), 440.0, 880.0 },     { Pitch::C4, 440.0, 261.6256 },
        { Pitch (PitchClass::E, 4), 440.0, 329.6276 },  { Pitch (PitchClass::DFlat, 2), 440.0, 69.2957 },
        { Pitch (PitchClass::CSharp, 2), 440.0, 69.2957 }, { Pitch (PitchClass::C, -1), 440.0, 8.1758 },
        { Pitch (PitchClass::A, 4), 432.0, 432.0 },     { Pitch::C4, 432.0, 256.8687 },
        { Pitch (PitchClass::A, 2), 415.0, 103.75 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.pitch.getName() + " at " + std::to_string (row.tuningHz));
        // The expected values are rounded to four decimals, so they may be off by up to half a
        // unit in the last place, which is this tolerance. The frequency is the tuning times
        // 2^((note - 69) / 12): C4 at 440 Hz is 440 * 2^(-9/12), about 261.6256.
        EXPECT_NEAR (row.pitch.getFrequency (Frequency (row.tuningHz)).getHz(), row.expectedHz, 5e-5);
    }
}

TEST (MusicTheoryPitch, TranspositionMovesTheOctaveByLetterSteps)
{
    struct Row
    {
        Pitch from;
        Interval interval;
        Pitch expected;
    };
    // A descending interval needs a negative number and negative semitones. -2 is a second
    // downwards, one letter and not two.
    const Interval minorSecondDown (Interval::Number (-2), -1);
    const Interval majorSecondDown (Interval::Number (-2), -2);
    // The octave changes when the letter passes between B and C, regardless of the accidental. B3
    // up a minor second is C4, but up an augmented unison it stays on its letter and becomes B#3.
    // A3 plus a thirteenth moves twelve letters, from 5 to 17 = 2 * 7 + 3, which is F two octaves
    // higher; the 21 semitones make it F#5.
    const std::vector<Row> rows {
        { Pitch (PitchClass::B, 3), Interval::minorSecond, Pitch::C4 },
        { Pitch::C4, minorSecondDown, Pitch (PitchClass::B, 3) },
        { Pitch (PitchClass::B, 3), Interval (Interval::Number::unison, 1), Pitch (PitchClass::BSharp, 3) },
        { Pitch (PitchClass::E, -1), minorSecondDown, Pitch (PitchClass::DSharp, -1) },
        { Pitch (PitchClass::D, -1), majorSecondDown, Pitch (PitchClass::C, -1) },
        { Pitch (PitchClass::G, 4), Interval::octave, Pitch (PitchClass::G, 5) },
        { Pitch (PitchClass::A, 3), Interval::majorThirteenth, Pitch (PitchClass::FSharp, 5) },
        { Pitch (PitchClass::C, 2), Interval::perfectFifth * -1, Pitch (PitchClass::F, 1) },
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.from + row.interval, row.expected) << row.from.getName();

    // The result would be B in octave -2, so the octave limit holds for computed pitches as well
    // as for constructed ones.
    EXPECT_TRUE (throwsWithMessage<InvalidArgumentException> ([&] { (void) (Pitch (PitchClass::C, -1) + minorSecondDown); },
                                                              octaveMessage));
    EXPECT_TRUE (throwsWithMessage<InvalidOperationException> ([] { (void) (Pitch() + Interval::octave); }, noneOperationMessage));
}

TEST (MusicTheoryClef, ConstantsMarkTheirReferencePitchOnTheirLine)
{
    struct Row
    {
        const Clef& clef;
        Pitch pitch;
        // Lines count from 0 at the bottom of the staff, so treble marks the second line from
        // below with G4 and bass the fourth with F3.
        int line;
    };
    const std::vector<Row> rows {
        { Clef::frenchViolin, Pitch::G4, 0 }, { Clef::treble, Pitch::G4, 1 },   { Clef::soprano, Pitch::C4, 0 },
        { Clef::mezzoSoprano, Pitch::C4, 1 }, { Clef::alto, Pitch::C4, 2 },     { Clef::tenor, Pitch::C4, 3 },
        { Clef::baritoneC, Pitch::C4, 4 },    { Clef::baritoneF, Pitch::F3, 2 }, { Clef::bass, Pitch::F3, 3 },
        { Clef::subBass, Pitch::F3, 4 },
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ (row.clef.getReferencePitch(), row.pitch);
        EXPECT_EQ (row.clef.getLine(), row.line);
        EXPECT_EQ (row.clef.getNumLines(), 5);
    }
}
