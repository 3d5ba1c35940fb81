#pragma once

#include "features/mainview/TimelineCalls.h"
#include "kit/ApplicationContext.h"
#include "kit/TouchGestureRecognizer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::Lirado::Features::MainView
{
/** The mouse and touch gestures that every zoomable time-line view shares: a tap while playing moves
    the play position, a long press followed by a drag scrubs the audio under the finger, a double
    tap loops the bar under the finger (with Alt, or with two fingers, it ends that loop), touch
    swipes and horizontal pinches step the loop or change the zoom step size, and the mouse wheel
    steps the loop (horizontal) or zooms at the pointer (vertical).

    The view must derive from `TimePositionManager` for positions to map to times. A view adapts the
    behaviour through a `CustomBehaviour`; views with gestures of their own derive from both classes
    and install themselves. [message thread] */
class CommonTouchGestures : public velmora::TouchGestureRecognizer::Listener,
                            public juce::MouseListener,
                            public juce::Timer
{
public:
    /** What a view can change about the common gestures. Every operation does the default when not
        overridden. */
    class CustomBehaviour
    {
    public:
        virtual ~CustomBehaviour() = default;

        /** Before a single tap moves the play position. */
        virtual bool isTapEnabled (int tapCount)
        {
            juce::ignoreUnused (tapCount);
            return true;
        }

        /** Before scrubbing starts or continues. */
        virtual bool isDragEnabled() { return true; }

        /** At the end of every long-press callback. */
        virtual void onLongPressed (velmora::TouchGestureRecognizer&) {}

        /** At the end of every gesture-changed callback. */
        virtual void onGestureChanged (velmora::TouchGestureRecognizer&) {}

        /** First thing when a gesture ended. */
        virtual void onGestureEnded (velmora::TouchGestureRecognizer&) {}

        /** Last thing when a gesture ended, also when the common handling threw; its own exceptions
            are dropped. */
        virtual void onGestureFinished (velmora::TouchGestureRecognizer&) {}

        /** The time a tap moves the play position to. */
        virtual juce::RelativeTime snapTime (juce::RelativeTime time) { return time; }
    };

    /** Drag axis codes of `getDragAxis`. */
    enum DragAxis
    {
        noDragAxis = 0,
        verticalDragAxis = 1,  ///< locked by a first movement up or down
        horizontalDragAxis = 2 ///< locked by a first movement left or right
    };

    /** Attaches a recogniser made with `maxClicks` (2 where double taps matter) and this object to
        `view` and all its nested children. [allocates] */
    CommonTouchGestures (velmora::ApplicationContext& application, juce::Component& view, int maxClicks);

    /** Detaches both from the view. */
    ~CommonTouchGestures() override;

    /** Replaces the behaviour (deleting the previous one when owned and different). Null brings back
        the default. */
    void setCustomBehaviour (CustomBehaviour* behaviour, bool owned);

    /** Turns the gestures on or off: while off, the recogniser stops listening to the view and
        no gesture reaches this object or its behaviour (the mouse wheel still does). Turning
        them off forgets the locked drag axis. */
    void setEnabled (bool shouldBeEnabled);

    /** Whether the gestures are on (they are at construction). */
    bool isEnabled() const noexcept;

    /** Starts scrubbing at once unless scrubbing already runs, as a long press that may scrub does. */
    void startScrubbing (velmora::TouchGestureRecognizer& recognizer);

    /** The calls to the view-state controller and the engine. */
    void setCalls (const TimelineCalls& calls);

    /** The recogniser: touches reach it as plain pointer events where the framework delivers none. */
    velmora::TouchGestureRecognizer& getRecognizer() noexcept;

    /** The axis locked for the current drag (a `DragAxis`): 0 none, 1 vertical, 2 horizontal. */
    int getDragAxis() const noexcept;

    /** Whether the current gesture is one held touch on the view: dragging allowed by the
        behaviour, exactly one touch, held for a long press or the engine already scrubbing, and
        pressed on the view or inside it. Such a gesture scrubs. */
    bool isSingleTouchOnView() const;

    void gestureStarted (velmora::TouchGestureRecognizer& recognizer) override;
    void longPressed (velmora::TouchGestureRecognizer& recognizer) override;
    void gestureChanged (velmora::TouchGestureRecognizer& recognizer) override;
    void gestureEnded (velmora::TouchGestureRecognizer& recognizer) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void timerCallback() override;

protected:
    /** Seeks the engine to the time under the gesture, throttled to one seek per two engine blocks
        and ignoring moves under 3 pixels; never within 0.01 s of the visible range's end. */
    void scrubTo (velmora::TouchGestureRecognizer& recognizer);

    /** Steps the loop or the zoom step size for a touch swipe or a horizontal pinch. */
    void applySwipeOrPinch (velmora::TouchGestureRecognizer& recognizer);

private:
    bool isOnView (const juce::Component* component) const;
    void handleEnded (velmora::TouchGestureRecognizer& recognizer);

    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (CommonTouchGestures)
};
} // namespace velmora::Lirado::Features::MainView
