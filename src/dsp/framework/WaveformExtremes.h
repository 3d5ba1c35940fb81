#pragma once

#include <vector>

class WaveformContainer;

/** The lowest and highest amplitude of a waveform summary over all channels, halved again and
    again: each value of a level covers two of the level below, the first level four waveform
    samples. The extremes of any run of waveform samples then combine at most two values per level
    with at most three records at each end, so a drawing of a long song at a wide zoom reads about as
    many values as it draws points, whatever the song's length.

    Built once from a finished summary (nothing may be appended to it afterwards); the summary must
    outlive it. Read by any number of threads. Building allocates about one float per waveform
    sample (the lows and highs of all levels together; a first level of two samples would take twice
    that, as much as a long song's summary itself). */
class WaveformExtremes
{
public:
    /** Builds the levels of `container`'s summary. Throws std::bad_alloc. */
    explicit WaveformExtremes (const WaveformContainer& container);

    /** Folds the lowest and highest amplitude of waveform samples `first` to `last` (0 <= first <=
        last < the summary's count), over all channels, into `lowest` and `highest` (std::fmin and
        std::fmax, so a NaN record is passed over). */
    void find (int first, int last, float& lowest, float& highest) const noexcept;

    /** The summary the levels were built from. */
    const WaveformContainer& getContainer() const noexcept { return container; }

private:
    void foldRecord (int index, float& lowest, float& highest) const noexcept;

    const WaveformContainer& container;
    /** Waveform samples behind each value of the first level. */
    static constexpr int samplesPerFirstValue = 4;

    /** lows[k] and highs[k] hold the extremes of 4 x 2^k waveform samples each. */
    std::vector<std::vector<float>> lows, highs;
};
