#pragma once

#include "musictheory/Degree.h"
#include "musictheory/Exceptions.h"
#include "musictheory/Interval.h"

namespace velmora::MusicTheory
{
/** A scale degree with its distance in semitones (0..11) above the tonic: VIb is degree 6 at 8 semitones.
    Plain value; [any thread]; allocates nothing. */
class Numeral
{
public:
    /** The numeral of `degreeToUse` at `numSemitones` above the tonic; throws OutOfRangeException
        ("iNumSemitones") outside 0..11. */
    constexpr Numeral (Degree degreeToUse, int numSemitones) : degree (degreeToUse), semitones (numSemitones)
    {
        if (numSemitones < 0 || numSemitones > 11)
            throw OutOfRangeException ("iNumSemitones");
    }

    /** The degree. */
    constexpr Degree getDegree() const noexcept { return degree; }

    /** Semitones above the tonic, 0..11. */
    constexpr int getNumSemitones() const noexcept { return semitones; }

    /** The interval from the tonic: number = degree, semitones as held (VIb gives (6, 8)). */
    constexpr Interval getInterval() const noexcept { return Interval (Interval::Number (degree), semitones); }

    /** The interval from this numeral up to `other`, reduced to one octave: from V to II the perfect fifth. */
    Interval getIntervalTo (const Numeral& other) const;

    /** Equal degree and semitones. */
    constexpr bool operator== (const Numeral&) const noexcept = default;

    /** The thirteen numerals: each degree natural, and IIb, IIIb, IVSharp, Vb, VIb, VIIb. */
    static const Numeral I, IIb, II, IIIb, III, IV, IVSharp, Vb, V, VIb, VI, VIIb, VII;

private:
    Degree degree;
    int semitones;
};

inline constexpr Numeral Numeral::I { Degree::I, 0 };
inline constexpr Numeral Numeral::IIb { Degree::II, 1 };
inline constexpr Numeral Numeral::II { Degree::II, 2 };
inline constexpr Numeral Numeral::IIIb { Degree::III, 3 };
inline constexpr Numeral Numeral::III { Degree::III, 4 };
inline constexpr Numeral Numeral::IV { Degree::IV, 5 };
inline constexpr Numeral Numeral::IVSharp { Degree::IV, 6 };
inline constexpr Numeral Numeral::Vb { Degree::V, 6 };
inline constexpr Numeral Numeral::V { Degree::V, 7 };
inline constexpr Numeral Numeral::VIb { Degree::VI, 8 };
inline constexpr Numeral Numeral::VI { Degree::VI, 9 };
inline constexpr Numeral Numeral::VIIb { Degree::VII, 10 };
inline constexpr Numeral Numeral::VII { Degree::VII, 11 };
} // namespace velmora::MusicTheory
