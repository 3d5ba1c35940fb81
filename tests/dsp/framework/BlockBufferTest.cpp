/*
 * Drives BlockBuffer, a fixed-length multichannel ring that can start out holding a latency of
 * zeros, through puts, gets and combined put-and-get calls. Small hand-worked cases pin the error
 * texts and the order of the checks, while two randomised tests compare the ring with a std::deque
 * that plays the same operations. A refused call must leave the fill level as it was, so several
 * tests read the level or the contents again after an error. The last test checks that running an
 * initialised buffer allocates no memory.
 */
#include "AllocationGuard.h"
#include "StreamingTestAlgorithms.h"

#include "dsp/framework/BlockBuffer.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace velmora;
using namespace velmora::streamingtest;

// Returns the text of a std::runtime_error thrown by the call. If nothing is thrown, the
// placeholder makes the comparison fail with a readable value; an exception of another type passes
// through to the test framework.
template <typename Function>
std::string runtimeErrorOf (Function&& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "<nothing thrown>";
}

// A block of `values` on every channel (channel c gets value + 1000 c).
void fillBlock (Block& block, const std::vector<float>& values, int numChannels)
{
    allocateBlock (block, MultiChannelLayout::getDefault (numChannels), static_cast<int> (values.size()));
    for (int c = 0; c < numChannels; ++c)
        for (std::size_t i = 0; i < values.size(); ++i)
            block.getChannel (c).data[i] = values[i] + 1000.0f * static_cast<float> (c);
}

// Copies the block's current section of one channel, not the whole channel, so the result can be
// compared as a vector.
std::vector<float> channelOf (const Block& block, int channel)
{
    const float* data = block.getChannel (channel).data + block.getSectionStart();
    return { data, data + block.getSectionLength() };
}

TEST (BlockBuffer, InitialiseRefusesBadArgumentsInOrder)
{
    struct Case
    {
        int bufferLength, numChannels, latency;
        const char* message;
    };
    // Kept in a named string because the cases below hold its c_str(), which is valid only while
    // the string lives.
    const std::string latencyMessage = "initialLatency must be equal or greater than 0 and less than bufferLength";
    // In the first case both the length and the channel count are wrong, which fixes the order:
    // channels are checked first. A latency equal to the buffer length is already too large.
    const Case cases[] = {
        { 0, 0, 0, "numChannels must be greater than 0" },
        { 0, 2, 0, "bufferLength must be greater than 0" },
        { 4, 1, 4, latencyMessage.c_str() },
        { 4, 1, -1, latencyMessage.c_str() },
    };
    for (const auto& testCase : cases)
    {
        BlockBuffer buffer;
        EXPECT_EQ (runtimeErrorOf ([&] { buffer.initialise (testCase.bufferLength, testCase.numChannels, testCase.latency); }),
                   testCase.message);
    }

    BlockBuffer buffer;
    // The largest latency allowed for a length of 4 is 3: the ring starts with three zeros to read
    // and room for one more sample.
    EXPECT_NO_THROW (buffer.initialise (4, 1, 3));
    EXPECT_EQ (buffer.getNumAvailable(), 3);
    EXPECT_EQ (buffer.getNumFree(), 1);
    EXPECT_EQ (runtimeErrorOf ([&] { BlockBuffer fresh; fresh.reset (0); }), "instance is not initialized");
}

TEST (BlockBuffer, RefusedInitialiseKeepsTheRingAndPositions)
{
    BlockBuffer buffer;
    buffer.initialise (8, 1, 0);
    Block in;
    fillBlock (in, { 1, 2, 3, 4, 5, 6 }, 1);
    buffer.putBlock (in);

    // A latency that does not fit the new, smaller ring must not leave a write position past its end.
    EXPECT_THROW (buffer.initialise (4, 1, 5), std::runtime_error);
    EXPECT_EQ (buffer.getBufferLength(), 8);
    EXPECT_EQ (buffer.getNumAvailable(), 6);
    Block out;
    allocateBlock (out, MultiChannelLayout::getDefault (1), 6);
    buffer.getBlock (out);
    EXPECT_EQ (channelOf (out, 0), (std::vector<float> { 1, 2, 3, 4, 5, 6 }));
}

TEST (BlockBuffer, StartsWithLatencyZerosAndRefusesOverfilling)
{
    BlockBuffer buffer;
    buffer.initialise (4, 1, 2);
    EXPECT_EQ (buffer.getNumAvailable(), 2);
    EXPECT_EQ (buffer.getNumFree(), 2);

    Block three, two, four;
    fillBlock (three, { 7, 8, 9 }, 1);
    fillBlock (two, { 7, 8 }, 1);
    // Two latency zeros leave two free places, so three samples are refused as a whole rather than
    // stored in part.
    EXPECT_EQ (runtimeErrorOf ([&] { buffer.putBlock (three); }), "Block is too big to copy it to the buffer.");
    EXPECT_EQ (buffer.getNumAvailable(), 2);
    buffer.putBlock (two);

    allocateBlock (four, MultiChannelLayout::getDefault (1), 4);
    buffer.getBlock (four);
    EXPECT_EQ (channelOf (four, 0), (std::vector<float> { 0, 0, 7, 8 }));
    EXPECT_EQ (runtimeErrorOf ([&] { buffer.getBlock (four); }), "Not enough samples to fill the block.");

    Block stereo;
    fillBlock (stereo, { 1 }, 2);
    EXPECT_EQ (runtimeErrorOf ([&] { buffer.putBlock (stereo); }), "Block has incorrect number of channels.");
    // The ring is empty by now, yet the message names the channels: the channel count is checked
    // before the number of samples.
    EXPECT_EQ (runtimeErrorOf ([&] { buffer.getBlock (stereo); }), "Block has incorrect number of channels.");
}

TEST (BlockBuffer, RandomPutsAndGetsMatchAQueueAcrossTheRingEnd)
{
    std::mt19937 random (21);
    for (const int numChannels : { 1, 3 })
    {
        BlockBuffer buffer;
        // A short ring of 13 makes the 400 random steps cross its end often. The five latency
        // zeros are mirrored in the queue from the start.
        buffer.initialise (13, numChannels, 5);
        std::deque<float> expected (5, 0.0f);
        float next = 1.0f;
        Block storage;
        allocateBlock (storage, MultiChannelLayout::getDefault (numChannels), 13);

        for (int step = 0; step < 400; ++step)
        {
            if (random() % 2 == 0)
            {
                // The + 1 allows every length from 0 to exactly full, and keeps the modulus from
                // being 0 when the ring has no free place.
                const int n = static_cast<int> (random() % static_cast<unsigned> (buffer.getNumFree() + 1));
                std::vector<float> values;
                for (int i = 0; i < n; ++i)
                    values.push_back (next++);
                const auto block = storage.getSection (0, n);
                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < n; ++i)
                        block.getChannel (c).data[i] = values[static_cast<std::size_t> (i)] + 1000.0f * static_cast<float> (c);
                buffer.putBlock (block);
                expected.insert (expected.end(), values.begin(), values.end());
            }
            else
            {
                const int n = static_cast<int> (random() % static_cast<unsigned> (buffer.getNumAvailable() + 1));
                auto block = storage.getSection (0, n);
                ASSERT_TRUE (buffer.canGet (n));
                buffer.getBlock (block);
                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < n; ++i)
                    {
                        // The latency zeros are the same on each channel, while stored samples
                        // carry 1000 per channel. Real values start at 1, so a 0 in the queue can
                        // only be latency.
                        const float offset = expected[static_cast<std::size_t> (i)] == 0.0f ? 0.0f : 1000.0f * static_cast<float> (c);
                        ASSERT_EQ (block.getChannel (c).data[i], expected[static_cast<std::size_t> (i)] + offset);
                    }
                expected.erase (expected.begin(), expected.begin() + n);
            }
            ASSERT_EQ (buffer.getNumAvailable(), static_cast<int> (expected.size()));
        }
    }
}

TEST (BlockBuffer, PutAndGetPassesInputStraightThroughWhenTheBufferHoldsLittle)
{
    BlockBuffer buffer;
    buffer.initialise (4, 1, 0);
    Vector<float> three (3);
    for (int i = 0; i < 3; ++i)
        three.data[i] = -1.0f - static_cast<float> (i);
    Vector<float> none;
    // With an empty output the combined call acts as a plain put.
    buffer.putAndGetBlocks (three, none);
    ASSERT_EQ (buffer.getNumAvailable(), 3);

    Vector<float> input (10), output (10);
    for (int i = 0; i < 10; ++i)
        input.data[i] = static_cast<float> (i + 1);
    // Ten samples go through a ring of four because only the net change has to fit, here 0. The
    // output takes the three stored samples and then 1 to 7 of the input; 8, 9 and 10 stay behind.
    buffer.putAndGetBlocks (input, output);

    const std::vector<float> expected { -1, -2, -3, 1, 2, 3, 4, 5, 6, 7 };
    EXPECT_EQ (std::vector<float> (output.data, output.data + 10), expected);
    ASSERT_EQ (buffer.getNumAvailable(), 3);
    Vector<float> rest (3);
    buffer.putAndGetBlocks (none, rest);
    EXPECT_EQ (std::vector<float> (rest.data, rest.data + 3), (std::vector<float> { 8, 9, 10 }));
}

TEST (BlockBuffer, PutAndGetMatchesPutThenGetForRandomLengths)
{
    std::mt19937 random (4202);
    BlockBuffer buffer;
    buffer.initialise (9, 1, 0);
    std::deque<float> expected;
    float next = 1.0f;

    for (int step = 0; step < 500; ++step)
    {
        const int numIn = static_cast<int> (random() % 20);
        const int numOut = static_cast<int> (random() % 20);
        Vector<float> input (numIn), output (numOut);
        for (int i = 0; i < numIn; ++i)
            input.data[i] = next + static_cast<float> (i);

        const int available = buffer.getNumAvailable();
        // The call fits if the net gain fits the free space and the net loss is covered by what is
        // stored. With 3 stored and 6 free, 15 in and 9 out fits, while 16 in and 9 out does not.
        const bool fits = buffer.getNumFree() >= numIn - numOut && available >= numOut - numIn;
        if (! fits)
        {
            EXPECT_EQ (runtimeErrorOf ([&] { buffer.putAndGetBlocks (input, output); }), "Cannot put and get given blocks.");
            ASSERT_EQ (buffer.getNumAvailable(), available);
            // A refused step changes neither the queue nor next, so the model stays in line with
            // the ring.
            continue;
        }
        buffer.putAndGetBlocks (input, output);
        next += static_cast<float> (numIn);
        // The whole input is queued before the output is popped, because one call may hand its own
        // input back out.
        for (int i = 0; i < numIn; ++i)
            expected.push_back (input.data[i]);
        for (int i = 0; i < numOut; ++i)
        {
            ASSERT_EQ (output.data[i], expected.front());
            expected.pop_front();
        }
        ASSERT_EQ (buffer.getNumAvailable(), static_cast<int> (expected.size()));
    }
}

TEST (BlockBuffer, PutAndGetNeedsExactlyOneChannel)
{
    const std::string message = "Instance was initialized with more than one channel. You need to provide multi-channel data.";
    Vector<float> input (2), output (2);
    BlockBuffer unused;
    // A buffer that was never initialised gives the same message as one with two channels.
    EXPECT_EQ (runtimeErrorOf ([&] { unused.putAndGetBlocks (input, output); }), message);
    BlockBuffer stereo;
    stereo.initialise (4, 2, 0);
    EXPECT_EQ (runtimeErrorOf ([&] { stereo.putAndGetBlocks (input, output); }), message);
}

TEST (BlockBuffer, PutsGetsAndResetsAllocateNothing)
{
    BlockBuffer buffer;
    buffer.initialise (64, 2, 10);
    Block in, out;
    // Both blocks are allocated before the guarded part, so an allocation counted there comes from
    // the buffer. Its level swings between 10 and 50 of 64, and 100 rounds wrap around the end
    // many times.
    fillBlock (in, std::vector<float> (40, 0.5f), 2);
    allocateBlock (out, MultiChannelLayout::getDefault (2), 40);
    EXPECT_NO_ALLOCATION ({
        for (int i = 0; i < 100; ++i)
        {
            buffer.putBlock (in);
            buffer.getBlock (out);
        }
        buffer.reset (3);
    });
}
} // namespace
