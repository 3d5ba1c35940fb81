/*
 * Checks a spectral peak finder and its two building blocks, a strict local-maximum picker and a
 * three-point parabola fit, against values worked out independently in double precision. The
 * spectrum tests synthesise a block of sines, run it through Init and Process, and compare the
 * reported frequencies and magnitudes with the tone itself or with a directly summed windowed
 * transform. The remaining tests pin the contract around that path: output sizes fixed by Init,
 * zeroed tails, exceptions on misuse and no allocation while processing. Each test builds its own
 * objects, so none depends on the order in which tests run.
 */
#include "dsp/harmony/PeakPicking.h"
#include "dsp/harmony/PeakSpectrum.h"
#include "dsp/harmony/QuadraticPeakInterpolation.h"

#include "AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <initializer_list>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr float sampleRate = 44100.f;
constexpr int blockLength = 4096;
// Passed to Init as the window type. It has to select the same window as the formula in
// windowedDtftMagnitude, otherwise the magnitude comparisons lose their reference.
constexpr int hannWindow = 2;

// Sums the sines in double and narrows once per sample, so rounding does not build up over the
// tones. The phase offset of 0.3 rad per tone (0.3, 0.6, ...) keeps the sines from all starting at
// zero together. amplitudes needs at least as many entries as frequenciesHz, since both are read
// with the same index.
Vector<float> makeBlock (const std::vector<double>& frequenciesHz, const std::vector<double>& amplitudes, int length)
{
    Vector<float> block (length);
    for (int i = 0; i < length; ++i)
    {
        double value = 0.0;
        for (std::size_t s = 0; s < frequenciesHz.size(); ++s)
            value += amplitudes[s] * std::sin (2.0 * std::numbers::pi * frequenciesHz[s] * i / sampleRate + 0.3 * static_cast<double> (s + 1));
        block.data[i] = static_cast<float> (value);
    }
    return block;
}

/** |sum of x[i] w[i] e^(-2 pi j f i / fs)| in double precision, with the analyser's Hann window. */
double windowedDtftMagnitude (const Vector<float>& block, double frequencyHz)
{
    std::complex<double> sum;
    const int length = block.size;
    for (int i = 0; i < length; ++i)
    {
        // The index runs from 1 to L over a period of L + 1, so the two zeros of the window fall
        // just outside the block and no sample is wasted on a zero weight. The weights sum to (L +
        // 1) / 2, and a unit sine gets half of that.
        const double window = 0.5 * (1.0 - std::cos (2.0 * std::numbers::pi * (i + 1) / (length + 1)));
        sum += block.data[i] * window * std::polar (1.0, -2.0 * std::numbers::pi * frequencyHz * i / sampleRate);
    }
    return std::abs (sum);
}

// Only the first count entries of both arrays are peaks. The member order matters because analyse
// fills the struct by aggregate initialisation.
struct Peaks
{
    int count = 0;
    Vector<float> frequencies;
    Vector<float> magnitudes;
};

Peaks analyse (PeakSpectrum& analyser, const Vector<float>& block)
{
    // The output arrays take their size from the analyser, so Init must have succeeded before this
    // call.
    Peaks peaks { 0, Vector<float> (analyser.GetMaxNumPeaks()), Vector<float> (analyser.GetMaxNumPeaks()) };
    peaks.count = analyser.Process (peaks.frequencies, peaks.magnitudes, block);
    return peaks;
}

// Returns the index of the largest magnitude, the lowest index on a tie. With no peaks it still
// returns 0, so a caller that cannot rule out an empty result has to check count first.
int strongestPeak (const Peaks& peaks)
{
    int best = 0;
    for (int i = 1; i < peaks.count; ++i)
        if (peaks.magnitudes.data[i] > peaks.magnitudes.data[best])
            best = i;
    return best;
}
} // namespace

TEST (PeakSpectrum, BinCountFollowsTheUpperFrequency)
{
    struct Case
    {
        float sampleRate;
        int blockLength;
        int zeroPadFactor;
        float maxFrequency;
        // Two neighbouring bins cannot both be strict maxima and the two end bins are never peaks,
        // which bounds the number of peaks. 326 bins give 325 / 2 = 162 in integer division.
        int expectedMaxNumPeaks; // (numBins - 1) / 2
    };
    const Case cases[] = {
        { 44100.f, 4096, 1, 3500.f, 162 },  // numBins = (int) (4096 * 3500 / 44100 + 0.5) + 1 = 326
        { 44100.f, 4096, 1, 30000.f, 1023 }, // above Nyquist: numBins = 2048
        { 44100.f, 4096, 1, 22050.f, 1023 }, // exactly Nyquist: still never the Nyquist bin
        { 44100.f, 4096, 1, 0.f, 1023 },     // 0 keeps every bin up to Nyquist
        { 44100.f, 4096, 1, -5.f, 1023 },
        { 48000.f, 1024, 4, 1000.f, 42 },    // N = 4096: (int) (4096 * 1000 / 48000 + 0.5) + 1 = 86
        { 8000.f, 4, 1, 1.f, 0 },            // N = 4: numBins = min (2, 1) = 1
    };
    for (const auto& c : cases)
    {
        PeakSpectrum analyser;
        analyser.Init (c.sampleRate, c.blockLength, c.zeroPadFactor, hannWindow, c.maxFrequency);
        EXPECT_EQ (analyser.GetMaxNumPeaks(), c.expectedMaxNumPeaks) << c.sampleRate << " Hz, " << c.blockLength << " x "
                                                                     << c.zeroPadFactor << ", " << c.maxFrequency << " Hz";
        // The block length stays the number of input samples and excludes the padding: 1024 with
        // factor 4 reports 1024, although the transform has 4096 points.
        EXPECT_EQ (analyser.GetBlockLength(), c.blockLength);
    }
}

TEST (PeakSpectrum, SineOnAndBetweenBinsIsFoundWithinATenthOfABin)
{
    // One bin is 44100 / 4096 = 10.77 Hz, so the tolerance of a tenth of a bin is about 1.08 Hz.
    // The highest tone, bin 300.3, lies near 3233 Hz and stays below the 3500 Hz limit given to
    // Init.
    const double binHz = sampleRate / blockLength;
    PeakSpectrum analyser;
    analyser.Init (sampleRate, blockLength, 1, hannWindow, 3500.f);

    // Exactly half-way between two bins the two sampled maxima are equal, a plateau that the strict
    // local-maximum rule does not count as a peak; 0.45 and 0.55 bin are the closest cases tested.
    for (double bin : { 10.0, 40.0, 100.0, 100.1, 100.25, 100.45, 100.55, 100.75, 250.45, 300.3 })
    {
        const double frequencyHz = bin * binHz;
        const Vector<float> block = makeBlock ({ frequencyHz }, { 0.8 }, blockLength);
        const Peaks peaks = analyse (analyser, block);
        // An assertion rather than an expectation, because strongestPeak would otherwise read an
        // entry that is not a peak.
        ASSERT_GT (peaks.count, 0) << "bin " << bin;

        const int best = strongestPeak (peaks);
        EXPECT_NEAR (peaks.frequencies.data[best], frequencyHz, 0.1 * binHz) << "bin " << bin;

        // The vertex never lies below the sampled maximum and not far from the true peak of the windowed
        // spectrum: a parabola through linear magnitudes of Hann's main lobe loses about 6 % half-way
        // between bins (against 15 % for the nearest bin alone).
        const double nearestBinMagnitude = windowedDtftMagnitude (block, std::round (bin) * binHz);
        const double truePeak = windowedDtftMagnitude (block, frequencyHz);
        // The small relative slack covers single-precision rounding in the analyser against the
        // double-precision reference; without it a tone exactly on a bin could fail by a rounding
        // error.
        EXPECT_GE (peaks.magnitudes.data[best], nearestBinMagnitude * (1.0 - 1e-4)) << "bin " << bin;
        EXPECT_NEAR (peaks.magnitudes.data[best], truePeak, 0.07 * truePeak) << "bin " << bin;

        // Side lobes and rounding noise may add weak peaks beside the tone, so the order is
        // checked over the whole list and not only around the strongest entry.
        for (int i = 1; i < peaks.count; ++i)
            EXPECT_LT (peaks.frequencies.data[i - 1], peaks.frequencies.data[i]) << "peaks must ascend";
    }
}

TEST (PeakSpectrum, SineCentredOnABinPeaksAtThatBinsFrequency)
{
    const double binHz = sampleRate / blockLength;
    PeakSpectrum analyser;
    analyser.Init (sampleRate, blockLength, 1, hannWindow, 3500.f);
    const Vector<float> block = makeBlock ({ 93 * binHz }, { 1.0 }, blockLength);
    const Peaks peaks = analyse (analyser, block);
    const int best = strongestPeak (peaks);
    // The Hann window of length L + 1 makes the neighbours equal only up to rounding.
    EXPECT_NEAR (peaks.frequencies.data[best], 93 * binHz, 0.01 * binHz);
    EXPECT_GE (peaks.magnitudes.data[best], windowedDtftMagnitude (block, 93 * binHz) * (1.0 - 1e-4));
    // For L = 4096 the expected height is 4097 / 4 = 1024.25, with one percent of slack. A scaling
    // factor added to the transform would show up here.
    EXPECT_NEAR (peaks.magnitudes.data[best], (blockLength + 1) / 4.0, 0.01 * (blockLength + 1) / 4.0)
        << "unscaled FFT: a unit sine under the Hann window peaks at (L + 1) / 4";
}

TEST (PeakSpectrum, ZeroPaddingAndTwoSinesResolveBothPeaks)
{
    PeakSpectrum analyser;
    // 2048 samples padded by 4 give 8192 points and a bin spacing of 5.38 Hz, so both tones must
    // be found within about 0.54 Hz. The upper frequency of 0 keeps all bins below Nyquist.
    analyser.Init (sampleRate, 2048, 4, hannWindow, 0.f);
    const Vector<float> block = makeBlock ({ 440.0, 1234.5 }, { 0.5, 0.25 }, 2048);
    Peaks peaks = analyse (analyser, block);
    ASSERT_GE (peaks.count, 2);

    const int first = strongestPeak (peaks);
    // Clearing the strongest peak lets the same search return the runner-up. The amplitudes 0.5
    // and 0.25 differ so that it is known which tone comes first; with equal ones the order could
    // swap.
    peaks.magnitudes.data[first] = 0.f;
    const int second = strongestPeak (peaks);
    const double binHz = sampleRate / (2048.0 * 4.0);
    EXPECT_NEAR (peaks.frequencies.data[first], 440.0, 0.1 * binHz);
    EXPECT_NEAR (peaks.frequencies.data[second], 1234.5, 0.1 * binHz);
}

TEST (PeakSpectrum, OutputsBeyondTheCountAreZeroAfterEveryCall)
{
    PeakSpectrum analyser;
    analyser.Init (sampleRate, 1024, 1, hannWindow, 3500.f);
    const int maxNumPeaks = analyser.GetMaxNumPeaks();
    // Five entries more than the analyser can ever fill, so the loop below also checks that the
    // clearing runs to the end of the caller's array and not just to the maximum peak count.
    Vector<float> frequencies (maxNumPeaks + 5);
    Vector<float> magnitudes (maxNumPeaks + 5);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.f, 1.f);
    Vector<float> noiseBlock (1024);
    for (int i = 0; i < noiseBlock.size; ++i)
        noiseBlock.data[i] = noise (random);
    const Vector<float> silence (1024);
    const Vector<float> sine = makeBlock ({ 1000.0 }, { 1.0 }, 1024);

    // The order matters: noise leaves many peaks in the outputs, and the silent block right after
    // it must clear them all. Pointers avoid copying the blocks and let the silent one be
    // recognised by its address. The silent block is never filled, so the test relies on Vector
    // elements starting at zero.
    for (const Vector<float>* block : std::initializer_list<const Vector<float>*> { &noiseBlock, &silence, &sine })
    {
        const int count = analyser.Process (frequencies, magnitudes, *block);
        ASSERT_LE (count, maxNumPeaks);
        for (int i = count; i < frequencies.size; ++i)
        {
            EXPECT_EQ (frequencies.data[i], 0.f) << i;
            EXPECT_EQ (magnitudes.data[i], 0.f) << i;
        }
        if (block == &silence)
        {
            EXPECT_EQ (count, 0) << "a flat spectrum has no peak";
        }
    }
}

TEST (PeakSpectrum, MisuseIsRefusedWithoutWriting)
{
    PeakSpectrum analyser;
    // 200 entries exceed the peak count of every successful Init in this test, so the outputs
    // cause an exception only where a short one is passed on purpose.
    Vector<float> frequencies (200);
    Vector<float> magnitudes (200);
    const Vector<float> block (4096);
    EXPECT_THROW (analyser.Process (frequencies, magnitudes, block), std::logic_error);

    struct BadFft
    {
        int blockLength;
        int zeroPadFactor;
        int windowType;
    };
    // Each entry spoils one argument of an otherwise accepted setup: a length that is no power of
    // two, one that is too small, a padding factor of 3 or 0, an unknown window type and a
    // negative length.
    for (const BadFft& bad : { BadFft { 1000, 1, 2 }, BadFft { 2, 1, 2 }, BadFft { 4096, 3, 2 }, BadFft { 4096, 0, 2 },
                               BadFft { 4096, 1, 99 }, BadFft { -4096, 1, 2 } })
    {
        try
        {
            analyser.Init (sampleRate, bad.blockLength, bad.zeroPadFactor, bad.windowType, 3500.f);
            ADD_FAILURE() << "accepted " << bad.blockLength << " x " << bad.zeroPadFactor << " window " << bad.windowType;
        }
        catch (const std::invalid_argument& error)
        {
            EXPECT_EQ (std::string (error.what()), "One or more arguments of vmrfFFTCreateInstance.");
        }
        EXPECT_THROW (analyser.Process (frequencies, magnitudes, block), std::logic_error) << "no FFT after a failed Init";
    }

    analyser.Init (sampleRate, 4096, 1, hannWindow, 3500.f);
    ASSERT_EQ (analyser.GetMaxNumPeaks(), 162);
    // One entry fewer than the 162 required, and one sample fewer than the block length, so an
    // off-by-one in either size check is caught.
    Vector<float> shortOutput (161);
    const Vector<float> shortBlock (4095);
    // Marker values: if Process wrote anything before it had checked all sizes, the 7 in the first
    // entry would be overwritten.
    frequencies.data[0] = magnitudes.data[0] = 7.f;
    EXPECT_THROW (analyser.Process (shortOutput, magnitudes, block), std::invalid_argument);
    EXPECT_THROW (analyser.Process (frequencies, shortOutput, block), std::invalid_argument);
    EXPECT_THROW (analyser.Process (frequencies, magnitudes, shortBlock), std::invalid_argument);
    EXPECT_EQ (frequencies.data[0], 7.f);
    EXPECT_EQ (magnitudes.data[0], 7.f);

    EXPECT_NO_THROW (analyser.Process (frequencies, magnitudes, block));
    analyser.Exit();
    EXPECT_THROW (analyser.Process (frequencies, magnitudes, block), std::logic_error);
    analyser.Init (sampleRate, 1024, 2, 4, 3500.f); // a second Init rebuilds everything
    EXPECT_EQ (analyser.GetBlockLength(), 1024);
    // The block still has 4096 samples while the analyser now wants 1024. A longer input is
    // accepted; only a shorter one is refused.
    EXPECT_NO_THROW (analyser.Process (frequencies, magnitudes, block));
}

TEST (PeakSpectrum, ProcessAllocatesNothing)
{
    PeakSpectrum analyser;
    analyser.Init (sampleRate, blockLength, 1, hannWindow, 3500.f);
    Vector<float> frequencies (analyser.GetMaxNumPeaks());
    Vector<float> magnitudes (analyser.GetMaxNumPeaks());
    const Vector<float> block = makeBlock ({ 300.0, 700.0 }, { 0.5, 0.5 }, blockLength);
    int count = 0;
    // The vectors are built beforehand because only the guarded expression may not allocate.
    // Storing the count inside it lets the next line confirm that real work was done.
    EXPECT_NO_ALLOCATION (count = analyser.Process (frequencies, magnitudes, block));
    EXPECT_GE (count, 2);
}

// A peak must exceed both neighbours, so a plateau yields nothing: in { 0, 4, 4, 0, 1, 0 } neither
// 4 beats the other, and only index 4 remains. The alternating case reaches the limit, (7 - 1) / 2
// = 3 peaks.
TEST (PeakPicking, FindsOnlyStrictInteriorMaxima)
{
    struct Case
    {
        const char* name;
        std::vector<float> data;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { "length 1", { 5.f }, {} },
        { "length 2", { 1.f, 5.f }, {} },
        { "single interior peak", { 0.f, 2.f, 1.f }, { 1 } },
        { "edges are never peaks", { 9.f, 1.f, 2.f, 1.f, 9.f }, { 2 } },
        { "flat", { 3.f, 3.f, 3.f, 3.f, 3.f }, {} },
        { "plateau of two maxima", { 0.f, 4.f, 4.f, 0.f, 1.f, 0.f }, { 4 } },
        { "alternating: the most peaks", { 0.f, 1.f, 0.f, 1.f, 0.f, 1.f, 0.f }, { 1, 3, 5 } },
        { "negative values", { -5.f, -1.f, -3.f, -2.f, -4.f }, { 1, 3 } },
    };
    for (const auto& c : cases)
    {
        PeakPicking picking;
        const int length = static_cast<int> (c.data.size());
        picking.SetDataLength (length);
        ASSERT_EQ (picking.GetMaxNumPeaks(), (length - 1) / 2) << c.name;

        Vector<float> data (length);
        for (int i = 0; i < length; ++i)
            data.data[i] = c.data[static_cast<std::size_t> (i)];
        Vector<int> indices (picking.GetMaxNumPeaks());
        const int count = picking.Process (data, indices);
        // Only the first count indices are compared; nothing is expected of the entries after
        // them.
        EXPECT_EQ (std::vector<int> (indices.data, indices.data + count), c.expected) << c.name;
    }
}

TEST (PeakPicking, RefusesWrongSizes)
{
    PeakPicking picking;
    try
    {
        picking.SetDataLength (0);
        ADD_FAILURE() << "length 0 accepted";
    }
    catch (const std::invalid_argument& error)
    {
        EXPECT_EQ (std::string (error.what()), "iLengthOfDataInput < 0");
    }

    Vector<float> data (9);
    Vector<int> indices (4);
    EXPECT_THROW (picking.Process (data, indices), std::invalid_argument) << "no length set";

    picking.SetDataLength (9);
    Vector<float> wrongData (8);
    Vector<int> wrongIndices (3);
    // Returns the text of the exception, or an empty string when the call succeeds, so one
    // comparison covers refusal and acceptance.
    const auto messageOf = [&] (const Vector<float>& d, Vector<int>& i) {
        try
        {
            picking.Process (d, i);
        }
        catch (const std::invalid_argument& error)
        {
            return std::string (error.what());
        }
        return std::string();
    };
    // Both arguments are wrong here, which fixes the order of the checks: the data size is
    // reported before the index size. Length 9 needs (9 - 1) / 2 = 4 indices, so 3 are too few.
    EXPECT_EQ (messageOf (wrongData, wrongIndices), "dataInput has invalid size.");
    EXPECT_EQ (messageOf (data, wrongIndices), "peakIndices has invalid size.");
    EXPECT_EQ (messageOf (data, indices), "");
}

TEST (QuadraticPeakInterpolation, VertexOfTheParabolaThroughThreePoints)
{
    // Points sampled from known parabolas y = a (x - xv)^2 + yv, evenly and unevenly spaced.
    struct Case
    {
        double a, xv, yv;
        double xl, x0, xr;
    };
    const Case cases[] = {
        { -1.0, 100.0, 5.0, 90.0, 100.0, 110.0 },   // vertex on the centre
        { -0.5, 103.0, 2.0, 90.0, 100.0, 110.0 },
        { -2.0, 96.5, 10.0, 90.0, 100.0, 110.0 },
        { -0.25, 1001.0, 3.0, 990.0, 1000.0, 1025.0 }, // uneven spacing
        { -3.0, 0.4, 1.0, 0.0, 1.0, 2.0 },
    };
    QuadraticPeakInterpolation interpolation;
    for (const auto& c : cases)
    {
        const auto y = [&] (double x) { return c.a * (x - c.xv) * (x - c.xv) + c.yv; };
        QuadraticPeakInterpolation::Point vertex;
        // The centre point comes first, then left, then right. In the last case the left sample
        // (0.52) is higher than the centre (-0.08), so the formula must also hold when the centre
        // is not the largest of the three.
        interpolation.Process (vertex, { float (c.x0), float (y (c.x0)) }, { float (c.xl), float (y (c.xl)) },
                               { float (c.xr), float (y (c.xr)) });
        EXPECT_NEAR (vertex.x, c.xv, 1e-3 * (1.0 + std::abs (c.xv))) << c.xv;
        EXPECT_NEAR (vertex.y, c.yv, 1e-3 * (1.0 + std::abs (c.yv))) << c.xv;
        // All parabolas in the table open downwards, so the vertex can never lie below the centre
        // sample.
        EXPECT_GE (vertex.y, y (c.x0) - 1e-4);
    }

    QuadraticPeakInterpolation::Point vertex;
    interpolation.Process (vertex, { 2.f, 2.f }, { 1.f, 1.f }, { 3.f, 3.f });
    EXPECT_EQ (vertex.x, 2.f) << "collinear points have no vertex: the centre stays";
    EXPECT_EQ (vertex.y, 2.f);
}
