/*
 * Finds a ratio by way of octaves: 880 Hz to 440 Hz is 1 octave, factor 2.
 */
#include "musictheory/Frequency.h"

#include <cmath>

namespace velmora::MusicTheory
{
FrequencyRatio Frequency::getRatioTo (Frequency other) const noexcept
{
    return FrequencyRatio::fromOctaves (std::log (valueHz / other.valueHz) / std::log (2.0));
}
} // namespace velmora::MusicTheory
