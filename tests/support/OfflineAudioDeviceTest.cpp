/*
 * Opens offline devices and checks the rate and block size they settle on, the samples they render
 * and the errors they report. In most tests the device belongs to a juce::AudioDeviceManager,
 * which starts it on opening; a callback added to the manager is then told of the start, receives
 * the blocks and gets its stop notice on removal. Two callbacks act as probes: one keeps plain
 * fields because its blocks are rendered on the test's own thread, the other keeps atomics because
 * a rendering thread writes them.
 */
#include "MessagePump.h"
#include "OfflineAudioDevice.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace lirado::test;

namespace
{
/** Copies input channel 0 to every output scaled by `gain` and remembers what the device told it. */
struct GainCallback final : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        // Each output sample is written even without inputs, so nothing left in the buffer can
        // reach the recording.
        for (int channel = 0; channel < numOutputs; ++channel)
            for (int i = 0; i < numSamples; ++i)
                outputs[channel][i] = numInputs > 0 ? inputs[0][i] * gain : 0.0f;

        blockSizes.add (numSamples);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        startedRate = device->getCurrentSampleRate();
        startedBlockSize = device->getCurrentBufferSizeSamples();
    }

    void audioDeviceStopped() override { ++stopCount; }

    float gain = 0.5f;
    double startedRate = 0.0;
    int startedBlockSize = 0;
    int stopCount = 0;
    juce::Array<int> blockSizes;
};
} // namespace

TEST (OfflineAudioDevice, OpensThroughTheDeviceManagerAtTheChosenRateAndBlockSize)
{
    struct Case
    {
        double rate;
        int blockSize;
        double expectedRate;
        int expectedBlockSize;
    };

    // The default description offers each of these rates and sizes, so each request must come back
    // unchanged; 441 covers a block size that is not a power of two.
    for (const auto& c : { Case { 48000.0, 512, 48000.0, 512 }, Case { 44100.0, 441, 44100.0, 441 },
                           Case { 88200.0, 2048, 88200.0, 2048 }, Case { 96000.0, 64, 96000.0, 64 } })
    {
        // Each case gets a manager of its own, since openOfflineDevice adds another device type to
        // the one it is given.
        juce::AudioDeviceManager manager;
        ASSERT_EQ (openOfflineDevice (manager, c.rate, c.blockSize), "");
        auto* device = getOfflineDevice (manager);
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getCurrentSampleRate(), c.expectedRate);
        EXPECT_EQ (device->getCurrentBufferSizeSamples(), c.expectedBlockSize);
        EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 2);
        EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    }
}

TEST (OfflineAudioDevice, RendersBlocksThroughTheCallbacksWithTheGeneratedInput)
{
    juce::AudioDeviceManager manager;
    ASSERT_EQ (openOfflineDevice (manager, 48000.0, 256), "");
    auto* device = getOfflineDevice (manager);
    ASSERT_NE (device, nullptr);

    GainCallback callback;
    manager.addAudioCallback (&callback);
    EXPECT_EQ (callback.startedRate, 48000.0);
    EXPECT_EQ (callback.startedBlockSize, 256);

    // The input counts frames since the start, so the recording shows that no block was lost or repeated.
    device->setInputGenerator ([] (juce::AudioBuffer<float>& block, juce::int64 startFrame) {
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (channel, i, static_cast<float> (startFrame + i));
    });

    // Only whole blocks are rendered: 1000 frames at 256 a block take 4 blocks, hence 1024 frames.
    ASSERT_TRUE (device->renderFrames (1000));
    EXPECT_EQ (device->getRenderedFrames(), 1024);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto recorded = device->getRecordedChannel (channel);
        ASSERT_EQ (recorded.size(), 1024u);

        // Frame 300 is sample 44 of the second block: the generator writes 256 + 44 = 300 and the
        // gain makes it 150. Floats hold these whole and half numbers exactly, so the comparison
        // needs no tolerance.
        for (std::size_t i = 0; i < recorded.size(); ++i)
            ASSERT_EQ (recorded[i], 0.5f * static_cast<float> (i)) << "frame " << i;
    }

    // The last block is not cut down to the 232 frames that were still wanted after three blocks.
    for (const auto size : callback.blockSizes)
        EXPECT_EQ (size, 256);

    manager.removeAudioCallback (&callback);
    EXPECT_EQ (callback.stopCount, 1);
}

TEST (OfflineAudioDevice, AnOpenErrorReachesTheDeviceManager)
{
    OfflineDeviceDescription broken;
    broken.name = "Broken";
    broken.openError = "The device is busy";

    juce::AudioDeviceManager manager;
    EXPECT_EQ (openOfflineDevice (manager, 48000.0, 512, { broken }), "The device is busy");
    EXPECT_EQ (getOfflineDevice (manager), nullptr);
}

TEST (OfflineAudioDevice, OffersItsDevicesByName)
{
    OfflineDeviceDescription first, second;
    first.name = "First";
    second.name = "Second";
    // With 22050 as its only rate, the device must end up there although 48000 is requested, and
    // opening still counts as a success.
    second.sampleRates = { 22050.0 };

    juce::AudioDeviceManager manager;
    ASSERT_EQ (openOfflineDevice (manager, 48000.0, 512, { first, second }, "Second"), "");
    auto* device = getOfflineDevice (manager);
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "Second");
    EXPECT_EQ (device->getCurrentSampleRate(), 22050.0);
    EXPECT_EQ (manager.getCurrentDeviceTypeObject()->getDeviceNames(), juce::StringArray ({ "First", "Second" }));
}

TEST (OfflineAudioDevice, RendersNothingWhenNotStarted)
{
    // The device is used without a manager here, because a manager would start it as part of
    // opening it.
    OfflineAudioDevice device (OfflineDeviceDescription {}, OfflineAudioDeviceType::typeName);
    EXPECT_FALSE (device.renderBlocks (1));
    // The channel arguments are bit masks: 3 sets bits 0 and 1, which selects both inputs and both
    // outputs. Opening alone gives the device no callback, so rendering still has to be refused.
    EXPECT_EQ (device.open (3, 3, 44100.0, 512), "");
    EXPECT_FALSE (device.renderBlocks (1));
}

namespace
{
/** Counts frames and notes the thread that renders them. */
struct ThreadNotingCallback final : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int channel = 0; channel < numOutputs; ++channel)
            juce::FloatVectorOperations::fill (outputs[channel], 0.25f, numSamples);

        // The thread is stored before the frame count grows, so a test that has seen frames also
        // finds the thread set.
        renderThread = juce::Thread::getCurrentThreadId();
        frames += numSamples;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override { ++stopCount; }

    std::atomic<juce::Thread::ThreadID> renderThread { nullptr };
    std::atomic<juce::int64> frames { 0 };
    std::atomic<int> stopCount { 0 };
};
} // namespace

TEST (OfflineAudioDevice, RendersOnAThreadOfItsOwnAtTheWallClocksPaceUntilHalted)
{
    OfflineDeviceDescription description;
    description.renderOnRealTimeThread = true;
    juce::AudioDeviceManager manager;
    ASSERT_EQ (openOfflineDevice (manager, 48000.0, 480, { description }), "");
    auto* device = getOfflineDevice (manager);
    ASSERT_NE (device, nullptr);

    ThreadNotingCallback callback;
    // The clock is read before the callback is added, so the measured time covers each block that
    // the callback counts.
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    manager.addAudioCallback (&callback);
    // 24000 frames are 50 blocks of 480, about half a second; the 10 s limit only leaves room for
    // a loaded machine.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return callback.frames >= 24000; }, 10000));
    const double elapsedMs = juce::Time::getMillisecondCounterHiRes() - startMs;

    // Half a second of audio never comes sooner than the first block's due time plus 49 blocks of 10 ms.
    EXPECT_GE (elapsedMs, 490.0 - 15.0);
    EXPECT_NE (callback.renderThread.load(), juce::Thread::getCurrentThreadId());
    EXPECT_NE (callback.renderThread.load(), nullptr);
    EXPECT_FALSE (device->startRealTimeRendering()) << "one rendering thread at a time";

    // A halted device tells nobody: it still plays, but no block comes any more.
    device->haltRealTimeRendering();
    // The count is taken after halting, so blocks delivered up to then belong to the baseline. A
    // thread still running would add about ten blocks in the 100 ms that follow.
    const auto framesWhenHalted = callback.frames.load();
    pumpMessagesFor (100);
    EXPECT_EQ (callback.frames.load(), framesWhenHalted);
    EXPECT_TRUE (device->isPlaying());
    EXPECT_EQ (callback.stopCount, 0);

    // Rendering on demand still works, and stopping ends it with one notice.
    EXPECT_TRUE (device->renderBlocks (2));
    // Two blocks of 480 frames make the 960, rendered by the calling thread now that the device's
    // own has ended.
    EXPECT_EQ (callback.frames.load(), framesWhenHalted + 960);
    manager.removeAudioCallback (&callback);
    EXPECT_EQ (callback.stopCount, 1);
}
