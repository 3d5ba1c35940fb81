#pragma once

#include "musictheory/Chord.h"
#include "musictheory/Degree.h"
#include "musictheory/KeyType.h"
#include "musictheory/NumeralChord.h"
#include "musictheory/PitchClass.h"

namespace velmora::MusicTheory
{
/** A key: a tonic pitch class with a key type (`PitchClass::none` as tonic stands for no key).
    Value; [any thread]; copying allocates. */
class Key
{
public:
    /** The key of `tonic` and `type`. */
    Key (PitchClass tonic, KeyType type);

    /** The tonic as spelled. */
    PitchClass getTonic() const noexcept { return tonic; }

    /** The key type. */
    const KeyType& getType() const noexcept { return type; }

    /** Equal tonic (letter and accidental) and equal key type. */
    bool operator== (const Key& other) const noexcept { return tonic == other.tonic && type == other.type; }

    /** The tonic transposed by the interval of the scale's numeral at `degree` (A minor, VI: F).
        Throws InvalidOperationException for a none tonic. */
    PitchClass getPitchClassOfDegree (Degree degree) const;

    /** The degree of the letter distance from the tonic up to `pitchClass`: in C major F# and Fb are both IV. */
    Degree getDegreeOf (const PitchClass& pitchClass) const;

    /** For `KeyType::major` the minor key a minor third lower, for any other type the major key a minor third
        higher (C major <-> A minor). Throws InvalidOperationException for a none tonic. */
    Key getRelativeKey() const;

    /** The triad of the key's scale on `degree`, rooted on that degree's pitch class (C major, II: D minor).
        Throws as `Key::getChord` and `Scale::getTriadOnDegree`. */
    Chord getDiatonicChord (Degree degree) const;

    /** The seventh chord of the key's scale on `degree` (C major, V: G "7"). */
    Chord getDiatonicSeventhChord (Degree degree) const;

    /** The chord whose root is the tonic transposed by the numeral's interval, of the numeral chord's type.
        Throws InvalidOperationException for a none tonic. */
    Chord getChord (const NumeralChord& numeralChord) const;

    /** The key's position on the circle of fifths (C major and A minor 0, G major 1, F major -1, C# major 7,
        Ab minor -7); 0 for a none tonic. A tonic whose accidental lies outside -5..+6 (or a letterless tonic
        with an accidental) has no position reachable by transposition: throws InvalidArgumentException
        ("tonic") for it. */
    int getNumberOfFifths() const;

    /** C (for `KeyType::major`) or A (any other type) transposed by the perfect fifth taken `numberOfFifths`
        times: 2 major is D major, -3 minor C minor, 7 major C# major, -7 major Cb major. */
    static Key fromNumberOfFifths (int numberOfFifths, const KeyType& type);

    /** The key of `type` whose tonic has `chromaIndex` (0..11), spelled as found by walking up the circle of
        fifths from Gb (major) or Eb (other types): major C Db D Eb E F Gb G Ab A Bb B, minor C C# D Eb E F F#
        G G# A Bb B. With `preferSharps` a major chroma 6 gives F# and a minor chroma 3 gives D#.
        Throws OutOfRangeException ("iChromaIndex") outside 0..11. */
    static Key fromChromaIndex (int chromaIndex, const KeyType& type, bool preferSharps);

private:
    PitchClass tonic;
    KeyType type;
};
} // namespace velmora::MusicTheory
