#pragma once

#include "musictheory/Exceptions.h"
#include "musictheory/Frequency.h"
#include "musictheory/PitchClass.h"

#include <string>

namespace velmora::MusicTheory
{
/** A spelled pitch class in an octave, numbered scientifically: middle C is C4, the tuning reference A4.
    Plain value; [any thread]; allocates only for names. */
class Pitch
{
public:
    /** `PitchClass::none` in octave 0. */
    constexpr Pitch() noexcept = default;

    /** `pitchClassToUse` in `octaveNumber`; throws InvalidArgumentException ("iOctave") below octave -1. */
    constexpr Pitch (PitchClass pitchClassToUse, int octaveNumber) : pitchClass (pitchClassToUse), octave (octaveNumber)
    {
        if (octaveNumber < -1)
            throw InvalidArgumentException ("iOctave", "'iOctave' is smaller than -1");
    }

    /** The spelled pitch class. */
    constexpr PitchClass getPitchClass() const noexcept { return pitchClass; }

    /** The octave (>= -1). */
    constexpr int getOctave() const noexcept { return octave; }

    /** Natural semitone of the letter + accidental + 12 x octave + 12: C4 60, A4 69, C-1 0. The accidental is
        not wrapped (B#3 is 60, Cb4 59); values outside 0..127 are returned as computed. */
    int getMidiNoteNumber() const;

    /** The frequency at a tuning where A4 sounds at `referenceA4`: reference x 2^(n / 12), n the semitones
        above A4 (A4 at 440 Hz gives 440 Hz, C4 261.6256 Hz). */
    Frequency getFrequency (Frequency referenceA4) const;

    /** The pitch class name followed by the octave in decimal: C#4, Bb-1, none0. */
    std::string getName() const;

    /** Equal pitch class (letter and accidental) and equal octave. */
    constexpr bool operator== (const Pitch&) const noexcept = default;

    /** Transposed by `interval`; the letter steps, not the accidental, decide the octave (B3 + minor second
        = C4, B3 + (1, 1) = B#3). Throws InvalidOperationException for a none pitch class and
        InvalidArgumentException ("iOctave") when the result lies below octave -1. */
    Pitch operator+ (const Interval& interval) const;

    /** The reference pitches of the clefs. */
    static const Pitch G4, C4, F3;

private:
    PitchClass pitchClass;
    int octave = 0;
};

inline constexpr Pitch Pitch::G4 { PitchClass::G, 4 };
inline constexpr Pitch Pitch::C4 { PitchClass::C, 4 };
inline constexpr Pitch Pitch::F3 { PitchClass::F, 3 };
} // namespace velmora::MusicTheory
