// The cubic Hermite resampler of the time-stretch cores.

#include "dsp/timestretch/FastResample.h"

#include "AllocationGuard.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Runs `input` through a fresh resampler in blocks of blockFrames and returns the concatenated output.
std::vector<float> runMono (const std::vector<float>& input, int blockFrames, float step, int maxFrames = 4096)
{
    CFastResample resampler (1, maxFrames, 1);
    EXPECT_EQ (resampler.Init (maxFrames), 0);
    std::vector<float> output;
    // Room for the most a block can yield, plus two frames for the position carried over: 64
    // frames at step 0.37 need ceil (172.97) + 2 = 175.
    std::vector<float> block (static_cast<std::size_t> (std::ceil (blockFrames / step) + 2));
    for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t> (blockFrames))
    {
        const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (blockFrames), input.size() - start));
        float* in[] = { const_cast<float*> (input.data() + start) };
        float* out[] = { block.data() };
        const int produced = resampler.Process (in, n, out, step);
        // Only the produced frames are appended. With a fractional step the count changes from
        // block to block, as the read position carries over.
        output.insert (output.end(), block.begin(), block.begin() + produced);
    }
    return output;
}

TEST (FastResample, UnitStepDelaysByTwoFramesAcrossBlocks)
{
    const auto input = lirado::test::makeNoise (7u, 1000);
    // 77 doesn't divide 1000: twelve full blocks make 924 frames and a block of 76 follows, so the
    // delay has to hold across uneven block ends.
    const auto output = runMono (input, 77, 1.0f);
    ASSERT_EQ (output.size(), input.size());
    // The first two outputs come from the silent history that a new resampler starts with.
    EXPECT_EQ (output[0], 0.0f);
    EXPECT_EQ (output[1], 0.0f);
    // At step 1 each read falls exactly on an input frame, so the interpolation must return it bit
    // for bit.
    for (std::size_t k = 2; k < output.size(); ++k)
        ASSERT_EQ (output[k], input[k - 2]) << k;
}

TEST (FastResample, StepTwoHalvesTheFramesAndCarriesThePosition)
{
    CFastResample resampler (2, 4096, 1);
    ASSERT_EQ (resampler.Init (4096), 0);
    // Constant signals with a different value per channel: any step must keep them, and swapped
    // channels would show.
    std::vector<float> left (4096, 0.25f), right (4096, -0.5f), outLeft (4096), outRight (4096);
    float* in[] = { left.data(), right.data() };
    float* out[] = { outLeft.data(), outRight.data() };
    EXPECT_EQ (resampler.Process (in, 4096, out, 2.0f), 2048);
    EXPECT_DOUBLE_EQ (resampler.getReadPosition(), 0.0);
    // An odd block leaves the position one frame into the next block.
    EXPECT_EQ (resampler.Process (in, 4095, out, 2.0f), 2048);
    EXPECT_DOUBLE_EQ (resampler.getReadPosition(), 1.0);
    // This block reads frames 1, 3, ... 4093, which makes 2047 outputs. The block before read 0,
    // 2, ... 4094 and so gave 2048.
    EXPECT_EQ (resampler.Process (in, 4095, out, 2.0f), 2047);
    EXPECT_FLOAT_EQ (outLeft[100], 0.25f);
    EXPECT_FLOAT_EQ (outRight[100], -0.5f);
}

// Hermite interpolation with central-difference slopes is exact for quadratics, at any fraction.
TEST (FastResample, ReproducesQuadraticsAtFractionalPositions)
{
    auto quadratic = [] (double t) { return 0.001 * t * t - 0.3 * t + 2.0; };
    std::vector<float> input (600);
    for (std::size_t n = 0; n < input.size(); ++n)
        input[n] = static_cast<float> (quadratic (static_cast<double> (n)));
    for (const float step : { 0.37f, 0.9f, 1.61f })
    {
        const auto output = runMono (input, 64, step);
        // Skip outputs that interpolate into the silent history before the first frame.
        for (std::size_t k = static_cast<std::size_t> (std::ceil (5.0f / step)); k < output.size(); ++k)
        {
            // Output k reads input position k x step less the two-frame delay. At step 0.37 the
            // first output checked is k = 14, at position 3.18, so the neighbours it uses are all
            // real input.
            const double position = static_cast<double> (k) * step - 2.0;
            // The curve reaches about 180, where floats are 1.5e-5 apart, so the limit has to
            // leave room for rounding.
            ASSERT_NEAR (output[k], quadratic (position), 2e-4) << "step " << step << " output " << k;
        }
    }
}

TEST (FastResample, ScalesAToneFrequencyByTheStep)
{
    const double sampleRate = 44100.0;
    const auto input = lirado::test::makeSine (440.0, sampleRate, 44100, 0.5f);
    for (const float step : { 0.5f, 0.8909f, 1.1225f, 2.0f })
    {
        const auto output = runMono (input, 512, step);
        // Drops the ends of the output, as the start still mixes in the silent history and would
        // disturb the zero crossings.
        const std::vector<float> steady (output.begin() + 100, output.end() - 10);
        // Output is measured at the input's sample rate, so reading two input frames per output
        // frame turns 440 Hz into 880 Hz.
        EXPECT_NEAR (lirado::test::measureFrequencyByZeroCrossings (steady, sampleRate), 440.0 * step,
                     440.0 * step * 1e-3)
            << "step " << step;
        EXPECT_NEAR (lirado::test::measureRms (steady), 0.5 / std::sqrt (2.0), 0.01) << "step " << step;
    }
}

TEST (FastResample, RefusesCallsOutsideItsLimits)
{
    CFastResample resampler (1, 256, 1);
    // -7 is a marker no valid output of this input would give; finding it everywhere later proves
    // that the refused calls wrote nothing.
    std::vector<float> input (512, 1.0f), output (2048, -7.0f);
    float* in[] = { input.data() };
    float* out[] = { output.data() };
    EXPECT_EQ (resampler.Process (in, 100, out, 1.0f), 0) << "before Init";
    ASSERT_EQ (resampler.Init (256), 0);

    struct Case { int frames; float step; };
    // Too many frames, a negative count, and steps that are zero, negative, NaN or infinite. A
    // refusal is reported as 0 produced frames.
    for (const Case c : { Case { 257, 1.0f }, Case { -1, 1.0f }, Case { 100, 0.0f }, Case { 100, -1.0f },
                          Case { 100, NAN }, Case { 100, INFINITY } })
        EXPECT_EQ (resampler.Process (in, c.frames, out, c.step), 0) << c.frames << " " << c.step;
    EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float v) { return v == -7.0f; }));
    // A block of exactly the maximum is accepted, and the refused calls before it left the
    // resampler usable.
    EXPECT_EQ (resampler.Process (in, 256, out, 1.0f), 256);

    // The constructor can't return a status, so a channel count of 0 is reported by Init.
    CFastResample noChannels (0, 256, 1);
    EXPECT_EQ (noChannels.Init (256), CFastResample::statusOutOfMemory);
}

TEST (FastResample, ResetSilencesTheHistory)
{
    CFastResample resampler (1, 64, 1);
    ASSERT_EQ (resampler.Init (64), 0);
    std::vector<float> ones (64, 1.0f), zeros (64, 0.0f), output (200);
    float* out[] = { output.data() };
    float* inOnes[] = { ones.data() };
    float* inZeros[] = { zeros.data() };
    // Leaves both kinds of state to clear: ones in the history and a read position between two
    // frames.
    resampler.Process (inOnes, 64, out, 0.7f);
    resampler.Reset();
    EXPECT_DOUBLE_EQ (resampler.getReadPosition(), 0.0);
    // With silent input any sound can only come from old history; at step 1 it would show in the
    // first two outputs.
    const int produced = resampler.Process (inZeros, 64, out, 1.0f);
    ASSERT_EQ (produced, 64);
    EXPECT_TRUE (std::all_of (output.begin(), output.begin() + produced, [] (float v) { return v == 0.0f; }));
}

TEST (FastResample, ProcessingDoesNotAllocate)
{
    CFastResample resampler (2, 4096, 1);
    ASSERT_EQ (resampler.Init (4096), 0);
    // The smallest step, 0.4731, gives 4096 / 0.4731 = 8658 frames, which fits in 9000.
    std::vector<float> left (4096, 0.1f), right (4096, 0.2f), outLeft (9000), outRight (9000);
    float* in[] = { left.data(), right.data() };
    float* out[] = { outLeft.data(), outRight.data() };
    // The whole loop is inside the guard, so changing the step between calls is covered too, up to
    // about 2.37.
    EXPECT_NO_ALLOCATION (for (int i = 0; i < 20; ++i) resampler.Process (in, 4096, out, 0.4731f + 0.1f * i));
}
} // namespace
