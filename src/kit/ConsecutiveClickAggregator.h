#pragma once

#include "kit/PointerEvent.h"

#include <optional>
#include <vector>

namespace velmora
{
/** Groups presses of one input type that follow each other closely in time and place into one
    click sequence, and reports each sequence once it is settled, with its click count.

    A press starts a sequence (reported at once) unless it lies within `maxClickDistance` of an
    open sequence of the same input type, in which case it raises that sequence's count. A
    sequence is confirmed when its click window runs out, when it is dragged, or when its count
    reaches `maxClicks`; it completes at the release that follows confirmation.
    Feed it as a mouse listener, or call `pointerDown`, `pointerDrag` and `pointerUp` directly.
    [message thread] */
class ConsecutiveClickAggregator : public juce::MouseListener
{
public:
    /** What listeners receive. */
    struct ClickEvent
    {
        PointerEvent event;                                      ///< The event, its click count the sequence's.
        juce::Component::SafePointer<juce::Component> component; ///< Pressed component.
        juce::Point<int> pressPosition;                          ///< Screen point of the sequence's press.
        juce::Point<int> screenPosition;                         ///< Screen point of this event.
    };

    /** Receives the sequences of an aggregator. All bodies are empty by default. [message thread] */
    struct Listener
    {
        virtual ~Listener() = default;

        /** A press that starts a new sequence, reported at once. */
        virtual void clickSequenceStarted (const ClickEvent&) {}

        /** The sequence's press is settled, with the latest press and the final click count;
            once per sequence. Its two position fields are both the press position. */
        virtual void pressConfirmed (const ClickEvent&) {}

        /** A drag of a confirmed press. */
        virtual void pressDragged (const ClickEvent&) {}

        /** The release that completes a sequence, or a release that belongs to no open sequence. */
        virtual void pressReleased (const ClickEvent&) {}
    };

    /** One open sequence, from its first press until it completes. Its timer runs once, for the
        click window, from the moment it is made. */
    class PendingMouseDown : public juce::Timer
    {
    public:
        /** A sequence of one click for `press`, its timer started with the owner's click window. */
        PendingMouseDown (ConsecutiveClickAggregator& owner, const PointerEvent& press);

        /** The click window ran out: confirms the press, and completes the sequence when its
            release has come. May delete this record. */
        void timerCallback() override;

        ConsecutiveClickAggregator& owner;      ///< The aggregator that keeps this record.
        int clickCount = 1;                     ///< Presses counted into the sequence so far.
        std::optional<PointerEvent> mouseDown;  ///< Latest press, its click count `clickCount`.
        juce::Component::SafePointer<juce::Component> component; ///< Component of the latest press.
        juce::Point<int> pressPosition;         ///< Screen point of the first press.
        bool confirmed = false;                 ///< `pressConfirmed` has gone out.
        std::optional<PointerEvent> mouseUp;    ///< The release, once it came.
        juce::Point<int> releasePosition;       ///< Screen point of the release.
    };

    /** An aggregator whose sequences complete at their release once they reach `maxClicks`
        presses (1 for plain buttons, 2 where double taps matter). */
    explicit ConsecutiveClickAggregator (int maxClicks);

    /** Deletes the open sequences, newest first, without reporting them. */
    ~ConsecutiveClickAggregator() override;

    /** Adds a listener (not owned); null and duplicates are ignored. Listeners are called from the
        last added to the first. May allocate. */
    void addListener (Listener* listener);

    /** Removes a listener; unknown ones are ignored. */
    void removeListener (Listener* listener);

    /** Handles a press, a drag or a release given as a plain event. */
    void pointerDown (const PointerEvent& event);
    void pointerDrag (const PointerEvent& event);
    void pointerUp (const PointerEvent& event);

    /** Number of sequences not yet completed. */
    int getNumPendingSequences() const noexcept { return pending.size(); }

    /** Whether a press of `inputType` made by a source (finger) other than `knownSourceIndexes`
        is still open and not yet confirmed: another finger that is down, or was just lifted, and
        will be reported within the click window. */
    bool hasUnconfirmedPressOfAnotherSource (int inputType, const std::vector<int>& knownSourceIndexes) const;

    /** The framework's press, drag and release, passed on as plain events. */
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** Milliseconds after the first press of a sequence during which further presses count into
        it, and after which a held press is confirmed. Owners set it before passing on a press. */
    int clickWindow = 300;

    /** How far (millimetres) a further press may lie from the sequence's first press. */
    double maxClickDistance = 10.0;

private:
    PendingMouseDown* findOpenSequence (const PointerEvent& event) const;
    void timerExpired (PendingMouseDown& record);
    void complete (PendingMouseDown& record);

    template <typename Call>
    void callListeners (Call&& call);

    const int maxClicks;
    juce::Array<Listener*> listeners;
    juce::OwnedArray<PendingMouseDown> pending;

    JUCE_DECLARE_NON_COPYABLE (ConsecutiveClickAggregator)
};
} // namespace velmora
