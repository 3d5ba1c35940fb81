#pragma once

#include "musictheory/FrequencyRatio.h"

#include <compare>
#include <concepts>

namespace velmora::MusicTheory
{
/** A frequency in hertz, ordered and compared by its hertz value. Plain value; [any thread]; allocates nothing. */
class Frequency
{
public:
    /** 0 Hz. */
    constexpr Frequency() noexcept = default;

    /** `hz` hertz. */
    constexpr explicit Frequency (double hz) noexcept : valueHz (hz) {}

    /** A whole number of hertz. */
    template <std::integral Int>
    constexpr explicit Frequency (Int hz) noexcept : valueHz (static_cast<double> (hz))
    {
    }

    /** The frequency in hertz. */
    constexpr double getHz() const noexcept { return valueHz; }

    /** This frequency scaled by `factor`, or divided by `divisor`. */
    constexpr Frequency operator* (double factor) const noexcept { return Frequency (valueHz * factor); }
    constexpr Frequency operator/ (double divisor) const noexcept { return Frequency (valueHz / divisor); }
    /** This frequency moved by `ratio` up (x) or down (/). */
    constexpr Frequency operator* (FrequencyRatio ratio) const noexcept { return Frequency (valueHz * ratio.getValue()); }
    constexpr Frequency operator/ (FrequencyRatio ratio) const noexcept { return Frequency (valueHz / ratio.getValue()); }

    /** The ratio this / other, built through `FrequencyRatio::fromOctaves` (log2 (this / other)). A ratio to
        0 Hz is infinite (NaN for 0 Hz to 0 Hz); callers keep frequencies positive. */
    FrequencyRatio getRatioTo (Frequency other) const noexcept;

    /** Compared and ordered by the hertz value. */
    constexpr bool operator== (const Frequency&) const noexcept = default;
    constexpr auto operator<=> (const Frequency&) const noexcept = default;

private:
    double valueHz = 0.0;
};
} // namespace velmora::MusicTheory
