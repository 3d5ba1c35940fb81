// Post-processing of the section analysis: peak emphasis and picking, grid snapping, labelling by votes,
// pruning and merging. Expected values are worked out by hand from the rules.

#include "dsp/rhythm/OstinelSummaryPost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
using vmrOstinel::OstinelSegmentRows;
using vmrOstinel::OstinelSummaryPost;

void makeSeries (CTimeSeries<float>& series, const std::vector<float>& values)
{
    series.Init (static_cast<int> (values.size()) + 1, 8, 1);
    for (std::size_t i = 0; i < values.size(); ++i)
        series.Append (&values[i], 0.5f * static_cast<float> (i));
}

std::vector<float> valuesOf (const CTimeSeries<float>& series)
{
    std::vector<float> out;
    for (int i = 0; i < series.GetNumFrames(); ++i)
        out.push_back (series.GetFrame (i)[0]);
    return out;
}

// Lag rows m[l][c] = similarity of units c and c + l, from a table of similarities between sections.
struct Similarity
{
    Similarity (const std::vector<int>& starts, int numUnits, const std::vector<std::vector<float>>& table)
        : rows (static_cast<std::size_t> (numUnits), std::vector<float> (static_cast<std::size_t> (numUnits), 0.0f))
    {
        auto sectionOf = [&] (int unit) {
            int j = 0;
            for (std::size_t i = 0; i < starts.size(); ++i)
                if (starts[i] <= unit)
                    j = static_cast<int> (i);
            return static_cast<std::size_t> (j);
        };
        for (int l = 0; l < numUnits; ++l)
            for (int c = 0; c + l < numUnits; ++c)
                rows[static_cast<std::size_t> (l)][static_cast<std::size_t> (c)] = table[sectionOf (c)][sectionOf (c + l)];
        for (auto& row : rows)
            pointers.push_back (row.data());
    }
    std::vector<std::vector<float>> rows;
    std::vector<float*> pointers;
};

void makeSegments (OstinelSegmentRows& segments, const std::vector<int>& units, const std::vector<int>& labels,
                   const std::vector<float>& strengths)
{
    segments.Allocate (static_cast<int> (units.size()));
    for (std::size_t i = 0; i < units.size(); ++i)
    {
        segments.startUnits[static_cast<int> (i)] = units[i];
        segments.labels[static_cast<int> (i)] = labels[i];
        segments.strengths[static_cast<int> (i)] = strengths.empty() ? 0.5f : strengths[i];
        segments.startSeconds[static_cast<int> (i)] = 0.5f * static_cast<float> (units[i]);
    }
}

template <typename T>
std::vector<T> rowOf (const vmrOstinel::CShrinkableTBuffer<T>& row)
{
    return std::vector<T> (row.GetData(), row.GetData() + row.GetLength());
}
} // namespace

// Only strict local maxima that exceed twice the local mean of the squared values survive; the mean's
// window shrinks symmetrically near the ends; the largest excess becomes 1 and the last value is dropped.
TEST (OstinelSummaryPost, PeakEmphasisCases)
{
    struct Case
    {
        const char* name;
        std::vector<float> in;
        std::vector<float> out;
    };
    // [0 2 0 0 0 0 3 0 0 0 0 0]: at 1 the window is 0..2 (mean 4/3), at 6 it is 1..11 (mean 13/11).
    const float first = 4.0f - 2.0f * 4.0f / 3.0f;
    const float second = 9.0f - 2.0f * 13.0f / 11.0f;
    const Case cases[] = {
        { "one spike", { 0, 0, 3, 0, 0, 0, 0 }, { 0, 0, 1, 0, 0, 0 } },
        { "second spike below twice its mean", { 0, 2, 0, 0, 1, 0, 0, 0 }, { 0, 1, 0, 0, 0, 0, 0 } },
        { "two spikes", { 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0 }, { 0, first / second, 0, 0, 0, 0, 1, 0, 0, 0, 0 } },
        { "negative values count as 0", { -5, 0, 3, -9, 0, 0, 0 }, { 0, 0, 1, 0, 0, 0 } },
        { "flat", { 1, 1, 1, 1 }, { 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CTimeSeries<float> in, out;
        makeSeries (in, c.in);
        out.Init (4, 4, 1);
        OstinelSummaryPost().EmphasisePeaks (in, 32, out);
        const auto actual = valuesOf (out);
        ASSERT_EQ (actual.size(), c.out.size());
        for (std::size_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_NEAR (actual[i], c.out[i], 1e-5f) << i;
            EXPECT_EQ (out.GetTime (static_cast<int> (i)), in.GetTime (static_cast<int> (i)));
        }
    }
}

TEST (OstinelSummaryPost, PeakPickingClearsNeighbourhoods)
{
    CTimeSeries<float> in, out;
    makeSeries (in, { 0.5f, 0.9f, 0.0f, 0.8f, 0, 0, 0, 0, 0, 0.7f, 0, 0, 0, 0, 0.6f });
    out.Init (4, 4, 1);
    OstinelSummaryPost().PickPeaks (in, 50, 5, out);
    // 0.9 at 1 clears 0 .. 6 (0.5 and 0.8 go); 0.7 at 9 clears 4 .. 14 (0.6 goes); the last value is dropped.
    const std::vector<float> expected { 0, 0.9f, 0, 0, 0, 0, 0, 0, 0, 0.7f, 0, 0, 0, 0 };
    EXPECT_EQ (valuesOf (out), expected);
}

// Peaks move to the grid point nearest index + 0.5 (the lower on ties); only indices 1 .. n - step - 1
// count; boundary 0 always opens the list with the threshold as strength.
TEST (OstinelSummaryPost, GridSnapping)
{
    struct Case
    {
        int step;
        std::vector<float> q;
        std::vector<int> units;
        std::vector<float> strengths;
    };
    std::vector<float> q (20, 0.0f);
    q[2] = 0.5f;  // 2.5 -> 4
    q[6] = 0.4f;  // 6.5 -> 8
    q[9] = 0.7f;  // 9.5 -> 8
    q[14] = 0.3f; // 14.5 -> 16
    q[16] = 0.9f; // beyond 20 - 4 - 1
    q[5] = 0.001f; // not above the threshold
    std::vector<float> tie (12, 0.0f);
    tie[1] = 0.6f; // 1.5: 0 and 3 equally near -> 0
    tie[4] = 0.2f; // 4.5: 3 and 6 equally near -> 3
    const Case cases[] = {
        { 4, q, { 0, 4, 8, 8, 16 }, { 0.001f, 0.5f, 0.4f, 0.7f, 0.3f } },
        { 3, tie, { 0, 0, 3 }, { 0.001f, 0.6f, 0.2f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        CTimeSeries<float> in, strengths;
        CTimeSeries<int> units;
        makeSeries (in, c.q);
        strengths.Init (4, 4, 1);
        units.Init (4, 4, 1);
        const int count = OstinelSummaryPost().SnapToGrid (in, c.step, 0.001f, strengths, units);
        ASSERT_EQ (count, static_cast<int> (c.units.size()));
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ (units.GetFrame (i)[0], c.units[static_cast<std::size_t> (i)]) << i;
            EXPECT_EQ (strengths.GetFrame (i)[0], c.strengths[static_cast<std::size_t> (i)]) << i;
            EXPECT_EQ (strengths.GetTime (i), 0.5f * static_cast<float> (c.units[static_cast<std::size_t> (i)])) << i;
        }
    }
}

// Every unit matches the first unit of its most similar other section (so it votes for that section),
// the choices chain to roots, and the roots are numbered in order of first appearance.
TEST (OstinelSummaryPost, LabellingByVotesAndChains)
{
    struct Case
    {
        const char* name;
        std::vector<int> starts;
        int units;
        std::vector<std::vector<float>> table;
        std::vector<int> bestMatch;
        std::vector<int> labels;
        int labelCount;
    };
    const Case cases[] = {
        // Choices 0->2, 1->3, 2->0, 3->1, 4->0: two cycles, section 4 joins the first.
        { "two cycles and a follower",
          { 0, 2, 4, 6, 8 },
          10,
          { { 1, .1f, .95f, .1f, .9f }, { .1f, 1, .1f, .95f, .1f }, { .95f, .1f, 1, .1f, .5f }, { .1f, .95f, .1f, 1, .1f },
            { .9f, .1f, .5f, .1f, 1 } },
          { 4, 4, 6, 6, 0, 0, 2, 2, 0, 0 },
          { 1, 2, 1, 2, 1 },
          2 },
        // Choices 0->3, 1->2, 2->1, 3->0: the first root gets label 1 even though it is section 0's partner.
        { "numbered by first appearance",
          { 0, 3, 6, 9 },
          12,
          { { 1, .1f, .1f, .8f }, { .1f, 1, .7f, .1f }, { .1f, .7f, 1, .1f }, { .8f, .1f, .1f, 1 } },
          { 9, 9, 9, 6, 6, 6, 3, 3, 3, 0, 0, 0 },
          { 1, 2, 2, 1 },
          2 },
        // Section 1 is empty (two boundaries on unit 4): it chooses section 0. The last unit is never a match.
        { "empty section",
          { 0, 4, 4, 8 },
          12,
          { { 1, .1f, .3f, .9f }, { .1f, 1, .1f, .1f }, { .3f, .1f, 1, .2f }, { .9f, .1f, .2f, 1 } },
          { 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0 },
          { 1, 1, 1, 1 },
          1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Similarity m (c.starts, c.units, c.table);
        std::vector<int> bestMatch (static_cast<std::size_t> (c.units), -5);
        std::vector<int> labels (c.starts.size(), -5);
        const int count = OstinelSummaryPost().Label (c.starts.data(), static_cast<int> (c.starts.size()), c.units,
                                                      m.pointers.data(), true, bestMatch.data(), labels.data());
        EXPECT_EQ (bestMatch, c.bestMatch);
        EXPECT_EQ (labels, c.labels);
        EXPECT_EQ (count, c.labelCount);

        // Without voting only the matches are computed.
        std::vector<int> untouched (c.starts.size(), -5);
        std::vector<int> matches (static_cast<std::size_t> (c.units), -5);
        EXPECT_EQ (OstinelSummaryPost().Label (c.starts.data(), static_cast<int> (c.starts.size()), c.units, m.pointers.data(),
                                               false, matches.data(), untouched.data()),
                   0);
        EXPECT_EQ (matches, c.bestMatch);
        EXPECT_EQ (untouched, std::vector<int> (c.starts.size(), -5));
    }
}

TEST (OstinelSummaryPost, PruningAndMerging)
{
    const std::vector<int> twelve { 0, 20, 40, 50, 80, 100, 110, 130, 150, 170, 190, 210 };
    const std::vector<int> evenlySpaced { 0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220 };
    const std::vector<int> threeLabels { 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3 };
    struct Case
    {
        const char* name;
        std::vector<int> units, labels;
        std::vector<float> strengths;
        int labelCount, maxSegments;
        std::vector<int> expectedUnits, expectedLabels;
    };
    const Case cases[] = {
        { "equal neighbours merge with three labels", { 0, 8, 16, 24 }, { 1, 2, 2, 3 }, {}, 3, 10, { 0, 8, 24 }, { 1, 2, 3 } },
        { "but not with two", { 0, 8, 16, 24 }, { 1, 2, 2, 1 }, {}, 2, 10, { 0, 8, 16, 24 }, { 1, 2, 2, 1 } },
        // Sections of at most 16 units (4 grid steps of 4) go first, earliest first, until 10 remain;
        // merging afterwards joins the equal neighbours the removals made.
        { "short sections first, then merging",
          twelve,
          { 1, 2, 3, 1, 3, 2, 1, 2, 3, 1, 2, 3 },
          {},
          3,
          10,
          { 0, 20, 40, 100, 150, 170, 190, 210 },
          { 1, 2, 3, 2, 3, 1, 2, 3 } },
        // No short section: the weakest below 0.8 x mean (0.8 x 7.751 / 12) go, the earlier of two equal first.
        { "weakest below the threshold",
          evenlySpaced,
          threeLabels,
          { 0.001f, 0.9f, 0.2f, 0.8f, 0.9f, 0.25f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.2f },
          3,
          10,
          { 0, 20, 60, 80, 100, 120, 140, 160, 180, 200 },
          { 1, 2, 1, 2, 3, 1, 2, 3, 1, 2 } },
        { "only one weak enough: 11 remain",
          evenlySpaced,
          threeLabels,
          { 0.001f, 0.9f, 0.2f, 0.8f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f },
          3,
          10,
          { 0, 20, 60, 80, 100, 120, 140, 160, 180, 200, 220 },
          { 1, 2, 1, 2, 3, 1, 2, 3, 1, 2, 3 } },
        { "two labels: no strength threshold, 12 remain",
          evenlySpaced,
          { 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2 },
          { 0.001f, 0.9f, 0.2f, 0.8f, 0.9f, 0.25f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.2f },
          2,
          10,
          evenlySpaced,
          { 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2 } },
        { "within the limit nothing is removed", twelve, threeLabels, {}, 3, 12, twelve, threeLabels },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OstinelSegmentRows segments;
        makeSegments (segments, c.units, c.labels, c.strengths);
        OstinelSummaryPost().Prune (segments, c.labelCount, c.maxSegments, 4);
        EXPECT_EQ (segments.count, static_cast<int> (c.expectedUnits.size()));
        EXPECT_EQ (rowOf (segments.startUnits), c.expectedUnits);
        EXPECT_EQ (rowOf (segments.labels), c.expectedLabels);
        // The rows stay parallel: each start time still belongs to its unit.
        for (int i = 0; i < segments.count; ++i)
            EXPECT_EQ (segments.startSeconds[i], 0.5f * static_cast<float> (segments.startUnits[i]));
    }
}

// The matching search looks in the section of b, narrowed around a when a lies inside it, and skips a and
// the unit just below it. Similarity here is 1 - 0.1 |phase difference| within groups of 4 units.
TEST (OstinelSummaryPost, MatchingSearch)
{
    constexpr int numUnits = 12;
    const std::vector<int> starts { 0, 4, 8 };
    std::vector<std::vector<float>> rows (numUnits, std::vector<float> (numUnits, 0.0f));
    std::vector<const float*> pointers;
    for (int l = 0; l < numUnits; ++l)
        for (int c = 0; c + l < numUnits; ++c)
            rows[static_cast<std::size_t> (l)][static_cast<std::size_t> (c)] = 1.0f - 0.1f * static_cast<float> (std::abs (c % 4 - (c + l) % 4));
    for (auto& row : rows)
        pointers.push_back (row.data());

    struct Case
    {
        int a, b, expected;
    };
    const Case cases[] = {
        { 1, 9, 9 },  // b's section lies after a: its unit in the same phase
        { 9, 2, 1 },  // before a
        { 5, 6, 6 },  // a inside b's section, a < b: search [6, 8)
        { 6, 5, 4 },  // a > b: search [4, 6) without a - 1
        { 4, 4, 5 },  // a opens the section: no narrowing, a skipped
        { 1, 1, -1 }, // narrowed to [0, 1), which holds only a - 1: nothing examined
    };
    for (const auto& c : cases)
        EXPECT_EQ (OstinelSummaryPost().FindMatchingUnit (c.a, c.b, starts.data(), 3, numUnits, pointers.data(), numUnits), c.expected)
            << c.a << " -> " << c.b;

    const float unitTimes[] = { 0.0f, 0.5f, 1.0f };
    EXPECT_EQ (OstinelSummaryPost::UnitOfTime (unitTimes, 3, 0.7f), 2) << "the first unit starting later";
    EXPECT_EQ (OstinelSummaryPost::UnitOfTime (unitTimes, 3, -1.0f), 0);
    EXPECT_EQ (OstinelSummaryPost::UnitOfTime (unitTimes, 3, 5.0f), 0) << "none starts later";
}
