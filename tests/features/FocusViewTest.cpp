/*
 * Drives the focus panel with synthetic mouse events sent through its desktop window and checks
 * what a user would get from clicks, drags and double clicks. Mouse input reaches the panel, which
 * reports frequency and azimuth ranges to the recording actions; these write them into the model,
 * and the panel's rectangle is read back from there. A test can therefore check the recorded call
 * and the shown rectangle separately. Mouse points are in panel coordinates, selections in display
 * coordinates, which differ by (29, 18). The last two tests host the panel in its surrounding
 * content with the expand/collapse button, once with points streaming in while it plays.
 */
#include "FocusViewTestSupport.h"

#include "MessagePump.h"
#include "Screenshot.h"
#include "features/focusview/ExpandCollapseButton.h"
#include "features/focusview/Focus.h"
#include "features/focusview/LoopViewContent.h"
#include "kit/TooltipIdAndMode.h"

#include <cmath>
#include <random>

namespace
{
using namespace velmora::Lirado::Features::FocusView;
using focus_test::Frequency;

// A 400 x 400 panel on the desktop, driven through its window's mouse events; the display covers
// (29, 18, 340, 364).
struct FocusPanelFixture : timeline_test::TimelineFixture
{
    // The 400 x 400 panel minus its frame: 400 - 29 - 31 = 340 wide and 400 - 18 - 18 = 364 high.
    // The expected ranges and rectangles depend on both values, so they must change together with
    // setBounds below.
    static constexpr int displayWidth = 340, displayHeight = 364;

    FocusPanelFixture()
    {
        panel.setBounds (0, 0, 400, 400);
        // The panel needs a window of its own: send() goes through getPeer(), which is null for a
        // component that is not on the desktop.
        panel.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        panel.setVisible (true);
    }

    ~FocusPanelFixture() override { panel.removeFromDesktop(); }

    void send (juce::Point<int> inPanel, juce::ModifierKeys mods, juce::int64 advanceMs)
    {
        // Event times only grow within a test. The framework uses them to tell a double click from
        // two single ones, so the advance decides which of the two a press becomes.
        time += advanceMs;
        panel.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPanel.toFloat(), mods,
                                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    void press (juce::Point<int> p)
    {
        send (p, {}, 1000); // far from the last click: never a double click
        // The event before this one placed the pointer here with no button held, so this one is
        // seen as a button going down and not as a drag from the previous position.
        send (p, juce::ModifierKeys::leftButtonModifier, 10);
    }
    void dragTo (juce::Point<int> p) { send (p, juce::ModifierKeys::leftButtonModifier, 20); }
    void release (juce::Point<int> p) { send (p, {}, 20); }
    void click (juce::Point<int> p)
    {
        press (p);
        release (p);
    }
    // Goes through the halfway point, so the panel sees two drag events and must end up with the
    // result of the last one.
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        press (from);
        dragTo ((from + to) / 2);
        dragTo (to);
        release (to);
    }

    /** The selection in display coordinates that the model now holds, as the panel places it. */
    juce::Rectangle<int> shown() { return panel.getSelectionRectangle().getBounds(); }

    /** The ranges a rectangle in display coordinates stands for, from the axis definitions. */
    static focus_test::RecordingFocusActions::Call expectedRanges (juce::Rectangle<int> r)
    {
        // Rows grow downwards while frequencies grow upwards, so the bottom edge gives the start
        // of the band and the top edge its end. Example: { 130, 120, 100, 100 } has its bottom at
        // 220 and its top at 120, about 372 to 1501 Hz, and spans azimuths 2 * 130 / 340 - 1 =
        // -0.235 to 2 * 230 / 340 - 1 = 0.353.
        return { { Frequency (focus_test::frequencyAtY (r.getBottom(), displayHeight)), Frequency (focus_test::frequencyAtY (r.getY(), displayHeight)) },
                 { 2.0 * r.getX() / displayWidth - 1.0, 2.0 * r.getRight() / displayWidth - 1.0 } };
    }

    static void expectCall (const focus_test::RecordingFocusActions::Call& got, const focus_test::RecordingFocusActions::Call& expected)
    {
        // The tolerance is relative, because the values run from 50 to 8000 Hz and come out of a
        // power function. The azimuths are linear in x and are held to a few rounding steps.
        EXPECT_NEAR (got.frequencies.getStart().getHz(), expected.frequencies.getStart().getHz(), expected.frequencies.getStart().getHz() * 1e-9);
        EXPECT_NEAR (got.frequencies.getEnd().getHz(), expected.frequencies.getEnd().getHz(), expected.frequencies.getEnd().getHz() * 1e-9);
        EXPECT_DOUBLE_EQ (got.azimuths.getStart(), expected.azimuths.getStart());
        EXPECT_DOUBLE_EQ (got.azimuths.getEnd(), expected.azimuths.getEnd());
    }

    // No selection is stored as an empty band at 0 Hz together with the full width from -1 to 1.
    // The recording actions skip their limit when both ends of the band are equal, so this state
    // reaches the model unchanged.
    static void expectCleared (const focus_test::RecordingFocusActions::Call& got)
    {
        EXPECT_EQ (got.frequencies.getStart().getHz(), 0.0);
        EXPECT_EQ (got.frequencies.getEnd().getHz(), 0.0);
        EXPECT_EQ (got.azimuths, juce::Range<double> (-1.0, 1.0));
    }

    // Pixels are turned into ranges and back, so an edge may land one pixel off. Edges are
    // compared rather than sizes, so a width or height may differ by two.
    static void expectNear (juce::Rectangle<int> got, juce::Rectangle<int> expected)
    {
        EXPECT_NEAR (got.getX(), expected.getX(), 1) << got.toString() << " vs " << expected.toString();
        EXPECT_NEAR (got.getY(), expected.getY(), 1) << got.toString() << " vs " << expected.toString();
        EXPECT_NEAR (got.getRight(), expected.getRight(), 1) << got.toString() << " vs " << expected.toString();
        EXPECT_NEAR (got.getBottom(), expected.getBottom(), 1) << got.toString() << " vs " << expected.toString();
    }

    focus_test::SyntheticFocusSource source;
    focus_test::RecordingFocusActions actions { context.model };
    // Declared after source and actions because it is constructed from them, and so it is also
    // destroyed before them.
    Focus panel { context, source, actions };
    juce::int64 time = 10000;
};

TEST_F (FocusPanelFixture, ChildrenAreLaidOutAroundTheDisplay)
{
    panel.setSize (400, 300);
    EXPECT_EQ (panel.getDisplay().getBounds(), juce::Rectangle<int> (29, 18, 340, 264));
    // The checks below rely on the order in which the panel adds its children: index 3 is the left
    // label column and index 4 the right one.
    const auto children = panel.getChildren();
    ASSERT_EQ (children.size(), 5);
    EXPECT_EQ (children[1]->getBounds(), juce::Rectangle<int> (29, 0, 340, 18));
    EXPECT_EQ (children[2]->getBounds(), juce::Rectangle<int> (29, 282, 340, 18));
    // The left column is 30 wide but the display starts at 29, so they share one pixel column. The
    // right column starts exactly where the display ends, at 29 + 340 = 369.
    EXPECT_EQ (children[3]->getBounds(), juce::Rectangle<int> (0, 18, 30, 264));
    EXPECT_EQ (children[4]->getBounds(), juce::Rectangle<int> (369, 18, 31, 264));

    auto* left = dynamic_cast<FrequencyGridLabels*> (children[3]);
    ASSERT_NE (left, nullptr);
    // 1000 Hz lies at 0.4097 * 264 = 108.2, rounded to 108, so the 10 pixel high label starts at
    // 103 and is centred on its frequency.
    EXPECT_EQ (left->middle.getBounds(), juce::Rectangle<int> (0, juce::roundToInt (focus_test::yOfFrequency (1000.0, 264)) - 5, 30, 10));
    EXPECT_EQ (left->middle.getJustificationType(), juce::Justification (juce::Justification::centredRight));

    panel.setSize (40, 20); // smaller than the frame: nothing negative
    // 40 - 29 - 31 and 20 - 18 - 18 are both below zero; the size stops at 0 while the position
    // stays.
    EXPECT_EQ (panel.getDisplay().getBounds(), juce::Rectangle<int> (29, 18, 0, 0));
}

// A click without movement on an empty panel selects the 45 x 45 square around it, clipped to the
// display; the release makes it final.
TEST_F (FocusPanelFixture, ClickOnEmptyPanelSelectsTheSquareClippedToTheDisplay)
{
    // Clipping may leave less than 45 pixels: (35, 22) keeps 29 x 27. The click at (390, 395) is
    // outside the display, whose right edge is at 369 and bottom at 382, yet its square still
    // reaches in by 1 x 9 pixels.
    const juce::Point<int> clicks[] { { 200, 200 }, { 35, 22 }, { 390, 395 }, { 100, 380 } };
    const juce::Rectangle<int> area (29, 18, displayWidth, displayHeight);

    for (const auto p : clicks)
    {
        SCOPED_TRACE (p.toString());
        // Each click must meet an empty panel, since a click beside an existing selection clears
        // it instead of selecting. The records are reset afterwards so that the checks see the
        // click alone.
        panel.applySelection ({}, false);
        actions.calls.clear();
        actions.restarts = 0;

        click (p);
        const auto expected = juce::Rectangle<int> (p.x - 22, p.y - 22, 45, 45).getIntersection (area).translated (-29, -18);
        ASSERT_FALSE (actions.calls.empty());
        expectCall (actions.calls.back(), expectedRanges (expected));
        EXPECT_EQ (actions.restarts, 1);
        expectNear (shown(), expected);
        EXPECT_TRUE (panel.hasSelection());
    }
}

TEST_F (FocusPanelFixture, ClickOutsideASelectionClearsItAndDraggingOnDrawsANewOne)
{
    click ({ 200, 200 });
    ASSERT_TRUE (panel.hasSelection());
    actions.restarts = 0;

    // The first click selected 178 to 223 in both directions, so this point is outside it. Such a
    // click only clears; it does not also select a square of its own.
    click ({ 60, 60 });
    expectCleared (actions.calls.back());
    EXPECT_EQ (actions.restarts, 1);
    EXPECT_TRUE (shown().isEmpty());
    EXPECT_FALSE (panel.hasSelection());
    EXPECT_TRUE (panel.getDisplay().getSelection().isEmpty());

    click ({ 200, 200 });
    actions.restarts = 0;
    actions.gestures = 0;
    drag ({ 60, 60 }, { 130, 160 });
    EXPECT_EQ (actions.gestures, 1) << "clearing and drawing again in one press is one step";
    const auto expected = juce::Rectangle<int> (60, 60, 70, 100).translated (-29, -18);
    expectCall (actions.calls.back(), expectedRanges (expected));
    expectNear (shown(), expected);
    EXPECT_EQ (actions.restarts, 2) << "the clearing press and the drawn selection's release";
}

// Dragging up or to the left selects the very rectangle that dragging down or right between the same
// two points does: the rectangle they span, each side at least 45 pixels wide, grown evenly about the
// middle of the drag.
TEST_F (FocusPanelFixture, DraggingUpLeftSpansTheSameRectangleAsDraggingDownRight)
{
    struct Case
    {
        juce::Point<int> a, b;
        juce::Rectangle<int> expectedInPanel;
    };
    // Third case: the drag spans 10 x 30 about the middle (205, 215), so both sides grow to 45 and
    // start 22 before it, at 183 and 193. Last case: the height grows to 10 .. 55 about row 32,
    // and the display's top at 18 cuts it to 37. Clipping comes after growing, so the minimum does
    // not hold at the display's edges.
    const Case cases[] {
        { { 100, 100 }, { 250, 300 }, { 100, 100, 150, 200 } }, // wide and tall: the spanned rectangle
        { { 80, 300 }, { 300, 120 }, { 80, 120, 220, 180 } },   // up-right against down-left
        { { 200, 200 }, { 210, 230 }, { 183, 193, 45, 45 } },   // both sides short: grown about the middle
        { { 100, 200 }, { 300, 200 }, { 100, 178, 200, 45 } },  // flat: full length, 45 high
        { { 150, 100 }, { 150, 101 }, { 128, 78, 45, 45 } },    // one pixel: the square around it
        { { 40, 30 }, { 120, 35 }, { 40, 18, 80, 37 } },        // grown beyond the display's top: clipped
    };

    for (const auto& [a, b, expectedInPanel] : cases)
    {
        SCOPED_TRACE (a.toString() + " " + b.toString());
        const auto expected = expectedInPanel.translated (-29, -18);

        panel.applySelection ({}, false);
        drag (a, b);
        expectCall (actions.calls.back(), expectedRanges (expected));
        const auto forward = shown();
        expectNear (forward, expected);

        // The way back starts at b, on the outline of the rectangle just drawn. Without clearing
        // first, the press would meet that selection and not an empty panel.
        panel.applySelection ({}, false);
        drag (b, a);
        const auto backward = shown();
        // Exact, unlike the comparison with the expected rectangle: the direction of a drag must
        // not shift the result by even a pixel.
        EXPECT_EQ (backward, forward);
        expectCall (actions.calls.back(), expectedRanges (expected));
    }
}

TEST_F (FocusPanelFixture, BorderResizesNeitherBelowTheMinimumNorBeyondTheDisplay)
{
    panel.applySelection ({ 100, 100, 100, 100 }, true);
    ASSERT_EQ (shown(), juce::Rectangle<int> (100, 100, 100, 100));
    // applySelection and shown() use display coordinates, mouse events panel coordinates; this
    // adds the display's offset.
    const auto inPanel = [] (juce::Point<int> inDisplay) { return inDisplay + juce::Point<int> (29, 18); };

    // The right edge dragged far to the left stops at 45 pixels.
    actions.restarts = 0;
    actions.gestures = 0;
    // The press lands 3 pixels inside the right edge at 200, close enough to grab it. The target
    // is left of the opposite edge, so the width stops at its minimum and the left edge stays at
    // 100 instead of being pushed along or swapped.
    drag (inPanel ({ 197, 150 }), inPanel ({ 20, 150 }));
    EXPECT_EQ (shown().getWidth(), 45);
    EXPECT_EQ (shown().getX(), 100);
    EXPECT_EQ (actions.restarts, 1);
    EXPECT_EQ (actions.gestures, 1);

    // The top-left corner dragged out of the display stops at its edges.
    drag (inPanel ({ 102, 102 }), { 2, 2 });
    // The target is (-27, -16) in display coordinates. The opposite edges must stay where the
    // previous drag left them, at 145 and 200; each drag here builds on the one before.
    EXPECT_EQ (shown().getPosition(), juce::Point<int> (0, 0));
    EXPECT_NEAR (shown().getRight(), 145, 1);
    EXPECT_NEAR (shown().getBottom(), 200, 1);

    // The bottom edge dragged below the display stops at its bottom.
    drag (inPanel ({ 50, 197 }), { 200, 399 });
    EXPECT_NEAR (shown().getBottom(), displayHeight, 1);
    // The one pixel of tolerance above applies only inwards; the rectangle may not reach past the
    // display.
    EXPECT_LE (shown().getBottom(), displayHeight);

    // Moving the body beyond the right edge keeps it inside.
    const auto before = shown();
    drag (inPanel (before.getCentre()), inPanel (before.getCentre() + juce::Point<int> (400, 0)));
    // A resize gives way at the display's edge, but a move keeps its size: the rectangle stops as
    // a whole when its right edge arrives at 340.
    EXPECT_EQ (shown().getRight(), displayWidth);
    EXPECT_EQ (shown().getWidth(), before.getWidth());
}

TEST_F (FocusPanelFixture, MovingTheBodyIsFinalOnceAndADoubleClickClears)
{
    panel.applySelection ({ 100, 100, 100, 100 }, true);
    actions.calls.clear();
    actions.restarts = 0;
    actions.gestures = 0;

    const juce::Point<int> centre (29 + 150, 18 + 150);
    press (centre);
    dragTo (centre + juce::Point<int> (10, 5));
    // Movement counts from the press, not from the previous event: the rectangle goes from (100,
    // 100) to (130, 120), not by the sum of both steps, 40 and 25.
    dragTo (centre + juce::Point<int> (30, 20));
    // The restart waits for the release, however many drag events come before it.
    EXPECT_EQ (actions.restarts, 0);
    release (centre + juce::Point<int> (30, 20));
    EXPECT_EQ (actions.restarts, 1);
    EXPECT_EQ (actions.gestures, 1) << "one move, one undo step";
    expectCall (actions.calls.back(), expectedRanges ({ 130, 120, 100, 100 }));
    expectNear (shown(), { 130, 120, 100, 100 });

    const auto middle = shown().getCentre() + juce::Point<int> (29, 18);
    click (middle);
    // Sent directly because press() would first let 1000 ms pass. Here the second button-down
    // follows the first by 20 + 50 = 70 ms at the same point, which makes it a double click.
    send (middle, juce::ModifierKeys::leftButtonModifier, 50);
    release (middle);
    expectCleared (actions.calls.back());
    EXPECT_TRUE (shown().isEmpty());
    EXPECT_FALSE (panel.hasSelection());
}

// The rectangle shows the model's ranges: set directly, and as the controller limits them.
TEST_F (FocusPanelFixture, RectangleFollowsTheModelAlsoWhenTheControllerLimitsIt)
{
    // Written straight into the model without going through the actions, so the rectangle can only
    // be right if the panel reads it from there.
    auto& focus = file().engineState.focus;
    focus.frequencyRange = juce::Range<Frequency> (Frequency (100.0), Frequency (1000.0));
    focus.azimuthRange = juce::Range<double> (-0.5, 0.5);
    const auto yTop = juce::roundToInt (focus_test::yOfFrequency (1000.0, displayHeight));
    const auto yBottom = juce::roundToInt (focus_test::yOfFrequency (100.0, displayHeight));
    // Azimuth -0.5 lies at (-0.5 + 1) / 2 * 340 = 85, and a span of 1.0 is half the width, 170.
    // The rows are 149 for 1000 Hz and 314 for 100 Hz.
    EXPECT_EQ (shown(), juce::Rectangle<int> (85, yTop, 170, yBottom - yTop));
    EXPECT_EQ (panel.getDisplay().getSelection(), shown());

    // A full stereo width with an empty band is no selection; with a band it spans the width.
    focus.azimuthRange = juce::Range<double> (-1.0, 1.0);
    EXPECT_EQ (shown(), juce::Rectangle<int> (0, yTop, displayWidth, yBottom - yTop));
    focus.frequencyRange = juce::Range<Frequency> (Frequency (0.0), Frequency (0.0));
    EXPECT_TRUE (shown().isEmpty());

    actions.limit = juce::Range<Frequency> (Frequency (50.0), Frequency (2000.0));
    click ({ 200, 30 });
    // The clipped square covers rows 0 to 35, about 8000 down to 4900 Hz. Both ends lie above the
    // limit and become 2000 Hz, so the top moves from row 0 to row 99. The recorded call still
    // holds the unlimited ranges, which is why the model's rectangle is checked here.
    EXPECT_EQ (shown().getY(), juce::roundToInt (focus_test::yOfFrequency (2000.0, displayHeight)));
}

TEST_F (FocusPanelFixture, OpeningASongCollapsesTheRectangle)
{
    panel.applySelection ({ 100, 100, 100, 100 }, true);
    ASSERT_FALSE (shown().isEmpty());
    lirado::test::openTestSong (context.model);
    // Both sides are checked because a rectangle already counts as empty when just one of them is
    // zero.
    EXPECT_EQ (shown().getWidth(), 0);
    EXPECT_EQ (shown().getHeight(), 0);
}

//==============================================================================
using FocusViewContentTest = timeline_test::TimelineFixture;

TEST_F (FocusViewContentTest, ButtonCollapsesAndExpandsThePanelCollapsesAndExpandsThePanel)
{
    focus_test::SyntheticFocusSource source;
    focus_test::RecordingFocusActions actions (context.model);
    LoopViewContent content (context, source, actions);
    content.setBounds (0, 0, 500, 400);
    auto& expanded = file().viewState.isFocusExpanded;
    // The steps below start from the expanded state. The reference follows the model, so later
    // checks see what the button wrote.
    ASSERT_TRUE (expanded.get());

    EXPECT_EQ (content.getExpandCollapseButton().getBounds(), juce::Rectangle<int> (0, 0, 24, 400));
    EXPECT_EQ (content.getFocus().getBounds(), juce::Rectangle<int> (24, 0, 476, 400));
    EXPECT_TRUE (content.getFocus().isVisible());
    EXPECT_EQ (velmora::getTooltipId (content), "tooltipFocusView");
    EXPECT_EQ (velmora::getTooltipMode (content), velmora::tooltipModeRegion);
    EXPECT_EQ (velmora::getTooltipId (content.getExpandCollapseButton()), "tooltipExpandCollapseFocusView");
    EXPECT_EQ (velmora::getTooltipMode (content.getExpandCollapseButton()), velmora::tooltipModeControl);
    EXPECT_TRUE (content.getExpandCollapseButton().getToggleState());

    content.getExpandCollapseButton().triggerClick();
    // triggerClick() only posts the click, so nothing happens until messages are pumped.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! content.getFocus().isVisible(); }, 3000));
    EXPECT_FALSE (expanded.get());
    // Collapsed, the button takes over the whole area, so a click anywhere in it can expand the
    // panel again.
    EXPECT_EQ (content.getExpandCollapseButton().getBounds(), content.getLocalBounds());

    // This time the model changes first, and the view and the button's toggle state must follow it
    // without a click.
    expanded = true;
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return content.getFocus().isVisible(); }, 3000));
    EXPECT_TRUE (content.getExpandCollapseButton().getToggleState());
    EXPECT_EQ (content.getExpandCollapseButton().getWidth(), 24);
}

// The expanded view after one second of streamed points with a selection, for the developer to look at.
TEST_F (FocusViewContentTest, ScreenshotAfterOneSecondOfStreamedPoints)
{
    focus_test::SyntheticFocusSource source;
    std::mt19937 random (73);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Called for each copy on the rendering thread while the source holds its lock, so two calls
    // cannot draw from the random generator at once. The seed is fixed but the time is not, so the
    // voice differs between runs.
    source.setGenerator (
        [&random, start]
        {
            // A bass in the middle, a voice slightly left and its harmonics, cymbals on the right.
            std::uniform_real_distribution<float> jitter (-0.05f, 0.05f);
            const auto t = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
            std::vector<velmora::Lirado::FocusPoint> points;
            points.push_back (focus_test::makePoint (82.0, jitter (random), 0.6f));
            // The exponent swings by a sixth of an octave, two semitones, either way: about 267 to
            // 337 Hz. The eighth harmonic stays below 2700 Hz, well inside the display's 8000 Hz.
            const auto voice = 300.0 * std::pow (2.0, std::sin (t * 3.0) / 6.0);
            for (int harmonic = 1; harmonic <= 8; ++harmonic)
                points.push_back (focus_test::makePoint (voice * harmonic, -0.35f + jitter (random), 0.4f / static_cast<float> (harmonic)));
            for (int i = 0; i < 6; ++i)
                points.push_back (focus_test::makePoint (5000.0 + 400.0 * i, 0.6f + jitter (random) * 4.0f, 0.05f));
            return points;
        });
    focus_test::RecordingFocusActions actions (context.model);
    file().analysis.rms = velmora::Lirado::Model::Level::fromGain (0.1);

    LoopViewContent content (context, source, actions);
    // 662 minus the 24 pixel button leaves 638 for the panel; its frame takes 29 + 31 across and
    // 18 + 18 down.
    content.setBounds (0, 0, 662, 636); // a 578 x 600 display
    content.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    content.setVisible (true);

    file().engineState.focus.state = velmora::Lirado::Model::Focus::State::enabled;
    content.getFocus().applySelection ({ 120, 180, 180, 200 }, true);
    file().engineState.setPlaying (true);
    // No messages are pumped between setPlaying and this check, so the display must become active
    // as part of the model change itself.
    ASSERT_TRUE (content.getFocus().getDisplay().isActive());

    lirado::test::pumpMessagesFor (1000);
    // Asks only that frames keep coming while messages are pumped, not for a particular rate.
    EXPECT_GT (content.getFocus().getDisplay().getRenderer().getFrameCount(), 5);

    const auto saved = lirado::test::saveComponentSnapshot (content, "focus-view.png");
    // Only the file's existence is checked; the picture is not compared with anything.
    EXPECT_TRUE (saved.existsAsFile());

    file().engineState.setPlaying (false);
    // Stopping must take effect at once as well, before any further messages are handled.
    EXPECT_FALSE (content.getFocus().getDisplay().isActive());
    content.removeFromDesktop();
}
} // namespace
