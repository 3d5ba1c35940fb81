/*
 * Drives the gestures on the chord lane and checks what they do to the model, the drag marker and
 * the recorded actions. A press held until the long press picks up the chord under it, dragging
 * moves the marker and the target line, and the release stores, deletes or keeps the chord.
 * Dragging changes the file's chords directly, while editing, creating and moving the position are
 * logged by the recorder as strings such as "edit 10.000". The helpers pump messages until a long
 * press or a gesture's end has happened, so checks follow a finished step.
 */
#include "ChordLaneTestSupport.h"

#include "features/chordlane/ChordBar.h"
#include "features/chordlane/ChordBarTouchGestures.h"
#include "Screenshot.h"

using namespace chordlane_test;
using lirado::test::pumpMessagesUntil;
namespace MV = velmora::Lirado::Features::MainView;
using velmora::Lirado::Features::MainView::ChordLabel;

namespace
{
/** Counts the recogniser's long presses and ended gestures. */
struct GestureProbe : velmora::TouchGestureRecognizer::Listener
{
    // Only counts: the waiting helpers poll these numbers from the message loop, so the callbacks
    // need not wake anything.
    void longPressed (velmora::TouchGestureRecognizer&) override { ++longPresses; }
    void gestureEnded (velmora::TouchGestureRecognizer&) override { ++ended; }

    int longPresses = 0;
    int ended = 0;
};

/** The chord bar at the top of the lane and the gestures on the lane. Labels here: the chord at
    10 s is the box (240, 0, 64, 32), its chevron at (294, 20, 6, 6). */
struct ChordBarTouchGestures : ChordLaneFixture
{
    ChordBarTouchGestures()
    {
        lane.addAndMakeVisible (bar);
        bar.setBounds (0, 0, width, bar.getPreferredHeight());
        bar.updateVisibleLabels();
        // Added first: told last, after the gestures have handled each call.
        gestures.getRecognizer().addListener (&probe);
    }

    // The probe is declared after the gestures and is therefore destroyed before them. Removing it
    // here keeps the recogniser from holding a pointer to a listener that is gone.
    ~ChordBarTouchGestures() override { gestures.getRecognizer().removeListener (&probe); }

    ChordLabel* labelAt (double timeInSeconds) { return bar.findLabel (findChordAt (file(), timeInSeconds)); }

    // Each wait returns false once its time bound has passed, so a gesture that does not come
    // fails the caller's assertion instead of hanging the test.
    bool waitForCarrying() { return pumpMessagesUntil ([this] { return gestures.getDraggedLabel() != nullptr; }, gesture_test::waitBoundMs); }
    bool waitForEnd (int endedBefore) { return pumpMessagesUntil ([this, endedBefore] { return probe.ended > endedBefore; }, gesture_test::waitBoundMs); }
    bool waitForLongPress() { return pumpMessagesUntil ([this] { return probe.longPresses > 0; }, gesture_test::waitBoundMs); }

    /** Clicks at `point` (quick press and release) and waits until the gesture ended. */
    void click (juce::Point<int> point, bool rightButton = false)
    {
        // The count is taken before the press, so an end reported during release itself is also
        // noticed. An assertion that fails in such a helper leaves only the helper; the test body
        // goes on.
        const auto endedBefore = probe.ended;
        press (point, rightButton);
        release (point);
        ASSERT_TRUE (waitForEnd (endedBefore));
    }

    /** Picks up the chord under `from` with the mouse, drags it by `offset`, and returns while it is
        still carried. */
    void pickUpAndDrag (juce::Point<int> from, juce::Point<int> offset)
    {
        // Waiting until the label is carried has to come before the drag: movement during the hold
        // would no longer be the held press that picks the chord up.
        press (from);
        ASSERT_TRUE (waitForCarrying());
        dragTo (from, from + offset);
    }

    void releaseAndWait (juce::Point<int> point)
    {
        const auto endedBefore = probe.ended;
        release (point);
        ASSERT_TRUE (waitForEnd (endedBefore));
    }

    // The order of these members matters: the gestures are built with a reference to the bar, so
    // the bar comes first and is destroyed after them.
    MV::ChordBar bar { context };
    MV::ChordBarTouchGestures gestures { context, lane, bar, recorder.actions };
    GestureProbe probe;
};

// Both points lie in the box of the chord at 10 s, the second in its chevron. The first is 10 px
// right of the box's left edge, so a drag is measured from inside the box and not from the chord's
// start.
const juce::Point<int> onLabelAt10 { 250, 10 };
const juce::Point<int> onChevronAt10 { 297, 23 };
} // namespace

TEST_F (ChordBarTouchGestures, AMouseHeldOnALabelPicksItUpAndReleasedInPlaceChangesNothing)
{
    const auto before = listChords (file());
    auto* label = labelAt (10.0);

    press (onLabelAt10);
    ASSERT_TRUE (waitForCarrying());
    EXPECT_EQ (gestures.getDraggedLabel(), label);
    EXPECT_FALSE (label->isVisible()) << "hidden while carried";
    EXPECT_EQ (gestures.getMarker().getParentComponent(), &context.mainWindow);
    EXPECT_FALSE (gestures.getTargetLine().isVisible());
    EXPECT_EQ (gestures.getMarker().getText(), "Am");
    // The box's left edge at the label's x, its centre at the label's centre (window coordinates).
    EXPECT_EQ (gestures.getMarker().getBounds().getX() + (velmora::Lirado::Features::MainView::ChordDragMarker::size - 66) / 2, 240);

    releaseAndWait (onLabelAt10);
    EXPECT_EQ (gestures.getDraggedLabel(), nullptr);
    EXPECT_TRUE (label->isVisible());
    EXPECT_EQ (gestures.getMarker().getParentComponent(), nullptr);
    EXPECT_EQ (listChords (file()), before);
    // A mouse released in place neither edits nor leaves an undo step. A touch released in place
    // opens the editor instead, as a later test checks.
    EXPECT_TRUE (recorder.calls.empty());
    EXPECT_FALSE (context.undoManager.canUndo());
}

TEST_F (ChordBarTouchGestures, TheChevronOrARightClickEditsAndARightClickOnTheEditedChordStops)
{
    // The clicks build on each other. The point (490, 10) is on the box of 12 s, x 480 to 544: the
    // first right click there starts the edit and the second one, on the chord now edited, stops
    // it.
    click (onChevronAt10);
    click ({ 490, 10 }, true);
    click ({ 490, 10 }, true);
    click ({ 250, 10 }); // a plain click on a box while nothing is edited and nothing plays does nothing
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { "edit 10.000", "edit 12.000", "stop" }));
}

TEST_F (ChordBarTouchGestures, DraggingStoresTheNearestEighthExactlyAndOneUndoRestoresIt)
{
    // 317 px right of 10 s is 12.642 s: the nearest eighth is 12.75 s, past the chord at 12 s.
    pickUpAndDrag (onLabelAt10, { 317, 0 });
    EXPECT_TRUE (gestures.getTargetLine().isVisible());
    EXPECT_FALSE (gestures.getMarker().isDeleting());
    // The marker sits on the grid point: 2.75 s right of the chord's start, 330 px.
    EXPECT_EQ (gestures.getMarker().getX() + (velmora::Lirado::Features::MainView::ChordDragMarker::size - 66) / 2, 240 + 330);
    EXPECT_EQ (gestures.getTargetLine().getX(), 240 + 330);
    releaseAndWait (onLabelAt10 + juce::Point<int> (317, 0));

    auto* moved = findChordAt (file(), 12.75);
    ASSERT_NE (moved, nullptr);
    EXPECT_EQ (findChordAt (file(), 10.0), nullptr);
    const auto& chords = file().analysis.chords;
    // The moved chord passes the one at 12 s, so its place in the list has to change along with
    // its time.
    EXPECT_EQ (chords.indexOf (moved), chords.indexOf (findChordAt (file(), 12.0)) + 1) << "the list re-sorts";
    EXPECT_EQ (labelAt (12.75)->getX(), 570);
    EXPECT_TRUE (labelAt (12.75)->isVisible());
    EXPECT_EQ (gestures.getTargetLine().getParentComponent(), nullptr);

    context.undoManager.undo();
    EXPECT_NE (findChordAt (file(), 10.0), nullptr);
    EXPECT_EQ (findChordAt (file(), 12.75), nullptr);
    EXPECT_TRUE (recorder.calls.empty());
}

TEST_F (ChordBarTouchGestures, NinetyNinePixelsMoveTheChordAndAHundredDeleteIt)
{
    struct Case
    {
        juce::Point<int> offset;
        bool deletes;
    };

    // The vertical distance alone decides, upwards or downwards, from 100 px on. The first case
    // stays below that and moves by 120 px, which is 1 s, to 11 s. In the last one the 60 px to
    // the right have no effect, because the chord is deleted.
    for (const auto& c : { Case { { 120, -99 }, false }, Case { { 0, -100 }, true }, Case { { 60, 100 }, true } })
    {
        SCOPED_TRACE (c.offset.toString());
        const auto before = listChords (file());

        pickUpAndDrag (onLabelAt10, c.offset);
        EXPECT_EQ (gestures.getMarker().isDeleting(), c.deletes);
        EXPECT_EQ (gestures.getTargetLine().isVisible(), ! c.deletes);
        releaseAndWait (onLabelAt10 + c.offset);

        EXPECT_EQ (findChordAt (file(), 10.0), nullptr);
        // The song has 30 chords, so a move keeps 30 and a deletion leaves 29. The undo at the end
        // of each round brings back the chord at 10 s for the next pick-up.
        EXPECT_EQ (file().analysis.chords.size(), c.deletes ? 29 : 30);
        if (! c.deletes)
        {
            EXPECT_NE (findChordAt (file(), 11.0), nullptr);
        }

        context.undoManager.undo();
        EXPECT_EQ (listChords (file()), before);
        EXPECT_NE (labelAt (10.0), nullptr);
    }
}

TEST_F (ChordBarTouchGestures, ALabelCutByTheEdgeCannotBePickedUp)
{
    file().viewState.zoomBoundsPreview = { juce::RelativeTime (8.25), juce::RelativeTime (24.25) };
    ASSERT_FALSE (labelAt (8.0)->isEnabled());

    press ({ 10, 10 });
    // The probe hears of the long press after the gestures have handled it. A null dragged label
    // at this point thus means that the pick-up was refused, not that it is still to come.
    ASSERT_TRUE (waitForLongPress());
    EXPECT_EQ (gestures.getDraggedLabel(), nullptr);
    EXPECT_EQ (gestures.getMarker().getParentComponent(), nullptr);
    releaseAndWait ({ 10, 10 });
    EXPECT_TRUE (recorder.calls.empty());
}

TEST_F (ChordBarTouchGestures, AZoomWhileCarryingEndsTheDragWithTheChordUnchanged)
{
    const auto before = listChords (file());

    // Also in the delete zone, the chord goes back.
    for (const auto offset : { juce::Point<int> (200, 0), juce::Point<int> (0, -120) })
    {
        SCOPED_TRACE (offset.toString());
        pickUpAndDrag (onLabelAt10, offset);
        // The view changes by 1 s with the button still down. The drag has to end within this
        // assignment, as the next checks run without pumping messages, and the later release must
        // then store or delete nothing.
        file().viewState.zoomBoundsPreview = { juce::RelativeTime (9.0), juce::RelativeTime (25.0) };
        EXPECT_EQ (gestures.getDraggedLabel(), nullptr);
        EXPECT_EQ (gestures.getMarker().getParentComponent(), nullptr);
        releaseAndWait (onLabelAt10 + offset);

        EXPECT_EQ (listChords (file()), before);
        EXPECT_TRUE (recorder.calls.empty());
        // Brings the view back to 8 s, because onLabelAt10 meets the chord at 10 s only with that
        // left edge.
        file().viewState.zoomBoundsPreview = { juce::RelativeTime (8.0), juce::RelativeTime (24.0) };
    }
}

TEST_F (ChordBarTouchGestures, ATouchLongPressReleasedInPlaceOpensTheEditor)
{
    const auto before = listChords (file());
    const auto now = juce::Time::currentTimeMillis();
    // The finger's events go straight to the recogniser and carry their own times. Its position is
    // given in screen coordinates, hence the conversion from the lane.
    const gesture_test::Finger finger (lane, velmora::PointerEvent::touch, lane.localPointToGlobal (onLabelAt10), now);

    gestures.getRecognizer().pointerDown (finger.down());
    ASSERT_TRUE (waitForCarrying());
    gestures.getRecognizer().pointerUp (finger.up (juce::Time::currentTimeMillis()));
    // Zero is the right count to compare with, since no gesture has ended before in this freshly
    // built fixture.
    ASSERT_TRUE (waitForEnd (0));

    EXPECT_EQ (recorder.calls, (std::vector<std::string> { "edit 10.000" }));
    EXPECT_EQ (gestures.getDraggedLabel(), nullptr);
    EXPECT_EQ (listChords (file()), before);
}

TEST_F (ChordBarTouchGestures, ATouchLongPressOnTheEmptyChordRowProposesAChord)
{
    struct Case
    {
        const char* name;
        bool removeChords;
        MT::Key key;
        juce::Point<int> press;
        std::vector<std::string> expected;
    };

    const MT::Key cMajorKey (MT::PitchClass::C, MT::KeyType::major);
    const MT::Key dMajorKey (MT::PitchClass::D, MT::KeyType::major);
    const MT::Key noKey (MT::PitchClass(), MT::KeyType::major);

    // 400 px is 11.333 s: the nearest eighth is 11.25 s.
    const Case cases[] = {
        { "the chord before", false, cMajorKey, { 400, 10 }, { "create Am 11.250" } },
        { "below the chord row", false, cMajorKey, { 400, 40 }, {} },
        { "the key's tonic chord", true, dMajorKey, { 400, 10 }, { "create D 11.250" } },
        { "no key", true, noKey, { 400, 10 }, { "create C 11.250" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        recorder.calls.clear();
        // Both counters go back to zero in each round. Otherwise the waits below would return at
        // once on the previous case's gesture.
        probe.ended = 0;

        if (c.removeChords)
            replaceChords (file(), {});
        file().analysis.key = c.key;

        const gesture_test::Finger finger (lane, velmora::PointerEvent::touch, lane.localPointToGlobal (c.press),
                                           juce::Time::currentTimeMillis());
        probe.longPresses = 0;
        gestures.getRecognizer().pointerDown (finger.down());
        ASSERT_TRUE (waitForLongPress());
        gestures.getRecognizer().pointerUp (finger.up (juce::Time::currentTimeMillis()));
        ASSERT_TRUE (waitForEnd (0));

        EXPECT_EQ (recorder.calls, c.expected);
    }
}

TEST_F (ChordBarTouchGestures, WhilePlayingAClickBesideTheBoxesEditsTheSoundingChordOrMovesThePosition)
{
    file().engineState.setPlayPosition (juce::RelativeTime (10.5));
    file().engineState.setPlaying (true);

    // At 400 px the time is 11.333 s, which still belongs to the chord at 10 s although its box
    // ends far to the left.
    click ({ 400, 10 }); // between the boxes of 10 s and 12 s
    click ({ 500, 10 }); // on the box of 12 s
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { "edit 10.000", "edit 12.000" }));

    // Before the first chord.
    recorder.calls.clear();
    // With a chord at 0 s no time would lie before the first chord. Once it is removed and the
    // view starts at 0 s, the click at 60 px means 0.5 s, which no chord covers, so the position
    // moves there.
    file().analysis.chords.remove (findChordAt (file(), 0.0));
    file().viewState.zoomBoundsPreview = { juce::RelativeTime (0.0), juce::RelativeTime (16.0) };
    click ({ 60, 10 });
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { "position 0.500" }));
}

TEST_F (ChordBarTouchGestures, DragMarkerScreenshot)
{
    pickUpAndDrag (onLabelAt10, { 360, 60 });
    const auto& marker = gestures.getMarker();
    ASSERT_FALSE (marker.isDeleting());
    // The box's bounds are relative to the marker and the marker's position is relative to the
    // main window, so the sum can be used on the window's snapshot.
    const auto box = marker.getBoxBounds() + marker.getPosition();
    // The box's left edge on the grid point 3 s later (600 px), its centre 60 px below the label's.
    EXPECT_EQ (box.getX(), 600);
    EXPECT_EQ (box.getCentreY(), laneTop + 16 + 60);

    const auto saved = lirado::test::saveComponentSnapshot (context.mainWindow, "chord-drag-marker.png");
    EXPECT_TRUE (saved.existsAsFile());
    const auto image = juce::ImageFileFormat::loadFrom (saved);
    const auto boxColour = marker.findColour (0x300000f);
    EXPECT_EQ (image.getPixelAt (box.getRight() - 3, box.getBottom() - 3), boxColour.withAlpha (1.0f));

    // In the delete zone the box is drawn at half opacity.
    dragTo (onLabelAt10 + juce::Point<int> (360, 60), onLabelAt10 + juce::Point<int> (360, 160));
    ASSERT_TRUE (marker.isDeleting());
    EXPECT_FALSE (gestures.getTargetLine().isVisible());
    const auto deleting = juce::ImageFileFormat::loadFrom (lirado::test::saveComponentSnapshot (context.mainWindow, "chord-drag-marker-deleting.png"));
    const auto deleteBox = marker.getBoxBounds() + marker.getPosition();
    EXPECT_NE (deleting.getPixelAt (deleteBox.getX() + 2, deleteBox.getY() + 2), boxColour.withAlpha (1.0f));

    releaseAndWait (onLabelAt10 + juce::Point<int> (360, 160));
    context.undoManager.undo();
}
