/*
 * Drives the beat tracker through its public interface and a few static helpers, and checks exact
 * return codes, hand-computed numbers and the marks found in synthetic clicks and drums. The usual
 * path is to create a tracker, stream audio into it, call Finish, call Track, then read list 0
 * (the tracked marks) or list 1 (the constant-tempo grid). Stored-state tests skip the audio and
 * load onsets and agents taken from an earlier analysis. That analysis is made once and shared, so
 * a test that calls Track on it has to repeat the plain new-song call before it ends.
 */
#include "dsp/rhythm/Mettra.h"
#include "dsp/rhythm/Mettra3.h"
#include "dsp/rhythm/MettraCodes.h"
#include "dsp/rhythm/MettraResult.h"

#include "AllocationGuard.h"
#include "AnalysisSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// Lets unique_ptr free trackers through DestroyInstance instead of delete. DestroyInstance nulls
// the pointer it is given, which here is the by-value parameter p.
struct TrackerDeleter
{
    void operator() (CMettra_If* p) const { CMettra_If::DestroyInstance (p); }
};
using TrackerPtr = std::unique_ptr<CMettra_If, TrackerDeleter>;

// Builds with mode 1, the one mode CreateInstanceCodes shows being accepted. EXPECT is used
// because googletest's ASSERT macros need a function returning void, so after a failed creation
// the caller still gets a pointer, possibly null.
TrackerPtr makeTracker (int fs, int channels = 1, float windowSeconds = 30.0f)
{
    CMettra_If* raw = nullptr;
    EXPECT_EQ (CMettra_If::CreateInstance (raw, fs, channels, 1, windowSeconds), 0);
    return TrackerPtr (raw);
}

// The downcast is unchecked: it holds only as long as mode 1, which makeTracker asks for, builds a
// CMettra3. It is needed for the window list and bar estimate, which these tests read from the
// concrete class.
CMettra3& asMettra3 (const TrackerPtr& p)
{
    return *static_cast<CMettra3*> (p.get());
}

// Feeds mono audio only, since Process receives the address of a single channel pointer. The last
// block is cut to what remains: 40 s at 22050 Hz is 882000 samples, so 861 blocks of 1024 are
// followed by one of 336. A failed ASSERT leaves this function but not the calling test.
void stream (CMettra_If& tracker, const std::vector<float>& signal, int blockFrames = 1024)
{
    for (std::size_t start = 0; start < signal.size(); start += static_cast<std::size_t> (blockFrames))
    {
        const float* channel = signal.data() + start;
        const int frames = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (blockFrames), signal.size() - start));
        ASSERT_EQ (tracker.Process (&channel, frames), 0);
    }
}

// Reads a list through the index-based interface into a vector sized by GetNumBeats, so an empty
// list gives an empty vector without a call to GetBeat.
std::vector<BeatInfo> beatsOf (CMettra_If& tracker, int list)
{
    std::vector<BeatInfo> beats (static_cast<std::size_t> (tracker.GetNumBeats (list)));
    for (std::size_t i = 0; i < beats.size(); ++i)
        EXPECT_EQ (tracker.GetBeat (beats[i], static_cast<int> (i), list), 0);
    return beats;
}

::testing::AssertionResult sameMarks (const std::vector<BeatInfo>& a, const std::vector<BeatInfo>& b)
{
    // The size is compared first because the loop indexes b with the range of a. The fields are
    // then compared exactly, without tolerance, so two runs must do the same arithmetic to count
    // as equal.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " marks against " << b.size();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].position != b[i].position || a[i].tempo != b[i].tempo || a[i].confidence != b[i].confidence)
            return ::testing::AssertionFailure() << "mark " << i << ": " << a[i].position << " / " << a[i].tempo << " / "
                                                 << a[i].confidence << " against " << b[i].position << " / " << b[i].tempo
                                                 << " / " << b[i].confidence;
    return ::testing::AssertionSuccess();
}

/** The system's order of calls for a new song. */
TrackerPtr analyse (const std::vector<float>& signal, int fs)
{
    // The four-beat preference goes in before the audio because windows are already analysed
    // during streaming, and the choice between them depends on it. Finish has to come before
    // Track.
    auto tracker = makeTracker (fs);
    tracker->SetPreferFourBeatBars (true);
    stream (*tracker, signal);
    EXPECT_EQ (tracker->Finish (true), 0);
    EXPECT_EQ (tracker->Track (0.0f, 0, false, false), 0);
    return tracker;
}

/** One 30 s 120 BPM drum track analysed once and shared by the tests that only read it. */
const TrackerPtr& drumTrackAnalysis()
{
    // Analysed on first use and kept for the rest of the run. The reference is const, but the
    // tracker behind it is not, so a caller can still change the shared state with Track.
    static const TrackerPtr tracker = analyse (analysis_test::makeDrumTrack (120.0, 44100, 30.0, 11u), 44100);
    return tracker;
}

/** What a project stores of the shared drum track's analysis: copies of the onsets and agents, and the bar
    estimate. */
struct StoredPreAnalysis
{
    std::vector<BeatMark> onsets;
    std::vector<TrackerAgentState> agents;
    float exponent = 0.0f;
    int downbeatPosition = 0;
    int barLength = 0;
};

StoredPreAnalysis storedDrumTrackPreAnalysis()
{
    BeatMark* onsets = nullptr;
    TrackerAgentState* agents = nullptr;
    int onsetCount = 0, agentCount = 0;
    StoredPreAnalysis stored;
    EXPECT_EQ (drumTrackAnalysis()->GetPreAnalysis (onsets, onsetCount, agents, agentCount, stored.exponent,
                                                    &stored.downbeatPosition, &stored.barLength),
               0);
    // Copying the ranges lets tests damage an onset or an agent without touching the shared
    // tracker, and keeps the data independent of the pointers it handed out.
    stored.onsets.assign (onsets, onsets + onsetCount);
    stored.agents.assign (agents, agents + agentCount);
    return stored;
}

/** Whether the first list of a tracker restored from the drum track's stored state covers the 30 s song
    with marks in time order. */
::testing::AssertionResult coversTheDrumTrack (CMettra_If& tracker)
{
    const auto marks = beatsOf (tracker, 0);
    // The count is checked first, which also makes front() and back() valid further down. The
    // first mark must then lie before sample 22050 (0.5 s) and the last after 1278900 (29 s), and
    // equal neighbouring positions fail the order check.
    if (marks.size() <= 100)
        return ::testing::AssertionFailure() << "only " << marks.size() << " marks";
    for (std::size_t i = 1; i < marks.size(); ++i)
        if (marks[i].position <= marks[i - 1].position)
            return ::testing::AssertionFailure() << "mark " << i << " at " << marks[i].position << " is not after " << marks[i - 1].position;
    if (marks.front().position >= 44100 / 2 || marks.back().position <= 29 * 44100)
        return ::testing::AssertionFailure() << "marks from " << marks.front().position << " to " << marks.back().position;
    return ::testing::AssertionSuccess();
}
} // namespace

// Checks the factory's codes and what it does with the caller's pointer. An unsupported sample
// rate or channel count is reported as kOutOfMemory, while a bad mode or window length gives
// kInvalidArgument.
TEST (Mettra3, CreateInstanceCodes)
{
    struct Case
    {
        const char* name;
        int fs, channels, mode;
        float windowSeconds;
        int expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The longest window asks for 1e6 s at 44100 Hz, or 4.41e10 samples, far beyond the int range.
    // NaN needs a row of its own because it compares false with every bound, so a plain "too small
    // or too large" test would let it through.
    const Case cases[] = {
        { "system call", 44100, 2, 1, 30.0f, 0 },
        { "mono 22.05k short window", 22050, 1, 1, 5.0f, 0 },
        { "sample rate 8000", 8000, 1, 1, 30.0f, MettraCodes::kOutOfMemory },
        { "no channel", 44100, 0, 1, 30.0f, MettraCodes::kOutOfMemory },
        { "mode 0 is not built", 44100, 1, 0, 30.0f, MettraCodes::kInvalidArgument },
        { "mode 7", 44100, 1, 7, 30.0f, MettraCodes::kInvalidArgument },
        { "window NaN", 44100, 1, 1, nan, MettraCodes::kInvalidArgument },
        { "window infinite", 44100, 1, 1, inf, MettraCodes::kInvalidArgument },
        { "window 0", 44100, 1, 1, 0.0f, MettraCodes::kInvalidArgument },
        { "window negative", 44100, 1, 1, -30.0f, MettraCodes::kInvalidArgument },
        { "window too long to buffer", 44100, 1, 1, 1.0e6f, MettraCodes::kInvalidArgument },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The pointer starts as its own address, a non-null value that is never dereferenced. If a
        // failing CreateInstance left it alone, the null check below would notice.
        CMettra_If* tracker = reinterpret_cast<CMettra_If*> (&tracker); // must be nulled
        EXPECT_EQ (CMettra_If::CreateInstance (tracker, c.fs, c.channels, c.mode, c.windowSeconds), c.expected);
        EXPECT_EQ (tracker != nullptr, c.expected == 0);
        if (tracker != nullptr)
        {
            EXPECT_FALSE (tracker->HasBarEstimate());
            EXPECT_EQ (tracker->GetTempo(), 0.0f);
            // A raw pointer is used here instead of TrackerPtr so that the nulling done by
            // DestroyInstance can be observed.
            EXPECT_EQ (CMettra_If::DestroyInstance (tracker), 0);
            EXPECT_EQ (tracker, nullptr);
        }
    }
}

TEST (Mettra3, NumericExamples)
{
    // List tempo: lo 118, 13 bins, mode bin 0, window [113, 133] -> mean of 118, 120, 121.
    CBeatMarks beats;
    ASSERT_EQ (beats.Allocate (16), 0);
    // An empty list has no tempo and must give 0, not the result of dividing by a count of zero.
    EXPECT_EQ (CMettra3::ComputeListTempo (beats), 0.0f);
    for (const float t : { 118.0f, 120.0f, 121.0f, 240.0f })
        beats.Push (1000, 1.0f, t, 0.5f);
    EXPECT_NEAR (CMettra3::ComputeListTempo (beats), (118.0 + 120.0 + 121.0) / 3.0, 1e-4);

    // Each non-zero result divides its input: 24 and 12 go to a third, 36 to a ninth and 14 to a
    // half, while 9 and 16 stay as they are. So 12 ends at 4 and not at 6, and 0 passes through.
    const std::pair<int, int> reductions[] = { { 24, 8 }, { 12, 4 }, { 9, 9 }, { 16, 16 }, { 14, 7 }, { 8, 8 }, { 6, 6 }, { 36, 4 }, { 0, 0 } };
    for (const auto& [marks, expected] : reductions)
        EXPECT_EQ (CMettra3::ReduceMarksPerBar (marks), expected) << marks << " marks";

    // Bar tempo at 44100 Hz from a 1.5 s bar, folded into [65, 165].
    const std::pair<int, float> tempi[] = { { 4, 160.0f }, { 6, 120.0f }, { 2, 80.0f }, { 1, 80.0f }, { 8, 160.0f }, { 0, 0.0f } };
    // 66150 samples at 44100 Hz are 1.5 s, or 40 bars a minute. Four beats give 160 directly, six
    // give 240 and are halved to 120, one gives 40 and is doubled to 80, and eight give 320 and
    // are halved to 160. A count of 0 means no tempo.
    for (const auto& [count, expected] : tempi)
        EXPECT_FLOAT_EQ (CMettra3::FoldedBarTempo (44100, 66150, count), expected) << count << " beats";
    // A bar length of 0 stands for no bar and must give 0 rather than a division by zero.
    EXPECT_EQ (CMettra3::FoldedBarTempo (44100, 0, 4), 0.0f);
}

// Checks when a new window's bar estimate takes the place of the best one so far. Strength times
// confidence decides, with a bonus for beat counts divisible by four when the preference is on.
TEST (Mettra3, BestWindowChoice)
{
    struct Case
    {
        const char* name;
        BarEstimate candidate;
        BarEstimate best;
        bool preferFour;
        bool replaces;
    };
    auto estimate = [] (float strength, float confidence, int beats) {
        BarEstimate e;
        // The same length everywhere, so that strength, confidence and beat count are what
        // separate two filled estimates.
        e.barLength = 88200;
        e.strength = strength;
        e.confidence = confidence;
        e.beatsPerBar = beats;
        return e;
    };
    // In the first row the plain products are 0.5 * 0.8 = 0.40 against 0.7 * 0.8 = 0.56, so the
    // candidate would lose. Raising its strength by half gives 0.75 * 0.8 = 0.60, and it wins. The
    // second row has the same figures without the preference and keeps the best. On a tie, 0.30
    // against 0.30, the earlier estimate stays, so the comparison has to be strict.
    const Case cases[] = {
        { "four beats preferred", estimate (0.5f, 0.8f, 4), estimate (0.7f, 0.8f, 3), true, true },   // 0.75 > 0.7
        { "without preference", estimate (0.5f, 0.8f, 4), estimate (0.7f, 0.8f, 3), false, false },
        { "eight is a multiple of four", estimate (0.5f, 0.8f, 8), estimate (0.7f, 0.8f, 3), true, true },
        { "three beats get nothing", estimate (0.5f, 0.8f, 3), estimate (0.7f, 0.8f, 4), true, false },
        { "equal products keep the earlier", estimate (0.6f, 0.5f, 3), estimate (0.6f, 0.5f, 3), true, false },
        { "first window beats the empty bar", estimate (0.1f, 0.1f, 2), BarEstimate(), false, true },
    };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (CMettra3::ReplacesBest (c.candidate, c.best, c.preferFour), c.replaces);
    }
}

TEST (Mettra3, AnalysisWindowsFollowTheStreamLength)
{
    // 30 s windows every 29.7 s, analysed once 45 s are buffered, and in Finish only while no window has
    // been analysed or more than a window is left. Clicks every 250 ms keep every window usable.
    const int fs = 22050;
    const int window = 30 * fs;
    const int hop = 654885; // 29.7 s
    struct Case
    {
        double seconds;
        std::vector<int> starts;
    };
    // 40 s never reach the 45 s that start an analysis while streaming, so Finish takes the window
    // at 0. At 50 s that window is already done and 20.3 s remain after the hop, less than a
    // window, so Finish adds none. At 75 s, 45.3 s remain after the hop, enough for a second
    // window.
    const Case cases[] = { { 40.0, { 0 } }, { 50.0, { 0 } }, { 75.0, { 0, hop } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        std::vector<int> clickPositions;
        // The first click falls at 0.1 s; the step of 22050 / 4 is cut to 5512 samples, just under
        // 250 ms.
        for (int p = fs / 10; p < static_cast<int> (c.seconds * fs); p += fs / 4)
            clickPositions.push_back (p);
        const auto signal = analysis_test::makeClicks (clickPositions, static_cast<std::size_t> (c.seconds * fs));
        auto tracker = makeTracker (fs);
        stream (*tracker, signal);
        ASSERT_EQ (tracker->Finish (true), 0);
        const auto& windows = asMettra3 (tracker).GetAnalysedWindows();
        ASSERT_EQ (windows.size(), c.starts.size());
        for (std::size_t i = 0; i < windows.size(); ++i)
        {
            EXPECT_EQ (windows[i].start, c.starts[i]);
            EXPECT_EQ (windows[i].length, window);
            EXPECT_EQ (windows[i].status, 0);
        }
        EXPECT_TRUE (tracker->HasBarEstimate());

        // The whole stream in one call is taken in pieces and analysed the same way.
        auto inOneBlock = makeTracker (fs);
        // A block size equal to the signal length makes stream call Process exactly once, with
        // 882000 frames in the 40 s case. The caller's block size must not move the window starts
        // or alter the estimate.
        stream (*inOneBlock, signal, static_cast<int> (signal.size()));
        ASSERT_EQ (inOneBlock->Finish (true), 0);
        const auto& sameWindows = asMettra3 (inOneBlock).GetAnalysedWindows();
        ASSERT_EQ (sameWindows.size(), windows.size());
        for (std::size_t i = 0; i < windows.size(); ++i)
            EXPECT_EQ (sameWindows[i].start, windows[i].start);
        const BarEstimate& a = asMettra3 (tracker).GetBarEstimate();
        const BarEstimate& b = asMettra3 (inOneBlock).GetBarEstimate();
        EXPECT_EQ (a.barLength, b.barLength);
        EXPECT_EQ (a.downbeatPosition, b.downbeatPosition);
        EXPECT_EQ (tracker->GetTempo(), inOneBlock->GetTempo());
    }
}

// With two threads every window but the last is analysed on a thread of its own, from copies of the
// audio and onsets that later windows reuse; Finish analyses the last one in place, as one thread does.
TEST (Mettra3, WindowThreadsChangeNothingAndFinishCopiesNoWindow)
{
    const int fs = 22050;
    const float windowSeconds = 6.0f;
    // Windows of 6 s over 44 s of audio give several analyses during streaming, which the
    // assertion on windowsBeforeFinish relies on.
    const auto signal = analysis_test::makeDrumTrack (120.0, fs, 44.0, 7u);

    struct Run
    {
        TrackerPtr tracker;
        std::size_t windowsBeforeFinish = 0;
        std::size_t finishAllocations = 0;
    };
    const auto analyseWith = [&] (int threads)
    {
        Run run { makeTracker (fs, 1, windowSeconds) };
        run.tracker->SetPreferFourBeatBars (true);
        // Set before streaming, since the windows that get their own threads are started from
        // within Process.
        EXPECT_EQ (run.tracker->SetNumThreads (threads), 0);
        stream (*run.tracker, signal);
        // Read before Finish, so that the one extra window found later can be put down to Finish
        // alone.
        run.windowsBeforeFinish = asMettra3 (run.tracker).GetAnalysedWindows().size();
        {
            // The inner braces limit the guard to Finish, and the count is read while it is still
            // alive. Allocations made by streaming before it and by Track after it stay out of the
            // figure.
            const lirado::test::AllocationGuard guard;
            EXPECT_EQ (run.tracker->Finish (true), 0);
            run.finishAllocations = guard.getAllocationCount();
        }
        EXPECT_EQ (run.tracker->Track (0.0f, 0, false, false), 0);
        return run;
    };
    const auto one = analyseWith (1);
    const auto two = analyseWith (2);

    const auto& windows = asMettra3 (one.tracker).GetAnalysedWindows();
    const auto& threadedWindows = asMettra3 (two.tracker).GetAnalysedWindows();
    // Several windows while streaming, and one more in Finish.
    ASSERT_GE (one.windowsBeforeFinish, 4u);
    ASSERT_EQ (windows.size(), one.windowsBeforeFinish + 1);
    ASSERT_EQ (threadedWindows.size(), windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i)
    {
        EXPECT_EQ (threadedWindows[i].start, windows[i].start) << "window " << i;
        EXPECT_EQ (threadedWindows[i].length, windows[i].length) << "window " << i;
        EXPECT_EQ (threadedWindows[i].status, windows[i].status) << "window " << i;
    }
    const BarEstimate& a = asMettra3 (one.tracker).GetBarEstimate();
    const BarEstimate& b = asMettra3 (two.tracker).GetBarEstimate();
    EXPECT_EQ (b.barLength, a.barLength);
    EXPECT_EQ (b.downbeatPosition, a.downbeatPosition);
    EXPECT_EQ (b.beatsPerBar, a.beatsPerBar);
    // Strength and confidence are compared exactly: working on copies in another thread must give
    // the same floats, not merely close ones.
    EXPECT_EQ (b.strength, a.strength);
    EXPECT_EQ (b.confidence, a.confidence);
    for (int list = 0; list < 2; ++list)
        EXPECT_TRUE (sameMarks (beatsOf (*two.tracker, list), beatsOf (*one.tracker, list))) << "list " << list;

    // No copy of the last window and no thread for it: Finish allocates what it does on one thread.
    EXPECT_EQ (two.finishAllocations, one.finishAllocations);
}

// Walks through the two thresholds: three clicks leave the analysis unfinished, five finish it,
// and five are still too few for tracking. Finish returns 0 in each case, so it is GetPreAnalysis
// that tells whether an analysis exists.
TEST (Mettra3, TooFewOnsetsLeaveItUnfinished)
{
    const int fs = 44100;
    struct Case
    {
        const char* name;
        int clicks;
        bool finished;
    };
    const Case cases[] = { { "silence", 0, false }, { "three clicks", 3, false }, { "five clicks", 5, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<int> positions;
        // Clicks start at 1 s and follow every 0.5 s. The fifth is at sample 132300, or 3 s, well
        // inside the 6 s of audio.
        for (int i = 0; i < c.clicks; ++i)
            positions.push_back (fs + i * fs / 2);
        auto tracker = makeTracker (fs);
        stream (*tracker, analysis_test::makeClicks (positions, static_cast<std::size_t> (6 * fs)));
        ASSERT_EQ (tracker->Finish (true), 0);
        BeatMark* onsets = nullptr;
        TrackerAgentState* agents = nullptr;
        int onsetCount = -1, agentCount = -1;
        float exponent = 0.0f;
        EXPECT_EQ (tracker->GetPreAnalysis (onsets, onsetCount, agents, agentCount, exponent, nullptr, nullptr),
                   c.finished ? 0 : MettraCodes::kNotAllowed);
        if (c.finished)
        {
            EXPECT_EQ (agentCount, 7);
        }
        // Tracking needs more than six onsets: the lists stay empty either way.
        EXPECT_EQ (tracker->Track (0.0f, 0, false, false), 0);
        for (int list = 0; list < 2; ++list)
        {
            EXPECT_EQ (tracker->GetNumBeats (list), 0);
            EXPECT_EQ (tracker->GetBeatsPerBar (list), 0);
            EXPECT_EQ (tracker->GetFirstDownbeatIndex (0, list), 0);
        }
        EXPECT_EQ (tracker->GetListTempo (0), 0.0f);
        BeatInfo info {};
        // With an empty list even index 0 is out of range, so GetBeat must refuse it.
        EXPECT_EQ (tracker->GetBeat (info, 0, 0), MettraCodes::kInvalidArgument);
    }
}

// At 120 BPM a 4/4 bar lasts 2 s and holds eight marks, because marks fall on eighth notes. The
// list tempo is still 120 and not 240: it counts beats, not marks.
TEST (Mettra3, DrumTrackAt120BpmInFourFour)
{
    const auto& tracker = drumTrackAnalysis();
    const int fs = 44100;
    EXPECT_TRUE (tracker->HasBarEstimate());
    EXPECT_NEAR (tracker->GetListTempo (0), 120.0f, 1.0f);
    EXPECT_NEAR (tracker->GetFoldedTempo(), 120.0f, 1.0f);
    const int marksPerBar = tracker->GetBeatsPerBar (0);
    EXPECT_EQ (marksPerBar, 8);

    // Marks are eighth notes: every mark within 25 ms of the eighth-note grid of the track.
    const auto marks = beatsOf (*tracker, 0);
    ASSERT_GT (marks.size(), 110u); // 4 marks a second for 30 s
    const double eighth = 0.25;
    for (const auto& mark : marks)
    {
        const double t = mark.position / static_cast<double> (fs) - analysis_test::kDrumStartSeconds;
        // fmod keeps the sign of its first argument, so 100 whole periods are added to keep marks
        // before the drum start positive. The smaller of phase and eighth - phase then measures
        // the distance to the nearest grid line on either side: t = -0.01 gives a phase of 0.24
        // and a distance of 0.01.
        const double phase = std::fmod (t + 100.0 * eighth, eighth);
        EXPECT_LT (std::min (phase, eighth - phase), 0.025) << "mark at " << mark.position;
    }

    // Downbeats: every marksPerBar-th mark from the first downbeat index, each within 70 ms of a bar start.
    ASSERT_GT (marksPerBar, 0);
    const int first = tracker->GetFirstDownbeatIndex (0, 0);
    int downbeats = 0;
    // The loop advances by marksPerBar, so the ASSERT above is needed: with a step of 0 it would
    // never end.
    for (std::size_t i = static_cast<std::size_t> (first); i < marks.size(); i += static_cast<std::size_t> (marksPerBar))
    {
        const double t = marks[i].position / static_cast<double> (fs) - analysis_test::kDrumStartSeconds;
        const double phase = std::fmod (t + 100.0 * 2.0, 2.0);
        EXPECT_LT (std::min (phase, 2.0 - phase), 0.07) << "downbeat at " << marks[i].position;
        ++downbeats;
    }
    // About 15 bars of 2 s fit into 30 s. Requiring 13 leaves room for bars lost at the edges, yet
    // fails if the walk starts far too late.
    EXPECT_GE (downbeats, 13);

    // The result object carries the same figures.
    CMettraResultIf* result = nullptr;
    // The result's factory reports success as true, whereas the tracker's reports it as 0.
    ASSERT_TRUE (CMettraResultIf::CreateInstance (result));
    ASSERT_EQ (tracker->GetResult (result, 0), 0);
    EXPECT_EQ (result->GetNumBeats(), static_cast<int> (marks.size()));
    EXPECT_EQ (result->GetBeatsPerBar(), marksPerBar);
    EXPECT_EQ (result->GetFirstDownbeatIndex(), first);
    EXPECT_FLOAT_EQ (result->GetTempo(), tracker->GetListTempo (0));
    // The result gives mark times in seconds, while the tracker's lists hold sample positions.
    EXPECT_FLOAT_EQ (result->GetBeatValue (3, 0), static_cast<float> (marks[3].position) / static_cast<float> (fs));
    CMettraResultIf::DestroyInstance (result);
}

// List 1 is an evenly spaced version of list 0. It must keep the spacing set by its tempo, span
// the tracked marks and stay on the track's eighth notes.
TEST (Mettra3, ConstantTempoGridFollowsTheMarks)
{
    const auto& tracker = drumTrackAnalysis();
    const int fs = 44100;
    const auto marks = beatsOf (*tracker, 0);
    const auto grid = beatsOf (*tracker, 1);
    ASSERT_GE (grid.size(), 2u);
    EXPECT_NEAR (tracker->GetListTempo (1), 120.0f, 1.0f);
    // One grid mark per eighth note (11025 samples at 120 BPM) up to one past the last mark.
    const double period = 30.0 * fs / tracker->GetListTempo (1);
    // The period uses 30 and not 60 because there are two marks to a beat: 30 * 44100 / 120 =
    // 11025 samples. The tolerance of one sample allows for rounding to whole positions.
    for (std::size_t i = 1; i < grid.size(); ++i)
        EXPECT_NEAR (grid[i].position - grid[i - 1].position, period, 1.0);
    // Together with the next check this pins the end of the grid: the last grid mark is at or
    // after the last tracked mark, and the one before it is still earlier. The size check above
    // makes index size() - 2 valid.
    EXPECT_GE (grid.back().position, marks.back().position);
    EXPECT_LT (grid[grid.size() - 2].position, marks.back().position);
    for (const auto& mark : grid)
    {
        EXPECT_EQ (mark.confidence, 1.0f);
        const double t = mark.position / static_cast<double> (fs) - analysis_test::kDrumStartSeconds;
        // 100 is a whole multiple of 0.25, so the shift keeps the value positive without changing
        // the phase.
        const double phase = std::fmod (t + 100.0, 0.25);
        EXPECT_LT (std::min (phase, 0.25 - phase), 0.025) << "grid mark at " << mark.position;
    }
}

// A tracker filled from stored state must give exactly the marks of the one that heard the audio,
// across several Track calls in a row.
TEST (Mettra3, PreAnalysisRestoredIntoAFreshInstanceTracksTheSame)
{
    const auto& original = drumTrackAnalysis();
    const auto stored = storedDrumTrackPreAnalysis();
    ASSERT_EQ (stored.agents.size(), 7u);
    ASSERT_GT (stored.onsets.size(), 6u);
    const auto& storedOnsets = stored.onsets;
    const auto& storedAgents = stored.agents;
    const int onsetCount = static_cast<int> (storedOnsets.size());
    const float exponent = stored.exponent;
    const int downbeatPosition = stored.downbeatPosition, barLength = stored.barLength;

    auto restored = makeTracker (44100);
    // The preference is set by hand, as in analyse, because SetPreAnalysis has no argument for it.
    restored->SetPreferFourBeatBars (true);
    ASSERT_EQ (restored->SetPreAnalysis (storedOnsets.data(), onsetCount, storedAgents.data(), 7, exponent, downbeatPosition, barLength), 0);
    EXPECT_TRUE (restored->HasBarEstimate());
    // The tempo is not part of the pre-analysis either and has to be carried over on its own.
    ASSERT_EQ (restored->SetTempo (original->GetTempo()), 0);

    struct Call
    {
        float tempo;
        int downbeat;
        bool twoSided, smoothing;
    };
    // The new-song call, the re-analysis call with a moved downbeat, and one with smoothing.
    const Call calls[] = { { 0.0f, 0, false, false }, { 0.0f, downbeatPosition + 11025 * 16, true, false }, { 0.0f, downbeatPosition - 11025 * 8, true, true } };
    // The moved downbeats are whole bars away: 11025 * 16 samples are 4 s, two bars later, and
    // 11025 * 8 are 2 s, one bar earlier. Both trackers get the same calls in the same order, so
    // whatever one call leaves behind for the next is the same on both sides.
    for (const auto& call : calls)
    {
        SCOPED_TRACE (call.downbeat);
        ASSERT_EQ (original->Track (call.tempo, call.downbeat, call.twoSided, call.smoothing), 0);
        ASSERT_EQ (restored->Track (call.tempo, call.downbeat, call.twoSided, call.smoothing), 0);
        for (int list = 0; list < 2; ++list)
        {
            const auto a = beatsOf (*original, list);
            // Without this, two empty lists would pass as equal.
            EXPECT_FALSE (a.empty());
            EXPECT_TRUE (sameMarks (a, beatsOf (*restored, list))) << "list " << list;
            EXPECT_EQ (original->GetListTempo (list), restored->GetListTempo (list));
        }
        EXPECT_EQ (original->GetFirstDownbeatIndex (8, 0), restored->GetFirstDownbeatIndex (8, 0));
    }
    // Leave the shared analysis as the other tests expect it.
    ASSERT_EQ (original->Track (0.0f, 0, false, false), 0);
}

TEST (Mettra3, ArgumentsAndStatesAreChecked)
{
    auto tracker = makeTracker (44100, 2);
    const float block[256] {};
    const float* stereo[2] = { block, block };
    // The outer array is valid and the first channel too, so this is refused only if the second
    // channel's pointer is checked as well.
    const float* halfNull[2] = { block, nullptr };
    EXPECT_EQ (tracker->Process (nullptr, 256), MettraCodes::kInvalidArgument);
    EXPECT_EQ (tracker->Process (halfNull, 256), MettraCodes::kInvalidArgument);
    EXPECT_EQ (tracker->Process (stereo, -1), MettraCodes::kInvalidArgument);
    EXPECT_EQ (tracker->Process (stereo, 256), 0);

    const BeatMark onsets[8] = {};
    TrackerAgentState agents[7] {};
    // Each of these four calls spoils one argument: null onsets, a negative count, null agents,
    // and six agents where seven are needed.
    EXPECT_EQ (tracker->SetPreAnalysis (nullptr, 8, agents, 7, 1.0f, 0, 0), MettraCodes::kInvalidArgument);
    EXPECT_EQ (tracker->SetPreAnalysis (onsets, -1, agents, 7, 1.0f, 0, 0), MettraCodes::kInvalidArgument);
    EXPECT_EQ (tracker->SetPreAnalysis (onsets, 8, nullptr, 7, 1.0f, 0, 0), MettraCodes::kInvalidArgument);
    EXPECT_EQ (tracker->SetPreAnalysis (onsets, 8, agents, 6, 1.0f, 0, 0), MettraCodes::kInvalidArgument);
    EXPECT_EQ (tracker->SetTempo (std::numeric_limits<float>::quiet_NaN()), MettraCodes::kInvalidArgument);
    EXPECT_EQ (tracker->SetTempo (-1.0f), MettraCodes::kInvalidArgument);
    EXPECT_EQ (tracker->GetResult (nullptr, 0), MettraCodes::kInvalidArgument);
    // This setter returns the new setting, not a status code, so the 1 here is no error.
    EXPECT_EQ (tracker->SetPreferFourBeatBars (true), 1);
    EXPECT_EQ (tracker->SetPreferFourBeatBars (false), 0);

    // A result reused from an earlier song is emptied, not left with that song's beats.
    CMettraResultIf* result = nullptr;
    ASSERT_TRUE (CMettraResultIf::CreateInstance (result));
    ASSERT_TRUE (result->SetNumBeats (5));
    ASSERT_TRUE (result->SetTempo (99.0f));
    ASSERT_TRUE (result->SetBeatsPerBar (8));
    EXPECT_EQ (tracker->GetResult (result, 0), 0);
    EXPECT_EQ (result->GetNumBeats(), 0);
    EXPECT_EQ (result->GetTempo(), 0.0f);
    EXPECT_EQ (result->GetBeatsPerBar(), 0);
    CMettraResultIf::DestroyInstance (result);

    // Folded tempo: 0 for no tempo, otherwise into [65, 180].
    EXPECT_EQ (tracker->GetFoldedTempo(), 0.0f);
    // 400 is halved to 200, still above 180, and again to 100. GetTempo gives 100 as well, so the
    // 400 that was passed in cannot be read back. Below the range, 40 is doubled to 80.
    EXPECT_EQ (tracker->SetTempo (400.0f), 0);
    EXPECT_FLOAT_EQ (tracker->GetFoldedTempo(), 100.0f);
    EXPECT_FLOAT_EQ (tracker->GetTempo(), 100.0f);
    EXPECT_EQ (tracker->SetTempo (40.0f), 0);
    EXPECT_FLOAT_EQ (tracker->GetFoldedTempo(), 80.0f);
}

// Reset must clear enough that the same audio gives the same marks again. The four-beat preference
// is left unset in both runs, so whether Reset keeps it is not covered here.
TEST (Mettra3, ResetStartsAgainAndReproducesTheAnalysis)
{
    const int fs = 44100;
    const auto signal = analysis_test::makeDrumTrack (100.0, fs, 12.0, 3u);
    auto tracker = makeTracker (fs);
    stream (*tracker, signal);
    ASSERT_EQ (tracker->Finish (true), 0);
    // Finish works once per analysis; after that it is refused until Reset, which is why the
    // second run below resets first.
    EXPECT_EQ (tracker->Finish (true), MettraCodes::kNotAllowed) << "a second Finish changes nothing";
    ASSERT_EQ (tracker->Track (0.0f, 0, false, false), 0);
    const auto first = beatsOf (*tracker, 0);
    ASSERT_FALSE (first.empty());
    const float tempo = tracker->GetTempo();

    // The checks that follow list what must be gone: bar estimate, tempo, marks and the
    // pre-analysis, which is refused again as on a tracker that never finished.
    ASSERT_EQ (tracker->Reset(), 0);
    EXPECT_FALSE (tracker->HasBarEstimate());
    EXPECT_EQ (tracker->GetTempo(), 0.0f);
    EXPECT_EQ (tracker->GetNumBeats (0), 0);
    BeatMark* onsets = nullptr;
    TrackerAgentState* agents = nullptr;
    int onsetCount = 0, agentCount = 0;
    float exponent = 0.0f;
    EXPECT_EQ (tracker->GetPreAnalysis (onsets, onsetCount, agents, agentCount, exponent, nullptr, nullptr), MettraCodes::kNotAllowed);

    stream (*tracker, signal);
    ASSERT_EQ (tracker->Finish (true), 0);
    ASSERT_EQ (tracker->Track (0.0f, 0, false, false), 0);
    EXPECT_EQ (tracker->GetTempo(), tempo);
    EXPECT_TRUE (sameMarks (first, beatsOf (*tracker, 0)));
}

TEST (Mettra3, StateWithoutBarEstimateTracksButMeasuresNoMeter)
{
    // A stored state without bar estimate: Track (0, 0, ...) finds its own anchor and still covers the song,
    // but there is no bar length to count marks per bar with.
    const auto stored = storedDrumTrackPreAnalysis();
    auto restored = makeTracker (44100);
    ASSERT_EQ (restored->SetPreAnalysis (stored.onsets.data(), static_cast<int> (stored.onsets.size()), stored.agents.data(), 7,
                                         stored.exponent, 0, 0),
               0);
    EXPECT_FALSE (restored->HasBarEstimate());
    // The tempo comes from the shared analysis, since without a bar length there is nothing here
    // to derive one from.
    ASSERT_EQ (restored->SetTempo (drumTrackAnalysis()->GetTempo()), 0);
    ASSERT_EQ (restored->Track (0.0f, 0, false, false), 0);
    EXPECT_TRUE (coversTheDrumTrack (*restored));
    EXPECT_EQ (restored->GetBeatsPerBar (0), 0);
    EXPECT_EQ (restored->GetFirstDownbeatIndex (0, 0), 0);
}

// A stored onset list comes from a project file: one the detector cannot have written (positions below 0,
// out of time order, or so near the end of the int sample range that beats placed after them leave it) is
// refused and leaves the tracker unfinished; a list with a repeated position is still one it can write.
TEST (Mettra3, DamagedStoredOnsetListsAreRefused)
{
    const auto preAnalysis = storedDrumTrackPreAnalysis();
    const auto& stored = preAnalysis.onsets;
    // The cases below touch onsets 5, 9 and 10, so the list must be long enough for those indices.
    ASSERT_GT (stored.size(), 20u);
    const int intMax = std::numeric_limits<int>::max();

    struct Case
    {
        const char* name;
        int index; // -1: the last onset
        int position;
        int code;
    };
    // 2000000000 is itself far enough from the end of the int range, so that row fails on order
    // alone: its successor lies within the 30 s song, below about 1.3 million. The two rows at 99
    // s and 101 s close in on the margin from both sides: 2143117747 is refused and 2143029547
    // accepted.
    const Case cases[] = {
        { "first position -1", 0, -1, MettraCodes::kInvalidArgument },
        { "most negative position", 5, std::numeric_limits<int>::min(), MettraCodes::kInvalidArgument },
        { "position before its predecessor", 10, stored[9].position - 1, MettraCodes::kInvalidArgument },
        { "position far beyond its successor", 10, 2000000000, MettraCodes::kInvalidArgument },
        { "last position at the end of the int range", -1, intMax - 16, MettraCodes::kInvalidArgument },
        { "last position 99 s before the end of the int range", -1, intMax - 99 * 44100, MettraCodes::kInvalidArgument },
        { "repeated position", 10, stored[9].position, 0 },
        { "last position 101 s before the end of the int range", -1, intMax - 101 * 44100, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto damaged = stored;
        damaged[c.index < 0 ? damaged.size() - 1 : static_cast<std::size_t> (c.index)].position = c.position;
        auto restored = makeTracker (44100);
        ASSERT_EQ (restored->SetPreAnalysis (damaged.data(), static_cast<int> (damaged.size()), preAnalysis.agents.data(), 7,
                                             preAnalysis.exponent, preAnalysis.downbeatPosition, preAnalysis.barLength),
                   c.code);
        BeatMark* outOnsets = nullptr;
        TrackerAgentState* outAgents = nullptr;
        int outCount = 0, outAgentCount = 0;
        float outExponent = 0.0f;
        const int state = restored->GetPreAnalysis (outOnsets, outCount, outAgents, outAgentCount, outExponent, nullptr, nullptr);
        // After a refusal the tracker acts like one with no analysis: GetPreAnalysis is not
        // allowed, there is no bar estimate, and Track still returns 0 but leaves the list empty.
        if (c.code != 0)
        {
            EXPECT_EQ (state, MettraCodes::kNotAllowed);
            EXPECT_FALSE (restored->HasBarEstimate());
            EXPECT_EQ (restored->Track (0.0f, 0, false, false), 0);
            EXPECT_EQ (restored->GetNumBeats (0), 0);
        }
        else
        {
            EXPECT_EQ (state, 0);
            EXPECT_EQ (outCount, static_cast<int> (stored.size()));
            EXPECT_TRUE (restored->HasBarEstimate());
        }
    }
}

// Stored agents whose period the tracker cannot have set (a factor times a base period of 20 to 400 BPM)
// are not loaded: with no stored tempo to replace their periods, the tracker sets its agents up from the
// onsets and still covers the song, as with agents it made itself.
TEST (Mettra3, DamagedStoredAgentPeriodsAreNotLoaded)
{
    const auto preAnalysis = storedDrumTrackPreAnalysis();
    const auto& stored = preAnalysis.agents;

    struct Case
    {
        int agent; // 2 is the agent of factor 1 that places the beats
        float period;
    };
    // One agent is damaged per row, at both ends of the scale: a period close to zero and several
    // far too large, up to the largest float.
    const Case cases[] = { { 2, 1.0e30f }, { 2, 0.001f }, { 4, std::numeric_limits<float>::max() }, { 0, 1.0e12f }, { 6, 1.0e7f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "agent " << c.agent << " period " << c.period);
        auto damaged = stored;
        damaged[static_cast<std::size_t> (c.agent)].period = c.period;
        auto restored = makeTracker (44100);
        // Unlike a damaged onset list, damaged agents do not make the call fail. It returns 0, and
        // the onsets and bar estimate are still used.
        ASSERT_EQ (restored->SetPreAnalysis (preAnalysis.onsets.data(), static_cast<int> (preAnalysis.onsets.size()), damaged.data(), 7,
                                             preAnalysis.exponent, preAnalysis.downbeatPosition, preAnalysis.barLength),
                   0);
        ASSERT_EQ (restored->Track (0.0f, 0, false, false), 0);
        EXPECT_TRUE (coversTheDrumTrack (*restored));
        EXPECT_NEAR (restored->GetListTempo (0), 120.0f, 2.0f);
    }
}

// The flag passed to Finish decides only whether a tempo is taken from the bar. The bar estimate
// itself is made either way.
TEST (Mettra3, FinishWithoutBarTempoLeavesTheTempoToTheTracker)
{
    const int fs = 44100;
    const auto signal = analysis_test::makeDrumTrack (100.0, fs, 12.0, 5u);
    auto withBar = makeTracker (fs);
    auto without = makeTracker (fs);
    stream (*withBar, signal);
    stream (*without, signal);
    ASSERT_EQ (withBar->Finish (true), 0);
    ASSERT_EQ (without->Finish (false), 0);
    const BarEstimate& bar = asMettra3 (withBar).GetBarEstimate();
    ASSERT_GT (bar.barLength, 0);
    // A bar of 2.4 s with four beats, as 100 BPM implies, is 105840 samples and gives 100. Counted
    // as eight beats it would give 200, folded to 100 again.
    EXPECT_FLOAT_EQ (withBar->GetTempo(), CMettra3::FoldedBarTempo (fs, bar.barLength, bar.beatsPerBar));
    EXPECT_EQ (without->GetTempo(), 0.0f);
    EXPECT_TRUE (without->HasBarEstimate());
    // With no tempo set and none passed, Track has to find one itself and must still place marks.
    ASSERT_EQ (without->Track (0.0f, 0, false, false), 0);
    EXPECT_GT (without->GetNumBeats (0), 0);
}
