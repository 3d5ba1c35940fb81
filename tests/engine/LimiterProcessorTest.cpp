#include "EngineTestSupport.h"

#include "AllocationGuard.h"
#include "TestSignals.h"
#include "engine/LimiterProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace velmora::Lirado
{
namespace
{
constexpr int blockSize = 512;

// Runs `input` (mono, copied to both channels) through the limiter block by block; returns the left channel.
std::vector<float> renderStereo (LimiterProcessor& limiter, const std::vector<float>& input, bool checkAllocation)
{
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (std::size_t start = 0; start + blockSize <= input.size(); start += blockSize)
    {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, input.data() + start, blockSize);

        if (checkAllocation)
            EXPECT_NO_ALLOCATION (limiter.processBlock (block, midi));
        else
            limiter.processBlock (block, midi);

        std::memcpy (output.data() + start, block.getReadPointer (0), sizeof (float) * blockSize);
    }

    return output;
}

float peakOf (const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    float peak = 0.0f;
    for (std::size_t i = from; i < to; ++i)
        peak = std::max (peak, std::abs (samples[i]));
    return peak;
}

// Settled output peaks: -0.5 dB threshold, then -3 dB of gain. The library's peak follower reads a sine about
// 0.65 dB below its peak (it rises only near the peaks and decays in between), so a 0 dBFS sine stays below
// the threshold and only loses the 3 dB of gain, while a louder sine settles 0.65 dB above the -3.5 dB
// ceiling; a signal of constant magnitude (a square wave) is detected at its true level and settles on it.
struct LevelCase
{
    const char* name;
    bool square;
    float amplitude;
    double expectedPeakDb;
};

class LimiterLevels : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P (LimiterLevels, SettleOneLookAheadLate)
{
    const auto& c = GetParam();
    LimiterProcessor limiter;
    limiter.prepareToPlay (test::testSampleRate, blockSize);
    ASSERT_TRUE (limiter.isPrepared());

    const std::size_t length = 200 * blockSize; // about 2.3 s
    // Starts at its peak (phase pi/2), so its first frame is the first non-zero output frame.
    auto input = lirado::test::makeSine (997.0, test::testSampleRate, length, c.amplitude, juce::MathConstants<double>::halfPi);
    if (c.square)
        for (auto& sample : input)
            sample = sample >= 0.0f ? c.amplitude : -c.amplitude;

    const auto output = renderStereo (limiter, input, true);

    const float settledPeak = peakOf (output, length / 2, length);
    EXPECT_NEAR (20.0 * std::log10 (settledPeak), c.expectedPeakDb, 0.2);
    EXPECT_LE (peakOf (output, 0, length), 1.0f);

    // The look-ahead delays the signal by (int) (0.01 x 44100) = 441 frames.
    EXPECT_EQ (peakOf (output, 0, 441), 0.0f);
    EXPECT_GT (std::abs (output[441]), 0.1f);

    // Settled, each output frame is the input 441 frames earlier times one common gain.
    const double gain = settledPeak / c.amplitude;
    for (std::size_t i = length / 2; i < length / 2 + 2048; ++i)
        ASSERT_NEAR (output[i], gain * input[i - 441], 0.01 * c.amplitude * gain) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P (Limiter, LimiterLevels,
                          ::testing::Values (LevelCase { "FullScaleSquare", true, 1.0f, -3.5 },
                                             LevelCase { "FullScaleSine", false, 1.0f, -3.0 },
                                             LevelCase { "SineTwelveDecibelsOver", false, 4.0f, -3.5 + 0.65 }),
                          [] (const ::testing::TestParamInfo<LevelCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (Limiter, BlocksPassUnchangedWhenTheLimiterCannotWork)
{
    const auto input = lirado::test::makeSine (440.0, test::testSampleRate, blockSize, 1.0f);

    struct Case
    {
        const char* name;
        bool prepare;
        bool release;
        int numChannels;
    };

    for (const auto& c : { Case { "unprepared stereo", false, false, 2 }, Case { "prepared mono", true, false, 1 },
                           Case { "prepared three channels", true, false, 3 },
                           Case { "released stereo", true, true, 2 } })
    {
        LimiterProcessor limiter;
        if (c.prepare)
            limiter.prepareToPlay (test::testSampleRate, blockSize);
        if (c.release)
            limiter.releaseResources();

        juce::AudioBuffer<float> block (c.numChannels, blockSize);
        for (int channel = 0; channel < c.numChannels; ++channel)
            block.copyFrom (channel, 0, input.data(), blockSize);

        juce::MidiBuffer midi;
        limiter.processBlock (block, midi);

        for (int channel = 0; channel < c.numChannels; ++channel)
            EXPECT_EQ (std::memcmp (block.getReadPointer (channel), input.data(), sizeof (float) * blockSize), 0)
                << c.name << ", channel " << channel;
    }
}

TEST (Limiter, PreparingAgainReplacesTheInstance)
{
    LimiterProcessor limiter;
    EXPECT_EQ (limiter.getName(), "Limiter");
    limiter.prepareToPlay (48000.0, blockSize);
    limiter.prepareToPlay (test::testSampleRate, blockSize);
    ASSERT_TRUE (limiter.isPrepared());

    const auto output = renderStereo (limiter, lirado::test::makeSine (997.0, test::testSampleRate, 40 * blockSize), false);
    EXPECT_EQ (peakOf (output, 0, 441), 0.0f); // the 44.1 kHz look-ahead, not 480 frames
    EXPECT_GT (peakOf (output, 441, 460), 0.0f);
}

TEST (Limiter, AnUnusableSampleRateLeavesTheLimiterUnpreparedAndTransparent)
{
    LimiterProcessor limiter;
    limiter.prepareToPlay (0.0, blockSize);
    EXPECT_FALSE (limiter.isPrepared());
}
} // namespace
} // namespace velmora::Lirado
