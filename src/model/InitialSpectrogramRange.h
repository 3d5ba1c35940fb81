#pragma once

#include "musictheory/Frequency.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace velmora::Lirado::Model
{
/** The spectrogram range a newly opened song starts with, for a song tuned to `tuning` (A4; 440 Hz
    when not positive): C2 lowered by 50 cents up to C5 raised by 50 cents. [any thread] */
inline juce::Range<velmora::MusicTheory::Frequency> getInitialSpectrogramRange (velmora::MusicTheory::Frequency tuning)
{
    const auto a4 = tuning.getHz() > 0.0 ? tuning.getHz() : 440.0;
    const auto low = a4 * std::pow (2.0, (36.0 - 69.0 - 0.5) / 12.0);
    const auto high = std::max (low, a4 * std::pow (2.0, (72.0 - 69.0 + 0.5) / 12.0));
    return { velmora::MusicTheory::Frequency (low), velmora::MusicTheory::Frequency (high) };
}
} // namespace velmora::Lirado::Model
