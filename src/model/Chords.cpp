/*
 * Keeps the chord objects in step with their nodes and tells listeners what changed. Adding and
 * removing are announced here around the base class's work, while property changes and changes of
 * the whole list arrive through the overridden hooks. Listeners may change the list during a call,
 * so the rounds that pass a chord look it up again before each listener.
 */
#include "model/Chords.h"

#include "model/AnalysisIdentifiers.h"
#include "model/ListenerCalls.h"

namespace velmora::Lirado::Model
{
Chords::Chords (juce::ValueTree chordsNode, juce::UndoManager* undo)
    : TimestampedModelObjectList<Chord> (std::move (chordsNode), AnalysisIDs::CHORD, undo)
{
    swapNodeWholeOnReplacement();
    // Called here rather than left to the base constructor, during which a virtual call would not
    // reach this class's createObject.
    initialiseObjects();
}

Chords::~Chords()
{
    // The same holds at the end: once this destructor is done, virtual calls no longer reach the
    // deleteObject below.
    deleteAllObjects();
}

void Chords::addChord (juce::RelativeTime time, const MusicTheory::Chord& chordToAdd)
{
    // Built on a loose node without an undo manager, so setting its chord leaves no undo step of
    // its own; only the insertion is recorded.
    Chord prepared (juce::ValueTree (AnalysisIDs::CHORD), nullptr);
    prepared.chord = chordToAdd;

    if (auto* added = add (prepared, time))
    {
        velmora::callListenersLastFirst (listeners, [this, added] (Listener& listener)
                                         {
                                             if (indexOf (added) >= 0)
                                                 listener.chordAdded (*added);
                                         });
    }
}

void Chords::replaceChords (const std::map<juce::RelativeTime, MusicTheory::Chord>& chords)
{
    // The map's keys are unique and ascending, so the nodes are already in time order.
    juce::Array<juce::ValueTree> nodes;
    nodes.ensureStorageAllocated ((int) chords.size());

    // Plain nodes: a prepared Chord per entry would bind and unbind its property each time.
    for (const auto& [time, value] : chords)
        nodes.add (Chord::createNode (time, value));

    replaceChildren (std::move (nodes));
}

Chord* Chords::getChordBefore (juce::RelativeTime time) const
{
    // The list is in time order, so the first hit from the back is the latest earlier chord. With
    // chords at 1, 2 and 4 s, asking for 4 s gives the one at 2 s, and asking for 1 s gives null.
    for (int i = size(); --i >= 0;)
        if (auto* chord = getObject (i); chord->timestamp.get() < time)
            return chord;

    return nullptr;
}

void Chords::snapToGrid (const Grid& grid)
{
    if (grid.getPoints().size() <= 2)
        return;

    // Setting a timestamp can re-sort the list, so walking the live list could skip a chord or
    // visit one twice. The copied pointers are only looked up until indexOf confirms them.
    const juce::Array<Chord*> chordsToSnap (begin(), size());

    for (auto* chord : chordsToSnap)
    {
        // A listener may have removed a chord while an earlier one moved.
        if (indexOf (chord) < 0)
            continue;

        chord->timestamp.set (grid.getNearestPoint (chord->timestamp.get()).timestamp, getUndoManager());
    }
}

void Chords::remove (Chord* chord)
{
    if (chord == nullptr || indexOf (chord) < 0)
        return;

    // A listener that removes the chord itself ends the round: nobody may see it after that.
    velmora::callListenersLastFirst (listeners, [this, chord] (Listener& listener)
                                     {
                                         if (indexOf (chord) >= 0)
                                             listener.chordRemoved (*chord);
                                     });
    // The qualified call reaches the base version; an unqualified one would enter this override
    // again and repeat the announcement.
    TimestampedModelObjectList<Chord>::remove (chord);
}

void Chords::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void Chords::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

Chord* Chords::createObject (const juce::ValueTree& child)
{
    // Listed chords get the list's undo manager, so later edits to them can be undone.
    return new Chord (child, getUndoManager());
}

void Chords::deleteObject (Chord* chord)
{
    delete chord;
}

void Chords::childPropertyChanged (Chord* chord, const juce::Identifier& property)
{
    // The base goes first, so that listeners asking for the chord's index after a changed
    // timestamp see the new order.
    TimestampedModelObjectList<Chord>::childPropertyChanged (chord, property);

    velmora::ModelPropertySpec spec (nodeOf (*chord), property);
    velmora::callListenersLastFirst (listeners, [this, chord, &spec] (Listener& listener)
                                     {
                                         if (indexOf (chord) >= 0)
                                             listener.chordPropertyChanged (*chord, spec);
                                     });
}

void Chords::objectListReplaced()
{
    velmora::callListenersLastFirst (listeners, [] (Listener& listener) { listener.chordListReplaced(); });
}

void Chords::objectListChanged()
{
    velmora::callListenersLastFirst (listeners, [] (Listener& listener) { listener.chordListChanged(); });
}
} // namespace velmora::Lirado::Model
