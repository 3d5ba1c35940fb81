/*
 * Turns a curve over units into section starts, then labels, thins and searches those sections.
 * EmphasisePeaks, PickPeaks and SnapToGrid fit one after another, each reading a series of the
 * kind the one before appends. Label compares units through a similarity source and gives sections
 * that point at each other a common number; Prune uses the labels and strengths to cut the list
 * down. FindMatchingUnit and UnitOfTime serve lookups by unit and by time. The methods work on
 * their arguments alone, so the caller carries the results from step to step.
 */
#include "dsp/rhythm/OstinelSummaryPost.h"

#include "dsp/vector/TBuffer.h"
#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>

namespace vmrOstinel
{
namespace
{
// Lies far below the -1 to 1 range of a cosine similarity, so the first candidate looked at
// replaces it.
constexpr float noSimilarity = -1.0e24f;

// The last section j whose start is not above unit m; -1 when even the first starts later.
int sectionOf (const int* starts, int numSegments, int m) noexcept
{
    int j = -1;
    // The scan does not stop at the first hit, so among equal starts the later section wins:
    // starts 0, 8, 8 put unit 8 in section 2 and leave section 1 without units.
    for (int i = 0; i < numSegments; ++i)
        if (starts[i] <= m)
            j = i;
    return j;
}

// Similarity of units a and k from the lag rows (a != k).
class LagRows final : public OstinelSummaryPost::UnitSimilarity
{
public:
    explicit LagRows (const float* const* rows) noexcept : m (rows) {}
    // The row is the lag and the column the lower unit, so Get (5, 2) and Get (2, 5) both read
    // m[3][2].
    float Get (int a, int k) const noexcept override { return k < a ? m[a - k][k] : m[k - a][a]; }

private:
    const float* const* m;
};
} // namespace

// Keeps only the local peaks of the squared curve that rise above twice their local average,
// scaled so that the largest becomes 1.
void OstinelSummaryPost::EmphasisePeaks (const CTimeSeries<float>& x, int window, CTimeSeries<float>& out) const
{
    const int n = x.GetNumFrames();
    if (n < 1)
        return;

    CTBuffer<float> rows;
    rows.Allocate (3, n);
    float* squared = rows.channels[0];
    float* average = rows.channels[1];
    float* g = rows.channels[2];
    for (int i = 0; i < n; ++i)
        squared[i] = x.GetFrame (i)[0];
    // Negative values are cut to 0 before squaring; otherwise -3 would turn into 9 and could pass
    // for a peak.
    vmrfThresholdLT (squared, 0.0f, 0.0f, n);
    vmrfMul (squared, squared, n);

    // Centred window of window - 1 values, shrinking symmetrically to what fits near either end.
    const int halfWidth = (window - 1) / 2;
    for (int i = 0; i < n; ++i)
    {
        // With window 8 the half width is 3, but unit 1 has a single neighbour on its left, so h
        // is 1 and the average covers units 0 to 2.
        const int h = std::min ({ halfWidth, i, n - 1 - i });
        float sum = 0.0f;
        for (int k = i - h; k <= i + h; ++k)
            sum += squared[k];
        average[i] = sum / static_cast<float> (2 * h + 1);
    }
    vmrfMulC (average, 2.0f, n);

    // Starting from the doubled average makes every unit that is not a peak come out as 0 after
    // the subtraction. Squares 1, 16, 1 average 6 in the middle, doubled 12, so the peak keeps 16
    // - 12 = 4.
    for (int i = 0; i < n; ++i)
        g[i] = average[i];
    for (int i = 1; i + 1 < n; ++i)
        if (squared[i] > squared[i - 1] && squared[i] > squared[i + 1])
            g[i] = squared[i];
    vmrfSub (g, average, n);
    vmrfThresholdLT (g, 0.0f, 0.0f, n);

    float largest = 0.0f;
    vmrfMaxIndex (g, &largest, nullptr, n);
    // A curve without a surviving peak stays all zero; scaling it would divide by 0.
    if (largest > 0.0f)
        vmrfMulC (g, 1.0f / largest, n);

    // The last value is left out, so the output is one shorter than the input.
    for (int i = 0; i + 1 < n; ++i)
        out.Append (&g[i], x.GetTime (i));
}

// Takes the largest remaining value numPeaks times and clears its surroundings after each pick, so
// that weaker peaks close to a stronger one are passed over.
void OstinelSummaryPost::PickPeaks (const CTimeSeries<float>& r, int numPeaks, int neighbourhood, CTimeSeries<float>& out) const
{
    const int n = r.GetNumFrames();
    if (n < 1)
        return;

    CTBuffer<float> rows;
    // Only picked positions are written below; the others keep what Allocate leaves, so this
    // relies on zeroed rows.
    rows.Allocate (2, n);
    float* v = rows.channels[0];
    float* picked = rows.channels[1];
    for (int i = 0; i < n; ++i)
        v[i] = r.GetFrame (i)[0];

    for (int p = 0; p < numPeaks; ++p)
    {
        float value = 0.0f;
        int e = 0;
        vmrfMaxIndex (v, &value, &e, n);
        picked[e] = value;
        // The cleared range is clamped to the curve and includes the peak itself: a peak at 10
        // with neighbourhood 3 clears units 7 to 13.
        const int from = std::max (0, e - neighbourhood);
        const int to = std::min (n - 1, e + neighbourhood);
        vmrfZero (v + from, to - from + 1);
    }

    for (int i = 0; i + 1 < n; ++i)
        out.Append (&picked[i], r.GetTime (i));
}

int OstinelSummaryPost::SnapToGrid (const CTimeSeries<float>& q, int gridStep, float threshold, CTimeSeries<float>& strengths,
                                    CTimeSeries<int>& units) const
{
    const int n = q.GetNumFrames();
    if (n < 1 || gridStep < 1)
        return 0;

    const int gridPoints = n / gridStep;
    int count = 0;
    const int firstUnit = 0;
    // The song's first section starts at unit 0 whatever the curve holds. It has no peak of its
    // own, so it takes the threshold as its strength.
    strengths.Append (&threshold, q.GetTime (0));
    units.Append (&firstUnit, q.GetTime (0));
    ++count;

    for (int i = 1; i < n - gridStep; ++i)
    {
        const float value = q.GetFrame (i)[0];
        if (! (value > threshold) || gridPoints < 1)
            continue;
        // The half unit settles the midpoint: with step 8, unit 12 aims at 12.5 and goes to 16,
        // while unit 11 aims at 11.5 and goes to 8. Where a tie remains, the strict comparison
        // below keeps the lower grid point.
        const float target = static_cast<float> (i) + 0.5f;
        int nearest = 0;
        float nearestDistance = std::fabs (0.0f - target);
        for (int g = 1; g < gridPoints; ++g)
        {
            const float distance = std::fabs (static_cast<float> (g * gridStep) - target);
            if (distance < nearestDistance)
            {
                nearestDistance = distance;
                nearest = g;
            }
        }
        const int unit = nearest * gridStep;
        strengths.Append (&value, q.GetTime (unit));
        units.Append (&unit, q.GetTime (unit));
        ++count;
    }
    return count;
}

int OstinelSummaryPost::Label (const int* starts, int numSegments, int numUnits, const float* const* similarity, bool vote,
                               int* bestMatch, int* labels) const
{
    return Label (starts, numSegments, numUnits, LagRows (similarity), vote, bestMatch, labels);
}

// First finds each unit's best match outside its own section, then lets the units of a section
// vote for the section their matches lie in, and numbers the groups these choices form.
int OstinelSummaryPost::Label (const int* starts, int numSegments, int numUnits, const UnitSimilarity& similarity, bool vote,
                               int* bestMatch, int* labels) const
{
    for (int i = 0; i < numUnits; ++i)
    {
        const int own = sectionOf (starts, numSegments, i);
        const int lo = own < 0 ? 0 : starts[own];
        // Units before the first start count as a section of their own, from 0 to starts[0].
        // Leaving out the own range also keeps k different from i, which LagRows requires.
        const int hi = own < 0 ? (numSegments > 0 ? starts[0] : numUnits) : (own + 1 < numSegments ? starts[own + 1] : numUnits);
        int best = 0;
        float bestSimilarity = noSimilarity;
        for (int k = 0; k <= numUnits - 2; ++k)
        {
            if (k >= lo && k < hi)
                continue;
            const float s = similarity.Get (i, k);
            if (s > bestSimilarity)
            {
                bestSimilarity = s;
                best = k;
            }
        }
        bestMatch[i] = best;
    }

    // Without voting only bestMatch is filled; labels stays untouched.
    if (! vote || numSegments < 1)
        return 0;

    CTBuffer<float> votes;
    votes.Allocate (1, numSegments);
    CTBuffer<int> chain;
    chain.Allocate (1, numSegments);
    int* label = chain.channels[0];
    for (int j = 0; j < numSegments; ++j)
    {
        vmrfZero (votes.channels[0], numSegments);
        const int hi = j + 1 < numSegments ? starts[j + 1] : numUnits;
        for (int u = std::max (0, starts[j]); u < hi && u < numUnits; ++u)
        {
            // A match that lies before the first start is counted for section 0.
            const int matched = std::max (0, sectionOf (starts, numSegments, bestMatch[u]));
            votes.channels[0][matched] += 1.0f;
        }
        float most = 0.0f;
        int choice = 0;
        vmrfMaxIndex (votes.channels[0], &most, &choice, numSegments);
        label[j] = choice;
    }

    // Every section points at its choice. Walking the pointers from each section in turn (marking the
    // sections passed) ends at a section marked in this walk: the cycle's first section reached, or the
    // root of an earlier walk, which points at itself. That section becomes the label of the whole path.
    CTBuffer<int> scratch;
    scratch.Allocate (2, numSegments);
    int* path = scratch.channels[0];
    int* number = scratch.channels[1];
    for (int i = 0; i < numSegments; ++i)
    {
        int length = 0;
        int current = i;
        // Choices 2, 3, 0, 1 show the walk: from section 0 it passes 0 and 2 and ends at 0, from 1
        // it passes 1 and 3 and ends at 1, giving labels 1, 2, 1, 2. Each step marks a section, so
        // a path never outgrows numSegments.
        while (label[current] != -1)
        {
            path[length++] = current;
            const int next = label[current];
            label[current] = -1;
            current = next;
        }
        const int root = current;
        for (int p = 0; p < length; ++p)
            label[path[p]] = root;
        label[root] = root;
    }

    int labelCount = 0;
    for (int j = 0; j < numSegments; ++j)
    {
        const int root = label[j];
        // A 0 means that the root has no number yet, so this needs scratch to start zeroed.
        // Numbers are given in order of first appearance, from 1.
        if (number[root] == 0)
            number[root] = ++labelCount;
        labels[j] = number[root];
    }
    return labelCount;
}

// Shortens the list in a fixed order: equal neighbours first, then, only while the count is above
// maxSegments, short sections and finally weak ones. Section 0 is never removed, and the count can
// stay above the limit when nothing more qualifies.
void OstinelSummaryPost::Prune (OstinelSegmentRows& segments, int labelCount, int maxSegments, int gridStep) const
{
    auto mergeNeighbours = [&segments]
    {
        int i = 1;
        while (i < segments.count)
        {
            // The index stays put after a removal, because the next section has moved into its
            // place and must be compared too.
            if (segments.labels[i] == segments.labels[i - 1])
                segments.Remove (i);
            else
                ++i;
        }
    };

    if (labelCount > 2)
        mergeNeighbours();

    if (segments.count > maxSegments)
    {
        float threshold = 0.0f;
        if (labelCount >= 3 && segments.count > 0)
        {
            float sum = 0.0f;
            for (int i = 0; i < segments.count; ++i)
                sum += segments.strengths[i];
            // Taken before any removal below, so the bar does not move as sections go. Strengths
            // 1.0, 0.2, 0.6, 0.6 average 0.6 and give 0.48, so only 0.2 falls under it. With fewer
            // than three labels it stays 0.
            threshold = 0.8f * (sum / static_cast<float> (segments.count));
        }

        while (segments.count > maxSegments)
        {
            int shortOne = -1;
            for (int i = 1; i < segments.count && shortOne < 0; ++i)
                if (segments.startUnits[i] - segments.startUnits[i - 1] <= 4 * gridStep)
                    shortOne = i;
            if (shortOne < 0)
                break;
            segments.Remove (shortOne);
        }

        while (segments.count > maxSegments)
        {
            int weakest = -1;
            for (int i = 1; i < segments.count; ++i)
                if (segments.strengths[i] < threshold && (weakest < 0 || segments.strengths[i] < segments.strengths[weakest]))
                    weakest = i;
            if (weakest < 0)
                break;
            segments.Remove (weakest);
        }
    }

    // Removing a section can bring two with the same label side by side, so they are merged again.
    if (labelCount > 2)
        mergeNeighbours();
}

int OstinelSummaryPost::FindMatchingUnit (int a, int b, const int* starts, int numSegments, int numUnits,
                                          const float* const* similarity, int matrixWidth) const
{
    return FindMatchingUnit (a, b, starts, numSegments, numUnits, LagRows (similarity), matrixWidth);
}

// Searches the section that holds unit b for the unit most similar to a, leaving out a itself;
// gives -1 when no candidate remains.
int OstinelSummaryPost::FindMatchingUnit (int a, int b, const int* starts, int numSegments, int numUnits,
                                          const UnitSimilarity& similarity, int matrixWidth) const
{
    if (numSegments < 1 || numUnits < 1)
        return -1;

    int lo = 0;
    int hi = numUnits;
    if (b < starts[0])
    {
        hi = starts[0];
    }
    else if (b > starts[numSegments - 1])
    {
        lo = starts[numSegments - 1];
    }
    else
    {
        const int j = sectionOf (starts, numSegments, b);
        lo = starts[j];
        hi = j + 1 < numSegments ? starts[j + 1] : numUnits;
    }
    // When a lies inside the section, only the side towards b is searched. In section 8 to 15 with
    // a = 12, b = 14 leaves units 13 to 15, and b = 10 leaves 8 to 10.
    if (lo < a && a < hi)
    {
        if (a < b)
            lo = a;
        else
            hi = a;
    }

    int best = -1;
    float bestSimilarity = noSimilarity;
    auto consider = [&] (int k)
    {
        const float s = similarity.Get (a, k);
        if (s > bestSimilarity)
        {
            bestSimilarity = s;
            best = k;
        }
    };
    if (hi < a)
    {
        for (int k = lo; k < hi; ++k)
            consider (k);
    }
    else if (a < lo)
    {
        for (int k = lo; k < hi && k < matrixWidth; ++k)
            consider (k);
    }
    else
    {
        for (int k = lo; k <= a - 2; ++k)
            consider (k);
        for (int k = a + 1; k < hi; ++k)
            consider (k);
    }
    return best;
}

int OstinelSummaryPost::UnitOfTime (const float* unitTimes, int numUnits, float seconds) noexcept
{
    // The comparison is strict, so a time equal to a unit's start gives the unit after it: with
    // times 0, 0.5, 1.0, both 0.5 and 0.7 give 2. The result is 0 when no unit starts later.
    for (int u = 0; u < numUnits; ++u)
        if (unitTimes[u] > seconds)
            return u;
    return 0;
}
} // namespace vmrOstinel
