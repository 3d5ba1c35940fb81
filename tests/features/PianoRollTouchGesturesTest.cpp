/*
 * Drives the piano roll's gesture handling with synthetic mouse and touch events and checks what
 * comes out. The fixture's helpers build events from a finger, feed them straight into the
 * recognizer and advance a shared clock, so a test calls press, then move, then release. Effects
 * are read in three places: the list of recorded navigation calls, the view's drag state, and the
 * file's view and engine state. Long presses and single taps complete only while messages are
 * pumped, so those tests wait on a condition before they assert.
 */
#include "PianoRollTestSupport.h"

#include "GestureTestSupport.h"
#include "MessagePump.h"
#include "Screenshot.h"
#include "features/pianoroll/PianoRollTouchGestures.h"
#include "musictheory/Key.h"
#include "musictheory/PitchConversion.h"

namespace
{
using velmora::PointerEvent;
using velmora::Lirado::Features::PianoRoll::ZoomBoundsSpectrogramView;
using gesture_test::Finger;
using namespace pianoroll_test;
namespace MT = velmora::MusicTheory;

// Base press time in milliseconds; other event times are given as offsets from it or from a
// finger's own press time.
constexpr juce::int64 t0 = 100000;

/** The spectrogram view 800 x 480 px showing C4 .. C6: 20 px per semitone, note n centred at
    y = 480 - 20 (n - 60). */
struct PianoRollTouchGestures : gesture_test::GestureFixture
{
    // The song is opened before the view state is touched, because file() returns the model's
    // current file. Stored and preview ranges start out equal, so a later difference between them
    // comes from the test. The range runs from about 261.6 Hz to 1046.5 Hz, which is 24 semitones;
    // over a height of 480 px that gives the 20 px per semitone that rowOf relies on.
    PianoRollTouchGestures()
    {
        lirado::test::openTestSong (context.model);
        auto& viewState = file().viewState;
        const juce::Range<Frequency> range (Frequency (midiHz (60)), Frequency (midiHz (84)));
        viewState.spectrogramRange = range;
        viewState.spectrogramRangePreview = range;
        view.setBounds (0, 0, 800, 480);
        // Shortens the real wait for a long press, which the tests sit through while pumping
        // messages.
        gestures.getRecognizer().setPressTimeout (40);
    }

    velmora::Lirado::Model::File& file() { return context.model.getFile(); }
    velmora::TouchGestureRecognizer& recognizer() { return gestures.getRecognizer(); }
    // For example, note 66 lies at 480 - 20 * 6 = 360 and note 72 at 240; higher notes have
    // smaller y.
    static int rowOf (int note) { return 480 - 20 * (note - 60); }

    /** Moves `finger` by (dx, dy) in `steps` steps, 100 ms apart (slow: a drag, never a swipe). */
    void move (Finger& finger, int dx, int dy, int steps, juce::ModifierKeys extra = {})
    {
        // The start is taken once and each point is computed from it, multiplying before dividing.
        // Integer rounding therefore does not add up, and the last step lands exactly on the start
        // plus (dx, dy).
        const auto from = finger.latest;
        for (int i = 1; i <= steps; ++i)
        {
            auto event = finger.dragTo (from + juce::Point<int> (dx * i / steps, dy * i / steps), finger.pressTimeMs + 100 * i + elapsed);
            event.mods = event.mods.withFlags (extra.getRawFlags());
            recognizer().pointerDrag (event);
        }
        // Carries the clock over to the next move or the release, so that event times keep rising
        // when a test makes several moves in a row.
        elapsed += 100 * steps;
    }

    // Sends the pointer down with `extra` added to the finger's own modifier flags. It leaves
    // `elapsed` alone, so a test that presses a second finger after a move has to reset it first.
    void press (const Finger& finger, juce::ModifierKeys extra = {})
    {
        auto event = finger.down();
        event.mods = event.mods.withFlags (extra.getRawFlags());
        recognizer().pointerDown (event);
    }

    // Lifts the finger 50 ms after its last move, or 50 ms after the press if it never moved.
    void release (const Finger& finger) { recognizer().pointerUp (finger.up (finger.pressTimeMs + elapsed + 50)); }

    // The note now sounding as a preview, or 0 when there is none.
    int auditioned() { return file().engineState.getAuditionedNoteNumber(); }

    // Declaration order matters from here on: the view is built from the context, pool and
    // actions, and the gestures from the context, view and actions, so each must exist before its
    // user and is destroyed after it.
    timeline_test::TestContext context;
    juce::ThreadPool pool { 1 };
    // The callbacks inside capture the address of this object, so it is built in place and must
    // not be copied or moved.
    RecordedActions recorded;
    ZoomBoundsSpectrogramView view { context, pool, recorded.actions };
    velmora::Lirado::Features::PianoRoll::PianoRollTouchGestures gestures { context, view, recorded.actions, true, true, 2 };
    // Milliseconds of movement since the press, shared by whichever finger is in use.
    juce::int64 elapsed = 0;
};
} // namespace

TEST_F (PianoRollTouchGestures, ALongPressThenASlideUpAuditionsEachPitchSpelledInTheKey)
{
    file().analysis.key = MT::Key (MT::PitchClass::E, MT::KeyType::major);
    // Checks the precondition of the label tests below: the key must turn the flat spelling into a
    // sharp one.
    ASSERT_EQ (file().spellInKey (MT::PitchClass::GFlat), MT::PitchClass::FSharp);

    Finger finger (view, PointerEvent::touch, { 400, rowOf (66) }, t0);
    press (finger);
    EXPECT_EQ (auditioned(), 0) << "nothing before the long press";
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return auditioned() != 0; }, gesture_test::waitBoundMs));

    EXPECT_EQ (auditioned(), 66);
    auto& tooltip = gestures.getTooltip();
    EXPECT_TRUE (tooltip.isOnDesktop());
    EXPECT_EQ (tooltip.getText(), "F#") << "spelled in E major, not as Gb";
    EXPECT_TRUE (tooltip.isShowingBlackKey());
    // The label is 104 px wide and starts 51 px left of the finger, so its centre is at 349 + 52 =
    // 401. That is the 400 + 1 expected in the loop below.
    EXPECT_EQ (tooltip.getBounds(), juce::Rectangle<int> (400 - 51, rowOf (66) - 92, 104, 100)) << "the finger's size, above it";

    // Each move of 20 px is one semitone up, from y = 360 at note 66 to y = 260 at note 71. The
    // expected text comes from the same key spelling as the label, so the literal "B" after the
    // loop pins the result independently.
    for (int note = 67; note <= 71; ++note)
    {
        move (finger, 0, -20, 1);
        EXPECT_EQ (auditioned(), note);
        const auto expected = file().spellInKey (MT::midiNoteNumberToPitch (note).getPitchClass());
        EXPECT_EQ (tooltip.getText(), juce::String (expected.getName()));
        EXPECT_EQ (tooltip.getBounds().getCentreX(), 400 + 1);
    }
    EXPECT_EQ (tooltip.getText(), "B");
    EXPECT_FALSE (tooltip.isShowingBlackKey());

    // Sliding off the top of the view stops the sound and hides the label.
    move (finger, 0, -(rowOf (71) + 30), 2);
    // From y = 260 the move of -290 px passes y = 115, still inside the view, and ends at y = -30
    // with the finger still down.
    EXPECT_EQ (auditioned(), 0);
    EXPECT_FALSE (tooltip.isVisible());
    EXPECT_FALSE (tooltip.isOnDesktop());

    release (finger);
    EXPECT_EQ (auditioned(), 0);
    EXPECT_TRUE (recorded.calls.empty()) << "auditioning does not navigate";
}

TEST_F (PianoRollTouchGestures, LiftingTheFingerStopsTheAuditionAndHidesTheLabel)
{
    Finger finger (view, PointerEvent::touch, { 300, rowOf (72) }, t0);
    press (finger);
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return auditioned() != 0; }, gesture_test::waitBoundMs));
    EXPECT_EQ (auditioned(), 72);
    EXPECT_EQ (gestures.getTooltip().getText(), "C");
    EXPECT_TRUE (lirado::test::saveComponentSnapshot (gestures.getTooltip(), "pitch-tooltip.png").existsAsFile());

    release (finger);
    EXPECT_EQ (auditioned(), 0);
    EXPECT_FALSE (gestures.getTooltip().isOnDesktop());
}

TEST_F (PianoRollTouchGestures, AHorizontalDragShiftsTheLoopTheWayThePreviewMoved)
{
    // Zoom bounds 8 .. 24 s over 800 px: 50 px per second.
    Finger mouse (view, PointerEvent::mouse, { 300, 240 }, t0);
    press (mouse);
    move (mouse, 200, 0, 20);
    ASSERT_TRUE (view.isBeingDragged());
    EXPECT_GT (view.getDragOffset().x, 0.0f) << "the content follows the pointer to the right";

    view.publishDisplayedRanges();
    // Read before the release, so that the committed shift can be compared with what was on show
    // during the drag.
    const auto previewStart = file().viewState.zoomBoundsPreview.get().getStart();
    EXPECT_LT (previewStart, file().viewState.zoomBounds.get().getStart()) << "dragging right previews earlier times";
    release (mouse);

    ASSERT_EQ (recorded.count ("shift"), 1);
    const auto shift = recorded.last ("shift")->first;
    EXPECT_NEAR (shift, (previewStart - file().viewState.zoomBounds.get().getStart()).inSeconds(), 0.02)
        << "the loop moves to the span that was shown";
    // 200 px at 50 px per second is 4 s; the limit of 3 s leaves 50 px of slack for movement that
    // does not count towards the drag.
    EXPECT_LT (shift, -3.0);
    EXPECT_EQ (recorded.count ("zoom"), 0);
    EXPECT_EQ (recorded.count ("preview"), 0) << "a horizontal scroll does not preview the pitch zoom";
    EXPECT_FALSE (view.isBeingDragged());
}

TEST_F (PianoRollTouchGestures, VerticalDragsPinchesAndCtrlDragsSetTheZoom)
{
    struct Case
    {
        const char* name;
        std::function<void (PianoRollTouchGestures&)> gesture;
    };

    // Three different inputs that must all end in the same way: previews while moving, then a
    // single zoom. The lambdas capture nothing and get the fixture as an argument.
    const Case cases[] = {
        { "vertical mouse drag",
          [] (PianoRollTouchGestures& t)
          {
              Finger mouse (t.view, PointerEvent::mouse, { 400, 150 }, t0);
              t.press (mouse);
              t.move (mouse, 0, 150, 15);
              t.release (mouse);
          } },
        { "two-finger pinch",
          [] (PianoRollTouchGestures& t)
          {
              Finger a (t.view, PointerEvent::touch, { 400, 200 }, t0, 0);
              Finger b (t.view, PointerEvent::touch, { 400, 300 }, t0 + 2, 1);
              t.press (a);
              t.press (b);
              // The fingers move apart by this much each, so their distance grows from 100 px to
              // 100 px plus twice the spread. The events are sent by hand because move() would
              // finish one finger's whole path before the other started.
              const auto spread = gesture_test::pixelsFor (10.0);
              for (int i = 1; i <= 8; ++i)
              {
                  const auto time = t0 + 10 + 400 * i / 8;
                  t.recognizer().pointerDrag (a.dragTo ({ 400, 200 - spread * i / 8 }, time));
                  t.recognizer().pointerDrag (b.dragTo ({ 400, 300 + spread * i / 8 }, time + 1));
              }
              t.recognizer().pointerUp (a.up (t0 + 500));
              t.recognizer().pointerUp (b.up (t0 + 510));
          } },
        { "Ctrl-drag of the mouse, 40 mm to the right",
          [] (PianoRollTouchGestures& t)
          {
              const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
              Finger mouse (t.view, PointerEvent::mouse, { 200, 240 }, t0);
              t.press (mouse, ctrl);
              t.move (mouse, gesture_test::pixelsFor (40.0), 0, 15, ctrl);
              EXPECT_GT (t.view.getDragScale().y, 1.5f) << "40 mm more between the points: about twice the spread";
              t.release (mouse);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one fixture, so the counts and the clock start afresh for each. The
        // recorded callbacks only log their arguments and do not apply a zoom themselves.
        recorded.calls.clear();
        elapsed = 0;
        c.gesture (*this);

        EXPECT_GT (recorded.count ("preview"), 0);
        ASSERT_EQ (recorded.count ("zoom"), 1);
        // The zoom has to be the final call; a preview after it would fail here.
        EXPECT_EQ (recorded.calls.back().name, "zoom");
        EXPECT_EQ (recorded.count ("shift"), 0);
        EXPECT_FALSE (view.isBeingDragged());
        EXPECT_EQ (auditioned(), 0);
    }
}

TEST_F (PianoRollTouchGestures, ATapResetsThePreviewsToTheStoredRanges)
{
    auto& viewState = file().viewState;
    // Both previews are set away from the stored ranges, so that the reset is visible.
    viewState.zoomBoundsPreview = juce::Range<juce::RelativeTime> (juce::RelativeTime (1.0), juce::RelativeTime (3.0));
    viewState.spectrogramRangePreview = juce::Range<Frequency> (Frequency (100.0), Frequency (200.0));

    Finger mouse (view, PointerEvent::mouse, { 400, 240 }, t0);
    press (mouse);
    release (mouse);

    // With double taps recognised, a single tap ends once the click window has passed.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&viewState] { return viewState.zoomBoundsPreview.get() == viewState.zoomBounds.get(); },
                                                  gesture_test::waitBoundMs));
    EXPECT_EQ (viewState.zoomBoundsPreview.get(), viewState.zoomBounds.get());
    EXPECT_EQ (viewState.spectrogramRangePreview.get(), viewState.spectrogramRange.get());
    EXPECT_TRUE (recorded.calls.empty());
}

TEST_F (PianoRollTouchGestures, NoteEditModeDisablesTheGestures)
{
    gestures.setEnabled (false);

    Finger finger (view, PointerEvent::touch, { 400, rowOf (66) }, t0);
    press (finger);
    // Waits on the recognizer's own state, since no note is expected to sound while the gestures
    // are disabled. The long press is still recognised, which shows that the silence is not just a
    // press that came too early.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return recognizer().getGestureState().longPressed; }, gesture_test::waitBoundMs));
    move (finger, 0, -40, 2);
    EXPECT_EQ (auditioned(), 0);
    release (finger);

    Finger mouse (view, PointerEvent::mouse, { 400, 150 }, t0 + 5000);
    // Without the reset, the 200 ms left from the first finger would put this drag's first event
    // 300 ms after its press instead of 100 ms.
    elapsed = 0;
    press (mouse);
    move (mouse, 0, 150, 15);
    release (mouse);

    EXPECT_TRUE (recorded.calls.empty());
    EXPECT_FALSE (view.isBeingDragged());
    EXPECT_FALSE (gestures.getTooltip().isOnDesktop());

    gestures.setEnabled (true);
    Finger again (view, PointerEvent::mouse, { 400, 150 }, t0 + 10000);
    elapsed = 0;
    press (again);
    move (again, 0, 150, 15);
    release (again);
    EXPECT_EQ (recorded.count ("zoom"), 1) << "enabled again outside note edit mode";
}

TEST_F (PianoRollTouchGestures, TheLongPressThatAuditionsAlsoScrubsLikeTheOtherTimeLineViews)
{
    std::vector<double> seeks;
    velmora::Lirado::Features::MainView::TimelineCalls calls;
    calls.requestPosition = [&seeks] (juce::RelativeTime time) { seeks.push_back (time.inSeconds()); };
    gestures.setCalls (calls);
    auto& engineState = file().engineState;
    // The song must be stopped at the start, because the end of the test expects the release to
    // restore that state.
    ASSERT_FALSE (engineState.isPlaying());

    Finger finger (view, PointerEvent::touch, { 400, rowOf (72) }, t0);
    press (finger);
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return auditioned() != 0; }, gesture_test::waitBoundMs));
    EXPECT_EQ (auditioned(), 72);
    EXPECT_TRUE (engineState.isScrubbing());
    EXPECT_TRUE (engineState.isPlaying()) << "scrubbing plays the song under the finger";
    ASSERT_EQ (seeks.size(), 1u) << "the first seek comes at once";
    // Compared with the view's own conversion from x to time, so the check does not depend on
    // particular zoom bounds.
    EXPECT_NEAR (seeks.back(), view.getTimeAtX (400).inSeconds(), 1e-9);

    // Along the row the pitch stays and the song follows the finger.
    move (finger, 200, 0, 4);
    // The path stays at y = 240, the row of note 72, while x goes from 400 to 600 in steps of 50
    // px.
    EXPECT_EQ (auditioned(), 72);
    EXPECT_GT (seeks.size(), 1u);
    EXPECT_NEAR (seeks.back(), view.getTimeAtX (600).inSeconds(), 1e-9);

    release (finger);
    EXPECT_EQ (auditioned(), 0);
    EXPECT_FALSE (engineState.isScrubbing());
    EXPECT_FALSE (engineState.isPlaying()) << "stopped again, as before the long press";
    EXPECT_TRUE (recorded.calls.empty()) << "scrubbing does not navigate";
}
