/*
 * Checks that cutting a signal into overlapping windowed blocks and adding them up again returns
 * the input, delayed by the latency the wrapper reports. wolaParameters fills the settings for
 * prepare, which comes before process, and BlockIdentity serves as the wrapped algorithm. noiseAt
 * computes a sample from its channel and time, so runHops can compare the output with a past input
 * without storing it. Further tests cover refused settings, window sums of zero, the list of
 * children, ownership of the wrapped algorithm and processing without allocation.
 */
#include "AllocationGuard.h"
#include "StreamingTestAlgorithms.h"

#include "dsp/framework/AlgorithmUtils.h"
#include "dsp/framework/PushWrapper.h"
#include "dsp/framework/SurroundChannelLayout.h"
#include "dsp/framework/WeightedOverlapAddWrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace velmora;
using namespace velmora::streamingtest;
namespace AE = velmora::AlgorithmExceptions;

// The hop is the number of samples per process call, the block the length of the windows. Values
// are passed on unchecked, because the refusal test relies on prepare to reject them.
Parameters wolaParameters (const MultiChannelLayout& layout, int blockSize, int hopSize, WindowFunction analysis,
                           WindowFunction synthesis)
{
    Parameters parameters;
    parameters.set ("channelLayout", LayoutRef (layout));
    parameters.set ("blockSize", blockSize);
    parameters.set ("hopSize", hopSize);
    parameters.set ("analysisWindow", analysis);
    parameters.set ("synthesisWindow", synthesis);
    return parameters;
}

// Mixing the channel into the hash gives the channels different noise, so swapped channels show up
// as a deviation.
float noiseAt (int channel, long t)
{
    // A fixed pseudo-random signal that any call can recompute.
    std::uint32_t x = static_cast<std::uint32_t> (t * 2654435761u) ^ static_cast<std::uint32_t> (channel * 40503u + 17u);
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    // The remainder lies in 0 to 20000 and maps to -1 to 1: 0 gives -1, 10000 gives 0 and 20000
    // gives 1.
    return static_cast<float> (x % 20001u) / 10000.0f - 1.0f;
}

/** Runs hops of noise through the wrapper and returns the largest deviation of the output from the input
    `delayInSamples` earlier. */
double runHops (WeightedOverlapAddWrapper& wrapper, const MultiChannelLayout& layout, int hopSize, int numHops,
                int delayInSamples)
{
    Block input, output;
    allocateBlock (input, layout, hopSize);
    allocateBlock (output, layout, hopSize);
    double worst = 0.0;
    for (int hop = 0; hop < numHops; ++hop)
    {
        // Time restarts at 0 in each call of runHops, so the wrapper must be freshly prepared or
        // reset; otherwise the tail of an earlier run would count as a deviation.
        const long start = static_cast<long> (hop) * hopSize;
        for (int c = 0; c < layout.getNumChannels(); ++c)
            for (int i = 0; i < hopSize; ++i)
                input.getChannel (c).data[i] = noiseAt (c, start + i);
        wrapper.process (input, output);
        for (int c = 0; c < layout.getNumChannels(); ++c)
            for (int i = 0; i < hopSize; ++i)
            {
                // With a delay of 4, output sample 3 belongs to input sample -1 and must be
                // silent, while output sample 4 must equal input sample 0.
                const long source = start + i - delayInSamples;
                const double expected = source < 0 ? 0.0 : noiseAt (c, source);
                worst = std::max (worst, std::abs (output.getChannel (c).data[i] - expected));
            }
    }
    return worst;
}

// Has the signature of a window function, so it can be passed as analysis window to force the sum
// of the window products to 0.
void zeroWindow (Vector<float>& window)
{
    for (int i = 0; i < window.size; ++i)
        window.data[i] = 0.0f;
}

TEST (WeightedOverlapAdd, IdentityReproducesTheInputDelayedByTheLatency)
{
    struct Case
    {
        int blockSize, hopSize;
        WindowFunction analysis, synthesis;
    };
    // The windows of these cases do not simply add up to 1. With block 8 and hop 8 a sample lies
    // under a single Hann value, and with block 60 and hop 45 just 15 samples overlap, so the
    // input comes back only if the window weights are divided out again. The expected latencies
    // run from 0 for 8 and 8 to 512 for 1024 and 512.
    const Case cases[] = {
        { 8, 4, rectangularWindow, rectangularWindow }, { 8, 8, hannWindow, rectangularWindow },
        { 64, 32, hannWindow, hannWindow },             { 64, 16, hannWindow, hannWindow },
        { 60, 45, hannWindow, rectangularWindow },      { 1024, 512, hannWindow, hannWindow },
    };
    for (const auto& testCase : cases)
    {
        WeightedOverlapAddWrapper wrapper ("wola");
        wrapper.setAlgorithm (new BlockIdentity(), true);
        wrapper.prepare (wolaParameters (SurroundChannelLayout::Stereo, testCase.blockSize, testCase.hopSize,
                                         testCase.analysis, testCase.synthesis),
                         true);
        ASSERT_EQ (wrapper.getLatency(), testCase.blockSize - testCase.hopSize);
        EXPECT_LT (runHops (wrapper, SurroundChannelLayout::Stereo, testCase.hopSize, 40, wrapper.getLatency()), 1e-5)
            << "block " << testCase.blockSize << ", hop " << testCase.hopSize;

        // The second run expects silence before time 0 again, so it fails if the reset leaves old
        // samples in the overlap.
        wrapper.resetRecursive();
        EXPECT_LT (runHops (wrapper, SurroundChannelLayout::Stereo, testCase.hopSize, 5, wrapper.getLatency()), 1e-5);
    }
}

TEST (WeightedOverlapAdd, HannHalfHopThroughAVariablePushWrapperIsAPureDelay)
{
    const int blockSize = 64, hopSize = 32, maxPush = 50;
    const auto& layout = SurroundChannelLayout::Stereo;

    PushWrapper push ("push");
    auto* wola = new WeightedOverlapAddWrapper ("wola");
    wola->setAlgorithm (new BlockIdentity(), true);
    push.setAlgorithm (wola, true);

    auto parameters = wolaParameters (layout, blockSize, hopSize, hannWindow, hannWindow);
    // Upper limit for the length of a push; the loop below draws lengths from 0 to 50 and stays
    // within it.
    parameters.set ("fixedOrMaxInputAndOutputBlockSize", maxPush);
    push.prepare (parameters, true);
    // The push wrapper holds back one hop, the overlap-add one block minus one hop.
    ASSERT_EQ (push.getLatency(), hopSize + (blockSize - hopSize));

    std::mt19937 random (4205);
    Block inputStorage, outputStorage;
    allocateBlock (inputStorage, layout, maxPush);
    allocateBlock (outputStorage, layout, maxPush);
    const int latency = push.getLatency();
    long time = 0;
    double worst = 0.0;
    for (int call = 0; call < 400; ++call)
    {
        // Length 0 can occur too, so empty pushes must neither fail nor shift the signal.
        const int length = static_cast<int> (random() % (maxPush + 1));
        const auto input = inputStorage.getSection (0, length);
        auto output = outputStorage.getSection (0, length);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                input.getChannel (c).data[i] = noiseAt (c, time + i);
        push.process (input, output);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
            {
                const long source = time + i - latency;
                const double expected = source < 0 ? 0.0 : noiseAt (c, source);
                worst = std::max (worst, std::abs (output.getChannel (c).data[i] - expected));
            }
        time += length;
    }
    // Guards against a run too short to mean much: 400 pushes of about 25 samples give roughly
    // 10000.
    EXPECT_GT (time, 5000);
    EXPECT_LT (worst, 1e-5);
}

TEST (WeightedOverlapAdd, LatencyAddsTheWrappedAlgorithms)
{
    WeightedOverlapAddWrapper wrapper ("wola");
    // No algorithm is set and prepare has not run yet, so there is no latency to report.
    EXPECT_THROW ((void) wrapper.getLatency(), AE::InvalidState);
    auto* wrapped = new BlockIdentity();
    wrapped->latency = 100;
    wrapper.setAlgorithm (wrapped, true);
    wrapper.prepare (wolaParameters (SurroundChannelLayout::Mono, 16, 4, hannWindow, hannWindow), true);
    // The wrapped 100 samples plus block minus hop: 100 + (16 - 4) = 112. Seen from outside, the
    // wrapper takes and gives one hop of 4 samples, not a block of 16.
    EXPECT_EQ (wrapper.getLatency(), 112);
    EXPECT_EQ (wrapper.getOutputRequirements().elements.getFixedNumElements(), 4);
    EXPECT_EQ (wrapper.getInputRequirements().elements.getFixedNumElements(), 4);
}

TEST (WeightedOverlapAdd, PrepareRefusals)
{
    struct Case
    {
        bool withAlgorithm;
        int blockSize, hopSize, wrappedFrames;
        const char* fragment;
    };
    // One reason to refuse per row: no algorithm, a hop longer than the block, a hop of 0, and a
    // wrapped algorithm fixed to 16 frames while the block has 8. A wrappedFrames of 0 leaves the
    // frame count of the wrapped algorithm open.
    const Case cases[] = {
        { false, 8, 4, 0, "[WeightedOverlapAddWrapper] wola: no algorithm was set" },
        { true, 8, 9, 0, "hopSize (9) must not be greater than blockSize (8)" },
        { true, 8, 0, 0, "value: 0; violated condition: > 0" },
        { true, 8, 4, 16, "these specifications are not compatible" },
    };
    for (const auto& testCase : cases)
    {
        WeightedOverlapAddWrapper wrapper ("wola");
        if (testCase.withAlgorithm)
        {
            auto* wrapped = new BlockIdentity();
            if (testCase.wrappedFrames > 0)
                wrapped->fixBlockSize (testCase.wrappedFrames);
            wrapper.setAlgorithm (wrapped, true);
        }
        try
        {
            wrapper.prepare (wolaParameters (SurroundChannelLayout::Stereo, testCase.blockSize, testCase.hopSize,
                                             hannWindow, hannWindow),
                             true);
            // Reached when prepare accepts the settings; FAIL returns from the test, so later rows
            // do not run.
            FAIL() << testCase.fragment;
        }
        catch (const std::exception& error)
        {
            EXPECT_NE (std::string (error.what()).find (testCase.fragment), std::string::npos) << error.what();
        }
        EXPECT_FALSE (wrapper.isPrepared());
    }
}

TEST (WeightedOverlapAdd, ZeroWindowSumsGiveSilenceInsteadOfNaN)
{
    WeightedOverlapAddWrapper wrapper ("wola");
    wrapper.setAlgorithm (new BlockIdentity(), true);
    // Block and hop are equal, so the latency is 0 and the first call already gives finished
    // samples. Their window sum is 0, and a plain division 0 / 0 would give NaN.
    wrapper.prepare (wolaParameters (SurroundChannelLayout::Mono, 8, 8, zeroWindow, hannWindow), true);
    Block input, output;
    allocateBlock (input, SurroundChannelLayout::Mono, 8);
    allocateBlock (output, SurroundChannelLayout::Mono, 8);
    input.fill (1.0f);
    // The 7 makes sure that silence was really written and not just left over.
    output.fill (7.0f);
    wrapper.process (input, output);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (output.getChannel (0).data[i], 0.0f);
}

TEST (WeightedOverlapAdd, TreeDescriptionsNameTypeAndInstance)
{
    WeightedOverlapAddWrapper wrapper ("wola");
    auto* wrapped = new BlockIdentity ("inner");
    wrapper.setAlgorithm (wrapped, true);
    EXPECT_EQ (AlgorithmUtils::getDescription (wrapper), "[WeightedOverlapAddWrapper] wola");
    EXPECT_EQ (AlgorithmUtils::getDescription (wrapper.getHopping()), "[MultiMonoAlgorithmWrapper] hopping");
    EXPECT_EQ (AlgorithmUtils::getDescription (wrapper.getOverlapAdd()), "[MultiMonoAlgorithmWrapper] overlapAdd");

    std::vector<std::string> children;
    for (const auto* child : wrapper.getChildren())
        children.push_back (AlgorithmUtils::getDescription (*child));
    EXPECT_EQ (children, (std::vector<std::string> { "[MultiMonoAlgorithmWrapper] hopping", "[BlockIdentity] inner",
                                                      "[MultiMonoAlgorithmWrapper] overlapAdd" }));

    wrapper.prepare (wolaParameters (MultiChannelLayout::getDefault (2), 8, 4, hannWindow, hannWindow), true);
    ASSERT_EQ (wrapper.getHopping().getChildren().size(), 2u);
    // The first ten characters are the type and a space; the instance name after them is left
    // open.
    EXPECT_EQ (AlgorithmUtils::getDescription (*wrapper.getHopping().getChildren()[0]).substr (0, 10), "[Hopping] ");
}

TEST (WeightedOverlapAdd, ReplacingTheWrappedAlgorithmDeletesTheOwnedOne)
{
    // Declared before the wrapper and kept, so the counter outlives the objects that point to it.
    int destructions = 0;
    WeightedOverlapAddWrapper wrapper ("wola");
    auto* first = new BlockIdentity ("first");
    first->destructions = &destructions;
    wrapper.setAlgorithm (first, true);
    BlockIdentity kept ("kept");
    kept.destructions = &destructions;
    wrapper.setAlgorithm (&kept, false);
    EXPECT_EQ (destructions, 1);
    EXPECT_EQ (wrapper.getChildren().size(), 3u);
    // Clears the pointer to kept, which is destroyed before the wrapper because it was declared
    // later. The count stays at 1, since kept was passed without ownership.
    wrapper.setAlgorithm (nullptr, false);
    EXPECT_EQ (destructions, 1);
    EXPECT_EQ (wrapper.getChildren().size(), 2u);
}

TEST (WeightedOverlapAdd, ProcessAndResetAllocateNothing)
{
    WeightedOverlapAddWrapper wrapper ("wola");
    wrapper.setAlgorithm (new BlockIdentity(), true);
    // Preparation and the blocks stay outside the guarded part, where allocating is allowed.
    wrapper.prepare (wolaParameters (SurroundChannelLayout::Stereo, 256, 128, hannWindow, hannWindow), true);
    Block input, output;
    allocateBlock (input, SurroundChannelLayout::Stereo, 128);
    allocateBlock (output, SurroundChannelLayout::Stereo, 128);
    EXPECT_NO_ALLOCATION ({
        for (int i = 0; i < 20; ++i)
            wrapper.process (input, output);
        wrapper.resetRecursive();
    });
}
} // namespace
