#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velmora
{
/** The identity of one stored property: the node that holds it and its name. Property listeners
    receive it and compare it with the properties they know. [message thread] */
class ModelPropertySpec
{
public:
    /** Names the property `name` of `node` (the handle is copied; copies share the node). */
    ModelPropertySpec (const juce::ValueTree& node, const juce::Identifier& name);

    /** The property name. [message thread] */
    const juce::Identifier& getName() const noexcept { return name; }

    /** The type of the node that holds the property. [message thread] */
    juce::Identifier getNodeType() const { return tree.getType(); }

    /** True when the property lives on `node` (the same node, not an equivalent one). [message thread] */
    bool isOnNode (const juce::ValueTree& node) const noexcept { return tree == node; }

    /** The stored form of the property as a `juce::Value` on its node, writing through `undo` (may
        be null); views bind controls to it. [message thread] */
    juce::Value getPropertyAsValue (juce::UndoManager* undo) { return tree.getPropertyAsValue (name, undo); }

    /** Same property: the same node (identity, not content) and an equal name. */
    bool operator== (const ModelPropertySpec& other) const noexcept { return tree == other.tree && name == other.name; }

    /** Negation of `==`. */
    bool operator!= (const ModelPropertySpec& other) const noexcept { return ! (*this == other); }

protected:
    juce::ValueTree tree;
    juce::Identifier name;
};
} // namespace velmora
