/*
 * Checks that the push wrapper accepts blocks of the caller's length while the wrapped algorithm
 * works on its own fixed block size, at the cost of a delay that starts with zeros. The tests set
 * an algorithm, prepare the wrapper and then push blocks. pushAndCheck feeds a signal that rises
 * with time and compares the output with the input a given number of samples earlier. Further
 * tests cover reset, failing prepares, refused blocks, empty blocks and allocation.
 */
#include "AllocationGuard.h"
#include "StreamingTestAlgorithms.h"

#include "dsp/framework/AlgorithmUtils.h"
#include "dsp/framework/PushWrapper.h"
#include "dsp/framework/SurroundChannelLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace velmora;
using namespace velmora::streamingtest;
namespace AE = velmora::AlgorithmExceptions;

// An empty expectFixed leaves the parameter out, which exercises the default. The latency expected
// in the variable length test shows that the default acts like false.
Parameters pushParameters (const MultiChannelLayout& layout, int blockSize, std::optional<bool> expectFixed)
{
    Parameters parameters;
    parameters.set ("channelLayout", LayoutRef (layout));
    parameters.set ("fixedOrMaxInputAndOutputBlockSize", blockSize);
    if (expectFixed.has_value())
        parameters.set ("expectFixedBlockSize", *expectFixed);
    return parameters;
}

// Channel c of the signal at time t.
float signalAt (int channel, long t) { return static_cast<float> (t + 1) + 0.25f * static_cast<float> (channel); }

/** Pushes blocks of the given lengths through `wrapper` and checks that every output sample is the input
    `delayInSamples` earlier (zero before the start). Returns the number of samples pushed. */
long pushAndCheck (PushWrapper& wrapper, const MultiChannelLayout& layout, const std::vector<int>& lengths,
                   int delayInSamples)
{
    const int numChannels = layout.getNumChannels();
    // The list must hold at least one length, since max_element gives end() for an empty vector
    // and that may not be dereferenced.
    const int maxLength = *std::max_element (lengths.begin(), lengths.end());
    Block inputStorage, outputStorage;
    allocateBlock (inputStorage, layout, maxLength);
    allocateBlock (outputStorage, layout, maxLength);

    // Counting starts at 0 in each call, so the wrapper has to be freshly prepared or reset, or
    // have seen only empty blocks.
    long time = 0;
    for (const int length : lengths)
    {
        const auto input = inputStorage.getSection (0, length);
        auto output = outputStorage.getSection (0, length);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
                input.getChannel (c).data[i] = signalAt (c, time + i);
        wrapper.process (input, output);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < length; ++i)
            {
                // With a delay of 16, time 13 has source -3 and must be zero, while time 16 has
                // source 0 and must be 1.0 on channel 0. The signal itself is never 0 here, so
                // latency zeros cannot be confused with it.
                const long source = time + i - delayInSamples;
                const float expected = source < 0 ? 0.0f : signalAt (c, source);
                EXPECT_EQ (output.getChannel (c).data[i], expected) << "channel " << c << ", time " << time + i;
                // Stops at the first wrong sample, so one shift does not flood the log. An ASSERT
                // would not compile here, because it returns without a value and this function
                // returns long.
                if (output.getChannel (c).data[i] != expected)
                    return time;
            }
        time += length;
    }
    return time;
}

TEST (PushWrapper, InternalLatencyFollowsTheBlockSizes)
{
    struct Case
    {
        std::optional<int> wrappedBlockSize;
        int blockSize;
        bool fixed;
        int internalLatency;
    };
    // In the fixed rows the latency is the wrapped size minus the greatest common divisor of both
    // sizes. For 48 and 40, k pushes bring 40k samples, of which 40k mod 48 wait in an unfinished
    // block; that rest is a multiple of 8 and at most 40. The first row has the sizes of the
    // second but allows variable lengths, and costs the full 1024.
    const Case cases[] = {
        { 1024, 512, false, 1024 }, { 1024, 512, true, 512 }, { 1024, 2048, true, 0 },
        { 1024, 768, true, 768 },   { 48, 40, true, 40 },     { std::nullopt, 300, false, 0 },
    };
    for (const auto& testCase : cases)
    {
        PushWrapper wrapper ("push");
        auto* wrapped = new BlockIdentity();
        // These 7 samples are only reported, not applied to the signal, so they count in
        // getLatency but not in the delay given to pushAndCheck.
        wrapped->latency = 7;
        if (testCase.wrappedBlockSize.has_value())
            wrapped->fixBlockSize (*testCase.wrappedBlockSize);
        wrapper.setAlgorithm (wrapped, true);
        wrapper.prepare (pushParameters (SurroundChannelLayout::Stereo, testCase.blockSize, testCase.fixed), true);

        EXPECT_EQ (wrapper.getInternalLatency(), testCase.internalLatency);
        EXPECT_EQ (wrapper.getLatency(), testCase.internalLatency + 7);

        const std::vector<int> lengths (9, testCase.blockSize);
        pushAndCheck (wrapper, SurroundChannelLayout::Stereo, lengths, testCase.internalLatency);
        if (testCase.wrappedBlockSize == 1024 && testCase.blockSize == 2048)
        {
            // Nine pushes of 2048 samples make 18 blocks of 1024, with none held back.
            EXPECT_EQ (wrapped->processCount, 18);
        }
    }
}

TEST (PushWrapper, VariableModeTakesEveryLengthUpToTheMaximum)
{
    const int wrappedBlockSize = 16, maxBlockSize = 24;
    std::vector<int> lengths;
    for (int length = 0; length <= maxBlockSize; ++length)
        lengths.push_back (length);
    std::mt19937 random (4203);
    for (int i = 0; i < 200; ++i)
        lengths.push_back (static_cast<int> (random() % (maxBlockSize + 1)));
    // Reverses the whole list: the random lengths come first, then 24 down to 0.
    std::vector<int> descending (lengths.rbegin(), lengths.rend());

    for (const auto& pattern : { lengths, descending })
    {
        for (const auto* layout : { static_cast<const MultiChannelLayout*> (&SurroundChannelLayout::Mono),
                                    &MultiChannelLayout::getDefault (3) })
        {
            PushWrapper wrapper ("push");
            auto* wrapped = new BlockIdentity();
            wrapped->fixBlockSize (wrappedBlockSize);
            wrapper.setAlgorithm (wrapped, true);
            wrapper.prepare (pushParameters (*layout, maxBlockSize, std::nullopt), true);
            ASSERT_EQ (wrapper.getLatency(), wrappedBlockSize);
            pushAndCheck (wrapper, *layout, pattern, wrappedBlockSize);
        }
    }
}

TEST (PushWrapper, ResetStartsAgainFromTheLatencyZeros)
{
    PushWrapper wrapper ("push");
    auto* wrapped = new BlockIdentity();
    wrapped->fixBlockSize (8);
    wrapper.setAlgorithm (wrapped, true);
    wrapper.prepare (pushParameters (SurroundChannelLayout::Stereo, 5, false), true);
    // These 12 samples fill one wrapped block of 8 and leave 4 in the next. If the reset kept
    // them, the second run could not begin with its 8 zeros followed by sample 0.
    pushAndCheck (wrapper, SurroundChannelLayout::Stereo, { 5, 3, 4 }, 8);
    wrapper.resetRecursive();
    pushAndCheck (wrapper, SurroundChannelLayout::Stereo, { 5, 5, 5, 5 }, 8);
}

TEST (PushWrapper, IncompatibleWrappedAlgorithmsFailToPrepare)
{
    struct Case
    {
        std::optional<int> inputChannels, outputChannels;
        int inputFrames, outputFrames;
        const char* detail;
    };
    // The first two rows use equal frame counts, so the block size rule cannot be what refuses
    // them.
    const Case cases[] = {
        { 3, std::nullopt, 64, 64, "The wrapped algorithm requires an invalid number of input channels" },
        { std::nullopt, 1, 64, 64, "The wrapped algorithm requires an invalid number of output channels" },
        { std::nullopt, std::nullopt, 1024, 512,
          "The wrapped algorithm must have equal input and output block sizes, or at least one must be optional" },
    };
    for (const auto& testCase : cases)
    {
        PushWrapper wrapper ("push");
        auto* wrapped = new BlockIdentity();
        wrapped->inputRequirement.elements = NumElementsSpecification (testCase.inputFrames);
        wrapped->outputRequirement.elements = NumElementsSpecification (testCase.outputFrames);
        if (testCase.inputChannels.has_value())
            wrapped->inputRequirement.channels = NumElementsSpecification (*testCase.inputChannels);
        if (testCase.outputChannels.has_value())
            wrapped->outputRequirement.channels = NumElementsSpecification (*testCase.outputChannels);
        wrapper.setAlgorithm (wrapped, true);
        try
        {
            wrapper.prepare (pushParameters (SurroundChannelLayout::Stereo, 256, false), true);
            FAIL() << testCase.detail;
        }
        catch (const AE::CannotPrepare& error)
        {
            EXPECT_EQ (std::string (error.what()), std::string ("[PushWrapper] Cannot prepare instance: ") + testCase.detail);
        }
        EXPECT_FALSE (wrapper.isPrepared());
    }
}

TEST (PushWrapper, PrepareWithoutAlgorithmNamesTheWrapper)
{
    PushWrapper wrapper ("push");
    EXPECT_EQ (AlgorithmUtils::getDescription (wrapper), "[PushWrapper] push");
    try
    {
        wrapper.prepare (pushParameters (SurroundChannelLayout::Stereo, 64, std::nullopt), true);
        FAIL();
    }
    catch (const AE::CannotPrepare& error)
    {
        EXPECT_EQ (std::string (error.what()), "[PushWrapper] Cannot prepare instance: [PushWrapper] push: No algorithm was set");
    }

    Parameters missing;
    missing.set ("channelLayout", LayoutRef (SurroundChannelLayout::Stereo));
    wrapper.setAlgorithm (new BlockIdentity(), true);
    try
    {
        wrapper.prepare (missing, true);
        FAIL();
    }
    catch (const AE::CannotPrepare& error)
    {
        EXPECT_NE (std::string (error.what()).find ("[PushWrapper] push: Missing required parameter: fixedOrMaxInputAndOutputBlockSize"),
                   std::string::npos)
            << error.what();
    }
}

TEST (PushWrapper, RefusesBlocksThatDoNotFit)
{
    PushWrapper wrapper ("push");
    auto* wrapped = new BlockIdentity();
    wrapped->fixBlockSize (32);
    // With false the wrapper does not take ownership, so the test deletes the algorithm itself at
    // the end.
    wrapper.setAlgorithm (wrapped, false);
    wrapper.prepare (pushParameters (SurroundChannelLayout::Stereo, 64, false), true);

    Block input, output, tooLong, mono;
    allocateBlock (input, SurroundChannelLayout::Stereo, 20);
    allocateBlock (output, SurroundChannelLayout::Stereo, 21);
    allocateBlock (tooLong, SurroundChannelLayout::Stereo, 65);
    allocateBlock (mono, SurroundChannelLayout::Mono, 20);
    const auto refusal = [&] (const Block& in, Block& out) {
        try
        {
            wrapper.process (in, out);
        }
        catch (const AE::CannotProcess& error)
        {
            return std::string (error.what());
        }
        return std::string ("<accepted>");
    };
    EXPECT_NE (refusal (input, output).find ("input and output must be of the same length"), std::string::npos);
    // Passing one block as input and output makes the lengths agree, which leaves the maximum of
    // 64 and the channel count as reasons to refuse.
    EXPECT_NE (refusal (tooLong, tooLong).find ("invalid input"), std::string::npos);
    EXPECT_NE (refusal (mono, mono).find ("invalid input"), std::string::npos);

    // A wrapped algorithm whose block size changes after prepare is refused from then on.
    wrapped->fixBlockSize (16);
    // 20 frames on both sides would fit, so the refusal has to come from the change from 32 to 16.
    auto same = input.getSection (0, 20);
    EXPECT_NE (refusal (input, same).find ("required input or output block size of the wrapped algorithm has changed"),
               std::string::npos);
    // Detach first, so that the wrapper holds no pointer to a deleted algorithm when its own
    // destructor runs.
    wrapper.setAlgorithm (nullptr, false);
    delete wrapped;
}

TEST (PushWrapper, EmptyBlocksTouchNothing)
{
    PushWrapper wrapper ("push");
    auto* wrapped = new BlockIdentity();
    wrapped->fixBlockSize (4);
    wrapper.setAlgorithm (wrapped, true);
    wrapper.prepare (pushParameters (SurroundChannelLayout::Stereo, 8, false), true);
    Block storage;
    allocateBlock (storage, SurroundChannelLayout::Stereo, 8);
    for (int i = 0; i < 5; ++i)
    {
        const auto none = storage.getSection (0, 0);
        auto noneOut = storage.getSection (0, 0);
        wrapper.process (none, noneOut);
    }
    EXPECT_EQ (wrapped->processCount, 0);
    // The output must begin as after a fresh prepare, with 4 zeros and then sample 0, so the empty
    // blocks may not have moved the stream.
    pushAndCheck (wrapper, SurroundChannelLayout::Stereo, { 8, 8, 8 }, 4);
}

TEST (PushWrapper, ProcessAndResetAllocateNothing)
{
    PushWrapper wrapper ("push");
    auto* wrapped = new BlockIdentity();
    wrapped->fixBlockSize (64);
    wrapper.setAlgorithm (wrapped, true);
    wrapper.prepare (pushParameters (SurroundChannelLayout::Stereo, 100, false), true);
    Block input, output;
    allocateBlock (input, SurroundChannelLayout::Stereo, 100);
    allocateBlock (output, SurroundChannelLayout::Stereo, 100);
    // The buffers are made before the guarded block, which then cuts sections, processes and
    // resets. The lengths include 0, 1 and the maximum of 100.
    EXPECT_NO_ALLOCATION ({
        for (int length : { 100, 37, 0, 64, 99, 1 })
        {
            const auto in = input.getSection (0, length);
            auto out = output.getSection (0, length);
            wrapper.process (in, out);
        }
        wrapper.resetRecursive();
    });
    // Keeps the test from passing on buffering alone: the 301 samples fill four blocks of 64, so
    // the wrapped algorithm must have run.
    EXPECT_GT (wrapped->processCount, 0);
}
} // namespace
