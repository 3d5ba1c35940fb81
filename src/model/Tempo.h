#pragma once

#include "model/StoredForm.h"

#include <cstdint>

namespace velmora::Lirado::Model
{
/** A tempo in beats per minute. 0 bpm stands for "no tempo". [any thread] */
class Tempo
{
public:
    /** 0 bpm. */
    constexpr Tempo() noexcept = default;

    /** `beatsPerMinute` bpm. */
    constexpr Tempo (double beatsPerMinute) noexcept : bpm (beatsPerMinute) {}

    /** `beatsPerMinute` bpm, from an unsigned integer (for constants such as 120_bpm). */
    constexpr Tempo (std::uint64_t beatsPerMinute) noexcept : bpm (static_cast<double> (beatsPerMinute)) {}

    /** The tempo in beats per minute. */
    constexpr double getBpm() const noexcept { return bpm; }

    /** Equal bpm values as doubles; a NaN tempo equals nothing. */
    constexpr bool operator== (const Tempo& other) const noexcept { return bpm == other.bpm; }

    /** Negation of `==`. */
    constexpr bool operator!= (const Tempo& other) const noexcept { return ! (*this == other); }

    /** Slower than `other` (false when either is NaN). */
    constexpr bool operator< (const Tempo& other) const noexcept { return bpm < other.bpm; }

private:
    double bpm = 0.0;
};

/** Tempo constants in code: 120_bpm, 92.5_bpm. */
inline namespace TempoLiterals
{
constexpr Tempo operator""_bpm (unsigned long long beatsPerMinute) noexcept { return Tempo (static_cast<std::uint64_t> (beatsPerMinute)); }
constexpr Tempo operator""_bpm (long double beatsPerMinute) noexcept { return Tempo (static_cast<double> (beatsPerMinute)); }
} // namespace TempoLiterals
} // namespace velmora::Lirado::Model

namespace velmora
{
/** A tempo is stored as a double var of bpm; a void var reads as 0 bpm. */
template <>
struct StoredForm<Lirado::Model::Tempo>
{
    static juce::var toVar (const Lirado::Model::Tempo& value) { return value.getBpm(); }
    static Lirado::Model::Tempo fromVar (const juce::var& stored) { return Lirado::Model::Tempo (static_cast<double> (stored)); }
};
} // namespace velmora
