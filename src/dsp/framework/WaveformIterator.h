#pragma once

#include "dsp/framework/WaveformContainer.h"

#include <memory>
#include <vector>

/** Walks a WaveformContainer in steps of a fractional number of waveform samples (at least one), merging
    the waveform samples of each step into one result per channel: the widest range (AbsMax, MinAndMax)
    or the RMS of the span (RMS), and the mean colour clamped to [0, 1].

    A step covers the waveform samples nearest to its two ends (halves rounded away from zero); a step
    that would reach past the last waveform sample ends the walk, it is not shortened. The container must
    outlive the iterator. Not thread-safe (several iterators may read one container at once). Creation
    allocates; next does not. */
class WaveformIterator
{
public:
    /** The iterator's state; made by WaveformContainer::createIterator. */
    struct Impl
    {
        const WaveformContainer::Impl* container = nullptr; ///< the summary read (not owned)
        float position = 0.0f;                              ///< next start, in waveform samples
        float step = 0.0f;                                  ///< step length, in waveform samples
        std::vector<WaveformSample> results;                ///< one per channel, the last step's results
        std::vector<Range<float>> ranges;                   ///< scratch, one per channel
        std::vector<RGBColor> colors;                       ///< scratch, one per channel
    };

    /** Adopts `impl` (not null). */
    explicit WaveformIterator (std::unique_ptr<Impl> impl) noexcept;

    WaveformIterator (WaveformIterator&&) noexcept = default;
    WaveformIterator& operator= (WaveformIterator&&) noexcept = default;
    ~WaveformIterator();

    /** Merges the next step into the results and returns true; returns false, changing nothing, at the
        end, for a step below one waveform sample, and for a negative or NaN position. [any thread]
        Does not allocate. */
    bool next() noexcept;

    /** One result per channel of the last successful step (zero records before the first). The objects
        are overwritten by every step; copy a result to keep it. */
    const std::vector<WaveformSample>& getSamples() const noexcept;

private:
    std::unique_ptr<Impl> impl;
};
