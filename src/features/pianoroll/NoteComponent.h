#pragma once

#include "features/mainview/FrequencyPositionManager.h"
#include "features/mainview/TimePositionManager.h"
#include "model/Grid.h"
#include "model/Note.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado::Features::PianoRoll
{
/** One note of the piano roll drawn as a rectangle one semitone high over its time span, or the
    edit ghost that follows the pointer while a note is moved, resized or drawn. Takes its geometry
    from the notes component's time and pitch axes. Buffered to an image.

    A note component owns a click area, a transparent sibling that enlarges its touch target to at
    least 24 px; when the note gets a parent the click area moves to that parent, behind every
    other child. [message thread] */
class NoteComponent : public juce::Component
{
public:
    /** What an edit of the ghost changes. */
    enum EditMode
    {
        noEdit = 0,
        moveNote = 1,
        resizeStart = 2,
        resizeEnd = 3,
        drawNote = 4
    };

    /** Zones of `getEditZone`. */
    enum EditZone
    {
        outside = 0,
        body = 1,
        leftEnd = 2,
        rightEnd = 3
    };

    /** Colour ids of the application's scheme. */
    enum ColourIds
    {
        noteColourId = 0x300000f,
        ghostColourId = 0x3000014,
        editedNoteColourId = 0x3000015,
        frameColourId = 0x3000019
    };

    /** The transparent sibling that enlarges the note's touch target. */
    class ClickAreaExtender : public juce::Component
    {
    public:
        explicit ClickAreaExtender (NoteComponent& noteToUse);

        /** The note it belongs to. */
        NoteComponent& getNote() noexcept { return note; }

        juce::MouseCursor getMouseCursor() override;

    private:
        NoteComponent& note;
    };

    /** A component for `note` (null for the ghost of a note being drawn), placed with `timeAxis`
        and `pitchAxis` (which must outlive it); `isInNoteEditMode` chooses the fill. */
    NoteComponent (Model::Note* note, const TimePositionManager& timeAxis, const FrequencyPositionManager& pitchAxis,
                   const velmora::ModelProperty<bool>& isInNoteEditMode);
    ~NoteComponent() override;

    /** The model note; null for the ghost of a note being drawn. */
    Model::Note* getNote() const noexcept { return note; }

    /** Forgets the model note (it is leaving the model); the component then shows nothing. */
    void detachFromNote() noexcept { note = nullptr; }

    /** The click area. */
    ClickAreaExtender& getClickArea() noexcept { return clickArea; }

    /** The edit mode of a ghost (an `EditMode`); 0 for a shown note. */
    int getEditMode() const noexcept { return editMode; }

    /** The ghost's bounds when its edit began. */
    juce::Rectangle<int> getEditStartBounds() const noexcept { return editStartBounds; }

    /** Makes this a ghost with `mode` and the starting bounds of its edit. */
    void startEdit (int mode, juce::Rectangle<int> startBounds);

    /** Back to a shown note (mode 0, no starting bounds); repaints. */
    void resetEdit();

    /** True while the note is hidden because its ghost stands in for it during an edit. The
        model is not touched: the flag belongs to this view. */
    bool isHiddenForEdit() const noexcept { return hiddenForEdit; }

    /** Hides or shows the note for an edit (takes effect at the next layout). */
    void setHiddenForEdit (bool shouldBeHidden) noexcept { hiddenForEdit = shouldBeHidden; }

    /** The note's bounds in its parent: x from the rounded time span, y from the rounded band of
        half a semitone below to half a semitone above its pitch; (x0, y0, x1 - x0 + 1, y1 - y0). */
    juce::Rectangle<int> computeBounds() const;

    /** Bounds of a note of `pitch` from `start` lasting `length` on the two axes (as computeBounds). */
    static juce::Rectangle<int> computeBounds (const TimePositionManager& timeAxis, const FrequencyPositionManager& pitchAxis,
                                               juce::RelativeTime start, juce::RelativeTime length, const MusicTheory::Pitch& pitch);

    /** The rounded rows of the semitone band of `pitch` on `pitchAxis` (top, bottom). */
    static juce::Range<int> getRowOfPitch (const FrequencyPositionManager& pitchAxis, const MusicTheory::Pitch& pitch);

    /** The zone of the local point `p` (clamped into the bounds): the right end (the last third,
        at most 24 px) first, then the left end (the first third, at most 6 px), else the body;
        `outside` for an empty note. */
    int getEditZone (juce::Point<int> p) const;

    /** The click area's bounds for note bounds `noteBounds`: grown by max (24 - size, 3) / 2 (in
        whole pixels) on each side, sizes clamped at 0. */
    static juce::Rectangle<int> getClickAreaBounds (juce::Rectangle<int> noteBounds);

    /** Moves or sizes the ghost for a pointer moved by `delta` from `touchDown` (both in the
        parent's coordinates), snapping to `grid` when given (null: no snapping). The first call of
        an edit chooses the edit mode from the zone under `touchDown`. `auditionedPitch`, when
        not 0, is the MIDI note of the row a moved or drawn note goes to; otherwise the row is the
        pitch nearest to the ghost's centre, within `pitchLimits`. */
    void applyDrag (juce::Point<int> delta, juce::Point<int> touchDown, const Model::Grid* grid, int auditionedPitch,
                    juce::Range<MusicTheory::Frequency> pitchLimits);

    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics& g) override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    void mouseMove (const juce::MouseEvent& event) override;

private:
    int snapX (int x, const Model::Grid& grid, int firstIndex, int lastIndex) const;
    juce::Range<int> getVisibleIndexRange (const Model::Grid& grid) const;
    juce::Range<int> getRowAt (juce::Point<int> delta, int auditionedPitch, juce::Range<MusicTheory::Frequency> pitchLimits) const;

    Model::Note* note;
    const TimePositionManager& timeAxis;
    const FrequencyPositionManager& pitchAxis;
    const velmora::ModelProperty<bool>& isInNoteEditMode;
    int editMode = noEdit;
    juce::Rectangle<int> editStartBounds;
    bool hiddenForEdit = false;
    ClickAreaExtender clickArea;

    JUCE_DECLARE_NON_COPYABLE (NoteComponent)
};
} // namespace velmora::Lirado::Features::PianoRoll
