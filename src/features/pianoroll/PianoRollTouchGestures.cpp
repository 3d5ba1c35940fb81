/*
 * Turns recognised touch and mouse gestures into three effects: sounding the pitch under a held
 * touch, moving or zooming the spectrogram while the touches move, and storing the result when
 * they lift. Each change goes to the audition or to navigation, never both, and the audition is
 * tested first. Navigation feeds points into the spectrogram view's drag, and the commit reads
 * scale and offset back from that view, so the view carries the state between the two.
 * `gestureFinishedFlag` keeps navigation shut after an ending until a new drag or pinch is
 * reported.
 */
#include "PianoRollTouchGestures.h"

#include "PitchEnergies.h"
#include "kit/PianoRollDrawing.h"
#include "model/Model.h"
#include "musictheory/PitchConversion.h"

namespace velmora::Lirado::Features::PianoRoll
{
using Offsets = velmora::TouchGestures::ComponentWithAnimatableDragOffset;

// Delegates with `viewToUse` in both roles, so the component that receives the input is also the
// one being scrolled and zoomed.
PianoRollTouchGestures::PianoRollTouchGestures (velmora::ApplicationContext& applicationToUse, ZoomBoundsSpectrogramView& viewToUse,
                                                PianoRollActions& actionsToUse, bool navigation, bool audition, int maxClicks)
    : PianoRollTouchGestures (applicationToUse, viewToUse, viewToUse, actionsToUse, navigation, audition, maxClicks)
{
}

PianoRollTouchGestures::PianoRollTouchGestures (velmora::ApplicationContext& applicationToUse, juce::Component& gestureViewToUse,
                                                ZoomBoundsSpectrogramView& viewToUse, PianoRollActions& actionsToUse, bool navigation,
                                                bool audition, int maxClicks)
    : CommonTouchGestures (applicationToUse, gestureViewToUse, maxClicks), application (applicationToUse), gestureView (gestureViewToUse),
      spectrogramView (viewToUse), actions (actionsToUse), navigationEnabled (navigation), auditionEnabled (audition)
{
    // Installed in the body, when the members are built, because the hooks use `actions`,
    // `tooltip` and the two enable flags.
    setCustomBehaviour (this, false);
}

PianoRollTouchGestures::~PianoRollTouchGestures()
{
    // Uninstalled before the members are destroyed, so no hook can run on a half-destroyed object.
    setCustomBehaviour (nullptr, false);
    tooltip.hide();
}

// 25.4 mm make an inch, and dividing by the display scale turns physical into logical pixels: 96
// dpi at scale 1 gives 40 x 96 / 25.4, about 151, and 192 dpi at scale 2 gives the same. A point
// on no display counts as 96 dpi at scale 1.
double PianoRollTouchGestures::getCtrlZoomBaseInPixels (juce::Point<int> screenPoint)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (screenPoint);
    const auto dpi = display != nullptr ? display->dpi : 96.0;
    const auto scale = display != nullptr && display->scale > 0.0 ? display->scale : 1.0;
    return 40.0 * dpi / (scale * 25.4);
}

void PianoRollTouchGestures::onGestureChanged (velmora::TouchGestureRecognizer& gesture)
{
    const auto state = gesture.getGestureState();

    // Reopens navigation before the dispatch below, so the first drag or pinch change after an
    // ending already moves the view.
    if (state.isDrag() || state.isPinch())
        gestureFinishedFlag = false;

    // While a held touch auditions, the view does not scroll. Navigation also needs the gesture to
    // be on `gestureView` itself, not on a child, and leaves out pinches along the horizontal
    // axis, as only the pitch axis zooms.
    if (auditionEnabled && isSingleTouchOnView())
        auditionPitchAt (gesture);
    else if (navigationEnabled && ! state.isTap() && state.component.getComponent() == &gestureView
             && ! (state.isPinch() && gesture.getPinchAxis() == velmora::TouchGestureRecognizer::horizontalAxis))
        navigate (gesture);
}

void PianoRollTouchGestures::onLongPressed (velmora::TouchGestureRecognizer& gesture)
{
    if (auditionEnabled && isSingleTouchOnView())
        auditionPitchAt (gesture);
}

void PianoRollTouchGestures::onGestureEnded (velmora::TouchGestureRecognizer&)
{
    // Note number 0 silences the audition. The same condition that started the sound is tested
    // here, so endings of other gestures leave the engine alone.
    if (auditionEnabled && isSingleTouchOnView())
    {
        tooltip.hide();
        application.getModel().getFile().engineState.setAuditionedNoteNumber (0);
    }
}

void PianoRollTouchGestures::onGestureFinished (velmora::TouchGestureRecognizer& gesture)
{
    commitNavigation (gesture);
    gestureFinishedFlag = true;
}

void PianoRollTouchGestures::auditionPitchAt (velmora::TouchGestureRecognizer& gesture)
{
    auto& file = application.getModel().getFile();
    const auto local = gesture.getGestureState (&spectrogramView);
    // The view-local position picks the pitch, whereas the label further down is placed by the
    // state taken without a component and follows the touch even when the pitch stays at the start
    // position.
    const auto position = auditionAtCurrentPosition ? local.currentPosition : local.startPosition;

    if (! spectrogramView.getLocalBounds().contains (position))
    {
        tooltip.hide();
        file.engineState.setAuditionedNoteNumber (0);
        return;
    }

    // Reads the stored range, not its preview, to turn y into a frequency.
    const auto range = file.viewState.spectrogramRange.get();
    const auto frequency = frequencyAtY (static_cast<float> (position.y), spectrogramView.getLocalBounds(), { range.getStart(), range.getEnd() });
    const auto pitch = MusicTheory::frequencyToPitch (frequency, file.analysis.tuningFrequency.get());
    file.engineState.setAuditionedNoteNumber (pitch.getMidiNoteNumber());

    // The key's spelling affects the label only; the engine has already received the note number.
    // A pitch class the key cannot spell keeps its own name.
    auto spelled = file.spellInKey (pitch.getPitchClass());
    if (spelled == MusicTheory::PitchClass::none)
        spelled = pitch.getPitchClass();

    tooltip.showPitch (MusicTheory::Pitch (spelled, pitch.getOctave()), gesture.getGestureState().currentPosition, local.isTouch());
}

void PianoRollTouchGestures::navigate (velmora::TouchGestureRecognizer& gesture)
{
    if (gestureFinishedFlag)
        return;

    const auto state = gesture.getGestureState();
    const auto& sources = gesture.getTrackedSources();
    const auto numTouches = static_cast<int> (sources.size());
    const auto ctrl = state.mods.isCtrlDown();
    const auto axis = getDragAxis();

    juce::Array<juce::Point<int>> points;
    auto mode = 0;

    // One touch picks its points by modifier and axis, and Ctrl goes before a locked axis. Until
    // an axis is locked, a plain touch leaves `points` empty and `mode` 0.
    if (numTouches == 1)
    {
        if (ctrl)
        {
            // A pinch made with one pointer: the fixed finger 40 mm left of where the drag began.
            const auto base = juce::roundToInt (getCtrlZoomBaseInPixels (state.currentPosition));
            const juce::Point<int> fixed (state.startPosition.x - base, state.currentPosition.y);
            // Clamping stops the moving finger at the fixed one. With a base of 151 and a drag
            // begun at x = 500, the fixed finger is at 349; at x = 349 or less both points
            // coincide, there is no distance left to zoom by, and the change is dropped.
            const juce::Point<int> moving (juce::jmax (state.currentPosition.x, fixed.x), state.currentPosition.y);

            if (fixed == moving)
                return;

            points = { fixed, moving };
            mode = Offsets::followVertical | Offsets::zoomVertical;
        }
        else if (axis == horizontalDragAxis)
        {
            // The coordinate across the locked axis is held at 0, so sideways wobble of the finger
            // has no effect.
            points.add ({ state.currentPosition.x, 0 });
            mode = Offsets::followHorizontal;
        }
        else if (axis == verticalDragAxis)
        {
            points.add ({ 0, state.currentPosition.y });
            mode = Offsets::followVertical;
        }
    }
    else if (numTouches > 1 && axis != horizontalDragAxis)
    {
        for (const auto& source : sources)
            points.add (source.getLatestSample().position);
    }
    else
    {
        velmora::TouchGestures::endDrag (&spectrogramView);
        return;
    }

    velmora::TouchGestures::updateDrag (&spectrogramView, points, mode);

    // A purely horizontal scroll leaves the pitch zoom preview alone.
    if (! state.isTap() && numTouches >= 1 && (axis == verticalDragAxis || numTouches > 1 || ctrl))
        actions.callSetZoomPreview (spectrogramView.getDragScale().y, spectrogramView.getDragOffset().y);
}

// Setting both previews back to the stored ranges also makes the spectrogram view return to
// drawing from the peaks.
void PianoRollTouchGestures::resetPreviews()
{
    auto& viewState = application.getModel().getFile().viewState;
    viewState.zoomBoundsPreview = viewState.zoomBounds.get();
    viewState.spectrogramRangePreview = viewState.spectrogramRange.get();
}

void PianoRollTouchGestures::commitNavigation (velmora::TouchGestureRecognizer& gesture)
{
    const auto state = gesture.getGestureState();

    if (! spectrogramView.isBeingDragged())
    {
        // A tap, or a gesture that never moved the view: nothing to commit, drop the previews.
        if (state.isTap())
            resetPreviews();
        return;
    }

    // Scale and offset are taken while the drag is still active, and the commit below works on
    // these copies.
    const auto scale = spectrogramView.getDragScale();
    const auto offset = spectrogramView.getDragOffset();
    velmora::TouchGestures::endDrag (&spectrogramView);

    // Apart from drags and pinches, only a swipe made with the mouse is committed; any other kind
    // drops its previews.
    if (! (state.isDrag() || state.isPinch() || (state.isSwipe() && state.isMouse())))
    {
        resetPreviews();
        return;
    }

    const auto ctrl = state.mods.isCtrlDown();
    const auto commitZoom = [&] { actions.callSetZoom (scale.y, offset.y); };

    switch (getDragAxis())
    {
        case verticalDragAxis:
            commitZoom();
            break;

        case horizontalDragAxis:
            if (ctrl)
            {
                commitZoom();
            }
            else
            {
                // The preview showed the span that starts at x = -offset x width: shift the loop there.
                const auto& timeAxis = spectrogramView.getTimeAxis();
                // The offset is a fraction of the width. With 8 s shown over 800 pixels and an
                // offset of -0.25, x is 200 and the loop moves 2 s later.
                const auto shownStart = timeAxis.getTimeAtX (-static_cast<double> (offset.x) * spectrogramView.getWidth());
                actions.callShiftLoop (shownStart - timeAxis.getTimeAtX (0.0));
            }
            break;

        default:
            // With no axis locked, one touch without Ctrl has no zoom to store; several touches or
            // a Ctrl-drag do.
            if (state.touchCount == 1 && ! ctrl)
                resetPreviews();
            else
                commitZoom();
            break;
    }
}
} // namespace velmora::Lirado::Features::PianoRoll
