#pragma once

#include "model/Grid.h"
#include "model/Note.h"
#include "model/TimestampedModelObjectList.h"

namespace velmora::Lirado::Model
{
/** The notes the user transcribed: the "NOTE" children of the "NOTES" node, kept in order of their
    start. Offers the two ways of creating a note snapped to a grid that the piano roll uses. Tells
    its listeners about every note it adds or removes itself, every changed note property (also by
    undo and redo), and every other change of the list (undo, redo, loading). A replacement swaps
    the "NOTES" node whole (see ModelObjectList::swapNodeWholeOnReplacement): nobody but this list
    holds that node. [message thread only] */
class Notes final : public velmora::TimestampedModelObjectList<Note>
{
public:
    /** Told about changes of the notes. Every call goes to the listener registered last first; a
        listener may remove itself during its call. */
    class Listener
    {
    public:
        /** A property of `note` changed, also by undo or redo; `property` names the note's node and
            the property. A changed "timestamp" has already been moved to its sorted place. */
        virtual void notePropertyChanged (Note& /*note*/, velmora::ModelPropertySpec& /*property*/) {}

        /** addNote (also through addNoteInRange and addNoteAtTime) inserted `note`. */
        virtual void noteAdded (Note& /*note*/) {}

        /** remove is about to remove `note`; it is still in the list. */
        virtual void noteRemoved (Note& /*note*/) {}

        /** Notes were added, removed or reordered by undo, redo, loading or a replacement of the
            whole list (the list's own adds and remove are announced above instead). Called once
            per change, after the list mirrors the tree again. */
        virtual void noteListChanged() {}

    protected:
        ~Listener() = default;
    };

    /** Wraps the "NOTES" node and every "NOTE" child in it. Writes nothing but missing timestamps
        of the notes, outside the undo history. */
    Notes (juce::ValueTree notesNode, juce::UndoManager* undoManager);

    /** Deletes every note object, last first. */
    ~Notes() override;

    /** Inserts a note of `pitch` from `start` lasting `length`, after every note starting earlier
        or at the same time, as one undo step, then tells noteAdded. [message thread; allocates] */
    void addNote (juce::RelativeTime start, const MusicTheory::Pitch& pitch, juce::RelativeTime length, bool muted);

    /** Adds an unmuted note for a drag over `timeRange` with snapping on: from the grid point
        nearest the range's start (at most the second-to-last point) to the point nearest its end,
        always at least one grid step long. Does nothing when the grid has fewer than two points.
        [message thread; allocates] */
    void addNoteInRange (juce::Range<juce::RelativeTime> timeRange, const MusicTheory::Pitch& pitch, const Grid& grid);

    /** Adds an unmuted note for a click at `time` with snapping on: it fills the grid cell that
        holds the time, starting at the last point strictly before it (the first cell when none,
        at most the last cell). Does nothing when the grid has fewer than two points.
        [message thread; allocates] */
    void addNoteAtTime (juce::RelativeTime time, const MusicTheory::Pitch& pitch, const Grid& grid);

    /** Sets the start, length and pitch of `note`, in this order, each through the undo history;
        only the values that change are written and told as notePropertyChanged. Ignores a note
        that is not in this list. [message thread] */
    void updateNote (Note& note, juce::Range<juce::RelativeTime> timeRange, const MusicTheory::Pitch& pitch);

    /** Tells noteRemoved, then removes the note's node through the undo history; `note` is deleted
        with it. Ignores a note that is not in this list. [message thread] */
    void remove (Note* note) override;

    /** Registers `listener` (ignored when null or already registered). [message thread] */
    void addListener (Listener* listener);

    /** Unregisters `listener`. [message thread] */
    void removeListener (Listener* listener);

protected:
    Note* createObject (const juce::ValueTree& child) override;
    void deleteObject (Note* note) override;
    void childPropertyChanged (Note* note, const juce::Identifier& property) override;
    void objectListChanged() override;
    void objectListReplaced() override;

private:
    juce::Array<Listener*> listeners;
};
} // namespace velmora::Lirado::Model
