/*
 * Follows pressed sources from press to release and records their path, speed and direction. Mouse
 * events, pointer events and confirmed clicks all end in pressConfirmed, pressDragged and
 * pressReleased: the first appends a record, the other two look it up with findSource and extend
 * it with addSample, and listeners are told after the change. Released records stay in the shared
 * queue until no source is pressed and are then dropped together, so a reference to one must not
 * be kept beyond that. mergeMember stands apart from this path and averages several records into
 * one.
 */
#include "kit/MouseTracker.h"

#include "kit/DisplayLengths.h"
#include "kit/GestureListenerCalls.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
// The axis with the larger movement decides and a tie counts as horizontal: (3, -5) gives 1 (up),
// (4, 4) gives 4 (right). No movement would give 3, so addSample asks only for segments longer
// than 0.
int directionOf (int dx, int dy) noexcept
{
    if (std::abs (dx) < std::abs (dy))
        return dy <= 0 ? 1 : 2;

    return dx <= 0 ? 3 : 4;
}

double distanceBetween (juce::Point<int> a, juce::Point<int> b) noexcept
{
    return std::hypot (static_cast<double> (b.x - a.x), static_cast<double> (b.y - a.y));
}
} // namespace

//==============================================================================
int MouseTracker::TrackedSource::getDominantDirection() const noexcept
{
    // addSample never adds to slot 0, so any movement beats it; mergeMember puts 1 there to make a
    // record read as having no direction.
    int dominant = 0;

    for (int direction = 1; direction < static_cast<int> (directionLength.size()); ++direction)
        if (directionLength[static_cast<size_t> (direction)] > directionLength[static_cast<size_t> (dominant)])
            dominant = direction;

    return dominant;
}

MouseTracker::Sample MouseTracker::TrackedSource::getFirstSample() const noexcept
{
    return samples.empty() ? Sample {} : samples.front();
}

MouseTracker::Sample MouseTracker::TrackedSource::getLatestSample() const noexcept
{
    return samples.empty() ? Sample {} : samples.back();
}

double MouseTracker::TrackedSource::getPathLengthMillimetres() const
{
    return DisplayLengths::pixelsToMillimetres (pathLength, getLatestSample().position);
}

double MouseTracker::TrackedSource::getSpeedMillimetresPerSecond() const
{
    return DisplayLengths::pixelsToMillimetres (speed, getLatestSample().position);
}

double MouseTracker::TrackedSource::getAverageSpeed() const noexcept
{
    // 300 pixels over 500 ms give 600. Unmoved samples are not stored, so a rest after the last
    // movement does not count.
    const auto durationMs = getLatestSample().timeMs - getFirstSample().timeMs;
    return durationMs == 0 ? 0.0 : pathLength / (static_cast<double> (durationMs) / 1000.0);
}

double MouseTracker::TrackedSource::getAverageSpeedMillimetresPerSecond() const
{
    return DisplayLengths::pixelsToMillimetres (getAverageSpeed(), getLatestSample().position);
}

void MouseTracker::TrackedSource::addSample (juce::int64 timeMs, juce::Point<int> position)
{
    if (samples.empty())
    {
        samples.push_back ({ timeMs, position });
        return;
    }

    const auto latest = samples.back();
    const auto segmentLength = distanceBetween (latest.position, position);
    // Counted from the last stored sample, so the time of a rest adds up over several calls until
    // it passes the 0.2 s below.
    const auto secondsSinceLatest = static_cast<double> (timeMs - latest.timeMs) / 1000.0;

    pathLength += segmentLength;

    if (segmentLength > 0.0)
    {
        const auto direction = directionOf (position.x - latest.position.x, position.y - latest.position.y);
        lastDirection = direction;
        directionLength[static_cast<size_t> (direction)] += segmentLength;

        // A second sample in the same millisecond keeps the old speed instead of dividing by 0; 30
        // pixels in 15 ms give 2000.
        if (secondsSinceLatest > 0.0)
            speed = segmentLength / secondsSinceLatest;

        // When not all samples are kept, only the second entry is overwritten: the first must stay
        // the press, by which findSource recognises the source.
        if (keepAllSamples || samples.size() < 2)
            samples.push_back ({ timeMs, position });
        else
            samples.back() = { timeMs, position };
    }
    else if (secondsSinceLatest > 0.2)
    {
        // A source resting on one point has stopped, however fast its last segment was.
        speed = 0.0;
    }
}

void MouseTracker::TrackedSource::mergeMember (const TrackedSource& member, int memberIndex)
{
    // Member 0 replaces the whole record; later members leave its input type, source index,
    // component and sample setting unchanged.
    if (memberIndex <= 0)
    {
        *this = member;
        return;
    }

    // With n members merged so far, (a + v / n) * n / (n + 1) equals (a * n + v) / (n + 1): a mean
    // of 10 over 2 members and a new 40 give (10 + 20) * 2 / 3 = 20.
    const auto w = 1.0 / memberIndex;
    const auto k = memberIndex / (memberIndex + 1.0);
    const auto mean = [w, k] (double accumulated, double value) { return (accumulated + w * value) * k; };
    const auto meanCoordinate = [w, k] (int accumulated, int value)
    { return static_cast<int> ((accumulated + static_cast<int> (value * w)) * k); };

    // Must be read before the direction lengths are averaged below, which can change the result.
    const auto dominantBefore = getDominantDirection();
    const auto memberDominant = member.getDominantDirection();

    clickCount = std::max (clickCount, member.clickCount);
    mods = juce::ModifierKeys (mods.getRawFlags() | member.mods.getRawFlags());
    pathLength = mean (pathLength, member.pathLength);
    speed = mean (speed, member.speed);
    released = released && member.released;

    auto first = getFirstSample();
    auto latest = getLatestSample();
    const auto memberFirst = member.getFirstSample();
    const auto memberLatest = member.getLatestSample();

    first.position = { meanCoordinate (first.position.x, memberFirst.position.x),
                       meanCoordinate (first.position.y, memberFirst.position.y) };
    first.timeMs = std::min (first.timeMs, memberFirst.timeMs);
    latest.position = { meanCoordinate (latest.position.x, memberLatest.position.x),
                        meanCoordinate (latest.position.y, memberLatest.position.y) };
    latest.timeMs = std::max (latest.timeMs, memberLatest.timeMs);
    samples = { first, latest };

    for (size_t direction = 0; direction < directionLength.size(); ++direction)
        directionLength[direction] = mean (directionLength[direction], member.directionLength[direction]);

    // Slot 0 now wins, and it keeps winning: a later member that moved disagrees with 0 and resets
    // the lengths again, and one that did not move adds nothing to the other slots. A still finger
    // beside a moving one also counts as disagreement.
    if (dominantBefore != memberDominant)
        directionLength = { 1.0, 0.0, 0.0, 0.0, 0.0 };

    lastDirection = getDominantDirection();
}

//==============================================================================
MouseTracker::MouseTracker (bool keepAllSamplesToUse)
    : keepAllSamples (keepAllSamplesToUse)
{
}

void MouseTracker::addListener (Listener* listener)
{
    detail::addGestureListener (listeners, listener);
}

void MouseTracker::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

template <typename Call>
void MouseTracker::callListeners (Call&& call)
{
    detail::callGestureListenersLastFirst (listeners, std::forward<Call> (call));
}

int MouseTracker::getNumUnreleasedSources() const noexcept
{
    return static_cast<int> (std::count_if (sources.begin(), sources.end(), [] (const TrackedSource& s) { return ! s.released; }));
}

MouseTracker::TrackedSource* MouseTracker::findSource (const ConsecutiveClickAggregator::ClickEvent& event)
{
    for (auto& source : sources)
    {
        if (source.released || source.inputType != event.event.inputType)
            continue;

        const auto first = source.getFirstSample();

        // The distance is cut to whole pixels before the comparison, so anything below 3 matches:
        // an offset of (2, 2), about 2.83, does, while (3, 0) does not.
        if (first.timeMs == event.event.pressTimeMs && static_cast<int> (distanceBetween (first.position, event.pressPosition)) <= 2)
            return &source;
    }

    return nullptr;
}

void MouseTracker::pressConfirmed (const ConsecutiveClickAggregator::ClickEvent& event)
{
    TrackedSource source;
    source.inputType = event.event.inputType;
    source.sourceIndex = event.event.sourceIndex;
    source.clickCount = event.event.clickCount;
    source.mods = event.event.mods;
    source.component = event.component;
    source.keepAllSamples = keepAllSamples;

    // findSource compares this time and position with the press data of later events, so they must
    // describe the press.
    const Sample first { event.event.eventTimeMs, event.pressPosition };
    source.samples.push_back (first);

    // Stored twice so that the record holds a first and a latest sample from the start.
    if (! keepAllSamples)
        source.samples.push_back (first);

    sources.push_back (std::move (source));
    const auto& added = sources.back();
    callListeners ([this, &added] (Listener& l) { l.sourceAdded (*this, added); });
}

void MouseTracker::pressDragged (const ConsecutiveClickAggregator::ClickEvent& event)
{
    if (auto* source = findSource (event))
    {
        source->addSample (event.event.eventTimeMs, event.screenPosition);
        // Called for a drag that did not change the position too.
        callListeners ([this, source] (Listener& l) { l.sourceMoved (*this, *source); });
    }
}

void MouseTracker::pressReleased (const ConsecutiveClickAggregator::ClickEvent& event)
{
    auto* source = findSource (event);

    if (source == nullptr)
        return;

    source->addSample (event.event.eventTimeMs, event.screenPosition);
    // Set before the listeners are called, so that getNumUnreleasedSources no longer counts this
    // source during sourceReleased.
    source->released = true;
    callListeners ([this, source] (Listener& l) { l.sourceReleased (*this, *source); });

    if (getNumUnreleasedSources() == 0)
    {
        callListeners ([this] (Listener& l) { l.allSourcesReleased (*this); });

        // Counted again because a listener may have started a new source during the call, whose
        // record must survive.
        if (getNumUnreleasedSources() == 0)
            sources.clear();
    }
}

ConsecutiveClickAggregator::ClickEvent MouseTracker::makeRawClickEvent (const PointerEvent& event)
{
    // Dresses a plain event as a confirmed click, so that raw input takes the same path as
    // aggregated input.
    return { event, event.component, event.pressScreenPosition, event.screenPosition };
}

void MouseTracker::pointerDown (const PointerEvent& event)
{
    pressConfirmed (makeRawClickEvent (event));
}

void MouseTracker::pointerDrag (const PointerEvent& event)
{
    pressDragged (makeRawClickEvent (event));
}

void MouseTracker::pointerUp (const PointerEvent& event)
{
    pressReleased (makeRawClickEvent (event));
}

void MouseTracker::mouseDown (const juce::MouseEvent& event)
{
    pointerDown (PointerEvent::fromMouseEvent (event));
}

void MouseTracker::mouseDrag (const juce::MouseEvent& event)
{
    pointerDrag (PointerEvent::fromMouseEvent (event));
}

void MouseTracker::mouseUp (const juce::MouseEvent& event)
{
    pointerUp (PointerEvent::fromMouseEvent (event));
}
} // namespace velmora
