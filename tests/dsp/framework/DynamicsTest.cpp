#include "AllocationGuard.h"
#include "TestSignals.h"

#include "dsp/framework/DynamicsIf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using Channels = std::vector<std::vector<float>>;

struct DynamicsDeleter
{
    void operator() (CDynamicsIf* p) const noexcept { CDynamicsIf::DestroyInstance (p); }
};
using DynamicsPtr = std::unique_ptr<CDynamicsIf, DynamicsDeleter>;

DynamicsPtr makeDynamics (float sampleRate, int numChannels)
{
    CDynamicsIf* p = nullptr;
    EXPECT_EQ (CDynamicsIf::CreateInstance (p, sampleRate, numChannels), 0);
    return DynamicsPtr (p);
}

// The output limiter as the playback chain sets it up.
void applyLimiterSettings (CDynamicsIf& dynamics)
{
    ASSERT_EQ (dynamics.SetMode (CDynamicsIf::modeLimiter), 0);
    ASSERT_EQ (dynamics.SetOption (true), 0);
    ASSERT_EQ (dynamics.SetParameter (CDynamicsIf::parameterLookAheadSeconds, 0.01f), 0);
    ASSERT_EQ (dynamics.SetParameter (CDynamicsIf::parameterAttackSeconds, 0.005f), 0);
    ASSERT_EQ (dynamics.SetParameter (CDynamicsIf::parameterReleaseSeconds, 0.4f), 0);
    ASSERT_EQ (dynamics.SetParameter (CDynamicsIf::parameterThresholdDb, -0.5f), 0);
    ASSERT_EQ (dynamics.SetParameter (CDynamicsIf::parameterMakeupGainDb, -3.0f), 0);
}

/** Renders input block by block, in place like the playback chain unless a side chain is given, with no
    allocation inside the loop. beforeBlock runs before each block with the block's first frame. */
Channels render (CDynamicsIf& dynamics, const Channels& input, int blockSize, const Channels* sideChain = nullptr,
                 const std::function<void (std::size_t)>& beforeBlock = {})
{
    Channels output = input;
    Channels side = sideChain != nullptr ? *sideChain : Channels {};
    const std::size_t numFrames = input[0].size();
    std::vector<float*> outputPointers (input.size());
    std::vector<float*> sidePointers (side.size());

    EXPECT_NO_ALLOCATION ({
        for (std::size_t start = 0; start < numFrames; start += static_cast<std::size_t> (blockSize))
        {
            if (beforeBlock)
                beforeBlock (start);
            const int frames = static_cast<int> (std::min (static_cast<std::size_t> (blockSize), numFrames - start));
            for (std::size_t c = 0; c < output.size(); ++c)
                outputPointers[c] = output[c].data() + start;
            for (std::size_t c = 0; c < side.size(); ++c)
                sidePointers[c] = side[c].data() + start;
            const int status = dynamics.Process (outputPointers.data(), side.empty() ? nullptr : sidePointers.data(),
                                                 outputPointers.data(), frames);
            if (status != 0)
                ADD_FAILURE() << "Process returned " << status;
        }
    });
    return output;
}

double toDb (double amplitude)
{
    return 20.0 * std::log10 (amplitude);
}

double largestMagnitude (const std::vector<float>& samples, std::size_t from = 0)
{
    double largest = 0.0;
    for (std::size_t i = from; i < samples.size(); ++i)
        largest = std::max (largest, static_cast<double> (std::abs (samples[i])));
    return largest;
}

// The 50 ms mean-square detector reads a constant of amplitude L as 20 log10 (L) dB plus 10 log10 (sqrt 2).
double detectedLevelDbOfConstant (double amplitude)
{
    return toDb (amplitude) + 10.0 * std::log10 (std::sqrt (2.0));
}

TEST (Dynamics, StatusCodes)
{
    CDynamicsIf* p = reinterpret_cast<CDynamicsIf*> (&p);
    EXPECT_EQ (CDynamicsIf::CreateInstance (p, 48000.0f, 0), 2);
    EXPECT_EQ (p, nullptr);
    const float badRates[] = { 0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(), 1e30f };
    for (const float rate : badRates)
    {
        EXPECT_EQ (CDynamicsIf::CreateInstance (p, rate, 2), 2) << rate;
        EXPECT_EQ (p, nullptr);
    }
    CDynamicsIf* none = nullptr;
    EXPECT_EQ (CDynamicsIf::DestroyInstance (none), 2);

    auto dynamics = makeDynamics (48000.0f, 2);
    ASSERT_NE (dynamics, nullptr);

    struct ParameterCase
    {
        int index;
        float value;
        int expectedStatus;
        float expectedAfterwards;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ParameterCase parameterCases[] = {
        { 5, 0.02f, 2, 0.0f },       { 0, 0.0f, 0, 0.0f },        { 0, -120.0f, 0, -120.0f }, { 0, -120.5f, 2, -120.0f },
        { 0, nan, 2, -120.0f },      { 1, 1.0f, 0, 1.0f },        { 1, 100.0f, 0, 100.0f },   { 1, 0.5f, 2, 100.0f },
        { 2, 1e-12f, 0, 1e-12f },    { 2, 0.0f, 2, 1e-12f },      { 2, 0.1f, 0, 0.1f },       { 3, 0.0005f, 2, 0.2f },
        { 3, 4.0f, 0, 4.0f },        { 4, 80.0f, 0, 80.0f },      { 4, -80.5f, 2, 80.0f },    { 5, 0.01f, 0, 0.01f },
        { 5, -0.001f, 2, 0.01f },
    };
    for (const auto& c : parameterCases)
    {
        SCOPED_TRACE (testing::Message() << "index " << c.index << " value " << c.value);
        EXPECT_EQ (dynamics->SetParameter (c.index, c.value), c.expectedStatus);
        EXPECT_EQ (dynamics->GetParameter (c.index), c.expectedAfterwards);
    }
    for (const int index : { -1, 6, 1000 })
    {
        EXPECT_EQ (dynamics->SetParameter (index, 0.0f), 2) << index;
        EXPECT_EQ (dynamics->GetParameter (index), 0.0f) << index;
    }

    EXPECT_EQ (dynamics->SetMode (CDynamicsIf::modeGate), 0);
    for (const int mode : { -1, 4, 99 })
        EXPECT_EQ (dynamics->SetMode (mode), 2) << mode;
    EXPECT_EQ (dynamics->GetMode(), CDynamicsIf::modeGate);

    float gainReductionDb = 1.0f;
    float levelDb = 1.0f;
    EXPECT_EQ (dynamics->GetMeter (2, gainReductionDb, levelDb), 2);
    EXPECT_EQ (dynamics->GetMeter (-1, gainReductionDb, levelDb), 2);
    EXPECT_EQ (gainReductionDb, 1.0f);
    EXPECT_EQ (dynamics->GetMeter (1, gainReductionDb, levelDb), 0);

    std::vector<float> left (64, 0.5f), right (64, 0.5f);
    float* channels[] = { left.data(), right.data() };
    float* missingChannel[] = { left.data(), nullptr };
    EXPECT_EQ (dynamics->Process (nullptr, nullptr, channels, 64), 2);
    EXPECT_EQ (dynamics->Process (channels, nullptr, nullptr, 64), 2);
    EXPECT_EQ (dynamics->Process (missingChannel, nullptr, channels, 64), 2);
    EXPECT_EQ (dynamics->Process (channels, nullptr, missingChannel, 64), 2);
    EXPECT_EQ (dynamics->Process (channels, missingChannel, channels, 64), 2);
    EXPECT_EQ (dynamics->Process (channels, nullptr, channels, -1), 2);
    EXPECT_EQ (left[0], 0.5f) << "a refused call wrote output";
    EXPECT_EQ (dynamics->Process (channels, nullptr, channels, 0), 0);
    EXPECT_EQ (dynamics->Process (channels, nullptr, channels, 64), 0);

    CDynamicsIf* raw = dynamics.release();
    EXPECT_EQ (CDynamicsIf::DestroyInstance (raw), 0);
    EXPECT_EQ (raw, nullptr);
}

// The limiter's steady gain on a constant: threshold -0.5 dB reached by a 0 dB peak, then -3 dB make-up.
TEST (Dynamics, LimiterSettlesAtTheCeilingOnAConstantFullScaleInput)
{
    const double expectedDb = -0.5 - 3.0;
    for (const float sampleRate : { 44100.0f, 48000.0f, 96000.0f })
    {
        SCOPED_TRACE (sampleRate);
        auto dynamics = makeDynamics (sampleRate, 2);
        applyLimiterSettings (*dynamics);
        const auto numFrames = static_cast<std::size_t> (sampleRate);
        const Channels input (2, std::vector<float> (numFrames, 1.0f));
        const auto output = render (*dynamics, input, 512);

        for (const auto& channel : output)
        {
            EXPECT_LE (largestMagnitude (channel), 1.0);
            const double settledDb = toDb (channel.back());
            EXPECT_NEAR (settledDb, expectedDb, 0.1);
            // After the attack (20 time constants of 5 ms) the gain no longer moves.
            const std::size_t settledFrom = static_cast<std::size_t> (0.1 * sampleRate) + 480;
            EXPECT_NEAR (toDb (largestMagnitude (channel, settledFrom)), expectedDb, 0.1);
        }
        float gainReductionDb = 0.0f, levelDb = 0.0f;
        ASSERT_EQ (dynamics->GetMeter (1, gainReductionDb, levelDb), 0);
        EXPECT_NEAR (gainReductionDb, -0.5f, 0.01f);
    }
}

// A sine 12 dB above full scale. The peak follower rises only while |x| is above it, near the sine's
// peaks, and decays at the release rate in the other frames; with attack 5 ms and release 0.4 s the balance of
// the two (decay over the frames below it = attack over the peak region, |sin| ~ 1 - theta^2 / 2) puts it
// about 6 % (0.55 dB; 0.45 to 0.65 dB with the ripple at 100 Hz) below the peak, whatever the frequency. So
// the output peaks settle 0.4 to 0.9 dB above the -3.5 dB ceiling, and never reach full scale:
// the 10 ms look-ahead keeps even the onset more than 1 dB below it, before the clip.
TEST (Dynamics, LimiterHoldsALoudSineBelowFullScale)
{
    const float sampleRate = 48000.0f;
    const double ceilingDb = -3.5;
    for (const double frequency : { 997.0, 110.0 })
    {
        SCOPED_TRACE (frequency);
        auto dynamics = makeDynamics (sampleRate, 2);
        applyLimiterSettings (*dynamics);

        const std::size_t numFrames = 96000;
        Channels input { lirado::test::makeSine (frequency, sampleRate, numFrames, 4.0f),
                         lirado::test::makeSine (frequency, sampleRate, numFrames, 2.0f, 0.3) };
        // Silence first, so the onset comes after the look-ahead line has filled with zeros.
        for (auto& channel : input)
            std::fill (channel.begin(), channel.begin() + 4800, 0.0f);
        const auto output = render (*dynamics, input, 441);

        for (std::size_t c = 0; c < output.size(); ++c)
            EXPECT_LT (toDb (largestMagnitude (output[c])), -1.0) << "channel " << c;

        // Linked: the louder left channel sets the gain for both, so the right one sits 6 dB lower.
        const double leftPeakDb = toDb (largestMagnitude (output[0], numFrames / 2));
        const double rightPeakDb = toDb (largestMagnitude (output[1], numFrames / 2));
        EXPECT_NEAR (leftPeakDb, ceilingDb + 0.65, 0.25);
        EXPECT_NEAR (rightPeakDb - leftPeakDb, toDb (0.5), 0.1);
        // Every half period's peak, once settled, sits in the same band.
        const auto halfPeriod = static_cast<std::size_t> (sampleRate / frequency / 2.0);
        for (std::size_t start = numFrames / 2; start + halfPeriod <= numFrames; start += halfPeriod)
        {
            double peak = 0.0;
            for (std::size_t i = start; i < start + halfPeriod; ++i)
                peak = std::max (peak, static_cast<double> (std::abs (output[0][i])));
            ASSERT_NEAR (toDb (peak), ceilingDb + 0.65, 0.3) << "frame " << start;
        }
    }
}

// With gain 1 (limiter, threshold 0 dB, no make-up, quiet input) the output is the input delayed by the
// look-ahead, bypassed or not, so toggling bypass never shifts the signal.
TEST (Dynamics, LookAheadDelaysByItsLengthAlsoWhileBypassed)
{
    struct Case
    {
        float sampleRate;
        float lookAheadSeconds;
        std::size_t expectedDelay;
    };
    const Case cases[] = { { 48000.0f, 0.01f, 480 }, { 44100.0f, 0.01f, 441 }, { 44100.0f, 0.001f, 44 },
                           { 96000.0f, 0.0f, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.lookAheadSeconds << " s");
        auto dynamics = makeDynamics (c.sampleRate, 2);
        ASSERT_EQ (dynamics->SetMode (CDynamicsIf::modeLimiter), 0);
        ASSERT_EQ (dynamics->SetParameter (CDynamicsIf::parameterThresholdDb, 0.0f), 0);
        ASSERT_EQ (dynamics->SetParameter (CDynamicsIf::parameterLookAheadSeconds, c.lookAheadSeconds), 0);

        const std::size_t numFrames = 8192;
        const Channels input { lirado::test::makeNoise (7u, numFrames, 0.25f), lirado::test::makeNoise (8u, numFrames, 0.25f) };
        int blockIndex = 0;
        const auto output = render (*dynamics, input, 256, nullptr, [&] (std::size_t) {
            dynamics->SetBypass (blockIndex++ % 3 == 1);
        });

        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t i = 0; i < numFrames; ++i)
            {
                const float expected = i < c.expectedDelay ? 0.0f : input[ch][i - c.expectedDelay];
                ASSERT_EQ (output[ch][i], expected) << "channel " << ch << " frame " << i;
            }
    }
}

TEST (Dynamics, BypassMetersReadZero)
{
    auto dynamics = makeDynamics (48000.0f, 1);
    ASSERT_EQ (dynamics->SetMode (CDynamicsIf::modeLimiter), 0);
    ASSERT_EQ (dynamics->SetParameter (CDynamicsIf::parameterThresholdDb, -20.0f), 0);
    const Channels input { std::vector<float> (4800, 1.0f) };
    render (*dynamics, input, 480);
    float gainReductionDb = 0.0f, levelDb = 0.0f;
    ASSERT_EQ (dynamics->GetMeter (0, gainReductionDb, levelDb), 0);
    EXPECT_LT (gainReductionDb, -19.0f);

    dynamics->SetBypass (true);
    render (*dynamics, input, 480);
    ASSERT_EQ (dynamics->GetMeter (0, gainReductionDb, levelDb), 0);
    EXPECT_EQ (gainReductionDb, 0.0f);
    EXPECT_EQ (levelDb, 0.0f);
}

// Settled gains on constants against the static curves: compressor and expander reduce by (1 - 1/ratio) of
// the distance to the threshold, the gate closes to -120 dB just below its threshold and opens just above.
TEST (Dynamics, StaticCurvesOnConstantsMatchTheory)
{
    struct Case
    {
        int mode;
        float thresholdDb;
        float ratio;
        double detectedLevelDb; // of the mean-square detector, which wins over the peak for a constant
        double expectedGainDb;
    };
    const Case cases[] = {
        { CDynamicsIf::modeCompressor, -20.0f, 4.0f, -8.0, -(12.0 * 0.75) },
        { CDynamicsIf::modeCompressor, -20.0f, 2.0f, -14.0, -3.0 },
        { CDynamicsIf::modeCompressor, -20.0f, 4.0f, -26.0, 0.0 },
        { CDynamicsIf::modeExpander, -30.0f, 2.0f, -40.0, -5.0 },
        { CDynamicsIf::modeExpander, -30.0f, 3.0f, -20.0, 0.0 },
        { CDynamicsIf::modeGate, -40.0f, 2.0f, -40.5, -120.0 },
        { CDynamicsIf::modeGate, -40.0f, 2.0f, -39.5, 0.0 },
        { CDynamicsIf::modeGate, -60.0f, 2.0f, -59.9, 0.0 },
        { CDynamicsIf::modeGate, -60.0f, 2.0f, -70.0, -120.0 },
    };
    const float sampleRate = 48000.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << ", level " << c.detectedLevelDb << " dB");
        auto dynamics = makeDynamics (sampleRate, 1);
        ASSERT_EQ (dynamics->SetMode (c.mode), 0);
        ASSERT_EQ (dynamics->SetParameter (CDynamicsIf::parameterThresholdDb, c.thresholdDb), 0);
        ASSERT_EQ (dynamics->SetParameter (CDynamicsIf::parameterRatio, c.ratio), 0);
        ASSERT_EQ (dynamics->SetParameter (CDynamicsIf::parameterReleaseSeconds, 0.05f), 0);

        const double amplitude = std::pow (10.0, (c.detectedLevelDb - detectedLevelDbOfConstant (1.0)) / 20.0);
        const Channels input { std::vector<float> (48000, static_cast<float> (amplitude)) };
        const auto output = render (*dynamics, input, 256);

        float gainReductionDb = 0.0f, levelDb = 0.0f;
        ASSERT_EQ (dynamics->GetMeter (0, gainReductionDb, levelDb), 0);
        EXPECT_NEAR (levelDb, c.detectedLevelDb, 0.02);
        EXPECT_NEAR (gainReductionDb, c.expectedGainDb, 0.02);
        EXPECT_NEAR (toDb (output[0].back() / amplitude), c.expectedGainDb, 0.05);
    }
}

TEST (Dynamics, LinkedChannelsShareMetersAndGain)
{
    const float sampleRate = 48000.0f;
    const std::size_t numFrames = 24000;
    const Channels input { lirado::test::makeSine (440.0, sampleRate, numFrames, 0.9f),
                           lirado::test::makeSine (660.0, sampleRate, numFrames, 0.1f) };
    for (const bool link : { false, true })
    {
        SCOPED_TRACE (link);
        auto dynamics = makeDynamics (sampleRate, 2);
        ASSERT_EQ (dynamics->SetMode (CDynamicsIf::modeCompressor), 0);
        ASSERT_EQ (dynamics->SetParameter (CDynamicsIf::parameterThresholdDb, -30.0f), 0);
        dynamics->SetOption (link);
        const auto output = render (*dynamics, input, 512);

        float gain[2], level[2];
        ASSERT_EQ (dynamics->GetMeter (0, gain[0], level[0]), 0);
        ASSERT_EQ (dynamics->GetMeter (1, gain[1], level[1]), 0);
        // Applied gain at the last frame, from a sample well away from a zero crossing.
        double applied[2];
        for (std::size_t c = 0; c < 2; ++c)
        {
            std::size_t best = numFrames - 1;
            for (std::size_t i = numFrames - 200; i < numFrames; ++i)
                if (std::abs (input[c][i]) > std::abs (input[c][best]))
                    best = i;
            applied[c] = output[c][best] / input[c][best];
        }
        if (link)
        {
            EXPECT_EQ (gain[0], gain[1]);
            EXPECT_EQ (level[0], level[1]);
            EXPECT_NEAR (applied[0], applied[1], 1e-4);
        }
        else
        {
            EXPECT_LT (gain[0], gain[1] - 6.0f);
            EXPECT_GT (level[0], level[1] + 12.0f);
            EXPECT_LT (applied[0], applied[1] * 0.5);
        }
    }
}

TEST (Dynamics, SideChainDrivesTheDetector)
{
    auto dynamics = makeDynamics (48000.0f, 1);
    ASSERT_EQ (dynamics->SetMode (CDynamicsIf::modeLimiter), 0);
    ASSERT_EQ (dynamics->SetParameter (CDynamicsIf::parameterThresholdDb, -12.0f), 0);
    const Channels input { std::vector<float> (24000, 0.01f) };
    const Channels side { std::vector<float> (24000, 1.0f) };
    const auto output = render (*dynamics, input, 300, &side);
    // The quiet input is turned down by as much as the full-scale side chain exceeds the threshold.
    EXPECT_NEAR (toDb (output[0].back() / 0.01), -12.0, 0.05);
}

TEST (Dynamics, ResetClearsDetectorsAndMetersButKeepsTheDelayLine)
{
    auto dynamics = makeDynamics (48000.0f, 1);
    ASSERT_EQ (dynamics->SetMode (CDynamicsIf::modeLimiter), 0);
    ASSERT_EQ (dynamics->SetParameter (CDynamicsIf::parameterThresholdDb, 0.0f), 0);
    ASSERT_EQ (dynamics->SetParameter (CDynamicsIf::parameterLookAheadSeconds, 0.01f), 0);
    const Channels ramp { std::vector<float> (480) };
    Channels input = ramp;
    for (std::size_t i = 0; i < 480; ++i)
        input[0][i] = 0.001f * static_cast<float> (i);
    render (*dynamics, input, 480);

    ASSERT_EQ (dynamics->Reset(), 0);
    float gainReductionDb = -1.0f, levelDb = -1.0f;
    ASSERT_EQ (dynamics->GetMeter (0, gainReductionDb, levelDb), 0);
    EXPECT_EQ (gainReductionDb, 0.0f);
    EXPECT_EQ (levelDb, 0.0f);

    const auto output = render (*dynamics, ramp, 480);
    for (std::size_t i = 0; i < 480; ++i)
        ASSERT_EQ (output[0][i], input[0][i]) << i;
}
} // namespace
