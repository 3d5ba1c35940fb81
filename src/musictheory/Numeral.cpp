/*
 * Derives the interval between two numerals from their degrees and semitones.
 */
#include "musictheory/Numeral.h"

namespace velmora::MusicTheory
{
Interval Numeral::getIntervalTo (const Numeral& other) const
{
    const int degreeDistance = static_cast<int> (other.degree) - static_cast<int> (degree);
    // V to II starts as number -4 with -5 semitones, before folding.
    Interval result (Interval::Number (degreeDistance >= 0 ? degreeDistance + 1 : degreeDistance - 1),
                     other.semitones - semitones);
    result.mapToBaseOctave();
    return result;
}
} // namespace velmora::MusicTheory
