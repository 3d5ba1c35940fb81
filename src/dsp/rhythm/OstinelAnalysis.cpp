#include "dsp/rhythm/MettraResult.h"
#include "dsp/rhythm/Ostinel.h"
#include "dsp/rhythm/OstinelCodes.h"
#include "dsp/rhythm/OstinelResult.h"
#include "dsp/vector/VectorOperations.h"

#include <cmath>

namespace vmrOstinel
{
namespace
{
/** The similarities of a summary's units, computed when asked. */
class SummarySimilarity final : public OstinelSummaryPost::UnitSimilarity
{
public:
    explicit SummarySimilarity (const OstinelFeatSummary& summaryToUse) noexcept : summary (summaryToUse) {}
    float Get (int a, int k) const noexcept override { return summary.Similarity (a, k); }

private:
    const OstinelFeatSummary& summary;
};

constexpr int kernelSize = 32;
constexpr float kernelTaper = 2.5f;
constexpr float boundaryThreshold = 0.001f;
constexpr int numPeaks = 50;
constexpr int peakNeighbourhood = 5;

// How clearly a candidate downbeat phase must out-score the beat tracker's own downbeat before the bar
// analysis moves the bar lines away from it: the difference of their folded novelty per bar, as a share
// of the mean magnitude of the novelty. The folded novelty is smooth (the kernel spans four bars of
// eighth-note marks), so neighbouring phases differ little, and music without any bar shows differences
// up to about a third of it.
constexpr float minDownbeatContrast = 0.4f;

// The first downbeat among the phases 0 .. period - 1, from the beat-level novelty folded over the bar.
// The candidates are the beats of the tracker's own metrical level: its marks pair into beats from its
// downbeat on, so with an even number of marks per bar only the phases of the downbeat's parity are
// candidates, and a bar line never lands on an off-beat mark. Of those, the phase whose novelty values add
// up highest wins (the lowest on ties), unless it puts the bar lines elsewhere than the tracker does
// without a clear margin: then the tracker's bar position is kept (its phase, or the one a bar later when
// the period spans two bars, whichever adds up higher). Every phase sums the same number of values.
int estimateDownbeat (const CTimeSeries<float>& novelty, int period, int beatsPerBar, int trackerDownbeat)
{
    const int n = novelty.GetNumFrames();
    const int trackerPhase = trackerDownbeat % period;
    const bool onTrackerLevel = beatsPerBar % 2 == 0;
    const auto isCandidate = [&] (int phase) { return ! onTrackerLevel || (phase - trackerPhase) % 2 == 0; };
    const auto isTrackerBar = [&] (int phase) { return ((phase - trackerPhase) % beatsPerBar + beatsPerBar) % beatsPerBar == 0; };

    int numBars = 0;
    while (numBars * period < n - period)
        ++numBars;

    CTBuffer<float> sums;
    sums.Allocate (1, period);
    for (int j = 0; j < period; ++j)
        for (int m = 0; m < numBars; ++m)
            sums.channels[0][j] += novelty.GetFrame (j + m * period)[0];

    int best = -1;
    int trackerBest = -1;
    for (int j = 0; j < period; ++j)
    {
        if (isCandidate (j) && (best < 0 || sums.channels[0][j] > sums.channels[0][best]))
            best = j;
        if (isTrackerBar (j) && (trackerBest < 0 || sums.channels[0][j] > sums.channels[0][trackerBest]))
            trackerBest = j;
    }
    if (best < 0 || isTrackerBar (best))
        return best < 0 ? trackerPhase : best;

    double magnitude = 0.0;
    for (int i = 0; i < numBars * period; ++i)
        magnitude += std::fabs (static_cast<double> (novelty.GetFrame (i)[0]));
    const double difference = static_cast<double> (sums.channels[0][best]) - static_cast<double> (sums.channels[0][trackerBest]);
    return magnitude > 0.0 && difference * period >= static_cast<double> (minDownbeatContrast) * magnitude ? best : trackerBest;
}
} // namespace

int Ostinel::Analyse (CMettraResultIf* beatGrid, bool keepDownbeat, int maxSegmentsLimit)
{
    if (maxSegmentsLimit > 0)
        maxSegments = maxSegmentsLimit;
    if (! featuresReady)
        return OstinelCodes::kNoFeatures;
    return runAnalysis (beatGrid, keepDownbeat);
}

int Ostinel::runAnalysis (CMettraResultIf* beatGrid, bool keepDownbeat)
{
    // Beats: the grid's, or the feature frames standing in for them.
    const bool useGrid = beatGrid != nullptr && beatGrid->GetNumBeats() > 0;
    int numBeats = 0;
    int frameStride = 1;
    int period = 1;
    int beatsPerBar = 1;
    int downbeat = 0;
    if (useGrid)
    {
        numBeats = beatGrid->GetNumBeats();
        beatsPerBar = beatGrid->GetBeatsPerBar();
        downbeat = beatGrid->GetFirstDownbeatIndex();
        // Without a bar length there is neither a downbeat phase nor a boundary grid.
        if (beatsPerBar < 1 || downbeat < 0 || downbeat >= numBeats)
            return OstinelCodes::kTooLittle;
        period = beatsPerBar < 6 ? 2 * beatsPerBar : beatsPerBar;
        // A bar longer than the whole grid can never leave more boundary novelty values than the period
        // (the check after the boundary summary); answering now avoids sizing anything by an absurd period.
        if (period >= numBeats)
            return OstinelCodes::kTooLittle;
    }
    else
    {
        // The section labels compare every unit with every other one, so their memory grows with the
        // square of the units. Without a grid a long song takes every k-th frame, so that an hour of
        // audio needs no more than a few minutes' worth of units.
        frameStride = (frames.GetNumFrames() + maxFramesWithoutGrid - 1) / maxFramesWithoutGrid;
        if (frameStride < 1)
            frameStride = 1;
        numBeats = (frames.GetNumFrames() + frameStride - 1) / frameStride;
        keepDownbeat = false;
    }
    // An accepted chunk may hold no frames: nothing to sample at the beats.
    if (frames.GetNumFrames() < 1)
        return OstinelCodes::kTooLittle;

    CScopedPtr<Analysis> next (new Analysis());
    Analysis& a = *next;
    a.beatTimes.Allocate (1, numBeats);
    for (int i = 0; i < numBeats; ++i)
        a.beatTimes.channels[0][i] = useGrid ? beatGrid->GetBeatValue (i, 0) : frames.GetTime (i * frameStride);

    a.beatSummary = new OstinelFeatSummary (OstinelFeatSummary::modeBand, kernelSize, kernelTaper);
    a.beatSummary->Summarise (frames, a.beatTimes.channels[0], numBeats, false);
    const int beatNoveltyLength = a.beatSummary->NoveltyLength();
    if (beatNoveltyLength < 1)
        return OstinelCodes::kTooLittle;
    CTimeSeries<float> beatNovelty;
    beatNovelty.Init (beatNoveltyLength, beatNoveltyLength, 1);
    a.beatSummary->Novelty (beatNovelty);

    if (! keepDownbeat)
        downbeat = estimateDownbeat (beatNovelty, period, beatsPerBar, downbeat);

    const int numUnits = static_cast<int> (std::floor (static_cast<float> (numBeats - downbeat) * 0.5f));
    a.unitTimes.Allocate (1, numUnits > 0 ? numUnits : 0);
    for (int u = 0; u < numUnits; ++u)
        a.unitTimes.channels[0][u] = a.beatTimes.channels[0][downbeat + 2 * u];

    a.boundarySummary = new OstinelFeatSummary (OstinelFeatSummary::modeBand, kernelSize, kernelTaper);
    a.boundarySummary->Summarise (frames, a.unitTimes.channels[0], numUnits, true);
    const int boundaryNoveltyLength = a.boundarySummary->NoveltyLength();
    if (boundaryNoveltyLength <= period)
        return OstinelCodes::kTooLittle;
    CTimeSeries<float> novelty;
    novelty.Init (boundaryNoveltyLength, boundaryNoveltyLength, 1);
    a.boundarySummary->Novelty (novelty);
    if (novelty.GetNumFrames() < 2 * kernelSize)
        return OstinelCodes::kTooLittle;

    a.post = new OstinelSummaryPost();
    CTimeSeries<float> emphasised;
    emphasised.Init (boundaryNoveltyLength, boundaryNoveltyLength, 1);
    a.post->EmphasisePeaks (novelty, kernelSize, emphasised);
    if (emphasised.GetNumFrames() < 6)
        return OstinelCodes::kTooLittle;
    CTimeSeries<float> peaks;
    peaks.Init (boundaryNoveltyLength, boundaryNoveltyLength, 1);
    a.post->PickPeaks (emphasised, numPeaks, peakNeighbourhood, peaks);

    CTimeSeries<float> strengths;
    CTimeSeries<int> boundaryUnits;
    strengths.Init (boundaryNoveltyLength, boundaryNoveltyLength, 1);
    boundaryUnits.Init (boundaryNoveltyLength, boundaryNoveltyLength, 1);

    // From here on the period counts units (two beats each), so a bar group of an even beat count halves.
    if (period % 2 == 0)
        period /= 2;
    const int numSegments = a.post->SnapToGrid (peaks, period, boundaryThreshold, strengths, boundaryUnits);

    a.segments.Allocate (numSegments);
    for (int i = 0; i < numSegments; ++i)
    {
        a.segments.strengths[i] = strengths.GetFrame (i)[0];
        a.segments.startSeconds[i] = strengths.GetTime (i);
        a.segments.startUnits[i] = boundaryUnits.GetFrame (i)[0];
    }

    // The unit-by-unit similarities are computed when needed from the unit vectors: stored, they would
    // grow with the square of the song's length (hundreds of megabytes for an hour).
    a.labelSummary = new OstinelFeatSummary (OstinelFeatSummary::modeOnDemand, kernelSize, kernelTaper);
    a.labelSummary->Summarise (frames, a.unitTimes.channels[0], numUnits, false);
    const SummarySimilarity similarity (*a.labelSummary);

    a.bestMatch.Allocate (1, numUnits);
    a.labelCount = a.post->Label (a.segments.startUnits.GetData(), a.segments.count, numUnits, similarity, true,
                                  a.bestMatch.channels[0], a.segments.labels.GetData());
    a.post->Prune (a.segments, a.labelCount, maxSegments, period);
    a.post->Label (a.segments.startUnits.GetData(), a.segments.count, numUnits, similarity, false, a.bestMatch.channels[0], nullptr);

    a.barPeriod = period;
    a.downbeatIndex = downbeat;
    a.numUnits = numUnits;
    analysis = std::move (next);
    analysed = true;
    return OstinelCodes::kOk;
}

int Ostinel::GetDownbeatIndex()
{
    return analysed && analysis ? analysis->downbeatIndex : -1;
}

int Ostinel::GetNumUnits() const noexcept
{
    return analysis ? analysis->numUnits : 0;
}

int Ostinel::GetLabelCount() const noexcept
{
    return analysis ? analysis->labelCount : 0;
}

int Ostinel::GetBarPeriod() const noexcept
{
    return analysis ? analysis->barPeriod : 0;
}

int Ostinel::GetSegmentStartUnit (int index) const noexcept
{
    if (! analysis || index < 0 || index >= analysis->segments.count)
        return -1;
    return analysis->segments.startUnits[index];
}

float Ostinel::GetSegmentStrength (int index) const noexcept
{
    if (! analysis || index < 0 || index >= analysis->segments.count)
        return 0.0f;
    return analysis->segments.strengths[index];
}

float Ostinel::GetMatchingUnit (float seconds)
{
    if (! analysis || analysis->numUnits < 1)
        return -1.0f;
    const int unit = OstinelSummaryPost::UnitOfTime (analysis->unitTimes.channels[0], analysis->numUnits, seconds);
    return static_cast<float> (analysis->bestMatch.channels[0][unit]);
}

float Ostinel::GetMatchingTime (float fromSeconds, float toSeconds)
{
    if (! analysis || analysis->numUnits < 1)
        return -1.0f;
    const Analysis& a = *analysis;
    const int from = OstinelSummaryPost::UnitOfTime (a.unitTimes.channels[0], a.numUnits, fromSeconds);
    const int to = OstinelSummaryPost::UnitOfTime (a.unitTimes.channels[0], a.numUnits, toSeconds);
    int columns = 0;
    int rows = 0;
    a.labelSummary->GetMatrixSize (rows, columns);
    const int unit = a.post->FindMatchingUnit (from, to, a.segments.startUnits.GetData(), a.segments.count, a.numUnits,
                                               SummarySimilarity (*a.labelSummary), columns);
    return a.unitTimes.channels[0][unit < 0 ? 0 : unit];
}

int Ostinel::GetResult (OstinelResultIf* result)
{
    if (! analysed || ! analysis)
        return OstinelCodes::kNotReady;
    auto* target = dynamic_cast<OstinelResult*> (result);
    if (target == nullptr)
        return OstinelCodes::kInvalidArgument;
    target->SetSegments (analysis->segments.count, analysis->segments.startSeconds.GetData(),
                         analysis->segments.labels.GetData());
    return OstinelCodes::kOk;
}
} // namespace vmrOstinel
