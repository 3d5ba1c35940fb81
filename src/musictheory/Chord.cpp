/*
 * Computes each pitch class on request as root plus interval, so type "N", having no intervals,
 * rejects every index.
 */
#include "musictheory/Chord.h"

#include <utility>

namespace velmora::MusicTheory
{
Chord::Chord (PitchClass rootToUse, ChordType typeToUse) : root (rootToUse), type (std::move (typeToUse)) {}

PitchClass Chord::getPitchClass (int index) const
{
    if (index < 0 || index >= getNumPitchClasses())
        throw OutOfRangeException ("iAtIndex");
    return root + type.getInterval (index);
}
} // namespace velmora::MusicTheory
