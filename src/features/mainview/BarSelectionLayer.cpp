/*
 * Turns mouse gestures over the loop view into one time span and draws that span as a bar with its
 * beat lines. `mouseDown` picks the drag mode, `dragStep` applies it on each move and once more on
 * release, and `mouseUp` resets it before telling the owner. Positions are converted between
 * pixels and time through `getPixelRange` and `getTimeRange`, so the span is held in time and
 * survives zooming. Tempo, state and colours are derived from the span on request and are not
 * stored.
 */
#include "features/mainview/BarSelectionLayer.h"

#include "kit/DisplayLengths.h"
#include "model/Model.h"

#include <cmath>

namespace velmora::Lirado::Features::MainView
{
namespace
{
/** The piano roll's keyboard strip at the left of the loop view. */
constexpr int pianoRollKeyboardWidth = 61;

constexpr int fillColourId = 0x300002d;
constexpr int frameColourId = 0x300002c;
constexpr int beatColourId = 0x300002a;
constexpr int subdivisionColourId = 0x300002b;

/** A line colour of an invalid bar: 40 % of the way to mid grey, at alpha 0.7. */
juce::Colour dimmedLineColour (juce::Colour colour)
{
    return colour.interpolatedWith (juce::Colour (128, 128, 128), 0.4f).withAlpha (0.7f);
}
} // namespace

BarSelectionLayer::BarSelectionLayer (velmora::ApplicationContext& applicationToUse) : application (applicationToUse)
{
    setOpaque (false);
    auto& viewState = application.getModel().getFile().viewState;
    // Both affect the pixel mapping, and the time signature changes the tempo and the lines, so a
    // change in one of them repaints.
    listenTo (viewState.zoomBoundsPreview, viewState.loopViewContent);
    listenTo (application.getModel().getFile().analysis.timeSignature);
}

BarSelectionLayer::~BarSelectionLayer() = default;

void BarSelectionLayer::setSelection (juce::Range<juce::RelativeTime> newSelection)
{
    selection = newSelection;
    repaint();
}

bool BarSelectionLayer::hasSelection() const noexcept
{
    return selection.getStart() != selection.getEnd() || selection.getStart() > juce::RelativeTime();
}

Model::Tempo BarSelectionLayer::getTempo() const
{
    const auto seconds = selection.getLength().inSeconds();

    // Keeps the division away from zero; the negated test also catches NaN.
    if (! (seconds > 0.0))
        return {};

    const auto eighths = MusicTheory::getNumEighthNotesInBar (application.getModel().getFile().analysis.timeSignature.get());
    // e eighths in d seconds are e / 2 quarter notes in d / 60 minutes; written as 30 e / d, so that
    // bars of whole hundredths of a second at the limits (6 s of 4/4, 1 s of 3/4) give exactly 40 and 180.
    return Model::Tempo (30.0 * eighths / seconds);
}

bool BarSelectionLayer::isAcceptedTempo (Model::Tempo tempo) noexcept
{
    return tempo.getBpm() >= minTempoBpm && tempo.getBpm() <= maxTempoBpm;
}

int BarSelectionLayer::getState() const
{
    // Tested first, since the 0 bpm of an empty span would otherwise count as too long.
    if (selection.getStart() == selection.getEnd())
        return nothingDrawn;

    const auto tempo = getTempo();

    if (tempo.getBpm() > maxTempoBpm)
        return barTooShort;

    // Too fast is already ruled out, so a rejected tempo is too slow here: 4/4 over 7 s gives 30 *
    // 8 / 7, about 34 bpm.
    if (! isAcceptedTempo (tempo))
        return barTooLong;

    return validBar;
}

int BarSelectionLayer::hitEdge (int x) const
{
    const auto edges = getRoundedXRangeOfTimeRange (selection);
    const auto where = isShowing() ? getScreenPosition() : juce::Point<int>();
    const auto millimetresTo = [x, where] (int edge)
    { return velmora::DisplayLengths::pixelsToMillimetres (std::abs (x - edge), where); };

    // On a bar so narrow that both edges are in reach, the start wins.
    if (millimetresTo (edges.getStart()) < edgeGrabMillimetres)
        return startEdge;

    if (millimetresTo (edges.getEnd()) < edgeGrabMillimetres)
        return endEdge;

    return noEdge;
}

BarSelectionLayer::Colours BarSelectionLayer::getColours (bool valid) const
{
    Colours colours { findColour (fillColourId), findColour (frameColourId), findColour (beatColourId),
                      findColour (subdivisionColourId) };

    if (! valid)
    {
        colours.fill = colours.fill.withMultipliedSaturation (0.5f);
        colours.frame = dimmedLineColour (colours.frame);
        colours.beat = dimmedLineColour (colours.beat);
        colours.subdivision = dimmedLineColour (colours.subdivision);
    }

    return colours;
}

juce::Range<int> BarSelectionLayer::getPixelRange() const
{
    const auto showsPianoRoll =
        application.getModel().getFile().viewState.loopViewContent.get() == Model::ViewState::LoopViewContent::pianoRoll;
    const auto x0 = showsPianoRoll ? pianoRollKeyboardWidth : 0;
    // Keeps the range from running backwards when the layer is narrower than the keyboard.
    return { x0, juce::jmax (x0, getWidth()) };
}

juce::Range<juce::RelativeTime> BarSelectionLayer::getTimeRange() const
{
    return application.getModel().getFile().viewState.zoomBoundsPreview.get();
}

juce::MouseCursor BarSelectionLayer::getMouseCursor()
{
    if (hasSelection() && hitEdge (getMouseXYRelative().x) != noEdge)
        return juce::MouseCursor::LeftRightResizeCursor;

    return juce::MouseCursor::NormalCursor;
}

void BarSelectionLayer::mouseDown (const juce::MouseEvent& event)
{
    if (onDrawStarted)
        onDrawStarted();

    mouseIsDown = true;

    // `mouseUp` left the mode at `noEdge`, so without a span the press starts a new bar.
    if (hasSelection())
        dragMode = hitEdge (event.x);

    // A press beside the visible span (on the piano roll's keyboard, say) starts at its nearest end
    // rather than at a time that the view does not show.
    const auto time = getTimeRange().clipValue (getTimeAtPixel (event.x));

    if (dragMode == startEdge)
        moveStartTo (time);
    else if (dragMode == endEdge)
        moveEndTo (time);
    else
        selection = { time, time };

    repaint();
}

void BarSelectionLayer::mouseDrag (const juce::MouseEvent& event)
{
    dragStep (event.x);
}

void BarSelectionLayer::mouseUp (const juce::MouseEvent& event)
{
    // The release position counts as a last step, so the owner gets `onDrawChanged` before
    // `onDrawEnded`.
    dragStep (event.x);

    // A click without a drag leaves an empty span at the clicked time; 0 .. 0 makes `hasSelection`
    // false again.
    if (selection.getStart() == selection.getEnd())
        selection = {};

    // Reset before the callback, so that the owner sees `isMouseUp` true in `onDrawEnded`.
    mouseIsDown = false;
    dragMode = noEdge;
    repaint();

    if (onDrawEnded)
        onDrawEnded();
}

void BarSelectionLayer::dragStep (int x)
{
    const auto time = getTimeRange().clipValue (getTimeAtPixel (x));

    // A new bar has mode `noEdge` and moves its end, just like `endEdge`.
    if (dragMode == startEdge)
        moveStartTo (time);
    else
        moveEndTo (time);

    if (onDrawChanged)
        onDrawChanged();

    repaint();
}

void BarSelectionLayer::moveStartTo (juce::RelativeTime time)
{
    // Dragging past the end takes the end along: 2 .. 4 s with its start moved to 5 gives 5 .. 5,
    // and back to 3 gives 3 .. 5.
    selection = { time, juce::jmax (selection.getEnd(), time) };
}

void BarSelectionLayer::moveEndTo (juce::RelativeTime time)
{
    // The mirror case: 2 .. 4 s with its end moved to 1 gives 1 .. 1, and dragging back to 3 gives
    // 1 .. 3.
    selection = { juce::jmin (selection.getStart(), time), time };
}

void BarSelectionLayer::paint (juce::Graphics& g)
{
    if (! hasSelection())
        return;

    const auto colours = getColours (isAcceptedTempo (getTempo()));
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Rounds to whole physical pixels: at scale 1.5, 15 becomes 23 / 1.5, about 15.33.
    const auto snap = [scale] (double value) { return static_cast<float> (std::round (value * scale) / scale); };

    const auto edges = getRoundedXRangeOfTimeRange (selection);
    const auto x1 = static_cast<float> (edges.getStart());
    const auto x2 = static_cast<float> (edges.getEnd());
    const auto height = static_cast<float> (getHeight());
    // At least about one unit wide, so that a fresh press already shows.
    const juce::Rectangle<float> rect (snap (x1), 0.0f, snap (juce::jmax (1.0f, x2 - x1)), snap (height));

    g.setColour (colours.fill);
    g.fillRect (rect);
    g.setColour (colours.frame);
    g.drawRect (rect, 2.0f * scale);

    const auto timeSignature = application.getModel().getFile().analysis.timeSignature.get();
    const auto quarterBeats = timeSignature.getDenominator() == 4;
    // Counts the parts, not the strokes: 4/4 makes 8 parts and 7 lines, 6/8 makes 6 and 5.
    const auto lines = timeSignature.getNumerator() * (quarterBeats ? 2 : 1);

    if (lines <= 1)
        return;

    const auto spacing = (x2 - x1) / static_cast<float> (lines);

    for (int i = 1; i < lines; ++i)
    {
        g.setColour (quarterBeats && i % 2 == 1 ? colours.subdivision : colours.beat);
        g.drawRect (juce::Rectangle<float> (snap (x1 + static_cast<float> (i) * spacing), snap (15.0), snap (scale),
                                            snap (height - 17.0f)),
                    1.0f);
    }
}

void BarSelectionLayer::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    repaint();
}
} // namespace velmora::Lirado::Features::MainView
