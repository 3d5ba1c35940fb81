/*
 * Multiplies intervals and reduces them to one octave. Numbers count from 1, so the arithmetic is
 * done on letter steps, which start at 0, and converted back afterwards.
 */
#include "musictheory/Interval.h"

#include "musictheory/Exceptions.h"
#include "musictheory/Wrapping.h"

namespace velmora::MusicTheory
{
void Interval::Number::mapToBaseOctave()
{
    // None and the unison both span 0 steps, so without this check none would turn into a unison.
    if (numberValue == 0)
        throw InvalidOperationException ("mapToBaseOctave() is not allowed on Interval::Number::none");

    numberValue = wrapInto (getSteps(), 0, 6) + 1;
}

Interval::Number Interval::Number::mappedToBaseOctave() const
{
    Number copy = *this;
    copy.mapToBaseOctave();
    return copy;
}

Interval Interval::operator* (int times) const noexcept
{
    Number resultNumber = intervalNumber;

    if (times == 0)
        resultNumber = Number::unison;
    else if (times == -1)
        resultNumber = Number (-intervalNumber.getValue());
    else if (times != 1)
    {
        const int steps = times * intervalNumber.getSteps();
        // The fifth x 2 is 8 steps, hence a ninth; x -2 is -8 steps, hence -9.
        resultNumber = Number (steps >= 0 ? steps + 1 : steps - 1);
    }

    return Interval (resultNumber, times * semitones);
}

void Interval::mapToBaseOctave()
{
    intervalNumber.mapToBaseOctave(); // throws first, so nothing changes on failure
    semitones = wrapInto (semitones, 0, 11);
}
} // namespace velmora::MusicTheory
