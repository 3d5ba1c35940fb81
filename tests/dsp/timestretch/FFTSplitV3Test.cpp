// Split FFT: the whole band is the delayed input, the upper band keeps only what lies above the split
// frequency; the spectral envelope lies on the spectral peaks.

#include "dsp/timestretch/FFTSplitV3.h"
#include "dsp/timestretch/SpectralEnvelopeV3.h"

#include "AllocationGuard.h"
#include "SignalMeasures.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// The deleter has no error path: a failed DestroyInstance would go unnoticed here, so its return
// codes are checked in CreationChecksItsArguments. unique_ptr doesn't call a deleter for a null
// pointer, so the null case doesn't arise through SplitPtr.
struct SplitDeleter
{
    // DestroyInstance takes the pointer by reference and clears it; here it clears the parameter
    // p, a copy.
    void operator() (CFFTSplitV3* p) const { CFFTSplitV3::DestroyInstance (p); }
};
using SplitPtr = std::unique_ptr<CFFTSplitV3, SplitDeleter>;

// Every split made here has its split frequency at 1500 Hz, which the expected split bin and the
// choice of test tones rely on. The check is an EXPECT because gtest's ASSERT macros can't be used
// in a function that returns a value.
SplitPtr makeSplit (int sampleRate, int channels, int fftLength)
{
    CFFTSplitV3* raw = nullptr;
    EXPECT_EQ (CFFTSplitV3::CreateInstance (raw, sampleRate, channels, 1500.0f, fftLength, 0), 0);
    SplitPtr split (raw);
    split->Reset();
    return split;
}

struct Bands
{
    // Indexed by channel, then frame. After runSplit both hold just the frames the split
    // delivered, so their size is the number of valid frames.
    std::vector<std::vector<float>> whole, upper;
};

// Runs `input` (per channel) through the split in blocks of the given sizes, cycling through them.
Bands runSplit (CFFTSplitV3& split, const std::vector<std::vector<float>>& input, const std::vector<int>& blockSizes,
                bool checkAllocation = true)
{
    const std::size_t channels = input.size();
    const std::size_t length = input[0].size();
    const int hop = split.GetLatency();
    Bands bands;
    // One hop of room beyond the input length, because the check on each call lets it return up to
    // one hop more than it was given.
    bands.whole.assign (channels, std::vector<float> (length + static_cast<std::size_t> (hop), 0.0f));
    bands.upper = bands.whole;
    std::size_t written = 0, at = 0, b = 0;
    std::vector<float*> in (channels), whole (channels), upper (channels);
    // The loop sits in a lambda so that it can run as a whole inside the allocation guard. The
    // vectors it writes to get their size before it starts and must not grow in it.
    auto run = [&] {
        while (at < length)
        {
            // The last block is cut to what remains. With 20000 frames and sizes 300, 1, 700,
            // 4096, 256, three full cycles take 16059 frames, the next three blocks reach 17060,
            // and the 4096 block shrinks to 2940.
            const int count = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (blockSizes[b++ % blockSizes.size()]), length - at));
            for (std::size_t c = 0; c < channels; ++c)
            {
                in[c] = const_cast<float*> (input[c].data() + at);
                // Output goes to `written`, not `at`: a call may return fewer or more frames than
                // it took, so the two positions drift apart and need their own counters.
                whole[c] = bands.whole[c].data() + written;
                upper[c] = bands.upper[c].data() + written;
            }
            const int produced = split.Process (in.data(), whole.data(), upper.data(), count, 0.0f);
            // Output comes in whole hops, and zero is a valid count for a block that completes no
            // hop.
            EXPECT_EQ (produced % hop, 0);
            EXPECT_LE (produced, count + hop);
            written += static_cast<std::size_t> (produced);
            at += static_cast<std::size_t> (count);
        }
    };
    if (checkAllocation)
        EXPECT_NO_ALLOCATION (run());
    else
        run();
    // Cuts off the frames never written; otherwise the zeros at the end would count as output in
    // the error and level measures.
    for (auto* rows : { &bands.whole, &bands.upper })
        for (auto& row : *rows)
            row.resize (written);
    return bands;
}

// Error of output against input delayed by `delay`, from output frame `from` on, relative to the input.
double delayedErrorDb (const std::vector<float>& output, const std::vector<float>& input, std::size_t delay,
                       std::size_t from = 0)
{
    double signal = 0.0, error = 0.0;
    // Starting at the larger of the two keeps n - delay from wrapping below zero, as the indices
    // are unsigned.
    for (std::size_t n = std::max (delay, from); n < output.size(); ++n)
    {
        signal += static_cast<double> (input[n - delay]) * input[n - delay];
        error += std::pow (static_cast<double> (output[n]) - input[n - delay], 2.0);
    }
    // Energy ratio, so -120 dB means a squared error of 1e-12 of the signal, or 1e-6 in amplitude.
    // An exact match gives minus infinity, which passes an upper limit; an empty range gives NaN,
    // which fails it.
    return 10.0 * std::log10 (error / signal);
}
} // namespace

TEST (FFTSplitV3, WholeBandIsTheInputDelayedByHalfTheFftLength)
{
    for (const int fftLength : { 512, 1024, 2048 })
    {
        auto split = makeSplit (44100, 2, fftLength);
        ASSERT_EQ (split->GetLatency(), fftLength / 2);
        // Different material per channel, so mixed-up or leaking channels show as a large error.
        const std::vector<std::vector<float>> input = { lirado::test::makeNoise (11u, 20000, 0.5f),
                                                        lirado::test::makeSine (440.0, 44100.0, 20000, 0.7f) };
        // Irregular sizes on purpose: a single frame, blocks that don't divide the hop, and one
        // block longer than the largest FFT.
        const auto bands = runSplit (*split, input, { 300, 1, 700, 4096, 256 });
        // Whole hops only, so the tail stays buffered: at N 2048 the hop is 1024 and the largest
        // multiple within 20000 is 19 x 1024 = 19456.
        ASSERT_GT (bands.whole[0].size(), 19000u);
        for (std::size_t c = 0; c < 2; ++c)
        {
            const double errorDb = delayedErrorDb (bands.whole[c], input[c], static_cast<std::size_t> (fftLength / 2));
            EXPECT_LT (errorDb, -120.0) << "N " << fftLength << " channel " << c;
        }
    }
}

// Upper band: a 200 Hz tone is removed, a tone well above the split passes unchanged.
TEST (FFTSplitV3, UpperBandHoldsOnlyWhatLiesAboveTheSplit)
{
    struct Case
    {
        int fftLength;
        double frequencyHz;
        bool passes;
    };
    // The 200 Hz tone lies between bins at each size (about bin 2.3 for 512, 4.6 for 1024, 9.3 for
    // 2048), so its energy spreads over several bins and all of them have to go.
    const Case cases[] = { { 1024, 200.0, false }, { 512, 200.0, false }, { 2048, 200.0, false },
                           { 1024, 5000.0, true },  { 512, 6000.0, true } };
    for (const auto& c : cases)
    {
        auto split = makeSplit (44100, 1, c.fftLength);
        const std::vector<std::vector<float>> input = { lirado::test::makeSine (c.frequencyHz, 44100.0, 30000, 0.5f) };
        const auto bands = runSplit (*split, input, { 512 });
        const auto& upper = bands.upper[0];
        // Skips the start: the tone sets in abruptly, which puts energy at all frequencies, also
        // above the split. 4096 frames is twice the longest FFT used here.
        const std::size_t from = 4096, to = upper.size();
        // Level relative to the RMS of the input tone, 0.5 / sqrt (2) = 0.354. The -50 dB limit
        // thus allows an RMS of about 0.0011.
        const double levelDb = 20.0 * std::log10 (timestretch_test::rmsOf (upper, from, to) / (0.5 / std::sqrt (2.0)));
        std::printf ("N %d, %.0f Hz: upper band at %.1f dB\n", c.fftLength, c.frequencyHz, levelDb);
        // A passing tone is compared sample by sample rather than by level, so a wrong phase or
        // delay fails too.
        if (c.passes)
            EXPECT_LT (delayedErrorDb (upper, input[0], static_cast<std::size_t> (c.fftLength / 2), from), -80.0);
        else
            EXPECT_LT (levelDb, -50.0) << "N " << c.fftLength;
    }
}

TEST (FFTSplitV3, SplitBinAndEnvelopeOrderFollowTheSampleRate)
{
    auto split = makeSplit (44100, 1, 1024);
    // 1500 Hz x 1024 / 44100 = 34.8, so the split bin is cut down to 34, not rounded to 35.
    EXPECT_EQ (split->GetSplitBin(), 34);
    // 1024 / 4 is 256, so this expects 128, the order in use before SetEnvelopeOrder is called.
    EXPECT_EQ (split->GetEnvelopeOrder(), 128 < 1024 / 4 ? 128 : 256);
    struct Case
    {
        // The rows fit a minimum of 16, then scaling by sampleRate / 44100, then a limit of
        // fftLength / 4. Order 8 at 48000 becomes 16 x 1.088 = 17.4, kept as 17; order 100 at
        // 96000 becomes 217 and stops at 256 / 4 = 64.
        int sampleRate, fftLength, order, expected;
    };
    // The last two: orders whose scaled value does not fit an int still stop at N / 4.
    const Case cases[] = { { 48000, 1024, 8, 17 },   { 44100, 1024, 100, 100 },
                           { 96000, 256, 100, 64 },  { 44100, 1024, 0, 16 },
                           { 44100, 1024, std::numeric_limits<int>::max(), 256 },
                           { 96000, 1024, std::numeric_limits<int>::max() / 2, 256 } };
    for (const auto& c : cases)
    {
        auto s = makeSplit (c.sampleRate, 1, c.fftLength);
        s->SetEnvelopeOrder (c.order);
        EXPECT_EQ (s->GetEnvelopeOrder(), c.expected) << c.sampleRate << " " << c.order;
    }
}

// Calls without input push out what is buffered, N / 2 frames per call.
TEST (FFTSplitV3, CallsWithoutInputFlushTheBufferedInput)
{
    auto split = makeSplit (44100, 1, 1024);
    // 1000 is not a multiple of the 512 hop, so part of a hop is left for the flush to push out.
    const auto input = lirado::test::makeNoise (5u, 1000, 0.5f);
    std::vector<float> whole (4096, 0.0f), upper (4096, 0.0f);
    float* in[] = { const_cast<float*> (input.data()) };
    float* wholeOut[] = { whole.data() };
    float* upperOut[] = { upper.data() };
    int written = split->Process (in, wholeOut, upperOut, 1000, 0.0f);
    EXPECT_EQ (written, 512) << "512 latency frames and 1000 input frames complete one hop";
    // The input ends at output frame 512 + 1000 = 1512. One call gave 512 frames, two flushes
    // reach 1536, and the third gives pure silence up to 2048.
    for (int call = 0; call < 3; ++call)
    {
        wholeOut[0] = whole.data() + written;
        upperOut[0] = upper.data() + written;
        EXPECT_EQ (split->Process (nullptr, wholeOut, upperOut, 0, 0.0f), 512);
        written += 512;
    }
    whole.resize (static_cast<std::size_t> (written));
    for (std::size_t n = 0; n < 1000; ++n)
        EXPECT_NEAR (whole[n + 512], input[n], 1e-5f) << n;
    // Past the end of the input the flush must deliver silence, not a repeat of old buffer
    // contents.
    for (std::size_t n = 1512; n < whole.size(); ++n)
        EXPECT_NEAR (whole[n], 0.0f, 1e-6f);
}

// The warped path with a factor that moves no bin must rebuild the same signal as the plain path.
TEST (FFTSplitV3, WarpThatMovesNoBinKeepsTheSignal)
{
    auto split = makeSplit (44100, 1, 1024);
    // Floats just above 1 are about 1.2e-7 apart, so this doesn't round to 1. Even bin 512 moves
    // by only 0.0005 of a bin.
    split->SetWarpFactor (1.0f + 1e-6f);
    std::vector<float> input = lirado::test::makeNoise (9u, 16384, 0.1f);
    const auto tone = lirado::test::makeSine (330.0, 44100.0, input.size(), 0.5f);
    for (std::size_t n = 0; n < input.size(); ++n)
        input[n] += tone[n];
    const auto bands = runSplit (*split, { input }, { 512 });
    EXPECT_LT (delayedErrorDb (bands.whole[0], input, 512), -80.0);

    // Reset also puts the warp factor back to 1, so the factor has to be set after it, not before.
    split->Reset();
    EXPECT_EQ (split->GetWarpFactor(), 1.0f);
    split->SetWarpFactor (1.5f);
    const auto warped = runSplit (*split, { input }, { 512 });
    double energy = 0.0;
    // For a real warp there is no simple reference signal, so this only asks for finite output
    // that isn't all zero.
    for (const float x : warped.whole[0])
    {
        ASSERT_TRUE (std::isfinite (x));
        energy += static_cast<double> (x) * x;
    }
    EXPECT_GT (energy, 0.0);
}

// A factor that sends every source bin past N / 2, whether huge, infinite, negative or NaN, leaves only
// the bins below the envelope order: all of them give the same output as a large finite factor.
TEST (FFTSplitV3, ExtremeWarpFactorsActLikeOneBeyondNyquist)
{
    std::vector<float> input = lirado::test::makeNoise (11u, 8192, 0.1f);
    // Each render uses a new instance, so no state carries over and the outputs can be compared
    // bit for bit. The return type is deduced as a value, so the channel is copied before the
    // temporary Bands goes away.
    auto render = [&input] (float factor) {
        auto split = makeSplit (44100, 1, 1024);
        split->SetWarpFactor (factor);
        return runSplit (*split, { input }, { 512, 300 }).whole[0];
    };
    const auto reference = render (1.0e6f);
    // Without this, an empty reference would match an empty output and the test would pass without
    // comparing a frame.
    ASSERT_FALSE (reference.empty());
    // NaN needs its own row because it compares false with every bound, so a plain range check
    // doesn't catch it.
    const float factors[] = { 1.0e20f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              -1.0e20f, std::numeric_limits<float>::quiet_NaN() };
    for (const float factor : factors)
    {
        const auto whole = render (factor);
        ASSERT_EQ (whole.size(), reference.size()) << factor;
        for (std::size_t n = 0; n < whole.size(); ++n)
            ASSERT_EQ (whole[n], reference[n]) << "factor " << factor << " frame " << n;
    }
}

// Split frequencies at and far beyond Nyquist all keep no bin below the split: the split bin stops at N / 2.
TEST (FFTSplitV3, SplitFrequencyBeyondNyquistStopsAtTheLastBin)
{
    // 22050 Hz gives exactly 22050 x 1024 / 44100 = 512; the other two give bin numbers far beyond
    // the range of an int.
    const float frequencies[] = { 22050.0f, 1.0e30f, std::numeric_limits<float>::infinity() };
    for (const float hertz : frequencies)
    {
        CFFTSplitV3* raw = nullptr;
        ASSERT_EQ (CFFTSplitV3::CreateInstance (raw, 44100, 1, hertz, 1024, 0), 0) << hertz;
        SplitPtr split (raw);
        EXPECT_EQ (split->GetSplitBin(), 512) << hertz;
    }
}

TEST (FFTSplitV3, CreationChecksItsArguments)
{
    struct Case
    {
        int sampleRate, channels, fftLength, expected;
    };
    // The refused rows each have one bad argument: sample rate, channel count (both sides of 1 to
    // 48) or an FFT length that is no power of two. The last row is accepted with 48 channels.
    const Case cases[] = { { 7999, 1, 1024, 5000004 }, { 44100, 0, 1024, 5000005 }, { 44100, 49, 1024, 5000005 },
                           { 44100, 1, 1000, 5000003 }, { 44100, 48, 256, 0 } };
    for (const auto& c : cases)
    {
        CFFTSplitV3* split = nullptr;
        EXPECT_EQ (CFFTSplitV3::CreateInstance (split, c.sampleRate, c.channels, 1500.0f, c.fftLength, 0), c.expected);
        EXPECT_EQ (split != nullptr, c.expected == 0);
        if (split != nullptr)
        {
            EXPECT_EQ (CFFTSplitV3::DestroyInstance (split), 0);
        }
        // Null either way: a refused creation leaves it null, and DestroyInstance clears it after
        // a successful one.
        EXPECT_EQ (split, nullptr);
    }
    CFFTSplitV3* none = nullptr;
    EXPECT_EQ (CFFTSplitV3::DestroyInstance (none), 5000003);
}

TEST (SpectralEnvelopeV3, FlatSpectrumEndsAfterOnePass)
{
    CSpectralEnvelopeV3* estimator = nullptr;
    ASSERT_EQ (CSpectralEnvelopeV3::CreateInstance (estimator, 512), 0);
    std::vector<float> magnitudes (512, 0.25f), envelope (512, 0.0f);
    // Compute returns its number of passes. A constant spectrum is its own envelope, so the first
    // pass already meets the stop condition.
    EXPECT_EQ (estimator->Compute (magnitudes.data(), envelope.data()), 1);
    for (const float e : envelope)
        EXPECT_NEAR (e, 0.25f, 1e-5f);
    EXPECT_EQ (CSpectralEnvelopeV3::DestroyInstance (estimator), 0);
    EXPECT_EQ (estimator, nullptr);
    // The first call cleared the pointer, so a second one gets the error code for null instead of
    // freeing twice.
    EXPECT_EQ (CSpectralEnvelopeV3::DestroyInstance (estimator), 5000003);
}

// A harmonic spectrum under a smooth formant curve: the envelope rests on the peaks (within the stop
// threshold) instead of sagging between them, and the loop ends within its cap even with no smoothing.
TEST (SpectralEnvelopeV3, EnvelopeRestsOnTheHarmonicPeaks)
{
    const int n = 1024;
    CSpectralEnvelopeV3* estimator = nullptr;
    ASSERT_EQ (CSpectralEnvelopeV3::CreateInstance (estimator, n), 0);
    estimator->SetOrder (24);
    // Both buffers hold n floats, but only the first n / 2 magnitudes are filled, one per bin. The
    // envelope comes back with each bin's value twice, at 2k and 2k + 1.
    std::vector<float> magnitudes (static_cast<std::size_t> (n), 0.0f), envelope (static_cast<std::size_t> (n), 0.0f);
    std::vector<double> logSpectrum (static_cast<std::size_t> (n / 2));
    for (int k = 0; k < n / 2; ++k)
    {
        const double formant = std::exp (-std::pow ((k - 80.0) / 60.0, 2.0));
        const bool harmonic = k % 12 == 0;
        // Every 12th bin is a peak and the rest is a low floor. Bin 84 gets about 0.997 and bin 85
        // gets 1e-4, a drop of 9.2 in natural log. No value is zero, so the logs stay finite.
        magnitudes[static_cast<std::size_t> (k)] = static_cast<float> (harmonic ? formant + 1e-3 : 1e-4);
        logSpectrum[static_cast<std::size_t> (k)] = std::log (magnitudes[static_cast<std::size_t> (k)]);
    }
    const int passes = estimator->Compute (magnitudes.data(), envelope.data());
    EXPECT_GT (passes, 1);
    // Staying below the cap shows that the stop threshold ended the loop.
    EXPECT_LT (passes, CSpectralEnvelopeV3::maxPasses);
    for (int k = 0; k < n / 2; ++k)
    {
        const double logEnvelope = std::log (envelope[static_cast<std::size_t> (2 * k)]);
        EXPECT_EQ (envelope[static_cast<std::size_t> (2 * k)], envelope[static_cast<std::size_t> (2 * k + 1)]);
        // The lower limit holds for every bin: the envelope may lie under the spectrum by at most
        // 1.0 in natural log, a factor of e.
        EXPECT_GE (logEnvelope, logSpectrum[static_cast<std::size_t> (k)] - 1.0) << k;
        // Closeness from above is checked only on the peaks 24 to 192, where the formant curve is
        // high; between peaks the envelope is meant to stay far above the floor.
        if (k % 12 == 0 && k > 12 && k < 200)
        {
            EXPECT_NEAR (logEnvelope, logSpectrum[static_cast<std::size_t> (k)], 1.0) << k;
        }
    }

    estimator->SetOrder (0);
    std::vector<float> again (static_cast<std::size_t> (n), 10.0f);
    // A flat spectrum ends after one pass in the test above. With order 0 it never meets the
    // threshold, so the cap is what ends the loop.
    EXPECT_EQ (estimator->Compute (again.data(), envelope.data()), CSpectralEnvelopeV3::maxPasses);
    CSpectralEnvelopeV3::DestroyInstance (estimator);
}
