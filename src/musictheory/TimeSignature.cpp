#include "musictheory/TimeSignature.h"

#include <cmath>
#include <limits>

namespace velmora::MusicTheory
{
namespace
{
    bool fitsInt (float value) noexcept
    {
        // Converting a float outside the int range (or a NaN) to int is undefined behaviour.
        return std::isfinite (value) && std::fabs (value) < 2147483520.0f;
    }
} // namespace

int TimeSignature::getDenominator() const noexcept
{
    const float reciprocal = 1.0f / beatValue.getValue();
    if (! fitsInt (reciprocal))
        return 0;
    return static_cast<int> (std::round (reciprocal));
}

int getNumEighthNotesInBar (const TimeSignature& timeSignature) noexcept
{
    const float eighths = (timeSignature.getNoteValue() / NoteValue::eighth) * static_cast<float> (timeSignature.getNumerator());
    if (! fitsInt (eighths))
        return 0;
    return static_cast<int> (std::nearbyint (eighths));
}
} // namespace velmora::MusicTheory
