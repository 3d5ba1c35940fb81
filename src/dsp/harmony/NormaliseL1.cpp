/*
 * Scales a vector in place so that its absolute values add up to 1: {2, -2} becomes {0.5, -0.5}.
 */
#include "dsp/harmony/NormaliseL1.h"

#include "dsp/vector/VectorOperations.h"

#include <cmath>

void normaliseL1 (Vector<float>& values) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < values.size; ++i)
        sum += std::fabs (static_cast<double> (values.data[i]));
    vmrfMulC (values.data, static_cast<float> (1.0 / sum), values.size);
}
