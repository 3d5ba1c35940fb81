/*
 * Checks the stages between an audio block and pitch features: a logarithmic-frequency spectrum,
 * its whitening, iterative harmonic summation, tuning estimation and folding into twelve pitch
 * classes. Each stage is tested alone with synthetic input, and the stages agree only through a
 * common bin layout of 256 bins, three per semitone, above one lowest frequency. Expected values
 * come from closed formulas or a plain double-precision recomputation. The fixture runs the vector
 * library's dispatch setup before each test, ahead of any processing.
 */
#include "dsp/harmony/IterativeHSS.h"
#include "dsp/harmony/LogFreqSpectrum.h"
#include "dsp/harmony/SimpleChroma.h"
#include "dsp/harmony/SpectralWhitening.h"
#include "dsp/harmony/TuningFrequencyEstimation.h"
#include "dsp/vector/VectorOperations.h"

#include "AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

class PitchSalienceFeatures : public ::testing::Test
{
protected:
    void SetUp() override { vmrfInitDispatch (-1); }
};

// The exponent is -49 / 12, so the lowest bin lies 49 semitones below 440 Hz, at about 25.96 Hz.
// With three bins per semitone this puts 440 Hz on bin 49 * 3 = 147, the number the tests below
// rely on.
float keyMinFrequency()
{
    return 440.f * std::pow (2.0f, -4.0833335f);
}

LogFreqSpectrum::Params keyParams()
{
    LogFreqSpectrum::Params params;
    params.sampleRate = 11025.f;
    params.minFrequency = keyMinFrequency();
    // Three bins per semitone make 36 per octave, and 7.111111 * 36 gives the 256 bins. The top of
    // the range is near 3589 Hz, below the Nyquist frequency of 5512.5 Hz.
    params.numOctaves = 7.111111f;
    params.binsPerSemitone = 3;
    params.blockLength = 4096;
    params.oversampling = 80;
    return params;
}

// minFrequency, binsPerSemitone and numBins have to describe the same axis as keyParams, or bin
// numbers would mean different frequencies in the two stages.
IterativeHSS::Params keyHssParams()
{
    IterativeHSS::Params params;
    params.minFrequency = keyMinFrequency();
    params.binsPerSemitone = 3;
    params.numBins = 256;
    // This weight and the kept fraction below add up to one for each q: q = 0 gives 1 and 0, q = 1
    // gives 0.25 and 0.75.
    params.harmonicWeight = [] (int q) { return 1.f / static_cast<float> ((q + 1) * (q + 1)); };
    params.keepFraction = [] (int q) { return 1.f - 1.f / static_cast<float> ((q + 1) * (q + 1)); };
    return params;
}
} // namespace

TEST_F (PitchSalienceFeatures, NumberOfLogFrequencyBins)
{
    EXPECT_EQ (keyParams().getNumOfBins(), 256);
    EXPECT_EQ (LogFreqSpectrum::Params().getNumOfBins(), 108);
    // The bin of a frequency is fractional and has to be rounded before it is used as an index.
    EXPECT_NEAR (keyParams().getBinOfFrequency (440.f), 147.f, 1e-3f);
}

TEST_F (PitchSalienceFeatures, SineLandsOnItsLogBin)
{
    LogFreqSpectrum spectrum;
    spectrum.Init (keyParams());
    ASSERT_EQ (spectrum.getNumOfBins(), 256);

    // Table of tones: the bin of the largest magnitude is the tone's bin on the log axis.
    for (const float frequency : { 110.f, 196.f, 261.6256f, 440.f, 1000.f, 2093.f })
    {
        Vector<float> block (4096);
        for (int n = 0; n < block.size; ++n)
            block.data[n] = static_cast<float> (std::sin (2.0 * pi * frequency * n / 11025.0));
        Vector<float> out (256);
        {
            // The guard lives only in this scope, so the vectors above and the checks below are
            // not counted. Init may allocate, Process may not.
            lirado::test::AllocationGuard guard;
            spectrum.Process (out, block);
            EXPECT_EQ (guard.getAllocationCount(), 0u);
        }
        float largest = 0.f;
        int best = -1;
        vmrfMaxIndex (out.data, &largest, &best, out.size);
        // Rounding matters for tones off the grid: 1000 Hz lies at 147 + 36 * log2 (1000 / 440) =
        // 189.64 and is expected on bin 190, while 110 Hz falls exactly two octaves below 440 Hz,
        // on bin 75.
        EXPECT_EQ (best, static_cast<int> (std::lround (keyParams().getBinOfFrequency (frequency)))) << frequency;
        EXPECT_GT (largest, 0.f);
    }
}

// The key detection and the chord recognition build several spectra of one setting per song.
TEST_F (PitchSalienceFeatures, SpectraOfTheSameSettingsShareTheirKernels)
{
    // Settings of this test alone, so that no spectrum of another test holds their kernels.
    auto settings = keyParams();
    settings.oversampling = 40;
    auto otherSettings = settings;
    otherSettings.minFrequency = 55.f;
    otherSettings.numOctaves = 5.f;

    // Noise puts energy across the whole spectrum, so a wrong kernel would show in the comparison
    // wherever it sits. The fixed seed keeps the run repeatable.
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    Vector<float> block (4096);
    for (int n = 0; n < block.size; ++n)
        block.data[n] = noise (random);
    const auto spectrumOf = [&block] (LogFreqSpectrum& spectrum)
    {
        Vector<float> out (spectrum.getNumOfBins());
        spectrum.Process (out, block);
        return std::vector<float> (out.data, out.data + out.size);
    };

    // The reference is taken in its own scope: this spectrum is gone before the others are
    // initialised, so it cannot lend its kernels to them.
    std::vector<float> otherBuiltAlone;
    {
        LogFreqSpectrum alone;
        alone.Init (otherSettings);
        otherBuiltAlone = spectrumOf (alone);
    }

    // All three stay alive until the end of the test. The first must still exist when the second
    // is initialised, since the sharing is checked between living spectra.
    LogFreqSpectrum first, second, other;
    std::size_t firstAllocations = 0, secondAllocations = 0;
    {
        lirado::test::AllocationGuard guard;
        first.Init (settings);
        firstAllocations = guard.getAllocationCount();
    }
    {
        lirado::test::AllocationGuard guard;
        second.Init (settings);
        secondAllocations = guard.getAllocationCount();
    }
    // Initialised while the kernels of the first settings are in use. It differs only in lowest
    // frequency and octave count, so sharing that ignored either of them would give a wrong
    // spectrum here.
    other.Init (otherSettings);

    // The second builds no kernels; every spectrum reads as one built alone.
    EXPECT_LT (secondAllocations, firstAllocations);
    // Exact equality is intended: the same kernels applied to the same block must give identical
    // floats.
    EXPECT_EQ (spectrumOf (second), spectrumOf (first));
    EXPECT_EQ (spectrumOf (other), otherBuiltAlone);
    EXPECT_EQ (second.getNumOfBins(), settings.getNumOfBins());
    EXPECT_EQ (other.getNumOfBins(), otherSettings.getNumOfBins());
}

TEST_F (PitchSalienceFeatures, WhiteningNeverNegativeAndZeroAtOrBelowLocalMean)
{
    SpectralWhitening whitening;
    whitening.Init (256, 0.5f, 3);
    EXPECT_EQ (whitening.getHalfWidth(), 9);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> value (0.f, 1.f);
    Vector<float> in (256), out (256);
    for (int i = 0; i < in.size; ++i)
        in.data[i] = value (random);
    whitening.Process (out, in);
    int zeros = 0;
    for (int i = 0; i < out.size; ++i)
    {
        EXPECT_GE (out.data[i], 0.f);
        EXPECT_TRUE (std::isfinite (out.data[i]));
        zeros += out.data[i] == 0.f ? 1 : 0;
    }
    // Values at or below their local mean become zero. For uniform noise that is roughly half of
    // the 256 bins, so 50 is a loose lower bound.
    EXPECT_GT (zeros, 50);

    // In place gives the same.
    Vector<float> inPlace (in);
    whitening.Process (inPlace, inPlace);
    for (int i = 0; i < out.size; ++i)
        EXPECT_EQ (inPlace.data[i], out.data[i]);

    // Double-precision reference: Hamming-shaped window of period 18 bins (19 points), local mean and
    // deviation divided by the full window sum, edges taken from bin h and bin n - h.
    const int n = 256, h = 9;
    std::vector<double> window (2 * h + 1);
    double windowSum = 0.0;
    // Stores each weight and adds it to the sum in one statement. The weights run from 0.08 at
    // both ends to 1 in the middle and sum to 0.54 * 19 - 0.46 = 9.8.
    for (int j = 0; j <= 2 * h; ++j)
        windowSum += window[static_cast<size_t> (j)] = 0.54 + 0.46 * std::cos (2.0 * pi * (j - h) / 18.0);
    // Near the ends the window is clipped to the data but still divided by its full sum, so the
    // averages there come out too low. That is why the outer bins are replaced further down.
    const auto smooth = [&] (const std::vector<double>& y) {
        std::vector<double> z (n, 0.0);
        for (int i = 0; i < n; ++i)
            for (int t = std::max (0, i - h); t <= std::min (n - 1, i + h); ++t)
                z[static_cast<size_t> (i)] += y[static_cast<size_t> (t)] * window[static_cast<size_t> (t - i + h)] / windowSum;
        return z;
    };
    std::vector<double> x (in.data, in.data + n);
    auto mean = smooth (x);
    // The squares use the mean as smoothed, before its edges are replaced. Moving the replacement
    // up would change the deviation near both ends.
    std::vector<double> squares (n);
    for (int i = 0; i < n; ++i)
        squares[static_cast<size_t> (i)] = std::pow (x[static_cast<size_t> (i)] - mean[static_cast<size_t> (i)], 2.0);
    auto deviation = smooth (squares);
    for (auto& d : deviation)
        d = std::sqrt (d);
    const double firstMean = mean[h], firstDeviation = deviation[h], lastMean = mean[n - h], lastDeviation = deviation[n - h];
    // Bins 0 to 8 take the values of bin 9, and bins 247 to 255 those of bin 247. The two sides
    // are not mirror images: the window at bin 9 fits entirely, the one at bin 247 lacks its last
    // point.
    for (int i = 0; i < h; ++i)
    {
        mean[static_cast<size_t> (i)] = firstMean;
        deviation[static_cast<size_t> (i)] = firstDeviation;
        mean[static_cast<size_t> (n - 1 - i)] = lastMean;
        deviation[static_cast<size_t> (n - 1 - i)] = lastDeviation;
    }
    for (int i = 0; i < n; ++i)
    {
        const double expected = std::max (0.0, x[static_cast<size_t> (i)] - mean[static_cast<size_t> (i)]) / deviation[static_cast<size_t> (i)];
        EXPECT_NEAR (out.data[i], expected, 1e-4 * (1.0 + expected)) << i;
    }
}

TEST_F (PitchSalienceFeatures, HarmonicSummationSpecialSpectra)
{
    IterativeHSS hss;
    ASSERT_EQ (hss.Init (keyHssParams()), 0);

    // result and residual start without a size; the getters give them the 256 entries checked
    // below.
    Vector<float> zero (256), result, residual;
    hss.Process (zero);
    hss.GetResult (result);
    hss.GetResidual (residual);
    ASSERT_EQ (result.size, 256);
    EXPECT_EQ (result.sum(), 0.f);
    EXPECT_EQ (residual.sum(), 0.f);

    // A lone bin must be credited in full to itself and leave no residual, also at both ends of
    // the axis. Reusing the object shows that nothing carries over from one Process call to the
    // next.
    for (const int bin : { 0, 40, 147, 255 })
    {
        Vector<float> single (256);
        single.data[bin] = 2.5f;
        hss.Process (single);
        hss.GetResult (result);
        hss.GetResidual (residual);
        EXPECT_FLOAT_EQ (result.data[bin], 2.5f) << bin;
        EXPECT_FLOAT_EQ (result.sum(), 2.5f) << bin;
        EXPECT_EQ (residual.sum(), 0.f) << bin;
    }

    // A harmonic tone at bin 30 (harmonics at 30 + round(36 log2 h)) is credited to its fundamental.
    Vector<float> tone (256);
    // The six harmonics land on bins 30, 66, 87, 102, 114 and 123 with amplitudes 1 / h. For h =
    // 3, 36 * log2 (3) = 57.06 rounds to 57, hence bin 87.
    for (int h = 1; h <= 6; ++h)
        tone.data[30 + static_cast<int> (36.f * std::log2 (static_cast<float> (h)) + 0.5f)] += 1.f / static_cast<float> (h);
    hss.Process (tone);
    hss.GetResult (result);
    float largest = 0.f;
    int best = -1;
    vmrfMaxIndex (result.data, &largest, &best, 256);
    EXPECT_EQ (best, 30);
}

TEST_F (PitchSalienceFeatures, HarmonicSummationRejectsInvalidParams)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        // Each one spoils an otherwise valid set, so a refusal can be traced to that change.
        void (*change) (IterativeHSS::Params&);
    };
    const Case cases[] {
        { "min frequency 0", [] (IterativeHSS::Params& p) { p.minFrequency = 0.f; } },
        { "bins per semitone 0", [] (IterativeHSS::Params& p) { p.binsPerSemitone = 0; } },
        { "no bins", [] (IterativeHSS::Params& p) { p.numBins = 0; } },
        { "negative min f0", [] (IterativeHSS::Params& p) { p.minF0 = -1.f; } },
        { "max f0 below min f0", [] (IterativeHSS::Params& p) { p.minF0 = 200.f; p.maxF0 = 100.f; } },
        { "max harmonic below max f0", [] (IterativeHSS::Params& p) { p.maxF0 = 500.f; p.maxHarmonicFrequency = 400.f; } },
        { "no harmonics", [] (IterativeHSS::Params& p) { p.numHarmonics = 0; } },
        { "threshold 0", [] (IterativeHSS::Params& p) { p.threshold = 0.f; } },
        { "no iterations", [] (IterativeHSS::Params& p) { p.maxIterations = 0; } },
    };
    for (const auto& testCase : cases)
    {
        IterativeHSS hss;
        auto params = keyHssParams();
        testCase.change (params);
        // Init reports bad parameters through its return value, 0 for success and 3 here, and does
        // not throw. After a refusal the object offers no results.
        EXPECT_EQ (hss.Init (params), 3) << testCase.name;
        EXPECT_EQ (hss.GetNumOfResults(), 0) << testCase.name;
    }
}

TEST_F (PitchSalienceFeatures, HarmonicSummationKeepsHarmonicsBelowTheLimit)
{
    // With a harmonic limit every fundamental may only use harmonics at or below the limit bin: energy above
    // it is never taken.
    IterativeHSS hss;
    auto params = keyHssParams();
    // Fundamentals may reach bin 60 and harmonics bin 100. The energy on bin 150 is out of reach
    // and must stay in the residual untouched, while bin 10 is a permitted fundamental and is used
    // up.
    params.maxF0 = params.getBinFrequency (60);
    params.maxHarmonicFrequency = params.getBinFrequency (100);
    ASSERT_EQ (hss.Init (params), 0);
    Vector<float> spectrum (256), residual;
    spectrum.data[150] = 1.f;
    spectrum.data[10] = 1.f;
    hss.Process (spectrum);
    hss.GetResidual (residual);
    EXPECT_EQ (residual.data[150], 1.f);
    EXPECT_EQ (residual.data[10], 0.f);
}

TEST_F (PitchSalienceFeatures, TuningFromSemitonePeriodicity)
{
    const float minFrequency = keyMinFrequency();
    TuningFrequencyEstimation estimation (minFrequency, 3, 256);

    Vector<float> zeros (256);
    // Without energy there is no periodicity to measure, and the estimate falls back to 440 Hz.
    EXPECT_NEAR (estimation.Estimate (zeros), 440.f, 1e-3f);

    // Energy on bins offset by `shift` from the semitone grid: 440 x 2^(shift / 36).
    for (const int shift : { 0, 1, -1 })
    {
        Vector<float> spectrum (256);
        // 440 Hz is bin 147, a multiple of 3, so the untuned grid holds the multiples of 3.
        // Starting at 3 keeps the first index valid for a shift of -1. The heights vary from 1 to
        // 1.6, so the estimate may not depend on an even comb.
        for (int k = 3 + shift; k < 256; k += 3)
            spectrum.data[k] = 1.f + 0.1f * static_cast<float> (k % 7);
        // One bin is a third of a semitone: a shift of 1 expects 448.55 Hz and a shift of -1
        // expects 431.61 Hz.
        const double expected = 440.0 * std::pow (2.0, shift / 36.0);
        EXPECT_NEAR (estimation.Estimate (spectrum), expected, 0.01) << shift;
    }
}

TEST_F (PitchSalienceFeatures, ChromaOfFrequencies)
{
    struct Case
    {
        float frequencyHz;
        float tuningHz;
        int pitchClass;
    };
    const Case cases[] {
        { 261.63f, 440.f, 0 },   { 440.f, 440.f, 9 },     { 466.16f, 440.f, 10 }, { 452.f, 440.f, 9 },
        { 454.f, 440.f, 10 },    { 27.5f, 440.f, 9 },     { 4.f, 440.f, 0 },     { 1.f, 440.f, 0 },
        { 3000.f, 440.f, 6 },    { 261.63f, 452.f, 0 },   { 269.f, 452.f, 0 },    { 0.5f, 440.f, 0 },
        { 2.2f, 440.f, 1 },
    };
    for (const auto& c : cases)
    {
        // Independent truth in double precision, taken modulo 12 upwards.
        const double note = 12.0 * std::log2 (static_cast<double> (c.frequencyHz) / c.tuningHz) + 69.0;
        // The remainder of a negative number is negative or zero in C++, so 12 is added and the
        // remainder taken again. 2.2 Hz gives note -22.73, rounded to -23; -23 % 12 is -11, which
        // becomes class 1.
        const int expected = static_cast<int> (((static_cast<long> (std::floor (note + 0.5)) % 12) + 12) % 12);
        // Checks the table itself first, so a mistyped row is not mistaken for an error in the
        // tested function.
        EXPECT_EQ (expected, c.pitchClass) << c.frequencyHz;
        EXPECT_EQ (SimpleChroma::getPitchClassOfFrequency (c.frequencyHz, c.tuningHz), c.pitchClass) << c.frequencyHz;
    }

    Vector<float> frequencies (3), values (3), chroma;
    frequencies.data[0] = 261.63f;
    frequencies.data[1] = 523.25f;
    frequencies.data[2] = 440.f;
    values.data[0] = 1.f;
    values.data[1] = 2.f;
    values.data[2] = 4.f;
    SimpleChroma folding (frequencies, 440.f);
    EXPECT_EQ (folding.GetNumOfResults(), 12);
    folding.Process (values);
    folding.GetResult (chroma);
    ASSERT_EQ (chroma.size, 12);
    // 261.63 Hz and 523.25 Hz are an octave apart and share class 0, so their values add up to 1 +
    // 2 = 3. The total of 7 confirms that folding neither loses nor duplicates energy.
    EXPECT_EQ (chroma.data[0], 3.f);
    EXPECT_EQ (chroma.data[9], 4.f);
    EXPECT_EQ (chroma.sum(), 7.f);
}
