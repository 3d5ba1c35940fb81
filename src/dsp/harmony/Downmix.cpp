/*
 * Mixes channels to mono by clearing the output, adding each channel into it and scaling once by
 * the reciprocal channel count, which the constructor keeps above zero.
 */
#include "dsp/harmony/Downmix.h"

#include "dsp/vector/VectorOperations.h"

#include <stdexcept>

Downmix::Downmix (int numChannelsToUse) : numChannels (numChannelsToUse)
{
    if (numChannels <= 0)
        throw std::invalid_argument ("iNumberOfChannels");
}

void Downmix::process (float* const* channels, int numFrames, float* mono) const noexcept
{
    if (numFrames <= 0)
        return;
    vmrfZero (mono, numFrames);
    for (int c = 0; c < numChannels; ++c)
        vmrfAdd (mono, channels[c], numFrames);
    vmrfMulC (mono, 1.f / static_cast<float> (numChannels), numFrames);
}
