// Unit summaries and novelty of the bar and beat grid library, against a double-precision reference
// written from the definitions (units, centring, cosine distance, tapered checkerboard kernel).

#include "dsp/rhythm/OstinelFeatSummary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using vmrOstinel::OstinelFeatSummary;

constexpr int K = 32;
constexpr float sigma = 2.5f;

using Vectors = std::vector<std::vector<double>>;

struct Frames
{
    CTimeSeries<float> series;
    std::vector<std::vector<float>> values;
    std::vector<float> times;
};

// Frame k at 0.5 k s (exact in float) holding `values[k]`.
void fill (Frames& f, int dimension)
{
    f.series.Init (4, 4, dimension);
    for (std::size_t k = 0; k < f.values.size(); ++k)
    {
        f.times.push_back (0.5f * static_cast<float> (k));
        f.series.Append (f.values[k].data(), f.times.back());
    }
}

void randomFrames (Frames& f, int count, int dimension, std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> normal (0.0f, 1.0f);
    for (int k = 0; k < count; ++k)
    {
        std::vector<float> v (static_cast<std::size_t> (dimension));
        for (auto& x : v)
            x = normal (random);
        f.values.push_back (v);
    }
    fill (f, dimension);
}

// Centred unit vectors: the frame nearest each unit time (lowest index on ties), minus their mean.
Vectors referenceUnits (const Frames& f, const std::vector<float>& unitTimes)
{
    Vectors units;
    for (const float t : unitTimes)
    {
        std::size_t best = 0;
        for (std::size_t k = 1; k < f.times.size(); ++k)
            if (std::fabs (static_cast<double> (t) - f.times[k]) < std::fabs (static_cast<double> (t) - f.times[best]))
                best = k;
        units.emplace_back (f.values[best].begin(), f.values[best].end());
    }
    std::vector<double> mean (units[0].size(), 0.0);
    for (const auto& u : units)
        for (std::size_t i = 0; i < u.size(); ++i)
            mean[i] += u[i] / static_cast<double> (units.size());
    for (auto& u : units)
        for (std::size_t i = 0; i < u.size(); ++i)
            u[i] -= mean[i];
    return units;
}

double cosineDistance (const std::vector<double>& a, const std::vector<double>& b)
{
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    const double norms = std::sqrt (aa) * std::sqrt (bb);
    return norms == 0.0 ? 0.5 : 1.0 - ab / norms;
}

double referenceKernel (int j, int k)
{
    auto taper = [] (int i) {
        const int m = i < K / 2 ? i : K - 1 - i;
        const double x = (m - K / 2) * 2.5 / (K / 2);
        return std::exp (-0.5 * x * x);
    };
    const bool sameHalf = (j < K / 2) == (k < K / 2);
    return taper (j) * taper (k) * (sameHalf ? 1.0 : -1.0);
}

// Novelty from the definition in unit terms: the band holds distances only for units 0 .. U - K - 1;
// value i weighs the pairs (p, p + l) of the K-unit window starting at unit i - 16 (padded) or unit i.
std::vector<double> referenceNovelty (const Vectors& units, bool padded)
{
    const int u = static_cast<int> (units.size());
    auto band = [&] (int p, int l) { return p >= 0 && p <= u - K - 1 ? cosineDistance (units[static_cast<std::size_t> (p)], units[static_cast<std::size_t> (p + l)]) : 0.0; };
    const int count = padded ? u - 17 : u - 33;
    const int shift = padded ? -K / 2 : 0;
    std::vector<double> out;
    for (int i = 0; i < count; ++i)
    {
        double sum = 0;
        for (int j = 0; j < K; ++j)
            for (int l = 0; l < K - j; ++l)
                sum += referenceKernel (j, j + l) * band (i + shift + j, l);
        out.push_back (-sum);
    }
    return out;
}

std::vector<float> novelty (OstinelFeatSummary& summary, std::vector<float>* times = nullptr)
{
    const int length = std::max (1, summary.NoveltyLength());
    CTimeSeries<float> series;
    series.Init (length, length, 1);
    summary.Novelty (series);
    std::vector<float> values;
    for (int i = 0; i < series.GetNumFrames(); ++i)
    {
        values.push_back (series.GetFrame (i)[0]);
        if (times != nullptr)
            times->push_back (series.GetTime (i));
    }
    return values;
}
} // namespace

TEST (OstinelFeatSummary, KernelIsATaperedCheckerboard)
{
    OstinelFeatSummary summary (0, K, sigma);
    EXPECT_EQ (summary.GetKernelSize(), K);
    EXPECT_NEAR (std::sqrt (summary.GetKernel (0, 0)), 0.0439, 1e-4);
    EXPECT_NEAR (std::sqrt (summary.GetKernel (15, 15)), 0.9879, 1e-4);
    for (int j = 0; j < K; ++j)
        for (int k = 0; k < K; ++k)
            ASSERT_NEAR (summary.GetKernel (j, k), referenceKernel (j, k), 1e-6) << j << " " << k;
    EXPECT_LT (summary.GetKernel (15, 16), 0.0f);
    EXPECT_GT (summary.GetKernel (16, 31), 0.0f);
}

// Random frames sampled at unit times between and on frame times (one exactly halfway): padded and
// unpadded novelty and the full similarity matrix against the double reference.
TEST (OstinelFeatSummary, NoveltyAndSimilarityMatchTheReference)
{
    Frames frames;
    randomFrames (frames, 120, 5, 2024);
    std::vector<float> unitTimes;
    for (int u = 0; u < 90; ++u)
        unitTimes.push_back (0.61f * static_cast<float> (u) + 0.05f);
    unitTimes[3] = 0.25f; // halfway between frames 0 and 1: frame 0
    const auto units = referenceUnits (frames, unitTimes);

    for (const bool padded : { true, false })
    {
        SCOPED_TRACE (padded);
        OstinelFeatSummary summary (0, K, sigma);
        summary.Summarise (frames.series, unitTimes.data(), 90, padded);
        int rows = 0, columns = 0;
        summary.GetMatrixSize (rows, columns);
        EXPECT_EQ (rows, K);
        EXPECT_EQ (columns, padded ? 90 + 16 : 90);
        EXPECT_EQ (summary.NoveltyLength(), 90 - 17);

        std::vector<float> times;
        const auto actual = novelty (summary, &times);
        const auto expected = referenceNovelty (units, padded);
        ASSERT_EQ (actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i)
        {
            ASSERT_NEAR (actual[i], expected[i], 1e-4 * (1.0 + std::fabs (expected[i]))) << i;
            ASSERT_EQ (times[i], unitTimes[i]);
        }
    }

    OstinelFeatSummary full (1, K, sigma);
    full.Summarise (frames.series, unitTimes.data(), 90, false);
    int rows = 0, columns = 0;
    full.GetMatrixSize (rows, columns);
    ASSERT_EQ (rows, 90);
    ASSERT_EQ (columns, 90);
    std::vector<std::vector<float>> matrix (90, std::vector<float> (90, -7.0f));
    std::vector<float*> pointers;
    for (auto& row : matrix)
        pointers.push_back (row.data());
    full.CopySimilarity (pointers.data());
    for (int l = 0; l < 90; ++l)
        for (int c = 0; c < 90; ++c)
        {
            if (c < 90 - l)
                ASSERT_NEAR (matrix[l][c], 1.0 - cosineDistance (units[c], units[c + l]), 1e-5) << l << " " << c;
            else
                ASSERT_EQ (matrix[l][c], -7.0f) << "left as it was";
        }

    // Computed when asked, the similarities are the stored matrix's bit for bit, in either order.
    OstinelFeatSummary onDemand (OstinelFeatSummary::modeOnDemand, K, sigma);
    onDemand.Summarise (frames.series, unitTimes.data(), 90, false);
    int onDemandRows = 0, onDemandColumns = 0;
    onDemand.GetMatrixSize (onDemandRows, onDemandColumns);
    EXPECT_EQ (onDemandRows, rows);
    EXPECT_EQ (onDemandColumns, columns);
    for (int l = 0; l < 90; ++l)
        for (int c = 0; c + l < 90; ++c)
        {
            ASSERT_EQ (onDemand.Similarity (c, c + l), matrix[static_cast<std::size_t> (l)][static_cast<std::size_t> (c)]) << l << " " << c;
            ASSERT_EQ (onDemand.Similarity (c + l, c), matrix[static_cast<std::size_t> (l)][static_cast<std::size_t> (c)]) << l << " " << c;
        }
}

// Two timbres that switch at unit 40 of 100: the padded novelty peaks exactly there.
TEST (OstinelFeatSummary, NoveltyPeaksAtAnAbruptChange)
{
    std::mt19937 random (77);
    std::normal_distribution<float> normal (0.0f, 1.0f);
    std::vector<float> a (28), b (28);
    for (int i = 0; i < 28; ++i)
    {
        a[static_cast<std::size_t> (i)] = normal (random);
        b[static_cast<std::size_t> (i)] = normal (random);
    }
    Frames f;
    for (int k = 0; k < 100; ++k)
    {
        auto v = k < 40 ? a : b;
        for (auto& x : v)
            x += 0.05f * normal (random);
        f.values.push_back (v);
    }
    fill (f, 28);

    OstinelFeatSummary summary (0, K, sigma);
    summary.Summarise (f.series, f.times.data(), 100, true);
    const auto values = novelty (summary);
    ASSERT_EQ (values.size(), 83u);
    EXPECT_EQ (std::max_element (values.begin(), values.end()) - values.begin(), 40);
}

TEST (OstinelFeatSummary, NoveltyLengthEdges)
{
    Frames frames;
    randomFrames (frames, 40, 3, 5);
    struct Case
    {
        int units;
        bool padded;
        int length;
        std::size_t values;
    };
    const Case cases[] = { { 18, true, 1, 1 }, { 17, true, 0, 0 }, { 33, false, 16, 0 }, { 34, false, 17, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.units << (c.padded ? " padded" : " unpadded"));
        OstinelFeatSummary summary (0, K, sigma);
        summary.Summarise (frames.series, frames.times.data(), c.units, c.padded);
        EXPECT_EQ (summary.NoveltyLength(), c.length);
        EXPECT_EQ (novelty (summary).size(), c.values);
    }
}

// A unit equal to the mean is a zero vector after centring: distance 0.5 to every unit, itself included.
// Two units nearest the same frame are identical: distance 0.
TEST (OstinelFeatSummary, ZeroVectorsAndSharedFrames)
{
    Frames f;
    f.values = { { 1.0f, 0.0f, 2.0f }, { 2.0f, 1.0f, 1.0f }, { 3.0f, 2.0f, 0.0f } };
    fill (f, 3);
    const float unitTimes[] = { 0.0f, 0.5f, 1.0f, 1.1f };
    OstinelFeatSummary summary (1, K, sigma);
    summary.Summarise (f.series, unitTimes, 4, false);
    // Units: frames 0, 1, 2, 2; mean = (7, 5, 3) / 4, so no unit is zero here ...
    EXPECT_NEAR (summary.GetDistance (1, 2), 0.0f, 1e-6f) << "units 2 and 3 share frame 2";

    // ... while with the three frames once each, unit 1 is the mean.
    OstinelFeatSummary centred (1, K, sigma);
    centred.Summarise (f.series, unitTimes, 3, false);
    EXPECT_EQ (centred.GetDistance (0, 1), 0.5f);
    EXPECT_EQ (centred.GetDistance (1, 0), 0.5f);
    EXPECT_EQ (centred.GetDistance (1, 1), 0.5f);
    EXPECT_NEAR (centred.GetDistance (2, 0), 2.0f, 1e-6f) << "the outer units are opposite after centring";
}

TEST (OstinelFeatSummary, RejectsUnknownModesAndOddKernels)
{
    EXPECT_THROW (OstinelFeatSummary (3, K, sigma), std::invalid_argument);
    EXPECT_THROW (OstinelFeatSummary (-1, K, sigma), std::invalid_argument);
    EXPECT_THROW (OstinelFeatSummary (0, 31, sigma), std::invalid_argument);
    EXPECT_THROW (OstinelFeatSummary (0, 0, sigma), std::invalid_argument);
}
