/*
 * Feeds the mouse events of a view and its children to a touch recognizer and, while enabled,
 * passes the results to the on... hooks. Along the way it locks a drag to one axis, settled before
 * onGestureChanged runs.
 */
#include "PianoRollGestureBase.h"

#include "model/Model.h"

namespace velmora::Lirado::Features::PianoRoll
{
PianoRollGestureBase::PianoRollGestureBase (velmora::ApplicationContext& applicationToUse, juce::Component& viewToUse, int maxClicks)
    : application (applicationToUse), view (viewToUse), recognizer (maxClicks)
{
    view.addMouseListener (&recognizer, true);
    recognizer.addListener (this);
}

PianoRollGestureBase::~PianoRollGestureBase()
{
    recognizer.removeListener (this);
    // The view keeps a raw pointer to the recognizer, so it must be detached before that member is
    // destroyed; if setEnabled already did so, this does nothing.
    view.removeMouseListener (&recognizer);
}

void PianoRollGestureBase::setEnabled (bool shouldBeEnabled)
{
    if (enabled == shouldBeEnabled)
        return;

    enabled = shouldBeEnabled;
    dragAxis = noAxis;

    if (enabled)
        view.addMouseListener (&recognizer, true);
    else
        view.removeMouseListener (&recognizer);
}

bool PianoRollGestureBase::isSingleTouchOnView()
{
    const auto state = recognizer.getGestureState();
    const auto* touched = state.component.getComponent();

    // A single finger counts after a long press, or at once while the engine is scrubbing.
    return isDragEnabled() && state.touchCount == 1
        && (state.longPressed || application.getModel().getFile().engineState.isScrubbing())
        && touched != nullptr && (touched == &view || view.isParentOf (touched));
}

void PianoRollGestureBase::longPressed (velmora::TouchGestureRecognizer& source)
{
    if (enabled)
        onLongPressed (source);
}

void PianoRollGestureBase::gestureChanged (velmora::TouchGestureRecognizer& source)
{
    if (! enabled)
        return;

    const auto state = source.getGestureState();

    if (state.isTap() || state.isPinch())
        dragAxis = noAxis;

    // The first direction wins: a horizontal drag that turns vertical stays horizontal until a
    // tap, a pinch or a setEnabled switch clears the axis.
    if (dragAxis == noAxis)
    {
        if (source.isHorizontalDirection())
            dragAxis = horizontalDragAxis;
        else if (source.isVerticalDirection())
            dragAxis = verticalDragAxis;
    }

    onGestureChanged (source);
}

void PianoRollGestureBase::gestureEnded (velmora::TouchGestureRecognizer& source)
{
    if (! enabled)
        return;

    onGestureEnded (source);
    onGestureFinished (source);
}
} // namespace velmora::Lirado::Features::PianoRoll
