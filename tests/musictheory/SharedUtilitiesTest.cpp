// Pitch conversions and chord voicing shared by chord playback, MIDI export and the views.
#include "musictheory/ChordVoicing.h"
#include "musictheory/PitchConversion.h"
#include "musictheory/Transposition.h"

#include "TestHelpers.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace velmora::MusicTheory;

TEST (SharedUtilitiesPitches, MidiNoteNumbers)
{
    // The octave is the note number divided by 12, less 1, and the remainder counts semitones
    // above C: 127 is 10 * 12 + 7, so G in octave 9. Both ends of the MIDI range, 0 and 127, are
    // covered.
    const struct
    {
        int note;
        Pitch expected;
    } cases[] = {
        { 0, Pitch (PitchClass::C, -1) },
        { 60, Pitch (PitchClass::C, 4) },
        { 61, Pitch (PitchClass::DFlat, 4) },
        { 66, Pitch (PitchClass::GFlat, 4) }, // black keys are spelled as flats
        { 69, Pitch (PitchClass::A, 4) },
        { 70, Pitch (PitchClass::BFlat, 4) },
        { 71, Pitch (PitchClass::B, 4) },
        { 127, Pitch (PitchClass::G, 9) },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (midiNoteNumberToPitch (c.note), c.expected) << c.note;
        // The way back has to give the same number, so flat spelling and the negative octave lose
        // nothing.
        EXPECT_EQ (midiNoteNumberToPitch (c.note).getMidiNoteNumber(), c.note);
    }
}

TEST (SharedUtilitiesPitches, FrequencyToPitch)
{
    const auto a440 = Frequency (440.0);
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // The tuning is the frequency of A4, so 432 Hz at a tuning of 432 is A4 again. 261.6256 Hz
    // lies 9 semitones below 440 Hz and gives C4. 10 Hz would lie about 8.5 semitones below C0,
    // but nothing lower than C0 is returned; zero, negative, NaN and infinite input end there too.
    const struct
    {
        double hz;
        Frequency tuning;
        Pitch expected;
    } cases[] = {
        { 440.0, a440, Pitch (PitchClass::A, 4) },
        { 261.6256, a440, Pitch (PitchClass::C, 4) },
        { 277.18, a440, Pitch (PitchClass::DFlat, 4) },
        { 432.0, Frequency (432.0), Pitch (PitchClass::A, 4) },
        { 10.0, a440, Pitch (PitchClass::C, 0) },  // below C0: clamped
        { 0.0, a440, Pitch (PitchClass::C, 0) },
        { -1.0, a440, Pitch (PitchClass::C, 0) },
        { nan, a440, Pitch (PitchClass::C, 0) },
        { inf, a440, Pitch (PitchClass::C, 0) },
        { 440.0, Frequency (0.0), Pitch (PitchClass::A, 4) }, // an unusable tuning counts as 440 Hz
        { 440.0, Frequency (nan), Pitch (PitchClass::A, 4) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (frequencyToPitch (Frequency (c.hz), c.tuning), c.expected) << c.hz << " Hz at " << c.tuning.getHz();
}

TEST (SharedUtilitiesPitches, FrequencyHalfwayBetweenTwoPitchesGoesToTheEvenNeighbour)
{
    const auto a440 = Frequency (440.0);
    // A4 is 4 * 12 + 9 = 57 semitones above C0, which puts C0 at about 16.35 Hz. Building the
    // inputs from it places them midway between two semitones.
    const auto c0Hz = 440.0 * std::exp2 (-57.0 / 12.0);

    // 57.5 semitones above C0 lies between A4 (57) and Bb4 (58): the even one is Bb4.
    EXPECT_EQ (frequencyToPitch (Frequency (c0Hz * std::exp2 (57.5 / 12.0)), a440), Pitch (PitchClass::BFlat, 4));
    // 56.5 lies between Ab4 (56) and A4 (57): the even one is Ab4.
    EXPECT_EQ (frequencyToPitch (Frequency (c0Hz * std::exp2 (56.5 / 12.0)), a440), Pitch (PitchClass::AFlat, 4));
}

TEST (SharedUtilitiesVoicing, PitchClassesLieAroundTheTonicInOctaveFour)
{
    const Key cMajor (PitchClass::C, KeyType::major);
    const Key aMinor (PitchClass::A, KeyType::minor);
    const Key noKey (PitchClass::none, KeyType::major);

    // The window reaches from 6 semitones below the tonic in octave 4 to 5 above it: 54..65 around
    // C4 (60), 63..74 around A4 (69). It holds 12 notes, so each pitch class has exactly one place
    // in it. G4 (67) is too high for C major and drops to G3 (55); C4 (60) is too low for A minor
    // and rises to C5 (72).
    const struct
    {
        PitchClass pitchClass;
        Key key;
        Pitch expected;
    } cases[] = {
        { PitchClass::E, cMajor, Pitch (PitchClass::E, 4) },
        { PitchClass::G, cMajor, Pitch (PitchClass::G, 3) }, // MIDI 55, within 54..65
        { PitchClass::FSharp, cMajor, Pitch (PitchClass::FSharp, 3) }, // 54, the lowest
        { PitchClass::F, cMajor, Pitch (PitchClass::F, 4) },            // 65, the highest
        { PitchClass::C, aMinor, Pitch (PitchClass::C, 5) },            // 72 within 63..74
        { PitchClass::EFlat, aMinor, Pitch (PitchClass::EFlat, 4) },     // 63, the lowest
        { PitchClass::E, noKey, Pitch (PitchClass::E, 4) },             // no key: around C
        { PitchClass::G, noKey, Pitch (PitchClass::G, 3) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (voicePitchClassNearKey (c.pitchClass, c.key), c.expected) << c.pitchClass.getName() << " in " << c.key.getTonic().getName();
}

TEST (SharedUtilitiesVoicing, ChordPitchesRootFirst)
{
    const Key cMajor (PitchClass::C, KeyType::major);
    std::vector<Pitch> voiced;

    forEachVoicedChordPitch (Chord (PitchClass::C, ChordType::minorSeventh), cMajor, [&] (const Pitch& p) { voiced.push_back (p); });
    // The order is that of the chord tones, not of the pitch. Each tone is placed in the key's
    // window on its own, so the notes are 60, 63, 55, 58: the fifth and the seventh end up below
    // the root.
    EXPECT_EQ (voiced, (std::vector<Pitch> { Pitch (PitchClass::C, 4), Pitch (PitchClass::EFlat, 4), Pitch (PitchClass::G, 3), Pitch (PitchClass::BFlat, 3) }));

    // The callback appends, so without this the four pitches from above would still be there and
    // the check for an empty result would fail.
    voiced.clear();
    // A chord without a root has no pitches to place, so the callback is not called at all.
    forEachVoicedChordPitch (Chord (PitchClass::none, ChordType::major), cMajor, [&] (const Pitch& p) { voiced.push_back (p); });
    EXPECT_TRUE (voiced.empty());
}

TEST (SharedUtilitiesTransposition, KeyWithoutTonicStaysUnchanged)
{
    const Key noKey (PitchClass::none, KeyType::minor);
    // Shifting "no tonic" by 3 must not turn it into a real pitch class, and the minor type is
    // kept as well.
    EXPECT_EQ (transposeKey (noKey, 3), noKey);
    EXPECT_EQ (transposeKey (Key (PitchClass::D, KeyType::major), 4), Key (PitchClass::FSharp, KeyType::major));
    // Steps count modulo 12: -1 + 12 = 11, so one semitone down uses the same interval as eleven
    // up.
    EXPECT_EQ (getTranspositionInterval (-1), getTranspositionInterval (11));
}
} // namespace
