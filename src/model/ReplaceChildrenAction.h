#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace velmora
{
/** A list that mirrors the children of one type of a node and wants to learn of a bulk replacement
    of those children as one change instead of one per child. [message thread] */
class ChildReplacementTarget
{
public:
    /** The objects that mirrored one set of children, handed over while those children are out of
        the node, so that undo and redo can bring back the very same objects instead of new ones.
        Deleting it deletes the objects it holds. */
    class DetachedObjects
    {
    public:
        virtual ~DetachedObjects() = default;
    };

    virtual ~ChildReplacementTarget() = default;

    /** The children are about to be swapped: per-child tree callbacks until childrenReplaced belong
        to the swap and are to be ignored. Returns the objects of the outgoing children (or null),
        which no longer belong to the list. */
    virtual std::unique_ptr<DetachedObjects> childrenAboutToBeReplaced() = 0;

    /** The swap is complete: the node holds its new children. `objects` (may be null) are the
        objects this list handed over when these same children last went out; the list takes them
        back if they still mirror its children, else builds new ones. */
    virtual void childrenReplaced (std::unique_ptr<DetachedObjects> objects) = 0;

    /** True when the node may be swapped whole: a new node of the same type and properties, with
        the new children, takes the old one's place in its parent (one child removed and one added
        there instead of one per child). Only when the node holds children of the swapped type and
        no other: the action takes the target's word for it. Whoever holds the node must then follow
        listNodeSwapped. */
    virtual bool acceptsWholeNodeSwap() const { return false; }

    /** The node was swapped whole: `newNode` now stands where the old node stood. Called between
        childrenAboutToBeReplaced and childrenReplaced. */
    virtual void listNodeSwapped (const juce::ValueTree& newNode) { juce::ignoreUnused (newNode); }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ChildReplacementTarget)
};

/** One undoable step that swaps every child of one type of a node for another set of children, in
    one go: perform puts the new children in, undo brings the old ones back. The other children of
    the node stay where they are; the swapped-in children follow them. A mirroring list (the target)
    is told once per swap, also on undo and redo; when it no longer exists the swap still happens.
    The action keeps the objects the target mirrored the outgoing children with, so that undo and
    redo hand the same objects back; they are deleted with the action. When the target accepts it
    and the node has a parent and only children of that type, the node is swapped whole for an
    equal node holding the new children, so that the document's listeners hear of one child
    going and one coming. Linear in the number of children. [message thread] */
class ReplaceChildrenAction : public juce::UndoableAction
{
public:
    /** Prepares the swap of the children of type `type` of `node` for `newChildren` (nodes without a
        parent). Takes the current children of that type as the ones undo brings back. */
    ReplaceChildrenAction (juce::ValueTree node, const juce::Identifier& type, juce::Array<juce::ValueTree> newChildren,
                           ChildReplacementTarget* target);

    /** As above, with `numNewChildren` new children that `makeNextChild` returns one per call, in
        order (nodes without a parent): when the node is swapped whole, each goes straight into the
        new node, with no list of them kept beside. */
    ReplaceChildrenAction (juce::ValueTree node, const juce::Identifier& type, int numNewChildren,
                           const std::function<juce::ValueTree()>& makeNextChild, ChildReplacementTarget* target);

    /** Puts the new children in. */
    bool perform() override;
    /** Brings the old children back. */
    bool undo() override;
    /** Grows with both sets of children. */
    int getSizeInUnits() override;

    /** Swaps the children of type `type` of `node` for `replacement` without any undo history,
        telling `target` (may be null) before and after; the objects of the outgoing children are
        deleted after the swap. [message thread] */
    static void swapChildren (juce::ValueTree& node, const juce::Identifier& type, const juce::Array<juce::ValueTree>& replacement,
                              ChildReplacementTarget* target);

private:
    /** Swaps in `replacement`, hands `objects` to the target and returns the outgoing children's. */
    static std::unique_ptr<ChildReplacementTarget::DetachedObjects> swap (juce::ValueTree& node, const juce::Identifier& type,
                                                                         const juce::Array<juce::ValueTree>& replacement,
                                                                         ChildReplacementTarget* target,
                                                                         std::unique_ptr<ChildReplacementTarget::DetachedObjects> objects);

    juce::ValueTree node;
    juce::Identifier type;
    /** The children undo and perform put in, when the node is not swapped whole. */
    juce::Array<juce::ValueTree> oldChildren;
    juce::Array<juce::ValueTree> newChildren;
    /** Both sets together, for the size in the history. */
    int numChildrenSwapped = 0;
    /** Puts `replacement` where `current` stands in its parent, telling the target. */
    std::unique_ptr<ChildReplacementTarget::DetachedObjects> swapWhole (const juce::ValueTree& current, const juce::ValueTree& replacement,
                                                                         std::unique_ptr<ChildReplacementTarget::DetachedObjects> objects);

    juce::WeakReference<ChildReplacementTarget> target;
    std::unique_ptr<ChildReplacementTarget::DetachedObjects> heldObjects;
    juce::ValueTree oldListNode, newListNode;
};
} // namespace velmora
