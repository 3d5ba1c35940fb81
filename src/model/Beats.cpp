/*
 * Keeps the beat grid's objects in step with their tree node and passes changes on to listeners.
 * Single additions go through a temporary Beat, whole replacements through plain nodes. An added
 * beat is announced only when a caller asks for it, whereas undo, redo and whole swaps reach the
 * listeners through the overridden list hooks.
 */
#include "model/Beats.h"

#include "model/Identifiers.h"
#include "model/ListenerCalls.h"

namespace velmora::Lirado::Model
{
Beats::Beats (juce::ValueTree beatsNode, juce::UndoManager* undo)
    : TimestampedModelObjectList<Beat> (std::move (beatsNode), IDs::BEAT, undo),
      firstBarNumber (*this, IDs::firstBarNumber, undo, 1, false)
{
    swapNodeWholeOnReplacement();
    // Called here because a virtual call made in the base constructor would not yet reach this
    // class's createObject.
    initialiseObjects();
}

Beats::~Beats()
{
    // Has to run while this class's deleteObject can still be reached.
    deleteAllObjects();
}

void Beats::addBeat (juce::RelativeTime time, int indexInBar)
{
    // Has no undo manager, so filling in the beat leaves no undo step of its own.
    Beat prepared (juce::ValueTree (IDs::BEAT), nullptr);
    prepared.indexInRelationToDownbeat = indexInBar;
    add (prepared, time);
}

void Beats::replaceBeats (const std::map<juce::RelativeTime, int>& beats)
{
    // Plain nodes: a prepared Beat per entry would add and remove listeners on each of them.
    auto next = beats.begin();

    // The map iterates in ascending time, so {0 s: 0, 0.5 s: 2} yields two nodes in that order.
    // The callback advances a shared iterator and so must run no more than once per entry.
    replaceChildren ((int) beats.size(), [&next]
                     {
                         const auto& [time, indexInBar] = *next++;
                         return Beat::createNode (time, indexInBar);
                     });
}

void Beats::notifyBeatsChanged()
{
    velmora::callListenersLastFirst (listeners, [] (Listener& listener) { listener.beatsChanged(); });
}

void Beats::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void Beats::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

Beat* Beats::createObject (const juce::ValueTree& child)
{
    return new Beat (child, getUndoManager());
}

void Beats::deleteObject (Beat* beat)
{
    delete beat;
}

void Beats::childPropertyChanged (Beat* beat, const juce::Identifier& property)
{
    TimestampedModelObjectList<Beat>::childPropertyChanged (beat, property);

    // A beat's time or place restored by undo or redo changes the grid as much as a moved node.
    if (auto* undo = getUndoManager(); undo != nullptr && undo->isPerformingUndoRedo())
        objectListChanged();
}

void Beats::objectListReplaced()
{
    velmora::callListenersLastFirst (listeners, [] (Listener& listener) { listener.beatListReplaced(); });
}

void Beats::objectListChanged()
{
    velmora::callListenersLastFirst (listeners, [] (Listener& listener) { listener.beatListChanged(); });
}
} // namespace velmora::Lirado::Model
