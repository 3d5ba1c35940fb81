// The band-limited windowed-sinc sample-rate converter.

#include "dsp/timestretch/ResampleFloat.h"

#include "AllocationGuard.h"
#include "SignalMeasures.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using timestretch_test::measureThdPlusNoiseDb;
using timestretch_test::rmsOf;

struct ResamplerDeleter
{
    void operator() (CResampleBase* p) const { CResampleBase::DestroyInstance (p); }
};
using ResamplerPtr = std::unique_ptr<CResampleBase, ResamplerDeleter>;

ResamplerPtr makeResampler (int zeroCrossings, int maxFrames, int channels)
{
    CResampleBase* raw = nullptr;
    EXPECT_EQ (CResampleBase::CreateInstance (raw, zeroCrossings, maxFrames, channels, 0, 1), 0);
    return ResamplerPtr (raw);
}

// Converts mono `input` in blocks of blockFrames from inRate to outRate, checking every block's count
// against GetNumOfOutputFrames asked beforehand.
std::vector<float> convert (CResampleBase& resampler, const std::vector<float>& input, int blockFrames, float inRate,
                            float outRate)
{
    std::vector<float> output;
    std::vector<float> block (static_cast<std::size_t> (blockFrames * (outRate / inRate) + 8));
    for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t> (blockFrames))
    {
        const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (blockFrames), input.size() - start));
        const int expected = resampler.GetNumOfOutputFrames (n, inRate, outRate);
        const int produced = resampler.Process (input.data() + start, block.data(), inRate, outRate, 1, n);
        EXPECT_EQ (produced, expected) << "block at " << start;
        output.insert (output.end(), block.begin(), block.begin() + produced);
    }
    return output;
}

TEST (ResampleFloat, CreationChecksItsArguments)
{
    struct Case { int zeroCrossings; int maxFrames; int channels; int type; int status; bool touchesOut; };
    const Case cases[] = {
        { 0, 512, 1, 0, 5000003, false },   { 121, 512, 1, 0, 5000003, false }, { 6, 512, 1, 2, 5000003, true },
        { 6, 0, 1, 0, 5000003, true },      { 6, 512, 0, 0, 5000003, true },     { 1, 512, 1, 0, 0, true },
        { 120, 64, 2, 0, 0, true },
    };
    for (const auto& c : cases)
    {
        auto* sentinel = reinterpret_cast<CResampleBase*> (0x10);
        CResampleBase* out = sentinel;
        EXPECT_EQ (CResampleBase::CreateInstance (out, c.zeroCrossings, c.maxFrames, c.channels, c.type, 1), c.status)
            << c.zeroCrossings << " " << c.type;
        if (c.status == 0)
        {
            EXPECT_NE (out, nullptr);
        }
        else
        {
            EXPECT_EQ (out, c.touchesOut ? nullptr : sentinel);
        }
        if (out != sentinel)
        {
            EXPECT_EQ (CResampleBase::DestroyInstance (out), 0);
        }
        EXPECT_TRUE (out == nullptr || out == sentinel);
    }
}

// The table is the Kaiser-windowed sinc; checked against a double-precision evaluation.
TEST (ResampleFloat, FilterTableIsTheKaiserWindowedSinc)
{
    struct Case { int zeroCrossings; float rolloff; };
    for (const Case c : { Case { 1, 0.90078125f }, Case { 3, 0.90234375f }, Case { 6, 0.9046875f }, Case { 120, 0.99375f } })
    {
        CResampleBase* raw = nullptr;
        ASSERT_EQ (CResampleBase::CreateInstance (raw, c.zeroCrossings, 64, 1, 0, 1), 0);
        auto* resampler = static_cast<CResampleFloat*> (raw);
        EXPECT_FLOAT_EQ (resampler->getRolloff(), c.rolloff);
        EXPECT_EQ (resampler->getGuard(), 2 * (c.zeroCrossings + 1));
        const int length = resampler->getTableLength();
        ASSERT_EQ (length, c.zeroCrossings * 256);
        const double i0Beta = std::cyl_bessel_i (0.0, 9.0);
        for (int i = 0; i < length; i += 7)
        {
            const double x = i / 256.0;
            const double sinc = i == 0 ? c.rolloff : std::sin (M_PI * x * c.rolloff) / (M_PI * x);
            const double r = length > 1 ? static_cast<double> (i) / (length - 1) : 0.0;
            const double window = i == 0 ? 1.0 : std::cyl_bessel_i (0.0, 9.0 * std::sqrt (1.0 - r * r)) / i0Beta;
            ASSERT_NEAR (resampler->getFilterTableEntry (i), sinc * window, 2e-5) << c.zeroCrossings << " entry " << i;
        }
        CResampleBase::DestroyInstance (raw);
    }
}

TEST (ResampleFloat, UnitFactorGivesAnAlignedBandLimitedCopy)
{
    auto resampler = makeResampler (6, 512, 1);
    const auto input = lirado::test::makeSine (1000.0, 44100.0, 4096, 0.5f, 0.3);
    std::vector<float> output (512);
    const int guard = 14;
    EXPECT_EQ (resampler->Process (input.data(), output.data(), 44100.0f, 44100.0f, 1, 512), 512 - guard);
    std::vector<float> all (output.begin(), output.begin() + 512 - guard);
    for (std::size_t start = 512; start < input.size(); start += 512)
    {
        EXPECT_EQ (resampler->Process (input.data() + start, output.data(), 44100.0f, 44100.0f, 1, 512), 512);
        all.insert (all.end(), output.begin(), output.end());
    }
    // The first outputs see the silence before the stream in their left wing.
    for (std::size_t k = 2 * guard; k < all.size(); ++k)
        ASSERT_NEAR (all[k], 0.99f * input[k], 2e-3) << k;
}

TEST (ResampleFloat, CountsAgreeWithProcessAndFollowTheRoundingRule)
{
    struct Case { float inRate; float outRate; int blockFrames; };
    const Case cases[] = { { 44100, 48000, 512 }, { 48000, 44100, 512 }, { 44100, 44100, 300 }, { 44100, 22050, 257 },
                           { 22050, 44100, 100 }, { 44100, 8000, 1024 },   { 8000, 44100, 111 } };
    const auto input = lirado::test::makeNoise (11u, 20000, 0.5f);
    for (const auto& c : cases)
    {
        auto resampler = makeResampler (6, 1024, 1);
        const auto output = convert (*resampler, input, c.blockFrames, c.inRate, c.outRate);
        // Overall length follows the ratio, less the held-back guard.
        const double expected = input.size() * static_cast<double> (c.outRate / c.inRate);
        EXPECT_NEAR (static_cast<double> (output.size()), expected, 100.0 * std::max (1.0, static_cast<double> (c.outRate / c.inRate)))
            << c.inRate << " -> " << c.outRate;
    }

    // factor >= 1: ceil(round(100 × Nx × factor) / 100) outputs once the first block is past.
    auto resampler = makeResampler (3, 1024, 1);
    std::vector<float> out (4096);
    resampler->Process (input.data(), out.data(), 100.0f, 100.0f, 1, 1024);
    for (const int n : { 1, 10, 333, 1000 })
    {
        const float factor = 147.0f / 100.0f;
        const int expected = static_cast<int> (std::ceil (std::nearbyint (n * factor * 100.0f) / 100.0));
        EXPECT_EQ (resampler->Process (input.data(), out.data(), 100.0f, 147.0f, 1, n), expected) << n;
    }
}

TEST (ResampleFloat, HalfFactorGrowsTheGuardByOneFrame)
{
    CResampleBase* raw = nullptr;
    ASSERT_EQ (CResampleBase::CreateInstance (raw, 6, 1024, 1, 0, 1), 0);
    auto* resampler = static_cast<CResampleFloat*> (raw);
    const auto input = lirado::test::makeSine (1000.0, 44100.0, 16384, 0.5f);
    std::vector<float> output (1024);
    const int expected = resampler->GetNumOfOutputFrames (1024, 44100.0f, 22050.0f);
    EXPECT_EQ (resampler->Process (input.data(), output.data(), 44100.0f, 22050.0f, 1, 1024), expected);
    EXPECT_EQ (resampler->getGuard(), 2 * 7 + 1);
    std::vector<float> all;
    all.insert (all.end(), output.begin(), output.begin() + expected);
    for (std::size_t start = 1024; start < input.size(); start += 1024)
    {
        const int n = resampler->Process (input.data() + start, output.data(), 44100.0f, 22050.0f, 1, 1024);
        all.insert (all.end(), output.begin(), output.begin() + n);
    }
    // The gain holds at 0.99 and the frequency is kept (sample rate halved).
    double amplitude = 0.0;
    const double thd = measureThdPlusNoiseDb (all, 100, all.size() - 100, 1000.0, 22050.0, &amplitude);
    EXPECT_NEAR (amplitude, 0.5 * 0.99, 0.005);
    EXPECT_LT (thd, -60.0);
    CResampleBase::DestroyInstance (raw);
}

// 44.1 kHz -> 48 kHz -> 44.1 kHz keeps a tone's frequency exactly and adds little distortion and noise.
TEST (ResampleFloat, RoundTripKeepsFrequencyAndPurity)
{
    const double frequency = 997.0;
    const auto input = lirado::test::makeSine (frequency, 44100.0, 44100 * 2, 0.5f);
    auto up = makeResampler (6, 512, 1);
    auto down = makeResampler (6, 600, 1);
    const auto at48 = convert (*up, input, 512, 44100.0f, 48000.0f);
    const auto back = convert (*down, at48, 512, 48000.0f, 44100.0f);

    const std::vector<float> steady48 (at48.begin() + 200, at48.end() - 200);
    const std::vector<float> steadyBack (back.begin() + 200, back.end() - 200);
    EXPECT_NEAR (lirado::test::measureFrequencyByZeroCrossings (steady48, 48000.0), frequency, frequency * 1e-5);
    EXPECT_NEAR (lirado::test::measureFrequencyByZeroCrossings (steadyBack, 44100.0), frequency, frequency * 1e-5);

    double amplitude = 0.0;
    const double thd48 = measureThdPlusNoiseDb (at48, 200, at48.size() - 200, frequency, 48000.0, &amplitude);
    EXPECT_NEAR (amplitude, 0.5 * 0.99, 0.003);
    const double thdBack = measureThdPlusNoiseDb (back, 200, back.size() - 200, frequency, 44100.0, &amplitude);
    EXPECT_NEAR (amplitude, 0.5 * 0.99 * 0.99, 0.003);
    RecordProperty ("thdPlusNoise48kDb", std::to_string (thd48));
    RecordProperty ("thdPlusNoiseRoundTripDb", std::to_string (thdBack));
    std::printf ("THD+N 44.1->48: %.1f dB, round trip: %.1f dB\n", thd48, thdBack);
    EXPECT_LT (thd48, -75.0);
    EXPECT_LT (thdBack, -75.0);
}

// A tone above the new Nyquist frequency is filtered away instead of folding back. The transition band
// narrows as the zero crossings grow; each case puts the tone well into its stopband.
TEST (ResampleFloat, RejectsAliasesWhenDownsampling)
{
    struct Case { int zeroCrossings; float inRate; float outRate; double toneHz; double boundDb; };
    const Case cases[] = { { 6, 48000, 32000, 23000, -80 }, { 6, 44100, 22050, 19000, -80 },
                           { 32, 48000, 44100, 23500, -80 }, { 6, 48000, 44100, 23500, -10 } };
    for (const auto& c : cases)
    {
        auto resampler = makeResampler (c.zeroCrossings, 512, 1);
        const auto input = lirado::test::makeSine (c.toneHz, c.inRate, 48000, 0.5f);
        const auto output = convert (*resampler, input, 512, c.inRate, c.outRate);
        const double rejectionDb = 20.0 * std::log10 (rmsOf (output, 200, output.size() - 200) / (0.5 / std::sqrt (2.0)));
        std::printf ("alias rejection, %d zero crossings, %.0f Hz at %.0f -> %.0f Hz: %.1f dB\n", c.zeroCrossings,
                     c.toneHz, static_cast<double> (c.inRate), static_cast<double> (c.outRate), rejectionDb);
        EXPECT_LT (rejectionDb, c.boundDb) << c.zeroCrossings << " " << c.toneHz;
    }
}

// The state carries between blocks: any partition of the input gives the same stream.
TEST (ResampleFloat, OutputDoesNotDependOnBlockSizes)
{
    const auto input = lirado::test::makeNoise (3u, 12000, 0.5f);
    for (const float outRate : { 48000.0f, 32000.0f, 44100.0f })
    {
        auto a = makeResampler (6, 1024, 1);
        auto b = makeResampler (6, 1024, 1);
        const auto big = convert (*a, input, 1024, 44100.0f, outRate);
        const auto small = convert (*b, input, 97, 44100.0f, outRate);
        const std::size_t common = std::min (big.size(), small.size());
        ASSERT_GT (common, input.size() * (outRate / 44100.0f) - 200);
        for (std::size_t k = 0; k < common; ++k)
            ASSERT_NEAR (big[k], small[k], 1e-4) << outRate << " output " << k;
    }
}

TEST (ResampleFloat, InterleavedChannelsAreIndependentAndInPlaceWorks)
{
    const auto left = lirado::test::makeSine (500.0, 44100.0, 2048, 0.5f);
    const auto right = lirado::test::makeNoise (5u, 2048, 0.25f);
    std::vector<float> stereo (4096);
    for (std::size_t n = 0; n < 2048; ++n)
    {
        stereo[2 * n] = left[n];
        stereo[2 * n + 1] = right[n];
    }
    auto stereoResampler = makeResampler (6, 512, 2);
    auto monoResampler = makeResampler (6, 512, 1);
    std::vector<float> monoOut (512);
    for (std::size_t start = 0; start < 2048; start += 512)
    {
        // In place: output is shorter than the input when downsampling.
        float* block = stereo.data() + 2 * start;
        const int n = stereoResampler->Process (block, block, 44100.0f, 40000.0f, 2, 512);
        const int m = monoResampler->Process (right.data() + start, monoOut.data(), 44100.0f, 40000.0f, 1, 512);
        ASSERT_EQ (n, m);
        for (int k = 0; k < n; ++k)
            ASSERT_FLOAT_EQ (block[2 * k + 1], monoOut[static_cast<std::size_t> (k)]) << k;
    }
}

TEST (ResampleFloat, ResetStartsANewStream)
{
    auto resampler = makeResampler (6, 512, 1);
    const auto input = lirado::test::makeNoise (9u, 512, 0.5f);
    std::vector<float> first (600), second (600);
    const int n1 = resampler->Process (input.data(), first.data(), 44100.0f, 48000.0f, 1, 512);
    resampler->Process (input.data(), second.data(), 44100.0f, 48000.0f, 1, 512);
    resampler->Process (input.data(), second.data(), 44100.0f, 8000.0f, 1, 512); // grows the guard
    EXPECT_EQ (resampler->Reset(), 0);
    const int n2 = resampler->Process (input.data(), second.data(), 44100.0f, 48000.0f, 1, 512);
    ASSERT_EQ (n1, n2);
    for (int k = 0; k < n1; ++k)
        ASSERT_EQ (first[static_cast<std::size_t> (k)], second[static_cast<std::size_t> (k)]) << k;
}

TEST (ResampleFloat, RefusesCallsOutsideItsLimits)
{
    auto resampler = makeResampler (6, 256, 2);
    std::vector<float> input (4096, 1.0f), output (8192, -7.0f);
    struct Case { float inRate; float outRate; int channels; int frames; };
    const Case cases[] = { { 44100, 48000, 2, 257 }, { 44100, 48000, 3, 100 }, { 44100, 48000, 0, 100 },
                           { 44100, 48000, 2, -1 },  { 0, 48000, 2, 100 },     { 44100, -1, 2, 100 },
                           { 48000, 47, 2, 100 },    { NAN, 48000, 2, 100 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (resampler->Process (input.data(), output.data(), c.inRate, c.outRate, c.channels, c.frames), 0)
            << c.inRate << " " << c.outRate << " " << c.channels << " " << c.frames;
        EXPECT_EQ (resampler->SetInputData (input.data(), c.channels, c.frames),
                   c.channels >= 1 && c.channels <= 2 && c.frames >= 0 && c.frames <= 256 ? c.channels * c.frames : 0);
    }
    EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float v) { return v == -7.0f; }));
    // The smallest allowed factor, 1/1000, still works.
    EXPECT_GE (resampler->Process (input.data(), output.data(), 48000.0f, 48.0f, 2, 256), 0);
}

TEST (ResampleFloat, InputNeededCoversTheRequestedOutput)
{
    for (const float outRate : { 48000.0f, 22050.0f, 44100.0f })
    {
        auto resampler = makeResampler (6, 4096, 1);
        const auto input = lirado::test::makeNoise (1u, 4096, 0.5f);
        std::vector<float> output (8192);
        for (int round = 0; round < 3; ++round)
        {
            const int needed = resampler->GetNumOfInputFramesNeeded (500, 44100.0f, outRate);
            ASSERT_LE (needed, 4096);
            EXPECT_GE (resampler->Process (input.data(), output.data(), 44100.0f, outRate, 1, needed), 500)
                << outRate << " round " << round;
        }
    }
}

// The exact input count for a requested output, before the first block and after blocks of given sizes,
// with 6 zero crossings (half width 7, guard 14). r = inRate / outRate. Before the first block the count is
// ceil (outputs * r + max (guard, 7 * max (1, r) + 1)); after it, ceil (outputs * r - pending). pending is 0
// after the first block and afterwards minus the whole frames by which the previous block's last output
// time overshot its input (at most the output step 1 / factor, so never when upsampling). Each row feeds
// `blocks` in turn and expects `needed[i]` before block i and `needed.back()` after the last.
TEST (ResampleFloat, InputNeededIsTheExactCount)
{
    struct Case
    {
        float inRate, outRate;
        int outputs;
        std::vector<int> blocks;
        std::vector<int> needed;
    };
    const Case cases[] = {
        // Upsampling, r = 0.5: ceil (500 * 0.5 + 14) = 264, then 250.
        { 22050.0f, 44100.0f, 500, { 264, 250, 251 }, { 264, 250, 250, 250 } },
        { 22050.0f, 44100.0f, 333, { 181, 167 }, { 181, 167, 167 } },
        // r = 0.91875 (not a binary fraction): 459.375 + 14 -> 474, then 460; 918.75 -> 933, then 919.
        { 44100.0f, 48000.0f, 500, { 474, 460 }, { 474, 460, 460 } },
        { 44100.0f, 48000.0f, 1000, { 933, 919 }, { 933, 919, 919 } },
        { 44100.0f, 48000.0f, 1, { 15, 1 }, { 15, 1, 1 } },
        // Equal rates.
        { 44100.0f, 44100.0f, 1024, { 1038, 1024 }, { 1038, 1024, 1024 } },
        // Downsampling by 2: the guard grows to 7 * 2 + 1 = 15, so 1000 + 15 first. A first block of 1000
        // leaves 985 frames past the guard, an odd count: the last output time overshoots by one frame, so
        // after the second block pending is -1 and 500 outputs need 1001 frames.
        { 44100.0f, 22050.0f, 500, { 1000, 1000, 1001 }, { 1015, 1000, 1001, 1000 } },
        { 44100.0f, 22050.0f, 1, { 17, 2 }, { 17, 2, 2 } },
        // By 4: guard 29. A second block of 1330 (333 outputs reach 1332) overshoots by 2.
        { 44100.0f, 11025.0f, 333, { 1361, 1330, 1332 }, { 1361, 1332, 1332, 1334 } },
        // By 1.5 (guard stays 14): a second block of 752 gives 502 outputs that end 1 frame past it.
        { 48000.0f, 32000.0f, 500, { 764, 752, 750 }, { 764, 750, 750, 751 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.inRate << " -> " << c.outRate << " Hz, " << c.outputs << " outputs");
        ASSERT_EQ (c.needed.size(), c.blocks.size() + 1);
        auto resampler = makeResampler (6, 4096, 1);
        const auto input = lirado::test::makeNoise (1u, 4096, 0.5f);
        std::vector<float> output (16384);
        for (std::size_t i = 0; i <= c.blocks.size(); ++i)
        {
            EXPECT_EQ (resampler->GetNumOfInputFramesNeeded (c.outputs, c.inRate, c.outRate), c.needed[i]) << "before block " << i;
            if (i < c.blocks.size())
            {
                ASSERT_GT (resampler->Process (input.data(), output.data(), c.inRate, c.outRate, 1, c.blocks[i]), 0);
            }
        }
    }
}

TEST (ResampleFloat, ProcessingDoesNotAllocate)
{
    auto resampler = makeResampler (6, 1024, 2);
    std::vector<float> input (2048, 0.1f), output (2 * 1024 * 8);
    EXPECT_NO_ALLOCATION (for (int i = 0; i < 20; ++i) resampler->Process (input.data(), output.data(), 44100.0f,
                                                                            6000.0f + 4000.0f * i, 2, 1024));
}
} // namespace
