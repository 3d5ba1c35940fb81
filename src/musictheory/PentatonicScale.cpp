/*
 * Builds a scale that must pass the base checks before its five degrees, without IV and VII, are
 * checked.
 */
#include "musictheory/PentatonicScale.h"

#include <utility>

namespace velmora::MusicTheory
{
PentatonicScale::PentatonicScale (std::string scaleName, std::vector<Numeral> scaleNumerals) : Scale (std::move (scaleName), std::move (scaleNumerals))
{
    checkDegrees ({ 1, 2, 3, 5, 6 });
}
} // namespace velmora::MusicTheory
