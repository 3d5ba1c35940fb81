#pragma once

// Offline rendering through the time-stretch engine, block by block, as the file player drives it.

#include "dsp/timestretch/DraltoPrimeV3If.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace timestretch_test
{
/** Planar audio: one vector per channel. */
using Planar = std::vector<std::vector<float>>;

/** Feeds `input` (silence after its end) through `engine` in output blocks of blockSize frames until
    numOutputFrames frames are out. Input and output buffers are sized once before the loop, so the loop
    itself allocates nothing. Calls afterBlock (engine, framesDeliveredSoFar) after each block. Returns
    the output, or an empty result when a call fails. */
template <typename AfterBlock>
Planar renderThroughEngine (CDraltoPrimeV3If& engine, const Planar& input, std::size_t numOutputFrames, int blockSize,
                            AfterBlock&& afterBlock)
{
    const std::size_t numChannels = input.size();
    Planar output (numChannels, std::vector<float> (numOutputFrames + static_cast<std::size_t> (blockSize), 0.0f));
    Planar inputBlock (numChannels, std::vector<float> (static_cast<std::size_t> (engine.GetMaxFramesNeeded()) + 1, 0.0f));
    std::vector<float*> inputPointers (numChannels), outputPointers (numChannels);
    std::size_t read = 0, written = 0;
    while (written < numOutputFrames)
    {
        const int needed = engine.SetOutputBlockSize (blockSize);
        if (needed < 0 || static_cast<std::size_t> (needed) > inputBlock[0].size())
            return {};
        for (std::size_t c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < needed; ++i)
            {
                const std::size_t at = read + static_cast<std::size_t> (i);
                inputBlock[c][static_cast<std::size_t> (i)] = at < input[c].size() ? input[c][at] : 0.0f;
            }
            inputPointers[c] = inputBlock[c].data();
            outputPointers[c] = output[c].data() + written;
        }
        if (engine.ProcessData (inputPointers.data(), needed, outputPointers.data()) != 0)
            return {};
        read += static_cast<std::size_t> (needed);
        written += static_cast<std::size_t> (blockSize);
        afterBlock (engine, written);
    }
    for (auto& channel : output)
        channel.resize (numOutputFrames);
    return output;
}

/** renderThroughEngine without a per-block callback. */
inline Planar renderThroughEngine (CDraltoPrimeV3If& engine, const Planar& input, std::size_t numOutputFrames, int blockSize)
{
    return renderThroughEngine (engine, input, numOutputFrames, blockSize, [] (CDraltoPrimeV3If&, std::size_t) {});
}
} // namespace timestretch_test
