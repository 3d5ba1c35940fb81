/*
 * Builds a scale that must pass the base checks before its seven degrees are checked.
 */
#include "musictheory/Mode.h"

#include <utility>

namespace velmora::MusicTheory
{
Mode::Mode (std::string scaleName, std::vector<Numeral> scaleNumerals) : Scale (std::move (scaleName), std::move (scaleNumerals))
{
    checkDegrees ({ 1, 2, 3, 4, 5, 6, 7 });
}
} // namespace velmora::MusicTheory
