#pragma once

#include "model/Grid.h"
#include "model/Section.h"
#include "model/TimestampedModelObjectList.h"

#include <vector>

namespace velmora::Lirado::Model
{
/** The sections of the song: the "PART" children of the "PARTS" node, kept in time order, and a
    flag that the user changed any of them. Tells its listeners about every section it adds or
    removes itself, every changed section property (also by undo and redo), and every other change
    of the list (undo, redo, loading). A replacement swaps the "PARTS" node whole (see
    ModelObjectList::swapNodeWholeOnReplacement): nobody but this list holds that node.
    [message thread only] */
class Sections final : public velmora::TimestampedModelObjectList<Section>
{
public:
    /** Told about changes of the sections. Every call goes to the listener registered last first;
        a listener may remove itself during its call. */
    class Listener
    {
    public:
        /** A property of `section` changed, also by undo or redo; `property` names the section's
            node and the property. A changed "timestamp" has already been moved to its sorted place. */
        virtual void sectionPropertyChanged (Section& /*section*/, velmora::ModelPropertySpec& /*property*/) {}

        /** addSection inserted `section`. */
        virtual void sectionAdded (Section& /*section*/) {}

        /** remove is about to remove `section`; it is still in the list. */
        virtual void sectionRemoved (Section& /*section*/) {}

        /** Sections were added, removed or reordered by undo, redo or loading (the list's own
            addSection and remove are announced above instead). Called once per change, after the
            list mirrors the tree again. */
        virtual void sectionListChanged() {}
        /** Every section was swapped in one go (replaceSections, its undo or redo); every section
            object is new. Called once per swap, after the list mirrors the tree again. By default
            the same as sectionListChanged. */
        virtual void sectionListReplaced() { sectionListChanged(); }

    protected:
        ~Listener() = default;
    };

    /** Wraps the "PARTS" node and every "PART" child in it. Writes nothing but missing timestamps
        of the sections, outside the undo history. */
    Sections (juce::ValueTree partsNode, juce::UndoManager* undoManager);

    /** Deletes every section object, last first. */
    ~Sections() override;

    /** Inserts a section of kind `partIndex` labelled `label` at `time`, after every section at
        an earlier or equal time, as one undo step, then tells sectionAdded. Returns the list's
        object for it (valid until the list next changes), or null. [message thread; allocates] */
    Section* addSection (juce::RelativeTime time, int partIndex, const juce::String& label);

    /** One section of a replacement: its start, the index of its kind and its label. */
    struct Entry
    {
        juce::RelativeTime time;
        int partIndex = 0;
        juce::String label;
    };

    /** Swaps every section for one per entry of `sections` (in time order) as one undo step; the
        listeners learn of it once, through sectionListReplaced (no sectionAdded or sectionRemoved).
        Leaves wasModified alone. Linear in the number of sections. [message thread; allocates] */
    void replaceSections (const std::vector<Entry>& sections);
    /** Moves every section but the first to the point of `grid` nearest to it, each move through
        the undo history and told as sectionPropertyChanged. The first section keeps its start;
        sections that land on the same point are all kept. Does nothing unless the grid has more
        than two points. [message thread] */
    void snapToGrid (const Grid& grid);

    /** Tells sectionRemoved, then removes the section's node through the undo history; `section`
        is deleted with it. Ignores a section that is not in this list. [message thread] */
    void remove (Section* section) override;

    /** Registers `listener` (ignored when null or already registered). [message thread] */
    void addListener (Listener* listener);

    /** Unregisters `listener`. [message thread] */
    void removeListener (Listener* listener);

    /** Set when the user changed any section: a later re-analysis of the beat grid then keeps the
        sections and snaps them instead of replacing them. Default false, not written while unset;
        it hears the node through the list and follows it when the node is swapped whole. */
    velmora::ModelProperty<bool> wasModified;

protected:
    Section* createObject (const juce::ValueTree& child) override;
    void deleteObject (Section* section) override;
    void childPropertyChanged (Section* section, const juce::Identifier& property) override;
    void objectListChanged() override;
    void objectListReplaced() override;

private:
    juce::Array<Listener*> listeners;
};
} // namespace velmora::Lirado::Model
