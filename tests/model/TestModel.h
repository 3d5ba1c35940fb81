/*
 * Builds a small concrete list on top of the time-stamped list classes so tests can drive adding,
 * replacing and deleting through a real juce::ValueTree. Each Item wraps one ITEM node and exposes
 * its label as a property, while Items supplies the hooks that create and destroy those wrappers
 * and counts the change and replace callbacks. A test edits the list or its tree, then passes both
 * to mirrorsTree, which walks nodes and objects side by side and names the first disagreement.
 */
#pragma once

#include "model/TimestampedModelObjectList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A minimal time-stamped list for tests of the list machinery: items carry a label that names them.
namespace model_test
{
inline const juce::Identifier ITEMS { "ITEMS" };
inline const juce::Identifier ITEM { "ITEM" };
inline const juce::Identifier OTHER { "OTHER" };
inline const juce::Identifier label { "label" };

class Item : public velmora::TimestampedModelObject
{
public:
    Item (juce::ValueTree node, juce::UndoManager* undo)
        : TimestampedModelObject (std::move (node), undo),
          text (getTree(), label, undo)
    {
    }

    velmora::ModelProperty<juce::String> text;
};

class Items final : public velmora::TimestampedModelObjectList<Item>
{
public:
    Items (juce::ValueTree node, juce::UndoManager* undo)
        : TimestampedModelObjectList<Item> (std::move (node), ITEM, undo)
    {
        // Runs here rather than in a base constructor, because a virtual createObject call reaches
        // this class only once the bases are built.
        initialiseObjects();
    }

    // Deleting here keeps the deleteObject override and deletedLabels usable; in a base destructor
    // both would already be gone.
    ~Items() override { deleteAllObjects(); }

    Item* addItem (double seconds, const juce::String& itemLabel)
    {
        // The temporary has its own parentless node and no undo manager, so setting its label
        // records nothing to undo. It dies on return; callers get the pointer that add hands back.
        Item prepared (juce::ValueTree (ITEM), nullptr);
        prepared.text = itemLabel;
        return add (prepared, juce::RelativeTime (seconds));
    }

    // With duplicate labels the earliest item in list order wins; an unknown label gives nullptr.
    Item* find (const juce::String& itemLabel) const
    {
        for (auto* item : *this)
            if (item->text.get() == itemLabel)
                return item;

        return nullptr;
    }

    /** Swaps every item for one per label, one second apart from 1 s, as one step (replaceChildren). */
    void replaceWithItems (const std::vector<std::string>& itemLabels)
    {
        juce::Array<juce::ValueTree> nodes;

        for (size_t i = 0; i < itemLabels.size(); ++i)
            nodes.add (juce::ValueTree (ITEM)
                           .setProperty ("timestamp", static_cast<double> (i + 1), nullptr)
                           .setProperty (label, juce::String (itemLabels[i]), nullptr));

        replaceChildren (std::move (nodes));
    }

    // Joins without a separator, so labels "a", "b", "c" read "abc". Single-character labels keep
    // the order unambiguous.
    std::string labels() const
    {
        std::string result;

        for (auto* item : *this)
            result += item->text.get().toStdString();

        return result;
    }

    int listChangedCalls = 0;
    int listReplacedCalls = 0;
    // Optional and not owned: a vector set here has to outlive the list.
    std::vector<std::string>* deletedLabels = nullptr;

protected:
    Item* createObject (const juce::ValueTree& child) override { return new Item (child, getUndoManager()); }

    void deleteObject (Item* item) override
    {
        // The label has to be read before the delete that destroys it.
        if (deletedLabels != nullptr)
            deletedLabels->push_back (item->text.get().toStdString());

        delete item;
    }

    void objectListChanged() override { ++listChangedCalls; }
    void objectListReplaced() override { ++listReplacedCalls; }
};

/** The list mirrors the tree exactly: one object per ITEM child, in child order, each bound to its
    own child node. */
inline ::testing::AssertionResult mirrorsTree (const Items& items, const juce::ValueTree& listNode)
{
    // Counts ITEM children only: for ITEM, OTHER, ITEM the second ITEM is matched with object 1,
    // not 2.
    int objectIndex = 0;

    for (const auto& child : listNode)
    {
        if (! child.hasType (ITEM))
            continue;

        const auto* item = items.getObject (objectIndex);

        if (item == nullptr)
            return ::testing::AssertionFailure() << "no object for child " << objectIndex;

        if (! item->text.isOnNode (child) || ! item->timestamp.isOnNode (child))
            return ::testing::AssertionFailure() << "object " << objectIndex << " is bound to another node";

        if (item->timestamp.get().inSeconds() != static_cast<double> (child.getProperty ("timestamp")))
            return ::testing::AssertionFailure() << "object " << objectIndex << " caches a stale timestamp";

        ++objectIndex;
    }

    // The loop finds missing objects; this finds surplus ones left over after the last child.
    if (objectIndex != items.size())
        return ::testing::AssertionFailure() << items.size() << " objects for " << objectIndex << " children";

    return ::testing::AssertionSuccess();
}
} // namespace model_test
