/*
 * Checks a routine that shares out the magnitudes of a frame's spectral peaks among candidate
 * fundamentals. Init fixes the parameters and must come before Process, which takes peaks in
 * ascending frequency and writes one salience value per peak. In each iteration the candidate with
 * the largest weighted harmonic sum takes a fraction of its harmonics' magnitudes, until little
 * remains or the iteration limit is reached. The tests compare this with small frames worked out
 * by hand and with a slow double-precision version of the same procedure.
 */
#include "dsp/harmony/HarmonicSumPeaks.h"

#include "AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{
Vector<float> toVector (const std::vector<float>& values)
{
    Vector<float> vector (static_cast<int> (values.size()));
    std::copy (values.begin(), values.end(), vector.data);
    return vector;
}

std::vector<float> toStd (const Vector<float>& vector)
{
    return std::vector<float> (vector.data, vector.data + vector.size);
}

std::vector<float> salienceOf (HarmonicSumPeaks& peaks, const std::vector<float>& frequencies,
                               const std::vector<float>& magnitudes, float initialValue = 0.f)
{
    Vector<float> salience (static_cast<int> (frequencies.size()));
    // The start value lets a test tell entries that Process set to 0 from entries it left alone.
    std::fill (salience.data, salience.data + salience.size, initialValue);
    peaks.Process (toVector (frequencies), toVector (magnitudes), salience);
    return toStd (salience);
}

/** The salience computed the slow way in double precision: a peak k >= i belongs to candidate i as
    harmonic q when it lies in [(q+1) f0 / tol, (q+1) f0 tol); windows do not overlap for the harmonic
    counts used here. */
std::vector<double> referenceSalience (const std::vector<float>& f, const std::vector<float>& m,
                                       const HarmonicSumPeaks::Params& params)
{
    const std::size_t n = f.size();
    std::vector<double> salience (n, 0.0);
    const double tol = std::pow (2.0, params.toleranceCents / 1200.0);

    std::vector<std::vector<std::pair<std::size_t, int>>> lists (n);
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < n; ++i)
    {
        if (f[i] < params.minF0 || f[i] > params.maxF0)
            continue;
        candidates.push_back (i);
        // The search starts at the candidate itself, which matches as harmonic 0. It relies on
        // ascending frequencies, and a peak a few cents below the candidate does not count towards
        // it.
        for (std::size_t k = i; k < n; ++k)
            for (int q = 0; q < params.numHarmonics; ++q)
            {
                const double target = (q + 1) * static_cast<double> (f[i]);
                if (f[k] >= target / tol && f[k] < target * tol)
                    lists[i].emplace_back (k, q);
            }
    }

    std::vector<double> work (m.begin(), m.end());
    double total = 0.0;
    for (double value : work)
        total += value;
    // The remainder covers peaks that no candidate reaches too, so it may stay above the threshold
    // until maxIterations ends the loop.
    const auto remaining = [&] {
        double sum = 0.0;
        for (double value : work)
            sum += value;
        return sum;
    };
    for (int iteration = 0; iteration < params.maxIterations && remaining() > total * params.threshold; ++iteration)
    {
        double bestSum = 0.0;
        std::size_t best = n;
        for (std::size_t i : candidates)
        {
            double sum = 0.0;
            // The weight falls in steps: q = 0 to 2 divide by 1, q = 3 to 7 by 2 and q = 8 to 14
            // by 3.
            for (const auto& [k, q] : lists[i])
                sum += work[k] / std::floor (std::sqrt (q + 1.0));
            // Strictly greater means that a tie goes to the lower peak and that a candidate with a
            // sum of 0 is never chosen.
            if (sum > bestSum)
            {
                bestSum = sum;
                best = i;
            }
        }
        // Nothing has changed at this point, so the remaining iterations pass without effect until
        // the limit is reached.
        if (best == n)
            continue;
        for (const auto& [k, q] : lists[best])
        {
            // The weights decide the winner but not the amount moved: each matched peak gives up
            // the plain fraction, so 1 becomes 0.5, then 0.25. The salience has to be credited
            // before work[k] shrinks.
            salience[best] += work[k] * params.subtractFraction;
            work[k] -= work[k] * params.subtractFraction;
        }
    }
    return salience;
}
} // namespace

TEST (HarmonicSumPeaks, DefaultParams)
{
    const HarmonicSumPeaks::Params params;
    EXPECT_EQ (params.maxNumPeaks, 2048);
    EXPECT_EQ (params.minF0, 20.f);
    EXPECT_EQ (params.maxF0, 1000.f);
    EXPECT_EQ (params.maxFrequency, 10000.f);
    EXPECT_EQ (params.toleranceCents, 29.f);
    EXPECT_EQ (params.numHarmonics, 40);
    EXPECT_EQ (params.threshold, 0.01f);
    EXPECT_EQ (params.maxIterations, 30);
    EXPECT_EQ (params.subtractFraction, 0.5f);
}

TEST (HarmonicSumPeaks, HarmonicCombOn110HzOutweighsAStrayPeak)
{
    HarmonicSumPeaks analyser;
    analyser.Init ({});

    std::vector<float> frequencies;
    std::vector<float> magnitudes;
    for (int h = 1; h <= 12; ++h)
    {
        frequencies.push_back (110.f * static_cast<float> (h));
        magnitudes.push_back (1.f / static_cast<float> (h));
    }
    // A stray partial, louder than most harmonics and no multiple of 110 Hz.
    frequencies.push_back (157.f);
    magnitudes.push_back (0.7f);
    std::vector<std::size_t> order (frequencies.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort (order.begin(), order.end(), [&] (std::size_t a, std::size_t b) { return frequencies[a] < frequencies[b]; });
    std::vector<float> sortedFrequencies, sortedMagnitudes;
    for (std::size_t i : order)
    {
        sortedFrequencies.push_back (frequencies[i]);
        sortedMagnitudes.push_back (magnitudes[i]);
    }

    // The weighted sum for 110 Hz starts at about 2.40. The stray peak starts at about 0.75, from
    // its own 0.7 and half of the 0.1 at 1100 Hz, which lies within 29 cents of 7 * 157 = 1099 Hz.
    const std::vector<float> salience = salienceOf (analyser, sortedFrequencies, sortedMagnitudes);
    const auto best = std::max_element (salience.begin(), salience.end()) - salience.begin();
    EXPECT_EQ (sortedFrequencies[static_cast<std::size_t> (best)], 110.f);

    const auto strayIndex = std::find (sortedFrequencies.begin(), sortedFrequencies.end(), 157.f) - sortedFrequencies.begin();
    EXPECT_GT (salience[static_cast<std::size_t> (strayIndex)], 0.f) << "the stray peak explains itself";

    double total = 0.0, collected = 0.0;
    for (std::size_t i = 0; i < salience.size(); ++i)
    {
        total += sortedMagnitudes[i];
        collected += salience[i];
        EXPECT_GE (salience[i], 0.f);
    }
    EXPECT_LE (collected, total * (1.0 + 1e-6)) << "salience only redistributes the frame's magnitude";
    EXPECT_GT (salience[static_cast<std::size_t> (best)], 0.5 * collected);
}

TEST (HarmonicSumPeaks, SmallFramesFromTheirKnownResults)
{
    struct Case
    {
        const char* name;
        std::vector<float> frequencies;
        std::vector<float> magnitudes;
        std::vector<float> expected; // salience per peak
    };
    // Six halvings would leave 1/64, or 1.6 %, which is still above the threshold.
    const float sevenHalvings = 1.f - 1.f / 128.f; // 7 iterations bring the remainder to 1/128 <= 1 %
    // In the octave frame 100 Hz scores 1 + 1 = 2 against 1 for 200 Hz and keeps that lead as both
    // peaks are halved together, so 200 Hz ends with 0. The ratio 203.3 / 200 = 1.0165 is below
    // the limit of 1.0169 and gives the same outcome.
    const Case cases[] = {
        { "single peak", { 100.f }, { 2.f }, { 2.f * sevenHalvings } },
        { "octave is harmonic 1", { 100.f, 200.f }, { 1.f, 1.f }, { 2.f * sevenHalvings, 0.f } },
        { "203.3 Hz lies inside 29 cents of 200 Hz", { 100.f, 203.3f, 5000.f }, { 1.f, 1.f, 0.f }, { 2.f * sevenHalvings, 0.f, 0.f } },
        { "all magnitudes zero", { 100.f, 200.f, 300.f }, { 0.f, 0.f, 0.f }, { 0.f, 0.f, 0.f } },
        // The highest in-range peak stays a candidate when nothing lies above maxF0: 150 Hz is no
        // harmonic of 100 Hz and explains its own energy. The two take turns once their remainders are
        // equal (ties go to the lower peak); after 13 iterations 1/128 and 1/64 of each remain.
        { "highest peak stays a candidate", { 100.f, 150.f }, { 0.25f, 1.f }, { 0.25f * (1.f - 1.f / 64.f), 1.f - 1.f / 128.f } },
    };
    HarmonicSumPeaks analyser;
    analyser.Init ({});
    for (const auto& c : cases)
    {
        // Starting from 42 shows that Process clears the entries of peaks that never win, even
        // when all magnitudes are zero.
        const std::vector<float> salience = salienceOf (analyser, c.frequencies, c.magnitudes, 42.f);
        ASSERT_EQ (salience.size(), c.expected.size());
        for (std::size_t i = 0; i < salience.size(); ++i)
            EXPECT_NEAR (salience[i], c.expected[i], 1e-6f) << c.name << ", peak " << i;
    }
}

TEST (HarmonicSumPeaks, PeakOutsideTheToleranceIsNoHarmonic)
{
    HarmonicSumPeaks analyser;
    analyser.Init ({});
    // 203.5 / 200 = 1.0175 exceeds 2^(29/1200) = 1.01689: both peaks then explain only themselves and
    // take turns, so the second one ends up with salience.
    const std::vector<float> outside = salienceOf (analyser, { 100.f, 203.5f, 5000.f }, { 1.f, 1.f, 0.f });
    // One win already moves 0.5, so 0.4 separates a peak that wins at least once from one absorbed
    // as a harmonic, which would end at 0.
    EXPECT_GT (outside[1], 0.4f);
    EXPECT_GT (outside[0], 0.4f);
}

TEST (HarmonicSumPeaks, FramesWithoutCandidatesLeaveSalienceUntouched)
{
    HarmonicSumPeaks analyser;
    analyser.Init ({});
    // Without a peak between minF0 and maxF0 Process returns with the caller's values in place, so
    // a caller has to fill the vector beforehand if it needs zeros.
    const std::vector<float> untouched { 42.f, 42.f, 42.f };
    EXPECT_EQ (salienceOf (analyser, { 5.f, 10.f, 19.9f }, { 1.f, 1.f, 1.f }, 42.f), untouched) << "all below minF0";
    EXPECT_EQ (salienceOf (analyser, { 1001.f, 2000.f, 3000.f }, { 1.f, 1.f, 1.f }, 42.f), untouched) << "all above maxF0";
    EXPECT_EQ (salienceOf (analyser, {}, {}, 42.f), std::vector<float>()) << "no peaks";

    // A frame with candidates clears the whole salience vector, beyond the peak list too.
    Vector<float> salience (5);
    std::fill (salience.data, salience.data + 5, 42.f);
    analyser.Process (toVector ({ 100.f }), toVector ({ 1.f }), salience);
    EXPECT_NEAR (salience.data[0], 1.f - 1.f / 128.f, 1e-6f);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ (salience.data[i], 0.f);
}

TEST (HarmonicSumPeaks, MatchesADoublePrecisionReferenceOnRandomFrames)
{
    // Twelve harmonics suit the reference because the 29-cent windows start to overlap at
    // harmonics 30 and 31, where 31 / 30 = 1.0333 drops below 2^(58/1200) = 1.0341.
    HarmonicSumPeaks::Params params;
    params.maxNumPeaks = 256;
    params.numHarmonics = 12; // keeps the match windows of neighbouring harmonics apart
    HarmonicSumPeaks analyser;
    analyser.Init (params);

    std::mt19937 random (1234);
    // The range runs past minF0 and maxF0 at both ends, so frames can hold peaks that are no
    // candidates, including ones that serve just as harmonics.
    std::uniform_real_distribution<float> logFrequency (std::log (15.f), std::log (6000.f));
    std::uniform_real_distribution<float> magnitude (0.f, 1.f);
    std::uniform_real_distribution<float> fundamental (60.f, 400.f);
    for (int frame = 0; frame < 8; ++frame)
    {
        std::vector<float> frequencies;
        for (int i = 0; i < 40; ++i)
            frequencies.push_back (std::exp (logFrequency (random)));
        const float f0 = fundamental (random);
        for (int h = 1; h <= 8; ++h)
            frequencies.push_back (f0 * static_cast<float> (h));
        std::sort (frequencies.begin(), frequencies.end());
        // std::unique drops only neighbouring duplicates, so it needs the sorted list. The
        // magnitudes are drawn afterwards to match the final count.
        frequencies.erase (std::unique (frequencies.begin(), frequencies.end()), frequencies.end());
        std::vector<float> magnitudes;
        for (std::size_t i = 0; i < frequencies.size(); ++i)
            magnitudes.push_back (magnitude (random));

        const std::vector<float> actual = salienceOf (analyser, frequencies, magnitudes);
        const std::vector<double> expected = referenceSalience (frequencies, magnitudes, params);
        for (std::size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR (actual[i], expected[i], 1e-4 * (1.0 + expected[i])) << "frame " << frame << ", peak " << i;
    }
}

TEST (HarmonicSumPeaks, MisuseIsRefusedWithoutWriting)
{
    HarmonicSumPeaks analyser;
    Vector<float> salience (3);
    std::fill (salience.data, salience.data + 3, 42.f);
    const Vector<float> frequencies = toVector ({ 100.f, 200.f, 300.f });
    const Vector<float> magnitudes = toVector ({ 1.f, 1.f, 1.f });
    // Process before Init is a logic error; the later cases are argument errors. The 42s must
    // survive the refusals, so the checks have to come before the first write.
    EXPECT_THROW (analyser.Process (frequencies, magnitudes, salience), std::logic_error);

    HarmonicSumPeaks::Params params;
    params.maxNumPeaks = 2;
    analyser.Init (params);
    EXPECT_THROW (analyser.Process (frequencies, magnitudes, salience), std::invalid_argument) << "more peaks than the maximum";

    params.maxNumPeaks = 3;
    analyser.Init (params);
    Vector<float> shortSalience (2);
    const Vector<float> shortMagnitudes = toVector ({ 1.f, 1.f });
    EXPECT_THROW (analyser.Process (frequencies, magnitudes, shortSalience), std::invalid_argument);
    EXPECT_THROW (analyser.Process (frequencies, shortMagnitudes, salience), std::invalid_argument);
    EXPECT_EQ (toStd (salience), std::vector<float> ({ 42.f, 42.f, 42.f }));

    EXPECT_NO_THROW (analyser.Process (frequencies, magnitudes, salience));
    EXPECT_GT (salience.data[0], 0.f);
}

TEST (HarmonicSumPeaks, ProcessAllocatesNothing)
{
    HarmonicSumPeaks analyser;
    analyser.Init ({});
    Vector<float> frequencies (2048);
    Vector<float> magnitudes (2048);
    // This fills the default capacity of 2048 peaks, from 20 Hz to 20 + 5 * 2047 = 10255 Hz, which
    // runs past both maxF0 and maxFrequency.
    for (int i = 0; i < 2048; ++i)
    {
        frequencies.data[i] = 20.f + 5.f * static_cast<float> (i);
        magnitudes.data[i] = 1.f / static_cast<float> (1 + i % 7);
    }
    Vector<float> salience (2048);
    EXPECT_NO_ALLOCATION (analyser.Process (frequencies, magnitudes, salience));
    EXPECT_GT (salience.sum(), 0.f);
}
