#pragma once

#include <vector>

namespace velmora::Lirado
{
/** The long-term spectrum of a song that the analysis uses to normalise its spectra, held in memory
    by the analysis model. The model only stores, replaces and empties it: this holder keeps the
    magnitudes as plain values until the analysis pipeline defines the spectrum itself.
    A value type. [any thread; copying allocates] */
class NormalizationSpectrum
{
public:
    /** An empty spectrum. */
    NormalizationSpectrum() = default;

    /** A spectrum of the given magnitudes, one per frequency bin. */
    explicit NormalizationSpectrum (std::vector<float> magnitudesToUse) : magnitudes (std::move (magnitudesToUse)) {}

    /** The magnitudes, one per frequency bin; empty for an empty spectrum. */
    const std::vector<float>& getMagnitudes() const noexcept { return magnitudes; }

    /** True when the spectrum holds no bins. */
    bool isEmpty() const noexcept { return magnitudes.empty(); }

    /** Makes the spectrum empty. */
    void reset() noexcept { magnitudes.clear(); }

private:
    std::vector<float> magnitudes;
};
} // namespace velmora::Lirado
