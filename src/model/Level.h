#pragma once

#include "model/StoredForm.h"

namespace velmora::Lirado::Model
{
/** A level as linear gain (1 = unity, 0 = silence), with conversions to and from decibels whose
    floor is -100 dB in both directions. [any thread] */
class Level
{
public:
    /** Silence (gain 0). */
    constexpr Level() noexcept = default;

    /** The level of linear gain `linearGain`. */
    static constexpr Level fromGain (double linearGain) noexcept { return Level (linearGain); }

    /** 10^(dB / 20) above -100 dB; exactly 0 at and below -100 dB. */
    static Level fromDecibels (double levelDb) noexcept;

    /** The linear gain. */
    constexpr double getGain() const noexcept { return gain; }

    /** 20 log10 (gain), raised to -100 dB; -100 dB for a gain of 0 or less, or NaN. */
    double toDecibels() const noexcept;

    /** Equal gains; a NaN gain equals nothing. */
    constexpr bool operator== (const Level& other) const noexcept { return gain == other.gain; }

    /** Unordered (NaN) or unequal gains. */
    constexpr bool operator!= (const Level& other) const noexcept { return ! (*this == other); }

    /** The floor of the decibel scale. */
    static constexpr double minimumDecibels = -100.0;

private:
    constexpr explicit Level (double linearGain) noexcept : gain (linearGain) {}

    double gain = 0.0;
};
} // namespace velmora::Lirado::Model

namespace velmora
{
/** A level is stored as a double var of linear gain. */
template <>
struct StoredForm<Lirado::Model::Level>
{
    static juce::var toVar (const Lirado::Model::Level& value) { return value.getGain(); }
    static Lirado::Model::Level fromVar (const juce::var& stored) { return Lirado::Model::Level::fromGain (static_cast<double> (stored)); }
};
} // namespace velmora
