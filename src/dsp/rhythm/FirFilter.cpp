/*
 * Filters one value per call against the stored earlier inputs, newest first, so calls must come
 * in stream order.
 */
#include "dsp/rhythm/FirFilter.h"

#include <algorithm>

namespace vmrOnsetTracking
{
CFIRFilter::CFIRFilter (const float* source, int length)
    : coefficients (source, source + std::max (length, 0)), delayLine (static_cast<std::size_t> (std::max (length, 0)), 0.0f)
{
}

float CFIRFilter::Filter (float value) noexcept
{
    if (delayLine.empty())
        return 0.0f;
    // Copying from the back keeps the overlapping shift from overwriting values not yet moved; the
    // oldest input drops out.
    std::copy_backward (delayLine.begin(), delayLine.end() - 1, delayLine.end());
    delayLine[0] = value;
    float sum = 0.0f;
    for (std::size_t k = 0; k < delayLine.size(); ++k)
        sum += coefficients[k] * delayLine[k];
    return sum;
}

void CFIRFilter::Clear() noexcept
{
    std::fill (delayLine.begin(), delayLine.end(), 0.0f);
}
} // namespace vmrOnsetTracking
