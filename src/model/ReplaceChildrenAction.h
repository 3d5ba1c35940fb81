#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velmora
{
/** A list that mirrors the children of one type of a node and wants to learn of a bulk replacement
    of those children as one change instead of one per child. [message thread] */
class ChildReplacementTarget
{
public:
    virtual ~ChildReplacementTarget() = default;

    /** The children are about to be swapped: per-child tree callbacks until childrenReplaced belong
        to the swap and are to be ignored. */
    virtual void childrenAboutToBeReplaced() = 0;

    /** The swap is complete: the node holds its new children. */
    virtual void childrenReplaced() = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ChildReplacementTarget)
};

/** One undoable step that swaps every child of one type of a node for another set of children, in
    one go: perform puts the new children in, undo brings the old ones back. The other children of
    the node stay where they are; the swapped-in children follow them. A mirroring list (the target)
    is told once per swap, also on undo and redo; when it no longer exists the swap still happens.
    Linear in the number of children. [message thread] */
class ReplaceChildrenAction : public juce::UndoableAction
{
public:
    /** Prepares the swap of the children of type `type` of `node` for `newChildren` (nodes without a
        parent). Takes the current children of that type as the ones undo brings back. */
    ReplaceChildrenAction (juce::ValueTree node, const juce::Identifier& type, juce::Array<juce::ValueTree> newChildren,
                           ChildReplacementTarget* target);

    /** Puts the new children in. */
    bool perform() override;
    /** Brings the old children back. */
    bool undo() override;
    /** Grows with both sets of children. */
    int getSizeInUnits() override;

    /** Swaps the children of type `type` of `node` for `replacement` without any undo history,
        telling `target` (may be null) before and after. [message thread] */
    static void swapChildren (juce::ValueTree& node, const juce::Identifier& type, const juce::Array<juce::ValueTree>& replacement,
                              ChildReplacementTarget* target);

private:
    juce::ValueTree node;
    juce::Identifier type;
    juce::Array<juce::ValueTree> oldChildren;
    juce::Array<juce::ValueTree> newChildren;
    juce::WeakReference<ChildReplacementTarget> target;
};
} // namespace velmora
