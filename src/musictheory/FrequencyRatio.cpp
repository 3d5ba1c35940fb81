/*
 * Converts between a frequency factor and its size on a logarithmic scale. Negative sizes give
 * factors below 1; only positive factors have a finite size.
 */
#include "musictheory/FrequencyRatio.h"

#include <cmath>

namespace velmora::MusicTheory
{
FrequencyRatio FrequencyRatio::fromCents (double cents) noexcept { return FrequencyRatio (std::pow (2.0, cents / 1200.0)); }

FrequencyRatio FrequencyRatio::fromSemitones (double semitones) noexcept
{
    return FrequencyRatio (std::pow (2.0, semitones / 12.0));
}

FrequencyRatio FrequencyRatio::fromOctaves (double octaves) noexcept { return FrequencyRatio (std::pow (2.0, octaves)); }

double FrequencyRatio::getOctaves() const noexcept { return std::log (ratio) / std::log (2.0); }

// A factor of 1.5 is about 0.585 octaves, so about 7.02 semitones.
double FrequencyRatio::getSemitones() const noexcept { return 12.0 * getOctaves(); }
} // namespace velmora::MusicTheory
