/*
 * Turns pointer events into one gesture at a time: tap, drag, swipe or pinch, with long press as
 * an addition to tap. Every event goes to the click aggregator, which feeds the tracker, and then
 * to the tap aggregator. The tracker's first source opens the gesture, its moves run classify(),
 * and the tap aggregator's fingersUp() ends and clears it. classify() judges the movement so far
 * and adds the elapsed milliseconds as votes for that kind; the kind with the most votes becomes
 * the gesture type. A timer started with the first source reports the long press.
 */
#include "kit/TouchGestureRecognizer.h"

#include "kit/DisplayLengths.h"
#include "kit/GestureListenerCalls.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velmora
{
namespace
{
int truncatedDistance (juce::Point<int> a, juce::Point<int> b) noexcept
{
    // The fraction is cut off: offsets of 3 and 4 give 5, offsets of 1 and 1 give 1.
    return static_cast<int> (std::hypot (static_cast<double> (b.x - a.x), static_cast<double> (b.y - a.y)));
}

int axisOfDirection (int direction) noexcept
{
    switch (direction)
    {
        case TouchGestureRecognizer::left:
        case TouchGestureRecognizer::right: return TouchGestureRecognizer::horizontalAxis;
        case TouchGestureRecognizer::up:
        case TouchGestureRecognizer::down: return TouchGestureRecognizer::verticalAxis;
        default: return TouchGestureRecognizer::mixedAxis;
    }
}

template <size_t size>
int indexOfLargest (const std::array<juce::int64, size>& values) noexcept
{
    // max_element returns the first of equal largest values.
    return static_cast<int> (std::max_element (values.begin(), values.end()) - values.begin());
}
} // namespace

TouchGestureRecognizer::TouchGestureRecognizer (int maxClicks)
    : clickAggregator (maxClicks),
      tapAggregator (maxClicks)
{
    clearGesture();
    clickAggregator.addListener (&tracker);
    clickAggregator.addListener (this);
    tracker.addListener (this);
    tapAggregator.addListener (this);
}

TouchGestureRecognizer::~TouchGestureRecognizer()
{
    stopTimer();
}

void TouchGestureRecognizer::addListener (Listener* listener)
{
    detail::addGestureListener (listeners, listener);
}

void TouchGestureRecognizer::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

template <typename Call>
void TouchGestureRecognizer::callListeners (Call&& call)
{
    detail::callGestureListenersLastFirst (listeners, std::forward<Call> (call));
}

TouchGestureRecognizer::GestureState TouchGestureRecognizer::getGestureState (juce::Component* component) const
{
    // Works on a copy, so the stored positions stay in screen coordinates; a null component
    // returns them unconverted.
    auto state = gesture;

    if (component != nullptr)
    {
        state.startPosition = component->getLocalPoint (nullptr, state.startPosition);
        state.currentPosition = component->getLocalPoint (nullptr, state.currentPosition);
    }

    return state;
}

juce::RelativeTime TouchGestureRecognizer::getGestureDuration() const noexcept
{
    const auto totalMs = std::accumulate (votes.begin(), votes.end(), juce::int64 { 0 });
    return juce::RelativeTime::milliseconds (totalMs);
}

void TouchGestureRecognizer::setPressTimeout (int milliseconds)
{
    pressTimeouts.fill (milliseconds);
}

void TouchGestureRecognizer::setPressTimeout (int inputType, int milliseconds)
{
    if (inputType >= 0 && inputType < static_cast<int> (pressTimeouts.size()))
        pressTimeouts[static_cast<size_t> (inputType)] = milliseconds;
}

int TouchGestureRecognizer::getPressTimeout (int inputType) const noexcept
{
    // An input type outside the table reads entry 0, while the setter ignores such a type. The
    // result is at least 1 ms, even when 0 or less was set.
    const auto index = inputType >= 0 && inputType < static_cast<int> (pressTimeouts.size()) ? inputType : 0;
    return juce::jmax (1, pressTimeouts[static_cast<size_t> (index)]);
}

//==============================================================================
void TouchGestureRecognizer::pointerDown (const PointerEvent& event)
{
    const auto timeout = getPressTimeout (event.inputType);
    // Both aggregators get the same window before they see the press, so they judge it by the same
    // timeout, which depends on the input type.
    clickAggregator.clickWindow = timeout;
    tapAggregator.getClickAggregator().clickWindow = timeout;

    clickAggregator.pointerDown (event);
    tapAggregator.pointerDown (event);
}

void TouchGestureRecognizer::pointerDrag (const PointerEvent& event)
{
    clickAggregator.pointerDrag (event);
    tapAggregator.pointerDrag (event);
}

void TouchGestureRecognizer::pointerUp (const PointerEvent& event)
{
    clickAggregator.pointerUp (event);
    tapAggregator.pointerUp (event);
}

void TouchGestureRecognizer::mouseDown (const juce::MouseEvent& event)
{
    pointerDown (PointerEvent::fromMouseEvent (event));
}

void TouchGestureRecognizer::mouseDrag (const juce::MouseEvent& event)
{
    pointerDrag (PointerEvent::fromMouseEvent (event));
}

void TouchGestureRecognizer::mouseUp (const juce::MouseEvent& event)
{
    pointerUp (PointerEvent::fromMouseEvent (event));
}

//==============================================================================
void TouchGestureRecognizer::clickSequenceStarted (const ConsecutiveClickAggregator::ClickEvent&)
{
    callListeners ([this] (Listener& l) { l.gestureStarted (*this); });
}

void TouchGestureRecognizer::sourceAdded (MouseTracker& sourceTracker, const MouseTracker::TrackedSource& source)
{
    const auto numSources = static_cast<int> (sourceTracker.getSources().size());
    // Keeps the highest number of fingers seen; a later finger changes only this count and leaves
    // the start data of the first one alone.
    gesture.touchCount = juce::jmax (gesture.touchCount, numSources);

    if (numSources != 1)
        return;

    const auto first = source.getFirstSample();
    gesture.type = tap;
    gesture.clickCount = source.clickCount;
    gesture.inputType = source.inputType;
    gesture.component = source.component;
    gesture.mods = source.mods;
    gesture.startPosition = first.position;
    gesture.currentPosition = first.position;
    votes = {};
    // One vote puts tap in the lead before any time has been counted; classify() relies on this to
    // recognise a gesture that has not yet moved.
    votes[tap] = 1;
    lastSampleTime = first.timeMs;

    callListeners ([this] (Listener& l) { l.gestureChanged (*this); });
    startTimer (getPressTimeout (gesture.inputType));
}

void TouchGestureRecognizer::sourceMoved (MouseTracker&, const MouseTracker::TrackedSource&)
{
    classify();

    // Movement too small to end the tap is not reported to listeners.
    if (gesture.type != tap)
        callListeners ([this] (Listener& l) { l.gestureChanged (*this); });
}

void TouchGestureRecognizer::fingersDown (MultiFingerTapAggregator&, int fingerCount, const MouseTracker::TrackedSource&)
{
    gesture.touchCount = fingerCount;
}

void TouchGestureRecognizer::fingersUp (MultiFingerTapAggregator&, int fingerCount, const MouseTracker::TrackedSource&)
{
    // Fingers lifted before the count of fingers down came are counted here: a quick tap with
    // two fingers is a two-finger tap, although the tracker saw them one at a time.
    gesture.touchCount = juce::jmax (gesture.touchCount, fingerCount);
    // Stopped first, so that no long press can follow the end of the gesture.
    stopTimer();
    callListeners ([this] (Listener& l) { l.gestureEnded (*this); });
    // Cleared only after the listeners have run, because they read the finished gesture through
    // getGestureState().
    clearGesture();
}

void TouchGestureRecognizer::timerCallback()
{
    // The timer would otherwise repeat; a gesture gets one long press at most from each start. A
    // gesture that has become something other than a tap by now gets none.
    stopTimer();

    if (gesture.type == tap)
    {
        gesture.longPressed = true;
        callListeners ([this] (Listener& l) { l.longPressed (*this); });
    }
}

void TouchGestureRecognizer::clearGesture()
{
    // direction, axis and scale live outside the gesture struct, so resetting that alone would
    // leave values from the previous gesture.
    gesture = {};
    direction = noDirection;
    axis = mixedAxis;
    scale = 1.0;
    votes = {};
    lastSampleTime = 0;
}

//==============================================================================
void TouchGestureRecognizer::classify()
{
    const auto& sources = tracker.getSources();

    if (sources.empty())
        return;

    // While tap leads, nothing is counted until some finger's path reaches the threshold.
    // lastSampleTime stays put as well, so the whole time since the first sample goes to the first
    // kind recognised: with a start at 1000 and the threshold passed at 1120, that kind gets 120
    // votes.
    if (indexOfLargest (votes) == tap)
    {
        const auto movedPastTap = std::any_of (sources.begin(), sources.end(), [this] (const MouseTracker::TrackedSource& s)
                                               { return s.getPathLengthMillimetres() >= tapMovementThresholdMm; });

        if (! movedPastTap)
            return;
    }

    // All fingers are merged into one source, whose direction decides between the pinch branch and
    // the swipe or drag branch, and whose latest position becomes the gesture's.
    MouseTracker::TrackedSource combined;
    int memberIndex = 0;

    for (const auto& source : sources)
        combined.mergeMember (source, memberIndex++);

    int kind = none;

    if (combined.lastDirection == noDirection)
    {
        // No common direction: the fingers pinch when some of them move towards or away from
        // their common start point.
        const auto centre = combined.getFirstSample().position;
        const auto& reference = sources.front();
        // Both spreads start at 1 so that the division below cannot be by zero. If a second finger
        // starts 100 px from the first and ends 200 px away, the scale is 201 / 101, about 1.99.
        auto firstSpread = 1.0;
        auto latestSpread = 1.0;
        auto pinchAxis = axisOfDirection (reference.getDominantDirection());
        auto anyPinching = false;

        for (const auto& source : sources)
        {
            const auto latestPosition = source.getLatestSample().position;
            // Positive when the finger moves away from the centre, negative when it comes closer;
            // the absolute value lets both count as pinching. Fingers at or below the threshold
            // add nothing to the spreads.
            const auto radialChangePx = truncatedDistance (latestPosition, centre) - truncatedDistance (source.getFirstSample().position, centre);

            if (std::abs (DisplayLengths::pixelsToMillimetres (radialChangePx, latestPosition)) <= pinchMovementThresholdMm)
                continue;

            anyPinching = true;
            firstSpread += truncatedDistance (source.getFirstSample().position, reference.getFirstSample().position);
            latestSpread += truncatedDistance (latestPosition, reference.getLatestSample().position);

            // The axis starts as the first finger's; one pinching finger on another axis makes it
            // mixed for good, since no later finger sets it back.
            if (axisOfDirection (source.getDominantDirection()) != pinchAxis)
                pinchAxis = mixedAxis;
        }

        kind = anyPinching ? pinch : none;
        scale = anyPinching ? latestSpread / firstSpread : 1.0;
        axis = pinchAxis;
    }
    else
    {
        direction = combined.lastDirection;
        kind = swipe;

        const auto fullDistanceMm = swipeDistanceMm;
        const auto halfDistanceMm = fullDistanceMm / 2.0;

        for (const auto& source : sources)
        {
            // Vertical flicks are shorter and slower than horizontal ones on the same screen.
            const auto horizontal = source.lastDirection == left || source.lastDirection == right;
            const auto thresholdMmPerSecond = horizontal ? swipeSpeedMmPerSecond : swipeSpeedMmPerSecond / 2.0;
            // A source without a positive current speed is judged by its average speed.
            const auto speedMmPerSecond = source.speed > 0.0 ? source.getSpeedMillimetresPerSecond()
                                                             : source.getAverageSpeedMillimetresPerSecond();
            // Scores 0 up to half the swipe distance, 1 from the full distance on, and rises
            // evenly between; the speed score does the same with its threshold.
            const auto distanceScore = juce::jlimit (0.0, 1.0, (source.getPathLengthMillimetres() - halfDistanceMm) / halfDistanceMm);
            const auto speedScore = juce::jlimit (0.0, 1.0, (speedMmPerSecond - thresholdMmPerSecond / 2.0) / (thresholdMmPerSecond / 2.0));

            // Both scores must be high. A speed score of 1 with a distance score of 0.5 gives 0.25
            // + 0.375 = 0.625, a drag; with 0.6 it gives 0.3 + 0.4 = 0.7, still a swipe. One
            // finger that falls short makes the whole movement a drag.
            if (speedScore * distanceScore * 0.5 + (speedScore + distanceScore) * 0.25 <= 0.66)
            {
                kind = drag;
                break;
            }
        }
    }

    // Starting from the last counted time keeps the difference added below from being negative.
    juce::int64 latestTime = lastSampleTime;

    for (const auto& source : sources)
        latestTime = std::max (latestTime, source.getLatestSample().timeMs);

    votes[static_cast<size_t> (kind)] += latestTime - lastSampleTime;

    // Once another kind leads, tap gives up its vote and no longer competes.
    if (indexOfLargest (votes) != tap)
        votes[tap] = 0;

    lastSampleTime = latestTime;

    // Drag and swipe do not share votes: the latest verdict takes over at once. A drag inherits
    // the swipe's votes, while a swipe doubles its own and wipes the drag's: with 40 drag votes, 8
    // ms of swipe leave swipe at 16 and drag at 0. Pinch votes stay untouched and still compete.
    if (kind == drag)
    {
        votes[drag] += votes[swipe];
        votes[swipe] = 0;
    }
    else if (kind == swipe)
    {
        votes[swipe] *= 2;
        votes[drag] = 0;
    }

    // The type follows the totals rather than the latest kind, so a brief pinch reading does not
    // displace a long swipe.
    gesture.type = indexOfLargest (votes);
    gesture.currentPosition = combined.getLatestSample().position;
}
} // namespace velmora
