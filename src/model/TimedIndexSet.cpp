/*
 * Builds a frame by copying both peak spans into its own vectors, so the caller's buffers may be
 * reused or freed once the constructor returns.
 */
#include "model/TimedIndexSet.h"

namespace velmora::Lirado::Model
{
TimedIndexSet::TimedIndexSet (juce::RelativeTime startTime,
                              juce::RelativeTime lengthOfStretch,
                              std::span<const float> peakFrequencies,
                              std::span<const float> peakMagnitudes)
    : start (startTime),
      length (lengthOfStretch),
      frequencies (peakFrequencies.begin(), peakFrequencies.end()),
      magnitudes (peakMagnitudes.begin(), peakMagnitudes.end())
{
}
} // namespace velmora::Lirado::Model
