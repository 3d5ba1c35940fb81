// PSOLA synthesis on analysis marks: exact joins at stretch 1, period repetition at stretch 2, freezing,
// and the behaviour at the limits of its buffers.

#include "PsolaTestSignals.h"
#include "SignalMeasures.h"

#include "dsp/timestretch/PSOLASynthesis.h"

#include "AllocationGuard.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace psola_test;
using PSOLASynthForDraltoPrimeV3::CPSOLASynthesis;
using PSOLASynthForDraltoPrimeV3::CPSOLASynthesisIf;

namespace
{
constexpr double rate = 44100.0;
constexpr int inputBlock = 256;

struct SynthesisDeleter
{
    void operator() (CPSOLASynthesisIf* p) const { CPSOLASynthesisIf::DestroyInstance (p); }
};

struct Rendered
{
    std::vector<float> output;
    int failedBlocks = 0; // blocks answered with -1 (no mark to go on)
};

// Analyses and synthesises mono `input` block by block at `stretch`, collecting
// stretch x inputBlock output frames per block.
// From frame freezeAt on the synthesis is frozen and gets no more input.
Rendered render (const std::vector<float>& input, float stretch, bool checkAllocation = false,
                 const std::function<void (CPSOLASynthesis&, std::size_t)>& perBlock = {},
                 std::size_t freezeAt = static_cast<std::size_t> (-1))
{
    AnalysisRig rig (static_cast<float> (rate));
    CPSOLASynthesisIf* raw = nullptr;
    const int outputCount = static_cast<int> (std::lround (inputBlock * stretch));
    EXPECT_EQ (CPSOLASynthesisIf::CreateInstance (raw, rig.store.get(), outputCount, 1, 4 * 2048), 0);
    std::unique_ptr<CPSOLASynthesisIf, SynthesisDeleter> synthesis (raw);
    auto& concrete = static_cast<CPSOLASynthesis&> (*raw);
    EXPECT_EQ (synthesis->SetGrainResamplingOff (1), 0);
    EXPECT_FLOAT_EQ (synthesis->SetStretchFactor (stretch), 1.0f / stretch);

    Rendered result;
    result.output.reserve (static_cast<std::size_t> (static_cast<double> (input.size()) * stretch) + 65536);
    std::vector<float> block (static_cast<std::size_t> (outputCount));
    // The analysis marks a period only once it has two frames of input; the synthesis starts this many
    // blocks later so that its time stays behind the newest mark (the time-stretch core keeps it there
    // through SetTime).
    const std::size_t lagBlocks = 8;
    auto run = [&] {
        for (std::size_t at = 0; at + inputBlock <= input.size(); at += inputBlock)
        {
            const bool started = at >= lagBlocks * inputBlock;
            float* in[] = { const_cast<float*> (input.data() + at) };
            float* out[] = { block.data() };
            const bool frozen = at >= freezeAt;
            if (frozen)
                synthesis->SetFreeze (1);
            else
                rig.analysis->Process (in, inputBlock);
            synthesis->SetNumOfOutputFrames (started ? outputCount : 0);
            const int status = synthesis->Process (in, frozen ? 0 : inputBlock, out);
            if (! started)
                continue;
            if (status != 0)
                ++result.failedBlocks;
            result.output.insert (result.output.end(), block.begin(), block.end());
            if (perBlock)
                perBlock (concrete, at);
        }
    };
    if (checkAllocation)
        EXPECT_NO_ALLOCATION (run());
    else
        run();
    return result;
}
// Period in samples of signal[from, to): the lag in minLag .. maxLag with the largest normalised
// autocorrelation, refined by a parabola through its neighbours.
double periodOf (const std::vector<float>& signal, std::size_t from, std::size_t to, int minLag, int maxLag)
{
    auto correlation = [&] (int lag) {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (std::size_t n = from; n + static_cast<std::size_t> (lag) < to; ++n)
        {
            const double x = signal[n], y = signal[n + static_cast<std::size_t> (lag)];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        return xy / std::sqrt (xx * yy + 1e-30);
    };
    int best = minLag;
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (correlation (lag) > correlation (best))
            best = lag;
    const double a = correlation (best - 1), b = correlation (best), c = correlation (best + 1);
    return best + 0.5 * (a - c) / (a - 2.0 * b + c);
}

// Slope per sample of the fundamental's amplitude, fitted over windows of 8820 samples from `from` on.
double fundamentalSlope (const std::vector<float>& signal, std::size_t from, double frequencyHz)
{
    const std::size_t window = 8820;
    std::vector<double> times, amplitudes;
    for (std::size_t at = from; at + window < signal.size(); at += window)
    {
        double amplitude = 0.0;
        timestretch_test::measureThdPlusNoiseDb (signal, at, at + window, frequencyHz, rate, &amplitude);
        times.push_back (static_cast<double> (at + window / 2));
        amplitudes.push_back (amplitude);
    }
    double meanT = 0.0, meanA = 0.0;
    for (std::size_t i = 0; i < times.size(); ++i)
    {
        meanT += times[i] / static_cast<double> (times.size());
        meanA += amplitudes[i] / static_cast<double> (times.size());
    }
    double covariance = 0.0, variance = 0.0;
    for (std::size_t i = 0; i < times.size(); ++i)
    {
        covariance += (times[i] - meanT) * (amplitudes[i] - meanA);
        variance += (times[i] - meanT) * (times[i] - meanT);
    }
    return covariance / variance;
}
} // namespace

// At stretch 1 every mark is used once and the crossfades join the input seamlessly: the output is the
// input itself, whatever the marks.
TEST (PSOLASynthesis, UnitStretchReproducesTheInput)
{
    auto input = lirado::test::makeNoise (7u, 3 * 44100, 0.2f);
    const auto tone = makeHarmonicTone (input.size(), rate, [] (double n) { return 150.0 + n / 2000.0; });
    for (std::size_t n = 0; n < input.size(); ++n)
        input[n] += tone[n];
    const auto result = render (input, 1.0f, true);
    ASSERT_GT (result.output.size(), input.size() / 2);
    EXPECT_EQ (result.failedBlocks, 0);

    double signal = 0.0, error = 0.0;
    for (std::size_t n = 0; n < result.output.size() - 2048; ++n)
    {
        signal += static_cast<double> (input[n]) * input[n];
        error += std::pow (static_cast<double> (result.output[n]) - input[n], 2.0);
    }
    const double snrDb = 10.0 * std::log10 (signal / error);
    std::printf ("stretch 1: SNR %.1f dB over %zu frames\n", snrDb, result.output.size() - 2048);
    EXPECT_GT (snrDb, 100.0);
}

// At stretch 2 every period is played twice: the pitch stays, and an amplitude ramp takes twice as long.
TEST (PSOLASynthesis, StretchTwoRepeatsEachPeriodAndKeepsThePitch)
{
    const std::size_t length = 3 * 44100;
    const double frequencyHz = 220.5; // a period of 200 samples
    auto input = makeHarmonicTone (length, rate, [&] (double) { return frequencyHz; }, 1.0);
    for (std::size_t n = 0; n < length; ++n)
        input[n] *= static_cast<float> (0.2 + 0.6 * static_cast<double> (n) / length);

    int repeatedTwice = 0, grainsSeen = 0;
    const auto result = render (input, 2.0f, true, [&] (CPSOLASynthesis& s, std::size_t) {
        ++grainsSeen;
        repeatedTwice += s.GetRepeatCount() == 2 ? 1 : 0;
        EXPECT_LE (s.GetRepeatCount(), 2);
    });
    ASSERT_GT (result.output.size(), 4 * 44100u);
    EXPECT_EQ (result.failedBlocks, 0);
    EXPECT_GT (repeatedTwice, grainsSeen / 4);

    for (std::size_t from = 4096; from + 8192 < result.output.size(); from += 44100)
        EXPECT_NEAR (periodOf (result.output, from, from + 8192, 150, 260), 200.0, 0.5) << "output frame " << from;

    // The amplitude of the fundamental rises half as fast over the output as over the input.
    const double inputSlope = fundamentalSlope (input, 0, frequencyHz);
    const double outputSlope = fundamentalSlope (result.output, 4096, frequencyHz);
    std::printf ("stretch 2: amplitude slope ratio %.3f\n", outputSlope / inputSlope);
    EXPECT_NEAR (outputSlope / inputSlope, 0.5, 0.05);
}

TEST (PSOLASynthesis, FreezeRepeatsTheCurrentPeriod)
{
    const auto input = makeHarmonicTone (2 * 44100, rate, [] (double) { return 180.0; }, 0.5);
    std::vector<double> times;
    const auto result = render (input, 1.0f, false, [&] (CPSOLASynthesis& s, std::size_t) {
        times.push_back (s.GetOutputStartTime());
    }, 44100);
    ASSERT_GT (times.size(), 200u);
    EXPECT_NEAR (times.back(), times[times.size() - 100], 1.0) << "time stands still";
    // The frozen output keeps sounding at the same pitch.
    const std::size_t end = result.output.size();
    EXPECT_NEAR (periodOf (result.output, end - 22050, end, 200, 300), rate / 180.0, 0.5);
    EXPECT_GT (timestretch_test::rmsOf (result.output, end - 22050, end), 0.1);
}

TEST (PSOLASynthesis, CrossfadeTableIsSineCubed)
{
    CPitchMarksIf* store = nullptr;
    ASSERT_EQ (CPitchMarksIf::CreateInstance (store), 0);
    CPSOLASynthesisIf* raw = nullptr;
    ASSERT_EQ (CPSOLASynthesisIf::CreateInstance (raw, store, 64, 2, 0), 0);
    auto& s = static_cast<CPSOLASynthesis&> (*raw);
    for (const int j : { 0, 1, 100, 8191, 12000, 16383 })
        EXPECT_NEAR (s.GetCrossfadeEntry (j), std::pow (std::sin (j * (M_PI / 2.0) / 16383.0), 3.0), 2e-6) << j;
    EXPECT_EQ (s.GetCrossfadeEntry (0), 0.0f);
    EXPECT_EQ (raw->SetPitchFactor (0.5f), 32768);
    EXPECT_EQ (raw->SetPitchFactor (2.0f), 16384);
    CPSOLASynthesisIf::DestroyInstance (raw);
    CPitchMarksIf::DestroyInstance (store);
}

// Limits at the boundary: an empty store, blocks larger than the buffers, output counts beyond capacity.
TEST (PSOLASynthesis, StaysWithinItsBuffers)
{
    CPitchMarksIf* store = nullptr;
    ASSERT_EQ (CPitchMarksIf::CreateInstance (store), 0);
    CPSOLASynthesisIf* raw = nullptr;
    EXPECT_EQ (CPSOLASynthesisIf::CreateInstance (raw, nullptr, 64, 1, 0), 5000003);
    EXPECT_EQ (raw, nullptr);
    EXPECT_EQ (CPSOLASynthesisIf::CreateInstance (raw, store, 64, 0, 0), 5000003);
    ASSERT_EQ (CPSOLASynthesisIf::CreateInstance (raw, store, 64, 1, 1024), 0);
    EXPECT_EQ (raw->GetNumOfInputFramesNeeded(), -1) << "empty store";

    // Marks far apart and a block much larger than the input buffer.
    for (int p = 0; p <= 100000; p += 2500)
        store->AddMark (p, 12.0f, 0.1f, 0.0f, 0.0f, 2500.0f);
    const auto noise = lirado::test::makeNoise (3u, 50000, 0.5f);
    EXPECT_GE (raw->SetNumOfOutputFrames (100000), 0);
    std::vector<float> out (1024 + 1, 7.0f);
    float* in[] = { const_cast<float*> (noise.data()) };
    float* outs[] = { out.data() };
    for (int i = 0; i < 5; ++i)
    {
        const int status = raw->Process (in, 50000, outs);
        EXPECT_TRUE (status == 0 || status == -1);
    }
    EXPECT_EQ (out[1024], 7.0f) << "never more than the capacity is delivered";
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE (std::isfinite (out[static_cast<std::size_t> (i)]));
    CPSOLASynthesisIf::DestroyInstance (raw);
    CPitchMarksIf::DestroyInstance (store);
}

// The input estimate is enough: given exactly the frames it asks for, the synthesis delivers its output
// count, here at stretch 1 the input itself.
TEST (PSOLASynthesis, TheInputEstimateIsEnoughForOneBlock)
{
    CPitchMarksIf* store = nullptr;
    ASSERT_EQ (CPitchMarksIf::CreateInstance (store), 0);
    for (int p = 0; p <= 20000; p += 200)
        store->AddMark (p, 12.0f, 0.1f, 0.0f, 0.0f, 200.0f);
    CPSOLASynthesisIf* raw = nullptr;
    ASSERT_EQ (CPSOLASynthesisIf::CreateInstance (raw, store, 1000, 1, 0), 0);
    const int needed = raw->SetNumOfOutputFrames (1000);
    EXPECT_EQ (needed, 1200) << "five grains of 200 frames and the sixth mark's period";

    const auto input = lirado::test::makeNoise (17u, static_cast<std::size_t> (needed), 0.5f);
    std::vector<float> output (1000, 0.0f);
    float* in[] = { const_cast<float*> (input.data()) };
    float* out[] = { output.data() };
    EXPECT_EQ (raw->Process (in, needed, out), 0);
    for (std::size_t n = 0; n < output.size(); ++n)
        ASSERT_NEAR (output[n], input[n], 1e-6f) << n;
    CPSOLASynthesisIf::DestroyInstance (raw);
    CPitchMarksIf::DestroyInstance (store);
}
