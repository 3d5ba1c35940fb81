/*
 * Feeds pointer presses, moves and releases to a velmora::TouchGestureRecognizer and checks the
 * notifications it sends and the gesture state it reports. Two clocks are involved: speeds follow
 * the times written into the events, while press timeouts and long presses need real time and a
 * running message loop. A test therefore sends its events in one go and pumps messages where a
 * timer has to fire. GestureRecorder turns notifications into short strings such as "changed tap"
 * and keeps the state read during each call. The last test sends raw input through a real window
 * instead of calling the recogniser directly.
 */
#include "kit/TouchGestureRecognizer.h"

#include "GestureTestSupport.h"

#include <string>
#include <vector>

using velmora::PointerEvent;
using velmora::TouchGestureRecognizer;
using namespace gesture_test;
using lirado::test::pumpMessagesUntil;

namespace
{
// Base for the event times, which are written as offsets from it. They are not read from a clock,
// so a stroke lasting 2 s in its events takes no such time to run.
constexpr juce::int64 t0 = 1700000000000;
using Strings = std::vector<std::string>;

/** Records each notification with the gesture as it was read during the call. */
struct GestureRecorder : TouchGestureRecognizer::Listener
{
    void gestureStarted (TouchGestureRecognizer& r) override { add ("started", r); }
    void longPressed (TouchGestureRecognizer& r) override { add ("long", r); }
    void gestureChanged (TouchGestureRecognizer& r) override { add ("changed", r); }
    void gestureEnded (TouchGestureRecognizer& r) override { add ("ended", r); }

    // Appends one entry to each of the five lists per notification. A start is logged without a
    // type, the others with it, as in "ended swipe".
    void add (const char* what, TouchGestureRecognizer& r)
    {
        const auto state = r.getGestureState();
        // Indexed by state.type, so the names have to stand in the order of the gesture type
        // values. A new type needs its name here too, or the lookup reads past the end.
        static const char* const typeNames[] = { "none", "tap", "drag", "swipe", "pinch" };
        events.push_back (std::string (what) + (std::string (what) == "started" ? "" : std::string (" ") + typeNames[state.type]));
        // The state is copied during the call because the recogniser clears its own once a gesture
        // has ended; reading it after pointerUp would give type none and no touches.
        states.push_back (state);
        directions.push_back (r.getSwipeDirection());
        scales.push_back (r.getPinchScale());
        axes.push_back (r.getPinchAxis());
    }

    // Counts by prefix: "changed" matches "changed tap" as well as "changed drag", while "changed
    // pinch" matches pinches alone.
    int count (const std::string& prefix) const
    {
        return static_cast<int> (std::count_if (events.begin(), events.end(), [&prefix] (const std::string& e) { return e.rfind (prefix, 0) == 0; }));
    }

    // Returns a reference into states, which the next notification may invalidate when the vector
    // grows; copy the result if more events follow. Without an ended gesture it gives a default
    // state, so a test fails on its values instead of reading out of bounds.
    const TouchGestureRecognizer::GestureState& lastEnded() const
    {
        // The test comes before the decrement, so index 0 is still visited and an empty list skips
        // the loop without the unsigned index wrapping round.
        for (size_t i = events.size(); i-- > 0;)
            if (events[i].rfind ("ended", 0) == 0)
                return states[i];
        static const TouchGestureRecognizer::GestureState none;
        return none;
    }

    Strings events;
    std::vector<TouchGestureRecognizer::GestureState> states;
    std::vector<int> directions;
    std::vector<double> scales;
    std::vector<int> axes;
};

struct TouchGestureRecognizerTest : GestureFixture
{
    // With its origin at (0, 0) and no parent, positions in the component are also screen
    // positions.
    TouchGestureRecognizerTest() { component.setBounds (0, 0, 1600, 900); }

    /** Moves `finger` in `steps` equal steps by (dx, dy) pixels over `durationMs`, starting
        `startMs` after its press. */
    static void moveFinger (TouchGestureRecognizer& recogniser, Finger& finger, int dxPx, int dyPx, int durationMs, int steps,
                            int startMs = 0)
    {
        // Copied before the loop, so that each step is measured from the same point and rounding
        // does not add up.
        const auto from = finger.latest;
        const auto startTime = finger.pressTimeMs + startMs;

        for (int i = 1; i <= steps; ++i)
        {
            // Multiplying before dividing makes the last step land exactly on the target: 10
            // pixels in 4 steps give 2, 5, 7 and 10.
            const juce::Point<int> to { from.x + dxPx * i / steps, from.y + dyPx * i / steps };
            recogniser.pointerDrag (finger.dragTo (to, startTime + static_cast<juce::int64> (durationMs) * i / steps));
        }
    }

    juce::Component component;
    GestureRecorder recorder;
};
} // namespace

TEST_F (TouchGestureRecognizerTest, AClickReleasedInItsWindowIsASingleTap)
{
    TouchGestureRecognizer recogniser (1);
    recogniser.addListener (&recorder);
    recogniser.addListener (&recorder); // called once all the same

    const Finger mouse (component, PointerEvent::mouse, { 200, 150 }, t0);
    recogniser.pointerDown (mouse.down());
    EXPECT_EQ (recorder.events, (Strings { "started" }));
    // The press was not yet confirmed, so the release has to deliver both the change to a tap and
    // the end. With a limit of one click there is no second click to wait for.
    recogniser.pointerUp (mouse.up (t0 + 90));

    EXPECT_EQ (recorder.events, (Strings { "started", "changed tap", "ended tap" }));
    const auto& ended = recorder.lastEnded();
    EXPECT_TRUE (ended.isSingleTap (1));
    EXPECT_TRUE (ended.isMouse());
    EXPECT_FALSE (ended.longPressed);
    EXPECT_EQ (ended.component.getComponent(), &component);
    EXPECT_EQ (ended.startPosition, juce::Point<int> (200, 150));

    // Ending resets the recogniser to an empty state, while the copy in the recorder keeps the
    // finished gesture.
    const auto cleared = recogniser.getGestureState();
    EXPECT_EQ (cleared.type, TouchGestureRecognizer::none);
    EXPECT_EQ (cleared.touchCount, 0);
    EXPECT_EQ (cleared.component.getComponent(), nullptr);
    EXPECT_FALSE (recogniser.isTimerRunning()) << "no long press can follow an ended gesture";
}

TEST_F (TouchGestureRecognizerTest, AHeldPressIsConfirmedAtTheTimeoutAndLongPressedOneTimeoutLater)
{
    TouchGestureRecognizer recogniser (1); // default press timeout of 300 ms
    recogniser.addListener (&recorder);

    const Finger finger (component, PointerEvent::touch, { 500, 400 }, t0);
    recogniser.pointerDown (finger.down());
    EXPECT_EQ (recorder.events, (Strings { "started" })) << "not confirmed before the timeout";

    // The timer can fire only while messages are pumped, which is why the check above sees nothing
    // but the start. Waiting for a condition with an upper bound keeps the test independent of how
    // late the timer runs.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return recorder.count ("changed") == 1; }, waitBoundMs));
    EXPECT_EQ (recorder.events, (Strings { "started", "changed tap" }));
    // The long press is timed from the confirmation, one more press timeout.
    EXPECT_TRUE (recogniser.isTimerRunning());
    EXPECT_EQ (recogniser.getTimerInterval(), 300);

    ASSERT_TRUE (pumpMessagesUntil ([this] { return recorder.count ("long") == 1; }, waitBoundMs));
    EXPECT_EQ (recorder.events, (Strings { "started", "changed tap", "long tap" }));
    EXPECT_TRUE (recorder.states.back().longPressed);
    EXPECT_TRUE (recorder.states.back().isTouch());

    // The finger has not moved, so the gesture is still a tap; having been a long press is a
    // separate flag and does not replace the type.
    recogniser.pointerUp (finger.up (t0 + 1000));
    EXPECT_EQ (recorder.events, (Strings { "started", "changed tap", "long tap", "ended tap" }));
    EXPECT_TRUE (recorder.lastEnded().longPressed);
    EXPECT_TRUE (recorder.lastEnded().isSingleTap (1));
}

TEST_F (TouchGestureRecognizerTest, MovingPastTheTapThresholdCancelsTheLongPress)
{
    // The finger moves before the long press is due; past 5 mm it is no longer a tap.
    struct Case
    {
        double movementMm;
        bool longPress;
        const char* lastChange;
    };

    for (const auto& c : { Case { 4.0, true, "changed tap" }, Case { 6.0, false, "changed drag" } })
    {
        SCOPED_TRACE (c.movementMm);
        TouchGestureRecognizer recogniser (1);
        // Shortens the wait for touch, the input type of this finger, from the default 300 ms.
        recogniser.setPressTimeout (PointerEvent::touch, 40);
        GestureRecorder heard;
        recogniser.addListener (&heard);

        Finger finger (component, PointerEvent::touch, { 500, 400 }, t0);
        recogniser.pointerDown (finger.down());
        // 6 mm ends as a drag and not as a swipe, since a swipe needs more than 15 mm of path. No
        // messages are pumped here, so the moves alone bring about the last change.
        moveFinger (recogniser, finger, pixelsFor (c.movementMm), 0, 200, 4);
        EXPECT_EQ (heard.events.back(), c.lastChange);

        // The long-press timer stops itself when it fires.
        ASSERT_TRUE (pumpMessagesUntil ([&recogniser] { return ! recogniser.isTimerRunning(); }, waitBoundMs));
        EXPECT_EQ (heard.count ("long"), c.longPress ? 1 : 0);

        recogniser.pointerUp (finger.up (t0 + 400));
        EXPECT_EQ (heard.lastEnded().longPressed, c.longPress);
    }
}

TEST_F (TouchGestureRecognizerTest, WithTwoClicksASingleClickEndsAtTheTimeoutAndADoubleClickAtItsRelease)
{
    TouchGestureRecognizer recogniser (2);
    recogniser.setPressTimeout (60);
    recogniser.addListener (&recorder);

    const Finger first (component, PointerEvent::mouse, { 200, 150 }, t0);
    recogniser.pointerDown (first.down());
    // With a limit of two clicks the release settles nothing. The tap is reported once the timeout
    // has passed without another press, so the change and the end arrive together from the message
    // loop.
    recogniser.pointerUp (first.up (t0 + 80));
    EXPECT_EQ (recorder.events, (Strings { "started" })) << "a second click may still come";
    ASSERT_TRUE (pumpMessagesUntil ([this] { return recorder.count ("ended") == 1; }, waitBoundMs));
    EXPECT_EQ (recorder.events, (Strings { "started", "changed tap", "ended tap" }));
    EXPECT_TRUE (recorder.lastEnded().isSingleTap (1));

    // A second press within the window and 5 mm away makes a double tap, ended at its release.
    const Finger second (component, PointerEvent::touch, { 600, 150 }, t0 + 1000);
    const Finger third (component, PointerEvent::touch, { 600 + pixelsFor (5.0), 150 }, t0 + 1250);
    // No messages are pumped between these four calls, so the timeout of the first tap cannot end
    // it before the second press arrives. The total of two ended gestures counts the mouse click
    // above and this double tap.
    recogniser.pointerDown (second.down());
    recogniser.pointerUp (second.up (t0 + 1080));
    recogniser.pointerDown (third.down());
    recogniser.pointerUp (third.up (t0 + 1330));
    EXPECT_EQ (recorder.count ("ended"), 2);
    EXPECT_TRUE (recorder.lastEnded().isDoubleTap (1));
    EXPECT_EQ (recorder.lastEnded().clickCount, 2);
}

// Place and time would suit a double click: the touch comes 50 ms after the mouse release at the
// same point. The differing input types must keep them apart.
TEST_F (TouchGestureRecognizerTest, AMousePressThenATouchAtOnePlaceAreTwoGestures)
{
    TouchGestureRecognizer recogniser (2);
    recogniser.setPressTimeout (40);
    recogniser.addListener (&recorder);

    const Finger mouse (component, PointerEvent::mouse, { 300, 300 }, t0);
    const Finger touch (component, PointerEvent::touch, { 300, 300 }, t0 + 100);
    recogniser.pointerDown (mouse.down());
    recogniser.pointerUp (mouse.up (t0 + 50));
    recogniser.pointerDown (touch.down());
    recogniser.pointerUp (touch.up (t0 + 150));
    EXPECT_EQ (recorder.count ("started"), 2);

    ASSERT_TRUE (pumpMessagesUntil ([this] { return recorder.count ("ended") == 2; }, waitBoundMs));
    // Both ended gestures are checked, since lastEnded() would show just the later one. A click
    // count of 2 in either would mean that the presses were joined.
    for (size_t i = 0; i < recorder.events.size(); ++i)
    {
        if (recorder.events[i] == "ended tap")
        {
            EXPECT_EQ (recorder.states[i].clickCount, 1);
        }
    }
}

TEST_F (TouchGestureRecognizerTest, FingersTappingTogetherAreOneTapWithTheirFingerCount)
{
    struct Case
    {
        const char* name;
        int taps;
    };

    for (const auto c : { Case { "two fingers tapping once", 1 }, Case { "two fingers tapping twice", 2 } })
    {
        SCOPED_TRACE (c.name);
        TouchGestureRecognizer recogniser (2);
        recogniser.setPressTimeout (60);
        GestureRecorder heard;
        recogniser.addListener (&heard);

        // The points are 20 mm apart, so the recogniser follows each finger as a click sequence of
        // its own and has to join the two into one gesture.
        const juce::Point<int> pointA { 400, 300 }, pointB { 400 + pixelsFor (20.0), 300 };

        for (int i = 0; i < c.taps; ++i)
        {
            // The second round starts at t0 + 150, 110 ms after the first finger was lifted at t0
            // + 40. The fingers overlap in each round: both are down from 5 to 40 ms.
            const auto start = t0 + 150 * i;
            const Finger a (component, PointerEvent::touch, pointA, start, 0);
            const Finger b (component, PointerEvent::touch, pointB, start + 5, 1);
            recogniser.pointerDown (a.down());
            recogniser.pointerDown (b.down());
            recogniser.pointerUp (a.up (start + 40));
            recogniser.pointerUp (b.up (start + 45));
        }

        ASSERT_TRUE (pumpMessagesUntil ([&heard] { return heard.count ("ended") > 0; }, waitBoundMs));
        // The wait above stops at the first end. Delivering what is still queued gives a wrong
        // second end the chance to show up before the count is checked.
        ASSERT_TRUE (gesture_test::deliverPostedMessages());
        EXPECT_EQ (heard.count ("ended"), 1) << "one gesture, not one per finger";
        // Also 2 when tapping twice: the second press of a finger continues its sequence instead
        // of starting a third and fourth.
        EXPECT_EQ (heard.count ("started"), 2) << "each finger starts a click sequence";
        EXPECT_EQ (heard.count ("long"), 0);
        const auto ended = heard.lastEnded();
        EXPECT_EQ (ended.touchCount, 2);
        EXPECT_EQ (ended.clickCount, c.taps);
        EXPECT_TRUE (c.taps == 1 ? ended.isSingleTap (2) : ended.isDoubleTap (2));
        // Two fingers tapping once also produce two presses in quick succession, which must not
        // pass for one finger tapping twice.
        EXPECT_FALSE (ended.isDoubleTap (1));
    }
}

TEST_F (TouchGestureRecognizerTest, SwipesAreFarAndFastAndDragsAreNot)
{
    // One finger, path and duration; horizontal swipes need 200 mm/s, vertical ones 100 mm/s,
    // and both more than 15 mm of path (fully at 30 mm).
    struct Case
    {
        const char* name;
        double dxMm, dyMm;
        int durationMs;
        int type;
        int direction;
    };

    // The same 40 mm in 0.3 s is about 133 mm/s: enough for a swipe up, too slow for one to the
    // right. The last case is fast, 12 mm in 0.02 s being 600 mm/s, but its path is too short.
    const Case cases[] = {
        { "40 mm right in 0.2 s", 40.0, 0.0, 200, TouchGestureRecognizer::swipe, TouchGestureRecognizer::right },
        { "40 mm right in 2 s", 40.0, 0.0, 2000, TouchGestureRecognizer::drag, TouchGestureRecognizer::right },
        { "40 mm left in 0.2 s", -40.0, 0.0, 200, TouchGestureRecognizer::swipe, TouchGestureRecognizer::left },
        { "40 mm up in 0.3 s", 0.0, -40.0, 300, TouchGestureRecognizer::swipe, TouchGestureRecognizer::up },
        { "40 mm right in 0.3 s", 40.0, 0.0, 300, TouchGestureRecognizer::drag, TouchGestureRecognizer::right },
        { "40 mm down in 2 s", 0.0, 40.0, 2000, TouchGestureRecognizer::drag, TouchGestureRecognizer::down },
        { "12 mm right in 0.02 s", 12.0, 0.0, 20, TouchGestureRecognizer::drag, TouchGestureRecognizer::right },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TouchGestureRecognizer recogniser (1);
        GestureRecorder heard;
        recogniser.addListener (&heard);

        Finger finger (component, PointerEvent::touch, { 800, 450 }, t0);
        recogniser.pointerDown (finger.down());
        moveFinger (recogniser, finger, pixelsFor (c.dxMm), pixelsFor (c.dyMm), c.durationMs, 10);

        const auto state = recogniser.getGestureState();
        EXPECT_EQ (state.type, c.type);
        EXPECT_EQ (recogniser.getSwipeDirection(), c.direction);
        // Holds for the swipe cases too: a swipe counts as a single-touch drag, so callers that
        // need to tell them apart have to look at the type.
        EXPECT_TRUE (state.isSingleTouchDrag());
        // Each path runs along one axis, with the other distance 0, so exactly one of the two
        // direction checks is true.
        EXPECT_EQ (recogniser.isHorizontalDirection(), c.dxMm != 0.0);
        EXPECT_EQ (recogniser.isVerticalDirection(), c.dyMm != 0.0);
        EXPECT_EQ (state.currentPosition, finger.latest);
        EXPECT_GT (recogniser.getGestureDuration().inMilliseconds(), 0);

        // The release comes 10 ms after the last move and at the same point; the type found while
        // moving must survive it.
        recogniser.pointerUp (finger.up (t0 + c.durationMs + 10));
        EXPECT_EQ (heard.lastEnded().type, c.type);
        EXPECT_EQ (heard.lastEnded().touchCount, 1);
    }
}

TEST_F (TouchGestureRecognizerTest, TwoFingersSpreadingOrClosingPinchAndMovingAlongDoNot)
{
    // Two fingers 100 pixels apart (further than the click distance, so two sequences) each
    // move 10 mm (or 20 mm) in 0.4 s. The pinch scale compares their distance now and at the start, each
    // plus one pixel, so the expected scale follows from the end points.
    struct Case
    {
        const char* name;
        juce::Point<int> startA, startB;
        // Start points are in pixels but moves in millimetres; pixelsFor converts them below, so
        // the gestures keep their physical size whatever the screen density.
        juce::Point<int> moveA, moveB; // in millimetres
        int type;
        // Compared for pinches alone; in the drag rows it has no effect.
        int axis;
    };

    // Cut to whole pixels: the diagonal start is 141.42 pixels apart and counts as 141. The scale
    // is compared to within 1e-9, so the distance has to be taken in whole pixels here.
    const auto apart = [] (juce::Point<int> a, juce::Point<int> b) { return static_cast<int> (a.getDistanceFrom (b)); };
    const Case cases[] = {
        { "spreading horizontally", { 700, 400 }, { 800, 400 }, { -10, 0 }, { 10, 0 }, TouchGestureRecognizer::pinch,
          TouchGestureRecognizer::horizontalAxis },
        { "closing horizontally", { 650, 400 }, { 850, 400 }, { 10, 0 }, { -10, 0 }, TouchGestureRecognizer::pinch,
          TouchGestureRecognizer::horizontalAxis },
        { "spreading vertically", { 700, 300 }, { 700, 400 }, { 0, -10 }, { 0, 10 }, TouchGestureRecognizer::pinch,
          TouchGestureRecognizer::verticalAxis },
        // Moving sideways to the line between them, the fingers spread more slowly than they
        // move, so the pinch needs a longer way to outvote the undecided start.
        { "spreading diagonally", { 700, 300 }, { 800, 400 }, { -20, 0 }, { 0, 20 }, TouchGestureRecognizer::pinch,
          TouchGestureRecognizer::mixedAxis },
        { "both right", { 700, 400 }, { 800, 400 }, { 10, 0 }, { 10, 0 }, TouchGestureRecognizer::drag,
          TouchGestureRecognizer::mixedAxis },
        { "both down", { 700, 400 }, { 800, 400 }, { 0, 10 }, { 0, 10 }, TouchGestureRecognizer::drag,
          TouchGestureRecognizer::mixedAxis },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TouchGestureRecognizer recogniser (1);
        GestureRecorder heard;
        recogniser.addListener (&heard);

        Finger a (component, PointerEvent::touch, c.startA, t0, 0);
        Finger b (component, PointerEvent::touch, c.startB, t0 + 2, 1);
        recogniser.pointerDown (a.down());
        recogniser.pointerDown (b.down());

        const auto endA = c.startA + juce::Point<int> (pixelsFor (c.moveA.x), pixelsFor (c.moveA.y));
        const auto endB = c.startB + juce::Point<int> (pixelsFor (c.moveB.x), pixelsFor (c.moveB.y));
        const int steps = 8;

        for (int i = 1; i <= steps; ++i)
        {
            // Eight steps of 50 ms, from t0 + 60 to t0 + 410, with the second finger following 1
            // ms after the first.
            const auto time = t0 + 10 + 400 * i / steps;
            // After this call one finger is a step ahead of the other, so even fingers moving
            // along together briefly change their distance. That must not be reported as a pinch,
            // which is why the check below searches the whole record and not just the final state.
            recogniser.pointerDrag (a.dragTo (c.startA + (endA - c.startA) * i / steps, time));
            recogniser.pointerDrag (b.dragTo (c.startB + (endB - c.startB) * i / steps, time + 1));
        }

        const auto state = recogniser.getGestureState();
        EXPECT_EQ (state.type, c.type);
        EXPECT_EQ (state.touchCount, 2);
        EXPECT_EQ (recogniser.getTrackedSources().size(), 2u);
        EXPECT_EQ (heard.count ("changed pinch") > 0, c.type == TouchGestureRecognizer::pinch) << "never a pinch when moving along";

        if (c.type == TouchGestureRecognizer::pinch)
        {
            // If 10 mm were 40 pixels, fingers spreading from 100 pixels apart would end at 180,
            // giving 181 / 101, or about 1.79. The last step reaches endA and endB exactly, so
            // they can be used here.
            const auto expectedScale = (1.0 + apart (endA, endB)) / (1.0 + apart (c.startA, c.startB));
            EXPECT_NEAR (recogniser.getPinchScale(), expectedScale, 1e-9);
            EXPECT_EQ (recogniser.getPinchAxis(), c.axis);
            EXPECT_EQ (recogniser.getSwipeDirection(), TouchGestureRecognizer::noDirection);
        }
        else
        {
            EXPECT_DOUBLE_EQ (recogniser.getPinchScale(), 1.0);
        }

        // Lifting one finger keeps the gesture open; it ends with the last finger and still
        // reports both touches.
        recogniser.pointerUp (a.up (t0 + 500));
        EXPECT_EQ (heard.count ("ended"), 0) << "one finger is still down";
        recogniser.pointerUp (b.up (t0 + 510));
        EXPECT_EQ (heard.count ("ended"), 1);
        EXPECT_EQ (heard.lastEnded().touchCount, 2);
    }
}

TEST_F (TouchGestureRecognizerTest, GestureStateIsInScreenCoordinatesUnlessAComponentIsGiven)
{
    TouchGestureRecognizer recogniser (1);
    component.setBounds (100, 50, 400, 300);
    juce::Component child;
    child.setBounds (20, 30, 100, 100);
    component.addAndMakeVisible (child);

    Finger finger (component, PointerEvent::pen, { 200, 150 }, t0);
    recogniser.pointerDown (finger.down());
    recogniser.pointerDrag (finger.dragTo ({ 260, 170 }, t0 + 300));

    const auto onScreen = recogniser.getGestureState();
    EXPECT_EQ (onScreen.startPosition, juce::Point<int> (200, 150));
    EXPECT_EQ (onScreen.currentPosition, juce::Point<int> (260, 170));
    EXPECT_EQ (onScreen.inputType, PointerEvent::pen);

    // The child's origin on the screen is (100 + 20, 50 + 30) = (120, 80), so the start (200, 150)
    // becomes (80, 70) and the current position (260, 170) becomes (140, 90).
    const auto inChild = recogniser.getGestureState (&child);
    EXPECT_EQ (inChild.startPosition, juce::Point<int> (80, 70));
    EXPECT_EQ (inChild.currentPosition, juce::Point<int> (140, 90));
    recogniser.pointerUp (finger.up (t0 + 320));
}

TEST_F (TouchGestureRecognizerTest, EventsFromTheFrameworksDispatchAreRecognised)
{
    // A real window: the framework's peer turns raw input into mouse events for the recogniser,
    // which listens to the window and all its children. The Linux peer knows mouse and pen.
    juce::Component window;
    juce::Component child;
    window.setBounds (40, 40, 600, 400);
    child.setBounds (100, 100, 300, 200);
    window.addAndMakeVisible (child);
    window.addToDesktop (0);
    window.setVisible (true);
    // The peer can take input once the window is really on the screen, which may need several
    // rounds of the message loop.
    ASSERT_TRUE (pumpMessagesUntil ([&window] { return window.isShowing() && window.getPeer() != nullptr; }, waitBoundMs));

    TouchGestureRecognizer recogniser (1);
    recogniser.addListener (&recorder);
    window.addMouseListener (&recogniser, true);

    auto* peer = window.getPeer();
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    // There is no separate press or release event: the peer derives them from the modifiers. Going
    // from no button to the left one is a press, and going back is a release. Positions are
    // relative to the window.
    const auto send = [peer] (juce::MouseInputSource::InputSourceType type, juce::Point<float> position, juce::ModifierKeys mods,
                              juce::int64 timeMs)
    { peer->handleMouseEvent (type, position, mods, 1.0f, juce::MouseInputSource::defaultOrientation, timeMs); };

    // A mouse click on the child.
    send (juce::MouseInputSource::InputSourceType::mouse, { 150.0f, 150.0f }, left, t0);
    send (juce::MouseInputSource::InputSourceType::mouse, { 150.0f, 150.0f }, {}, t0 + 60);
    ASSERT_EQ (recorder.events, (Strings { "started", "changed tap", "ended tap" }));
    EXPECT_TRUE (recorder.lastEnded().isMouse());
    // The point (150, 150) lies inside the child, so the gesture names the child although the
    // listener was added to the window.
    EXPECT_EQ (recorder.lastEnded().component.getComponent(), &child);
    EXPECT_EQ (recorder.lastEnded().startPosition, window.localPointToGlobal (juce::Point<int> (150, 150)));

    // A fast pen stroke of 60 mm to the right.
    recorder.events.clear();
    // 60 mm in 6 steps of 30 ms is about 333 mm/s, well above the 200 mm/s and 30 mm of a full
    // horizontal swipe.
    const auto strokePx = static_cast<float> (millimetresToPixels (60.0));
    // The pen first hovers at the starting point without a button, then presses there 10 ms later.
    send (juce::MouseInputSource::InputSourceType::pen, { 120.0f, 200.0f }, {}, t0 + 1000);
    send (juce::MouseInputSource::InputSourceType::pen, { 120.0f, 200.0f }, left, t0 + 1010);
    for (int i = 1; i <= 6; ++i)
        send (juce::MouseInputSource::InputSourceType::pen, { 120.0f + strokePx * static_cast<float> (i) / 6.0f, 200.0f }, left,
              t0 + 1010 + 30 * i);
    send (juce::MouseInputSource::InputSourceType::pen, { 120.0f + strokePx, 200.0f }, {}, t0 + 1200);
    // The window keeps a plain pointer to its listener, and the recogniser, declared later, is
    // destroyed before the window.
    window.removeMouseListener (&recogniser);

    // How many changes a stroke reports is left open; a start, one change and an end are the least
    // it can have.
    ASSERT_GE (recorder.events.size(), 3u);
    EXPECT_EQ (recorder.events.back(), "ended swipe");
    EXPECT_EQ (recorder.lastEnded().inputType, PointerEvent::pen);
    EXPECT_EQ (recorder.directions.back(), TouchGestureRecognizer::right);
}
