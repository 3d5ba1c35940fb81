/*
 * Compares note lengths with a tolerance, so that small float rounding errors do not separate
 * them.
 */
#include "musictheory/NoteValue.h"

#include <cmath>

namespace velmora::MusicTheory
{
bool NoteValue::operator== (const NoteValue& other) const noexcept
{
    const float difference = value - other.value;
    return static_cast<double> (std::fabs (difference)) < 1e-5;
}
} // namespace velmora::MusicTheory
