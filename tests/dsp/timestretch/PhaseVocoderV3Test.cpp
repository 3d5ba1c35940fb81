// The peak-locked phase vocoder: pass-through at stretch 1 and transients without pre-echo.

#include "dsp/timestretch/PhaseVocoderV3.h"

#include "AllocationGuard.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
// Feeds synthetic signals through CPhaseVocoderV3 and judges the output by measurement: error
// energy, energy ahead of clicks, tone frequency and level. The calls run in a fixed order: Init,
// then SetHopsAndStretch, then for each frame ProcessStep with step numbers counting up from 0. A
// frame takes in 256 new samples per channel and yields one synthesis hop, so the ratio of the two
// hops is the stretch. stretchMono wraps this loop for one channel; the tests with two channels or
// a second input write it out themselves.
constexpr int frameLength = 2048;
constexpr int analysisHop = 256;

// Runs mono `input` through a vocoder at `stretch` frame by frame; returns the output.
std::vector<float> stretchMono (const std::vector<float>& input, float stretch, bool checkAllocation = false)
{
    CPhaseVocoderV3 vocoder;
    // The hop must be a whole number of samples: 0.75 gives 192, 1.25 gives 320, 1.5 gives 384 and
    // 2 gives 512.
    const int synthesisHop = static_cast<int> (std::lround (analysisHop * stretch));
    EXPECT_EQ (vocoder.Init (frameLength, analysisHop, synthesisHop, stretch, 1), 0);
    // SetHopsAndStretch answers with the stretch it accepted, or 0 when it refuses, so exact
    // equality is the success check here.
    EXPECT_EQ (vocoder.SetHopsAndStretch (frameLength, analysisHop, synthesisHop, stretch), stretch);

    // Integer division drops an incomplete last hop: 44100 samples make 172 frames, and the final
    // 68 samples are never fed.
    const std::size_t frames = input.size() / analysisHop;
    // Sized in full before the loop, so that the guarded run below writes into memory that already
    // exists.
    std::vector<float> output (frames * static_cast<std::size_t> (synthesisHop));
    auto runAll = [&] {
        for (std::size_t f = 0; f < frames; ++f)
        {
            // The cast only satisfies the float* parameter type. Input advances by the analysis
            // hop and output by the synthesis hop, which keeps both in step for any stretch.
            float* in[] = { const_cast<float*> (input.data() + f * analysisHop) };
            float* out[] = { output.data() + f * static_cast<std::size_t> (synthesisHop) };
            for (int step = 0; step < CPhaseVocoderV3::GetStepsPerChannel(); ++step)
                EXPECT_EQ (vocoder.ProcessStep (in, nullptr, out, step), synthesisHop);
        }
    };
    // Only the frame loop is under the guard; construction, Init and the output vector come
    // earlier and may allocate.
    if (checkAllocation)
        EXPECT_NO_ALLOCATION (runAll());
    else
        runAll();
    return output;
}

TEST (PhaseVocoderV3, UnitStretchPassesTheSignalThrough)
{
    auto input = lirado::test::makeNoise (21u, 44100, 0.3f);
    const auto tone = lirado::test::makeSine (441.0, 44100.0, 44100, 0.3f);
    for (std::size_t n = 0; n < input.size(); ++n)
        input[n] += tone[n];
    const auto output = stretchMono (input, 1.0f, true);
    // 2048 - 256 = 1792 samples of latency: output sample n is compared with input sample n -
    // 1792.
    const std::size_t delay = frameLength - analysisHop;
    double signal = 0.0, error = 0.0;
    // Starting at 4096 leaves out the start-up, where frames still contain the silence before the
    // signal, and keeps n - delay from going below zero.
    for (std::size_t n = 2 * frameLength; n < output.size(); ++n)
    {
        signal += static_cast<double> (input[n - delay]) * input[n - delay];
        error += std::pow (static_cast<double> (output[n]) - input[n - delay], 2.0);
    }
    const double snrDb = 10.0 * std::log10 (signal / error);
    std::printf ("stretch 1 pass-through SNR: %.1f dB\n", snrDb);
    // 60 dB means that the error energy is below one millionth of the signal energy.
    EXPECT_GT (snrDb, 60.0);
}

// A click train: the output before each stretched click stays far below the click itself.
TEST (PhaseVocoderV3, ClicksHaveNoPreEcho)
{
    const double rate = 44100.0;
    const auto input = lirado::test::makeClickTrack (120.0, rate, 44100 * 3, 8, 0.8f);
    for (const float stretch : { 1.5f, 2.0f })
    {
        const auto output = stretchMono (input, stretch, true);
        const int synthesisHop = static_cast<int> (std::lround (analysisHop * stretch));
        // The click distance on the output time line: 33075 samples at stretch 1.5 and 44100 at
        // stretch 2.
        const auto clickSpacing = static_cast<std::size_t> (22050 * stretch);
        int checked = 0;
        // Click i (input sample 22050 i) appears near output stretch × (22050 i) + delay; find it as the
        // largest sample of its neighbourhood.
        for (std::size_t i = 1; (i + 1) * clickSpacing < output.size(); ++i)
        {
            const std::size_t from = i * clickSpacing, to = from + clickSpacing;
            std::size_t peak = from;
            for (std::size_t n = from; n < to; ++n)
                if (std::fabs (output[n]) > std::fabs (output[peak]))
                    peak = n;
            double clickEnergy = 0.0, preEnergy = 0.0;
            // The click's own energy starts one synthesis hop ahead of the peak, so smearing
            // within that hop counts as click and not as pre-echo.
            for (std::size_t n = peak - static_cast<std::size_t> (synthesisHop); n < peak + 2 * frameLength; ++n)
                clickEnergy += static_cast<double> (output[n]) * output[n];
            // Ends exactly where the click range begins, so no sample is counted twice. Going back
            // only half a spacing (16537 samples at stretch 1.5) keeps the previous click and its
            // tail out.
            for (std::size_t n = peak - clickSpacing / 2; n < peak - static_cast<std::size_t> (synthesisHop); ++n)
                preEnergy += static_cast<double> (output[n]) * output[n];
            // Optional printout that leaves the assertions alone: thirteen blocks of 256 samples,
            // from 3328 samples before the peak up to the peak itself.
            if (std::getenv ("TS_PROFILE") != nullptr)
                for (int b = 12; b >= 0; --b)
                {
                    double e = 0.0;
                    for (std::size_t n = peak - static_cast<std::size_t> ((b + 1) * 256); n < peak - static_cast<std::size_t> (b * 256); ++n)
                        e += static_cast<double> (output[n]) * output[n];
                    std::printf ("  block -%d: %.1f dB\n", b + 1, 10.0 * std::log10 ((e + 1e-30) / clickEnergy));
                }
            // The tiny offset keeps the logarithm finite when the samples before the click are
            // exactly zero. The -40 dB limit below allows one ten-thousandth of the click energy.
            const double ratioDb = 10.0 * std::log10 ((preEnergy + 1e-30) / clickEnergy);
            std::printf ("stretch %.1f click %zu at %zu: pre-echo %.1f dB\n", static_cast<double> (stretch), i, peak, ratioDb);
            EXPECT_LT (ratioDb, -40.0) << "stretch " << stretch << " click " << i;
            ++checked;
        }
        // Keeps the test from passing without having checked anything; three seconds of input give
        // four complete windows at either stretch.
        EXPECT_GE (checked, 2);
    }
}

TEST (PhaseVocoderV3, StretchKeepsToneFrequencyAndLength)
{
    const auto input = lirado::test::makeSine (440.0, 44100.0, 44100, 0.5f);
    for (const float stretch : { 0.75f, 1.25f, 2.0f })
    {
        const auto output = stretchMono (input, stretch);
        const int synthesisHop = static_cast<int> (std::lround (analysisHop * stretch));
        // The division runs first and truncates, as in stretchMono: 172 frames of 192 samples make
        // 33024 at stretch 0.75.
        EXPECT_EQ (output.size(), input.size() / analysisHop * static_cast<std::size_t> (synthesisHop));
        // Cuts the start-up and the end of the stream; the shortest output still leaves 24832
        // samples to measure.
        const std::vector<float> steady (output.begin() + 3 * frameLength, output.end() - frameLength);
        // Measured at the unchanged sample rate, so mere resampling would fail: at stretch 2 it
        // would read 220 Hz.
        EXPECT_NEAR (lirado::test::measureFrequencyByZeroCrossings (steady, 44100.0), 440.0, 1.0) << stretch;
        EXPECT_NEAR (lirado::test::measureRms (steady), 0.5 / std::sqrt (2.0), 0.06) << stretch;
    }
}

// Every channel is synthesised with channel 0's peaks and states: equal channels stay equal, and a
// channel at half level comes out at half level.
TEST (PhaseVocoderV3, ChannelsShareTheAnalysisOfChannelZero)
{
    const auto left = lirado::test::makeSine (330.0, 44100.0, 16384, 0.5f);
    std::vector<float> right (left.size());
    for (std::size_t n = 0; n < left.size(); ++n)
        right[n] = 0.5f * left[n];
    CPhaseVocoderV3 vocoder;
    ASSERT_EQ (vocoder.Init (frameLength, analysisHop, 320, 1.25f, 2), 0);
    vocoder.SetHopsAndStretch (frameLength, analysisHop, 320, 1.25f);
    // One hop per channel, overwritten by each frame, which is why the comparison sits inside the
    // frame loop.
    std::vector<float> outLeft (320), outRight (320);
    for (std::size_t f = 0; f + analysisHop <= left.size(); f += analysisHop)
    {
        float* in[] = { const_cast<float*> (left.data() + f), right.data() + f };
        float* out[] = { outLeft.data(), outRight.data() };
        // Step numbers run on across the channels, so a stereo frame needs twice the steps.
        // Outputs are compared only after the last one.
        for (int step = 0; step < 2 * CPhaseVocoderV3::GetStepsPerChannel(); ++step)
            vocoder.ProcessStep (in, nullptr, out, step);
        for (std::size_t n = 0; n < outLeft.size(); ++n)
            ASSERT_NEAR (outRight[n], 0.5f * outLeft[n], 1e-5f) << "frame " << f / analysisHop << " sample " << n;
    }
}

// Level of the component at frequencyHz in samples [begin, end): Hann-windowed single-bin DFT in double.
double toneAmplitude (const std::vector<float>& samples, std::size_t begin, std::size_t end, double frequencyHz)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    const double count = static_cast<double> (end - begin);
    for (std::size_t n = begin; n < end; ++n)
    {
        const double i = static_cast<double> (n - begin);
        // The Hann window keeps a strong tone from leaking into the measurement of a weak one,
        // which the 1 % limits further down depend on.
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / count);
        // Uses the absolute index n; a different time origin would only rotate (re, im), and hypot
        // discards that angle.
        const double phase = 2.0 * M_PI * frequencyHz * static_cast<double> (n) / 44100.0;
        re += w * samples[n] * std::cos (phase);
        im -= w * samples[n] * std::sin (phase);
        windowSum += w;
    }
    // A real sine of amplitude A puts A / 2 at the positive frequency, hence the factor 2;
    // windowSum removes the window's gain. The range must not be empty, or this divides zero by
    // zero.
    return 2.0 * std::hypot (re, im) / windowSum;
}

// Second-input mode: from the replacement bin upwards the output carries the second input (fed at the
// output rate), below it the stretched first input. Each input has one tone on each side of a 4 kHz split;
// only the first input's low tone and the second input's high tone may come out. Without the mode the
// second input is ignored.
TEST (PhaseVocoderV3, SecondInputReplacesTheHighBand)
{
    constexpr double rate = 44100.0;
    constexpr float stretch = 1.5f;
    constexpr int synthesisHop = 384;
    constexpr int frames = 200;
    // Truncates 185.76 to bin 185, about 3984 Hz with bins 21.5 Hz wide. All four tones lie far
    // from that edge.
    const int replacementBin = static_cast<int> (4000.0 / rate * frameLength);
    // Four different frequencies, so each component found in the output can be traced to one input
    // and one side of the split.
    const auto lowFirst = lirado::test::makeSine (300.0, rate, frames * analysisHop, 0.4f);
    const auto highFirst = lirado::test::makeSine (10000.0, rate, frames * analysisHop, 0.2f);
    const auto lowSecond = lirado::test::makeSine (500.0, rate, frames * synthesisHop, 0.3f);
    const auto highSecond = lirado::test::makeSine (8000.0, rate, frames * synthesisHop, 0.25f);
    std::vector<float> first (lowFirst.size()), second (lowSecond.size());
    for (std::size_t n = 0; n < first.size(); ++n)
        first[n] = lowFirst[n] + highFirst[n];
    for (std::size_t n = 0; n < second.size(); ++n)
        second[n] = lowSecond[n] + highSecond[n];

    for (const bool mode : { true, false })
    {
        SCOPED_TRACE (mode ? "second-input mode on" : "second-input mode off");
        CPhaseVocoderV3 vocoder;
        ASSERT_EQ (vocoder.Init (frameLength, analysisHop, synthesisHop, stretch, 1), 0);
        vocoder.SetSecondInputMode (mode ? 1 : 0);
        vocoder.SetReplacementBin (replacementBin);
        vocoder.SetHopsAndStretch (frameLength, analysisHop, synthesisHop, stretch);
        std::vector<float> output (static_cast<std::size_t> (frames * synthesisHop));
        EXPECT_NO_ALLOCATION ({
            for (int f = 0; f < frames; ++f)
            {
                float* in[] = { first.data() + f * analysisHop };
                // The second input advances by the synthesis hop, in step with the output, and is
                // passed with the mode off too, which is how that run shows it being ignored.
                float* in2[] = { second.data() + f * synthesisHop };
                float* out[] = { output.data() + f * synthesisHop };
                for (int step = 0; step < CPhaseVocoderV3::GetStepsPerChannel(); ++step)
                    vocoder.ProcessStep (in, in2, out, step);
            }
        });

        const std::size_t begin = 4 * frameLength, end = output.size() - frameLength;
        const double low1 = toneAmplitude (output, begin, end, 300.0);
        const double high1 = toneAmplitude (output, begin, end, 10000.0);
        const double low2 = toneAmplitude (output, begin, end, 500.0);
        const double high2 = toneAmplitude (output, begin, end, 8000.0);
        EXPECT_NEAR (low1, 0.4, 0.04);
        EXPECT_LT (low2, 0.3 * 0.01); // below the split the second input is masked out (-40 dB)
        if (mode)
        {
            EXPECT_NEAR (high2, 0.25, 0.025);
            EXPECT_LT (high1, 0.2 * 0.01);
        }
        else
        {
            EXPECT_NEAR (high1, 0.2, 0.02);
            EXPECT_LT (high2, 0.25 * 0.01);
        }
    }
}

TEST (PhaseVocoderV3, RefusesOutOfRangeSettingsAndSteps)
{
    CPhaseVocoderV3 vocoder;
    EXPECT_EQ (vocoder.Init (7, 1, 1, 1.0f, 1), 5000003);
    EXPECT_EQ (vocoder.Init (2048, 256, 256, 1.0f, 0), 5000003);
    // The same object initialises normally after two refused attempts.
    ASSERT_EQ (vocoder.Init (2048, 256, 256, 1.0f, 1), 0);
    // A refusal is reported as stretch 0. Here the frame length differs from the one given to
    // Init.
    EXPECT_EQ (vocoder.SetHopsAndStretch (1024, 256, 256, 1.0f), 0.0f);
    EXPECT_EQ (vocoder.SetHopsAndStretch (2048, 0, 256, 1.0f), 0.0f);
    EXPECT_EQ (vocoder.SetHopsAndStretch (2048, 256, 2000, 1.0f), 0.0f);
    EXPECT_EQ (vocoder.SetHopsAndStretch (2048, 256, 384, 1.5f), 1.5f);
    EXPECT_FALSE (vocoder.IsPassThrough());
    std::vector<float> in (256, 0.5f), out (512, -7.0f);
    float* ins[] = { in.data() };
    float* outs[] = { out.data() };
    // An out-of-range step still returns the hop, 384, so the return value does not reveal it;
    // only the untouched -7 fill shows that nothing was written.
    for (const int step : { 5, 99, -2, -600 })
        EXPECT_EQ (vocoder.ProcessStep (ins, nullptr, outs, step), 384);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == -7.0f; }));
}
} // namespace
