/*
 * Checks three per-frame audio features, Mel coefficients, log bass energy and RMS level, against
 * values the tests work out on their own. A test builds a feature for a fixed capacity and sample
 * rate, hands Process a frame as pointer and length, then reads the values back through resultOf,
 * which goes by the common base class. Each accepted frame replaces the previous result, so one
 * instance can serve a whole table of cases. An unsupported kind of input returns status 6, while
 * a bad length or pointer throws.
 */
#include "dsp/harmony/LogBassEnergy.h"
#include "dsp/harmony/MFCC.h"
#include "dsp/harmony/RMS.h"

#include "AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{
// The configuration of the bar and beat grid library: 2048 bins of an 11025 Hz spectrum.
constexpr int gridNumBins = 2048;
constexpr float gridSampleRate = 11025.f;
constexpr float gridFrequencyDivisor = 4.f;

/** Mel coefficients computed from the filter-bank description in double precision. */
std::vector<double> referenceMfcc (const std::vector<float>& spectrum, int numBins, double divisor, double sampleRate)
{
    // Forty triangular filters share 42 edges, because filter j rises from edge j to j + 1 and
    // falls to j + 2. Edges 0 to 12 are evenly spaced and 13 to 41 grow by a constant factor.
    std::array<double, 42> edges {};
    for (int i = 0; i <= 12; ++i)
        edges[static_cast<std::size_t> (i)] = 133.3333 / divisor + 66.666664 * i;
    // The factor starts from edge 12, which is 33.33 + 800 = 833.33 before the second division by
    // the divisor. The last edge is then about 6120, or 1530 Hz after it, so bins above that add
    // nothing.
    for (int j = 1; j <= 29; ++j)
        edges[static_cast<std::size_t> (12 + j)] = edges[12] * std::pow (1.0711703, j);

    std::array<double, 40> logEnergies {};
    for (std::size_t j = 0; j < 40; ++j)
    {
        const double lower = edges[j] / divisor, centre = edges[j + 1] / divisor, upper = edges[j + 2] / divisor;
        double energy = 0.0;
        for (std::size_t k = 0; k < spectrum.size(); ++k)
        {
            const double g = static_cast<double> (k) * sampleRate / 2.0 / numBins;
            double weight = 0.0;
            // The centre itself counts as rising, so no bin is weighted twice. The peak height 2 /
            // (upper - lower) gives the triangle an area of 1, which keeps wide filters from
            // outweighing narrow ones.
            if (g > lower && g <= centre)
                weight = 2.0 / (upper - lower) * (g - lower) / (centre - lower);
            else if (g > centre && g < upper)
                weight = 2.0 / (upper - lower) * (upper - g) / (upper - centre);
            energy += spectrum[k] * weight;
        }
        // An empty filter stays at 0, since log10 (0) would be minus infinity and spoil the
        // coefficients in the cosine sum below.
        logEnergies[j] = energy > 0.0 ? std::log10 (energy) : energy;
    }

    std::vector<double> coefficients (26, 0.0);
    for (int r = 0; r < 26; ++r)
    {
        for (int k = 0; k < 40; ++k)
            coefficients[static_cast<std::size_t> (r)]
                += logEnergies[static_cast<std::size_t> (k)] * std::cos (r * (2.0 * k + 1.0) * std::numbers::pi / 80.0);
        // Dividing by sqrt (20) is the factor sqrt (2 / 40) of an orthonormal cosine transform
        // over 40 values; coefficient 0 needs a further 1 / sqrt (2).
        coefficients[static_cast<std::size_t> (r)] /= std::sqrt (20.0);
    }
    coefficients[0] *= std::sqrt (2.0) / 2.0;
    return coefficients;
}

std::vector<float> resultOf (CvmrFeatureBase& feature)
{
    // A slot GetResult fails to write keeps -999 and stands out in the comparison that follows.
    std::vector<float> values (static_cast<std::size_t> (feature.GetNumOfResults()), -999.f);
    EXPECT_EQ (feature.GetResult (values.data()), 0);
    return values;
}
} // namespace

TEST (FrameFeatures, EachFeatureTakesOnlyItsOwnInputKind)
{
    MFCC mfcc (gridNumBins, gridFrequencyDivisor, gridSampleRate);
    LogBassEnergy bass (gridNumBins, gridSampleRate);
    RMS rms (4096, gridSampleRate);
    const std::array<CvmrFeatureBase*, 3> features { &mfcc, &bass, &rms };
    const std::array<int, 3> expectedResults { 26, 1, 1 };

    Vector<float> frame (16);
    frame.data[3] = 1.f;
    for (std::size_t i = 0; i < features.size(); ++i)
    {
        CvmrFeatureBase& feature = *features[i];
        // The pointer overload runs first, so there is a stored result that the refused calls
        // could damage. Its 16 values are fewer than the capacities, which is allowed.
        ASSERT_EQ (feature.Process (frame.data, frame.size), 0);
        const std::vector<float> before = resultOf (feature);

        EXPECT_EQ (feature.Process (frame), 6);
        EXPECT_EQ (feature.Process (frame, frame), 6);
        EXPECT_EQ (feature.Process (frame.data, frame.data, frame.size), 6);
        EXPECT_EQ (feature.GetNumOfResults(), expectedResults[i]);
        EXPECT_EQ (resultOf (feature), before) << "a refused input changed the result";
    }
}

TEST (FrameFeatures, MfccMatchesADoublePrecisionFilterBank)
{
    MFCC mfcc (gridNumBins, gridFrequencyDivisor, gridSampleRate);

    std::mt19937 random (32);
    std::uniform_real_distribution<float> magnitude (0.f, 3.f);
    std::vector<float> noiseSpectrum (gridNumBins);
    for (auto& value : noiseSpectrum)
        value = magnitude (random);
    // With bins 2.69 Hz apart, bins 0 to 39 end near 105 Hz. Filters 0 to 5 start below that and
    // get energy; filter 6 starts at 108.3 Hz and gets none.
    std::vector<float> lowBandOnly (300, 0.f); // upper filters see zero energy and keep 0
    for (std::size_t k = 0; k < 40; ++k)
        lowBandOnly[k] = 1.f + 0.25f * static_cast<float> (k % 3);

    for (const auto& spectrum : { noiseSpectrum, lowBandOnly })
    {
        ASSERT_EQ (mfcc.Process (spectrum.data(), static_cast<int> (spectrum.size())), 0);
        const std::vector<float> actual = resultOf (mfcc);
        // The bin count stays 2048 for the 300-bin frame as well, because it sets the bin spacing,
        // not the frame length.
        const std::vector<double> expected = referenceMfcc (spectrum, gridNumBins, gridFrequencyDivisor, gridSampleRate);
        for (std::size_t r = 0; r < 26; ++r)
            EXPECT_NEAR (actual[r], expected[r], 2e-4 * (1.0 + std::abs (expected[r]))) << "coefficient " << r;
    }
}

TEST (FrameFeatures, MfccLowestFilterStartsAbove8Point333Hz)
{
    // Bins are 11025 / 2 / 2048 = 2.6917 Hz apart. The lowest filter rises from 133.3333 / 16 = 8.333 Hz to
    // its peak at 25 Hz and falls to 166.6666 / 4 = 41.667 Hz; the next filter starts at 25 Hz.
    const double binSpacingHz = 11025.0 / 2.0 / 2048.0;
    const double lower = 133.3333 / 16.0;
    const double centre = (133.3333 / 4.0 + 66.666664) / 4.0;
    const double upper = (133.3333 / 4.0 + 2.0 * 66.666664) / 4.0;
    ASSERT_NEAR (centre, 25.0, 1e-4);

    MFCC mfcc (gridNumBins, gridFrequencyDivisor, gridSampleRate);
    struct Case
    {
        int bin;
        double firstFilterWeight; // 0: no filter sees this bin
    };
    // Bin 4 lies at 10.767 Hz and gets 0.06 * 2.433 / 16.667 = 0.00876; bin 9 at 24.225 Hz gets
    // 0.0572. Bin 10 would pass 25 Hz and feed the second filter too, which would break the
    // one-filter formula used below.
    const Case cases[] = {
        { 0, 0.0 },
        { 3, 0.0 }, // 8.075 Hz, below the lowest edge
        { 4, 2.0 / (upper - lower) * (4 * binSpacingHz - lower) / (centre - lower) },
        { 9, 2.0 / (upper - lower) * (9 * binSpacingHz - lower) / (centre - lower) },
    };
    for (const auto& c : cases)
    {
        std::vector<float> impulse (gridNumBins, 0.f);
        impulse[static_cast<std::size_t> (c.bin)] = 1.f;
        ASSERT_EQ (mfcc.Process (impulse.data(), gridNumBins), 0);
        const std::vector<float> coefficients = resultOf (mfcc);
        // Only filter 0 has energy, so coefficient r is log10 (weight) times DCT column 0.
        const double logEnergy = c.firstFilterWeight > 0.0 ? std::log10 (c.firstFilterWeight) : 0.0;
        for (int r = 0; r < 26; ++r)
        {
            double expected = logEnergy * std::cos (r * std::numbers::pi / 80.0) / std::sqrt (20.0);
            if (r == 0)
                expected *= std::sqrt (0.5);
            EXPECT_NEAR (coefficients[static_cast<std::size_t> (r)], expected, 1e-5) << "bin " << c.bin << " coefficient " << r;
        }
    }
}

TEST (FrameFeatures, MfccOfSilenceIsZero)
{
    MFCC mfcc (gridNumBins, gridFrequencyDivisor, gridSampleRate);
    const std::vector<float> silence (gridNumBins, 0.f);
    ASSERT_EQ (mfcc.Process (silence.data(), gridNumBins), 0);
    for (float coefficient : resultOf (mfcc))
        EXPECT_EQ (coefficient, 0.f);
}

TEST (FrameFeatures, LogBassEnergySumsBinsUpTo80Hz)
{
    // 2048 bins at 11025 Hz: the bass band is bins 0 .. (int) (2048 * 80 / 11025) = 14.
    struct Case
    {
        const char* name;
        std::vector<float> spectrum;
        int count;
        float expected;
    };
    std::vector<float> ones (gridNumBins, 1.f);
    std::vector<float> tenInBand (gridNumBins, 0.f);
    tenInBand[0] = 4.f;
    tenInBand[14] = 6.f;
    tenInBand[15] = 1000.f; // just above the band
    std::vector<float> cancelling (gridNumBins, 0.f);
    cancelling[1] = 2.5f;
    cancelling[2] = -2.5f;

    // The result is 2 * log10 of the sum. For tenInBand that is 4 + 6 = 10, hence 2; if bin 15
    // counted, the sum would be 1010 and the result about 6.01.
    const Case cases[] = {
        { "silence", std::vector<float> (gridNumBins, 0.f), gridNumBins, 0.f },
        { "sum of exactly 0", cancelling, gridNumBins, 0.f },
        { "sum of 10", tenInBand, gridNumBins, 2.f },
        { "fifteen bins of 1", ones, gridNumBins, static_cast<float> (2.0 * std::log10 (15.0)) },
        { "frame of 5 bins", ones, 5, static_cast<float> (2.0 * std::log10 (5.0)) },
        { "frame of 0 bins", ones, 0, 0.f },
    };

    LogBassEnergy bass (gridNumBins, gridSampleRate);
    for (const auto& c : cases)
    {
        ASSERT_EQ (bass.Process (c.spectrum.data(), c.count), 0) << c.name;
        EXPECT_NEAR (resultOf (bass)[0], c.expected, 1e-6f) << c.name;
    }
}

TEST (FrameFeatures, LogBassEnergyReadsNoBinBeyondTheFrame)
{
    // A frame shorter than the bass band is summed only where it exists; the guard words after it must
    // not count.
    LogBassEnergy bass (gridNumBins, gridSampleRate);
    // If the sum ran on to bin 14, it would be 3 + 12 * 1000 = 12003 and the result about 8.16
    // instead of 0.954.
    std::vector<float> memory (32, 1000.f);
    for (int k = 0; k < 3; ++k)
        memory[static_cast<std::size_t> (k)] = 1.f;
    ASSERT_EQ (bass.Process (memory.data(), 3), 0);
    EXPECT_NEAR (resultOf (bass)[0], 2.0 * std::log10 (3.0), 1e-6);
}

// The factor is 10 on the root mean square itself, so the values are half the usual 20 * log10
// decibels: 0.1 gives -10. Silence and an empty frame give 0, the same value as a full-scale
// signal.
TEST (FrameFeatures, RmsIsTenLog10OfTheRootMeanSquare)
{
    struct Case
    {
        const char* name;
        std::vector<float> samples;
        float expected;
    };
    std::vector<float> square (4096);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 16) % 2 == 0 ? 1.f : -1.f;
    std::vector<float> sine (4096);
    // The frame holds 64 whole periods, so the mean square is half the squared amplitude and the
    // expected level is 10 * log10 (0.3536) = -4.515.
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 64.0 * static_cast<double> (i) / 4096.0));

    const Case cases[] = {
        { "silence", std::vector<float> (4096, 0.f), 0.f },
        { "full-scale square", square, 0.f },
        { "constant 0.1", std::vector<float> (1000, 0.1f), -10.f },
        { "sine of amplitude 0.5", sine, static_cast<float> (10.0 * std::log10 (0.5 / std::sqrt (2.0))) },
        { "one sample of 0.01", std::vector<float> (1, 0.01f), -20.f },
        { "no samples", {}, 0.f },
    };

    // Short frames are averaged over their own length: 1000 samples of 0.1 give -10, while
    // dividing by the capacity of 4096 would give about -13.1.
    RMS rms (4096, gridSampleRate);
    for (const auto& c : cases)
    {
        // data() of an empty vector may be null; with a length of 0 that is accepted, unlike a
        // null pointer with a length of 4 in the test below.
        ASSERT_EQ (rms.Process (c.samples.data(), static_cast<int> (c.samples.size())), 0) << c.name;
        EXPECT_NEAR (resultOf (rms)[0], c.expected, 1e-4f) << c.name;
    }
}

TEST (FrameFeatures, InputsBeyondTheirCapacityAreRefused)
{
    MFCC mfcc (64, gridFrequencyDivisor, gridSampleRate);
    LogBassEnergy bass (64, gridSampleRate);
    RMS rms (64, gridSampleRate);
    std::vector<float> frame (65, 1.f);

    EXPECT_THROW (mfcc.Process (frame.data(), 65), std::invalid_argument);
    EXPECT_THROW (rms.Process (frame.data(), 65), std::invalid_argument);
    for (CvmrFeatureBase* feature : std::array<CvmrFeatureBase*, 3> { &mfcc, &bass, &rms })
    {
        EXPECT_THROW (feature->Process (frame.data(), -1), std::invalid_argument);
        EXPECT_THROW (feature->Process (nullptr, 4), std::invalid_argument);
        EXPECT_THROW (feature->GetResult (static_cast<float*> (nullptr)), std::invalid_argument);
    }

    EXPECT_THROW (MFCC (0, 4.f, 11025.f), std::invalid_argument);
    EXPECT_THROW (MFCC (64, 0.f, 11025.f), std::invalid_argument);
    EXPECT_THROW (MFCC (64, 4.f, -1.f), std::invalid_argument);
    EXPECT_THROW (LogBassEnergy (64, 0.f), std::invalid_argument);
    EXPECT_THROW (RMS (0, 11025.f), std::invalid_argument);
}

TEST (FrameFeatures, ProcessingAllocatesNothing)
{
    MFCC mfcc (gridNumBins, gridFrequencyDivisor, gridSampleRate);
    LogBassEnergy bass (gridNumBins, gridSampleRate);
    RMS rms (4096, gridSampleRate);
    std::vector<float> frame (4096, 0.25f);
    std::array<float, 28> results {};

    // Construction and the buffers stay outside the block, because only Process and GetResult have
    // to run without allocating.
    EXPECT_NO_ALLOCATION ({
        mfcc.Process (frame.data(), gridNumBins);
        bass.Process (frame.data(), gridNumBins);
        rms.Process (frame.data(), 4096);
        mfcc.GetResult (results.data());
        bass.GetResult (results.data() + 26);
        rms.GetResult (results.data() + 27);
    });
    EXPECT_NEAR (results[27], 10.0 * std::log10 (0.25), 1e-5);
}
