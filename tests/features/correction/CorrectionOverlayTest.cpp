/*
 * Drives the correction overlay with mouse events sent through the window's peer and checks both
 * what it shows and what it passes on. A drawn bar goes from the selection layer to the overlay,
 * which updates its label, buttons and pulse and hands the loop range or the corrected beats to
 * the recording controller. That controller notes calls and changes no model, so playback,
 * correction mode and the view's loop are checked in the shared file state instead. Unless a test
 * zooms, x maps to 8 + x / 100 seconds, so a drag from 100 to 300 is the bar 9..11.
 */
#include "CorrectionTestSupport.h"

namespace
{
using namespace correction_test;
using Layer = MV::BarSelectionLayer;

/** The overlay shown over the test window in correction mode, with the recording edit controller. */
struct CorrectionOverlay : WindowFixture
{
    void SetUp() override
    {
        // The base lays out the main window and fills the shell's pointers, which the overlay
        // needs before it is shown.
        WindowFixture::SetUp();
        file().editState.isInCorrectionMode = true;
        overlay.setShown (true);
    }

    Layer& layer() { return overlay.getLayer(); }
    juce::String labelText() { return overlay.getLabel().getText(); }
    // A button that is not on offer may be detached or merely hidden; either way this gives false.
    bool isChild (juce::Component& component) { return component.getParentComponent() == &overlay && component.isVisible(); }

    // Built from base class members, so these exist before the overlay and outlive it.
    MV::CorrectionOverlay overlay { modeButton, context, editing, shell };
};

TEST_F (CorrectionOverlay, CoversTheMainWindowOnTopWithNoBarAndAsksForOne)
{
    EXPECT_TRUE (overlay.isShown());
    EXPECT_EQ (overlay.getParentComponent(), &context.mainWindow);
    // The last child is the one drawn in front, so nothing in the main window covers the overlay.
    EXPECT_EQ (context.mainWindow.getChildren().getLast(), &overlay);
    EXPECT_EQ (overlay.getBounds(), context.mainWindow.getLocalBounds());
    EXPECT_EQ (layer().getBounds(), loopView.getBounds());
    EXPECT_EQ (overlay.getLabel().getBounds(), juce::Rectangle<int> (0, loopViewY + 18, 1600, 30));
    EXPECT_EQ (labelText(), "Draw a bar...");
    EXPECT_FALSE (isChild (overlay.getAcceptButton()));
    EXPECT_FALSE (isChild (overlay.getCancelButton()));
    // The play button is at 760, 700 and 50 px square: the pulse sticks out 5 px at either side
    // and is 5 px shorter at top and bottom.
    EXPECT_EQ (overlay.getPulse().getBounds(), juce::Rectangle<int> (755, 705, 60, 40));

    // The instruction line lies over the loop view: a bar can be drawn through it.
    press (layer(), { 100, 30 });
    // Layer y 30 is window y 150, inside the label's 138 to 168, so this drag fails if the label
    // takes the mouse.
    dragTo (layer(), { 300, 30 });
    release (layer(), { 300, 30 });
    EXPECT_EQ (describe (layer().getSelection()), "9..11");

    overlay.setShown (false);
    EXPECT_FALSE (overlay.isShown());
    overlay.setShown (true);
    EXPECT_EQ (describe (layer().getSelection()), "0..0") << "shown again with no bar";
}

TEST_F (CorrectionOverlay, AValidBarBecomesTheLoopWithAcceptAndCancelAndAPulsingPlayButton)
{
    const auto y = layer().getHeight() / 2;
    press (layer(), { 100, y });
    dragTo (layer(), { 300, y });
    EXPECT_EQ (labelText(), "") << "no text while the valid bar is being drawn";
    release (layer(), { 300, y });

    EXPECT_EQ (labelText(), "Press play to hear the bar looped.");
    EXPECT_TRUE (isChild (overlay.getAcceptButton()));
    EXPECT_TRUE (isChild (overlay.getCancelButton()));
    EXPECT_EQ (editing.last(), "setSelectedRange 9..11");
    EXPECT_TRUE (overlay.getPulse().isTimerRunning());
    EXPECT_EQ (overlay.getPulse().colour, overlay.getDimColour());

    // A wide bar: both buttons right-aligned to its end, just above the loop view.
    EXPECT_EQ (overlay.getAcceptButton().getBounds(), juce::Rectangle<int> (300 - 75, loopViewY - 30, 30, 30));
    // The 75 px are two 30 px buttons with 15 px between them: accept spans 225 to 255 and cancel
    // 270 to 300, where the bar ends.
    EXPECT_EQ (overlay.getCancelButton().getBounds(), juce::Rectangle<int> (300 - 30, loopViewY - 30, 30, 30));
}

TEST_F (CorrectionOverlay, ABarOutsideTheTempoLimitsOffersOnlyCancelAndLoopsNothing)
{
    struct Case
    {
        int toX;
        const char* text;
    };
    // With four beats in the bar, 100 to 150 is 0.5 s or 480 bpm, and 100 to 1600 is 15 s or 16
    // bpm.
    for (const auto& c : { Case { 150, "Too short!" }, Case { 1600, "Too long!" } })
    {
        SCOPED_TRACE (c.text);
        // Drops the bar of the case before, so that each case starts from an empty selection.
        overlay.cancel();
        drawBar (layer(), 100, c.toX);
        EXPECT_EQ (labelText(), c.text);
        EXPECT_TRUE (isChild (overlay.getCancelButton()));
        EXPECT_FALSE (isChild (overlay.getAcceptButton()));
        EXPECT_EQ (editing.last(), "setSelectedRange 0..0");
        EXPECT_FALSE (overlay.getPulse().isTimerRunning());
        EXPECT_EQ (overlay.getCancelButton().getBounds(), juce::Rectangle<int> (c.toX - 30, loopViewY - 30, 30, 30));
    }
}

TEST_F (CorrectionOverlay, AcceptCorrectsTheBeatsStopsPlaybackClearsTheLoopAndEndsCorrectionMode)
{
    drawBar (layer(), 100, 300);
    file().engineState.setPlaying (true);
    // Drawing has already recorded a loop request; clearing here leaves just what the accept click
    // causes.
    editing.calls.clear();

    click (overlay.getAcceptButton());

    // The bar starts at 9 s, and four beats in 2 s make 120 bpm. Comparing the whole list also
    // fixes the order: the beats are corrected before the loop is cleared.
    EXPECT_EQ (editing.calls, (std::vector<std::string> { "correctBeats 9 120", "setSelectedRange 0..0" }));
    EXPECT_FALSE (file().engineState.isPlaying());
    EXPECT_FALSE (file().editState.isInCorrectionMode.get());
    EXPECT_FALSE (overlay.getPulse().isTimerRunning());
}

TEST_F (CorrectionOverlay, CancelForgetsTheBarStopsPlaybackAndStaysInCorrectionMode)
{
    drawBar (layer(), 100, 300);
    file().engineState.setPlaying (true);
    editing.calls.clear();

    click (overlay.getCancelButton());

    // The exact list also shows that cancelling sends no correctBeats.
    EXPECT_EQ (editing.calls, (std::vector<std::string> { "setSelectedRange 0..0" }));
    EXPECT_FALSE (file().engineState.isPlaying());
    EXPECT_EQ (describe (layer().getSelection()), "0..0");
    EXPECT_FALSE (isChild (overlay.getAcceptButton()));
    EXPECT_FALSE (isChild (overlay.getCancelButton()));
    EXPECT_EQ (labelText(), "Draw a bar...");
    EXPECT_TRUE (file().editState.isInCorrectionMode.get());
    EXPECT_TRUE (overlay.isShown());
    EXPECT_FALSE (overlay.getPulse().isTimerRunning()) << "no bar left to listen to";

    // The user may draw again.
    drawBar (layer(), 400, 600);
    EXPECT_EQ (editing.last(), "setSelectedRange 12..14");
}

TEST_F (CorrectionOverlay, ANewDrawingRemovesTheButtonsAndClearsTheLoopUnlessPlaying)
{
    drawBar (layer(), 100, 300);
    // Set by hand because the recording controller does not put the drawn range into the view
    // state.
    file().viewState.selectedLoopBounds = velmora::Optional<TimeSpan> (TimeSpan (juce::RelativeTime (9.0), juce::RelativeTime (11.0)));

    // While playing, the drawn bar keeps looping until the new one is finished.
    file().engineState.setPlaying (true);
    press (layer(), { 500, 200 });
    EXPECT_FALSE (isChild (overlay.getAcceptButton()));
    EXPECT_FALSE (isChild (overlay.getCancelButton()));
    EXPECT_TRUE (file().viewState.selectedLoopBounds.get().hasValue());
    EXPECT_TRUE (overlay.getPulse().isTimerRunning());
    // Ends the gesture where it began, so that the next press starts a new drawing.
    release (layer(), { 500, 200 });

    file().engineState.setPlaying (false);
    // The same press with playback stopped: now the loop goes at mouse down, without waiting for
    // the new bar.
    press (layer(), { 500, 200 });
    EXPECT_FALSE (file().viewState.selectedLoopBounds.get().hasValue());
    EXPECT_FALSE (overlay.getPulse().isTimerRunning());
    release (layer(), { 500, 200 });
}

TEST_F (CorrectionOverlay, ClicksReachOnlyTheModePlayAndMetronomeButtons)
{
    // These clicks pass through the window's hit testing, so the overlay in front decides which of
    // them reach a button.
    for (auto* button : { &modeButton, &playButton, &metronomeButton, &elsewhereButton })
        click (*button);

    EXPECT_EQ (modeButton.clicks, 1);
    EXPECT_EQ (playButton.clicks, 1);
    EXPECT_EQ (metronomeButton.clicks, 1);
    EXPECT_EQ (elsewhereButton.clicks, 0) << "the rest of the main window is dimmed and takes no clicks";

    // Beside the play button, where the pulse lies, the overlay takes the click.
    click (playButton, { -3, 25 });
    // Offset -3 is window x 757: within the pulse, which starts at 755, but left of the button at
    // 760. This strip is left undimmed and still lets no click through.
    EXPECT_EQ (playButton.clicks, 1);

    // The overlay covers the main window from its origin, so main window coordinates serve as
    // overlay coordinates here.
    EXPECT_TRUE (overlay.hitTest (loopView.getX() + 10, loopView.getY() + 10)) << "the loop view is drawn on";
    EXPECT_FALSE (overlay.hitTest (playButton.getX() + 1, playButton.getY() + 1));
}

TEST_F (CorrectionOverlay, TheButtonsOfABarNarrowerThanBothAreCentredOverIt)
{
    // 60 s over 1600 px: a bar of 2 s is 53 px wide.
    file().viewState.zoomBoundsPreview = TimeSpan (juce::RelativeTime (0.0), juce::RelativeTime (60.0));
    drawBar (layer(), 800, 853);
    // Without a valid bar the accept button would not be laid out, and the positions below would
    // mean nothing.
    ASSERT_EQ (layer().getState(), Layer::validBar);

    // Takes the span from the selection instead of 800 to 853, so the expected centre follows the
    // layer's own rounding.
    const auto span = layer().getRoundedXRangeOfTimeRange (layer().getSelection());
    const auto centre = (span.getStart() + span.getEnd()) / 2;
    // Both buttons and their gap need 75 px, more than the bar's 53; half of 75 is 37 in whole
    // pixels.
    EXPECT_EQ (overlay.getAcceptButton().getX(), centre - 37);
    EXPECT_EQ (overlay.getCancelButton().getRight(), centre - 37 + 75);
    EXPECT_EQ (overlay.getAcceptButton().getY(), loopViewY - 30);
}

TEST_F (CorrectionOverlay, ResizingTheMainWindowResizesTheOverlayAndItsClearAreasFollow)
{
    // Measured rather than assumed, so the expected content widths hold for whatever border the
    // window has.
    const auto border = window->getWidth() - context.mainWindow.getWidth();
    window->setSize (1700, 760);
    EXPECT_EQ (context.mainWindow.getWidth(), 1700 - border);
    EXPECT_EQ (overlay.getBounds(), context.mainWindow.getLocalBounds());

    // Moved before the window shrinks, so the layer must pick up the new bounds and not keep those
    // from the set-up.
    loopView.setBounds (0, 140, 1400, 380);
    window->setSize (1600, 700);
    EXPECT_EQ (context.mainWindow.getWidth(), 1600 - border);
    EXPECT_EQ (overlay.getBounds(), context.mainWindow.getLocalBounds());
    EXPECT_EQ (layer().getBounds(), loopView.getBounds());

    const auto areas = overlay.getClearAreas();
    ASSERT_EQ (areas.size(), 3);
    EXPECT_EQ (areas[0], loopView.getBounds());
    EXPECT_EQ (areas[1], modeButton.getBounds());
    // The two buttons span 760 to 880, which widens to 750 to 890.
    EXPECT_EQ (areas[2], juce::Rectangle<int> (750, 700, 140, 50)) << "play and metronome together, 10 px wider at either side";
}

TEST_F (CorrectionOverlay, DimsEverythingButTheClearAreas)
{
    overlay.setShown (false);
    // A picture of the same scene without the overlay is the reference, so no component colour has
    // to be known.
    const auto without = renderOverWhite (context.mainWindow);
    overlay.setShown (true);

    const auto with = renderOverWhite (context.mainWindow);
    const auto dimmed = [&] (juce::Point<int> p) { return with.getPixelAt (p.x, p.y); };
    const auto plain = [&] (juce::Point<int> p) { return without.getPixelAt (p.x, p.y); };

    for (const auto point : { juce::Point<int> (1000, 60), juce::Point<int> (1700, 600), juce::Point<int> (300, 650) })
    {
        SCOPED_TRACE (point.toString().toStdString());
        EXPECT_TRUE (isNear (dimmed (point), plain (point).overlaidWith (overlay.getDimColour())));
        // Without this check a fully transparent dim colour would pass the line above.
        EXPECT_FALSE (isNear (dimmed (point), plain (point), 10));
    }

    // The last point, 752, 702, is in the 10 px margin beside the play button and above the pulse,
    // which starts at y 705.
    for (const auto point : { juce::Point<int> (1000, 300), modeButton.getBounds().getCentre(), playButton.getBounds().getCentre(),
                              juce::Point<int> (playButton.getX() - 8, playButton.getY() + 2) })
    {
        SCOPED_TRACE (point.toString().toStdString());
        EXPECT_TRUE (isNear (dimmed (point), plain (point)));
    }
}

TEST_F (CorrectionOverlay, ThePulseFadesOnceASecond)
{
    // The time is passed in, so no clock is involved: full on the second, gone at the half and
    // midway at both quarters.
    EXPECT_FLOAT_EQ (MV::CorrectionOverlay::AnimatedOverlay::getFadeAt (1000), 1.0f);
    EXPECT_FLOAT_EQ (MV::CorrectionOverlay::AnimatedOverlay::getFadeAt (1500), 0.0f);
    EXPECT_FLOAT_EQ (MV::CorrectionOverlay::AnimatedOverlay::getFadeAt (1250), 0.5f);
    EXPECT_FLOAT_EQ (MV::CorrectionOverlay::AnimatedOverlay::getFadeAt (1750), 0.5f);
}
} // namespace
