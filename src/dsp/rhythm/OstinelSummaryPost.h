#pragma once

#include "dsp/framework/TimeSeries.h"
#include "dsp/rhythm/ShrinkableTBuffer.h"

namespace vmrOstinel
{
/** The section list of an analysis: four parallel rows of `count` entries. */
struct OstinelSegmentRows
{
    /** Allocates the four rows for n segments (zeros). Throws std::bad_alloc. */
    void Allocate (int n)
    {
        labels.Allocate (n);
        startSeconds.Allocate (n);
        startUnits.Allocate (n);
        strengths.Allocate (n);
        count = n;
    }

    /** Removes segment i from all four rows. */
    void Remove (int i) noexcept
    {
        labels.Remove (i);
        startSeconds.Remove (i);
        startUnits.Remove (i);
        strengths.Remove (i);
        --count;
    }

    CShrinkableTBuffer<int> labels;         ///< 1-based repetition labels
    CShrinkableTBuffer<float> startSeconds; ///< start times in seconds
    CShrinkableTBuffer<int> startUnits;     ///< start units
    CShrinkableTBuffer<float> strengths;    ///< boundary strengths
    int count = 0;
};

/** The post-processing steps of the section analysis, without state of its own: peak emphasis and
    picking on a novelty curve, snapping the peaks to a grid of bar groups, labelling sections by
    best-matching units with voting, pruning the list, and the matching search.

    Similarity matrices are given as rows of lags: m[l][c] is the similarity of units c and c + l.
    All operations allocate only their outputs and small scratch rows. Not thread-safe per call data. */
class OstinelSummaryPost
{
public:
    /** The similarity of two units, however it is held (a matrix of lag rows, or computed when asked). */
    class UnitSimilarity
    {
    public:
        virtual ~UnitSimilarity() = default;
        /** The similarity of units a and k. */
        [[nodiscard]] virtual float Get (int a, int k) const noexcept = 0;
    };

    /** Peak emphasis with window W: squares the positive part of x, takes a centred moving average of
        W - 1 values (shrinking symmetrically near the ends) times 2, and keeps, at strict local maxima,
        how far the squared value exceeds it; the result is scaled so that its largest value is 1 (when
        positive). Appends N - 1 values (the last, always 0, dropped) with x's times to `out`. */
    void EmphasisePeaks (const CTimeSeries<float>& x, int window, CTimeSeries<float>& out) const;

    /** Keeps the numPeaks largest values of r, each time clearing `neighbourhood` values on either side;
        all others become 0. Appends n - 1 values with r's times to `out`. */
    void PickPeaks (const CTimeSeries<float>& r, int numPeaks, int neighbourhood, CTimeSeries<float>& out) const;

    /** Boundaries from the peaks of q on a grid of step `gridStep` units: first unit 0 with strength
        `threshold`, then every value above `threshold` at index 1 .. n - gridStep - 1, moved to the grid
        point nearest to index + 0.5 (the lower on ties). Appends strength/time to `strengths` and the unit
        with the same time to `units`; returns the number of boundaries. */
    int SnapToGrid (const CTimeSeries<float>& q, int gridStep, float threshold, CTimeSeries<float>& strengths,
                    CTimeSeries<int>& units) const;

    /** For every unit, the best-matching unit outside its own section (units 0 .. numUnits - 2, the first
        maximum of similarity) into bestMatch[numUnits]. With voting, also the labels of the numSegments
        sections starting at starts[] (starts[0] = 0, non-decreasing): each section chooses the section
        most of its units match, the choices chain to roots, and the roots are numbered 1, 2, ... in order
        of first appearance into labels[]; returns the number of distinct labels (0 without voting). */
    int Label (const int* starts, int numSegments, int numUnits, const float* const* similarity, bool vote,
               int* bestMatch, int* labels) const;

    /** Label with the similarities taken from `similarity`. */
    int Label (const int* starts, int numSegments, int numUnits, const UnitSimilarity& similarity, bool vote,
               int* bestMatch, int* labels) const;

    /** Merges neighbours with equal labels (when there are more than 2 labels), then removes boundaries
        (never boundary 0) while more than maxSegments remain: first ones ending a section of at most
        4 gridStep units, earliest first; then the weakest below 0.8 times the mean strength (only with at
        least 3 labels); then merges neighbours again. */
    void Prune (OstinelSegmentRows& segments, int labelCount, int maxSegments, int gridStep) const;

    /** The unit most similar to unit a (first maximum in increasing order) within the section containing
        unit b, narrowed to the part after a (when a < b) or before a when a lies inside that section; the
        unit just below a and a itself are skipped when a lies within the range. -1 when no unit is
        examined. starts[] as for Label; matrixWidth columns in the similarity matrix. */
    int FindMatchingUnit (int a, int b, const int* starts, int numSegments, int numUnits, const float* const* similarity,
                          int matrixWidth) const;

    /** FindMatchingUnit with the similarities taken from `similarity`. */
    int FindMatchingUnit (int a, int b, const int* starts, int numSegments, int numUnits, const UnitSimilarity& similarity,
                          int matrixWidth) const;

    /** The unit whose start time is the first one greater than `seconds`; 0 when none is. */
    static int UnitOfTime (const float* unitTimes, int numUnits, float seconds) noexcept;
};
} // namespace vmrOstinel
