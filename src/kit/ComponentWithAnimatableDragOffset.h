#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::TouchGestures
{
/** A component whose content follows one or more fingers while they drag or pinch it. The
    fingers' start and current screen points become a drag offset (a fraction of the component's
    size) and a scale; optionally a snapshot of the component is painted in place of its live
    children while the fingers are down. Views use it to preview a scroll or zoom under the
    fingers before committing it. Components inside it drive it through the free functions below.
    [message thread] */
class ComponentWithAnimatableDragOffset : public juce::Component
{
public:
    /** Bits of `dragFlags`. */
    enum DragFlags
    {
        followVertical = 1,
        followHorizontal = 2,
        zoomVertical = 4,
        zoomHorizontal = 8
    };

    /** Told when a drag starts and ends. Both bodies are empty by default. [message thread] */
    struct Listener
    {
        virtual ~Listener() = default;

        /** Fingers came down on the component; called before its snapshot is taken. */
        virtual void dragStarted() {}

        /** The drag ended; offset and scale still hold their last values. */
        virtual void dragEnded() {}
    };

    /** A component following the movements named by `dragFlags`; with `repaintOnChange` it
        repaints after every change and at the end of a drag; with `snapshotWhileDragging` it
        paints a snapshot taken at the start, with its children made transparent, while dragged. */
    ComponentWithAnimatableDragOffset (int dragFlags, bool repaintOnChange, bool snapshotWhileDragging);

    ~ComponentWithAnimatableDragOffset() override;

    /** Adds a listener (not owned); null and duplicates are ignored. Listeners are called from the
        last added to the first. May allocate. */
    void addListener (Listener* listener);

    /** Removes a listener; unknown ones are ignored. */
    void removeListener (Listener* listener);

    /** Horizontal and vertical offset as fractions of the width and height; (0, 0) when none. */
    juce::Point<float> getDragOffset() const noexcept { return dragOffset; }

    /** Horizontal and vertical scale; (1, 1) when none. */
    juce::Point<float> getDragScale() const noexcept { return dragScale; }

    /** True while fingers are down. */
    bool isBeingDragged() const noexcept { return ! currentTouches.isEmpty(); }

    /** The local bounds scaled about their centre by the drag scale and moved by the drag offset. */
    juce::Rectangle<float> getDisplayedBounds() const noexcept;

    /** Takes a new set of finger points (screen, logical pixels). A first set starts a drag, an
        empty set ends it, a set with another count restarts the reference points. `origin`, when
        given, is the component the fingers are on, so that a vertical zoom stays centred on
        them; `flagsOverride` 0 means the component's own `dragFlags`. May allocate (the snapshot). */
    void updateDrag (const juce::Array<juce::Point<int>>& screenPoints, juce::Component* origin = nullptr, int flagsOverride = 0);

    /** Ends the drag (as an update with no points), then tells the subclass and the listeners. */
    void endDrag();

    /** While dragged, draws the snapshot at the displayed bounds; otherwise draws nothing. */
    void paint (juce::Graphics& g) override;

protected:
    /** Hooks for subclasses: a drag started, changed (after the new offset and scale are stored)
        or ended. Empty by default. */
    virtual void dragStarted() {}
    virtual void dragChanged() {}
    virtual void dragEnded() {}

    /** May change the new offset and scale before they are stored. Does nothing by default. */
    virtual void constrainDrag (juce::Point<float>& offset, juce::Point<float>& scale);

    /** Draws the snapshot into `target`; by default stretched to fill it. */
    virtual void drawSnapshot (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> target);

private:
    void takeSnapshotAndHideChildren();
    void dropSnapshotAndShowChildren();

    juce::Array<Listener*> listeners;
    const int dragFlags;
    const bool repaintOnChange;
    const bool snapshotWhileDragging;
    juce::Point<float> dragOffset;
    juce::Point<float> dragScale { 1.0f, 1.0f };
    juce::Array<juce::Point<int>> startTouches;
    juce::Array<juce::Point<int>> currentTouches;
    juce::Image snapshot;
    juce::Array<float> childAlphas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentWithAnimatableDragOffset)
};

/** The drag offset of the nearest `ComponentWithAnimatableDragOffset` at or above `component`,
    or (0, 0) when there is none. */
juce::Point<float> getDragOffset (const juce::Component* component);

/** The drag scale of the nearest such component, or (1, 1). */
juce::Point<float> getDragScale (const juce::Component* component);

/** Whether the nearest such component is being dragged; false when there is none. */
bool isBeingDragged (const juce::Component* component);

/** Passes the finger points (screen) to the nearest such component, with `component` as the
    origin of the zoom and `flags` (0: its own). Returns false, changing nothing, when there is none. */
bool updateDrag (juce::Component* component, const juce::Array<juce::Point<int>>& screenPoints, int flags = 0);

/** Ends the nearest such component's drag. Returns false when there is none. */
bool endDrag (juce::Component* component);
} // namespace velmora::TouchGestures
