#pragma once

#include <concepts>

namespace velmora::MusicTheory
{
/** A factor between two frequencies (2 is one octave up). Plain value; [any thread]; allocates nothing. */
class FrequencyRatio
{
public:
    /** A ratio of `factor`. */
    constexpr explicit FrequencyRatio (double factor) noexcept : ratio (factor) {}

    /** 2^(cents / 1200). */
    static FrequencyRatio fromCents (double cents) noexcept;
    /** 2^(cents / 1200) for a whole number of cents (any sign). */
    template <std::integral Int>
    static FrequencyRatio fromCents (Int cents) noexcept { return fromCents (static_cast<double> (cents)); }

    /** 2^(semitones / 12). */
    static FrequencyRatio fromSemitones (double semitones) noexcept;
    /** 2^(semitones / 12) for a whole number of semitones (any sign). */
    template <std::integral Int>
    static FrequencyRatio fromSemitones (Int semitones) noexcept { return fromSemitones (static_cast<double> (semitones)); }

    /** 2^octaves. */
    static FrequencyRatio fromOctaves (double octaves) noexcept;

    /** The factor. */
    constexpr double getValue() const noexcept { return ratio; }

    /** log2 of the factor (taken as ln(x) / ln(2)). */
    double getOctaves() const noexcept;

    /** 12 x log2 of the factor. */
    double getSemitones() const noexcept;

private:
    double ratio;
};
} // namespace velmora::MusicTheory
