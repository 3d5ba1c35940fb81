#include "model/ReplaceChildrenAction.h"

#include <algorithm>


namespace velmora
{
namespace
{
juce::Array<juce::ValueTree> childrenOfType (const juce::ValueTree& node, const juce::Identifier& type)
{
    juce::Array<juce::ValueTree> children;
    children.ensureStorageAllocated (node.getNumChildren());

    for (const auto& child : node)
        if (child.hasType (type))
            children.add (child);

    return children;
}

} // namespace

//==============================================================================
ReplaceChildrenAction::ReplaceChildrenAction (juce::ValueTree nodeToChange, const juce::Identifier& childType,
                                              juce::Array<juce::ValueTree> replacement, ChildReplacementTarget* targetToTell)
    : ReplaceChildrenAction (std::move (nodeToChange), childType, replacement.size(),
                             [&replacement, next = 0]() mutable { return replacement.getReference (next++); }, targetToTell)
{
}

ReplaceChildrenAction::ReplaceChildrenAction (juce::ValueTree nodeToChange, const juce::Identifier& childType, int numNewChildren,
                                              const std::function<juce::ValueTree()>& makeNextChild, ChildReplacementTarget* targetToTell)
    : node (std::move (nodeToChange)),
      type (childType),
      target (targetToTell)
{
    // The target vouches that the node holds nothing but children of that type (it mirrors them
    // all), so that they need not be visited one by one here.
    if (target != nullptr && target->acceptsWholeNodeSwap() && node.getParent().isValid())
    {
        jassert (std::all_of (node.begin(), node.end(), [&childType] (const juce::ValueTree& child) { return child.hasType (childType); }));

        // The two list nodes hold the children: no list of them is kept beside. Built while it has
        // no parent and no listener, the new node costs no notification per child.
        oldListNode = node;
        newListNode = juce::ValueTree (node.getType());
        newListNode.copyPropertiesFrom (node, nullptr);
        numChildrenSwapped = node.getNumChildren() + numNewChildren;

        for (int i = 0; i < numNewChildren; ++i)
        {
            auto child = makeNextChild();
            jassert (! child.getParent().isValid());
            newListNode.appendChild (child, nullptr);
        }

        return;
    }

    oldChildren = childrenOfType (node, childType);
    newChildren.ensureStorageAllocated (numNewChildren);

    for (int i = 0; i < numNewChildren; ++i)
        newChildren.add (makeNextChild());

    numChildrenSwapped = oldChildren.size() + newChildren.size();
}

bool ReplaceChildrenAction::perform()
{
    if (newListNode.isValid())
        heldObjects = swapWhole (oldListNode, newListNode, std::move (heldObjects));
    else
        heldObjects = swap (node, type, newChildren, target.get(), std::move (heldObjects));

    return true;
}

bool ReplaceChildrenAction::undo()
{
    if (newListNode.isValid())
        heldObjects = swapWhole (newListNode, oldListNode, std::move (heldObjects));
    else
        heldObjects = swap (node, type, oldChildren, target.get(), std::move (heldObjects));

    return true;
}

std::unique_ptr<ChildReplacementTarget::DetachedObjects> ReplaceChildrenAction::swapWhole (
    const juce::ValueTree& current, const juce::ValueTree& replacement, std::unique_ptr<ChildReplacementTarget::DetachedObjects> objects)
{
    auto parent = current.getParent();

    // The history runs in order: the node it took out is still out, the one it put in still in.
    jassert (parent.isValid() && ! replacement.getParent().isValid());

    if (! parent.isValid())
        return objects;

    auto* list = target.get();
    std::unique_ptr<ChildReplacementTarget::DetachedObjects> outgoing;

    if (list != nullptr)
        outgoing = list->childrenAboutToBeReplaced();

    const auto index = parent.indexOf (current);
    parent.removeChild (index, nullptr);
    parent.addChild (replacement, index, nullptr);

    if (list != nullptr)
    {
        list->listNodeSwapped (replacement);
        list->childrenReplaced (std::move (objects));
    }

    return outgoing;
}

int ReplaceChildrenAction::getSizeInUnits()
{
    return (int) sizeof (*this) + (int) sizeof (juce::ValueTree) * numChildrenSwapped;
}

void ReplaceChildrenAction::swapChildren (juce::ValueTree& node, const juce::Identifier& type,
                                          const juce::Array<juce::ValueTree>& replacement, ChildReplacementTarget* target)
{
    swap (node, type, replacement, target, nullptr);
}

std::unique_ptr<ChildReplacementTarget::DetachedObjects> ReplaceChildrenAction::swap (
    juce::ValueTree& node, const juce::Identifier& type, const juce::Array<juce::ValueTree>& replacement,
    ChildReplacementTarget* target, std::unique_ptr<ChildReplacementTarget::DetachedObjects> objects)
{
    std::unique_ptr<ChildReplacementTarget::DetachedObjects> outgoing;

    if (target != nullptr)
        outgoing = target->childrenAboutToBeReplaced();

    // From the end, so that each removal takes the last element and moves nothing.
    for (int i = node.getNumChildren(); --i >= 0;)
        if (node.getChild (i).hasType (type))
            node.removeChild (i, nullptr);

    for (const auto& child : replacement)
    {
        // A node still elsewhere (a caller's mistake) would be torn out of that place.
        jassert (! child.getParent().isValid());
        node.appendChild (child, nullptr);
    }

    if (target != nullptr)
        target->childrenReplaced (std::move (objects));

    return outgoing;
}
} // namespace velmora
