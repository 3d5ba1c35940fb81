/*
 * Derives a key's notes and chords by transposing its tonic, and converts between keys and
 * circle-of-fifths positions. Diatonic chords come from the scale as numeral chords, which
 * `getChord` roots on the tonic. `getNumberOfFifths` inverts `fromNumberOfFifths` by trying
 * positions until the keys match.
 */
#include "musictheory/Key.h"

#include "musictheory/Exceptions.h"

#include <utility>

namespace velmora::MusicTheory
{
Key::Key (PitchClass tonicToUse, KeyType typeToUse) : tonic (tonicToUse), type (std::move (typeToUse)) {}

PitchClass Key::getPitchClassOfDegree (Degree degree) const
{
    return tonic + type.getScale().getNumeral (degree).getInterval();
}

// Only the interval's number counts, not its semitones, which is why accidentals do not change the
// degree.
Degree Key::getDegreeOf (const PitchClass& pitchClass) const { return Degree ((pitchClass - tonic).getNumber()); }

Key Key::getRelativeKey() const
{
    if (type == KeyType::major)
        return Key (tonic - Interval::minorThird, KeyType::minor);
    return Key (tonic + Interval::minorThird, KeyType::major);
}

Chord Key::getDiatonicChord (Degree degree) const { return getChord (type.getScale().getTriadOnDegree (degree)); }

Chord Key::getDiatonicSeventhChord (Degree degree) const
{
    return getChord (type.getScale().getSeventhChordOnDegree (degree));
}

Chord Key::getChord (const NumeralChord& numeralChord) const
{
    return Chord (tonic + numeralChord.getNumeral().getInterval(), numeralChord.getType());
}

int Key::getNumberOfFifths() const
{
    // Has to come before the letter check below, which would throw for a none tonic.
    if (tonic == PitchClass::none)
        return 0;

    // Transposition only spells accidentals within -5..+6, so the walk below can never reach other tonics
    // (stored texts such as "C#######|maj" or a letterless tonic with an accidental would loop forever).
    const int accidental = tonic.getAccidental();
    if (tonic.getAlphabeticPitchClass() == AlphabeticPitchClass::none || accidental < -5 || accidental > 6)
        throw InvalidArgumentException ("tonic", "'tonic' must have a letter and an accidental within -5..+6");

    // Both starts are the key of F, the first natural on the circle (F C G D A E B). Naturals and
    // sharps therefore lie upwards and flats downwards: B major is -1 + 6 = 5, Ab minor -4 - 3 =
    // -7.
    int numberOfFifths = type == KeyType::major ? -1 : -4;
    const int direction = accidental < 0 ? -1 : 1;

    // Every reachable tonic lies within 7 x 7 fifths of the start; the bound only guards the invariant.
    for (int walked = 0; walked <= 7 * 7 + 7; ++walked)
    {
        // Compares the spelling too, so F# major gives 6 and Gb major -6.
        if (fromNumberOfFifths (numberOfFifths, type) == *this)
            return numberOfFifths;
        numberOfFifths += direction;
    }

    throw InternalErrorException ("circle-of-fifths walk did not reach " + tonic.getName());
}

Key Key::fromNumberOfFifths (int numberOfFifths, const KeyType& type)
{
    const PitchClass start = type == KeyType::major ? PitchClass::C : PitchClass::A;
    // For -3 minor the interval is (-13, -21), which takes A down to C.
    return Key (start + Interval::perfectFifth * numberOfFifths, type);
}

Key Key::fromChromaIndex (int chromaIndex, const KeyType& type, bool preferSharps)
{
    // The walk below ends only when it meets this index, so a value outside 0..11 would keep it
    // going forever.
    if (chromaIndex < 0 || chromaIndex > 11)
        throw OutOfRangeException ("iChromaIndex");

    const bool isMajor = type == KeyType::major;
    // Twelve steps of a fifth meet each chroma index once, so at most 11 steps are needed: Gb up
    // to B, or Eb up to G#.
    PitchClass found = isMajor ? PitchClass::GFlat : PitchClass::EFlat;
    while (found.getChromaIndex() != chromaIndex)
        found = found + Interval::perfectFifth;

    if (preferSharps)
    {
        // Only the starting tonic is respelled, where both spellings lie equally far out: Gb major
        // is -6 and F# major 6, as are Eb and D# minor.
        if (isMajor && chromaIndex == 6)
            found = PitchClass::FSharp;
        else if (! isMajor && chromaIndex == 3)
            found = PitchClass::DSharp;
    }

    return Key (found, type);
}
} // namespace velmora::MusicTheory
