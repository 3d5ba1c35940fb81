/*
 * Measures the level of one frame and keeps that single value until GetResult fetches it.
 */
#include "dsp/harmony/RMS.h"

#include "dsp/vector/VectorOperations.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

RMS::RMS (int maxFrames, float sampleRateHz) : CvmrFeatureBase (maxFrames, sampleRateHz)
{
    vmrfInitDispatch (-1);

    if (maxFrames < 1)
        throw std::invalid_argument ("maxFrames < 1");
    squares = Vector<float> (maxFrames);
}

int RMS::Process (const float* in, int count)
{
    if (count < 0 || count > inputLength)
        throw std::invalid_argument ("count exceeds maxFrames");
    if (in == nullptr && count > 0)
        throw std::invalid_argument ("in is null");

    float sum = 0.f;
    if (count > 0)
    {
        // The squaring overwrites its operand, so it runs on a copy and the caller's samples stay
        // unchanged.
        std::memcpy (squares.data, in, sizeof (float) * static_cast<std::size_t> (count));
        vmrfMul (squares.data, squares.data, count);
        sum = Vector<float>::Section (squares.data, count).sum();
    }

    // Four samples of 0.01 sum to 0.0004, with mean 0.0001 and root 0.01, giving -20. Testing the
    // sum first avoids the logarithm of 0 and, for an empty frame, a division by 0.
    value = sum != 0.f ? 10.f * std::log10 (std::sqrt (sum / static_cast<float> (count))) : 0.f;
    return vmrFeatureStatusOk;
}

int RMS::GetNumOfResults()
{
    return 1;
}

int RMS::GetResult (float* out)
{
    if (out == nullptr)
        throw std::invalid_argument ("out is null");
    out[0] = value;
    return vmrFeatureStatusOk;
}
