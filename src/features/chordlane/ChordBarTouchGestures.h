#pragma once

#include "features/chordlane/ChordBar.h"
#include "features/chordlane/ChordLaneActions.h"
#include "kit/ColoredBox.h"
#include "kit/TouchGestureRecognizer.h"

#include <optional>

namespace velmora::Lirado::Features::MainView
{
/** The floating picture of a carried chord: the chord's box with arrows to the left and right and
    delete crosses above and below, or, in the delete zone, the box faded under a large coloured
    cross. Sized 181 x 181 around the 66 x 67 box. [message thread] */
class ChordDragMarker : public juce::Component
{
public:
    static constexpr int boxWidth = 66;
    static constexpr int boxHeight = 67;
    static constexpr int iconSize = 37;
    /** boxHeight + 2 (iconSize + 20). */
    static constexpr int size = boxHeight + 2 * (iconSize + 20);

    explicit ChordDragMarker (velmora::ApplicationContext& application);
    ~ChordDragMarker() override;

    /** The carried chord's value (shown transposed). */
    void setChord (const MusicTheory::Chord& chordToShow);
    /** The carried chord's value. */
    const MusicTheory::Chord& getChord() const noexcept { return chord; }

    /** The delete state. */
    void setDeleting (bool shouldBeDeleting);
    /** True in the delete zone. */
    bool isDeleting() const noexcept { return deleting; }

    /** Places the marker so that its box's left edge sits at the x of `screenPoint` and its
        vertical centre at its y. */
    void setAnchor (juce::Point<int> screenPoint);

    /** The box, in local coordinates. */
    juce::Rectangle<int> getBoxBounds() const;

    /** The symbol shown. */
    juce::String getText() const;

    void paint (juce::Graphics& g) override;

private:
    MusicTheory::Chord chord;
    bool deleting = false;
    velmora::ApplicationContext& application;
    juce::DropShadowEffect shadow;
    std::unique_ptr<juce::Drawable> leftArrow, rightArrow, cross, colouredCross;

    JUCE_DECLARE_NON_COPYABLE (ChordDragMarker)
};

/** Turns clicks, taps, long presses and drags on the chord lane into chord edits: a long press on
    a chord picks it up, a drag moves it in eighth-note steps or, 100 px up or down, deletes it; a
    right click (or a touch long press released in place) opens the editor; a right click or touch
    long press on an empty place of the chord row proposes a new chord. While the song plays or the
    editor is open, clicks select chords for editing and a click before the first chord moves the
    play position. Editor and engine calls go through `actions`. [message thread] */
class ChordBarTouchGestures : public velmora::TouchGestureRecognizer::Listener,
                              public velmora::ModelPropertyListener
{
public:
    /** Mouse press-and-hold delay, in milliseconds. */
    static constexpr int mouseLongPressDelayMs = 50;
    /** Vertical drag distance, in pixels, from which the carried chord is deleted. */
    static constexpr int deleteDistance = 100;
    /** Presses within this many pixels below the lane's top count as on the chord row. */
    static constexpr int chordRowHeight = 32;

    /** Handles the mouse events of `source` (the chord lane) over `chordBar`. [allocates] */
    ChordBarTouchGestures (velmora::ApplicationContext& application, juce::Component& source, ChordBar& chordBar,
                           const ChordLaneActions& actions);
    ~ChordBarTouchGestures() override;

    /** The recogniser (touches that the framework does not deliver are fed in here). */
    velmora::TouchGestureRecognizer& getRecognizer() noexcept { return recognizer; }

    /** True while the song plays or the editor is open. */
    bool isBusy() const;
    /** Opens the editor for the label's chord, or closes it when that chord is edited already or
        the label is disabled. */
    void toggleEditing (ChordLabel& label);
    /** Proposes a new chord at the eighth-note point nearest to `point` (lane coordinates). */
    void proposeChordAt (juce::Point<int> point);
    /** Picks up `label`'s chord; false for a disabled label. */
    bool startDrag (ChordLabel& label);
    /** `offset` with its x moved onto the eighth-note grid (outside the delete zone). */
    juce::Point<int> snapOffset (juce::Point<int> offset) const;
    /** Ends carrying: deletes the chord in the delete zone, else moves it by `offset` (none for
        (0, 0)). */
    void finishDrag (juce::Point<int> offset);

    /** The carried label, or null. */
    ChordLabel* getDraggedLabel() const { return draggedLabel.getComponent(); }
    /** The floating marker, a child of the main window's content while a chord is carried. */
    ChordDragMarker& getMarker() noexcept { return marker; }
    /** The 2 px line at the target position, shown while the carried chord has moved. */
    velmora::ColoredBox& getTargetLine() noexcept { return targetLine; }

    void gestureStarted (velmora::TouchGestureRecognizer&) override;
    void longPressed (velmora::TouchGestureRecognizer&) override;
    void gestureChanged (velmora::TouchGestureRecognizer&) override;
    void gestureEnded (velmora::TouchGestureRecognizer&) override;

    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

private:
    struct Snap
    {
        juce::Point<int> offset;
        std::optional<juce::RelativeTime> gridTime;
    };

    Snap snap (juce::Point<int> offset, const ChordLabel* carried) const;
    std::optional<juce::RelativeTime> getNearestEighth (juce::RelativeTime time) const;
    bool isOnEditIcon (const ChordLabel& label, juce::Point<int> point) const;
    ChordLabel* getLabelAtLanePoint (juce::Point<int> point) const;
    juce::Rectangle<int> getTargetLineBounds (int screenX) const;
    bool isLongPress (const velmora::TouchGestureRecognizer::GestureState& state) const;

    velmora::ApplicationContext& application;
    juce::Component& source;
    ChordBar& chordBar;
    const ChordLaneActions& actions;
    velmora::TouchGestureRecognizer recognizer { 2 };
    juce::Component::SafePointer<ChordLabel> draggedLabel;
    ChordDragMarker marker;
    velmora::ColoredBox targetLine { 0x300000f };
    bool moved = false;
    juce::Point<int> origin;
    // Set while the song plays or the editor is open when a long press arrives: the rest of the
    // gesture is handled as a tap.
    bool longPressIgnored = false;

    JUCE_DECLARE_NON_COPYABLE (ChordBarTouchGestures)
};
} // namespace velmora::Lirado::Features::MainView
