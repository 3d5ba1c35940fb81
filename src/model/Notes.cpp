/*
 * Keeps the list of note objects in step with their tree nodes and tells listeners what changed.
 * The two grid methods work out a start and a length and pass them to addNote, which does the
 * inserting. Listeners may change the list while being told, so code that hands out or goes on
 * using a note first checks with indexOf that it is still there.
 */
#include "model/Notes.h"

#include "model/AnalysisIdentifiers.h"
#include "model/ListenerCalls.h"

#include <algorithm>

namespace velmora::Lirado::Model
{
Notes::Notes (juce::ValueTree notesNode, juce::UndoManager* undo)
    : TimestampedModelObjectList<Note> (std::move (notesNode), AnalysisIDs::NOTE, undo)
{
    // Done in this body, not left to the base constructor, because virtual calls reach the
    // overrides of this class only once the base is built.
    swapNodeWholeOnReplacement();
    initialiseObjects();
}

Notes::~Notes()
{
    // Must happen here: by the time the base destructor runs, deleteObject of this class can no
    // longer be reached.
    deleteAllObjects();
}

void Notes::addNote (juce::RelativeTime start, const MusicTheory::Pitch& pitchToUse, juce::RelativeTime lengthToUse, bool muted)
{
    // The values are set on a detached note without an undo manager, so they leave no undo steps
    // of their own; only the insertion is recorded.
    Note prepared (juce::ValueTree (AnalysisIDs::NOTE), nullptr);
    prepared.pitch = pitchToUse;
    prepared.length = lengthToUse;
    prepared.isMuted = muted;

    if (auto* added = add (prepared, start))
    {
        velmora::callListenersLastFirst (listeners, [this, added] (Listener& listener)
                                         {
                                             // A listener called earlier in the round may have
                                             // removed the note, and the pointer must not be
                                             // followed after that.
                                             if (indexOf (added) >= 0)
                                                 listener.noteAdded (*added);
                                         });
    }
}

void Notes::addNoteInRange (juce::Range<juce::RelativeTime> timeRange, const MusicTheory::Pitch& pitchToUse, const Grid& grid)
{
    const auto& points = grid.getPoints();
    const auto numPoints = static_cast<int> (points.size());

    // No cell to snap into; the note grid always has its start and end points.
    if (numPoints < 2)
        return;

    // The start stops at the second-to-last point so that a point always follows it: with 5
    // points, the start index is at most 3 and the end index at most 4.
    const auto startIndex = std::min (grid.getIndexOfNearestPoint (timeRange.getStart()), numPoints - 2);
    auto endIndex = std::min (grid.getIndexOfNearestPoint (timeRange.getEnd()), numPoints - 1);

    // A short drag can snap both ends to one point. With points at 0, 1, 2 and 3 s, a drag from
    // 1.1 to 1.3 s gives index 1 twice, and the note then runs from 1 to 2 s.
    if (endIndex <= startIndex)
        endIndex = startIndex + 1;

    const auto start = points[static_cast<size_t> (startIndex)].timestamp;
    const auto end = points[static_cast<size_t> (endIndex)].timestamp;
    addNote (start, pitchToUse, end - start, false);
}

void Notes::addNoteAtTime (juce::RelativeTime time, const MusicTheory::Pitch& pitchToUse, const Grid& grid)
{
    const auto& points = grid.getPoints();
    const auto numPoints = static_cast<int> (points.size());

    if (numPoints < 2)
        return;

    // With points at 0, 1, 2 and 3 s, a click at 5 s is held to index 2 and fills the cell from 2
    // to 3 s.
    const auto startIndex = std::min (grid.getIndexOfPointBefore (time), numPoints - 2);
    const auto start = points[static_cast<size_t> (startIndex)].timestamp;
    const auto end = points[static_cast<size_t> (startIndex + 1)].timestamp;
    addNote (start, pitchToUse, end - start, false);
}

void Notes::updateNote (Note& note, juce::Range<juce::RelativeTime> timeRange, const MusicTheory::Pitch& pitchToUse)
{
    if (indexOf (&note) < 0)
        return;

    auto* undo = getUndoManager();
    note.timestamp.set (timeRange.getStart(), undo);

    // A listener of the move may have removed the note.
    if (indexOf (&note) < 0)
        return;

    note.length.set (timeRange.getLength(), undo);

    if (indexOf (&note) < 0)
        return;

    note.pitch.set (pitchToUse, undo);
}

void Notes::remove (Note* note)
{
    if (note == nullptr || indexOf (note) < 0)
        return;

    // A listener that removes the note itself ends the round: nobody may see it after that.
    velmora::callListenersLastFirst (listeners, [this, note] (Listener& listener)
                                     {
                                         if (indexOf (note) >= 0)
                                             listener.noteRemoved (*note);
                                     });
    // The qualified name picks the base version; a plain call would enter this override again.
    TimestampedModelObjectList<Note>::remove (note);
}

void Notes::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void Notes::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

Note* Notes::createObject (const juce::ValueTree& child)
{
    return new Note (child, getUndoManager());
}

void Notes::deleteObject (Note* note)
{
    delete note;
}

void Notes::childPropertyChanged (Note* note, const juce::Identifier& property)
{
    TimestampedModelObjectList<Note>::childPropertyChanged (note, property);

    // Built once before the round, so the note's node is not looked up again after a listener has
    // removed the note.
    velmora::ModelPropertySpec spec (nodeOf (*note), property);
    velmora::callListenersLastFirst (listeners, [this, note, &spec] (Listener& listener)
                                     {
                                         if (indexOf (note) >= 0)
                                             listener.notePropertyChanged (*note, spec);
                                     });
}

void Notes::objectListChanged()
{
    velmora::callListenersLastFirst (listeners, [] (Listener& listener) { listener.noteListChanged(); });
}

void Notes::objectListReplaced()
{
    velmora::callListenersLastFirst (listeners, [] (Listener& listener) { listener.noteListChanged(); });
}
} // namespace velmora::Lirado::Model
