/*
 * Passes name and numerals on to `Mode`, which checks them, and lists the four constants.
 */
#include "musictheory/DiatonicScale.h"

#include <utility>

namespace velmora::MusicTheory
{
DiatonicScale::DiatonicScale (std::string scaleName, std::vector<Numeral> scaleNumerals) : Mode (std::move (scaleName), std::move (scaleNumerals)) {}

const std::vector<std::reference_wrapper<const DiatonicScale>>& DiatonicScale::getAll()
{
    // Refers to the constants without copying them; built once, on the first call.
    static const std::vector<std::reference_wrapper<const DiatonicScale>> all { major, minor, harmonicMinor, melodicMinor };
    return all;
}
} // namespace velmora::MusicTheory
