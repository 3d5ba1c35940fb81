#pragma once

#include <juce_core/juce_core.h>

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
} // namespace velmora::Lirado::Model
