#include "model/ReplaceChildrenAction.h"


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
    : node (std::move (nodeToChange)),
      type (childType),
      oldChildren (childrenOfType (node, childType)),
      newChildren (std::move (replacement)),
      target (targetToTell)
{
    const auto onlyThatType = oldChildren.size() == node.getNumChildren();

    if (target != nullptr && target->acceptsWholeNodeSwap() && onlyThatType && node.getParent().isValid())
    {
        // Built while it has no parent and no listener: appending costs no notification.
        oldListNode = node;
        newListNode = juce::ValueTree (node.getType());
        newListNode.copyPropertiesFrom (node, nullptr);

        for (const auto& child : newChildren)
        {
            jassert (! child.getParent().isValid());
            newListNode.appendChild (child, nullptr);
        }
    }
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
    return (int) sizeof (*this) + (int) sizeof (juce::ValueTree) * (oldChildren.size() + newChildren.size());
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
