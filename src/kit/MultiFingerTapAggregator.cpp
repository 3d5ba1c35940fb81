/*
 * Combines fingers that tap together into one report. Events go into the click aggregator, which
 * confirms presses to the tracker, which in turn calls sourceAdded, sourceReleased and
 * allSourcesReleased here. Those keep two running means, one of fingers as they came down and one
 * as they were lifted, until flush reports the tap and clears both. The timer marks the finger
 * window and decides whether fingersDown is reported before fingersUp.
 */
#include "kit/MultiFingerTapAggregator.h"

#include "kit/GestureListenerCalls.h"

namespace velmora
{
MultiFingerTapAggregator::MultiFingerTapAggregator (int maxClicks)
    : aggregator (maxClicks)
{
    aggregator.addListener (&tracker);
    tracker.addListener (this);
}

MultiFingerTapAggregator::~MultiFingerTapAggregator()
{
    // Ends the window before the members that timerCallback uses are destroyed.
    stopTimer();
}

void MultiFingerTapAggregator::addListener (Listener* listener)
{
    detail::addGestureListener (listeners, listener);
}

void MultiFingerTapAggregator::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

template <typename Call>
void MultiFingerTapAggregator::callListeners (Call&& call)
{
    detail::callGestureListenersLastFirst (listeners, std::forward<Call> (call));
}

void MultiFingerTapAggregator::pointerDown (const PointerEvent& event)
{
    aggregator.pointerDown (event);
}

void MultiFingerTapAggregator::pointerDrag (const PointerEvent& event)
{
    aggregator.pointerDrag (event);
}

void MultiFingerTapAggregator::pointerUp (const PointerEvent& event)
{
    aggregator.pointerUp (event);
}

void MultiFingerTapAggregator::mouseDown (const juce::MouseEvent& event)
{
    pointerDown (PointerEvent::fromMouseEvent (event));
}

void MultiFingerTapAggregator::mouseDrag (const juce::MouseEvent& event)
{
    pointerDrag (PointerEvent::fromMouseEvent (event));
}

void MultiFingerTapAggregator::mouseUp (const juce::MouseEvent& event)
{
    pointerUp (PointerEvent::fromMouseEvent (event));
}

void MultiFingerTapAggregator::sourceAdded (MouseTracker&, const MouseTracker::TrackedSource& source)
{
    // The count before the increment is the member index, so the first finger replaces the record.
    downCombined.mergeMember (source, downCount);
    ++downCount;
    downSourceIndexes.push_back (source.sourceIndex);

    // A running window is not restarted, so it is measured from the first finger. A finger added
    // after it ran out opens a new one, and fingersDown can then come again with the higher count.
    if (! isTimerRunning())
        startTimer (juce::jmax (1, fingerWindow));
}

void MultiFingerTapAggregator::sourceReleased (MouseTracker&, const MouseTracker::TrackedSource& source)
{
    upCombined.mergeMember (source, upCount);
    ++upCount;
}

void MultiFingerTapAggregator::allSourcesReleased (MouseTracker&)
{
    // A finger that came down with these but is not confirmed yet belongs to the same tap.
    if (isTimerRunning() && downCount > 0
        && aggregator.hasUnconfirmedPressOfAnotherSource (downCombined.inputType, downSourceIndexes))
        return;

    flush();
}

void MultiFingerTapAggregator::timerCallback()
{
    // The timer would otherwise repeat; the window ends once.
    stopTimer();

    // Every finger was lifted within the window while waiting for another one that did not come.
    if (tracker.getNumUnreleasedSources() == 0)
    {
        flush();
        return;
    }

    // Includes fingers already lifted: three down and one released still report 3.
    const auto count = downCount;
    const auto combined = downCombined;
    callListeners ([this, count, &combined] (Listener& l) { l.fingersDown (*this, count, combined); });
}

void MultiFingerTapAggregator::flush()
{
    stopTimer();
    // Copied and cleared before the call, so that a press started by a listener begins a new count
    // that is not wiped afterwards.
    const auto count = downCount;
    const auto combined = upCombined;
    downCount = 0;
    upCount = 0;
    downSourceIndexes.clear();
    downCombined = {};
    upCombined = {};
    callListeners ([this, count, &combined] (Listener& l) { l.fingersUp (*this, count, combined); });
}
} // namespace velmora
