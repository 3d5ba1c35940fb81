/*
 * Drives the loop strip with simulated mouse gestures and with direct writes to the view state,
 * then checks which loop comes out and what the strip shows for it. A gesture ends in the
 * recorder's list of loop writes, while a loop written to the view state reaches the strip without
 * adding to that list. Each test gets a new strip over a panel in the main window. A finished loop
 * opens the pause popup, whose backdrop would catch the next press, so it has to be closed before
 * another gesture on the strip.
 */
#include "TemporaryLoopTestSupport.h"

#include "Screenshot.h"

#include "features/mainview/TemporaryLoopMarkers.h"
#include "features/mainview/TemporaryLoopPauseEditor.h"
#include "library/BarRangeText.h"

#include <cmath>
#include <map>
#include <vector>

using namespace temporary_loop_test;
using lirado::test::pumpMessagesUntil;
using velmora::Lirado::Features::MainView::TemporaryLoopPauseEditor;
using juce::RelativeTime;

namespace mv = velmora::Lirado::Features::MainView;

namespace
{
/** Stands in for the loop view under the strip: a dark panel with a waveform-like band. */
struct ColouredPanel : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff20262e));
        g.setColour (juce::Colour (0xff5a8fc4));
        const auto middle = static_cast<float> (getHeight()) * 0.5f;

        for (int x = 0; x < getWidth(); x += 2)
        {
            // Both sines depend on x alone, so each run draws the same picture. The level stays
            // within 0.05 .. 0.45: in a 300 px panel the bars are 15 .. 135 px tall about the
            // middle.
            const auto level = 0.25f + 0.2f * std::sin (static_cast<float> (x) * 0.013f) * std::sin (static_cast<float> (x) * 0.11f);
            const auto half = level * static_cast<float> (getHeight()) * 0.5f;
            g.fillRect (static_cast<float> (x), middle - half, 1.0f, 2.0f * half);
        }
    }
};

/** A loop-view-sized panel with the 18 px strip over its top, 1920 px wide (120 px per second). */
struct TemporaryLoopMarkers : WindowFixture
{
    void SetUp() override
    {
        WindowFixture::SetUp();
        panel.setBounds (0, 40, 1920, 300);
        context.mainWindow.addAndMakeVisible (panel);
        markers = std::make_unique<mv::TemporaryLoopMarkers> (context, panel);
        // From here on, loops made with the mouse end up in the recorder, where the tests count
        // and read them.
        markers->setCalls (recorder.makeCalls());
        markers->setBounds (0, 40, 1920, 18);
        // Added after the panel, so the strip lies in front where the two overlap, in the panel's
        // top 18 px, and gets the mouse events there.
        context.mainWindow.addAndMakeVisible (*markers);
        ASSERT_TRUE (gesture_test::deliverPostedMessages());
    }

    void TearDown() override
    {
        // The strip goes before the base fixture is torn down, while the context it was built with
        // is still in place.
        markers = nullptr;
        WindowFixture::TearDown();
    }

    /** Writes the loop as the controller would; the popup that it opens is closed unless kept (its
        backdrop would take the next click). */
    void setLoop (double start, double end, bool keepPopup = false)
    {
        // The strip follows this write at once: tests look at the handles right after it without
        // delivering messages.
        file().viewState.selectedLoopBounds = velmora::Optional<TimeRange> (TimeRange (RelativeTime (start), RelativeTime (end)));

        if (! keepPopup)
            markers->getPausePopup().hide (false, true);
    }

    /** The x at which the strip shows `seconds`. */
    static int xAt (double seconds) { return juce::roundToInt ((seconds - 8.0) * 120.0); }

    static juce::Colour scheme (int id) { return juce::LookAndFeel::getDefaultLookAndFeel().findColour (id); }

    // The middle of the strip's 18 px height, so that only x matters in the gestures.
    juce::Point<int> onStrip (int x) const { return { x, 9 }; }

    ColouredPanel panel;
    std::unique_ptr<mv::TemporaryLoopMarkers> markers;
};
} // namespace

TEST_F (TemporaryLoopMarkers, FormatTimeRoundsTheWholeTimeBeforeSplittingIt)
{
    struct Case
    {
        double seconds;
        const char* text;
    };

    // 59.6 s becomes 60 s before the split and so reads 01:00; splitting first would leave 59.6 s
    // to round to 60 inside minute 0. In the same way 3599.6 s reaches the form with hours. A
    // negative time is shown as zero.
    for (const auto c : { Case { 0.0, "00:00" }, Case { 59.6, "01:00" }, Case { 75.2, "01:15" }, Case { 119.7, "02:00" },
                          Case { 3599.6, "1:00:00" }, Case { 3725.0, "1:02:05" }, Case { -3.0, "00:00" } })
        EXPECT_EQ (mv::TemporaryLoopMarkers::formatTime (c.seconds), juce::String (c.text)) << c.seconds;
}

TEST_F (TemporaryLoopMarkers, ClicksWriteAStartPositionOrNothing)
{
    // The tests below rely on this value: their 28 px drags and the "+ 29" limits are written for
    // it.
    EXPECT_EQ (markers->getDragWidth(), 29);

    // With no loop, a click at x 100 writes the empty range there; at x 20 (left of 25 px) no range.
    click (*markers, onStrip (100));
    ASSERT_EQ (recorder.loopWrites.size(), 1u);
    ASSERT_TRUE (recorder.loopWrites[0].has_value());
    EXPECT_NEAR (recorder.loopWrites[0]->getStart().inSeconds(), timeAtX (100), 1e-9);
    EXPECT_TRUE (recorder.loopWrites[0]->isEmpty());

    // Clears the range of the first click. With a range still there, a click could be taken as its
    // removal, and the missing range below would no longer be due to x 20 alone.
    file().viewState.selectedLoopBounds = velmora::Optional<TimeRange>();
    click (*markers, onStrip (20));
    ASSERT_EQ (recorder.loopWrites.size(), 2u);
    EXPECT_FALSE (recorder.loopWrites[1].has_value());
    EXPECT_FALSE (markers->getStartHandle().isVisible());
}

TEST_F (TemporaryLoopMarkers, AClickWhileALoopExistsRemovesIt)
{
    setLoop (10.0, 14.0);
    ASSERT_TRUE (markers->getEndHandle().isVisible());

    // 14 s is at x 720, so this click falls on the empty strip well to the right of both handles.
    click (*markers, onStrip (1200));
    // The one write is that of the click; the loop from setLoop() is not in the list.
    ASSERT_EQ (recorder.loopWrites.size(), 1u);
    EXPECT_FALSE (recorder.loopWrites[0].has_value());
    EXPECT_FALSE (markers->getStartHandle().isVisible());
    EXPECT_FALSE (markers->getEndHandle().isVisible());
}

TEST_F (TemporaryLoopMarkers, ADragShorterThanTheDragWidthIsAClick)
{
    press (*markers, onStrip (300));
    dragTo (*markers, onStrip (310));
    dragTo (*markers, onStrip (328)); // 28 px: one short of the drag width
    // Below the drag width the range stays empty even during the drag, so the user sees no loop
    // that the release would then drop.
    EXPECT_TRUE (markers->getRange()->isEmpty());
    release (*markers, onStrip (328));

    ASSERT_EQ (recorder.loopWrites.size(), 1u);
    ASSERT_TRUE (recorder.loopWrites[0].has_value());
    EXPECT_TRUE (recorder.loopWrites[0]->isEmpty());
    // The position is that of the press at 300, not of the release at 328.
    EXPECT_NEAR (recorder.loopWrites[0]->getStart().inSeconds(), timeAtX (300), 1e-9);
}

TEST_F (TemporaryLoopMarkers, NothingIsWrittenWhileDraggingAndOnceOnRelease)
{
    press (*markers, onStrip (300));

    // The steps are 320, 360 .. 880. The loop ends there because 920 is past 900, so 880 is the
    // last dragged position and the one expected below.
    for (int x = 320; x <= 900; x += 40)
    {
        dragTo (*markers, onStrip (x));
        EXPECT_TRUE (recorder.loopWrites.empty()) << x;
    }

    // Mode 1 is the drag of a new loop; 0, after the release, is no drag. Dragging the end handle
    // gives 3 in a later test.
    EXPECT_EQ (markers->getDragMode(), 1);
    EXPECT_NEAR (markers->getRange()->getEnd().inSeconds(), timeAtX (880), 1e-9);
    release (*markers, onStrip (900)); // the release applies its own position

    ASSERT_EQ (recorder.loopWrites.size(), 1u);
    EXPECT_NEAR (recorder.loopWrites[0]->getStart().inSeconds(), timeAtX (300), 1e-9);
    EXPECT_NEAR (recorder.loopWrites[0]->getEnd().inSeconds(), timeAtX (900), 1e-9);
    EXPECT_EQ (markers->getDragMode(), 0);
}

TEST_F (TemporaryLoopMarkers, ANewDragToTheLeftGivesTheRangeFromThePointerToThePress)
{
    press (*markers, onStrip (800));

    for (const int x : { 700, 600, 500 })
    {
        dragTo (*markers, onStrip (x));
        ASSERT_TRUE (markers->getRange().has_value());
        // The pointer is now the start and the press at 800 the end: the range stays ordered
        // although the drag runs backwards.
        EXPECT_NEAR (markers->getRange()->getStart().inSeconds(), timeAtX (x), 1e-9) << x;
        EXPECT_NEAR (markers->getRange()->getEnd().inSeconds(), timeAtX (800), 1e-9) << x;
    }

    release (*markers, onStrip (500));
    ASSERT_EQ (recorder.loopWrites.size(), 1u);
    ASSERT_TRUE (recorder.loopWrites[0].has_value());
    EXPECT_NEAR (recorder.loopWrites[0]->getStart().inSeconds(), timeAtX (500), 1e-9);
    EXPECT_NEAR (recorder.loopWrites[0]->getEnd().inSeconds(), timeAtX (800), 1e-9);
}

TEST_F (TemporaryLoopMarkers, ALoopDrawnEitherWayOverTheSamePixelsIsOneLoop)
{
    // Each way, and back across the press: the range always lies between the press and the pointer.
    const struct
    {
        // The press is at one end of 300 .. 700 and the path's last x at the other. The last two
        // paths first go to the wrong side of the press, to 900 or 100, so the range has to turn
        // over in the middle of a drag.
        int pressX;
        std::vector<int> path;
    } drags[] = { { 300, { 500, 700 } }, { 700, { 500, 300 } }, { 700, { 900, 400, 300 } }, { 300, { 100, 600, 700 } } };

    for (const auto& drag : drags)
    {
        // The list is emptied for each drag, so that the size of 1 below counts this drag's write
        // only.
        recorder.loopWrites.clear();
        press (*markers, onStrip (drag.pressX));
        for (const int x : drag.path)
            dragTo (*markers, onStrip (x));
        release (*markers, onStrip (drag.path.back()));
        ASSERT_EQ (recorder.loopWrites.size(), 1u);
        ASSERT_TRUE (recorder.loopWrites[0].has_value());
        EXPECT_NEAR (recorder.loopWrites[0]->getStart().inSeconds(), timeAtX (300), 1e-9) << drag.pressX;
        EXPECT_NEAR (recorder.loopWrites[0]->getEnd().inSeconds(), timeAtX (700), 1e-9) << drag.pressX;

        // The next drag starts on an empty strip, not on a handle of this loop or the popup's backdrop.
        markers->getPausePopup().hide (false, true);
        file().viewState.selectedLoopBounds = velmora::Optional<TimeRange>();
        // If the old loop were still there, the next press at 300 or 700 could grab one of its
        // handles and move it instead of drawing a new loop.
        ASSERT_FALSE (markers->getStartHandle().isVisible());
    }
}

TEST_F (TemporaryLoopMarkers, ADragToTheLeftShorterThanTheDragWidthIsAClick)
{
    press (*markers, onStrip (300));
    dragTo (*markers, onStrip (290));
    dragTo (*markers, onStrip (272)); // 28 px: one short of the drag width
    // The limit counts the distance in both directions: 300 - 272 is 28, so this is a click at 300
    // just like the drag to 328.
    EXPECT_TRUE (markers->getRange()->isEmpty());
    release (*markers, onStrip (272));

    ASSERT_EQ (recorder.loopWrites.size(), 1u);
    ASSERT_TRUE (recorder.loopWrites[0].has_value());
    EXPECT_TRUE (recorder.loopWrites[0]->isEmpty());
    EXPECT_NEAR (recorder.loopWrites[0]->getStart().inSeconds(), timeAtX (300), 1e-9);
}

TEST_F (TemporaryLoopMarkers, EachHandleStopsTheDragWidthFromTheOther)
{
    // 10 .. 14 s is x 240 .. 720; the handles are 14 px wide.
    struct Case
    {
        const char* name;
        // Where the handle is grabbed and where the pointer lets go. The expected values are the
        // loop's edges, which differ from the pointer's x by the distance between grab point and
        // edge.
        int pressX, dragX;
        int expectedStartX, expectedEndX;
    };

    // The end handle covers 706 .. 720 and is grabbed at 712, 8 px left of its edge, so a release
    // at 1000 puts the edge at 1008. Dragged to 100 the edge would be at 108, and stops at 240 +
    // 29 = 269. The start handle dragged to 1500 would be at 1494, and stops at 720 - 29 = 691.
    // Dragged to -300 it would be at -306, and stops at the strip's left edge.
    for (const auto c : { Case { "end handle far left", 712, 100, 240, 240 + 29 }, Case { "start handle far right", 246, 1500, 720 - 29, 720 },
                          Case { "end handle right", 712, 1000, 240, 1008 }, Case { "start handle past the left edge", 246, -300, 0, 720 } })
    {
        SCOPED_TRACE (c.name);
        recorder.loopWrites.clear();
        // Each case starts from the same loop again. This also closes the popup that the release
        // of the case before may have opened, so the press reaches the handle.
        setLoop (10.0, 14.0);
        press (*markers, onStrip (c.pressX));
        dragTo (*markers, onStrip ((c.pressX + c.dragX) / 2));
        dragTo (*markers, onStrip (c.dragX));
        release (*markers, onStrip (c.dragX));

        ASSERT_EQ (recorder.loopWrites.size(), 1u);
        ASSERT_TRUE (recorder.loopWrites[0].has_value());
        EXPECT_NEAR (recorder.loopWrites[0]->getStart().inSeconds(), timeAtX (c.expectedStartX), 1e-9);
        EXPECT_NEAR (recorder.loopWrites[0]->getEnd().inSeconds(), timeAtX (c.expectedEndX), 1e-9);
    }
}

TEST_F (TemporaryLoopMarkers, HandlesRegionAndGuidesFollowLoopPlayback)
{
    auto& engineState = file().engineState;

    for (const bool looping : { true, false })
    {
        SCOPED_TRACE (looping ? "looping" : "not looping");
        engineState.isLooping = looping;
        setLoop (10.0, 14.0);
        EXPECT_EQ (markers->getRegionBox().isVisible(), looping);
        // The argument true asks for the end handle. Only its colour depends on looping; the start
        // handle's is the same in both passes.
        EXPECT_EQ (markers->getHandleStrokeColour (true), scheme (looping ? 0x300000d : 0x3000005));
        EXPECT_EQ (markers->getHandleStrokeColour (false), scheme (0x300000d));

        // 712 is on the end handle, and the pointer then moves 88 px to the right. That gives the
        // 88 in the bounds below: the edge goes from 720 to 808.
        press (*markers, onStrip (712));
        dragTo (*markers, onStrip (800));
        EXPECT_EQ (markers->getDragMode(), 3);
        EXPECT_EQ (markers->getHandleStrokeColour (true), scheme (looping ? 0x300000f : 0x3000005));
        EXPECT_EQ (markers->getHandleFillColour (true), scheme (0x3000014)) << "the dragged handle is highlighted";
        // The end guide counts as shown only if it is visible and also has a parent; without loop
        // playback one of the two is missing. The start guide is visible in both passes.
        EXPECT_EQ (markers->getEndGuide().isVisible() && markers->getEndGuide().getParentComponent() != nullptr, looping);
        EXPECT_TRUE (markers->getStartGuide().isVisible());
        EXPECT_EQ (markers->getRegionBox().isVisible(), looping);

        if (looping)
        {
            // The guide runs from the handle's middle down to the panel's bottom, in the window.
            EXPECT_EQ (markers->getEndGuide().getBounds(), juce::Rectangle<int> (xAt (14.0) + 88 - 2, 40 + 9, 2, 340 - 49));
            // In numbers: the guide covers x 806 .. 808 and y 49 .. 340, the panel's bottom being
            // 40 + 300. The region box covers x 240 .. 808 in the strip's own coordinates.
            EXPECT_EQ (markers->getRegionBox().getBounds(), juce::Rectangle<int> (xAt (10.0), 0, xAt (14.0) + 88 - xAt (10.0), 18));
        }

        release (*markers, onStrip (800));
        EXPECT_FALSE (markers->getEndGuide().isVisible());
        EXPECT_FALSE (markers->getStartGuide().isVisible());
        // The second pass presses on the strip again, so the popup has to be gone and its messages
        // delivered before that.
        markers->getPausePopup().hide (false, true);
        ASSERT_TRUE (gesture_test::deliverPostedMessages());
    }
}

TEST_F (TemporaryLoopMarkers, CancellingThePausePopupClearsTheLoopAndThePause)
{
    // The pause is set before the loop, so that it is already in the view state when the loop is
    // finished and the engine's pause is checked.
    file().viewState.isPauseAfterLoopEnabled = true;
    file().viewState.pauseAfterLoop = RelativeTime (2.0);
    setLoop (10.0, 14.0, true);

    // The cast gives null both when no popup is open and when the overlay is some other component,
    // so the check below covers both.
    auto* editor = dynamic_cast<TemporaryLoopPauseEditor*> (markers->getPausePopup().getOverlay());
    ASSERT_NE (editor, nullptr) << "a finished loop opens the popup";
    EXPECT_EQ (file().engineState.pauseAfterLoop.get(), RelativeTime (2.0));
    EXPECT_EQ (recorder.kept.size(), 1u);

    // Its arrow points at the end handle's right edge.
    EXPECT_FLOAT_EQ (editor->getArrowTipX() - 0.5f + static_cast<float> (editor->getScreenX()),
                     static_cast<float> (markers->getScreenX() + xAt (14.0)));

    auto& cancel = editor->getCancelButton();
    click (cancel, cancel.getLocalBounds().getCentre());
    // The click does not take effect at once: messages have to be pumped until the write arrives,
    // for boundMs at most.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! recorder.loopWrites.empty(); }, boundMs));
    EXPECT_FALSE (recorder.loopWrites.back().has_value());
    EXPECT_FALSE (file().viewState.selectedLoopBounds.get().hasValue());
    // Cancelling also sets the engine's pause back from 2 s to zero, so that no pause is left
    // without a loop.
    EXPECT_EQ (file().engineState.pauseAfterLoop.get(), RelativeTime());
    EXPECT_FALSE (markers->getEndHandle().isVisible());
}

TEST_F (TemporaryLoopMarkers, ThePopupComesBackWithTheStripOnlyForALoopTheUserMadeAndLeftOpen)
{
    const struct
    {
        const char* name;
        // Brings the strip into the state to test. An ASSERT that fails in one of these lambdas
        // leaves only the lambda; the loop below goes on with its own checks.
        std::function<void()> before;
        bool popupAgain;
    } cases[] = {
        { "a loop just made", [this] { setLoop (10.0, 14.0, true); }, true },
        { "a popup closed by a press beside it",
          [this] {
              setLoop (10.0, 14.0, true);
              ASSERT_NE (markers->getPausePopup().getOverlay(), nullptr);
              // The press beside the popup closes it only after messages have run, so the case
              // waits for that before the strip is taken out of the window.
              click (panel, { 600, 200 });
              ASSERT_TRUE (pumpMessagesUntil ([this] { return markers->getPausePopup().getOverlay() == nullptr; }, boundMs));
          },
          false },
        { "a loop that came with the song as it was opened again",
          [this] {
              // The loop is written while the file is in the opening state. This marks it as one
              // that came with the song, and so no popup opens, neither now nor when the strip
              // returns.
              file().setLoadState (velmora::Lirado::Model::File::State::opening);
              file().viewState.selectedLoopBounds = velmora::Optional<TimeRange> (TimeRange (RelativeTime (10.0), RelativeTime (14.0)));
              file().setLoadState (velmora::Lirado::Model::File::State::opened);
              EXPECT_EQ (markers->getPausePopup().getOverlay(), nullptr);
          },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Without this the cases would write the 10 .. 14 s left by the one before, and the loop
        // would not be a newly made one.
        file().viewState.selectedLoopBounds = velmora::Optional<TimeRange>();
        c.before();

        // The view is shown again (another view and back, a new song's view): the strip's parent changes.
        context.mainWindow.removeChildComponent (markers.get());
        EXPECT_EQ (markers->getPausePopup().getOverlay(), nullptr) << "no popup while the strip is not shown";
        context.mainWindow.addAndMakeVisible (*markers);
        // The popup is looked for only after the posted messages have run, so a reopening that is
        // posted rather than immediate is seen too.
        ASSERT_TRUE (gesture_test::deliverPostedMessages());

        EXPECT_EQ (markers->getPausePopup().getOverlay() != nullptr, c.popupAgain);
        ASSERT_TRUE (markers->getRange().has_value());
        EXPECT_EQ (*markers->getRange(), TimeRange (RelativeTime (10.0), RelativeTime (14.0))) << "the loop itself stays";
        // An open popup must not carry over: the next case has to show by itself whether one
        // opens.
        markers->getPausePopup().hide (false, true);
    }
}

TEST_F (TemporaryLoopMarkers, LabelsShowWhileThePointerIsOverTheStrip)
{
    setLoop (10.0, 14.0);
    EXPECT_FALSE (markers->getStartLabel().isVisible());

    // The framework checks the hover again with the live pointer whenever components come and go:
    // the X pointer goes where the events say.
    juce::Desktop::setMousePosition (markers->localPointToGlobal (onStrip (1200)));
    send (*markers, onStrip (1200), {}, 1000);
    EXPECT_TRUE (markers->getStartLabel().isVisible());
    EXPECT_EQ (markers->getStartLabel().getText(), "00:10");
    EXPECT_EQ (markers->getEndLabel().getText(), "00:14");
    // Beside the loop: left of its start and right of its end, on the strip's row of the window.
    EXPECT_EQ (markers->getStartLabel().getBounds(), juce::Rectangle<int> (xAt (10.0) - 53, 40, 50, 18));
    // 10 s is at x 240 and 14 s at 720, so the 50 px labels cover 187 .. 237 and 723 .. 773, each
    // with a gap of 3 px to the loop.
    EXPECT_EQ (markers->getEndLabel().getBounds(), juce::Rectangle<int> (xAt (14.0) + 3, 40, 50, 18));


    // Playback starting at the loop's start needs no label of its own; elsewhere it gets one.
    file().engineState.loopBounds = TimeRange (RelativeTime (10.0), RelativeTime (14.0));
    file().engineState.startPosition = RelativeTime (10.0);
    // The label is checked after the posted messages have run, both here and for the second start
    // position.
    ASSERT_TRUE (gesture_test::deliverPostedMessages());
    EXPECT_FALSE (markers->getStartPositionLabel().isVisible());

    file().engineState.startPosition = RelativeTime (12.0);
    ASSERT_TRUE (gesture_test::deliverPostedMessages());
    EXPECT_TRUE (markers->getStartPositionLabel().isVisible());
    EXPECT_EQ (markers->getStartPositionLabel().getText(), "00:12");
    // 12 s is at x 480, so this label covers 427 .. 477: left of its position, like the label of
    // the loop's start.
    EXPECT_EQ (markers->getStartPositionLabel().getBounds(), juce::Rectangle<int> (xAt (12.0) - 53, 40, 50, 18));

    // The live pointer moves along with the event, as above; if it stayed over the strip, the
    // framework's own check could bring the hover back.
    juce::Desktop::setMousePosition (panel.localPointToGlobal (juce::Point<int> (600, 200)));
    send (panel, { 600, 200 }, {}, 100);
    EXPECT_FALSE (markers->getStartLabel().isVisible());
    EXPECT_FALSE (markers->getStartPositionLabel().isVisible());
}

TEST_F (TemporaryLoopMarkers, ScreenshotOfALoopWithItsPausePopup)
{
    file().engineState.isLooping = true;
    file().viewState.isPauseAfterLoopEnabled = true;
    file().viewState.pauseAfterLoop = RelativeTime (3.0);
    markers->setTopOffset (0, &panel);
    // The anchor sits at the strip's top: the popup's arrow points down at the end handle.
    markers->setBounds (0, 120, 1920, 18);
    // The panel moves down by the same 80 px as the strip, so the strip still covers its top 18
    // px.
    panel.setBounds (0, 120, 1920, 300);
    juce::Desktop::setMousePosition (markers->localPointToGlobal (onStrip (1500)));
    send (*markers, onStrip (1500), {}, 1000); // the time labels show while the pointer is over the strip
    // The loop is at x 360 .. 900, so the pointer at 1500 is on the free part of the strip. The
    // popup is kept open because the picture is to show it.
    setLoop (11.0, 15.5, true);
    ASSERT_NE (markers->getPausePopup().getOverlay(), nullptr);
    ASSERT_TRUE (markers->getStartLabel().isVisible());
    EXPECT_EQ (markers->getStartLabel().getText(), "00:11");
    // 15.5 s is rounded up to 16 s, as the whole time is rounded before it is split.
    EXPECT_EQ (markers->getEndLabel().getText(), "00:16");
    // Taken at once: the framework's next pointer check finds the popup's backdrop over the strip
    // and ends the hover.

    const auto file = lirado::test::saveComponentSnapshot (context.mainWindow, "temporary-loop.png");
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (TemporaryLoopMarkers, ANewZoomMovesTheHandles)
{
    setLoop (10.0, 14.0);
    EXPECT_EQ (markers->getStartHandle().getX(), xAt (10.0));

    // 10 .. 26 s over 1920 px: the loop's start at x 0, its end at 480.
    file().viewState.zoomBounds = TimeRange (RelativeTime (10.0), RelativeTime (26.0));
    // The new zoom reaches the handles by way of posted messages, unlike a new loop, which the
    // tests see at once.
    ASSERT_TRUE (gesture_test::deliverPostedMessages());
    EXPECT_EQ (markers->getStartHandle().getX(), 0);
    // The view is still 16 s wide, so the scale stays at 120 px per second and only the origin
    // moves, from 8 to 10 s. The loop's 4 s are 480 px, and the end is marked by the handle's
    // right edge, the start by the left edge of its own.
    EXPECT_EQ (markers->getEndHandle().getRight(), 480);
}

TEST_F (TemporaryLoopMarkers, ALoopDrawnAtAnyZoomFromBarLineToBarLineIsNamedForItsBars)
{
    // 140 BPM in 4/4 (bars of 12/7 s) over 200 s.
    constexpr double secondsPerEighth = 60.0 / 140.0 / 2.0;
    constexpr double lengthInSeconds = 200.0;
    // One entry for each eighth note, numbered 0 .. 7 within its bar, so that a 0 marks a bar
    // line. An eighth is about 0.214 s and eight of them are 12/7 s.
    std::map<RelativeTime, int> beats;
    for (int i = 0; i * secondsPerEighth < lengthInSeconds; ++i)
        beats[RelativeTime (i * secondsPerEighth)] = i % 8;
    file().length = RelativeTime (lengthInSeconds);
    file().analysis.tempo = velmora::Lirado::Model::Tempo (140.0);
    file().analysis.beats.replaceBeats (beats);
    // The grids are updated after length, tempo and beats are all set, so that the bar lines read
    // below come from this song.
    file().updateGrids();
    const auto& bars = file().grids.getGrid (velmora::Lirado::Model::Grid::Resolution::bar, velmora::Lirado::Model::Grid::TupletMode::straight, 0, 1);
    // 200 s hold 116 full bars. The check also covers barLine(), which indexes the points without
    // a range check; the highest bar line asked for is 7.
    ASSERT_GE (bars.getPoints().size(), 100u);
    // Bars count from 1 and the points from 0: the line of bar 3 is point 2.
    const auto barLine = [&bars] (int bar) { return bars.getPoints()[static_cast<size_t> (bar - 1)].timestamp.inSeconds(); };

    // The 10-second view, a 16-bar section's view and a whole song's, each 1920 px wide.
    for (const double msPerPixel : { 5.0, 21.0, 60.0 })
    {
        // With this start the bar lines mostly fall between pixels: at 5 ms a pixel, bar 3 at 24/7
        // s is at x 425.7 and rounds to 426.
        const double viewStart = 1.3;
        file().viewState.zoomBounds = TimeRange (RelativeTime (viewStart), RelativeTime (viewStart + msPerPixel * 1920.0 / 1000.0));
        const auto xOfBarLine = [&] (int bar) { return juce::roundToInt ((barLine (bar) - viewStart) * 1000.0 / msPerPixel); };

        for (const int bar : { 3, 4, 5 })
            for (const int startOffset : { -2, -1, 0, 1, 2 })
                for (const int endOffset : { -2, -1, 0, 1, 2 })
                {
                    file().viewState.selectedLoopBounds = velmora::Optional<TimeRange>();
                    recorder.loopWrites.clear();
                    // The loop runs over two bars, each end up to 2 px beside its line. At 60 ms a
                    // pixel the lines of bars 3 and 5 are at x 35 and 93, so even the shortest
                    // drag, 54 px, is longer than the drag width of 29.
                    const int startX = xOfBarLine (bar) + startOffset, endX = xOfBarLine (bar + 2) + endOffset;
                    press (*markers, onStrip (startX));
                    dragTo (*markers, onStrip ((startX + endX) / 2));
                    dragTo (*markers, onStrip (endX));
                    release (*markers, onStrip (endX));
                    markers->getPausePopup().hide (false, true);

                    const auto where = juce::String (msPerPixel) + " ms a pixel, bar " + juce::String (bar) + ", pointer "
                                       + juce::String (startOffset) + " px and " + juce::String (endOffset) + " px from the lines";
                    ASSERT_EQ (recorder.loopWrites.size(), 1u) << where;
                    ASSERT_TRUE (recorder.loopWrites[0].has_value()) << where;
                    const auto loop = *recorder.loopWrites[0];
                    // The 2.5 px are the pointer's 2 px and the half pixel lost in rounding the
                    // line's x. That is 12.5 ms in the closest view and 150 ms in the widest.
                    EXPECT_NEAR (loop.getStart().inSeconds(), barLine (bar), 2.5 * msPerPixel / 1000.0) << where;
                    EXPECT_NEAR (loop.getEnd().inSeconds(), barLine (bar + 2), 2.5 * msPerPixel / 1000.0) << where;
                    EXPECT_EQ (velmora::Lirado::getBarRangeText (file(), loop),
                               "bars " + juce::String (bar) + " to " + juce::String (bar + 1))
                        << where;
                }
    }
}
