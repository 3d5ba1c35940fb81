#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velmora
{
template <typename T, typename Lock>
class ModelObjectList;

template <typename T>
class TimestampedModelObjectList;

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
    friend class TimestampedModelObjectList;

    juce::ValueTree tree;
    juce::UndoManager* undoManager;
};
} // namespace velmora
