#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <span>
#include <vector>

namespace velmora::Lirado::Model
{
/** One frame of a spectrogram: the spectral peaks found in one stretch of the song, each a
    frequency in hertz with its magnitude (same order, same count). The frame owns copies of both
    arrays. A value type. [any thread; constructing and copying allocate] */
class TimedIndexSet
{
public:
    /** A frame covering `start` to `start + length` (seconds from the song start) with copies of the
        peaks' `frequencies` (Hz) and their `magnitudes`. */
    TimedIndexSet (juce::RelativeTime start, juce::RelativeTime length, std::span<const float> frequencies, std::span<const float> magnitudes);

    /** Start of the stretch, from the song start. */
    juce::RelativeTime start;

    /** Length of the stretch. */
    juce::RelativeTime length;

    /** Peak frequencies in hertz. */
    std::vector<float> frequencies;

    /** The magnitude of each peak, in the order of `frequencies`. */
    std::vector<float> magnitudes;
};

/** A song's spectrogram frames, ordered by start, read like a vector and shared, never changed once
    made: a view's worker may keep reading them (share()) after the song has been replaced. They are
    replaced whole by assigning new frames. [message thread; share() hands them to any thread] */
class SharedFrames
{
public:
    SharedFrames() = default;
    SharedFrames (std::vector<TimedIndexSet> madeFrames) : frames (std::make_shared<const std::vector<TimedIndexSet>> (std::move (madeFrames))) {}

    const std::vector<TimedIndexSet>& get() const noexcept { return frames != nullptr ? *frames : none(); }
    std::shared_ptr<const std::vector<TimedIndexSet>> share() const noexcept { return frames; }

    bool empty() const noexcept { return get().empty(); }
    std::size_t size() const noexcept { return get().size(); }
    auto begin() const noexcept { return get().begin(); }
    auto end() const noexcept { return get().end(); }
    const TimedIndexSet& operator[] (std::size_t index) const { return get()[index]; }
    const TimedIndexSet& front() const { return get().front(); }
    const TimedIndexSet& back() const { return get().back(); }

private:
    static const std::vector<TimedIndexSet>& none() noexcept
    {
        static const std::vector<TimedIndexSet> empty;
        return empty;
    }

    std::shared_ptr<const std::vector<TimedIndexSet>> frames;
};
} // namespace velmora::Lirado::Model
