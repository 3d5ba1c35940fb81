/*
 * Runs CBeatTrack over synthetic onset lists and checks where its marks land and how much work it
 * does. Most tests go through one helper, which adapts the seven agents over the whole list,
 * copies their state, and then tracks backwards and forwards from an anchor. The lists range from
 * an exact grid over a thinned, jittered one to degenerate spacings, and one test takes its onsets
 * from the real detector. A tempo of 0 leaves the tracker to find the period from the onsets.
 */
#include "dsp/rhythm/BeatTrack.h"
#include "dsp/rhythm/OnsetTracking.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kRate = 44100;
constexpr double kEighthAt120 = 30.0 * kRate / 120.0; // 11025 samples

void fill (COnsetMarks& onsets, const std::vector<int>& positions)
{
    for (int p : positions)
        onsets.Push (p, 1.0f);
}

std::vector<int> grid (int first, double spacing, int count)
{
    std::vector<int> positions;
    // Rounding k * spacing afresh keeps a fractional spacing from drifting: no position is more
    // than half a sample off.
    for (int k = 0; k < count; ++k)
        positions.push_back (first + static_cast<int> (std::lround (k * spacing)));
    return positions;
}

std::vector<int> beatPositions (const CBeatMarks& beats)
{
    std::vector<int> positions;
    for (int i = 0; i < beats.GetCount(); ++i)
        positions.push_back (beats.GetPosition (i));
    return positions;
}

/** Adapts the agents over the whole list, then tracks from the anchor the way the analysis does:
    backwards from the anchor (kept when twoSided) and forwards. Records the steps of every pass. */
struct TrackingRun
{
    std::vector<int> beats;
    // Matched by index with bounds: entry 0 is the adaptation, 1 the backward pass, 2 the forward
    // pass.
    std::vector<long long> steps;
    std::vector<long long> bounds;
};

// Passing anchor 0 lets the tracker search for its own anchor. The order is fixed: adapt, copy the
// agents, clear the marks, then track, because the tracking passes start from the adapted state
// and write into the same mark list.
TrackingRun trackAll (COnsetMarks& onsets, float tempo, int anchor, bool twoSided)
{
    CBeatMarks beats;
    CBeatTrack tracker (&onsets, &beats, tempo, kRate);
    TrackingRun run;
    auto record = [&] {
        run.steps.push_back (tracker.GetStepCount());
        run.bounds.push_back (tracker.GetStepBound());
    };
    tracker.SetStrengthWeight (0.0f);
    tracker.SetTempoDependentSmoothing (true);
    tracker.Run();
    tracker.Run();
    // Recorded once, after the second Run.
    record();
    TrackerAgentState* live = nullptr;
    float exponent = 0.0f;
    EXPECT_EQ (tracker.GetAgents (live, exponent), 7);
    TrackerAgentState snapshot[7];
    // GetAgents hands back a pointer, not a copy. Copying the states by value lets both Init calls
    // below start from the same adapted agents, whatever the backward pass does in between.
    std::memcpy (snapshot, live, sizeof (snapshot));
    // Drops whatever marks the adaptation left, so that run.beats holds tracking results alone.
    beats.Clear();

    tracker.Init (tempo, snapshot, exponent, anchor, true);
    tracker.SetTempoDependentSmoothing (false);
    tracker.TrackBackward();
    record();
    // Two-sided, the tracker goes back to the anchor and the backward marks stay in the list for
    // the forward pass to extend. One-sided, the marks are dropped and the forward pass carries on
    // from the state the backward pass left, since Init is not called again.
    if (twoSided)
        tracker.Init (tempo, snapshot, exponent, anchor, true);
    else
        beats.Clear();
    tracker.TrackForward();
    record();
    run.beats = beatPositions (beats);
    return run;
}

void expectStepsWithinBound (const TrackingRun& run)
{
    // The comparison is strict, so a pass that stops by hitting its bound counts as a failure.
    for (std::size_t i = 0; i < run.steps.size(); ++i)
        EXPECT_LT (run.steps[i], run.bounds[i]) << "pass " << i;
}
} // namespace

TEST (BeatTrack, AgentPeriodsForConstructorTempo)
{
    COnsetMarks onsets;
    fill (onsets, grid (1000, kEighthAt120, 8));
    CBeatMarks beats;
    CBeatTrack tracker (&onsets, &beats, 120.0f, kRate);
    tracker.Run();
    TrackerAgentState* agents = nullptr;
    float exponent = 0.0f;
    ASSERT_EQ (tracker.GetAgents (agents, exponent), 7);
    // The base period at 120 BPM is an eighth note, 11025 samples, and an agent's period is that
    // times its factor: 4 * 11025 = 44100 and 0.5 * 11025 = 5512.5. The slot order is part of the
    // contract, with factor 1 at index 2; other tests read the base period there.
    const float expected[7] = { 44100.0f, 22050.0f, 11025.0f, 5512.5f, 66150.0f, 33075.0f, 16537.5f };
    const float factors[7] = { 4.0f, 2.0f, 1.0f, 0.5f, 6.0f, 3.0f, 1.5f };
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_FLOAT_EQ (agents[i].period, expected[i]) << i;
        EXPECT_FLOAT_EQ (agents[i].factor, factors[i]) << i;
        EXPECT_FLOAT_EQ (agents[i].tempo, 120.0f) << i;
        EXPECT_FLOAT_EQ (agents[i].position, 1000.0f) << i;
        // The agents still stand on the first onset, 1000, and the next beat lies one own period
        // later, so 12025 for factor 1.
        EXPECT_FLOAT_EQ (agents[i].nextBeat, 1000.0f + expected[i]) << i;
        EXPECT_FLOAT_EQ (agents[i].confidence, 0.4f) << i;
    }
}

TEST (BeatTrack, BasePeriodFromOnsetIntervals)
{
    struct Case
    {
        std::vector<int> intervals;
        float basePeriod;
    };
    // 5000 alone is 264.6 BPM, so 6000 is added (120.3); 3000 + 4000 is 189, so 5000 joins (110.25).
    const Case cases[] = { { { 5000, 6000, 7000, 7000, 7000, 7000 }, 11000.0f }, { { 3000, 4000, 5000, 9000, 9000, 9000 }, 12000.0f } };
    for (const auto& c : cases)
    {
        // The positions are the running sum of the intervals, so the first case gives 0, 5000,
        // 11000, 18000 and so on.
        std::vector<int> positions { 0 };
        for (int interval : c.intervals)
            positions.push_back (positions.back() + interval);
        COnsetMarks onsets;
        fill (onsets, positions);
        CBeatMarks beats;
        CBeatTrack tracker (&onsets, &beats, 0.0f, kRate);
        tracker.Run();
        TrackerAgentState* agents = nullptr;
        float exponent = 0.0f;
        tracker.GetAgents (agents, exponent);
        // Index 2 has factor 1, so its period is the base period itself: 5000 + 6000 = 11000 in
        // the first case and 3000 + 4000 + 5000 = 12000 in the second.
        EXPECT_FLOAT_EQ (agents[2].period, c.basePeriod);
        EXPECT_FLOAT_EQ (agents[2].confidence, 0.4f);
    }
}

TEST (BeatTrack, MarksSitExactlyOnAConstantGrid)
{
    struct Case
    {
        float tempo;
        bool twoSided;
        int anchorIndex; // 0: the tracker searches its own anchor
    };
    const Case cases[] = { { 120.0f, false, 0 }, { 0.0f, false, 0 }, { 120.0f, true, 100 }, { 0.0f, true, 37 } };
    const auto positions = grid (3000, kEighthAt120, 200);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.anchorIndex);
        COnsetMarks onsets;
        fill (onsets, positions);
        const int anchor = c.anchorIndex != 0 ? positions[static_cast<std::size_t> (c.anchorIndex)] : 0;
        const auto run = trackAll (onsets, c.tempo, anchor, c.twoSided);
        expectStepsWithinBound (run);
        ASSERT_GT (run.beats.size(), 100u);
        // Exact membership, without a tolerance: on an even grid the tracker may not round a mark
        // even one sample away.
        for (std::size_t i = 0; i < run.beats.size(); ++i)
            EXPECT_NE (std::find (positions.begin(), positions.end(), run.beats[i]), positions.end()) << "beat " << run.beats[i];
        for (std::size_t i = 1; i < run.beats.size(); ++i)
            EXPECT_EQ (run.beats[i] - run.beats[i - 1], static_cast<int> (kEighthAt120));
        if (c.twoSided)
        {
            // The backward pass has to reach the very first onset, even from an anchor 100 onsets
            // in.
            EXPECT_EQ (run.beats.front(), positions.front());
        }
        // Forward tracking stops once the next prediction reaches the last onset, so the mark whose
        // successor would be the last onset is the last one emitted.
        EXPECT_EQ (run.beats.back(), positions[positions.size() - 3]);
    }
}

TEST (BeatTrack, FollowsAThinnedJitteredGrid)
{
    struct Case
    {
        std::uint32_t seed;
        double bpm;
    };
    const Case cases[] = { { 20261214u, 112.0 }, { 1u, 97.0 }, { 2u, 140.0 }, { 3u, 126.0 }, { 5u, 90.0 }, { 6u, 160.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        std::mt19937 generator (c.seed);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        const double spacing = 30.0 * kRate / c.bpm; // eighth notes
        const int first = 5000;
        const int count = 400;
        std::vector<int> positions;
        for (int k = 0; k < count; ++k)
        {
            // 30 % of the onsets removed, the rest moved by up to 10 ms either way.
            const bool keep = k < 2 || unit (generator) >= 0.3;
            // From k = 2 on, a slot uses two random numbers whether it is kept or not, so dropping
            // an onset does not shift the numbers later slots get. The largest shift is 441
            // samples. The first two slots are kept without a draw.
            const double jitter = (unit (generator) * 2.0 - 1.0) * 0.010 * kRate;
            if (keep)
                positions.push_back (static_cast<int> (std::lround (first + k * spacing + jitter)));
        }
        std::sort (positions.begin(), positions.end());
        COnsetMarks onsets;
        fill (onsets, positions);
        // Anchored on the middle onset with no tempo given, so the period must come from the
        // jittered intervals and both directions have a long way to go.
        const auto run = trackAll (onsets, 0.0f, positions[positions.size() / 2], true);
        expectStepsWithinBound (run);
        ASSERT_FALSE (run.beats.empty());

        const double tolerance = 0.025 * kRate;
        // Measures against the ideal grid, not the jittered onsets. At 112 BPM the spacing is
        // 11812.5, so a mark at 17000 belongs to slot 1 at 16812.5 and is 187.5 samples off, well
        // within the 1102.5 allowed.
        auto distanceToGrid = [&] (double position) {
            const double k = std::round ((position - first) / spacing);
            return std::fabs (position - (first + k * spacing));
        };
        int onGrid = 0;
        for (int beat : run.beats)
            onGrid += distanceToGrid (beat) <= tolerance ? 1 : 0;
        const double share = static_cast<double> (onGrid) / static_cast<double> (run.beats.size());
        EXPECT_GE (share, 0.95) << onGrid << " of " << run.beats.size();
        RecordProperty ("onGridShare" + std::to_string (static_cast<int> (c.bpm)), std::to_string (share));

        // Coverage: no grid position between the first and the last mark is skipped. The tracker corrects
        // its phase gradually, so right after the anchor a few marks may trail the grid by slightly more
        // than 25 ms; "near" allows twice that.
        const double nearby = 2.0 * tolerance;
        // Rounding up at the front and down at the back keeps the slots between the first and last
        // mark, so the ends cannot count as missing.
        const int firstSlot = static_cast<int> (std::ceil ((run.beats.front() - first) / spacing));
        const int lastSlot = static_cast<int> (std::floor ((run.beats.back() - first) / spacing));
        int missing = 0;
        for (int k = firstSlot; k <= lastSlot; ++k)
        {
            const double target = first + k * spacing;
            const bool found = std::any_of (run.beats.begin(), run.beats.end(), [&] (int b) { return std::fabs (b - target) <= nearby; });
            missing += found ? 0 : 1;
        }
        EXPECT_EQ (missing, 0);
        // Without this, a tracker that gave up early would pass the gap check on a short stretch;
        // the marks must span more than 390 of the 400 slots.
        EXPECT_GT (lastSlot - firstSlot, count - 10);
    }
}

TEST (BeatTrack, PathologicalOnsetListsTerminateWithinTheStepBound)
{
    std::vector<std::vector<int>> lists;
    lists.push_back (std::vector<int> (50, 5000)); // identical positions
    {
        std::vector<int> alternating { 0 };
        // Gaps of 44 samples and a full second take turns, so no single period fits.
        for (int i = 0; i < 200; ++i)
            alternating.push_back (alternating.back() + (i % 2 == 0 ? kRate / 1000 : kRate));
        lists.push_back (alternating);
    }
    {
        auto gap = grid (0, kEighthAt120, 40);
        // A silence of 60 s between two regular stretches, which the tracker has to cross or stop
        // at within its bound.
        const int resume = gap.back() + 60 * kRate;
        const auto after = grid (resume, kEighthAt120, 40);
        gap.insert (gap.end(), after.begin(), after.end());
        lists.push_back (gap);
    }
    {
        std::mt19937 generator (7u);
        std::uniform_int_distribution<int> step (2000, 20000);
        std::vector<int> many { 0 };
        while (many.size() < 10000)
            many.push_back (many.back() + step (generator));
        lists.push_back (many);
    }
    lists.push_back (grid (0, 1.0, 7)); // seven onsets one sample apart

    for (std::size_t i = 0; i < lists.size(); ++i)
    {
        SCOPED_TRACE (i);
        for (float tempo : { 0.0f, 120.0f })
        {
            COnsetMarks onsets;
            fill (onsets, lists[i]);
            const auto run = trackAll (onsets, tempo, 0, true);
            expectStepsWithinBound (run);
            // Ascending order is the one thing asked of the marks here. A run with no marks or a
            // single one also passes, since the loop then has nothing to compare.
            for (std::size_t b = 1; b < run.beats.size(); ++b)
                ASSERT_GT (run.beats[b], run.beats[b - 1]);
        }
    }
}

TEST (BeatTrack, DamagedStoredAgentsAreReplaced)
{
    const auto positions = grid (2000, kEighthAt120, 120);
    TrackerAgentState zeroed[7] {};
    TrackerAgentState damaged[7] {};
    const float factors[7] = { 4.0f, 2.0f, 1.0f, 0.5f, 6.0f, 3.0f, 1.5f };
    for (int i = 0; i < 7; ++i)
    {
        // Every entry is consistent in itself but sits in the wrong slot: index 2 holds factor 6
        // and a period of 66150, where factor 1 is expected.
        damaged[i].factor = factors[6 - i]; // wrong order
        damaged[i].period = static_cast<float> (kEighthAt120) * factors[6 - i];
        damaged[i].tempo = 120.0f;
    }
    TrackerAgentState notFinite[7] {};
    for (int i = 0; i < 7; ++i)
    {
        notFinite[i].factor = factors[i];
        notFinite[i].inverseFactor = 1.0f / factors[i];
        notFinite[i].period = std::numeric_limits<float>::quiet_NaN();
        notFinite[i].tempo = std::numeric_limits<float>::infinity();
    }
    const TrackerAgentState* states[] = { zeroed, damaged, notFinite };
    for (const auto* state : states)
        for (bool userTempo : { false, true })
            for (float tempo : { 0.0f, 120.0f })
            {
                COnsetMarks onsets;
                fill (onsets, positions);
                CBeatMarks beats;
                CBeatTrack tracker (&onsets, &beats, 0.0f, kRate);
                // Called before each pass so that backward and forward tracking both start at
                // onset 60 from the same damaged state.
                auto initialise = [&] {
                    if (userTempo)
                        tracker.InitWithUserTempo (tempo, 1.0f, state, 1.0f, positions[60]);
                    else
                        tracker.Init (tempo, state, 1.0f, positions[60], false);
                };
                initialise();
                tracker.TrackBackward();
                EXPECT_LT (tracker.GetStepCount(), tracker.GetStepBound());
                // The marks are not cleared here, so the forward marks join the backward ones and
                // the order check below also covers the seam at the anchor.
                initialise();
                tracker.TrackForward();
                EXPECT_LT (tracker.GetStepCount(), tracker.GetStepBound());
                TrackerAgentState* agents = nullptr;
                float exponent = 0.0f;
                tracker.GetAgents (agents, exponent);
                // The reordered state came in with factor 6 and the zeroed one with 0 at this
                // index, so a 1 shows that the stored agents were not taken over as they were.
                EXPECT_FLOAT_EQ (agents[2].factor, 1.0f);
                EXPECT_TRUE (std::isfinite (agents[2].period) && agents[2].period > 0.0f);
                ASSERT_GT (beats.GetCount(), 10);
                for (int b = 1; b < beats.GetCount(); ++b)
                    ASSERT_GT (beats.GetPosition (b), beats.GetPosition (b - 1));
            }
}

TEST (BeatTrack, EighthMarksOnDetectedClickOnsets)
{
    // Quarter-note clicks at 100 BPM: the onset list holds every other eighth note, and the marks fill in
    // the eighths between the clicks.
    const double bpm = 100.0;
    const double seconds = 40.0;
    const auto signal = lirado::test::makeClickTrack (bpm, kRate, static_cast<std::size_t> (seconds * kRate));
    std::unique_ptr<COnsetTrackingIntern> detector;
    ASSERT_EQ (COnsetTrackingIntern::Create (detector, kRate, 1), 0);
    for (std::size_t start = 0; start < signal.size(); start += 1024)
    {
        // Process takes an array of channel pointers; with one channel, the address of this
        // pointer serves as that array. The last block may be shorter than 1024.
        const float* channel = signal.data() + start;
        detector->Process (&channel, static_cast<int> (std::min<std::size_t> (1024, signal.size() - start)));
    }
    // Ends the stream before the onset list is read.
    detector->Finish();
    auto& onsets = detector->GetOnsets();
    ASSERT_GT (onsets.GetCount(), 50);

    const auto run = trackAll (onsets, 0.0f, 0, false);
    expectStepsWithinBound (run);
    // 40 s at 100 BPM holds about 67 clicks, so more than 100 marks are possible only if the
    // eighths in between are filled in.
    ASSERT_GT (run.beats.size(), 100u);
    const double eighth = 30.0 * kRate / bpm;
    for (int beat : run.beats)
    {
        // An eighth is 13230 samples here and the grid is counted from sample 0, so a constant lag
        // of more than 1102.5 samples would fail too.
        const double k = std::round (beat / eighth);
        EXPECT_LE (std::fabs (beat - k * eighth), 0.025 * kRate) << "mark at " << beat;
    }
    // A skipped eighth would make the distance 26460 instead of 13230, far outside the tolerance.
    for (std::size_t i = 1; i < run.beats.size(); ++i)
        EXPECT_NEAR (run.beats[i] - run.beats[i - 1], eighth, 0.025 * kRate);
}
