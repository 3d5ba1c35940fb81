#pragma once

#include "model/ModelObject.h"
#include "model/ReplaceChildrenAction.h"
#include "model/UndoRecording.h"
#include "model/ValueTreeListenerHelper.h"

#include <juce_data_structures/juce_data_structures.h>

namespace velmora
{
/** Mirrors the children of one type of a list node as objects of type T (a ModelObject), in the
    children's order, creating and deleting objects as children come and go: by the program's own
    edits, by undo and redo, or by loading. The list owns its objects.

    A concrete list implements createObject and deleteObject, calls initialiseObjects() at the end
    of its constructor and deleteAllObjects() in its destructor (the base cannot, since both are
    virtual). Structural changes that the list's own operations did not make (undo, redo, loading,
    direct tree edits) are reported through objectListChanged, once per change. A bulk replacement
    of the children (replaceChildren, and its undo and redo) is reported once, through
    objectListReplaced.

    Nobody should keep a pointer to an object across a change of the list: keep the item's
    identity (its timestamp, an id) and look it up again. [message thread only; `Lock` guards the
    object array, juce::DummyCriticalSection for none] */
template <typename T, typename Lock = juce::DummyCriticalSection>
class ModelObjectList : public ModelObject,
                        public ValueTreeListenerHelper,
                        private ChildReplacementTarget
{
public:
    /** Mirrors the children of type `type` of `listNode`; writes go through `undoManager`.
        [message thread] */
    ModelObjectList (juce::ValueTree listNode, const juce::Identifier& type, juce::UndoManager* undo)
        : ModelObject (std::move (listNode), undo),
          childType (type)
    {
        getTree().addListener (this);
    }

    /** Stops listening. The concrete list must already have deleted its objects. */
    ~ModelObjectList() override
    {
        jassert (objects.isEmpty());
        getTree().removeListener (this);
    }

    /** The number of mirrored objects. [message thread] */
    int size() const noexcept { return objects.size(); }

    /** True when no child is mirrored. [message thread] */
    bool isEmpty() const noexcept { return objects.isEmpty(); }

    /** Makes the list hold copies of the children of `sourceList` that have the mirrored type, in
        their order, swapped in one go (see replaceChildren). [message thread; allocates] */
    void replaceWithCopiesOf (const juce::ValueTree& sourceList)
    {
        juce::Array<juce::ValueTree> copies;
        copies.ensureStorageAllocated (sourceList.getNumChildren());

        for (const auto& child : sourceList)
            if (child.hasType (childType))
                copies.add (child.createCopy());

        replaceChildren (std::move (copies));
    }

    /** The object at `index` in child order, or null when out of range. Valid only until the
        list next changes. [message thread] */
    T* getObject (int index) const noexcept { return objects[index]; }

    /** The object at `index`, or null when out of range. [message thread] */
    T* operator[] (int index) const noexcept { return objects[index]; }

    /** The position of `object` in the list, or -1. [message thread] */
    int indexOf (const T* object) const noexcept { return objects.indexOf (const_cast<T*> (object)); }

    /** Iteration in child order. [message thread] */
    T* const* begin() const noexcept { return objects.begin(); }

    /** Iteration in child order. [message thread] */
    T* const* end() const noexcept { return objects.end(); }

    /** The type of the mirrored children. [message thread] */
    const juce::Identifier& getChildType() const noexcept { return childType; }

    //==============================================================================
    /** Forwards property changes of mirrored children to the object's properties that hear their
        node through the list, then to childPropertyChanged. */
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override
    {
        if (node == getTree())
        {
            tellPropertiesHeardThroughList (property);
            return;
        }

        if (node.getParent() != getTree())
            return;

        if (auto* object = findObjectFor (node))
        {
            // The object's properties are up to date before the list reacts (as when they listen
            // to the node themselves, which tells its own listeners before its parent's).
            if (object->propertiesHeardThroughList != nullptr)
            {
                object->tellPropertiesHeardThroughList (property);

                // A listener of that property may have taken the item out of the list (and the
                // list deleted the object): its node has left then.
                if (node.getParent() != getTree())
                    return;
            }

            childPropertyChanged (object, property);
        }
    }

    /** Creates the object of a new child at the position of its node. */
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        if (isReplacing || parent != getTree() || ! child.hasType (childType))
            return;

        auto* object = createObject (child);

        if (object == nullptr)
            return;

        if (getTree().indexOf (child) == getTree().getNumChildren() - 1)
        {
            objects.add (object);
        }
        else
        {
            const auto childIndex = getTree().indexOf (child);
            int low = 0;
            int high = objects.size();

            while (low < high)
            {
                const auto middle = (low + high) / 2;

                if (getTree().indexOf (nodeOf (*objects.getUnchecked (middle))) < childIndex)
                    low = middle + 1;
                else
                    high = middle;
            }

            objects.insert (low, object);
        }

        announceIfForeign();
    }

    /** Deletes the object of a removed child (after taking it out of the list). */
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override
    {
        if (isReplacing || parent != getTree() || ! child.hasType (childType))
            return;

        auto* object = findObjectFor (child);

        if (object == nullptr)
            return;

        objects.removeFirstMatchingValue (object);
        deleteObject (object);
        announceIfForeign();
    }

    /** Brings the objects back into the order of their nodes. */
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override
    {
        if (isReplacing || parent != getTree())
            return;

        sortObjectsByNodeOrder();
        announceIfForeign();
    }

    /** The wrapped node handle was pointed at another node: mirror that node's children. */
    void valueTreeRedirected (juce::ValueTree& redirected) override
    {
        // A whole-node swap points the list at the new node itself.
        if (isReplacing || redirected != getTree())
            return;

        deleteAllObjects();
        initialiseObjects();
        announceIfForeign();
    }

protected:
    /** Returns a new object on `child`, built with the list's undo manager, or null to leave the
        child unmirrored. */
    virtual T* createObject (const juce::ValueTree& child) = 0;

    /** Deletes an object made by createObject. */
    virtual void deleteObject (T* object) = 0;

    /** Called for each property change of a mirrored child. */
    virtual void childPropertyChanged (T* /*object*/, const juce::Identifier& /*property*/) {}

    /** Called after each change of the objects that the list's own operations did not make:
        children added, removed or reordered by undo, redo, loading or direct edits of the tree.
        The objects already mirror the tree when it is called. */
    virtual void objectListChanged() {}

    /** Called once after the children were swapped in one go (replaceChildren, its undo and redo).
        The objects already mirror the tree when it is called: new ones for new children, and on
        undo and redo the same objects the children had before they went out. */
    virtual void objectListReplaced() {}

    /** Swaps every child of the mirrored type for `newChildren` (nodes without a parent, of the
        mirrored type, in the order the list is to have; they follow any children of other types)
        as one action through the list's undo manager, or directly when a write may not go through
        it now (ScopedUndoRecording::forWrite). The objects are rebuilt once (undo and redo bring
        back the objects the restored children had) and objectListReplaced is called once, now and
        on each undo and redo. Linear in the number of children.
        [message thread; allocates] */
    void replaceChildren (juce::Array<juce::ValueTree> newChildren)
    {
        if (auto* undo = ScopedUndoRecording::forWrite (getUndoManager()))
            undo->perform (new ReplaceChildrenAction (getTree(), childType, std::move (newChildren), this));
        else
            ReplaceChildrenAction::swapChildren (getTree(), childType, newChildren, this);
    }

    /** replaceChildren with `numNewChildren` children that `makeNextChild` returns one per call, in
        the order the list is to have: a node swapped whole takes each straight in, without a list
        of them beside. [message thread; allocates] */
    void replaceChildren (int numNewChildren, const std::function<juce::ValueTree()>& makeNextChild)
    {
        if (auto* undo = ScopedUndoRecording::forWrite (getUndoManager()))
        {
            undo->perform (new ReplaceChildrenAction (getTree(), childType, numNewChildren, makeNextChild, this));
            return;
        }

        juce::Array<juce::ValueTree> newChildren;
        newChildren.ensureStorageAllocated (numNewChildren);

        for (int i = 0; i < numNewChildren; ++i)
            newChildren.add (makeNextChild());

        ReplaceChildrenAction::swapChildren (getTree(), childType, newChildren, this);
    }

    /** Lets bulk replacements swap the list node whole (see ReplaceChildrenAction): one child
        removed and one added on the parent instead of one per item. Only for a list whose node
        nobody else holds and whose own properties are all bound through the list (ModelProperty's
        item constructor, with the list as owner), since they must follow the new node. Call in the
        concrete constructor. */
    void swapNodeWholeOnReplacement() noexcept { swapsWholeNode = true; }

    /** Wraps every existing child of the mirrored type, in child order. Call once at the end of
        the concrete constructor. */
    void initialiseObjects()
    {
        // Room for every child at once: a list of thousands would otherwise grow step by step.
        objects.ensureStorageAllocated (objects.size() + getTree().getNumChildren());

        for (const auto& child : getTree())
            if (child.hasType (childType))
                if (auto* object = createObject (child))
                    objects.add (object);
    }

    /** Deletes every object through deleteObject, last first. Call in the concrete destructor. */
    void deleteAllObjects()
    {
        while (! objects.isEmpty())
            deleteObject (objects.removeAndReturn (objects.size() - 1));
    }

    /** The object whose node is `node`, or null (a linear search). */
    T* findObjectFor (const juce::ValueTree& node) const
    {
        for (auto* object : objects)
            if (nodeOf (*object) == node)
                return object;

        return nullptr;
    }

    /** The node wrapped by a list item. */
    static const juce::ValueTree& nodeOf (const ModelObject& object) noexcept { return object.tree; }

    /** The undo manager for a structural write of the list. While that history is undoing or
        redoing (a listener reacting to undo), the write goes straight into the tree, since the
        history would drop it; so it does inside a scope that stops recording. */
    juce::UndoManager* getUndoManagerForWrite() const
    {
        return ScopedUndoRecording::forWrite (getUndoManager());
    }

    /** Marks the structural changes made in its scope as the list's own (not announced through
        objectListChanged; the concrete list tells its listeners itself). */
    class ScopedOwnOperation
    {
    public:
        explicit ScopedOwnOperation (ModelObjectList& listToMark) : list (listToMark) { ++list.ownOperationDepth; }
        ~ScopedOwnOperation() { --list.ownOperationDepth; }

        ScopedOwnOperation (const ScopedOwnOperation&) = delete;
        ScopedOwnOperation& operator= (const ScopedOwnOperation&) = delete;

    private:
        ModelObjectList& list;
    };

    /** True while one of the list's own operations runs. */
    bool isInOwnOperation() const noexcept { return ownOperationDepth > 0; }

private:
    /** Objects of children that are out of the node, held by an undoable replacement. */
    class HeldObjects final : public ChildReplacementTarget::DetachedObjects
    {
    public:
        HeldObjects (ModelObjectList& list, juce::Array<T*, Lock>&& toHold) : owner (&list) { objects.swapWith (toHold); }

        ~HeldObjects() override
        {
            // Last first, as the list deletes its own; through the list while it exists.
            auto* list = static_cast<ModelObjectList*> (owner.get());

            for (int i = objects.size(); --i >= 0;)
            {
                if (list != nullptr)
                    list->deleteObject (objects.getUnchecked (i));
                else
                    delete objects.getUnchecked (i);
            }
        }

        juce::WeakReference<ChildReplacementTarget> owner;
        juce::Array<T*, Lock> objects;
    };

    std::unique_ptr<ChildReplacementTarget::DetachedObjects> childrenAboutToBeReplaced() override
    {
        isReplacing = true;
        juce::Array<T*, Lock> outgoing;
        outgoing.swapWith (objects);
        return std::make_unique<HeldObjects> (*this, std::move (outgoing));
    }

    bool acceptsWholeNodeSwap() const override
    {
        // An object per child means every child has the mirrored type (a child left unmirrored
        // gets the per-child swap, which keeps whatever else the node holds).
        return swapsWholeNode && ! isReplacing && objects.size() == getTree().getNumChildren();
    }

    void listNodeSwapped (const juce::ValueTree& newNode) override { rebindTree (newNode); }

    void childrenReplaced (std::unique_ptr<ChildReplacementTarget::DetachedObjects> detached) override
    {
        isReplacing = false;
        jassert (objects.isEmpty());

        auto* held = dynamic_cast<HeldObjects*> (detached.get());

        if (held != nullptr && holdsObjectsOfChildren (held->objects))
            objects.swapWith (held->objects);
        else
            initialiseObjects();

        detached.reset();
        objectListReplaced();
    }

    /** True when `candidates` are, in order, objects bound to the mirrored children of the node. A
        child may lack an object (createObject may leave it unmirrored); no object may lack its child. */
    bool holdsObjectsOfChildren (const juce::Array<T*, Lock>& candidates) const
    {
        int next = 0;

        for (const auto& child : getTree())
            if (next < candidates.size() && nodeOf (*candidates.getUnchecked (next)) == child)
                ++next;

        return next == candidates.size() && candidates.size() > 0;
    }

    void announceIfForeign()
    {
        if (ownOperationDepth == 0)
            objectListChanged();
    }

    void sortObjectsByNodeOrder()
    {
        // One pass over the children; after a single move the searches stay short.
        int position = 0;

        for (const auto& child : getTree())
        {
            if (! child.hasType (childType))
                continue;

            for (int i = position; i < objects.size(); ++i)
            {
                if (nodeOf (*objects.getUnchecked (i)) == child)
                {
                    if (i != position)
                        objects.move (i, position);

                    ++position;
                    break;
                }
            }
        }
    }

    juce::Identifier childType;
    juce::Array<T*, Lock> objects;
    int ownOperationDepth = 0;
    bool isReplacing = false;
    bool swapsWholeNode = false;
};
} // namespace velmora
