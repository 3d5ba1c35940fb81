/*
 * Drives the common gestures of a time-line view with simulated input and checks which time-line
 * calls come out. Input takes two ways: mouse and wheel events go to the view, and their results
 * are awaited by pumping messages, while touch fingers are fed straight to the recogniser with
 * explicit time stamps. The recorder keeps the calls, their times and the requested seek
 * positions; the test behaviour counts the phases of each gesture. The fixture's clock is shared
 * by the touch helpers and has to move forward between events, since the gestures are told apart
 * by time as well as by distance.
 */
#include "TemporaryLoopTestSupport.h"

#include "features/mainview/CommonTouchGestures.h"

#include <stdexcept>

using namespace temporary_loop_test;
using gesture_test::Finger;
using gesture_test::pixelsFor;
using lirado::test::pumpMessagesUntil;
using velmora::PointerEvent;
using velmora::TouchGestureRecognizer;
using juce::RelativeTime;

namespace mv = velmora::Lirado::Features::MainView;

namespace
{
/** Counts the phases, snaps tapped times to half seconds and throws on request. */
struct TestBehaviour : mv::CommonTouchGestures::CustomBehaviour
{
    void onLongPressed (TouchGestureRecognizer&) override { ++longPresses; }

    void onGestureEnded (TouchGestureRecognizer& recognizer) override
    {
        // Stored before the possible throw, so the state is recorded even when this handler fails.
        endedStates.push_back (recognizer.getGestureState());
        endedDirections.push_back (recognizer.getSwipeDirection());

        if (throwOnEnded)
            throw std::runtime_error ("ended");
    }

    void onGestureFinished (TouchGestureRecognizer&) override
    {
        // Counted before the possible throw, so a test can tell that the finishing step ran even
        // if it failed.
        ++finished;

        if (throwOnFinished)
            throw std::runtime_error ("finished");
    }

    // Doubles, rounds and halves: 16.04 s becomes 32.08, then 32, then 16.0 s.
    RelativeTime snapTime (RelativeTime time) override { return RelativeTime (std::round (time.inSeconds() * 2.0) / 2.0); }

    int longPresses = 0;
    int finished = 0;
    bool throwOnEnded = false;
    bool throwOnFinished = false;
    std::vector<TouchGestureRecognizer::GestureState> endedStates;
    std::vector<int> endedDirections;
};

/** A 1920 x 400 time-line view (8 .. 24 s, 120 px per second) at y 100 of the window, with the
    common gestures of a view that handles double taps. */
struct CommonTouchGestures : WindowFixture
{
    // Builds on the window of the base fixture, which therefore has to be set up first. At 120 px
    // per second from 8 s, x 480 stands for 12 s and x 960 for 16 s.
    void SetUp() override
    {
        WindowFixture::SetUp();
        view.setBounds (0, 100, 1920, 400);
        context.mainWindow.addAndMakeVisible (view);
        gestures = std::make_unique<mv::CommonTouchGestures> (context, view, 2);
        gestures->setCalls (recorder.makeCalls());
        // The behaviour is a member of the fixture and is passed by address, so it has to outlive
        // the gestures.
        gestures->setCustomBehaviour (&behaviour, false);
        // Swipe lengths are given in millimetres and converted to pixels. On a display with
        // another dpi those distances would be wrong, so the set-up stops here.
        ASSERT_NEAR (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->dpi, gesture_test::nominalDpi, 0.1);
    }

    void TearDown() override
    {
        // The gestures were built on the context and the view, so they go before the base fixture
        // takes its window down.
        gestures = nullptr;
        WindowFixture::TearDown();
    }

    TouchGestureRecognizer& recognizer() { return gestures->getRecognizer(); }

    /** The screen point of a point of the view. */
    juce::Point<int> screen (int x, int y = 200) const { return view.localPointToGlobal (juce::Point<int> (x, y)); }

    /** Moves the fingers together in `steps` steps by (dx, dy) pixels each (b by (dxB, dyB)) over `durationMs`. */
    void move (std::vector<Finger*> fingers, std::vector<juce::Point<int>> deltas, int durationMs, int steps)
    {
        // Start points are fixed before the first step, and each step is computed from them.
        // Rounding therefore does not add up: the delta is multiplied by i before the division, so
        // the last step lands exactly on the full distance.
        std::vector<juce::Point<int>> from;

        for (auto* finger : fingers)
            from.push_back (finger->latest);

        for (int i = 1; i <= steps; ++i)
        {
            // Moves the shared clock on, so after the call it stands at the end of the movement
            // and the release can be timed from there. The division is a whole-number one, so
            // durationMs should be a multiple of steps.
            now += durationMs / steps;

            // Each further finger reports one millisecond after the one before it, as separate
            // touch events would.
            for (size_t f = 0; f < fingers.size(); ++f)
                recognizer().pointerDrag (fingers[f]->dragTo (from[f] + deltas[f] * i / steps, now + static_cast<juce::int64> (f)));
        }
    }

    /** Presses a touch and waits for the long press. */
    bool longPress (Finger& finger)
    {
        // Leaves the finger down, so the caller can go on dragging and has to release it. The wait
        // looks for a count above zero, so a second long press in the same test needs the counter
        // reset first. Returns false if the time limit passes.
        recognizer().pointerDown (finger.down());
        return pumpMessagesUntil ([this] { return behaviour.longPresses > 0; }, boundMs);
    }

    static double seconds (int x) { return timeAtX (x); }

    // Members are destroyed in reverse order, so even without TearDown the gestures would go
    // before the behaviour and the view they refer to.
    TimelineView view { context.model };
    juce::Component child;
    TestBehaviour behaviour;
    std::unique_ptr<mv::CommonTouchGestures> gestures;
    juce::int64 now = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F (CommonTouchGestures, ATapMovesThePlayPositionOnlyWhilePlaying)
{
    auto& engineState = file().engineState;
    engineState.setPlaying (true);
    click (view, { 965, 200 }); // 16.04 s, snapped to 16 s
    // The click is handled through the message loop, so the result is awaited and not read right
    // after the call.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return behaviour.finished == 1; }, boundMs));
    ASSERT_EQ (recorder.log, std::vector<std::string> { "setPosition" });
    EXPECT_DOUBLE_EQ (recorder.times.back(), 16.0);

    engineState.setPlaying (false);
    click (view, { 500, 200 });
    // Waits for the gesture to finish before checking that nothing was called; checking earlier
    // would pass even if the call were still to come.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return behaviour.finished == 2; }, boundMs));
    EXPECT_EQ (recorder.log.size(), 1u) << "a tap while stopped does nothing";
}

TEST_F (CommonTouchGestures, ALongPressScrubsAndTheReleaseRestoresPlayback)
{
    auto& engineState = file().engineState;
    // Shortens the press time to 100 ms so that the test does not have to wait for the normal long
    // press.
    recognizer().setPressTimeout (100);

    for (const bool playing : { false, true })
    {
        SCOPED_TRACE (playing ? "while playing" : "while stopped");
        // longPress waits for a count above zero, so without this reset the second pass would
        // return before its own press was recognised.
        behaviour.longPresses = 0;
        engineState.setPlaying (playing);
        // Starts away from the pressed point, which lies at 8 + 600 / 120 = 13 s, so a seek is
        // really needed.
        engineState.setPlayPosition (RelativeTime (8.0));
        Finger finger (view, PointerEvent::touch, screen (600), now);
        ASSERT_TRUE (longPress (finger));

        // True in both passes: scrubbing starts playback even when it was stopped, and the release
        // below brings back the earlier state.
        EXPECT_TRUE (engineState.isPlaying());
        EXPECT_TRUE (engineState.isScrubbing());
        ASSERT_FALSE (recorder.requested.empty()) << "the first seek happens at once";
        EXPECT_NEAR (recorder.requested.back(), seconds (600), 1e-9);

        now += 1000;
        recognizer().pointerUp (finger.up (now));
        EXPECT_FALSE (engineState.isScrubbing());
        EXPECT_EQ (engineState.isPlaying(), playing);
        EXPECT_EQ (recorder.count ("setPosition"), 0) << "the end of a scrub is no tap";
        // Puts a second between the release and the next press, so that the two passes stay
        // separate gestures.
        now += 1000;
    }
}

TEST_F (CommonTouchGestures, ScrubbingStaysInsideTheViewAndBeforeItsEnd)
{
    recognizer().setPressTimeout (100);
    // x 1800 is 23 s, one second before the visible end.
    Finger finger (view, PointerEvent::touch, screen (1800), now);
    ASSERT_TRUE (longPress (finger));

    // Ends at x 2500, beyond the 1920 px of the view. Unlimited, that would be about 28.8 s; the
    // request stops at 24 - 0.01 = 23.99 s.
    move ({ &finger }, { { 700, 0 } }, 100, 5); // far right of the view
    ASSERT_FALSE (recorder.requested.empty());
    EXPECT_NEAR (recorder.requested.back(), 23.99, 1e-9) << "0.01 s before the visible end";
    // The recorder only notes the request, so the test moves the play position itself, as the
    // engine would after a seek.
    file().engineState.setPlayPosition (RelativeTime (recorder.requested.back()));

    // Goes from x 2500 to x -400, which would be a time before the view starts; the request stops
    // at 8 s.
    move ({ &finger }, { { -2900, 0 } }, 100, 5); // far left of the view
    EXPECT_NEAR (recorder.requested.back(), 8.0, 1e-9);

    // Checks each request made on the way, not just the last one of each drag.
    for (const auto t : recorder.requested)
    {
        EXPECT_GE (t, 8.0);
        EXPECT_LE (t, 23.99 + 1e-9);
    }

    recognizer().pointerUp (finger.up (now + 50));
}

TEST_F (CommonTouchGestures, SmallMovesAndMovesInsideTheThrottleAreDropped)
{
    recognizer().setPressTimeout (100);
    auto& engineState = file().engineState;
    Finger finger (view, PointerEvent::touch, screen (600), now);
    ASSERT_TRUE (longPress (finger));

    // Goes from x 600 to x 700, which is 8 + 700 / 120, about 13.83 s.
    move ({ &finger }, { { 100, 0 } }, 50, 2); // past the tap distance: a drag
    ASSERT_NEAR (recorder.requested.back(), seconds (700), 1e-9);
    // Baseline for the checks below, which count how many further seeks each move adds.
    const auto requests = recorder.requested.size();
    engineState.setPlayPosition (RelativeTime (seconds (700))); // the engine got there

    move ({ &finger }, { { 2, 0 } }, 20, 1); // 2 px: under the 3 px step
    EXPECT_EQ (recorder.requested.size(), requests);

    // The dropped 2 px are not lost: the finger is now at x 712, and the request follows its
    // position and not the distance of this one move.
    move ({ &finger }, { { 10, 0 } }, 20, 1);
    ASSERT_EQ (recorder.requested.size(), requests + 1);
    EXPECT_NEAR (recorder.requested.back(), seconds (712), 1e-9);

    // Blocks of 10 s: one seek per 20 s at most.
    recorder.blockTime = RelativeTime (10.0);
    // Four steps of 50 px each are far above the 3 px limit, so it is the time limit alone that
    // holds these seeks back.
    move ({ &finger }, { { 200, 0 } }, 40, 4);
    EXPECT_EQ (recorder.requested.size(), requests + 1);

    recognizer().pointerUp (finger.up (now + 50));
}

TEST_F (CommonTouchGestures, DoubleTapsToggleOrEndTheTemporaryLoop)
{
    // The framework takes the keyboard modifiers of mouse events from its global state.
    const auto doubleClick = [this] (int x, juce::ModifierKeys keys) {
        juce::ModifierKeys::currentModifiers = keys;
        const auto mods = keys.withFlags (juce::ModifierKeys::leftButtonModifier);
        // Press, release, press, release with gaps of 40, 60 and 40 ms. The events with the button
        // flag are the presses; those without it are the releases.
        press (view, { x, 200 }, mods);
        send (view, { x, 200 }, keys, 40);
        send (view, { x, 200 }, mods, 60);
        send (view, { x, 200 }, keys, 40);
        // Cleared again because the state is global: a leftover alt key would change the meaning
        // of later clicks.
        juce::ModifierKeys::currentModifiers = {};
    };

    doubleClick (480, {});
    ASSERT_TRUE (pumpMessagesUntil ([this] { return behaviour.finished == 1; }, boundMs));
    ASSERT_EQ (recorder.log, std::vector<std::string> { "toggleTemporaryLoop" });
    EXPECT_NEAR (recorder.times.back(), 12.0, 1e-9);

    doubleClick (480, juce::ModifierKeys (juce::ModifierKeys::altModifier));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return behaviour.finished == 2; }, boundMs));
    EXPECT_EQ (recorder.log.back(), "endTemporaryLoop");
    // Still one from the first double click, so with alt held the loop is ended and not toggled as
    // well.
    EXPECT_EQ (recorder.count ("toggleTemporaryLoop"), 1);

}

TEST_F (CommonTouchGestures, ADoubleTapWithTwoFingersEndsTheTemporaryLoop)
{
    // Two fingers 20 mm apart tap twice, the second finger a few milliseconds behind the first.
    const auto a = screen (480), b = screen (480 + pixelsFor (20.0));

    // The second tap starts 150 ms after the first, and its first finger goes down 90 ms after the
    // last finger of the first tap was lifted.
    for (const auto start : { now, now + 150 })
    {
        // The last argument numbers the touch, so the recogniser can tell the two fingers apart.
        const Finger first (view, PointerEvent::touch, a, start, 0);
        const Finger second (view, PointerEvent::touch, b, start + 5, 1);
        recognizer().pointerDown (first.down());
        recognizer().pointerDown (second.down());
        recognizer().pointerUp (first.up (start + 50));
        recognizer().pointerUp (second.up (start + 60));
    }

    ASSERT_TRUE (pumpMessagesUntil ([this] { return behaviour.finished > 0; }, boundMs));
    // The wait above stops at the first finished gesture. Delivering what is still queued gives a
    // second, unwanted one the chance to show up in the count below.
    ASSERT_TRUE (gesture_test::deliverPostedMessages());
    EXPECT_EQ (behaviour.finished, 1) << "one gesture, not one per finger";
    ASSERT_EQ (behaviour.endedStates.size(), 1u);
    EXPECT_TRUE (behaviour.endedStates.back().isDoubleTap (2));
    EXPECT_EQ (recorder.count ("endTemporaryLoop"), 1);
    EXPECT_EQ (recorder.count ("toggleTemporaryLoop"), 0);
    EXPECT_EQ (recorder.log, std::vector<std::string> { "endTemporaryLoop" });
}

TEST_F (CommonTouchGestures, SwipesAndPinchesStepTheLoopOrTheStepSize)
{
    struct Case
    {
        const char* name;
        int fingers;
        juce::Point<int> startA, startB; // view coordinates
        juce::Point<double> moveA, moveB; // millimetres
        int durationMs;
        std::string call;
        double time; // seconds; negative: no time given
    };

    // One finger moves loop 0, forward to the left and backward to the right. Two fingers both log
    // forward, but pick 2 to the left and 1 to the right. Spreading and closing work around x 750,
    // the middle of both start pairs, which is 8 + 750 / 120 = 14.25 s. One-finger vertical swipes
    // expect the time 0.
    const Case cases[] = {
        { "one finger up", 1, { 960, 320 }, {}, { 0, -40 }, {}, 300, "increaseStepSize refit", 0.0 },
        { "one finger down", 1, { 960, 20 }, {}, { 0, 40 }, {}, 300, "decreaseStepSize refit", 0.0 },
        { "one finger left", 1, { 960, 200 }, {}, { -40, 0 }, {}, 200, "stepLoop 0 forward", -1.0 },
        { "one finger right", 1, { 960, 200 }, {}, { 40, 0 }, {}, 200, "stepLoop 0 backward", -1.0 },
        { "two fingers spreading", 2, { 700, 200 }, { 800, 200 }, { -10, 0 }, { 10, 0 }, 400, "increaseStepSize refit", seconds (750) },
        { "two fingers closing", 2, { 650, 200 }, { 850, 200 }, { 10, 0 }, { -10, 0 }, 400, "decreaseStepSize refit", seconds (750) },
        { "two fingers left", 2, { 1200, 200 }, { 1300, 200 }, { -40, 0 }, { -40, 0 }, 200, "stepLoop 2 forward", -1.0 },
        { "two fingers right", 2, { 600, 200 }, { 700, 200 }, { 40, 0 }, { 40, 0 }, 200, "stepLoop 1 forward", -1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        recorder.log.clear();
        recorder.times.clear();
        // Keeps the cases two seconds apart, so that a gesture is not joined to the one before it.
        now += 2000;

        Finger a (view, PointerEvent::touch, screen (c.startA.x, c.startA.y), now, 0);
        // Built in each case but pressed, moved and lifted just in the two-finger ones.
        Finger b (view, PointerEvent::touch, screen (c.startB.x, c.startB.y), now + 2, 1);
        const auto pixels = [] (juce::Point<double> mm) { return juce::Point<int> (pixelsFor (mm.x), pixelsFor (mm.y)); };

        recognizer().pointerDown (a.down());

        if (c.fingers == 2)
        {
            recognizer().pointerDown (b.down());
            move ({ &a, &b }, { pixels (c.moveA), pixels (c.moveB) }, c.durationMs, 10);
        }
        else
        {
            move ({ &a }, { pixels (c.moveA) }, c.durationMs, 10);
        }

        // The release follows 10 ms after the last move, so the fingers are still moving fast when
        // they leave. A longer rest could end the movement before the release.
        recognizer().pointerUp (a.up (now + 10));

        if (c.fingers == 2)
            recognizer().pointerUp (b.up (now + 12));

        ASSERT_FALSE (behaviour.endedStates.empty());
        EXPECT_EQ (behaviour.endedStates.back().touchCount, c.fingers);
        // Compares the whole log, so an additional call fails as well as a wrong one. Touch events
        // go straight to the recogniser, so no messages have to be pumped first.
        ASSERT_EQ (recorder.log, std::vector<std::string> { c.call });

        if (c.time >= 0.0)
        {
            // Allows two pixels, about 0.017 s, because the distances in millimetres are rounded
            // to whole pixels.
            EXPECT_NEAR (recorder.times.back(), c.time, 2.0 / 120.0);
        }
    }
}

TEST_F (CommonTouchGestures, ADragLockedVerticallyThatEndsHorizontallyDoesNotStep)
{
    Finger finger (view, PointerEvent::touch, screen (1200, 300), now);
    recognizer().pointerDown (finger.down());
    // The first 10 mm go upwards and lock the drag to axis 1. Later movement in the other
    // direction does not change that lock.
    move ({ &finger }, { { 0, -pixelsFor (10.0) } }, 60, 6);
    EXPECT_EQ (gestures->getDragAxis(), 1);

    move ({ &finger }, { { -pixelsFor (40.0), 0 } }, 200, 10);
    recognizer().pointerUp (finger.up (now + 10));

    ASSERT_FALSE (behaviour.endedStates.empty());
    // The recogniser still reports a swipe to the left, so it is the locked axis that keeps the
    // loop from stepping.
    EXPECT_TRUE (behaviour.endedStates.back().isSwipe());
    EXPECT_EQ (behaviour.endedDirections.back(), TouchGestureRecognizer::left);
    // front is safe to use here because the message is built only when the check fails, and then
    // the log is not empty.
    EXPECT_TRUE (recorder.log.empty()) << recorder.log.front();
}

TEST_F (CommonTouchGestures, MouseSwipesAreLeftToTheView)
{
    // A fast mouse drag to the left is a swipe, but only touches step the loop.
    press (view, { 1200, 200 });

    // Moves 150 px in 200 ms and ends at x 1050, the point where the button is released.
    for (int i = 1; i <= 10; ++i)
        send (view, { 1200 - 15 * i, 200 }, juce::ModifierKeys::leftButtonModifier, 20);

    release (view, { 1050, 200 });
    ASSERT_TRUE (pumpMessagesUntil ([this] { return behaviour.finished == 1; }, boundMs));
    // Shows that a swipe was recognised; without this, the empty log could also mean that the drag
    // was too slow.
    ASSERT_TRUE (behaviour.endedStates.back().isSwipe());
    EXPECT_TRUE (behaviour.endedStates.back().isMouse());
    EXPECT_TRUE (recorder.log.empty());
}

TEST_F (CommonTouchGestures, DisabledGesturesIgnoreTheMouseButNotTheWheel)
{
    // A tap moves the play position while playing, so the click below would be logged if the
    // gestures were enabled.
    file().engineState.setPlaying (true);
    gestures->setEnabled (false);
    click (view, { 965, 200 });
    // There is no event to wait for when nothing should happen, so the test gives a late call a
    // fixed half second to appear.
    lirado::test::pumpMessagesFor (500);
    EXPECT_EQ (behaviour.finished, 0);
    EXPECT_TRUE (recorder.log.empty());

    // Only the recogniser stops: the wheel still zooms.
    wheel (view, { 960, 200 }, 0.0f, -0.2f, 15);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! recorder.log.empty(); }, boundMs));
    EXPECT_EQ (recorder.log, std::vector<std::string> { "zoomInAt" });
    recorder.log.clear();

    gestures->setEnabled (true);
    // The same click now works, which shows that it was the disabled state that held the first one
    // back.
    click (view, { 965, 200 });
    ASSERT_TRUE (pumpMessagesUntil ([this] { return behaviour.finished == 1; }, boundMs));
    EXPECT_EQ (recorder.log, std::vector<std::string> { "setPosition" });
}

TEST_F (CommonTouchGestures, UnconnectedCallsAreLoggedAndDoNothing)
{
    struct Lines : juce::Logger
    {
        void logMessage (const juce::String& message) override { lines.add (message); }
        juce::StringArray lines;
    } logger;

    // JUCE does not take ownership of the logger. It is a local here, so it has to be detached
    // again before the function ends.
    juce::Logger::setCurrentLogger (&logger);
    const mv::TimelineCalls none;
    none.callStepLoop (mv::TimelineCalls::moveLoop, true);
    none.callSetSelectedLoopBounds (std::nullopt);
    // With nothing connected, the getter falls back to a time of zero, so callers can use the
    // result without checking first.
    EXPECT_EQ (none.callGetLastBlockProcessingTime(), RelativeTime());
    juce::Logger::setCurrentLogger (nullptr);

    // One line for each of the three calls, including the getter.
    EXPECT_EQ (logger.lines.size(), 3);
    EXPECT_TRUE (logger.lines[0].contains ("stepLoop"));
    EXPECT_TRUE (logger.lines[1].contains ("setSelectedLoopBounds"));
}

TEST_F (CommonTouchGestures, TheWheelStepsTheLoopOnceAndZoomsAtThePointer)
{
    // Ten horizontal events within 200 ms: one step backward.
    for (int i = 0; i < 10; ++i)
        wheel (view, { 900, 200 }, 0.05f, 0.01f, 15);

    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! recorder.log.empty(); }, boundMs));
    // The wait above ends with the first call; a further 300 ms would reveal a second step from
    // the remaining events.
    lirado::test::pumpMessagesFor (300);
    EXPECT_EQ (recorder.log, std::vector<std::string> { "stepLoop 0 backward" });

    // A net movement of 0.01 or less does nothing.
    recorder.log.clear();
    wheel (view, { 900, 200 }, 0.05f, 0.0f, 15);
    // The two events are added up before they are judged: 0.05 - 0.045 leaves 0.005, although each
    // one alone is above the limit.
    wheel (view, { 900, 200 }, -0.045f, 0.0f, 15);
    lirado::test::pumpMessagesFor (400);
    EXPECT_TRUE (recorder.log.empty());

    // Vertical: zoom out (positive) or in (negative) at the wheel's x.
    struct Case
    {
        float deltaY;
        int x;
        const char* call;
    };

    // The points stand for 12, 20 and 16 s. The last case uses a small delta of 0.02, which is
    // still enough to zoom.
    for (const auto c : { Case { 0.2f, 480, "zoomOutAt" }, Case { -0.2f, 1440, "zoomInAt" }, Case { 0.02f, 960, "zoomOutAt" } })
    {
        recorder.log.clear();
        recorder.times.clear();
        wheel (view, { c.x, 200 }, 0.0f, c.deltaY, 15);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! recorder.log.empty(); }, boundMs));
        EXPECT_EQ (recorder.log, std::vector<std::string> { c.call });
        EXPECT_NEAR (recorder.times.back(), seconds (c.x), 1e-9);
    }
}

TEST_F (CommonTouchGestures, TheFinishingStepRunsEvenAfterAnException)
{
    behaviour.throwOnEnded = true;
    // Calls the handler directly, without any input, so the exception reaches the test and does
    // not pass through the message loop.
    EXPECT_THROW (gestures->gestureEnded (recognizer()), std::runtime_error);
    EXPECT_EQ (behaviour.finished, 1);

    behaviour.throwOnEnded = false;
    behaviour.throwOnFinished = true;
    // An exception from the finishing step is held back and does not reach the caller, unlike one
    // from the handling.
    EXPECT_NO_THROW (gestures->gestureEnded (recognizer()));
    EXPECT_EQ (behaviour.finished, 2);

    // Now both steps throw. The finishing step runs while the first exception is on its way out,
    // so its own must not escape as well.
    behaviour.throwOnEnded = true;
    EXPECT_THROW (gestures->gestureEnded (recognizer()), std::runtime_error) << "the handling's own exception still reaches the caller";
    EXPECT_EQ (behaviour.finished, 3);
}
