/*
 * Fills a vector in place with Hann or rectangular window values, leaving null or empty vectors
 * untouched.
 */
#include "dsp/framework/WindowFunction.h"

#include "dsp/vector/VectorOperations.h"

#include <cmath>

namespace velmora
{
void hannWindow (Vector<float>& window)
{
    const int numSamples = window.size;
    if (window.data == nullptr || numSamples <= 0)
        return;

    constexpr float twoPi = 6.2831855f;
    // Using N + 1 here and j + 1 below skips both zero end points: N = 3 divides by 4 and gives
    // about 0.5, 1, 0.5.
    const auto denominator = static_cast<float> (numSamples + 1);
    for (int j = 0; j < numSamples; ++j)
    {
        const float x = std::cos (static_cast<float> (j + 1) * twoPi / denominator);
        window.data[j] = (1.0f - x) * 0.5f;
    }
}

void rectangularWindow (Vector<float>& window)
{
    if (window.data == nullptr || window.size <= 0)
        return;

    vmrfInitDispatch (-1);
    vmrfZero (window.data, window.size);
    vmrfAddC (window.data, 1.0f, window.size);
}
} // namespace velmora
