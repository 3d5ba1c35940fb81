/*
 * Keeps the sections of a song as objects over the children of one tree node and passes their
 * changes on to listeners. The base list does the mirroring and calls back into the create, delete
 * and change hooks here, while adding, removing, snapping and replacing go through the tree with
 * the undo manager. A listener may change the list during its call, so the rounds that hand out a
 * section look it up by its pointer before each call.
 */
#include "model/Sections.h"

#include "model/AnalysisIdentifiers.h"
#include "model/ListenerCalls.h"

namespace velmora::Lirado::Model
{
Sections::Sections (juce::ValueTree partsNode, juce::UndoManager* undo)
    : TimestampedModelObjectList<Section> (std::move (partsNode), AnalysisIDs::PART, undo),
      wasModified (*this, AnalysisIDs::wasModified, undo, false)
{
    swapNodeWholeOnReplacement();
    // Runs here because createObject is virtual: a base constructor would not reach the override
    // of this class.
    initialiseObjects();
}

Sections::~Sections()
{
    // Done here because deleteObject no longer leads to this class's override once this destructor
    // has ended.
    deleteAllObjects();
}

Section* Sections::addSection (juce::RelativeTime time, int partIndexToUse, const juce::String& labelToUse)
{
    // Filled outside the song's tree and without an undo manager, so that kind and label make no
    // undo steps of their own.
    Section prepared (juce::ValueTree (AnalysisIDs::PART), nullptr);
    prepared.partIndex = partIndexToUse;
    prepared.label = labelToUse;

    auto* added = add (prepared, time);

    if (added != nullptr)
    {
        velmora::callListenersLastFirst (listeners, [this, added] (Listener& listener)
                                         {
                                             // An earlier listener in the round may have deleted
                                             // the section; comparing the pointer does not touch
                                             // the object.
                                             if (indexOf (added) >= 0)
                                                 listener.sectionAdded (*added);
                                         });
    }

    // A listener may have removed the new section again.
    return indexOf (added) >= 0 ? added : nullptr;
}

void Sections::replaceSections (const std::vector<Entry>& sections)
{
    juce::Array<juce::ValueTree> nodes;
    nodes.ensureStorageAllocated ((int) sections.size());

    // Plain nodes: a prepared Section per entry would bind and unbind its properties each time.
    for (const auto& entry : sections)
        nodes.add (Section::createNode (entry.time, entry.partIndex, entry.label));

    replaceChildren (std::move (nodes));
}

void Sections::snapToGrid (const Grid& grid)
{
    if (grid.getPoints().size() <= 2)
        return;

    // A copy of the pointers, since a new timestamp can move a section within the list while the
    // loop runs.
    const juce::Array<Section*> sectionsToSnap (begin(), size());

    for (int i = 1; i < sectionsToSnap.size(); ++i)
    {
        auto* section = sectionsToSnap.getUnchecked (i);

        // A listener may have removed a section while an earlier one moved.
        if (indexOf (section) < 0)
            continue;

        section->timestamp.set (grid.getNearestPoint (section->timestamp.get()).timestamp, getUndoManager());
    }
}

void Sections::remove (Section* section)
{
    if (section == nullptr || indexOf (section) < 0)
        return;

    // A listener that removes the section itself ends the round: nobody may see it after that.
    velmora::callListenersLastFirst (listeners, [this, section] (Listener& listener)
                                     {
                                         if (indexOf (section) >= 0)
                                             listener.sectionRemoved (*section);
                                     });
    TimestampedModelObjectList<Section>::remove (section);
}

void Sections::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void Sections::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

Section* Sections::createObject (const juce::ValueTree& child)
{
    return new Section (child, getUndoManager());
}

void Sections::deleteObject (Section* section)
{
    delete section;
}

void Sections::childPropertyChanged (Section* section, const juce::Identifier& property)
{
    // The base goes first: after it a changed timestamp has its sorted place, and the listeners
    // find the list in order.
    TimestampedModelObjectList<Section>::childPropertyChanged (section, property);

    velmora::ModelPropertySpec spec (nodeOf (*section), property);
    velmora::callListenersLastFirst (listeners, [this, section, &spec] (Listener& listener)
                                     {
                                         if (indexOf (section) >= 0)
                                             listener.sectionPropertyChanged (*section, spec);
                                     });
}

void Sections::objectListReplaced()
{
    velmora::callListenersLastFirst (listeners, [] (Listener& listener) { listener.sectionListReplaced(); });
}

void Sections::objectListChanged()
{
    velmora::callListenersLastFirst (listeners, [] (Listener& listener) { listener.sectionListChanged(); });
}
} // namespace velmora::Lirado::Model
