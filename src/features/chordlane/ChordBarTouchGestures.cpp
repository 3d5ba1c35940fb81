/*
 * Turns mouse and touch gestures on the chord lane into edits of the chords. A long press picks up
 * a label: it is hidden, a floating marker and a target line appear in the main window's content,
 * and each change of the gesture moves them along the eighth grid. The release moves the chord,
 * deletes it or puts it back through finishDrag, while taps open the editor, propose a chord or
 * set the position. The dragged label links the steps: it is set by startDrag, cleared by
 * finishDrag, and null when nothing is carried. Gesture points are in the source component's
 * coordinates and are converted for the bar and the window.
 */
#include "features/chordlane/ChordBarTouchGestures.h"

#include "appearance/AppearanceFunctions.h"
#include "appearance/Icons.h"
#include "model/ChordText.h"

#include <cmath>
#include <stdexcept>

namespace velmora::Lirado::Features::MainView
{
namespace
{
namespace Colours
{
constexpr int box = 0x300000f;
constexpr int text = 0x300001d;
constexpr int iconBackground = 0x3000000;
constexpr int deleteCross = 0x300002c;
} // namespace Colours

constexpr float markerFontHeight = 18.0f;
} // namespace

//==============================================================================
ChordDragMarker::ChordDragMarker (velmora::ApplicationContext& applicationToUse)
    : chord (MusicTheory::PitchClass::C, MusicTheory::ChordType::major), application (applicationToUse),
      leftArrow (Appearance::createDrawableFromIcon (Appearance::ThemeIcons.LIcon)),
      rightArrow (Appearance::createDrawableFromIcon (Appearance::ThemeIcons.RIcon)),
      cross (Appearance::createDrawableFromIcon (Appearance::ThemeIcons.xIcon)),
      colouredCross (Appearance::createDrawableFromIcon (Appearance::ThemeIcons.xIcon))
{
    setInterceptsMouseClicks (false, false);
    shadow.setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha (0.4f), 8, { 0, 4 }));
    setComponentEffect (&shadow);
    setSize (size, size);
}

ChordDragMarker::~ChordDragMarker()
{
    // The effect is a member and is destroyed before the Component base, which holds a plain
    // pointer to it.
    setComponentEffect (nullptr);
}

void ChordDragMarker::setChord (const MusicTheory::Chord& chordToShow)
{
    chord = chordToShow;
    repaint();
}

void ChordDragMarker::setDeleting (bool shouldBeDeleting)
{
    if (shouldBeDeleting == deleting)
        return;

    deleting = shouldBeDeleting;
    repaint();
}

void ChordDragMarker::setAnchor (juce::Point<int> screenPoint)
{
    const auto p = getParentComponent() != nullptr ? getParentComponent()->getLocalPoint (nullptr, screenPoint) : screenPoint;
    // Places the left edge of the inner box, not that of the whole marker, on the point, and
    // centres the marker vertically on it. This matches the origin chosen in startDrag, so the
    // marker appears where the label was.
    setBounds (p.x - (size - boxWidth) / 2, p.y - size / 2, size, size);
}

juce::Rectangle<int> ChordDragMarker::getBoxBounds() const
{
    return getLocalBounds().withSizeKeepingCentre (boxWidth, boxHeight);
}

juce::String ChordDragMarker::getText() const
{
    const auto transposed = application.getModel().getFile().transposeChord (chord);
    // The 58 px limit equals the width of the text area in paint. The marker holds the
    // untransposed chord and transposes it here, as the labels do.
    return getChordTextFittingWidth (transposed, juce::Font (markerFontHeight), shortChordText, 58, noChordText);
}

void ChordDragMarker::paint (juce::Graphics& g)
{
    const auto box = getBoxBounds();
    g.setColour (findColour (Colours::box).withMultipliedAlpha (deleting ? 0.5f : 1.0f));
    g.fillRect (box);

    g.setColour (findColour (Colours::text));
    g.setFont (juce::Font (markerFontHeight));
    g.drawText (getText(), juce::Rectangle<int> (box.getX() + 4, box.getY() + 3, 58, 61), juce::Justification::topLeft, false);

    const auto area = getLocalBounds().reduced (10);
    const juce::Rectangle<int> icon (iconSize, iconSize);
    const auto leftRect = icon.withPosition (area.getX(), area.getCentreY() - iconSize / 2);
    const auto rightRect = icon.withPosition (area.getRight() - iconSize, area.getCentreY() - iconSize / 2);
    const auto topRect = icon.withPosition (area.getCentreX() - iconSize / 2, area.getY());
    const auto bottomRect = icon.withPosition (area.getCentreX() - iconSize / 2, area.getBottom() - iconSize);

    if (deleting)
    {
        if (colouredCross != nullptr)
        {
            Appearance::recolourDrawable (*colouredCross, findColour (Colours::deleteCross).withAlpha (0.6f));
            // Over the delete zone one large cross covers the half-transparent box and the four
            // direction icons are left out.
            colouredCross->drawWithin (g, box.toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }
        return;
    }

    g.setColour (findColour (Colours::iconBackground).withAlpha (0.8f));

    // Arrows left and right stand for moving, crosses above and below for deleting: dragging far
    // enough either up or down deletes.
    for (const auto& r : { leftRect, rightRect, topRect, bottomRect })
        g.fillRect (r);

    const auto drawAtOwnSize = [&g] (juce::Drawable* drawable, juce::Rectangle<int> r)
    {
        if (drawable == nullptr)
            return;

        const auto bounds = drawable->getDrawableBounds();
        // The target is the drawing's own rectangle moved to the icon's centre, so the drawing is
        // not scaled to the square.
        drawable->drawWithin (g, bounds.withCentre (r.getCentre().toFloat()), juce::RectanglePlacement::centred, 1.0f);
    };

    drawAtOwnSize (leftArrow.get(), leftRect);
    drawAtOwnSize (rightArrow.get(), rightRect);
    drawAtOwnSize (cross.get(), topRect);
    drawAtOwnSize (cross.get(), bottomRect);
}

//==============================================================================
ChordBarTouchGestures::ChordBarTouchGestures (velmora::ApplicationContext& applicationToUse, juce::Component& sourceToUse,
                                              ChordBar& chordBarToUse, const ChordLaneActions& actionsToUse)
    : application (applicationToUse), source (sourceToUse), chordBar (chordBarToUse), actions (actionsToUse),
      marker (applicationToUse)
{
    // The mouse gets a long press delay of its own; other pointer types keep the recognizer's
    // setting.
    recognizer.setPressTimeout (velmora::PointerEvent::mouse, mouseLongPressDelayMs);
    // With false, events on children of the source are not reported, just those on the source
    // itself.
    source.addMouseListener (&recognizer, false);
    recognizer.addListener (this);
    targetLine.setInterceptsMouseClicks (false, false);
    listenTo (application.getModel().getFile().viewState.zoomBoundsPreview);
}

ChordBarTouchGestures::~ChordBarTouchGestures()
{
    recognizer.removeListener (this);
    source.removeMouseListener (&recognizer);

    // Destruction in the middle of a drag would otherwise leave the chord's label hidden in the
    // bar.
    if (auto* label = draggedLabel.getComponent())
        label->setVisible (true);

    if (auto* parent = marker.getParentComponent())
        parent->removeChildComponent (&marker);

    if (auto* parent = targetLine.getParentComponent())
        parent->removeChildComponent (&targetLine);
}

bool ChordBarTouchGestures::isBusy() const
{
    // While this holds, long presses are ignored and a plain tap anywhere on a label toggles the
    // editor.
    return application.getModel().getFile().engineState.isPlaying() || actions.callIsEditing();
}

void ChordBarTouchGestures::toggleEditing (ChordLabel& label)
{
    // A second request for the chord already being edited closes the editor, and so does a request
    // on a label cut by the bar's edge.
    if (label.isEnabled() && &label.getChord() != actions.callGetEditedModelChord())
        actions.callEditChord (label.getChord());
    else
        actions.callStopEditing();
}

std::optional<juce::RelativeTime> ChordBarTouchGestures::getNearestEighth (juce::RelativeTime time) const
{
    // A grid that cannot be had and a grid without a nearest point give the same empty result;
    // callers then go on with the unsnapped time or offset.
    try
    {
        const auto& grid = application.getModel().getFile().grids.getGrid (Model::Grid::Resolution::eighth,
                                                                          Model::Grid::TupletMode::straight, 0, 1);
        const auto point = grid.getNearestPoint (time);

        if (point.index.hasValue())
            return point.timestamp;
    }
    catch (const std::out_of_range&)
    {
    }

    return std::nullopt;
}

void ChordBarTouchGestures::proposeChordAt (juce::Point<int> point)
{
    auto& file = application.getModel().getFile();
    auto time = chordBar.getTimeAtPixel (chordBar.getLocalPoint (&source, point).x);

    if (const auto gridTime = getNearestEighth (time))
        time = *gridTime;

    // Without a chord before the point, the key's tonic chord; without a key, C major.
    auto proposal = MusicTheory::Chord (MusicTheory::PitchClass::C, MusicTheory::ChordType::major);

    if (const auto* before = file.analysis.chords.getChordBefore (time))
    {
        proposal = before->chord.get();
    }
    else
    {
        const auto key = file.analysis.key.get();

        if (key.getTonic() != MusicTheory::PitchClass())
            proposal = key.getDiatonicChord (MusicTheory::Degree (1));
    }

    actions.callCreateChord (proposal, time);
}

// The line is a child of the main window's content, so both the x from the screen and the top of
// the lane are converted to that component; the result is 2 px wide and as high as the lane.
juce::Rectangle<int> ChordBarTouchGestures::getTargetLineBounds (int screenX) const
{
    auto& content = application.getMainWindowComponent();
    const auto x = content.getLocalPoint (nullptr, juce::Point<int> (screenX, 0)).x;
    const auto top = content.getLocalPoint (&source, juce::Point<int>()).y;
    return { x, top, 2, source.getHeight() };
}

bool ChordBarTouchGestures::startDrag (ChordLabel& label)
{
    if (! label.isEnabled())
        return false;

    draggedLabel = &label;
    // The drag is measured from the middle of the label's left edge, the point that stands for the
    // chord's start time, and not from where the pointer went down.
    origin = source.getLocalPoint (&chordBar, juce::Point<int> (label.getX(), label.getY() + label.getHeight() / 2));
    label.setVisible (false);

    marker.setChord (label.getChord().chord.get());
    marker.setDeleting (false);

    auto& content = application.getMainWindowComponent();
    // The marker needs its parent before setAnchor, which converts the screen point into the
    // parent's coordinates.
    content.addAndMakeVisible (marker);
    content.addChildComponent (targetLine);

    const auto screenOrigin = source.localPointToGlobal (origin);
    marker.setAnchor (screenOrigin);
    targetLine.setBounds (getTargetLineBounds (screenOrigin.x));
    // The line stays hidden until gestureChanged sees the marker leave its first position.
    targetLine.setVisible (false);
    moved = false;
    return true;
}

ChordBarTouchGestures::Snap ChordBarTouchGestures::snap (juce::Point<int> offset, const ChordLabel* carried) const
{
    // In the delete zone the marker follows the pointer freely, without snapping.
    if (std::abs (offset.y) >= deleteDistance || carried == nullptr)
        return { offset, std::nullopt };

    const auto barX = chordBar.getLocalPoint (&source, origin + offset).x;
    const auto gridTime = getNearestEighth (chordBar.getTimeAtPixel (barX));

    if (! gridTime.has_value())
        return { offset, std::nullopt };

    const auto zoom = application.getModel().getFile().viewState.zoomBounds.get();
    const auto zoomLength = (zoom.getEnd() - zoom.getStart()).inSeconds();

    // Written as a negated comparison so that a NaN length is refused along with zero and negative
    // ones before the division.
    if (! (zoomLength > 0.0))
        return { offset, std::nullopt };

    const auto chordTime = carried->getChord().timestamp.get();
    // The pixel offset is the time difference as a share of the visible span, times the lane's
    // width: a grid point 0.5 s after the chord, in a 10 s view 800 px wide, gives 40 px. The
    // vertical offset is kept.
    const auto dx = (*gridTime - chordTime).inSeconds() / zoomLength * source.getWidth();
    return { { static_cast<int> (std::lround (dx)), offset.y }, gridTime };
}

juce::Point<int> ChordBarTouchGestures::snapOffset (juce::Point<int> offset) const
{
    return snap (offset, draggedLabel.getComponent()).offset;
}

void ChordBarTouchGestures::finishDrag (juce::Point<int> offset)
{
    auto& content = application.getMainWindowComponent();
    content.removeChildComponent (&marker);
    content.removeChildComponent (&targetLine);

    auto* label = draggedLabel.getComponent();
    // Cleared before the model is touched, so that callbacks set off by the change find no drag in
    // progress and cannot finish it a second time.
    draggedLabel = nullptr;

    if (label == nullptr)
        return;

    auto& file = application.getModel().getFile();
    auto& chord = label->getChord();

    if (marker.isDeleting())
    {
        // The undo transaction has to begin before the model changes, both here and for a move.
        actions.callBeginUndoTransaction();

        file.analysis.chords.remove (&chord);
        // The bar erases the label when it is told of the removal, so neither label nor chord may
        // be used from here on.
        return;
    }

    // Storing the new time notifies the model's listeners, so the label is held weakly and looked
    // up again before it is shown.
    juce::Component::SafePointer<ChordLabel> safeLabel (label);

    // A zero offset means the chord goes back: its time stays exact, even off the grid, and no
    // undo step is begun.
    if (! offset.isOrigin())
    {
        const auto snapped = snap (offset, label);
        // A grid point found is stored exactly: the pixel offset only approximates it.
        const auto time = snapped.gridTime.has_value()
                            ? *snapped.gridTime
                            : chordBar.getTimeAtPixel (chordBar.getLocalPoint (&source, origin + snapped.offset).x);

        actions.callBeginUndoTransaction();

        chord.timestamp = time;
    }

    if (auto* l = safeLabel.getComponent())
        l->setVisible (true);
}

//==============================================================================
bool ChordBarTouchGestures::isLongPress (const velmora::TouchGestureRecognizer::GestureState& state) const
{
    // The recognizer still reports a long press that was refused because the lane was busy; the
    // flag keeps the rest of that gesture from acting on it.
    return state.longPressed && ! longPressIgnored;
}

ChordLabel* ChordBarTouchGestures::getLabelAtLanePoint (juce::Point<int> point) const
{
    return chordBar.getLabelAt (chordBar.getLocalPoint (&source, point));
}

bool ChordBarTouchGestures::isOnEditIcon (const ChordLabel& label, juce::Point<int> point) const
{
    // The icon's rectangle is moved from label to bar coordinates and grown by 5 px on each side,
    // so a 6 x 6 chevron reacts within 16 x 16 px.
    const auto icon = label.getEditIconBounds().translated (static_cast<float> (label.getX()), static_cast<float> (label.getY()))
                          .expanded (5.0f);
    const auto p = chordBar.getLocalPoint (&source, point).toFloat();
    // Left and top edges inclusive, right and bottom exclusive.
    return icon.contains (p);
}

void ChordBarTouchGestures::gestureStarted (velmora::TouchGestureRecognizer&)
{
    longPressIgnored = false;
}

void ChordBarTouchGestures::longPressed (velmora::TouchGestureRecognizer&)
{
    const auto state = recognizer.getGestureState (&source);

    if (isBusy())
    {
        longPressIgnored = true;
        return;
    }

    if (state.mods.isRightButtonDown())
        return;

    auto* label = getLabelAtLanePoint (state.currentPosition);

    // A mouse press on the chevron is left to the tap that opens the editor; for touch the whole
    // label can be picked up.
    if (label != nullptr && (! state.isMouse() || ! isOnEditIcon (*label, state.currentPosition)))
    {
        startDrag (*label);
        return;
    }

    // A touch long press on an empty part of the chord row proposes a chord at once, without
    // waiting for the release. With the mouse the right button does this.
    if (! state.isMouse() && label == nullptr && state.startPosition.y < chordRowHeight)
        proposeChordAt (state.currentPosition);
}

void ChordBarTouchGestures::gestureChanged (velmora::TouchGestureRecognizer&)
{
    const auto state = recognizer.getGestureState (&source);

    // Movement matters only while a label is carried; after a drag was cancelled the rest of the
    // gesture passes without effect.
    if (! isLongPress (state) || draggedLabel == nullptr)
        return;

    const auto d = state.currentPosition - state.startPosition;
    // The anchor is worked out afresh from the total offset at each change, so rounding errors do
    // not add up during a drag.
    const auto p = source.localPointToGlobal (origin + snapOffset (d));

    marker.setDeleting (std::abs (d.y) >= deleteDistance);

    const auto before = marker.getPosition();
    marker.setAnchor (p);

    // Compares the marker's position after snapping, so pointer movement that leaves the marker in
    // place is no move. Once set, the flag stays set until the next drag, even if the marker
    // returns.
    if (marker.getPosition() != before)
        moved = true;

    const auto inMoveZone = std::abs (d.y) < deleteDistance;
    targetLine.setVisible (inMoveZone && moved);

    if (inMoveZone)
        targetLine.setBounds (getTargetLineBounds (p.x));
}

void ChordBarTouchGestures::gestureEnded (velmora::TouchGestureRecognizer&)
{
    const auto state = recognizer.getGestureState (&source);
    // The carried label is hidden and therefore not found here; a label found during a drag is
    // another one under the pointer.
    auto* label = getLabelAtLanePoint (state.currentPosition);
    const auto onIcon = label != nullptr && isOnEditIcon (*label, state.currentPosition);
    const auto rightButton = state.mods.isRightButtonDown();

    if (isLongPress (state) && draggedLabel != nullptr && ! rightButton && ! onIcon)
    {
        if (moved)
        {
            // The raw offset is passed on, as finishDrag snaps it itself and needs the exact grid
            // time as well as the pixels.
            finishDrag (state.currentPosition - state.startPosition);
        }
        else
        {
            // A touch long press released in place opens the editor.
            if (! state.isMouse())
                toggleEditing (*draggedLabel);

            finishDrag ({});
        }
    }
    else if (state.isSingleTap (1))
    {
        if (rightButton)
        {
            if (label != nullptr)
                toggleEditing (*label);
            else if (state.startPosition.y < chordRowHeight)
                proposeChordAt (state.currentPosition);
        }
        else if (label != nullptr)
        {
            // A plain tap on the body of a label does nothing unless the lane is busy; the chevron
            // always reacts.
            if (onIcon || isBusy())
                toggleEditing (*label);
        }
        else if (isBusy())
        {
            const auto barPoint = chordBar.getLocalPoint (&source, state.currentPosition);
            const auto time = chordBar.getTimeAtPixel (barPoint.x);
            // A box is at most 64 px wide while its chord may last much longer, so a tap in the
            // gap behind it is matched by time to the chord that covers it.
            auto* chord = application.getModel().getFile().analysis.chords.getChordBefore (time);
            auto* sounding = chordBar.findLabel (chord);

            if (sounding != nullptr && chordBar.getLocalBounds().contains (barPoint))
            {
                const auto shown = sounding->getParentComponent() == &chordBar
                                && ! sounding->getBounds().getIntersection (chordBar.getLocalBounds()).isEmpty();

                if (shown)
                    toggleEditing (*sounding);
            }
            else
            {
                // Outside the bar, or without a label for the time, the tap sets the position: to
                // the start of the chord found, or to the tapped time if no chord comes before it.
                actions.callSetPosition (chord != nullptr ? chord->timestamp.get() : time);
            }
        }
    }

    // A chord still carried here (released over a chevron or with the right button) goes back.
    if (draggedLabel != nullptr)
    {
        // finishDrag deletes the chord if the marker is in its delete state, so the state is reset
        // first.
        marker.setDeleting (false);
        finishDrag ({});
    }

    longPressIgnored = false;
}

// A drag ends as soon as the zoom changes, because its origin and offsets are pixels measured
// under the previous zoom.
void ChordBarTouchGestures::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    // The chord goes back unchanged, also when it was over the delete zone.
    if (property == application.getModel().getFile().viewState.zoomBoundsPreview && draggedLabel != nullptr)
    {
        marker.setDeleting (false);
        finishDrag ({});
    }
}
} // namespace velmora::Lirado::Features::MainView
