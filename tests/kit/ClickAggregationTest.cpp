/*
 * Feeds made-up pointer events to the click, tracking and finger-count classes and compares what
 * their listeners hear with expected lists of strings. ConsecutiveClickAggregator joins presses
 * into sequences and reports them; MouseTracker listens to it, or to raw JUCE mouse events, and
 * follows the movement; MultiFingerTapAggregator counts fingers that act together. Windows end
 * through timers, which run while a test pumps messages, so whatever is reported before a pump
 * came straight from the events. Event times are plain numbers counted from t0 and do not make a
 * window elapse.
 */
#include "kit/ConsecutiveClickAggregator.h"
#include "kit/MouseTracker.h"
#include "kit/MultiFingerTapAggregator.h"

#include "GestureTestSupport.h"

#include <string>
#include <vector>

using velmora::ConsecutiveClickAggregator;
using velmora::MouseTracker;
using velmora::MultiFingerTapAggregator;
using velmora::PointerEvent;
using namespace gesture_test;
using lirado::test::pumpMessagesUntil;

namespace
{
// Base press time in milliseconds; the tests add small offsets to it, and press times also tell
// sources apart in the tracker.
constexpr juce::int64 t0 = 1700000000000;

/** What a click listener heard, in order. */
struct ClickRecord
{
    std::string kind;
    int clickCount;
    int inputType;
    juce::Point<int> pressPosition;
    juce::Point<int> screenPosition;
};

// Turns each callback into a record, copying the fields so that they can be checked after the
// event is gone. Tests mostly compare kinds(), where a confirmed double click reads "confirmed 2".
struct ClickRecorder : ConsecutiveClickAggregator::Listener
{
    void clickSequenceStarted (const ConsecutiveClickAggregator::ClickEvent& e) override { add ("started", e); }
    void pressConfirmed (const ConsecutiveClickAggregator::ClickEvent& e) override { add ("confirmed", e); }
    void pressDragged (const ConsecutiveClickAggregator::ClickEvent& e) override { add ("dragged", e); }
    void pressReleased (const ConsecutiveClickAggregator::ClickEvent& e) override { add ("released", e); }

    void add (const char* kind, const ConsecutiveClickAggregator::ClickEvent& e)
    {
        records.push_back ({ kind, e.event.clickCount, e.event.inputType, e.pressPosition, e.screenPosition });
    }

    std::vector<std::string> kinds() const
    {
        std::vector<std::string> result;
        for (const auto& r : records)
            result.push_back (r.kind + " " + std::to_string (r.clickCount));
        return result;
    }

    int count (const std::string& kind) const
    {
        return static_cast<int> (std::count_if (records.begin(), records.end(), [&kind] (const ClickRecord& r) { return r.kind == kind; }));
    }

    std::vector<ClickRecord> records;
};

struct ClickAggregationTest : GestureFixture
{
    juce::Component component;
    ClickRecorder recorder;
};

using Strings = std::vector<std::string>;
} // namespace

//==============================================================================
TEST_F (ClickAggregationTest, PressesAggregateOnlyWhenCloseInPlaceAndOfOneInputType)
{
    // The second press comes 250 ms after the first, inside the 300 ms window. 10 mm are 37.8
    // pixels at 96 dpi, so the click distance is 38 pixels: 37 joins, 38 does not.
    struct Case
    {
        const char* name;
        int firstType, secondType;
        int distancePx;
        // What is heard before any timer runs. Three entries mean the presses joined; two mean
        // that each opened a sequence of its own.
        Strings expected;
    };

    // In a joined case the first release is silent, because a second press may still come. The
    // second press reaches the limit of 2 clicks, and its release reports "confirmed 2" and
    // "released 2" at once. A different input type blocks joining even at distance 0.
    const Case cases[] = {
        { "5 mm apart, mouse", PointerEvent::mouse, PointerEvent::mouse, pixelsFor (5.0),
          { "started 1", "confirmed 2", "released 2" } },
        { "5 mm apart, touch", PointerEvent::touch, PointerEvent::touch, pixelsFor (5.0),
          { "started 1", "confirmed 2", "released 2" } },
        { "just inside 10 mm", PointerEvent::pen, PointerEvent::pen, 37, { "started 1", "confirmed 2", "released 2" } },
        { "just outside 10 mm", PointerEvent::mouse, PointerEvent::mouse, 38,
          { "started 1", "started 1" } },
        { "12 mm apart", PointerEvent::touch, PointerEvent::touch, pixelsFor (12.0),
          { "started 1", "started 1" } },
        { "mouse then touch at one place", PointerEvent::mouse, PointerEvent::touch, 0,
          { "started 1", "started 1" } },
        { "touch then pen at one place", PointerEvent::touch, PointerEvent::pen, 0,
          { "started 1", "started 1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ConsecutiveClickAggregator aggregator (2);
        // The window runs in real time and no timer runs before the test waits for one, so the
        // presses given at once fall inside it whatever its length; a short one keeps the wait short.
        aggregator.clickWindow = 50;
        ClickRecorder heard;
        aggregator.addListener (&heard);

        const Finger first (component, c.firstType, { 400, 300 }, t0);
        const Finger second (component, c.secondType, { 400 + c.distancePx, 300 }, t0 + 250);
        aggregator.pointerDown (first.down());
        aggregator.pointerUp (first.up (t0 + 80));
        aggregator.pointerDown (second.down());
        aggregator.pointerUp (second.up (t0 + 330));

        // No timer has run: what was reported came from the presses themselves.
        EXPECT_EQ (heard.kinds(), c.expected);

        if (c.expected.size() == 3)
        {
            EXPECT_EQ (heard.records[1].pressPosition, first.pressScreen) << "the sequence keeps its first press point";
            EXPECT_EQ (heard.records[2].screenPosition, second.pressScreen);
            // The limit was reached, so the sequence ended with its last release instead of
            // waiting out the window.
            EXPECT_EQ (aggregator.getNumPendingSequences(), 0);
            continue;
        }

        // Two sequences of one click each: both wait for their windows, then settle alone.
        EXPECT_EQ (aggregator.getNumPendingSequences(), 2);
        ASSERT_TRUE (pumpMessagesUntil ([&heard] { return heard.count ("released") == 2; }, waitBoundMs));
        // The window's end settles one sequence fully, confirmed and then released, before the
        // other, so the pairs do not interleave.
        EXPECT_EQ (heard.kinds(), (Strings { "started 1", "started 1", "confirmed 1", "released 1", "confirmed 1", "released 1" }));
        EXPECT_EQ (heard.records[0].inputType, c.firstType);
        EXPECT_EQ (heard.records[1].inputType, c.secondType);
    }
}

TEST_F (ClickAggregationTest, APressAfterTheWindowStartsANewSequence)
{
    ConsecutiveClickAggregator aggregator (2);
    aggregator.clickWindow = 40;
    aggregator.addListener (&recorder);

    const Finger first (component, PointerEvent::mouse, { 200, 200 }, t0);
    aggregator.pointerDown (first.down());
    aggregator.pointerUp (first.up (t0 + 10));
    EXPECT_EQ (recorder.kinds(), (Strings { "started 1" }));

    ASSERT_TRUE (pumpMessagesUntil ([this] { return recorder.count ("released") == 1; }, waitBoundMs));
    EXPECT_EQ (recorder.kinds(), (Strings { "started 1", "confirmed 1", "released 1" }));

    // Lies 2 pixels from the first press, well within the click distance; the elapsed window alone
    // makes it start a new sequence.
    const Finger second (component, PointerEvent::mouse, { 202, 200 }, t0 + 100);
    aggregator.pointerDown (second.down());
    aggregator.pointerUp (second.up (t0 + 110));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return recorder.count ("released") == 2; }, waitBoundMs));
    EXPECT_EQ (recorder.kinds(), (Strings { "started 1", "confirmed 1", "released 1", "started 1", "confirmed 1", "released 1" }));
}

TEST_F (ClickAggregationTest, AHeldPressIsConfirmedAtTheWindowsEndAndReleasedLater)
{
    // maxClicks 2, default window of 300 ms: the press is held past the window.
    ConsecutiveClickAggregator aggregator (2);
    aggregator.addListener (&recorder);

    const Finger finger (component, PointerEvent::touch, { 300, 300 }, t0);
    aggregator.pointerDown (finger.down());
    // The limit of 2 is not reached, so the aggregator waits; the timer confirms the press with
    // the count so far while the finger is still down.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return recorder.count ("confirmed") == 1; }, waitBoundMs));
    EXPECT_EQ (recorder.kinds(), (Strings { "started 1", "confirmed 1" }));
    EXPECT_EQ (recorder.records[1].pressPosition, recorder.records[1].screenPosition) << "both fields hold the press point";

    aggregator.pointerUp (finger.up (t0 + 900));
    EXPECT_EQ (recorder.kinds(), (Strings { "started 1", "confirmed 1", "released 1" }));
    EXPECT_EQ (aggregator.getNumPendingSequences(), 0);
}

TEST_F (ClickAggregationTest, ASecondPressHeldPastTheWindowIsConfirmedWithCountTwo)
{
    ConsecutiveClickAggregator aggregator (2);
    aggregator.clickWindow = 60;
    aggregator.addListener (&recorder);

    const Finger first (component, PointerEvent::mouse, { 300, 300 }, t0);
    // About 5 pixels away, so it joins. Pressing alone does not confirm the sequence: that takes
    // the release, a drag or, as here, the end of the window.
    const Finger second (component, PointerEvent::mouse, { 305, 302 }, t0 + 40);
    aggregator.pointerDown (first.down());
    aggregator.pointerUp (first.up (t0 + 20));
    aggregator.pointerDown (second.down());
    EXPECT_EQ (recorder.kinds(), (Strings { "started 1" })) << "the second press is counted silently";

    ASSERT_TRUE (pumpMessagesUntil ([this] { return recorder.count ("confirmed") == 1; }, waitBoundMs));
    EXPECT_EQ (recorder.kinds(), (Strings { "started 1", "confirmed 2" }));

    aggregator.pointerUp (second.up (t0 + 500));
    EXPECT_EQ (recorder.kinds(), (Strings { "started 1", "confirmed 2", "released 2" }));
}

TEST_F (ClickAggregationTest, ADragConfirmsThePressBeforeItIsReported)
{
    ConsecutiveClickAggregator aggregator (2);
    aggregator.addListener (&recorder);

    // Not const: dragTo moves the finger, and the later up is made at the last position, here
    // (340, 310).
    Finger finger (component, PointerEvent::pen, { 300, 300 }, t0);
    aggregator.pointerDown (finger.down());

    // A drag event that the framework does not mark as moved (a tremor) settles nothing.
    aggregator.pointerDrag (finger.make ({ 301, 300 }, t0 + 5, false));
    EXPECT_EQ (recorder.kinds(), (Strings { "started 1" }));

    // The first moved drag rules out a further click, so the press is confirmed ahead of it; the
    // second drag adds just "dragged 1".
    aggregator.pointerDrag (finger.dragTo ({ 320, 300 }, t0 + 20));
    aggregator.pointerDrag (finger.dragTo ({ 340, 310 }, t0 + 40));
    aggregator.pointerUp (finger.up (t0 + 60));

    EXPECT_EQ (recorder.kinds(), (Strings { "started 1", "confirmed 1", "dragged 1", "dragged 1", "released 1" }));
    EXPECT_EQ (recorder.records[2].screenPosition, juce::Point<int> (320, 300));
    EXPECT_EQ (recorder.records[3].pressPosition, juce::Point<int> (300, 300));
    EXPECT_EQ (recorder.records[4].screenPosition, juce::Point<int> (340, 310));

    // The window of the dragged press is over: nothing more comes.
    EXPECT_TRUE (deliverPostedMessages());
    EXPECT_EQ (recorder.records.size(), 5u);
}

TEST_F (ClickAggregationTest, APressJoinsTheNearestSequenceAndTheOlderOnTies)
{
    // Two open sequences 60 pixels apart; a third press lies between them.
    struct Case
    {
        int thirdX;
        int expectedSequenceX; // press point of the sequence that gets count 2
    };

    // Distances from the third press to a and b: 40 and 20 in the first case, so b gets it; 20 and
    // 40 in the second, so a gets it; 30 and 30 in the last, where the older a is taken.
    for (const auto c : { Case { 40, 60 }, Case { 20, 0 }, Case { 30, 0 } })
    {
        SCOPED_TRACE (c.thirdX);
        ConsecutiveClickAggregator aggregator (2);
        ClickRecorder heard;
        aggregator.addListener (&heard);

        const Finger a (component, PointerEvent::touch, { 500, 300 }, t0);
        // 60 pixels from a, beyond the click distance of 38, so it opens a second sequence while a
        // is still down.
        const Finger b (component, PointerEvent::touch, { 560, 300 }, t0 + 10, 1);
        const Finger third (component, PointerEvent::touch, { 500 + c.thirdX, 300 }, t0 + 20, 2);
        aggregator.pointerDown (a.down());
        aggregator.pointerDown (b.down());
        aggregator.pointerDown (third.down());
        aggregator.pointerUp (third.up (t0 + 30));

        ASSERT_EQ (heard.kinds(), (Strings { "started 1", "started 1", "confirmed 2", "released 2" }));
        EXPECT_EQ (heard.records[3].pressPosition, juce::Point<int> (500 + c.expectedSequenceX, 300));
    }
}

TEST_F (ClickAggregationTest, AReleaseWithoutASequenceIsPassedOn)
{
    ConsecutiveClickAggregator aggregator (1);
    aggregator.addListener (&recorder);
    aggregator.addListener (&recorder); // a duplicate is ignored

    const Finger stray (component, PointerEvent::mouse, { 10, 20 }, t0);
    // No press came before, so there is no sequence to close: the release goes out alone with
    // count 1 and its own press point. A listener registered twice would hear it twice.
    aggregator.pointerUp (stray.up (t0 + 30));
    ASSERT_EQ (recorder.kinds(), (Strings { "released 1" }));
    EXPECT_EQ (recorder.records[0].pressPosition, juce::Point<int> (10, 20));
}

TEST_F (ClickAggregationTest, DestroyingAnAggregatorDropsItsSequencesSilently)
{
    // Held by pointer so that the test can destroy it in the middle of a sequence, after the
    // release and inside the 20 ms window that would have confirmed it.
    auto aggregator = std::make_unique<ConsecutiveClickAggregator> (2);
    aggregator->clickWindow = 20;
    aggregator->addListener (&recorder);

    const Finger finger (component, PointerEvent::mouse, { 10, 20 }, t0);
    aggregator->pointerDown (finger.down());
    aggregator->pointerUp (finger.up (t0 + 5));
    aggregator.reset();

    // The records' timers are gone with them: a timer started later, and so due later, fires
    // while nothing more is reported.
    struct LaterTimer : juce::Timer
    {
        void timerCallback() override
        {
            stopTimer();
            fired = true;
        }
        bool fired = false;
    } laterTimer;
    laterTimer.startTimer (40);
    ASSERT_TRUE (pumpMessagesUntil ([&laterTimer] { return laterTimer.fired; }, waitBoundMs));
    EXPECT_EQ (recorder.kinds(), (Strings { "started 1" }));
}

//==============================================================================
namespace
{
// Writes the click count for an added source and the direction code for a moved one, so "moved 4"
// is a move to the right. sourcesAtEnd starts at -1 to tell no call from a call with no sources.
struct TrackerRecorder : MouseTracker::Listener
{
    void sourceAdded (MouseTracker&, const MouseTracker::TrackedSource& s) override { events.push_back ("added " + std::to_string (s.clickCount)); }
    void sourceMoved (MouseTracker&, const MouseTracker::TrackedSource& s) override { events.push_back ("moved " + std::to_string (s.lastDirection)); }
    void sourceReleased (MouseTracker&, const MouseTracker::TrackedSource&) override { events.push_back ("released"); }
    void allSourcesReleased (MouseTracker& t) override
    {
        events.push_back ("all released");
        sourcesAtEnd = static_cast<int> (t.getSources().size());
    }

    Strings events;
    int sourcesAtEnd = -1;
};

// Builds a source as it stands right after a press. Without keepAllSamples the list holds the
// first and the latest sample, so the start goes in twice and addSample replaces the second; with
// it the list begins with one sample and grows.
MouseTracker::TrackedSource sourceAt (juce::Point<int> start, juce::int64 startMs, bool keepAll = false)
{
    MouseTracker::TrackedSource source;
    source.keepAllSamples = keepAll;
    source.samples.push_back ({ startMs, start });

    if (! keepAll)
        source.samples.push_back ({ startMs, start });

    return source;
}
} // namespace

struct MouseTrackerSourceTest : GestureFixture
{
};

TEST_F (MouseTrackerSourceTest, SegmentsCountForTheirDirection)
{
    // Screen coordinates: y grows downwards; |dx| = |dy| counts as left or right.
    struct Case
    {
        int dx, dy;
        // 1 is up, 2 down, 3 left and 4 right; 0 stands for no direction. A segment is vertical
        // when |dy| exceeds |dx|, so (2, -5) is up and (-5, 4) is left.
        int direction;
    };

    const Case cases[] = {
        { 0, -5, 1 }, { 2, -5, 1 }, { 0, 5, 2 }, { -2, 5, 2 }, { -5, 0, 3 }, { -5, 4, 3 }, { 5, 0, 4 }, { 5, -4, 4 },
        { 3, -3, 4 }, { 3, 3, 4 }, { -3, 3, 3 }, { -3, -3, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "dx " << c.dx << " dy " << c.dy);
        auto source = sourceAt ({ 100, 100 }, 0);
        source.addSample (50, { 100 + c.dx, 100 + c.dy });

        const auto length = std::hypot (c.dx, c.dy);
        EXPECT_EQ (source.lastDirection, c.direction);
        EXPECT_EQ (source.getDominantDirection(), c.direction);
        // directionLength is indexed by the direction code, and the single segment puts its whole
        // length there. For (0, -5) that is 5 pixels, and 5 / 0.05 s gives a speed of 100.
        EXPECT_DOUBLE_EQ (source.directionLength[static_cast<size_t> (c.direction)], length);
        EXPECT_DOUBLE_EQ (source.pathLength, length);
        EXPECT_DOUBLE_EQ (source.speed, length / 0.05);
    }
}

TEST_F (MouseTrackerSourceTest, PathSpeedAndPausesFollowTheSamples)
{
    auto source = sourceAt ({ 0, 0 }, 1000);
    EXPECT_EQ (source.getDominantDirection(), 0) << "nothing moved";

    source.addSample (1100, { 30, 40 });  // 50 px in 0.1 s, down (|dx| < |dy|)
    source.addSample (1150, { 30, 10 });  // 30 px in 0.05 s, up
    // 50 down plus 30 up make 80 of path. speed covers the latest segment, 30 / 0.05 = 600,
    // whereas the average takes the whole way, 80 / 0.15 = 533.3.
    EXPECT_DOUBLE_EQ (source.pathLength, 80.0);
    EXPECT_DOUBLE_EQ (source.speed, 600.0);
    EXPECT_EQ (source.lastDirection, 1);
    EXPECT_EQ (source.getDominantDirection(), 2) << "the longest path wins";
    EXPECT_DOUBLE_EQ (source.getAverageSpeed(), 80.0 / 0.15);
    EXPECT_NEAR (source.getPathLengthMillimetres(), pixelsToMillimetres (80.0), 1e-9);
    ASSERT_EQ (source.samples.size(), 2u) << "only the first and the latest sample are kept";
    EXPECT_EQ (source.samples[0].position, juce::Point<int> (0, 0));
    EXPECT_EQ (source.samples[1].position, juce::Point<int> (30, 10));

    // The pause is measured from the sample at 1150, since resting samples are not stored: 150 ms
    // leave the speed as it was, 250 ms set it to 0.
    source.addSample (1300, { 30, 10 }); // resting for 0.15 s: still moving as far as we know
    EXPECT_DOUBLE_EQ (source.speed, 600.0);
    source.addSample (1400, { 30, 10 }); // 0.25 s since the latest stored sample
    EXPECT_DOUBLE_EQ (source.speed, 0.0);
    EXPECT_EQ (source.getLatestSample().timeMs, 1150) << "a sample without movement is not stored";

    // The interval runs from 1150 to 1450, pause included, so 5 pixels in 0.3 s give about 16.7
    // pixels per second.
    source.addSample (1450, { 35, 10 });
    EXPECT_DOUBLE_EQ (source.speed, 5.0 / 0.3) << "moving again, over the time since the latest stored sample";

    auto everySample = sourceAt ({ 0, 0 }, 0, true);
    everySample.addSample (10, { 1, 0 });
    everySample.addSample (20, { 2, 0 });
    EXPECT_EQ (everySample.samples.size(), 3u);
}

TEST_F (MouseTrackerSourceTest, CombinedSourcesHoldTheirMeanAndLoseDirectionWhenTheyDisagree)
{
    // Three fingers moving right by different amounts: the combined record holds the means.
    std::vector<MouseTracker::TrackedSource> fingers;
    const int moves[] = { 30, 60, 90 };

    for (int i = 0; i < 3; ++i)
    {
        // Fingers start 1 ms apart and differ in clicks and modifiers, so the merged record shows
        // how each field is combined. 30, 60 and 90 pixels in 0.1 s are 300, 600 and 900 pixels
        // per second.
        auto finger = sourceAt ({ 100 * i, 50 }, 1000 + i);
        finger.clickCount = i == 1 ? 2 : 1;
        finger.mods = juce::ModifierKeys (i == 2 ? juce::ModifierKeys::shiftModifier : 0);
        finger.addSample (1100 + i, { 100 * i + moves[i], 50 });
        fingers.push_back (finger);
    }

    MouseTracker::TrackedSource combined;
    // Passes the number of members merged before, 0, 1, 2, which a running mean needs as its
    // weight; the first member goes into an empty record.
    for (int i = 0; i < 3; ++i)
        combined.mergeMember (fingers[static_cast<size_t> (i)], i);

    EXPECT_NEAR (combined.pathLength, 60.0, 1e-9);
    EXPECT_NEAR (combined.speed, (300.0 + 600.0 + 900.0) / 3.0, 1e-9);
    EXPECT_NEAR (combined.directionLength[4], 60.0, 1e-9);
    EXPECT_EQ (combined.lastDirection, 4);
    // Merged from counts 1, 2 and 1, and shift was held for the third finger alone, so neither
    // field is a mean or a copy of the first. The times span from the earliest start, 1000, to the
    // latest sample, 1102.
    EXPECT_EQ (combined.clickCount, 2);
    EXPECT_TRUE (combined.mods.isShiftDown());
    EXPECT_EQ (combined.getFirstSample().timeMs, 1000);
    EXPECT_EQ (combined.getLatestSample().timeMs, 1102);
    // Mean of 0, 100, 200 and of 30, 160, 290, up to the whole pixels lost on the way.
    EXPECT_NEAR (combined.getFirstSample().position.x, 100, 1);
    EXPECT_NEAR (combined.getLatestSample().position.x, 160, 1);
    EXPECT_EQ (combined.getLatestSample().position.y, 50);

    // Two fingers moving apart: one left, one right.
    auto leftFinger = sourceAt ({ 100, 50 }, 0);
    leftFinger.addSample (100, { 40, 50 });
    auto rightFinger = sourceAt ({ 200, 50 }, 0);
    rightFinger.addSample (100, { 260, 50 });

    MouseTracker::TrackedSource apart;
    apart.mergeMember (leftFinger, 0);
    apart.mergeMember (rightFinger, 1);
    EXPECT_EQ (apart.getDominantDirection(), 0);
    EXPECT_EQ (apart.lastDirection, 0);
    EXPECT_EQ (apart.getFirstSample().position, juce::Point<int> (150, 50));
    EXPECT_EQ (apart.getLatestSample().position, juce::Point<int> (150, 50));

    // Once undirected, a further finger moving right does not give it a direction back.
    apart.mergeMember (fingers[0], 2);
    EXPECT_EQ (apart.getDominantDirection(), 0);
}

TEST_F (ClickAggregationTest, TheTrackerFollowsConfirmedPressesUntilAllAreReleased)
{
    ConsecutiveClickAggregator aggregator (1);
    MouseTracker tracker (false);
    TrackerRecorder heard;
    // The chain is aggregator to tracker to heard: the tracker adds a source when its press is
    // confirmed, not when it starts. Here each finger's first drag confirms its press, so "added"
    // comes directly before "moved".
    aggregator.addListener (&tracker);
    tracker.addListener (&heard);

    Finger a (component, PointerEvent::touch, { 100, 300 }, t0);
    Finger b (component, PointerEvent::touch, { 300, 300 }, t0 + 5, 1);
    aggregator.pointerDown (a.down());
    aggregator.pointerDown (b.down());
    aggregator.pointerDrag (a.dragTo ({ 100, 260 }, t0 + 50));  // up
    aggregator.pointerDrag (b.dragTo ({ 340, 300 }, t0 + 55));  // right
    ASSERT_EQ (tracker.getSources().size(), 2u);

    // A drag whose press time matches no source is not counted.
    auto stranger = b.dragTo ({ 360, 300 }, t0 + 60);
    // The press time, t0 + 1, lies between those of a at t0 and b at t0 + 5 and equals neither, so
    // the tracker finds no source to move.
    stranger.pressTimeMs = t0 + 1;
    aggregator.pointerDrag (stranger);

    // A released source stays in the list until the last one is up, which is why 2 sources are
    // readable in the final callback and the list is empty afterwards.
    aggregator.pointerUp (a.up (t0 + 80));
    EXPECT_EQ (tracker.getNumUnreleasedSources(), 1);
    aggregator.pointerUp (b.up (t0 + 90));

    EXPECT_EQ (heard.events, (Strings { "added 1", "moved 1", "added 1", "moved 4", "released", "released", "all released" }));
    EXPECT_EQ (heard.sourcesAtEnd, 2) << "the sources are readable during the last call";
    EXPECT_TRUE (tracker.getSources().empty());
}

TEST_F (ClickAggregationTest, TheTrackerAlsoFollowsRawFrameworkEvents)
{
    MouseTracker tracker (true);
    TrackerRecorder heard;
    tracker.addListener (&heard);
    // Sets the offset between component and screen: local (10, 10) becomes (60, 70), and the drag
    // to (10, 40) becomes (60, 100).
    component.setBounds (50, 60, 200, 100);

    // The press point and press time stay fixed, so the events belong to one press; position and
    // time are those of the event itself.
    const auto make = [this] (juce::Point<float> position, juce::int64 timeMs, bool dragged)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &component, &component, juce::Time (timeMs), { 10.0f, 10.0f }, juce::Time (t0), 1, dragged);
    };

    tracker.mouseDown (make ({ 10.0f, 10.0f }, t0, false));
    tracker.mouseDrag (make ({ 10.0f, 40.0f }, t0 + 100, true));
    ASSERT_EQ (tracker.getSources().size(), 1u);
    // A reference into the tracker's list, read before mouseUp because the list is emptied when
    // the last source is released.
    const auto& source = tracker.getSources().front();
    EXPECT_EQ (source.inputType, PointerEvent::mouse);
    EXPECT_EQ (source.getFirstSample().position, juce::Point<int> (60, 70)) << "screen points";
    EXPECT_EQ (source.getLatestSample().position, juce::Point<int> (60, 100));
    EXPECT_DOUBLE_EQ (source.speed, 300.0);
    tracker.mouseUp (make ({ 10.0f, 40.0f }, t0 + 120, true));

    EXPECT_EQ (heard.events, (Strings { "added 1", "moved 2", "released", "all released" }));
}

//==============================================================================
namespace
{
struct FingerCountRecorder : MultiFingerTapAggregator::Listener
{
    void fingersDown (MultiFingerTapAggregator&, int count, const MouseTracker::TrackedSource& combined) override
    {
        events.push_back ("down " + std::to_string (count));
        downDirection = combined.getDominantDirection();
    }

    void fingersUp (MultiFingerTapAggregator&, int count, const MouseTracker::TrackedSource& combined) override
    {
        events.push_back ("up " + std::to_string (count));
        upReleased = combined.released;
    }

    Strings events;
    int downDirection = -1;
    bool upReleased = false;
};
} // namespace

TEST_F (ClickAggregationTest, FingersHeldTogetherAreCountedDownThenUp)
{
    MultiFingerTapAggregator tap (1);
    // The click window confirms the held presses; the finger window, running from the first
    // confirmation, then decides how many fingers count together. The shorter click window here
    // lets both presses settle inside it.
    tap.getClickAggregator().clickWindow = 30;
    FingerCountRecorder heard;
    tap.addListener (&heard);

    const Finger a (component, PointerEvent::touch, { 100, 300 }, t0);
    const Finger b (component, PointerEvent::touch, { 300, 300 }, t0 + 5, 1);
    tap.pointerDown (a.down());
    tap.pointerDown (b.down());

    // Both presses are confirmed when their window ends; 100 ms after the first, the count comes.
    ASSERT_TRUE (pumpMessagesUntil ([&heard] { return ! heard.events.empty(); }, waitBoundMs));
    EXPECT_EQ (heard.events, (Strings { "down 2" }));
    EXPECT_EQ (heard.downDirection, 0);

    tap.pointerUp (a.up (t0 + 400));
    EXPECT_EQ (heard.events, (Strings { "down 2" })) << "one finger is still down";
    tap.pointerUp (b.up (t0 + 410));
    EXPECT_EQ (heard.events, (Strings { "down 2", "up 2" }));
    EXPECT_TRUE (heard.upReleased);
}

TEST_F (ClickAggregationTest, AFingerLiftedWithinTheFingerWindowIsOnlyCountedUp)
{
    MultiFingerTapAggregator tap (1);
    FingerCountRecorder heard;
    tap.addListener (&heard);

    Finger finger (component, PointerEvent::touch, { 100, 300 }, t0);
    tap.pointerDown (finger.down());
    tap.pointerDrag (finger.dragTo ({ 120, 300 }, t0 + 20)); // confirms the press, starts the finger window
    EXPECT_TRUE (tap.isTimerRunning());
    // Lifting the last finger before the window ends settles the count at once, so the timer stops
    // and no "down" is reported.
    tap.pointerUp (finger.up (t0 + 40));

    EXPECT_EQ (heard.events, (Strings { "up 1" }));
    EXPECT_FALSE (tap.isTimerRunning()) << "no finger count can come later";
}

TEST_F (ClickAggregationTest, FingersTappingTwiceTogetherAreCountedUpOnceWithTheirCount)
{
    // A repeated tap is confirmed at its release, so the first finger is confirmed and lifted
    // before the second one is confirmed at all.
    MultiFingerTapAggregator tap (2);
    tap.getClickAggregator().clickWindow = 300;
    FingerCountRecorder heard;
    tap.addListener (&heard);

    // 20 mm are about 76 pixels at 96 dpi, double the click distance, so the taps of the two
    // fingers do not join.
    const juce::Point<int> pointA { 100, 300 }, pointB { 100 + pixelsFor (20.0), 300 };

    // The first round opens a sequence for each finger; the second, 150 ms later in event time,
    // brings each to 2 clicks. No messages are pumped, so no window ends in between and the
    // releases alone drive the result.
    for (const auto start : { t0, t0 + 150 })
    {
        const Finger a (component, PointerEvent::touch, pointA, start, 0);
        const Finger b (component, PointerEvent::touch, pointB, start + 5, 1);
        tap.pointerDown (a.down());
        tap.pointerDown (b.down());
        tap.pointerUp (a.up (start + 60));
        // In the second round finger a is confirmed and lifted, yet b is pressed and undecided, so
        // the count has to wait; b's release then completes it as "up 2".
        EXPECT_TRUE (heard.events.empty()) << "the other finger is not confirmed yet";
        tap.pointerUp (b.up (start + 70));
    }

    EXPECT_EQ (heard.events, (Strings { "up 2" }));
    EXPECT_TRUE (heard.upReleased);
    EXPECT_FALSE (tap.isTimerRunning());
}

TEST_F (ClickAggregationTest, AFingerNotConfirmedWithinTheFingerWindowIsATapOfItsOwn)
{
    MultiFingerTapAggregator tap (2);
    // The long click window keeps b undecided while the 20 ms finger window, started when a's
    // second release confirms it, runs out.
    tap.getClickAggregator().clickWindow = 250;
    tap.fingerWindow = 20;
    FingerCountRecorder heard;
    tap.addListener (&heard);

    // Finger a taps twice; finger b lands meanwhile and is held, unconfirmed, past the window.
    const juce::Point<int> pointA { 100, 300 }, pointB { 100 + pixelsFor (20.0), 300 };
    const Finger a1 (component, PointerEvent::touch, pointA, t0, 0);
    const Finger b (component, PointerEvent::touch, pointB, t0 + 30, 1);
    const Finger a2 (component, PointerEvent::touch, pointA, t0 + 100, 0);
    tap.pointerDown (a1.down());
    tap.pointerUp (a1.up (t0 + 50));
    tap.pointerDown (b.down());
    tap.pointerDown (a2.down());
    tap.pointerUp (a2.up (t0 + 150));
    EXPECT_TRUE (heard.events.empty()) << "waits for finger b while the finger window runs";

    ASSERT_TRUE (pumpMessagesUntil ([&heard] { return ! heard.events.empty(); }, waitBoundMs));
    EXPECT_EQ (heard.events, (Strings { "up 1" })) << "the window ran out: only finger a, and no count of fingers down";

    // b has a single click and could still get a second, so the test pumps until its click window
    // has settled it; it then counts as a separate tap.
    tap.pointerUp (b.up (t0 + 200));
    ASSERT_TRUE (pumpMessagesUntil ([&heard] { return heard.events.size() == 2; }, waitBoundMs));
    EXPECT_EQ (heard.events, (Strings { "up 1", "up 1" }));
}
