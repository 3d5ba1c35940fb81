#pragma once

#include "model/Identifiers.h"
#include "model/ModelObjectList.h"
#include "model/TimestampedModelObject.h"

namespace velmora
{
/** A list whose children stay ordered by their "timestamp": adds insert at the sorted position,
    and a changed timestamp moves its node. Items with equal timestamps keep their relative order;
    an item that is added or moved goes after the items with an equal timestamp. T derives
    TimestampedModelObject. [message thread only] */
template <typename T>
class TimestampedModelObjectList : public ModelObjectList<T, juce::DummyCriticalSection>
{
public:
    using Base = ModelObjectList<T, juce::DummyCriticalSection>;

    /** Mirrors the children of type `type` of `listNode`. [message thread] */
    TimestampedModelObjectList (juce::ValueTree listNode, const juce::Identifier& type, juce::UndoManager* undo)
        : Base (std::move (listNode), type, undo)
    {
    }

    ~TimestampedModelObjectList() override = default;

    /** Inserts the node of `item`, a prepared item on a new node built without an undo manager,
        at `time`: after every item whose time is earlier than or equal to `time`, as one step of
        the undo history. Returns the list's own object for the inserted node (valid until the list
        next changes), or null when it mirrors none. The caller still owns `item`.
        [message thread; allocates] */
    T* add (T& item, juce::RelativeTime time)
    {
        const typename Base::ScopedOwnOperation own (*this);
        auto& listNode = this->getTree();
        auto node = Base::nodeOf (item);

        int insertionIndex = -1;

        for (auto* object : *this)
        {
            if (object->timestamp.get() > time)
            {
                insertionIndex = listNode.indexOf (Base::nodeOf (*object));
                break;
            }
        }

        item.timestamp = time;

        auto* undo = this->getUndoManagerForWrite();
        auto parent = node.getParent();

        if (parent.isValid())
        {
            if (parent == listNode && insertionIndex > listNode.indexOf (node))
                --insertionIndex;

            parent.removeChild (node, undo);
        }

        listNode.addChild (node, insertionIndex, undo);
        return this->findObjectFor (node);
    }

    /** Removes the node of `object` from the list through the undo history; the object is deleted
        at once, so `object` must not be used afterwards. [message thread] */
    virtual void remove (T* object)
    {
        if (object == nullptr || this->indexOf (object) < 0)
            return;

        const typename Base::ScopedOwnOperation own (*this);
        auto node = Base::nodeOf (*object);
        this->getTree().removeChild (node, this->getUndoManagerForWrite());
    }

protected:
    /** Keeps the children sorted when an item's "timestamp" changes: its node moves directly
        before the first other child whose time is strictly later (or to the end), through the
        undo history. While that history undoes or redoes, the recorded move does this itself. */
    void childPropertyChanged (T* object, const juce::Identifier& property) override
    {
        if (property != Lirado::Model::IDs::timestamp)
            return;

        auto* undo = this->getUndoManager();

        if (undo != nullptr && undo->isPerformingUndoRedo())
            return;

        auto& listNode = this->getTree();
        const auto& node = Base::nodeOf (*object);
        const auto time = object->timestamp.get();
        const auto oldIndex = listNode.indexOf (node);
        const auto numChildren = listNode.getNumChildren();
        const auto timeAt = [&listNode] (int index) {
            return StoredForm<juce::RelativeTime>::fromVar (listNode.getChild (index).getProperty (Lirado::Model::IDs::timestamp));
        };

        // The list was sorted before this change: a node still between its neighbours stays (the
        // usual case when a whole list snaps to a grid, which keeps the order).
        if ((oldIndex == 0 || timeAt (oldIndex - 1) <= time) && (oldIndex == numChildren - 1 || timeAt (oldIndex + 1) > time))
            return;
        auto newIndex = numChildren - 1;

        for (int i = 0; i < numChildren; ++i)
        {
            const auto child = listNode.getChild (i);

            if (child == node)
                continue;

            if (StoredForm<juce::RelativeTime>::fromVar (child.getProperty (Lirado::Model::IDs::timestamp)) > time)
            {
                newIndex = oldIndex < i ? i - 1 : i;
                break;
            }
        }

        if (newIndex != oldIndex)
        {
            const typename Base::ScopedOwnOperation own (*this);
            listNode.moveChild (oldIndex, newIndex, ScopedUndoRecording::forWrite (undo));
        }
    }
};
} // namespace velmora
