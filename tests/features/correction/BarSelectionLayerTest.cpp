/*
 * Checks the layer on which the user draws one bar over the loop view to get a tempo from its
 * length. The tests press, drag and release at pixel positions and then read the selection, the
 * tempo, the state and the drag mode, or the rendered pixels. In the usual set-up the view shows 8
 * to 24 s over 1600 px, so 100 px are one second and x 400 is 12 s. Where a press lands matters:
 * near an edge of the present bar it moves that edge, elsewhere it starts a new bar, so a test
 * that draws several bars has to clear the selection or keep its distance.
 */
#include "CorrectionTestSupport.h"

#include "TestSong.h"

namespace
{
using namespace correction_test;
using Layer = MV::BarSelectionLayer;
using velmora::Lirado::Model::ViewState;

/** The layer over the whole loop view, counting the reports of each drawing. */
struct BarSelectionLayer : WindowFixture
{
    // The base class comes first, because the layer takes its size from the loop view. Each report
    // holds the selection as it was at that moment, so the tests can check both the order and the
    // state seen by each callback.
    void SetUp() override
    {
        WindowFixture::SetUp();
        layer.setBounds (loopView.getLocalBounds());
        loopView.addAndMakeVisible (layer);
        layer.onDrawStarted = [this] { reports.push_back ("started " + describe (layer.getSelection())); };
        layer.onDrawChanged = [this] { reports.push_back ("changed " + describe (layer.getSelection())); };
        layer.onDrawEnded = [this] { reports.push_back ("ended " + describe (layer.getSelection())); };
    }

    void useTimeSignature (MT::TimeSignature signature) { lirado::test::openTestSong (context.model, signature); }

    /** The colour drawn at x, halfway down the layer, over white. */
    juce::Colour colourAt (const juce::Image& image, int x) { return image.getPixelAt (x, layer.getHeight() / 2); }

    /** The fill of a bar over white. */
    juce::Colour fillOverWhite (bool valid) { return juce::Colours::white.overlaidWith (layer.getColours (valid).fill); }

    Layer layer { context };
    std::vector<std::string> reports;
};

TEST_F (BarSelectionLayer, DerivesTheTempoOfTheDrawnBarAndClassifiesItWithOneRuleForStateAndColour)
{
    struct Case
    {
        MT::TimeSignature signature;
        int fromX, toX;
        double bpm;
        int state;
    };
    const MT::TimeSignature threeFour { 3, MT::NoteValue::quarter }, sixEight { 6, MT::NoteValue::eighth };
    // The tempo counts quarter notes: 4/4 in 2 s gives 4 * 60 / 2 = 120 bpm, and six eighths are
    // three quarters, so 1.5 s gives 120 as well. The last two cases sit exactly on the limits, 40
    // and 180 bpm, and must still be valid.
    const Case cases[] = {
        { MT::TimeSignature::fourFour, 100, 300, 120.0, Layer::validBar },   // 2 s
        { MT::TimeSignature::fourFour, 100, 150, 480.0, Layer::barTooShort }, // 0.5 s
        { MT::TimeSignature::fourFour, 0, 1500, 16.0, Layer::barTooLong },    // 15 s
        { sixEight, 100, 250, 120.0, Layer::validBar },                      // 1.5 s of six eighths
        { MT::TimeSignature::fourFour, 100, 700, 40.0, Layer::validBar },    // 6 s: the slowest accepted
        { threeFour, 100, 200, 180.0, Layer::validBar },                     // 1 s: the fastest accepted
    };

    // If the two fills looked alike, the colour check at the end of each case would pass for
    // either state.
    ASSERT_FALSE (isNear (fillOverWhite (true), fillOverWhite (false), 2)) << "valid and invalid fills must differ";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.signature.getNumerator()) + "/" + std::to_string (c.signature.getDenominator()) + " "
                      + std::to_string (c.fromX) + ".." + std::to_string (c.toX));
        useTimeSignature (c.signature);
        // The cases all start near x 100 or 0, so with the old bar still there the next press
        // would grab its edge instead of starting a new bar.
        layer.setSelection ({});
        drawBar (layer, c.fromX, c.toX);

        EXPECT_EQ (describe (layer.getSelection()), describe ({ juce::RelativeTime (timeAtX (c.fromX)), juce::RelativeTime (timeAtX (c.toX)) }));
        EXPECT_DOUBLE_EQ (layer.getTempo().getBpm(), c.bpm);
        EXPECT_EQ (layer.getState(), c.state);

        // Inside the frame and left of the first inner line: the plain fill.
        const auto image = renderOverWhite (layer);
        const auto valid = c.state == Layer::validBar;
        // 4 px is enough to clear the frame and still stay before the first line: the narrowest
        // bar is 50 px wide, and its first eighth would be at about 6 px.
        const auto sample = colourAt (image, c.fromX + 4);
        EXPECT_TRUE (isNear (sample, fillOverWhite (valid))) << describe (sample) << " drawn, " << describe (fillOverWhite (valid))
                                                             << " expected";
    }
}

TEST_F (BarSelectionLayer, AClickWithoutDragLeavesNoSelectionButReportsStartAndEnd)
{
    click (layer, { 400, 200 });

    EXPECT_EQ (describe (layer.getSelection()), "0..0");
    EXPECT_FALSE (layer.hasSelection());
    EXPECT_EQ (layer.getState(), Layer::nothingDrawn);
    EXPECT_TRUE (layer.isMouseUp());
    // "started" comes before the press has changed the selection, "changed" shows the empty span
    // at 12 s, and "ended" comes after that span has been dropped.
    EXPECT_EQ (reports, (std::vector<std::string> { "started 0..0", "changed 12..12", "ended 0..0" }));
}

TEST_F (BarSelectionLayer, APressCountsAsASelectionBeforeTheMouseMoves)
{
    press (layer, { 400, 200 });
    // The two queries differ here: hasSelection() is already true for a span without length, while
    // getState() still reports nothing drawn.
    EXPECT_TRUE (layer.hasSelection()) << "12 s .. 12 s starts after 0 s";
    EXPECT_FALSE (layer.isMouseUp());
    EXPECT_EQ (layer.getState(), Layer::nothingDrawn);
    release (layer, { 400, 200 });
}

TEST_F (BarSelectionLayer, DraggingLeftOfThePressCollapsesTheSpanToThePointer)
{
    press (layer, { 500, 200 });
    dragTo (layer, { 600, 200 });
    EXPECT_EQ (describe (layer.getSelection()), "13..14");
    // Left of the press at 500 both ends go to the pointer, so the span is empty and the release
    // drops it, like a click without a drag.
    dragTo (layer, { 400, 200 });
    EXPECT_EQ (describe (layer.getSelection()), "12..12") << "the start follows the end: never inverted";
    release (layer, { 400, 200 });
    EXPECT_EQ (describe (layer.getSelection()), "0..0");
}

TEST_F (BarSelectionLayer, DraggingPastTheRightEdgeStopsAtTheLastVisibleTime)
{
    press (layer, { 1000, 200 });
    // x 1750 would be 25.5 s, but the view ends at 24 s, so the end stays there during the drag
    // and at the release.
    dragTo (layer, { 1750, 200 });
    EXPECT_EQ (describe (layer.getSelection()), "18..24");
    release (layer, { 1800, 200 });
    EXPECT_EQ (describe (layer.getSelection()), "18..24");
    EXPECT_EQ (layer.getState(), Layer::validBar) << "6 s of 4/4: 40 bpm";
}

TEST_F (BarSelectionLayer, APressWithinTenMillimetresOfAnEdgeMovesThatEdge)
{
    // 10 mm on the test display, in pixels, from its own density.
    const auto grab = gesture_test::millimetresToPixels (10.0);
    // Two pixels inside and outside the reach, so that rounding the millimetres to pixels cannot
    // decide the result.
    const auto near = static_cast<int> (std::floor (grab)) - 2;
    const auto far = static_cast<int> (std::ceil (grab)) + 2;

    // The bar has to be wide enough that 800 - near is out of reach of the start edge, since the
    // start wins when both are in reach.
    drawBar (layer, 600, 800); // 14 .. 16 s
    ASSERT_EQ (describe (layer.getSelection()), "14..16");

    EXPECT_EQ (layer.hitEdge (800 - near), Layer::endEdge);
    EXPECT_EQ (layer.hitEdge (800 + near), Layer::endEdge);
    EXPECT_EQ (layer.hitEdge (600 + near), Layer::startEdge);
    EXPECT_EQ (layer.hitEdge (600 - far), Layer::noEdge);
    EXPECT_EQ (layer.hitEdge (800 + far), Layer::noEdge);

    // Near the end: the end moves, the start stays.
    press (layer, { 800 - near, 200 });
    EXPECT_EQ (layer.getDragMode(), Layer::endEdge);
    // The edge goes to the pointer itself, not by the distance dragged: x 850 gives 16.5 s
    // although the press was left of 800.
    dragTo (layer, { 850, 200 });
    release (layer, { 850, 200 });
    EXPECT_EQ (describe (layer.getSelection()), "14..16.5");

    // Near the start: the start moves, the end stays.
    press (layer, { 600 + near, 200 });
    EXPECT_EQ (layer.getDragMode(), Layer::startEdge);
    dragTo (layer, { 550, 200 });
    release (layer, { 550, 200 });
    EXPECT_EQ (describe (layer.getSelection()), "13.5..16.5");

    // Farther away: a new bar.
    drawBar (layer, 850 + far, 850 + far + 100);
    // After the two drags the bar covers 550 to 850 px, so the distance for a new bar is measured
    // from 850 and not from the first end at 800.
    EXPECT_EQ (layer.getSelection().getStart().inSeconds(), timeAtX (850 + far));
    EXPECT_EQ (layer.getDragMode(), Layer::noEdge) << "every mouse up ends the drag mode";
}

// Moves the X server's pointer: runs while no other test runs.
TEST_F (BarSelectionLayer, TheCursorShowsTheLeftRightResizeShapeAtAnEdge)
{
    const auto near = static_cast<int> (std::floor (gesture_test::millimetresToPixels (10.0))) - 2;
    const auto resize = juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    // Moves the real pointer and runs the message loop until the layer sees it at x. It returns
    // false on a timeout, and the callers then stop the test.
    const auto pointAt = [this] (int x)
    {
        juce::Desktop::setMousePosition (layer.localPointToGlobal (juce::Point<int> (x, 200)));
        return lirado::test::pumpMessagesUntil ([this, x] { return layer.getMouseXYRelative().x == x; }, boundMs);
    };

    ASSERT_TRUE (pointAt (600));
    EXPECT_FALSE (layer.getMouseCursor() == resize) << "no bar yet";

    drawBar (layer, 600, 800);
    struct Case
    {
        int x;
        bool atEdge;
    };
    // 700 is the middle of the bar, 100 px from both edges, and 950 is 150 px past its end; both
    // must be out of reach.
    for (const auto& c : { Case { 600, true }, Case { 600 + near, true }, Case { 800 - near, true }, Case { 800 + near, true },
                           Case { 700, false }, Case { 950, false } })
    {
        SCOPED_TRACE (c.x);
        ASSERT_TRUE (pointAt (c.x));
        EXPECT_EQ (layer.getMouseCursor() == resize, c.atEdge);
    }
}

TEST_F (BarSelectionLayer, TheStartEdgeWinsWhenBothEdgesAreNear)
{
    // The bar is only 10 px wide. x 612 is 2 px from the end and 12 px from the start, yet the
    // start edge is still chosen, so nearness does not decide.
    drawBar (layer, 600, 610);
    EXPECT_EQ (layer.hitEdge (605), Layer::startEdge);
    EXPECT_EQ (layer.hitEdge (612), Layer::startEdge);
}

TEST_F (BarSelectionLayer, WithThePianoRollTheSpanStartsBesideTheKeyboard)
{
    auto& viewState = file().viewState;
    // Makes the visible span 0 to 16 s, so that the same times can be compared at the two left
    // borders, 0 and 61.
    viewState.zoomBoundsPreview = TimeSpan (juce::RelativeTime (0.0), juce::RelativeTime (16.0));

    viewState.loopViewContent = ViewState::LoopViewContent::waveform;
    EXPECT_EQ (layer.getRoundedXAtTime (juce::RelativeTime (0.0)), 0);

    viewState.loopViewContent = ViewState::LoopViewContent::pianoRoll;
    EXPECT_EQ (layer.getPixelRange(), juce::Range<int> (61, 1600));
    EXPECT_EQ (layer.getRoundedXAtTime (juce::RelativeTime (0.0)), 61);
    EXPECT_EQ (layer.getRoundedXAtTime (juce::RelativeTime (16.0)), 1600);

    // A press on the keyboard strip starts the bar at the first visible time, not before it.
    drawBar (layer, 20, 61 + 169);
    EXPECT_EQ (layer.getSelection().getStart().inSeconds(), 0.0);
    // The 16 s are now spread over 1600 - 61 = 1539 px, and the drag ends 169 px into them, at
    // about 1.76 s.
    EXPECT_DOUBLE_EQ (layer.getSelection().getEnd().inSeconds(), 16.0 * 169 / 1539);
}

TEST_F (BarSelectionLayer, DrawsTheBeatsAndSubdivisionsOfTheTimeSignature)
{
    struct Case
    {
        MT::TimeSignature signature;
        std::vector<char> lines; // 'b' beat colour, 's' subdivision colour, in order
    };
    // 4/4 is split at the eighths, which gives seven inner lines with the beats as every second
    // one. In 3/8 the eighth is itself the beat, so there are two beat lines and no subdivisions.
    const Case cases[] = {
        { MT::TimeSignature::fourFour, { 's', 'b', 's', 'b', 's', 'b', 's' } },
        { MT::TimeSignature (3, MT::NoteValue::eighth), { 'b', 'b' } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.signature.getNumerator()) + "/" + std::to_string (c.signature.getDenominator()));
        useTimeSignature (c.signature);
        layer.setSelection ({});
        drawBar (layer, 400, 600); // 2 s: 120 bpm in 4/4, 45 bpm in 3/8, both accepted
        // The colours below are those of a valid bar, so comparing the pixels makes no sense for
        // another state.
        ASSERT_EQ (layer.getState(), Layer::validBar);

        const auto image = renderOverWhite (layer);
        const auto colours = layer.getColours (true);
        const auto fill = fillOverWhite (true);
        // The line colours are laid over the fill, which already lies over white, in the order in
        // which they are painted.
        const auto beat = fill.overlaidWith (colours.beat);
        const auto subdivision = fill.overlaidWith (colours.subdivision);

        // Walk inside the frame; every run of columns that is not the fill is one line.
        std::vector<char> found;
        bool inLine = false;
        // Starts and stops 3 px inside the bar, because the frame would otherwise count as a line.
        for (int x = 403; x < 597; ++x)
        {
            const auto colour = colourAt (image, x);
            const auto isFill = isNear (colour, fill);
            // The first column of a run decides its letter. A colour that matches neither kind
            // becomes '?', which no expected list contains.
            if (! isFill && ! inLine)
                found.push_back (isNear (colour, beat) ? 'b' : (isNear (colour, subdivision) ? 's' : '?'));
            inLine = ! isFill;
        }
        EXPECT_EQ (found, c.lines);

        // The lines leave 15 px at the top and 2 px at the bottom.
        const auto firstLineX = 400 + juce::roundToInt (200.0 / static_cast<double> (c.lines.size() + 1));
        EXPECT_TRUE (isNear (image.getPixelAt (firstLineX, 10), fill));
        EXPECT_FALSE (isNear (image.getPixelAt (firstLineX, 20), fill));
    }
}

TEST_F (BarSelectionLayer, AnEmptyBarHasNoTempo)
{
    EXPECT_EQ (layer.getTempo().getBpm(), 0.0);
    // A span without length would mean a division by zero, so the tempo is 0 here, even though the
    // span starts after 0 s.
    layer.setSelection ({ juce::RelativeTime (3.0), juce::RelativeTime (3.0) });
    EXPECT_EQ (layer.getTempo().getBpm(), 0.0);
    EXPECT_EQ (layer.getState(), Layer::nothingDrawn);
}
} // namespace
