#pragma once

#include "kit/ApplicationContext.h"
#include "kit/TouchGestureRecognizer.h"

namespace velmora::Lirado::Features::PianoRoll
{
/** The part of the time line's shared gesture handling that the piano-roll gestures need: a
    recogniser attached to the view (nested children included), the drag axis locked by the first
    direction of a drag, the test for a single held touch on the view, switching the gestures on
    and off, and hooks for each phase. The shared handling of taps, scrubbing, swipes and the mouse
    wheel is not part of it. [message thread] */
class PianoRollGestureBase : private velmora::TouchGestureRecognizer::Listener
{
public:
    /** Drag axis codes. */
    enum DragAxis
    {
        noAxis = 0,
        verticalDragAxis = 1,
        horizontalDragAxis = 2
    };

    /** Gestures on `view` (which must outlive this), the recogniser completing click sequences
        after `maxClicks` presses. [allocates] */
    PianoRollGestureBase (velmora::ApplicationContext& application, juce::Component& view, int maxClicks);
    ~PianoRollGestureBase() override;

    /** Switches the gestures on or off: while off, the recogniser is detached from the view and
        nothing reaches the hooks. */
    void setEnabled (bool shouldBeEnabled);

    /** Whether the gestures are on (they are at construction). */
    bool isEnabled() const noexcept { return enabled; }

    /** The recogniser; tests feed it plain pointer events. */
    velmora::TouchGestureRecognizer& getRecognizer() noexcept { return recognizer; }

    /** The axis locked for the current drag (a `DragAxis`). */
    int getDragAxis() const noexcept { return dragAxis; }

protected:
    /** The hooks: a long press was recognised; the gesture changed (after the axis was locked);
        every finger is up (first thing, then last thing of the ending). Empty by default. */
    virtual void onLongPressed (velmora::TouchGestureRecognizer&) {}
    virtual void onGestureChanged (velmora::TouchGestureRecognizer&) {}
    virtual void onGestureEnded (velmora::TouchGestureRecognizer&) {}
    virtual void onGestureFinished (velmora::TouchGestureRecognizer&) {}

    /** Whether drags may scrub or audition. True by default. */
    virtual bool isDragEnabled() { return true; }

    /** One touch, held for a long press (or the engine scrubbing), on the view or inside it, with
        dragging allowed. */
    bool isSingleTouchOnView();

    velmora::ApplicationContext& application;
    juce::Component& view;

private:
    void longPressed (velmora::TouchGestureRecognizer&) override;
    void gestureChanged (velmora::TouchGestureRecognizer&) override;
    void gestureEnded (velmora::TouchGestureRecognizer&) override;

    velmora::TouchGestureRecognizer recognizer;
    int dragAxis = noAxis;
    bool enabled = true;

    JUCE_DECLARE_NON_COPYABLE (PianoRollGestureBase)
};
} // namespace velmora::Lirado::Features::PianoRoll
