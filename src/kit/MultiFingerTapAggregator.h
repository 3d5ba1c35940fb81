#pragma once

#include "kit/MouseTracker.h"

namespace velmora
{
/** Counts the fingers that come down together and reports when all of them have been lifted,
    with a combined record of them. Fingers held longer than `fingerWindow` after the first
    confirmed finger are reported as down first. Presses go through its own click aggregator, so
    a finger counts once its press is confirmed.

    Fingers tapping together are confirmed one after the other (a repeated tap is confirmed at its
    release), so the first can be lifted and confirmed before the next one is. While the finger
    window runs and another finger's press of the same input type is still unconfirmed, the
    release of the confirmed ones therefore waits for it; when the window runs out first, the
    fingers lifted so far are reported up alone. [message thread] */
class MultiFingerTapAggregator : public juce::MouseListener,
                                 public MouseTracker::Listener,
                                 public juce::Timer
{
public:
    /** Receives the finger counts. All bodies are empty by default. [message thread] */
    struct Listener
    {
        virtual ~Listener() = default;

        /** Fingers are down, `fingerWindow` after the first; `combined` is their mean record. */
        virtual void fingersDown (MultiFingerTapAggregator&, int /*fingerCount*/, const MouseTracker::TrackedSource& /*combined*/) {}

        /** Every finger is up; `combined` is the mean record of the released fingers. */
        virtual void fingersUp (MultiFingerTapAggregator&, int /*fingerCount*/, const MouseTracker::TrackedSource& /*combined*/) {}
    };

    /** An aggregator whose click sequences complete at their release after `maxClicks` presses. */
    explicit MultiFingerTapAggregator (int maxClicks);

    ~MultiFingerTapAggregator() override;

    /** Adds a listener (not owned); null and duplicates are ignored. Listeners are called from the
        last added to the first. May allocate. */
    void addListener (Listener* listener);

    /** Removes a listener; unknown ones are ignored. */
    void removeListener (Listener* listener);

    /** The click aggregator that settles the presses (owners set its click window). */
    ConsecutiveClickAggregator& getClickAggregator() noexcept { return aggregator; }

    /** The tracker of the confirmed fingers. */
    const MouseTracker& getTracker() const noexcept { return tracker; }

    /** Handles a press, a drag or a release given as a plain event. */
    void pointerDown (const PointerEvent& event);
    void pointerDrag (const PointerEvent& event);
    void pointerUp (const PointerEvent& event);

    /** The framework's press, drag and release, passed on to the click aggregator. */
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** Tracker side: counts fingers down and up, and flushes when all are up. */
    void sourceAdded (MouseTracker&, const MouseTracker::TrackedSource& source) override;
    void sourceReleased (MouseTracker&, const MouseTracker::TrackedSource& source) override;
    void allSourcesReleased (MouseTracker&) override;

    /** The finger window ran out: reports the fingers down. */
    void timerCallback() override;

    /** Milliseconds after the first confirmed finger until fingers still down are reported. */
    int fingerWindow = 100;

private:
    void flush();

    template <typename Call>
    void callListeners (Call&& call);

    ConsecutiveClickAggregator aggregator;
    MouseTracker tracker { false };
    juce::Array<Listener*> listeners;
    std::vector<int> downSourceIndexes; // of the fingers counted down since the last flush
    int downCount = 0;
    int upCount = 0;
    MouseTracker::TrackedSource downCombined;
    MouseTracker::TrackedSource upCombined;

    JUCE_DECLARE_NON_COPYABLE (MultiFingerTapAggregator)
};
} // namespace velmora
