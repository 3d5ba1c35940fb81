/*
 * Checks that the pull wrapper delivers a stream whose first output sample is the first input
 * sample, for several wrapped block sizes. The caller asks how much input the next call wants,
 * supplies that much and receives one output block. The first call after prepare or reset takes
 * extra input equal to the latency; later calls take as much as they give. Chain keeps running
 * input and output positions, so one stream can be followed through a block size change.
 */
#include "AllocationGuard.h"
#include "ExceptionText.h"
#include "StreamingTestAlgorithms.h"

#include "dsp/framework/PullWrapper.h"
#include "dsp/framework/SurroundChannelLayout.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace velmora;
using namespace velmora::streamingtest;
using velmora::test::textOf;
namespace AE = velmora::AlgorithmExceptions;

Parameters pullParameters (int maxOutputBlockSize)
{
    Parameters parameters;
    parameters.set ("channelLayout", LayoutRef (SurroundChannelLayout::Stereo));
    parameters.set ("maxOutputBlockSize", maxOutputBlockSize);
    return parameters;
}

// Starting at t + 1 keeps sample 0 from being zero, so silence cannot pass for signal. The factor
// -0.5 makes swapped channels visible, and the values stay exact in float for these short streams,
// which allows ASSERT_EQ.
float signalAt (int channel, long t) { return static_cast<float> (t + 1) * (channel == 0 ? 1.0f : -0.5f); }

/** An identity on stereo blocks of `blockSize` frames (0: any length). */
BlockIdentity* stereoIdentity (int blockSize)
{
    // Ownership goes to the wrapper: setAlgorithm is called with true and the tests do not delete
    // the pointer.
    auto* identity = new BlockIdentity();
    const auto frames = blockSize > 0 ? NumElementsSpecification (blockSize) : NumElementsSpecification();
    identity->inputRequirement = Specification<Block> (SurroundChannelLayout::Stereo, frames);
    identity->outputRequirement = Specification<Block> (SurroundChannelLayout::Stereo, frames);
    return identity;
}

/** A wrapper around an identity of fixed block size `wrappedBlockSize` (0: any size), prepared with reset. */
struct Chain
{
    explicit Chain (int wrappedBlockSize, int maxOutputBlockSize) : wrapper ("pull")
    {
        wrapper.setAlgorithm (stereoIdentity (wrappedBlockSize), true);
        wrapper.prepare (pullParameters (maxOutputBlockSize), true);
    }

    /** Pulls `numCalls` blocks and checks that output sample n equals input sample n. */
    void pullAndCheck (int numCalls)
    {
        // Storage is sized for the largest request, the one with the pre-roll. With a wrapped
        // block of 48 and an output block of 128 that is 176 frames, of which later calls use 128.
        const int maxLength = wrapper.getMaxInputRequirements().elements.getFixedNumElements();
        Block inputStorage, outputStorage;
        allocateBlock (inputStorage, SurroundChannelLayout::Stereo, maxLength);
        allocateBlock (outputStorage, SurroundChannelLayout::Stereo, wrapper.getMaxOutputBlockSize());
        for (int call = 0; call < numCalls; ++call)
        {
            const int inLength = wrapper.getInputRequirements().elements.getFixedNumElements();
            const int outLength = wrapper.getOutputBlockSize();
            const auto input = inputStorage.getSection (0, inLength);
            auto output = outputStorage.getSection (0, outLength);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < inLength; ++i)
                    input.getChannel (c).data[i] = signalAt (c, inputTime + i);
            EXPECT_NO_ALLOCATION (wrapper.process (input, output));
            inputTime += inLength;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < outLength; ++i)
                    ASSERT_EQ (output.getChannel (c).data[i], signalAt (c, outputTime + i))
                        << "call " << call << ", channel " << c << ", sample " << outputTime + i;
            outputTime += outLength;
        }
    }

    PullWrapper wrapper;
    // Samples fed so far, kept between calls of pullAndCheck. After the first pull this runs ahead
    // of outputTime by the latency, and a test that resets the wrapper must set both to 0.
    long inputTime = 0;
    long outputTime = 0;
};

TEST (PullWrapper, StreamComesOutWithTheLatencyRemoved)
{
    struct Case
    {
        int wrappedBlockSize, outputBlockSize, expectedLatency;
    };
    // Latency 0; latency below the block size; latency 2 × block + 5; latency of several blocks plus a rest.
    const Case cases[] = { { 0, 32, 0 }, { 64, 256, 64 }, { 25, 10, 25 }, { 512, 100, 512 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "wrapped block " << c.wrappedBlockSize << ", output " << c.outputBlockSize);
        Chain chain (c.wrappedBlockSize, c.outputBlockSize);
        EXPECT_EQ (chain.wrapper.getInputRequirements().elements.getFixedNumElements(),
                   c.expectedLatency + c.outputBlockSize);
        chain.pullAndCheck (12);
        // For a latency of 25 and an output block of 10, the first call takes 35 frames and the
        // next ones 10. The maximum keeps the larger figure, so buffers sized from it also fit the
        // first call after a reset.
        EXPECT_EQ (chain.wrapper.getInputRequirements().elements.getFixedNumElements(), c.outputBlockSize);
        EXPECT_EQ (chain.wrapper.getMaxInputRequirements().elements.getFixedNumElements(),
                   c.expectedLatency + c.outputBlockSize);
        // The extra input was taken up front, so no delay is left to report.
        EXPECT_EQ (AlgorithmExtensions::getLatencyOf (chain.wrapper), 0);
    }
}

TEST (PullWrapper, ResetRearmsThePreRollAndBlockSizeChangesApply)
{
    Chain chain (48, 128);
    chain.pullAndCheck (3);
    EXPECT_FALSE (chain.wrapper.isPreRollPending());

    // The change comes mid-stream: 432 samples went in and 384 came out, and the lead of 48 has to
    // carry over without a second pre-roll.
    ASSERT_TRUE (chain.wrapper.setProcessParameter ("outputBlockSize", any (20)).isValid());
    EXPECT_EQ (chain.wrapper.getInputRequirements().elements.getFixedNumElements(), 20);
    EXPECT_EQ (chain.wrapper.getOutputRequirements().elements.getFixedNumElements(), 20);
    chain.pullAndCheck (9);

    chain.wrapper.resetRecursive();
    EXPECT_TRUE (chain.wrapper.isPreRollPending());
    // The block size of 20 outlives the reset; it does not return to the 128 given to prepare.
    EXPECT_EQ (chain.wrapper.getInputRequirements().elements.getFixedNumElements(), 48 + 20);
    chain.inputTime = chain.outputTime = 0;
    chain.pullAndCheck (5);
}

TEST (PullWrapper, RefusesOutputBlockSizesOutsideOneToMaximum)
{
    Chain chain (16, 64);
    // 65 is just above the maximum. A refused value has to leave the size in force untouched.
    for (const int bad : { 0, -3, 65 })
    {
        const auto result = chain.wrapper.setProcessParameter ("outputBlockSize", any (bad));
        EXPECT_FALSE (result.isValid()) << bad;
        EXPECT_EQ (chain.wrapper.getOutputBlockSize(), 64);
    }
    EXPECT_TRUE (chain.wrapper.setProcessParameter ("outputBlockSize", any (1)).isValid());
    EXPECT_TRUE (chain.wrapper.setProcessParameter ("outputBlockSize", any (64)).isValid());
    EXPECT_FALSE (chain.wrapper.setProcessParameter ("somethingElse", any (1)).isValid());
}

TEST (PullWrapper, ReportsPrepareAndProcessFailures)
{
    PullWrapper unset ("pull");
    EXPECT_EQ (textOf<AE::InvalidState> ([&] { (void) unset.getInputRequirements(); }),
               "[PushWrapper] Instance is in an invalid state: no algorithm was set");
    EXPECT_NE (textOf<AE::CannotPrepare> ([&] { unset.prepare (pullParameters (64), true); }).find ("No algorithm was set"),
               std::string::npos);

    PullWrapper wrapper ("pull");
    wrapper.setAlgorithm (stereoIdentity (0), true);
    const auto missing = textOf<AE::CannotPrepare> ([&] { wrapper.prepare ({}, true); });
    EXPECT_NE (missing.find ("Missing required parameter: channelLayout"), std::string::npos) << missing;
    EXPECT_NE (missing.find ("Missing required parameter: maxOutputBlockSize"), std::string::npos) << missing;
    const auto zero = textOf<AE::CannotPrepare> ([&] { wrapper.prepare (pullParameters (0), true); });
    EXPECT_NE (zero.find ("> 0"), std::string::npos) << zero;

    wrapper.prepare (pullParameters (32), true);
    Block input, output;
    // One frame short of the 32 wanted here, since an identity that takes any length adds no
    // pre-roll.
    allocateBlock (input, SurroundChannelLayout::Stereo, 31);
    allocateBlock (output, SurroundChannelLayout::Stereo, 32);
    EXPECT_NE (textOf<AE::CannotProcess> ([&] { wrapper.process (input, output); }).find ("invalid input"),
               std::string::npos);
}
} // namespace
