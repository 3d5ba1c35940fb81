/*
 * Collects presses into click sequences, each held as a record in pending with its own one-shot
 * timer. pointerDown raises the count of a nearby open record or adds a new one; pointerDrag and
 * pointerUp look up their record in the same way. Timer, drag and final release all lead to one
 * confirmation, guarded by the confirmed flag, and complete reports the release and deletes the
 * record. Listeners run in the middle of these steps, so a record is looked up in pending again
 * before it is used after a confirmation.
 */
#include "kit/ConsecutiveClickAggregator.h"

#include "kit/DisplayLengths.h"
#include "kit/GestureListenerCalls.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
ConsecutiveClickAggregator::PendingMouseDown::PendingMouseDown (ConsecutiveClickAggregator& ownerToUse,
                                                                const PointerEvent& press)
    : owner (ownerToUse),
      mouseDown (press.withClickCount (1)),
      component (press.component),
      pressPosition (press.pressScreenPosition)
{
    // Later presses do not restart this timer, so the window counts from the first press.
    startTimer (juce::jmax (1, owner.clickWindow));
}

void ConsecutiveClickAggregator::PendingMouseDown::timerCallback()
{
    owner.timerExpired (*this);
}

ConsecutiveClickAggregator::ConsecutiveClickAggregator (int maxClicksToUse)
    : maxClicks (maxClicksToUse)
{
}

ConsecutiveClickAggregator::~ConsecutiveClickAggregator()
{
    while (! pending.isEmpty())
        pending.removeLast();
}

void ConsecutiveClickAggregator::addListener (Listener* listener)
{
    detail::addGestureListener (listeners, listener);
}

void ConsecutiveClickAggregator::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

template <typename Call>
void ConsecutiveClickAggregator::callListeners (Call&& call)
{
    detail::callGestureListenersLastFirst (listeners, std::forward<Call> (call));
}

// Distance is measured between press positions, not from where the pointer is now, so a drag or
// release still finds its sequence after moving far away. A record whose pressed component has
// been deleted is passed over.
ConsecutiveClickAggregator::PendingMouseDown* ConsecutiveClickAggregator::findOpenSequence (const PointerEvent& event) const
{
    const auto threshold = juce::roundToInt (DisplayLengths::millimetresToPixels (maxClickDistance, event.pressScreenPosition));

    PendingMouseDown* best = nullptr;
    int bestDistance = 0;

    // Oldest first, and only a strictly nearer record replaces the best, so the older one wins ties.
    for (auto* record : pending)
    {
        if (record->component == nullptr || ! record->mouseDown.has_value())
            continue;

        if (record->mouseDown->eventTimeMs > event.eventTimeMs || record->mouseDown->inputType != event.inputType)
            continue;

        const auto offset = event.pressScreenPosition - record->pressPosition;
        // The distance is cut to whole pixels and must stay below the threshold. With a threshold
        // of 10, an offset of (7, 7) counts as 9 and matches, while (6, 8) is exactly 10 and does
        // not.
        const auto distance = static_cast<int> (std::hypot (static_cast<double> (offset.x), static_cast<double> (offset.y)));

        if (distance < threshold && (best == nullptr || distance < bestDistance))
        {
            best = record;
            bestDistance = distance;
        }
    }

    return best;
}

bool ConsecutiveClickAggregator::hasUnconfirmedPressOfAnotherSource (int inputType, const std::vector<int>& knownSourceIndexes) const
{
    return std::any_of (pending.begin(), pending.end(), [inputType, &knownSourceIndexes] (const PendingMouseDown* record)
                        {
                            return ! record->confirmed && record->component != nullptr && record->mouseDown.has_value()
                                && record->mouseDown->inputType == inputType
                                && std::find (knownSourceIndexes.begin(), knownSourceIndexes.end(), record->mouseDown->sourceIndex)
                                       == knownSourceIndexes.end();
                        });
}

void ConsecutiveClickAggregator::pointerDown (const PointerEvent& event)
{
    if (auto* record = findOpenSequence (event))
    {
        ++record->clickCount;
        record->mouseDown = event.withClickCount (record->clickCount);
        record->component = event.component;
        // The earlier release belongs to the previous press. If it stayed, the timer could
        // complete the sequence while the pointer is down again.
        record->mouseUp.reset();
        return;
    }

    pending.add (new PendingMouseDown (*this, event));

    const ClickEvent started { event.withClickCount (1), event.component, event.pressScreenPosition, event.screenPosition };
    callListeners ([&started] (Listener& l) { l.clickSequenceStarted (started); });
}

void ConsecutiveClickAggregator::pointerDrag (const PointerEvent& event)
{
    // The framework reports small tremors around the press point as drags too; only a real
    // movement settles the press.
    if (! event.movedSincePress)
        return;

    auto* record = findOpenSequence (event);

    if (record == nullptr)
        return;

    // With the timer stopped, pointerUp completes the sequence at the release instead of waiting
    // for more presses.
    record->stopTimer();

    if (! record->confirmed && record->mouseDown.has_value())
    {
        // Set before the listeners run, so a nested call cannot confirm the same press twice.
        record->confirmed = true;
        const ClickEvent confirmedPress { *record->mouseDown, record->component, record->pressPosition, record->pressPosition };
        callListeners ([&confirmedPress] (Listener& l) { l.pressConfirmed (confirmedPress); });

        // A listener may have caused the record to be deleted. The check compares pointers and
        // does not touch the record itself.
        if (! pending.contains (record))
            return;
    }

    const ClickEvent dragged { event.withClickCount (record->clickCount), record->component, record->pressPosition,
                               event.screenPosition };
    callListeners ([&dragged] (Listener& l) { l.pressDragged (dragged); });
}

void ConsecutiveClickAggregator::pointerUp (const PointerEvent& event)
{
    auto* record = findOpenSequence (event);

    if (record == nullptr)
    {
        const ClickEvent released { event, event.component, event.pressScreenPosition, event.screenPosition };
        callListeners ([&released] (Listener& l) { l.pressReleased (released); });
        return;
    }

    record->mouseUp = event.withClickCount (record->clickCount);
    record->releasePosition = event.screenPosition;

    // The release must be stored before this, since timerExpired completes a record only if it has
    // one. With maxClicks 2 and a window of 300, a press at 0 ms released at 80 waits until 300
    // and is reported with count 1. A second press at 200 released at 260 ends the sequence at 260
    // with count 2.
    if (record->clickCount >= maxClicks)
        record->timerCallback();
    else if (! record->isTimerRunning())
        complete (*record);
}

void ConsecutiveClickAggregator::timerExpired (PendingMouseDown& record)
{
    // The framework's timers repeat until stopped. For a press still held, the stopped timer also
    // tells pointerUp to complete the sequence at once.
    record.stopTimer();

    if (! record.confirmed && record.mouseDown.has_value())
    {
        record.confirmed = true;
        const ClickEvent confirmedPress { *record.mouseDown, record.component, record.pressPosition, record.pressPosition };
        callListeners ([&confirmedPress] (Listener& l) { l.pressConfirmed (confirmedPress); });

        if (! pending.contains (&record))
            return;
    }

    if (record.mouseUp.has_value())
        complete (record);
}

void ConsecutiveClickAggregator::complete (PendingMouseDown& record)
{
    // The event holds copies, because removeObject deletes the record. Callers must have set
    // mouseUp, and must not use the record afterwards.
    const ClickEvent released { *record.mouseUp, record.component, record.pressPosition, record.releasePosition };
    callListeners ([&released] (Listener& l) { l.pressReleased (released); });
    pending.removeObject (&record);
}

void ConsecutiveClickAggregator::mouseDown (const juce::MouseEvent& event)
{
    pointerDown (PointerEvent::fromMouseEvent (event));
}

void ConsecutiveClickAggregator::mouseDrag (const juce::MouseEvent& event)
{
    pointerDrag (PointerEvent::fromMouseEvent (event));
}

void ConsecutiveClickAggregator::mouseUp (const juce::MouseEvent& event)
{
    pointerUp (PointerEvent::fromMouseEvent (event));
}
} // namespace velmora
