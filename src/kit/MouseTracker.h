#pragma once

#include "kit/ConsecutiveClickAggregator.h"

#include <array>
#include <deque>
#include <vector>

namespace velmora
{
/** Keeps one record per pressed input source (finger, mouse or pen): its path length, its
    movement per direction, its speed and its samples, and reports sources added, moved and
    released. Fed either by a `ConsecutiveClickAggregator` (as its listener: a source starts when
    the aggregator confirms a press) or directly as a mouse listener (every press starts a source).
    Direction codes: 0 none, 1 up, 2 down, 3 left, 4 right, in screen coordinates (y grows
    downwards). [message thread] */
class MouseTracker : public juce::MouseListener,
                     public ConsecutiveClickAggregator::Listener
{
public:
    /** One sample of a source: time in the framework's milliseconds and a screen point. */
    struct Sample
    {
        juce::int64 timeMs = 0;
        juce::Point<int> position;
    };

    /** The record of one input source, or of several combined (see `mergeMember`). Lengths are
        logical pixels, speeds pixels per second. */
    struct TrackedSource
    {
        /** Index of the largest `directionLength`, the first on ties (so 0 when nothing moved). */
        int getDominantDirection() const noexcept;

        /** First and latest sample; a record without samples reads as time 0 at (0, 0). */
        Sample getFirstSample() const noexcept;
        Sample getLatestSample() const noexcept;

        /** `pathLength` in millimetres, with the display at the latest sample. */
        double getPathLengthMillimetres() const;

        /** `speed` in millimetres per second, with the display at the latest sample. */
        double getSpeedMillimetresPerSecond() const;

        /** Path length over the time from the first to the latest sample, pixels per second;
            0 when the two times are equal. */
        double getAverageSpeed() const noexcept;

        /** `getAverageSpeed` in millimetres per second, with the display at the latest sample. */
        double getAverageSpeedMillimetresPerSecond() const;

        /** Adds a sample at `timeMs` and `position`: grows the path and the length of the
            segment's direction, and updates the speed; a sample that did not move is not stored,
            but reads as speed 0 once more than 0.2 s have passed since the latest one. */
        void addSample (juce::int64 timeMs, juce::Point<int> position);

        /** Merges `member` into this record as its `memberIndex`-th member (counting from 0), so
            that after n members this record holds their running mean. Member 0 is copied. Once
            the members' dominant directions disagree, the combined record has no direction. */
        void mergeMember (const TrackedSource& member, int memberIndex);

        int inputType = 0;                        ///< 0 mouse, 1 touch, 2 pen.
        int sourceIndex = 0;                      ///< Finger or device index of the press.
        int clickCount = 0;                       ///< Click count of the confirmed press.
        juce::ModifierKeys mods;                  ///< Modifier keys and buttons at the press.
        juce::Component::SafePointer<juce::Component> component; ///< Pressed component.
        double pathLength = 0.0;                  ///< Sum of all segment lengths, pixels.
        std::array<double, 5> directionLength {}; ///< Path length per direction code, pixels.
        double speed = 0.0;                       ///< Speed of the latest moving segment, pixels/s.
        int lastDirection = 0;                    ///< Direction code of the latest moving segment.
        std::vector<Sample> samples;              ///< First sample first; all, or the first and the latest.
        bool released = false;                    ///< The source has been released.
        bool keepAllSamples = false;              ///< Keep every sample rather than the first and the latest.
    };

    /** Receives a tracker's sources. All bodies are empty by default. [message thread] */
    struct Listener
    {
        virtual ~Listener() = default;

        /** A source started (its first sample is its press). */
        virtual void sourceAdded (MouseTracker&, const TrackedSource&) {}

        /** A source moved (a sample was added). */
        virtual void sourceMoved (MouseTracker&, const TrackedSource&) {}

        /** A source was released. */
        virtual void sourceReleased (MouseTracker&, const TrackedSource&) {}

        /** No source is left pressed; the sources are discarded after this call. */
        virtual void allSourcesReleased (MouseTracker&) {}
    };

    /** A tracker that keeps every sample when `keepAllSamples` is true, else only the first and
        the latest sample of each source. */
    explicit MouseTracker (bool keepAllSamples);

    /** Adds a listener (not owned); null and duplicates are ignored. Listeners are called from the
        last added to the first. May allocate. */
    void addListener (Listener* listener);

    /** Removes a listener; unknown ones are ignored. */
    void removeListener (Listener* listener);

    /** The sources tracked now, in order of arrival. */
    const std::deque<TrackedSource>& getSources() const noexcept { return sources; }

    /** Number of tracked sources that are still pressed. */
    int getNumUnreleasedSources() const noexcept;

    /** Aggregator side: a confirmed press starts a source; drags and releases are added to it. */
    void pressConfirmed (const ConsecutiveClickAggregator::ClickEvent& event) override;
    void pressDragged (const ConsecutiveClickAggregator::ClickEvent& event) override;
    void pressReleased (const ConsecutiveClickAggregator::ClickEvent& event) override;

    /** Raw side, without click aggregation: every press starts a source. */
    void pointerDown (const PointerEvent& event);
    void pointerDrag (const PointerEvent& event);
    void pointerUp (const PointerEvent& event);

    /** The framework's press, drag and release, handled as `pointerDown`, `pointerDrag` and
        `pointerUp`. */
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    static ConsecutiveClickAggregator::ClickEvent makeRawClickEvent (const PointerEvent& event);
    TrackedSource* findSource (const ConsecutiveClickAggregator::ClickEvent& event);

    template <typename Call>
    void callListeners (Call&& call);

    const bool keepAllSamples;
    juce::Array<Listener*> listeners;
    std::deque<TrackedSource> sources; // a deque keeps references to sources valid while others are added

    JUCE_DECLARE_NON_COPYABLE (MouseTracker)
};
} // namespace velmora
