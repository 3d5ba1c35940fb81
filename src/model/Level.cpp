/*
 * Converts between decibels and linear gain, with minimumDecibels as the floor both ways.
 */
#include "model/Level.h"

#include <cmath>

namespace velmora::Lirado::Model
{
Level Level::fromDecibels (double levelDb) noexcept
{
    // Negated so that NaN also gives silence; -20 dB passes and gives 0.1.
    if (! (levelDb > minimumDecibels))
        return Level (0.0);

    return Level (std::pow (10.0, levelDb * 0.05));
}

double Level::toDecibels() const noexcept
{
    if (! (gain > 0.0))
        return minimumDecibels;

    const auto levelDb = 20.0 * std::log10 (gain);
    return levelDb < minimumDecibels ? minimumDecibels : levelDb;
}
} // namespace velmora::Lirado::Model
