// Degrees, numerals, scales and modes, key types and keys, the circle of fifths and transposition of keys.

#include "TestHelpers.h"

#include <sstream>
#include <vector>

using namespace velmora::MusicTheory;
using musictheory_test::throwsWithMessage;

namespace
{
// Expected text where the library's message does not say which argument is at fault: numeral lists
// that do not fit PentatonicScale or Mode, and stacked notes that match no chord type.
const std::string oneOrMoreInvalid = "One or more argument was invalid.";

// Splits at whitespace, so a table row can hold a whole scale as one readable string. Runs of
// spaces count as one separator, and a blank text gives an empty vector.
std::vector<std::string> words (const std::string& text)
{
    std::istringstream stream (text);
    std::vector<std::string> result;
    // The extraction itself is the loop condition: it fails once no word is left, so no empty word
    // is pushed for trailing spaces.
    for (std::string word; stream >> word;)
        result.push_back (word);
    return result;
}

// Spells a scale by adding the interval of each numeral to the tonic, so the letters follow from
// the interval numbers and not just from the sound. On Eb, Numeral::III adds a third of 4
// semitones and gives G. Taking a Scale reference lets modes, diatonic, pentatonic and chromatic
// scales go through the same code.
std::vector<std::string> spellScale (const PitchClass& tonic, const Scale& scale)
{
    std::vector<std::string> names;
    // The count comes from the scale because it varies: the pentatonic scales give five names, the
    // modes seven and the chromatic scale twelve.
    for (int i = 0; i < scale.getNumNumerals(); ++i)
        names.push_back ((tonic + scale.getNumeral (i).getInterval()).getName());
    return names;
}

// Positions on the circle of fifths of the natural tonics, from theory: F major has one flat, B major five
// sharps; each sharp on the tonic adds seven fifths, each flat takes seven away.
int expectedFifths (const PitchClass& tonic, bool major)
{
    // Indexed by staff position, which runs C = 0 to B = 6, so the entries are in letter order and
    // not in the order of the circle. AlphabeticPitchClass::none has staff position -1 and must
    // not get here; the calling loop skips it.
    static const int majorPositions[] { 0, 2, 4, -1, 1, 3, 5 }; // C D E F G A B
    // A minor key has the signature of the major key a minor third higher, which lies three fifths
    // lower than the major key on the same tonic. A counts 3 as major and 3 - 3 = 0 as minor.
    const int position = majorPositions[tonic.getAlphabeticPitchClass().getStaffPosition()] - (major ? 0 : 3);
    // F# major gives -1 + 7 = 6, and Eb minor gives (4 - 3) - 7 = -6.
    return position + 7 * tonic.getAccidental();
}
} // namespace

// A Degree can be built from a plain number or from an interval number, and the two follow
// different rules: the plain number must already be 1 to 7, while the interval number is first
// brought into the base octave.
TEST (MusicTheoryDegree, FromIntAndFromIntervalNumber)
{
    EXPECT_EQ (static_cast<int> (Degree::I), 1);
    EXPECT_EQ (static_cast<int> (Degree::VII), 7);
    EXPECT_EQ (Degree (Interval::Number::third), Degree::III);
    // A ninth is a second plus an octave, so 9 becomes degree 2; in the same way the octave falls
    // back to I.
    EXPECT_EQ (Degree (Interval::Number::ninth), Degree::II);
    EXPECT_EQ (Degree (Interval::Number::octave), Degree::I);
    EXPECT_EQ (Degree (Interval::Number (-2)), Degree::VII);
    // 0 and 8 are the nearest values outside 1..7. As a plain integer -1 is rejected too, although
    // negative interval numbers are accepted above.
    for (int value : { 0, 8, -1 })
        EXPECT_TRUE (throwsWithMessage<OutOfRangeException> ([value] { (void) Degree (value); }, "Argument 'iDegree' was out of range. "));
    // The message names mapToBaseOctave() because the failure arises while the interval number is
    // being reduced, before there is a degree whose range could be checked.
    EXPECT_TRUE (throwsWithMessage<InvalidOperationException> ([] { (void) Degree (Interval::Number::none); },
                                                               "mapToBaseOctave() is not allowed on Interval::Number::none"));
}

TEST (MusicTheoryNumeral, ConstantsIntervalsAndDistances)
{
    struct Row
    {
        const Numeral& numeral;
        int degree;
        // Distance above I, from 0 to 11.
        int semitones;
    };
    const std::vector<Row> rows {
        { Numeral::I, 1, 0 },    { Numeral::IIb, 2, 1 },     { Numeral::II, 2, 2 }, { Numeral::IIIb, 3, 3 }, { Numeral::III, 3, 4 },
        { Numeral::IV, 4, 5 },   { Numeral::IVSharp, 4, 6 }, { Numeral::Vb, 5, 6 }, { Numeral::V, 5, 7 },    { Numeral::VIb, 6, 8 },
        { Numeral::VI, 6, 9 },   { Numeral::VIIb, 7, 10 },   { Numeral::VII, 7, 11 },
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ (static_cast<int> (row.numeral.getDegree()), row.degree);
        EXPECT_EQ (row.numeral.getNumSemitones(), row.semitones);
        // The degree doubles as the interval number, and the semitones fix its quality. IVSharp is
        // therefore a fourth of 6 semitones and Vb a fifth of 6 semitones.
        EXPECT_EQ (row.numeral.getInterval(), Interval (Interval::Number (row.degree), row.semitones));
    }
    EXPECT_EQ (Numeral::VIb.getInterval(), Interval::minorSixth);
    // Both are 6 semitones above I, so equality has to take the degree into account as well as the
    // sound.
    EXPECT_NE (Numeral::IVSharp, Numeral::Vb);

    struct DistanceRow
    {
        Numeral from, to;
        Interval expected;
    };
    const std::vector<DistanceRow> distances {
        { Numeral::V, Numeral::II, Interval::perfectFifth },  { Numeral::I, Numeral::V, Interval::perfectFifth },
        { Numeral::VII, Numeral::II, Interval::minorThird },  { Numeral::II, Numeral::I, Interval::minorSeventh },
        { Numeral::IVSharp, Numeral::I, Interval::diminishedFifth }, { Numeral::III, Numeral::III, Interval::unison },
    };
    for (const auto& row : distances)
        EXPECT_EQ (row.from.getIntervalTo (row.to), row.expected);

    // The nearest values on both sides of the permitted range 0..11; 12 semitones would already be
    // the next octave.
    for (int semitones : { -1, 12 })
        EXPECT_TRUE (throwsWithMessage<OutOfRangeException> ([semitones] { (void) Numeral (Degree::II, semitones); },
                                                             "Argument 'iNumSemitones' was out of range. "));
}

TEST (MusicTheoryScale, ConstantsSpelledOnTheirTonics)
{
    struct Row
    {
        // A reference to Scale lets constants of the different scale classes share one column.
        const Scale& scale;
        const char* name;
        PitchClass tonic;
        const char* spelled;
    };
    // The modes are the white-key scales starting on each letter; the minor scales on A are the natural,
    // harmonic (raised seventh) and melodic (raised sixth and seventh) minor.
    const std::vector<Row> rows {
        { Mode::ionian, "ionian", PitchClass::C, "C D E F G A B" },
        { Mode::dorian, "dorian", PitchClass::D, "D E F G A B C" },
        { Mode::phrygian, "phrygian", PitchClass::E, "E F G A B C D" },
        { Mode::lydian, "lydian", PitchClass::F, "F G A B C D E" },
        { Mode::mixolydian, "mixolydian", PitchClass::G, "G A B C D E F" },
        { Mode::aeolian, "aeolian", PitchClass::A, "A B C D E F G" },
        { Mode::locrian, "locrian", PitchClass::B, "B C D E F G A" },
        { DiatonicScale::major, "maj", PitchClass::EFlat, "Eb F G Ab Bb C D" },
        { DiatonicScale::minor, "min", PitchClass::A, "A B C D E F G" },
        { DiatonicScale::harmonicMinor, "harmmin", PitchClass::A, "A B C D E F G#" },
        { DiatonicScale::melodicMinor, "melomin", PitchClass::A, "A B C D E F# G#" },
        { PentatonicScale::major, "pentMaj", PitchClass::C, "C D E G A" },
        // Common usage builds the minor pentatonic on I bIII IV V bVII (A C D E G); this system's "pentMin"
        // is I II bIII V bVI, and that definition holds here.
        { PentatonicScale::minor, "pentMin", PitchClass::A, "A B C E F" },
        // The chromatic scale uses the raised fourth and otherwise flats.
        { ChromaticScale::chromatic, "chromatic", PitchClass::C, "C Db D Eb E F F# G Ab A Bb B" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (row.scale.getName(), row.name);
        // Names are compared instead of chroma indices, so a scale that sounds right but is
        // written with Ab in place of G# fails.
        EXPECT_EQ (spellScale (row.tonic, row.scale), words (row.spelled));
    }

    const auto& diatonic = DiatonicScale::getAll();
    // The size is asserted, not merely expected, because the indexing below would run past the end
    // of a shorter list.
    ASSERT_EQ (diatonic.size(), 4u);
    // Addresses are compared because equality cannot tell a constant from a copy, or from a mode
    // with the same numerals. The order major, minor, harmonic minor, melodic minor is fixed here
    // too.
    EXPECT_EQ (&diatonic[0].get(), &DiatonicScale::major);
    EXPECT_EQ (&diatonic[1].get(), &DiatonicScale::minor);
    EXPECT_EQ (&diatonic[2].get(), &DiatonicScale::harmonicMinor);
    EXPECT_EQ (&diatonic[3].get(), &DiatonicScale::melodicMinor);
}

// Covers what the constructors accept and what equality means. A plain Scale wants its numerals
// ascending without repeats; PentatonicScale, Mode and DiatonicScale put further demands on the
// degrees.
TEST (MusicTheoryScale, ValidationAndEquality)
{
    const std::string unsorted = "Argument 'numerals' was invalid. 'numerals' must be sorted in ascending order";
    const std::string duplicate = "Argument 'numerals' was invalid. 'numerals' contains multiple instances of the same numeral";

    EXPECT_TRUE (throwsWithMessage<InvalidArgumentException> ([] { (void) Scale ("x", { Numeral::II, Numeral::I }); }, unsorted));
    EXPECT_TRUE (throwsWithMessage<InvalidArgumentException> ([] { (void) Scale ("x", { Numeral::I, Numeral::I }); }, duplicate));
    // IVSharp and Vb are different numerals, so this is not reported as a duplicate. They are both
    // 6 semitones above I, however, and the order has to rise strictly, so the sorting message
    // applies.
    EXPECT_TRUE (throwsWithMessage<InvalidArgumentException> ([] { (void) Scale ("x", { Numeral::I, Numeral::IVSharp, Numeral::Vb }); },
                                                              unsorted));
    // Five ascending numerals are not enough for a pentatonic scale. Both constants of the class
    // use the degrees I, II, III, V and VI, whereas this list has IV and stops at V.
    EXPECT_TRUE (throwsWithMessage<InvalidArgumentException> (
        [] { (void) PentatonicScale ("x", { Numeral::I, Numeral::II, Numeral::III, Numeral::IV, Numeral::V }); }, oneOrMoreInvalid));
    // Sorted and free of duplicates, but degree VII is missing.
    EXPECT_TRUE (throwsWithMessage<InvalidArgumentException> (
        [] { (void) Mode ("x", { Numeral::I, Numeral::II, Numeral::III, Numeral::IV, Numeral::V, Numeral::VI }); }, oneOrMoreInvalid));
    // Degrees I..VII in order are all a mode asks for, whatever the qualities.
    EXPECT_NO_THROW ((void) DiatonicScale ("x", { Numeral::I, Numeral::II, Numeral::III, Numeral::IV, Numeral::Vb, Numeral::VIb, Numeral::VII }));
    // With no numerals there is nothing out of order and nothing repeated, so a plain Scale may be
    // empty.
    EXPECT_NO_THROW ((void) Scale ("empty", {}));

    // Equality goes by the numerals and ignores the name: "ionian" equals "maj" and "aeolian"
    // equals "min". Code that needs to tell these apart has to look at the name.
    EXPECT_EQ (Mode::ionian, DiatonicScale::major);
    EXPECT_EQ (Mode::aeolian, DiatonicScale::minor);
    EXPECT_NE (Mode::dorian, DiatonicScale::minor);
    EXPECT_NE (static_cast<const Scale&> (PentatonicScale::major), Mode::ionian);

    // Lookup by Degree counts from one and lookup by integer from zero. Degree::V is the fifth
    // numeral, while the integer indices of this scale run from 0 to 6, which makes 7 the first
    // one past the end.
    EXPECT_EQ (DiatonicScale::major.getNumeral (Degree::V), Numeral::V);
    for (int index : { -1, 7 })
        EXPECT_TRUE (throwsWithMessage<OutOfRangeException> ([index] { (void) DiatonicScale::major.getNumeral (index); },
                                                             "Argument 'iIndex' was out of range. "));
}

// A chord on a degree takes every second note of the scale from there. On II of the major scale
// that is II, IV, VI with 2, 5 and 9 semitones, so the steps are 3 and 4 and the triad is minor.
TEST (MusicTheoryScale, ChordsStackedInThirds)
{
    struct Row
    {
        const Scale& scale;
        const char* triads;
        const char* sevenths;
    };
    // Triads and seventh chords of the major and natural minor scales, degree I to VII.
    const std::vector<Row> rows {
        { DiatonicScale::major, "maj min min maj maj min dim", "maj7 min7 min7 maj7 7 min7 hdim7" },
        { DiatonicScale::minor, "min dim maj min min maj maj", "min7 hdim7 maj7 min7 min7 maj7 7" },
        { Mode::dorian, "min min maj maj min dim maj", "min7 min7 maj7 7 min7 hdim7 maj7" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.scale.getName());
        const auto triads = words (row.triads);
        const auto sevenths = words (row.sevenths);
        // Degrees start at 1 and the word lists at 0, hence the d - 1 below. The degree is
        // streamed into the first two checks so that a failure tells which chord of the row was
        // wrong.
        for (int d = 1; d <= 7; ++d)
        {
            const Degree degree (d);
            EXPECT_EQ (row.scale.getTriadOnDegree (degree).getType().getName(), triads[static_cast<std::size_t> (d - 1)]) << d;
            EXPECT_EQ (row.scale.getSeventhChordOnDegree (degree).getType().getName(), sevenths[static_cast<std::size_t> (d - 1)]) << d;
            // The chord is rooted on the scale's own numeral for the degree: III of the natural
            // minor scale is IIIb, not Numeral::III.
            EXPECT_EQ (row.scale.getTriadOnDegree (degree).getNumeral(), row.scale.getNumeral (degree));
        }
    }

    // The second argument is the number of stacked notes. On A the third degree gives C E G#, two
    // major thirds, because the raised seventh replaces G.
    EXPECT_EQ (DiatonicScale::harmonicMinor.getChordTypeOnDegree (Degree::III, 3), ChordType::augmented);
    // G# B D F on A: three minor thirds on top of each other, which again depends on the raised
    // seventh.
    EXPECT_EQ (DiatonicScale::harmonicMinor.getChordTypeOnDegree (Degree::VII, 4), ChordType::diminishedSeventh);
    // Two stacked notes make a bare third, which is no chord type of the list.
    EXPECT_TRUE (throwsWithMessage<InvalidArgumentException> ([] { (void) DiatonicScale::major.getChordTypeOnDegree (Degree::I, 2); },
                                                              oneOrMoreInvalid));
    // Minor with major seventh is no chord type of the list.
    EXPECT_TRUE (throwsWithMessage<InvalidArgumentException> ([] { (void) DiatonicScale::harmonicMinor.getChordTypeOnDegree (Degree::I, 4); },
                                                              oneOrMoreInvalid));
    // The degree serves as a position in the scale, not as the name of a numeral. The major
    // pentatonic does contain Numeral::VI, but as its fifth note; Degree::VI asks for a sixth
    // note, and the five-note scale has none.
    EXPECT_TRUE (throwsWithMessage<OutOfRangeException> ([] { (void) PentatonicScale::major.getTriadOnDegree (Degree::VI); },
                                                         "Argument 'iIndex' was out of range. "));
}

TEST (MusicTheoryKeyType, ConstantsAndEquality)
{
    EXPECT_EQ (KeyType::major.getName(), "maj");
    EXPECT_EQ (KeyType::minor.getName(), "min");
    EXPECT_EQ (KeyType::major.getScale(), DiatonicScale::major);
    EXPECT_EQ (KeyType::minor.getScale(), DiatonicScale::minor);
    // A key type is equal when name and scale both match, with the name compared case-sensitively.
    // This is stricter than Scale, where a different name does not matter.
    EXPECT_EQ (KeyType ("maj", DiatonicScale::major), KeyType::major);
    EXPECT_NE (KeyType ("Maj", DiatonicScale::major), KeyType::major);
    EXPECT_NE (KeyType ("maj", DiatonicScale::minor), KeyType::major);
}

// Each row is checked in both directions: the position gives the key and the key gives the
// position, then each degree gives its tone and the tone its degree.
TEST (MusicTheoryKey, CircleOfFifthsSpellsEveryScale)
{
    struct Row
    {
        // Signed position on the circle: sharps count up from zero and flats count down.
        int fifths;
        bool major;
        // The seven notes in order of degree. The first is also the tonic, from which the key is
        // built below.
        const char* scale;
    };
    // Key signatures from theory: each step clockwise adds a sharp (F C G D A E B), each step anticlockwise a
    // flat (B E A D G C F). Beyond seven, the theoretical keys Fb major and G# major.
    const std::vector<Row> rows {
        { -8, true, "Fb Gb Ab Bbb Cb Db Eb" },   { -7, true, "Cb Db Eb Fb Gb Ab Bb" }, { -6, true, "Gb Ab Bb Cb Db Eb F" },
        { -5, true, "Db Eb F Gb Ab Bb C" },      { -4, true, "Ab Bb C Db Eb F G" },     { -3, true, "Eb F G Ab Bb C D" },
        { -2, true, "Bb C D Eb F G A" },         { -1, true, "F G A Bb C D E" },        { 0, true, "C D E F G A B" },
        { 1, true, "G A B C D E F#" },           { 2, true, "D E F# G A B C#" },        { 3, true, "A B C# D E F# G#" },
        { 4, true, "E F# G# A B C# D#" },        { 5, true, "B C# D# E F# G# A#" },     { 6, true, "F# G# A# B C# D# E#" },
        { 7, true, "C# D# E# F# G# A# B#" },     { 8, true, "G# A# B# C# D# E# F##" },
        { -7, false, "Ab Bb Cb Db Eb Fb Gb" },   { -6, false, "Eb F Gb Ab Bb Cb Db" },  { -5, false, "Bb C Db Eb F Gb Ab" },
        { -4, false, "F G Ab Bb C Db Eb" },      { -3, false, "C D Eb F G Ab Bb" },     { -2, false, "G A Bb C D Eb F" },
        { -1, false, "D E F G A Bb C" },         { 0, false, "A B C D E F G" },         { 1, false, "E F# G A B C D" },
        { 2, false, "B C# D E F# G A" },         { 3, false, "F# G# A B C# D E" },      { 4, false, "C# D# E F# G# A B" },
        { 5, false, "G# A# B C# D# E F#" },      { 6, false, "D# E# F# G# A# B C#" },   { 7, false, "A# B# C# D# E# F# G#" },
    };
    for (const auto& row : rows)
    {
        const auto& type = row.major ? KeyType::major : KeyType::minor;
        const auto spelled = words (row.scale);
        const Key key (PitchClass (spelled.front()), type);
        SCOPED_TRACE (spelled.front() + " " + type.getName());

        EXPECT_EQ (Key::fromNumberOfFifths (row.fifths, type), key);
        EXPECT_EQ (key.getNumberOfFifths(), row.fifths);

        for (int d = 1; d <= 7; ++d)
        {
            const PitchClass tone = key.getPitchClassOfDegree (Degree (d));
            EXPECT_EQ (tone.getName(), spelled[static_cast<std::size_t> (d - 1)]) << "degree " << d;
            // The way back works for altered notes as well: F## in G# major is still degree VII.
            EXPECT_EQ (static_cast<int> (key.getDegreeOf (tone)), d);
        }
    }
}

// Compares the library with the closed formula in expectedFifths, and then checks that the number
// leads back to the same key. The values go far beyond ordinary signatures: Fbbbbb minor is at -4
// - 35 = -39 and B###### major at 5 + 42 = 47.
TEST (MusicTheoryKey, NumberOfFifthsRoundTripsForEveryReachableTonic)
{
    for (const AlphabeticPitchClass& letter : AlphabeticPitchClass::getAll())
    {
        // none has no place on the circle, and its staff position of -1 would be an invalid index
        // in expectedFifths. Its result is checked separately after the loop.
        if (letter == AlphabeticPitchClass::none)
            continue;
        // The accidentals for which getNumberOfFifths() is defined. One step further on either
        // side it throws, as the next test shows.
        for (int accidental = -5; accidental <= 6; ++accidental)
            for (const KeyType* type : { &KeyType::major, &KeyType::minor })
            {
                const Key key (PitchClass (letter, accidental), *type);
                SCOPED_TRACE (key.getTonic().getName() + " " + type->getName());
                const int fifths = key.getNumberOfFifths();
                // The loop holds pointers to the two constants, so comparing addresses is enough
                // to tell major from minor.
                EXPECT_EQ (fifths, expectedFifths (key.getTonic(), type == &KeyType::major));
                // The spelling must survive too: keys on D# and on Eb are different keys, so an
                // enharmonic equivalent would fail here.
                EXPECT_EQ (Key::fromNumberOfFifths (fifths, *type), key);
            }
    }

    // A key without a tonic counts as 0, the same number as C major and A minor. A result of 0
    // therefore does not prove that the key has a tonic.
    EXPECT_EQ (Key (PitchClass::none, KeyType::major).getNumberOfFifths(), 0);
    EXPECT_EQ (Key (PitchClass::none, KeyType::minor).getNumberOfFifths(), 0);
}

TEST (MusicTheoryKey, NumberOfFifthsRejectsTonicsTranspositionNeverSpells)
{
    // Such tonics come only from constructed pitch classes or stored texts ("C#######|maj", "Fbbbbbb|min");
    // the walk around the circle would never reach them.
    const std::string message = "Argument 'tonic' was invalid. 'tonic' must have a letter and an accidental within -5..+6";
    // Building these keys succeeds; it is getNumberOfFifths() that refuses them. Seven sharps and
    // six flats are each one step outside the limits, 40 is far outside, and the last key has an
    // accidental but no letter, unlike plain PitchClass::none, which yields 0.
    const std::vector<Key> keys {
        Key (PitchClass ("C#######"), KeyType::major),
        Key (PitchClass ("Fbbbbbb"), KeyType::minor),
        Key (PitchClass (AlphabeticPitchClass::B, 40), KeyType::major),
        Key (PitchClass (AlphabeticPitchClass::none, 2), KeyType::major),
    };
    for (const auto& key : keys)
        EXPECT_TRUE (throwsWithMessage<InvalidArgumentException> ([&] { (void) key.getNumberOfFifths(); }, message))
            << key.getTonic().getName();
}

TEST (MusicTheoryKey, FromChromaIndex)
{
    // The usual spelling is the one with the fewer accidentals in its signature. Chroma 1 is Db in
    // major, with five flats against seven sharps for C#, but C# in minor, with four sharps
    // against eight flats for Db.
    const auto majors = words ("C Db D Eb E F Gb G Ab A Bb B");
    const auto minors = words ("C C# D Eb E F F# G G# A Bb B");
    for (int chroma = 0; chroma < 12; ++chroma)
    {
        SCOPED_TRACE (chroma);
        const auto index = static_cast<std::size_t> (chroma);
        EXPECT_EQ (Key::fromChromaIndex (chroma, KeyType::major, false), Key (PitchClass (majors[index]), KeyType::major));
        EXPECT_EQ (Key::fromChromaIndex (chroma, KeyType::minor, false), Key (PitchClass (minors[index]), KeyType::minor));

        // The last argument matters just where both spellings need six accidentals: F# or Gb major
        // at chroma 6, D# or Eb minor at chroma 3. There true picks the sharp name and false the
        // flat one; elsewhere the results agree.
        const auto sharpMajor = chroma == 6 ? PitchClass::FSharp : PitchClass (majors[index]);
        const auto sharpMinor = chroma == 3 ? PitchClass::DSharp : PitchClass (minors[index]);
        EXPECT_EQ (Key::fromChromaIndex (chroma, KeyType::major, true).getTonic(), sharpMajor);
        EXPECT_EQ (Key::fromChromaIndex (chroma, KeyType::minor, true).getTonic(), sharpMinor);
    }

    for (int chroma : { -1, 12 })
        EXPECT_TRUE (throwsWithMessage<OutOfRangeException> ([chroma] { (void) Key::fromChromaIndex (chroma, KeyType::major, false); },
                                                             "Argument 'iChromaIndex' was out of range. "));
}

TEST (MusicTheoryKey, RelativeKeysAndDiatonicChords)
{
    struct RelativeRow
    {
        Key key;
        Key relative;
    };
    // Relative keys share a signature, so the spelling stays on the same side of the circle: Gb
    // major leads to Eb minor at -6, while D# minor leads to F# major at +6. The harmonic minor
    // key on E also leads to plain G major.
    const std::vector<RelativeRow> relatives {
        { Key (PitchClass::C, KeyType::major), Key (PitchClass::A, KeyType::minor) },
        { Key (PitchClass::EFlat, KeyType::major), Key (PitchClass::C, KeyType::minor) },
        { Key (PitchClass::GFlat, KeyType::major), Key (PitchClass::EFlat, KeyType::minor) },
        { Key (PitchClass::A, KeyType::minor), Key (PitchClass::C, KeyType::major) },
        { Key (PitchClass::FSharp, KeyType::minor), Key (PitchClass::A, KeyType::major) },
        { Key (PitchClass::DSharp, KeyType::minor), Key (PitchClass::FSharp, KeyType::major) },
        { Key (PitchClass::E, KeyType ("harmmin", DiatonicScale::harmonicMinor)), Key (PitchClass::G, KeyType::major) },
    };
    for (const auto& row : relatives)
        EXPECT_EQ (row.key.getRelativeKey(), row.relative);

    struct ChordRow
    {
        Key key;
        Degree degree;
        // Chooses between the seventh chord and the triad on the degree.
        bool seventh;
        Chord expected;
    };
    // The chords use the notes of the key's own scale. V of A minor is E minor because the minor
    // key type is based on the natural minor scale, which has G and not G#.
    const std::vector<ChordRow> chords {
        { Key (PitchClass::C, KeyType::major), Degree::II, false, Chord (PitchClass::D, ChordType::minor) },
        { Key (PitchClass::C, KeyType::major), Degree::VII, false, Chord (PitchClass::B, ChordType::diminished) },
        { Key (PitchClass::A, KeyType::minor), Degree::V, false, Chord (PitchClass::E, ChordType::minor) },
        { Key (PitchClass::C, KeyType::major), Degree::V, true, Chord (PitchClass::G, ChordType::seventh) },
        { Key (PitchClass::EFlat, KeyType::major), Degree::VII, true, Chord (PitchClass::D, ChordType::halfDiminishedSeventh) },
        { Key (PitchClass::FSharp, KeyType::minor), Degree::III, false, Chord (PitchClass::A, ChordType::major) },
    };
    for (const auto& row : chords)
        EXPECT_EQ (row.seventh ? row.key.getDiatonicSeventhChord (row.degree) : row.key.getDiatonicChord (row.degree), row.expected);

    const Key cMajor (PitchClass::C, KeyType::major);
    // getChord() takes a numeral chord and is not limited to the notes of the key: Bb does not
    // occur in C major.
    EXPECT_EQ (cMajor.getChord (NumeralChord (Numeral::VIIb, ChordType::major)), Chord (PitchClass::BFlat, ChordType::major));
    // The degree follows from the letter, not from the sound. B# sounds like C but is an altered
    // VII, and both F# and Fb count as IV.
    EXPECT_EQ (cMajor.getDegreeOf (PitchClass::BSharp), Degree::VII);
    EXPECT_EQ (cMajor.getDegreeOf (PitchClass::FSharp), Degree::IV);
    EXPECT_EQ (cMajor.getDegreeOf (PitchClass::FFlat), Degree::IV);
    EXPECT_EQ (cMajor.getPitchClassOfDegree (Degree::III), PitchClass::E);
    EXPECT_EQ (Key (PitchClass::A, KeyType::minor).getPitchClassOfDegree (Degree::VI), PitchClass::F);
    EXPECT_EQ (Key (PitchClass::EFlat, KeyType::major).getPitchClassOfDegree (Degree::VII), PitchClass::D);
    EXPECT_NE (Key (PitchClass::DSharp, KeyType::minor), Key (PitchClass::EFlat, KeyType::minor));

    // Such a key can be constructed, but operations that must spell a note from its tonic throw.
    // Counting its fifths and transposing it do not.
    const Key noKey (PitchClass::none, KeyType::major);
    const std::string noneMessage = "Operation is not defined on AlphabeticPitchClass::none.";
    EXPECT_TRUE (throwsWithMessage<InvalidOperationException> ([&] { (void) noKey.getPitchClassOfDegree (Degree::I); }, noneMessage));
    EXPECT_TRUE (throwsWithMessage<InvalidOperationException> ([&] { (void) noKey.getDiatonicChord (Degree::I); }, noneMessage));
    EXPECT_TRUE (throwsWithMessage<InvalidOperationException> ([&] { (void) noKey.getRelativeKey(); }, noneMessage));
}

// The interval is reduced to less than an octave and measured upwards, so -1 becomes 11 semitones
// and -25 becomes -25 + 36 = 11. Full octaves give a unison, not an octave. Six semitones are an
// augmented fourth, which leads from C to F# and not to Gb.
TEST (MusicTheoryTransposition, IntervalFromCSpelledAsMajorKeysSpellTheirTonics)
{
    struct Row
    {
        int semitones;
        Interval expected;
    };
    const std::vector<Row> rows {
        { 0, Interval::unison },          { 1, Interval::minorSecond },     { 2, Interval::majorSecond },
        { 3, Interval::minorThird },      { 4, Interval::majorThird },      { 5, Interval::perfectFourth },
        { 6, Interval::augmentedFourth }, { 7, Interval::perfectFifth },    { 8, Interval::minorSixth },
        { 9, Interval::majorSixth },      { 10, Interval::minorSeventh },   { 11, Interval::majorSeventh },
        { 12, Interval::unison },         { 13, Interval::minorSecond },    { -1, Interval::majorSeventh },
        { -6, Interval::augmentedFourth }, { -12, Interval::unison },       { -25, Interval::majorSeventh },
    };
    for (const auto& row : rows)
        EXPECT_EQ (getTranspositionInterval (row.semitones), row.expected) << row.semitones;
}

TEST (MusicTheoryTransposition, KeysKeepTheirTypeAndTakeTheUsualSpelling)
{
    struct Row
    {
        Key key;
        int semitones;
        Key expected;
    };
    // The new signature is kept within -5..+6 fifths by adding or removing twelve. C# major at 7
    // fifths becomes Db major at -5 even when moved by 0 semitones, so transposing by nothing may
    // still rename a key. F# major up 6 semitones comes to 6 + 6 = 12 fifths, which is C major at
    // 0.
    const std::vector<Row> rows {
        { Key (PitchClass::C, KeyType::major), 1, Key (PitchClass::DFlat, KeyType::major) },
        { Key (PitchClass::C, KeyType::major), 6, Key (PitchClass::FSharp, KeyType::major) },
        { Key (PitchClass::D, KeyType::major), 4, Key (PitchClass::FSharp, KeyType::major) },
        { Key (PitchClass::C, KeyType::major), -1, Key (PitchClass::B, KeyType::major) },
        { Key (PitchClass::C, KeyType::major), 13, Key (PitchClass::DFlat, KeyType::major) },
        { Key (PitchClass::FSharp, KeyType::major), 6, Key (PitchClass::C, KeyType::major) },
        { Key (PitchClass::GFlat, KeyType::major), 0, Key (PitchClass::FSharp, KeyType::major) }, // -6 fifths respelled at +6
        { Key (PitchClass::CSharp, KeyType::major), 0, Key (PitchClass::DFlat, KeyType::major) },
        { Key (PitchClass::A, KeyType::minor), 1, Key (PitchClass::BFlat, KeyType::minor) },
        { Key (PitchClass::A, KeyType::minor), 3, Key (PitchClass::C, KeyType::minor) },
        { Key (PitchClass::E, KeyType::minor), -1, Key (PitchClass::DSharp, KeyType::minor) },
        { Key (PitchClass::A, KeyType::minor), -4, Key (PitchClass::F, KeyType::minor) },
        { Key (PitchClass::EFlat, KeyType::minor), 0, Key (PitchClass::DSharp, KeyType::minor) },
        { Key (PitchClass::AFlat, KeyType::minor), 1, Key (PitchClass::A, KeyType::minor) },
    };
    for (const auto& row : rows)
        EXPECT_EQ (transposeKey (row.key, row.semitones), row.expected)
            << row.key.getTonic().getName() << " " << row.key.getType().getName() << " by " << row.semitones;

    const Key noKey (PitchClass::none, KeyType::minor);
    // With no tonic to move, the key comes back unchanged instead of raising an error.
    EXPECT_EQ (transposeKey (noKey, 3), noKey);

    // Every result lies within -5..+6 fifths, and a transposition sounds the requested distance.
    for (int fifths = -7; fifths <= 7; ++fifths)
        for (int semitones = -12; semitones <= 12; ++semitones)
            for (const KeyType* type : { &KeyType::major, &KeyType::minor })
            {
                // The starting keys run from -7 to +7 and so include some outside the result
                // range, which have to be respelled even at 0 semitones.
                const Key key = Key::fromNumberOfFifths (fifths, *type);
                const Key moved = transposeKey (key, semitones);
                EXPECT_EQ (moved.getType(), *type);
                // The range -5..+6 holds twelve positions, one for each tonic on the keyboard, so
                // each sounding key has a single spelling as a result.
                EXPECT_GE (moved.getNumberOfFifths(), -5);
                EXPECT_LE (moved.getNumberOfFifths(), 6);
                // Both bounds of wrapInto are inclusive. The sum can lie between -12 and 23 and
                // must be brought back to a chroma: B moved up 2 semitones gives 11 + 2 = 13,
                // which wraps to 1.
                EXPECT_EQ (moved.getTonic().getChromaIndex(), wrapInto (key.getTonic().getChromaIndex() + semitones, 0, 11));
            }
}
