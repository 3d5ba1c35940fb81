#include "EngineTestSupport.h"

#include "AllocationGuard.h"
#include "LockGuard.h"
#include "TestSignals.h"
#include "dsp/framework/SpatialDemixAlgorithm.h"
#include "engine/AlignmentDelay.h"
#include "engine/FocusProcessor.h"
#include "engine/LatencySwitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace velmora::Lirado
{
namespace
{
using test::testSampleRate;

struct Stereo
{
    std::vector<float> left, right;
};

Stereo makeNoiseStereo (std::size_t numFrames)
{
    return { lirado::test::makeNoise (5201, numFrames, 0.3f), lirado::test::makeNoise (5202, numFrames, 0.3f) };
}

/** Runs `input` through the processor in blocks whose lengths cycle through `blockSizes`. */
Stereo render (FocusProcessor& focus, const Stereo& input, const std::vector<int>& blockSizes, bool bypassed,
               bool checkAllocation = false)
{
    Stereo output { std::vector<float> (input.left.size()), std::vector<float> (input.left.size()) };
    const int largest = *std::max_element (blockSizes.begin(), blockSizes.end());
    juce::AudioBuffer<float> storage (2, largest);
    juce::MidiBuffer midi;
    std::size_t start = 0;

    for (std::size_t i = 0;; ++i)
    {
        const auto length = static_cast<std::size_t> (blockSizes[i % blockSizes.size()]);

        if (start + length > input.left.size())
            break;

        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, static_cast<int> (length));
        block.copyFrom (0, 0, input.left.data() + start, static_cast<int> (length));
        block.copyFrom (1, 0, input.right.data() + start, static_cast<int> (length));

        if (checkAllocation)
        {
            if (bypassed)
                EXPECT_NO_ALLOCATION (focus.processBlockBypassed (block, midi));
            else
                EXPECT_NO_ALLOCATION (focus.processBlock (block, midi));
        }
        else if (bypassed)
            focus.processBlockBypassed (block, midi);
        else
            focus.processBlock (block, midi);

        std::copy (block.getReadPointer (0), block.getReadPointer (0) + length, output.left.begin() + static_cast<std::ptrdiff_t> (start));
        std::copy (block.getReadPointer (1), block.getReadPointer (1) + length, output.right.begin() + static_cast<std::ptrdiff_t> (start));
        start += length;
    }

    output.left.resize (start);
    output.right.resize (start);
    return output;
}

/** Error of `output` against `input` delayed by `latency` frames, relative to the input's energy, in dB
    (both channels, frames from `latency` on). */
double delayedDifferenceDb (const Stereo& input, const Stereo& output, int latency)
{
    double error = 0.0, energy = 0.0;

    for (std::size_t i = static_cast<std::size_t> (latency); i < output.left.size(); ++i)
    {
        const auto j = i - static_cast<std::size_t> (latency);
        error += std::pow (output.left[i] - input.left[j], 2.0) + std::pow (output.right[i] - input.right[j], 2.0);
        energy += std::pow (input.left[j], 2.0) + std::pow (input.right[j], 2.0);
    }

    return 10.0 * std::log10 (std::max (error, 1.0e-30) / energy);
}

double rmsDb (const std::vector<float>& samples, std::size_t start)
{
    return 20.0 * std::log10 (lirado::test::measureRms ({ samples.begin() + static_cast<std::ptrdiff_t> (start), samples.end() }));
}

TEST (FocusProcessor, NameParametersAndTheirOrder)
{
    FocusProcessor focus;
    EXPECT_EQ (focus.getName(), "Focus");
    EXPECT_EQ (focus.getFirstSeparationParameter().getParameterID(), "AzimuthLeft");
    EXPECT_EQ (focus.getSecondSeparationParameter().getParameterID(), "AzimuthRight");
    EXPECT_EQ (focus.getThirdSeparationParameter().getParameterID(), "FreqHigh");
    EXPECT_EQ (focus.getFourthSeparationParameter().getParameterID(), "FreqLow");
    EXPECT_EQ (focus.getFifthSeparationParameter().getParameterID(), "Invert");
    EXPECT_EQ (focus.getFirstSeparationParameter().getName (64), "AzimuthRangeLeft");
    EXPECT_EQ (focus.getThirdSeparationParameter().getName (64), "FrequenceRangeHigh");
    EXPECT_FLOAT_EQ (focus.getFirstSeparationParameter().get(), -1.0f);
    EXPECT_FLOAT_EQ (focus.getSecondSeparationParameter().get(), 1.0f);
    EXPECT_FLOAT_EQ (focus.getThirdSeparationParameter().get(), 20000.0f);
    EXPECT_FLOAT_EQ (focus.getFourthSeparationParameter().get(), 0.0f);
    EXPECT_FALSE (focus.getFifthSeparationParameter().get());
    EXPECT_FALSE (focus.isSeparationPrepared());
}

// An empty frequency range selects everything: the input comes out delayed by the reported latency,
// whatever the azimuth and invert settings; the bypassed path delays it by the same latency. Blocks
// shorter than the prepared size keep the alignment in both paths.
TEST (FocusProcessor, EmptyRangeAndBypassGiveTheInputDelayedByTheLatency)
{
    const auto input = makeNoiseStereo (static_cast<std::size_t> (testSampleRate));

    struct Case
    {
        const char* name;
        bool bypassed;
        std::vector<int> blockSizes;
    };

    for (const auto& c : { Case { "processed", false, { 512 } }, Case { "bypassed", true, { 512 } },
                           Case { "processed, short blocks", false, { 512, 300, 512, 17 } },
                           Case { "bypassed, short blocks", true, { 512, 300, 512, 17 } } })
    {
        SCOPED_TRACE (c.name);
        FocusProcessor focus;
        focus.getFourthSeparationParameter() = 5000.0f;
        focus.getThirdSeparationParameter() = 5000.0f;
        focus.getFirstSeparationParameter() = 0.5f;
        focus.getSecondSeparationParameter() = 0.6f;
        focus.getFifthSeparationParameter() = true;
        focus.prepareToPlay (testSampleRate, 512);

        const int latency = focus.getLatencySamples();
        EXPECT_GT (latency, 0);
        const auto output = render (focus, input, c.blockSizes, c.bypassed);
        EXPECT_LT (delayedDifferenceDb (input, output, latency), -60.0);

        // The display shows every bin as selected.
        std::vector<FocusPoint> points;
        ASSERT_TRUE (focus.copyFocusData (points));
        if (! c.bypassed)
        {
            EXPECT_TRUE (std::all_of (points.begin(), points.end(), [] (const auto& p) { return p.isInSelection; }));
        }
    }
}

// A hard-left 300 Hz tone and a hard-right 2 kHz tone with the azimuth range -1 .. 0: the left tone stays,
// the right one is lowered by 20 dB; inverted, the reverse.
TEST (FocusProcessor, AzimuthSelectionKeepsOneSideAndLowersTheOther)
{
    const auto numFrames = static_cast<std::size_t> (2.0 * testSampleRate);
    const Stereo input { lirado::test::makeSine (300.0, testSampleRate, numFrames, 0.5f),
                         lirado::test::makeSine (2000.0, testSampleRate, numFrames, 0.5f) };
    const double inputDb = rmsDb (input.left, 0);

    for (const bool inverted : { false, true })
    {
        SCOPED_TRACE (inverted ? "inverted" : "not inverted");
        FocusProcessor focus;
        focus.getFirstSeparationParameter() = -1.0f;
        focus.getSecondSeparationParameter() = 0.0f;
        focus.getFifthSeparationParameter() = inverted;
        focus.prepareToPlay (testSampleRate, 512);
        const auto output = render (focus, input, { 512 }, false);

        const auto settled = static_cast<std::size_t> (focus.getLatencySamples() + 8192);
        const double leftChange = rmsDb (output.left, settled) - inputDb;
        const double rightChange = rmsDb (output.right, settled) - inputDb;

        if (! inverted)
        {
            EXPECT_NEAR (leftChange, 0.0, 1.0);
            EXPECT_NEAR (rightChange, -20.0, 3.0);
        }
        else
        {
            EXPECT_NEAR (rightChange, 0.0, 1.0);
            EXPECT_LT (leftChange, -20.0);
        }
    }
}

// FreqHigh 20000 Hz at 32 kHz ends the range at 16000 Hz: the whole band passes (a range beyond half the
// sample rate would be refused by the separation).
TEST (FocusProcessor, FrequencyRangeEndsAtHalfTheSampleRate)
{
    const double rate = 32000.0;
    FocusProcessor focus;
    focus.getFirstSeparationParameter() = -1.0f;
    focus.getSecondSeparationParameter() = 1.0f;
    focus.prepareToPlay (rate, 512);

    // Centred tones up to 15 kHz: inside the selection, so they pass unchanged.
    const auto numFrames = static_cast<std::size_t> (rate);
    Stereo input { std::vector<float> (numFrames), {} };
    for (const double hz : { 110.0, 1000.0, 15000.0 })
    {
        const auto tone = lirado::test::makeSine (hz, rate, numFrames, 0.2f);
        for (std::size_t i = 0; i < numFrames; ++i)
            input.left[i] += tone[i];
    }
    input.right = input.left;
    const auto output = render (focus, input, { 512 }, false);
    EXPECT_LT (delayedDifferenceDb (input, output, focus.getLatencySamples()), -60.0);

    std::vector<FocusPoint> points;
    ASSERT_TRUE (focus.copyFocusData (points));
    ASSERT_EQ (points.size(), static_cast<std::size_t> (SpatialDemixAlgorithm::getFftLengthFor (32000.0f) / 2 + 1));
    EXPECT_DOUBLE_EQ (points.back().frequency.getHz(), 16000.0);
}

// updateLatency before the graph prepares the node reports the latency of a prepared node and leaves it
// unprepared.
TEST (FocusProcessor, UpdateLatencyBeforePrepareLeavesTheNodeUnprepared)
{
    FocusProcessor prepared;
    prepared.prepareToPlay (testSampleRate, 512);

    FocusProcessor focus;
    focus.updateLatency (testSampleRate, 512);
    EXPECT_EQ (focus.getLatencySamples(), prepared.getLatencySamples());
    EXPECT_GT (focus.getLatencySamples(), 0);
    EXPECT_FALSE (focus.isSeparationPrepared());

    // Prepared afterwards it works as usual.
    focus.prepareToPlay (testSampleRate, 512);
    EXPECT_TRUE (focus.isSeparationPrepared());
    EXPECT_EQ (focus.getLatencySamples(), prepared.getLatencySamples());
}

// The display points describe the last block; while the audio thread holds their lock, copyFocusData
// returns false at once and leaves the destination as it was.
TEST (FocusProcessor, CopyFocusDataNeverWaits)
{
    FocusProcessor focus;
    focus.getFirstSeparationParameter() = -1.0f;
    focus.getSecondSeparationParameter() = 0.0f;
    focus.prepareToPlay (testSampleRate, 512);
    const auto numFrames = static_cast<std::size_t> (testSampleRate);
    const Stereo input { lirado::test::makeSine (1000.0, testSampleRate, numFrames, 0.5f), std::vector<float> (numFrames) };
    (void) render (focus, input, { 512 }, false);

    std::vector<FocusPoint> points;
    ASSERT_TRUE (focus.copyFocusData (points));
    const auto loudest = std::max_element (points.begin(), points.end(),
                                           [] (const auto& a, const auto& b) { return a.amplitude < b.amplitude; });
    EXPECT_NEAR (loudest->frequency.getHz(), 1000.0, 15.0);
    EXPECT_NEAR (loudest->azimuth, -1.0f, 0.01f);
    EXPECT_TRUE (loudest->isInSelection);

    std::atomic<bool> held { false }, release { false };
    std::thread holder ([&] {
        const juce::ScopedLock lock (focus.getDisplayLock());
        held = true;
        for (int i = 0; i < 10000000 && ! release; ++i)
            std::this_thread::yield();
    });

    for (int i = 0; i < 10000000 && ! held; ++i)
        std::this_thread::yield();
    ASSERT_TRUE (held);

    std::vector<FocusPoint> untouched (3);
    untouched[1].amplitude = 7.0f;
    EXPECT_FALSE (focus.copyFocusData (untouched));
    EXPECT_EQ (untouched.size(), 3u);
    EXPECT_EQ (untouched[1].amplitude, 7.0f);

    release = true;
    holder.join();
    EXPECT_TRUE (focus.copyFocusData (untouched));
    EXPECT_EQ (untouched.size(), points.size());
}

// No allocation on the audio thread from the first block, processed and bypassed, with short blocks.
TEST (FocusProcessor, ProcessingDoesNotAllocate)
{
    const auto input = makeNoiseStereo (static_cast<std::size_t> (testSampleRate / 2));

    for (const bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "processed");
        FocusProcessor focus;
        focus.getFirstSeparationParameter() = -0.5f;
        focus.getSecondSeparationParameter() = 0.5f;
        focus.getFourthSeparationParameter() = 200.0f;
        focus.getThirdSeparationParameter() = 3000.0f;
        focus.prepareToPlay (testSampleRate, 512);
        (void) render (focus, input, { 512, 100 }, bypassed, true);
    }
}
// In the graph the focus and the chains' alignment delays follow a shared switch: through a switch on, its
// warm-up and crossfade, and a switch off, neither allocates nor takes a lock it could wait on.
TEST (FocusProcessor, SwitchingNeitherAllocatesNorLocks)
{
    const auto input = makeNoiseStereo (static_cast<std::size_t> (testSampleRate));
    LatencySwitch latencySwitch;
    FocusProcessor focus;
    focus.setLatencySwitch (&latencySwitch);
    focus.prepareToPlay (testSampleRate, 512);
    EXPECT_EQ (focus.getLatencySamples(), 0);
    AlignmentDelay alignment;
    alignment.setLatencySwitch (&latencySwitch, focus.getSeparationLatencySamples());
    alignment.prepareToPlay (testSampleRate, 512);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    std::int64_t frame = 0;
    const auto process = [&] (int numBlocks)
    {
        for (int k = 0; k < numBlocks; ++k)
        {
            const auto start = static_cast<std::size_t> (frame) % (input.left.size() - 512);
            block.copyFrom (0, 0, input.left.data() + start, 512);
            block.copyFrom (1, 0, input.right.data() + start, 512);
            latencySwitch.beginBlock (frame);
            focus.processBlock (block, midi);
            alignment.processBlock (block, midi);
            frame += 512;
        }
    };

    process (2);
    focus.setActive (true);
    const int blocksToSettle = (focus.getWarmUpFrames() + LatencySwitch::fadeFrames) / 512 + 2;
    EXPECT_NO_ALLOCATION (EXPECT_NO_LOCK (process (blocksToSettle)));
    EXPECT_EQ (focus.getAudibleLatencySamples(), focus.getSeparationLatencySamples());
    focus.setActive (false);
    EXPECT_NO_ALLOCATION (EXPECT_NO_LOCK (process (4)));
    EXPECT_EQ (focus.getAudibleLatencySamples(), 0);
}
} // namespace
} // namespace velmora::Lirado
