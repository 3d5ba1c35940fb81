#pragma once

#include "musictheory/Exceptions.h"
#include "musictheory/Interval.h"

namespace velmora::MusicTheory
{
/** A scale degree 1..7 (I..VII), read back as an int by conversion. Plain value; [any thread]; allocates nothing. */
class Degree
{
public:
    /** Degree `value`; throws OutOfRangeException ("iDegree") outside 1..7. */
    constexpr explicit Degree (int value) : degree (value)
    {
        if (value < 1 || value > 7)
            throw OutOfRangeException ("iDegree");
    }

    /** The degree of an interval number reduced to one octave: a third gives III, a ninth II. Throws the
        InvalidOperationException of `Interval::Number::mapToBaseOctave` for none. */
    explicit Degree (const Interval::Number& number) : Degree (number.mappedToBaseOctave().getValue()) {}

    /** 1..7 */
    constexpr operator int() const noexcept { return degree; }

    /** Same degree. */
    constexpr bool operator== (const Degree&) const noexcept = default;

    /** Degrees 1 to 7. */
    static const Degree I, II, III, IV, V, VI, VII;

private:
    int degree;
};

inline constexpr Degree Degree::I { 1 };
inline constexpr Degree Degree::II { 2 };
inline constexpr Degree Degree::III { 3 };
inline constexpr Degree Degree::IV { 4 };
inline constexpr Degree Degree::V { 5 };
inline constexpr Degree Degree::VI { 6 };
inline constexpr Degree Degree::VII { 7 };
} // namespace velmora::MusicTheory
