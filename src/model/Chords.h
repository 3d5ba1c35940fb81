#pragma once

#include "model/Chord.h"
#include "model/Grid.h"
#include "model/TimestampedModelObjectList.h"

#include <map>

namespace velmora::Lirado::Model
{
/** The chord track of the song: the "CHORD" children of the "CHORDS" node, kept in time order.
    Tells its listeners about every chord it adds or removes itself, every changed chord property
    (also by undo and redo), and every other change of the list (undo, redo, loading). A
    replacement swaps the "CHORDS" node whole (see ModelObjectList::swapNodeWholeOnReplacement):
    nobody but this list holds that node. [message thread only] */
class Chords final : public velmora::TimestampedModelObjectList<Chord>
{
public:
    /** Told about changes of the chord track. Every call goes to the listener registered last
        first; a listener may remove itself during its call. */
    class Listener
    {
    public:
        /** A property of `chord` changed, also by undo or redo; `property` names the chord's node
            and the property. A changed "timestamp" has already been moved to its sorted place. */
        virtual void chordPropertyChanged (Chord& /*chord*/, velmora::ModelPropertySpec& /*property*/) {}

        /** addChord inserted `chord`. */
        virtual void chordAdded (Chord& /*chord*/) {}

        /** remove is about to remove `chord`; it is still in the list. */
        virtual void chordRemoved (Chord& /*chord*/) {}

        /** Chords were added, removed or reordered by undo, redo or loading (the list's own
            addChord and remove are announced above instead). Called once per change, after the
            list mirrors the tree again. */
        virtual void chordListChanged() {}
        /** Every chord was swapped in one go (replaceChords, its undo or redo); every chord object
            is new. Called once per swap, after the list mirrors the tree again. By default the same
            as chordListChanged. */
        virtual void chordListReplaced() { chordListChanged(); }

    protected:
        ~Listener() = default;
    };

    /** Wraps the "CHORDS" node and every "CHORD" child in it. Writes nothing but missing
        timestamps of the chords, outside the undo history. */
    Chords (juce::ValueTree chordsNode, juce::UndoManager* undoManager);

    /** Deletes every chord object, last first. */
    ~Chords() override;

    /** Inserts `chord` at `time`, after every chord at an earlier or equal time, as one undo step,
        then tells chordAdded. [message thread; allocates] */
    void addChord (juce::RelativeTime time, const MusicTheory::Chord& chord);

    /** Swaps every chord for one per entry of `chords` (time -> chord), in time order, as one undo
        step; the listeners learn of it once, through chordListReplaced (no chordAdded or
        chordRemoved). Linear in the number of chords. [message thread; allocates] */
    void replaceChords (const std::map<juce::RelativeTime, MusicTheory::Chord>& chords);
    /** The last chord strictly earlier than `time` (a chord exactly at `time` is not before it), or
        null. Valid until the list next changes. [message thread] */
    Chord* getChordBefore (juce::RelativeTime time) const;

    /** Moves every chord, the first one included, to the point of `grid` nearest to it, each move
        through the undo history and told as chordPropertyChanged. Chords that land on the same point
        are all kept. Does nothing unless the grid has more than two points. [message thread] */
    void snapToGrid (const Grid& grid);

    /** Tells chordRemoved, then removes the chord's node through the undo history; `chord` is
        deleted with it. Ignores a chord that is not in this list. [message thread] */
    void remove (Chord* chord) override;

    /** Registers `listener` (ignored when null or already registered). [message thread] */
    void addListener (Listener* listener);

    /** Unregisters `listener`. [message thread] */
    void removeListener (Listener* listener);

protected:
    Chord* createObject (const juce::ValueTree& child) override;
    void deleteObject (Chord* chord) override;
    void childPropertyChanged (Chord* chord, const juce::Identifier& property) override;
    void objectListChanged() override;
    void objectListReplaced() override;

private:
    juce::Array<Listener*> listeners;
};
} // namespace velmora::Lirado::Model
