#pragma once

#include "kit/MultiFingerTapAggregator.h"

#include <array>

namespace velmora
{
/** Turns the mouse, touch and pen events of one component tree into gestures: a tap (with its
    click count and finger count), a long press, a drag, a swipe and a two-finger pinch.

    The owner adds the recogniser as a mouse listener of its component (for all nested children)
    and registers a `Listener`, which reads the gesture through `getGestureState`. Where the
    framework cannot deliver an input type (touch on Linux), events can be given as plain
    `PointerEvent`s through `pointerDown`, `pointerDrag` and `pointerUp`.

    Classification: a press is a tap until some finger has moved 5 mm along its path; then every
    movement votes, with the time since the previous movement, for drag, swipe, pinch or none,
    and the kind that has held longest is reported (a swipe wins quickly over a drag). Lengths are
    physical millimetres, converted with the display that holds each point. [message thread] */
class TouchGestureRecognizer : public juce::MouseListener,
                               public ConsecutiveClickAggregator::Listener,
                               public MouseTracker::Listener,
                               public MultiFingerTapAggregator::Listener,
                               public juce::Timer
{
public:
    /** Gesture kinds. */
    enum Type
    {
        none = 0,  ///< No decision yet, or fingers move without a common direction and without pinching.
        tap = 1,   ///< Pressed and not (yet) moved 5 mm along its path.
        drag = 2,  ///< Moving, too short or too slow for a swipe.
        swipe = 3, ///< Moving far and fast enough.
        pinch = 4  ///< Several fingers moving towards or away from their common start point.
    };

    /** Direction codes (screen coordinates, y grows downwards). */
    enum Direction
    {
        noDirection = 0,
        up = 1,
        down = 2,
        left = 3,
        right = 4
    };

    /** Axis codes. */
    enum Axis
    {
        mixedAxis = 0,
        horizontalAxis = 1, ///< Directions left and right.
        verticalAxis = 2    ///< Directions up and down.
    };

    /** A copy of the current gesture, handed out by `getGestureState`. */
    struct GestureState
    {
        bool isTap() const noexcept { return type == tap; }
        bool isSingleTap (int touches) const noexcept { return type == tap && touchCount == touches && clickCount == 1; }
        bool isDoubleTap (int touches) const noexcept { return type == tap && touchCount == touches && clickCount == 2; }
        bool isDrag() const noexcept { return type == drag; }
        bool isSwipe() const noexcept { return type == swipe; }
        bool isPinch() const noexcept { return type == pinch; }
        bool isSingleTouchDrag() const noexcept { return (type == drag || type == swipe) && touchCount == 1 && clickCount == 1; }
        bool isMouse() const noexcept { return inputType == PointerEvent::mouse; }
        bool isTouch() const noexcept { return inputType == PointerEvent::touch; }

        int type = none;                  ///< A `Type`.
        bool longPressed = false;         ///< The tap was held for a long press.
        int clickCount = 0;               ///< Presses of the click sequence.
        int touchCount = 0;               ///< Fingers (or sources) taking part.
        int inputType = 0;                ///< 0 mouse, 1 touch, 2 pen.
        juce::Component::SafePointer<juce::Component> component; ///< Component that received the press.
        juce::Point<int> startPosition;   ///< Screen point (or the asked component's) of the press.
        juce::Point<int> currentPosition; ///< Latest mean point of the fingers.
        juce::ModifierKeys mods;
    };

    /** Receives the gestures of a recogniser. All bodies are empty by default. [message thread] */
    struct Listener
    {
        virtual ~Listener() = default;

        /** A press started a new click sequence (once per finger that lands apart from the others). */
        virtual void gestureStarted (TouchGestureRecognizer&) {}

        /** The tap was held for the long-press time without moving; once per gesture. */
        virtual void longPressed (TouchGestureRecognizer&) {}

        /** The gesture began as a tap or was classified again. */
        virtual void gestureChanged (TouchGestureRecognizer&) {}

        /** Every finger is up. The finished gesture can be read during this call; it is cleared after. */
        virtual void gestureEnded (TouchGestureRecognizer&) {}
    };

    /** A recogniser whose click sequences complete at once after `maxClicks` presses (1 for plain
        buttons, 2 where double taps matter). */
    explicit TouchGestureRecognizer (int maxClicks);

    ~TouchGestureRecognizer() override;

    /** Adds a listener (not owned); null and duplicates are ignored. Listeners are called from the
        last added to the first. May allocate. */
    void addListener (Listener* listener);

    /** Removes a listener; unknown ones are ignored. */
    void removeListener (Listener* listener);

    /** A copy of the current gesture; with a component, the positions are converted from screen
        coordinates into that component's. */
    GestureState getGestureState (juce::Component* component = nullptr) const;

    /** Direction code of the latest movement that had a common direction. */
    int getSwipeDirection() const noexcept { return direction; }

    /** Axis code of the latest pinch analysis. */
    int getPinchAxis() const noexcept { return axis; }

    /** Scale of the latest pinch analysis (spread now ÷ spread at the start); 1.0 when none. */
    double getPinchScale() const noexcept { return scale; }

    /** Time the gesture has been classified for: the sum of its votes. */
    juce::RelativeTime getGestureDuration() const noexcept;

    /** The records of the fingers (sources) taking part now. */
    const std::deque<MouseTracker::TrackedSource>& getTrackedSources() const noexcept { return tracker.getSources(); }

    /** True when the swipe direction is left or right. */
    bool isHorizontalDirection() const noexcept { return direction == left || direction == right; }

    /** True when the swipe direction is up or down. */
    bool isVerticalDirection() const noexcept { return direction == up || direction == down; }

    /** Sets the press timeout (click window and long-press delay, ms) of every input type. */
    void setPressTimeout (int milliseconds);

    /** Sets the press timeout (ms) of one input type (0 mouse, 1 touch, 2 pen); others are ignored. */
    void setPressTimeout (int inputType, int milliseconds);

    /** Handles a press, a drag or a release given as a plain event. */
    void pointerDown (const PointerEvent& event);
    void pointerDrag (const PointerEvent& event);
    void pointerUp (const PointerEvent& event);

    /** The framework's press, drag and release; other mouse callbacks are ignored. */
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** Aggregator side: a new click sequence starts a gesture. */
    void clickSequenceStarted (const ConsecutiveClickAggregator::ClickEvent& event) override;

    /** Tracker side: a confirmed finger begins or joins the gesture; movement classifies it. */
    void sourceAdded (MouseTracker&, const MouseTracker::TrackedSource& source) override;
    void sourceMoved (MouseTracker&, const MouseTracker::TrackedSource& source) override;

    /** Finger counting side: fingers held down update the count; all fingers up end the gesture. */
    void fingersDown (MultiFingerTapAggregator&, int fingerCount, const MouseTracker::TrackedSource&) override;
    void fingersUp (MultiFingerTapAggregator&, int fingerCount, const MouseTracker::TrackedSource&) override;

    /** The long-press delay ran out. */
    void timerCallback() override;

private:
    void classify();
    void clearGesture();
    int getPressTimeout (int inputType) const noexcept;

    template <typename Call>
    void callListeners (Call&& call);

    juce::Array<Listener*> listeners;
    ConsecutiveClickAggregator clickAggregator;
    MouseTracker tracker { false };
    MultiFingerTapAggregator tapAggregator;

    GestureState gesture;
    int direction = noDirection;
    int axis = mixedAxis;
    double scale = 1.0;
    juce::int64 lastSampleTime = 0;
    std::array<juce::int64, 6> votes {}; // milliseconds credited to each kind; index 5 is never credited

    std::array<int, 3> pressTimeouts { 300, 300, 300 }; // per input type: mouse, touch, pen
    double tapMovementThresholdMm = 5.0;
    double swipeDistanceMm = 30.0;
    double swipeSpeedMmPerSecond = 200.0;
    double pinchMovementThresholdMm = 5.0;

    JUCE_DECLARE_NON_COPYABLE (TouchGestureRecognizer)
};
} // namespace velmora
