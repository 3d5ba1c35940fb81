/*
 * Turns mouse gestures on the panel into frequency and azimuth ranges, and turns the model's
 * ranges back into a rectangle on the display. Presses and drags pass through selectFromMouse() to
 * applySelection(), which also receives the rectangles reported by the selection handle and hands
 * ranges to the actions object. The handle follows through updateSelectionFromModel(), which runs
 * when a range property changes or the panel is resized. Mouse positions arrive in panel
 * coordinates, while the selection is kept in display coordinates, offset by (29, 18).
 */
#include "features/focusview/Focus.h"

#include "appearance/AppearanceFunctions.h"
#include "appearance/Icons.h"

namespace velmora::Lirado::Features::FocusView
{
namespace
{
juce::MouseCursor makeCrosshairCursor()
{
    const auto drawable = Appearance::createDrawableFromIcon (Appearance::ThemeIcons.CrosshairCursor);
    if (drawable == nullptr)
        return juce::MouseCursor::CrosshairCursor;

    const auto size = drawable->getDrawableBounds().getSmallestIntegerContainer();
    if (size.isEmpty())
        return juce::MouseCursor::CrosshairCursor;

    juce::Image image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        // The negative offset puts the drawable's own top left corner at pixel (0, 0); without it,
        // one that starts at (3, 3) would lose its right and bottom edges.
        drawable->drawAt (g, static_cast<float> (-size.getX()), static_cast<float> (-size.getY()), 1.0f);
    }
    // The hotspot is the middle of the image, (8, 8) for a 17 x 17 icon.
    return { image, size.getWidth() / 2, size.getHeight() / 2 };
}
} // namespace

Focus::Focus (velmora::ApplicationContext& applicationToUse, FocusDataSource& source, FocusViewActions& actionsToUse)
    : application (applicationToUse), model (application.getModel()), actions (actionsToUse), display (application, source),
      leftLabels (display, juce::Justification::centredRight), rightLabels (display, juce::Justification::centredLeft)
{
    for (auto* child : std::initializer_list<juce::Component*> { &display, &topLabels, &bottomLabels, &leftLabels, &rightLabels })
        addAndMakeVisible (*child);

    // As a child of the display, the handle reports rectangles in the coordinates that
    // applySelection() expects.
    display.addAndMakeVisible (selectionRectangle);
    selectionRectangle.setSize (0, 0);
    selectionRectangle.onChange = [this] (juce::Rectangle<int> rect, bool isFinal) { applySelection (rect, isFinal); };
    selectionRectangle.onGestureStart = [this] { actions.beginSelectionGesture(); };
    setMouseCursor (makeCrosshairCursor());

    auto& file = model.getFile();
    file.addListener (this);
    file.engineState.addListener (this);

    auto& focus = file.engineState.focus;
    auto& viewState = file.viewState;
    listenTo (focus.state, focus.frequencyRange, focus.azimuthRange);
    listenTo (viewState.isFocusExpanded, viewState.loopViewContent, viewState.spectrogramRangePreview);

    updateActiveState();
}

Focus::~Focus()
{
    auto& file = model.getFile();
    file.engineState.removeListener (this);
    file.removeListener (this);
}

juce::Rectangle<int> Focus::getDisplayArea() const
{
    // A 300 x 236 panel gives a 240 x 200 display, leaving 31 pixels at its right and 18 below it
    // for the labels.
    return { displayX, displayY, juce::jmax (0, getWidth() - 60), juce::jmax (0, getHeight() - 36) };
}

void Focus::resized()
{
    const auto area = getDisplayArea();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    const auto height = getHeight();

    // The display is placed before the labels and the selection because both ask it for the rows
    // of their frequencies.
    display.setBounds (area);
    topLabels.setBounds (displayX, 0, w, displayY);
    bottomLabels.setBounds (displayX, displayY + h, w, juce::jmax (0, height - h - displayY));
    leftLabels.setBounds (0, displayY, 30, h);
    rightLabels.setBounds (displayX + w, displayY, juce::jmax (0, getWidth() - w - displayX), h);

    updateSelectionFromModel();
}

void Focus::updateActiveState()
{
    auto& file = model.getFile();
    display.setActive (file.engineState.focus.isEnabled() && file.viewState.isFocusExpanded.get() && file.engineState.isPlaying());
    display.repaint();
}

void Focus::updateSelectionFromModel()
{
    const auto& focus = model.getFile().engineState.focus;
    const auto frequencies = focus.frequencyRange.get();
    const auto azimuths = focus.azimuthRange.get();
    juce::Rectangle<int> rect;

    // Both parts must hold for "no selection": a zero-width band over a narrower stereo span is
    // still placed. The exact comparison works for a cleared selection because applySelection()
    // sends exactly -1 and 1.
    if (! (frequencies.getStart() == frequencies.getEnd() && azimuths.getStart() == -1.0 && azimuths.getEnd() == 1.0))
    {
        const auto w = static_cast<double> (getDisplayArea().getWidth());
        // Maps -1 .. 1 onto 0 .. w: on a display 200 pixels wide, azimuths -0.5 .. 0.5 give x from
        // 50 to 150.
        const auto xStart = juce::roundToInt ((azimuths.getStart() + 1.0) * w / 2.0);
        const auto xEnd = juce::roundToInt ((azimuths.getEnd() + 1.0) * w / 2.0);
        const auto yTop = display.getRoundedYAtFrequency (frequencies.getEnd());
        const auto yBottom = display.getRoundedYAtFrequency (frequencies.getStart());
        const auto x = juce::jmin (xStart, xEnd);
        const auto y = juce::jmin (yBottom, yTop);
        rect = { x, y, xEnd - x, yBottom - y };
    }

    // Setting the bounds does not call the handle's onChange, so a change that came from the model
    // is not sent back as a new edit.
    selectionRectangle.setBounds (rect);
    display.setSelection (rect);
}

void Focus::applySelection (juce::Rectangle<int> rect, bool isFinal)
{
    // mouseDown() reads this flag to choose between clearing and drawing. A rectangle without
    // width or height counts as cleared.
    selectionPresent = rect.getWidth() >= 1 && rect.getHeight() >= 1;

    if (selectionPresent)
        actions.setFocusRanges (display.getFrequencyRangeOfYRange (rect), display.getAzimuthRangeOfXRange (rect));
    else
        actions.setFocusRanges ({ MusicTheory::Frequency (0.0), MusicTheory::Frequency (0.0) }, { -1.0, 1.0 });

    // Intermediate drag steps only update the ranges; the restart waits for the end of the
    // gesture.
    if (isFinal)
        actions.restartHighResolutionSpectrogram();
}

// A press at panel point (100, 100) without movement spans 0 x 0, grows to 45 x 45 at (78, 78),
// and becomes (49, 60) in display coordinates.
void Focus::selectFromMouse (const juce::MouseEvent& e)
{
    const auto down = e.getMouseDownPosition();
    const auto now = e.getPosition();
    dragSelection = juce::Rectangle<int>::leftTopRightBottom (juce::jmin (down.x, now.x), juce::jmin (down.y, now.y),
                                                              juce::jmax (down.x, now.x), juce::jmax (down.y, now.y));

    // A side shorter than the smallest selection grows evenly about the middle of the drag, so a click
    // selects the square around it and the same two points give the same rectangle in either direction.
    constexpr auto minimumSide = SelectionRectangle::minimumSize;
    if (dragSelection.getWidth() < minimumSide)
        dragSelection = { dragSelection.getX() - (minimumSide - dragSelection.getWidth()) / 2, dragSelection.getY(), minimumSide, dragSelection.getHeight() };
    if (dragSelection.getHeight() < minimumSide)
        dragSelection = { dragSelection.getX(), dragSelection.getY() - (minimumSide - dragSelection.getHeight()) / 2, dragSelection.getWidth(), minimumSide };

    // Clipping comes after growing, so a selection at the edge can be narrower than 45: a press at
    // x = 35 spans 13 .. 58 and keeps 29 .. 58.
    dragSelection = dragSelection.getIntersection (getDisplayArea());
    if (dragSelection.isEmpty())
        dragSelection = {};
    else
        dragSelection.translate (-displayX, -displayY);

    hasDrawnSinceMouseDown = true;
    applySelection (dragSelection, false);
}

void Focus::mouseDown (const juce::MouseEvent& e)
{
    isDrawing = false;
    hasDrawnSinceMouseDown = false;
    // Announced before the first edit, so that clearing or drawing falls into the undo step of
    // this gesture.
    actions.beginSelectionGesture();

    // Clearing leaves hasDrawnSinceMouseDown false, so a plain release sends nothing more;
    // dragging on from the same press still draws a new selection.
    if (selectionPresent)
        applySelection ({}, true);
    else
        selectFromMouse (e);
}

void Focus::mouseDrag (const juce::MouseEvent& e)
{
    // Only the start of a drag needs movement. Once drawing, returning to the press point still
    // updates the selection, back to the minimum square.
    if (! isDrawing && e.getDistanceFromDragStart() == 0)
        return;

    isDrawing = true;
    selectFromMouse (e);
}

void Focus::mouseUp (const juce::MouseEvent&)
{
    // A drawn selection is final once the button is released, so the spectrogram follows it too.
    if (hasDrawnSinceMouseDown)
        applySelection (dragSelection, true);
    hasDrawnSinceMouseDown = false;
    isDrawing = false;
}

void Focus::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    auto& file = model.getFile();
    auto& focus = file.engineState.focus;
    auto& viewState = file.viewState;

    if (property == focus.state || property == viewState.isFocusExpanded)
        updateActiveState();
    else if (property == focus.frequencyRange || property == focus.azimuthRange)
        updateSelectionFromModel();
    else if (property == viewState.loopViewContent || property == viewState.spectrogramRangePreview)
        display.repaint();
}

void Focus::fileOpened()
{
    updateActiveState();
    selectionRectangle.setSize (0, 0);
}

// The passed flag is not needed, since updateActiveState() asks the engine state itself.
void Focus::playbackStateChanged (bool)
{
    updateActiveState();
}
} // namespace velmora::Lirado::Features::FocusView
