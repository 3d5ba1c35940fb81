#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velmora
{
template <typename T, typename Lock>
class ModelObjectList;

template <typename T>
class TimestampedModelObjectList;

template <typename T>
class ModelProperty;

/** Base of every model class: a typed wrapper over one tree node and the shared undo history.
    The node stays private to the wrapper and its subclasses; users see typed properties only.
    Child nodes are fetched or created outside the undo history (`getOrCreateChildWithName` with no
    undo manager) so that building a wrapper never adds an undo step. [message thread] */
class ModelObject
{
public:
    /** Wraps `node`; every write of this object goes through `undoManager` (may be null). Only
        stores both; writes nothing. */
    ModelObject (juce::ValueTree node, juce::UndoManager* undoManager);

    virtual ~ModelObject();

    ModelObject (const ModelObject&) = delete;
    ModelObject& operator= (const ModelObject&) = delete;

    /** One property of an item that hears its node through the list mirroring the item instead
        of listening to the node itself (see ModelProperty's item constructor): a list of ten
        thousand beats then carries no listener per beat, so swapping, creating and deleting beats
        costs no listener bookkeeping. An intrusive link: no allocation. */
    struct PropertyHeardThroughList
    {
        juce::ValueTree::Listener* property = nullptr;
        juce::ValueTree* node = nullptr;
        /** The property's own name (it outlives the link). */
        const juce::Identifier* name = nullptr;
        PropertyHeardThroughList* next = nullptr;
    };

protected:
    /** The wrapped node, for the properties and children that a subclass binds to it. */
    juce::ValueTree& getTree() noexcept { return tree; }

    /** The wrapped node, read-only. */
    const juce::ValueTree& getTree() const noexcept { return tree; }

    /** The undo history of every write this object makes, or null. */
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    /** The node of another model object, for owners that store or replace several objects'
        nodes together (the settings file keeps the mixer's node). [message thread] */
    static juce::ValueTree& getTreeOf (ModelObject& object) noexcept { return object.tree; }

private:
    template <typename T, typename Lock>
    friend class ModelObjectList;

    template <typename T>
    friend class ModelProperty;

    template <typename T>
    friend class TimestampedModelObjectList;

    /** Adds `link` to the properties told by tellPropertiesHeardThroughList. */
    void linkPropertyHeardThroughList (PropertyHeardThroughList& link) noexcept;

    /** Takes `link` out again (its property is going). */
    void unlinkPropertyHeardThroughList (PropertyHeardThroughList& link) noexcept;

    /** Tells the linked property named `property` that it changed in the node, as the node would
        tell a listener; the mirroring list calls it. [message thread] */
    void tellPropertiesHeardThroughList (const juce::Identifier& property);

    /** Points the object and every linked property at `newNode`, which took the place of the old
        node in the document (a list node swapped whole). [message thread] */
    void rebindTree (const juce::ValueTree& newNode);

    juce::ValueTree tree;
    juce::UndoManager* undoManager;
    PropertyHeardThroughList* propertiesHeardThroughList = nullptr;
};
} // namespace velmora
