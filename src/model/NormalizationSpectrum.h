#pragma once

#include "musictheory/Frequency.h"

#include <memory>
#include <span>

namespace velmora::Lirado
{
/** A song's long-term magnitude spectrum, weighted towards high frequencies, from which the focus
    processing asks a loudness-compensation factor for a frequency band.

    Built from magnitudes summed over every block and channel of the song (bins 0 .. N / 2 of an
    N-point FFT, bin k at k · sampleRate / N Hz). Each bin k >= 1 is weighted by (k + 1) / k, the ratio
    of the frequencies of bins k + 1 and k, so that the spectrum is compared per octave rather than per
    hertz. An empty spectrum (the default) means that the song has not been analysed.

    A value type: copies are exact and independent. [any thread, one at a time; building and copying
    allocate, asking for a factor does not] */
class NormalizationSpectrum
{
public:
    /** An empty spectrum. */
    NormalizationSpectrum() noexcept;

    /** The spectrum of `accumulatedMagnitudes` (one value per bin, usually fftLength / 2 + 1 values) of
        an FFT of `fftLength` points over a song at `sampleRate`. Throws std::invalid_argument when the
        sample rate or the FFT length is not above 0 or no magnitude is given. Allocates. */
    NormalizationSpectrum (MusicTheory::Frequency sampleRate, int fftLength, std::span<const float> accumulatedMagnitudes);

    NormalizationSpectrum (const NormalizationSpectrum& other);
    NormalizationSpectrum& operator= (const NormalizationSpectrum& other);
    NormalizationSpectrum (NormalizationSpectrum&& other) noexcept;
    NormalizationSpectrum& operator= (NormalizationSpectrum&& other) noexcept;
    ~NormalizationSpectrum();

    /** Makes the spectrum empty. */
    void reset() noexcept;

    /** True when there is no spectrum. */
    bool isEmpty() const noexcept;

    /** The gain that brings the band from `lower` to `upper` up to the loudness of the whole song:
        the total of all weighted magnitudes divided by the sum over the bins from the one of `lower`
        up to, not including, the one of `upper` (bin indices truncated towards zero and clamped into
        0 .. number of bins, so bands beyond half the sample rate or below 0 Hz stay inside the
        spectrum). At most 2; 2 when the band holds no energy (also for a reversed band); 1 for an
        empty spectrum or when `lower` equals `upper`. [any thread] No allocation. */
    float getNormalizationFactor (MusicTheory::Frequency lower, MusicTheory::Frequency upper) const noexcept;

    /** Number of bins; 0 when empty. */
    int getNumBins() const noexcept;

    /** The weighted magnitude of bin `index` (no bounds check; the spectrum must not be empty). */
    float getWeightedMagnitude (int index) const noexcept;

    /** Sum of all weighted magnitudes; 0 when empty. */
    float getTotal() const noexcept;

    /** The largest factor getNormalizationFactor returns. */
    static constexpr float maximumFactor = 2.0f;

private:
    struct Record;
    std::unique_ptr<Record> record;
};
} // namespace velmora::Lirado
