/*
 * Reduces a block of samples to a range, either its true extremes or one magnitude mirrored around
 * zero. Two kinds share a scalar scan, while the RMS kind calls the vector library that the base
 * constructor initialises.
 */
#include "dsp/framework/AmplitudeExtractor.h"

#include "dsp/vector/VectorOperations.h"

#include <cmath>

namespace
{
Range<float> minimumAndMaximum (const Vector<float>& block) noexcept
{
    if (block.size <= 0)
        return {};
    // Starting from the first sample instead of 0 lets the block 0.2, 0.5 give [0.2, 0.5].
    float minimum = block.data[0];
    float maximum = block.data[0];
    for (int i = 1; i < block.size; ++i)
    {
        const float v = block.data[i];
        if (v < minimum)
            minimum = v;
        else if (v > maximum)
            maximum = v;
    }
    return { minimum, maximum };
}
} // namespace

AmplitudeExtractor::AmplitudeExtractor()
{
    vmrfInitDispatch (-1);
}

Range<float> AbsMaxAmplitudeExtractor::extract (const Vector<float>& block) const noexcept
{
    const Range<float> extremes = minimumAndMaximum (block);
    // Extremes of -0.8 and 0.5 give m = 0.8, hence [-0.8, 0.8].
    const float m = std::fmax (std::fabs (extremes.getLow()), std::fabs (extremes.getHigh()));
    return { -m, m };
}

Range<float> MinAndMaxAmplitudeExtractor::extract (const Vector<float>& block) const noexcept
{
    return minimumAndMaximum (block);
}

Range<float> RMSAmplitudeExtractor::extract (const Vector<float>& block) const noexcept
{
    if (block.size <= 0)
        return {};
    float rms = 0.0f;
    vmrfRms (block.data, &rms, block.size);
    return { -rms, rms };
}
