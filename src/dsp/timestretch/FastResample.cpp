/*
 * Resamples planar audio by cubic Hermite interpolation at a fractional read position that runs on
 * across blocks. The pointers in channelData lie historyFrames floats inside their allocations, so
 * Process can copy a block to index 0 and still read the end of the previous block at negative
 * indexes. Init must come before Process, which otherwise returns 0.
 */
#include "dsp/timestretch/FastResample.h"

#include "dsp/vector/VectorOperations.h"

#include <cmath>
#include <cstring>

CFastResample::CFastResample (int channels, int frames, int interpolationMode)
    : numChannels (channels), maxFrames (frames), mode (interpolationMode)
{
    vmrfInitDispatch (-1);
}

CFastResample::~CFastResample()
{
    freeChannels();
}

void CFastResample::freeChannels() noexcept
{
    if (channelData == nullptr)
        return;
    // The stored pointers are not the allocated addresses, so the history offset is taken off
    // before freeing.
    for (int c = 0; c < numChannels; ++c)
        if (channelData[c] != nullptr)
            vmrfFree (channelData[c] - historyFrames);
    vmrfFree (channelData);
    channelData = nullptr;
}

int CFastResample::Init (int frames)
{
    freeChannels();
    if (frames < 1 || numChannels < 1)
        return statusOutOfMemory;

    maxFrames = frames;
    const int blockFloats = maxFrames + historyFrames;
    channelData = static_cast<float**> (vmrfMalloc (numChannels * static_cast<int> (sizeof (float*)), 8));
    // Null entries let freeChannels skip channels not yet allocated if an allocation below throws.
    for (int c = 0; c < numChannels; ++c)
        channelData[c] = nullptr;
    for (int c = 0; c < numChannels; ++c)
    {
        auto* block = static_cast<float*> (vmrfMalloc (blockFloats * static_cast<int> (sizeof (float)), 8));
        std::memset (block, 0, sizeof (float) * static_cast<std::size_t> (blockFloats));
        channelData[c] = block + historyFrames;
    }
    Reset();
    return statusOk;
}

void CFastResample::Reset()
{
    readPosition = 0.0;
    readIndex = 0;
    fraction = 0.0f;
    if (channelData == nullptr)
        return;
    for (int c = 0; c < numChannels; ++c)
        for (int f = -3; f <= 0; ++f)
            channelData[c][f] = 0.0f;
}

int CFastResample::Process (float** in, int numInFrames, float** out, float step)
{
    if (channelData == nullptr || in == nullptr || out == nullptr || numInFrames < 0 || numInFrames > maxFrames
        || ! (step > 0.0f) || ! std::isfinite (step))
        return 0;

    // The whole block is copied before any output is written, so out may name the same buffers as
    // in.
    for (int c = 0; c < numChannels; ++c)
        std::memcpy (channelData[c], in[c], sizeof (float) * static_cast<std::size_t> (numInFrames));

    int k = 0;
    readIndex = static_cast<int> (readPosition);
    fraction = static_cast<float> (readPosition - readIndex);
    while (readIndex < numInFrames)
    {
        const float x = fraction;
        const float x2 = x * x;
        const float x3 = x2 * x;
        const float h00 = 2.0f * x3 - 3.0f * x2 + 1.0f;
        const float h10 = x3 - 2.0f * x2 + x;
        const float h01 = 3.0f * x2 - 2.0f * x3;
        const float h11 = x3 - x2;
        for (int c = 0; c < numChannels; ++c)
        {
            const float* s = channelData[c] + readIndex;
            // m0 and m1 are the central-difference slopes at s[-2] and s[-1], the two frames the
            // output lies between. Read position 5.25 gives index 5 and x = 0.25, a quarter of the
            // way from frame 3 to frame 4.
            const float m0 = 0.5f * ((s[-2] - s[-3]) + (s[-1] - s[-2]));
            const float m1 = 0.5f * ((s[-1] - s[-2]) + (s[0] - s[-1]));
            out[c][k] = h00 * s[-2] + h10 * m0 + h11 * m1 + h01 * s[-1];
        }
        ++k;
        readPosition += static_cast<double> (step);
        readIndex = static_cast<int> (readPosition);
        fraction = static_cast<float> (readPosition - readIndex);
    }

    // Makes the position relative to the next block: four frames at step 1.5 are read at 0, 1.5
    // and 3, and the remaining 4.5 becomes 0.5.
    readPosition -= numInFrames;
    if (numInFrames >= 3)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int f = -3; f < 0; ++f)
                channelData[c][f] = channelData[c][numInFrames + f];
    }
    else if (numInFrames > 0)
    {
        // A short block keeps the older history it does not replace.
        for (int c = 0; c < numChannels; ++c)
            std::memmove (channelData[c] - 3, channelData[c] - 3 + numInFrames, sizeof (float) * 3);
    }
    readIndex = static_cast<int> (readPosition);
    return k;
}
