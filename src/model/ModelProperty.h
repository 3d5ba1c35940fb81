#pragma once

#include "model/ListenerCalls.h"
#include "model/ModelObject.h"
#include "model/ModelPropertyListener.h"
#include "model/ModelPropertySpec.h"
#include "model/Optional.h"
#include "model/UndoRecording.h"
#include "model/StoredForm.h"
#include "model/ValueTreeListenerHelper.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace velmora
{
/** One typed property of a tree node: a cached value, a default that stands for a missing
    property (so files stay small), an optional fixed override, writes through the undo history,
    and its own listeners. The value is kept in the node in the stored form of StoredForm<T>.

    A property stays bound to the node given at construction for its whole life; replacing a
    document means writing into the existing node, which runs the change handling below.
    [message thread only] */
template <typename T>
class ModelProperty : public ModelPropertySpec,
                      public ValueTreeListenerHelper
{
public:
    /** Binds the property `name` of `node`. The cache takes the node's value, or `defaultValue`
        when the node lacks the property. With `writeDefaultIfMissing`, a missing property is
        written with the default, outside the undo history, now and whenever it disappears later.
        While `overrideValue` holds a value, get returns it and set does not write the node.
        [message thread; allocates] */
    ModelProperty (juce::ValueTree& node,
                   const juce::Identifier& propertyName,
                   juce::UndoManager* undo,
                   T defaultVal = T(),
                   bool writeDefault = false,
                   Optional<T> overrideVal = {})
        : ModelPropertySpec (node, propertyName),
          undoManager (undo),
          writeDefaultIfMissing (writeDefault),
          defaultValue (defaultVal),
          cachedValue (node.hasProperty (propertyName) ? StoredForm<T>::fromVar (node.getProperty (propertyName)) : defaultVal),
          overrideValue (std::move (overrideVal))
    {
        tree.addListener (this);

        // Filling in a default while building the model is no user action: keep it out of the history.
        if (writeDefaultIfMissing && ! tree.hasProperty (name))
            tree.setProperty (name, StoredForm<T>::toVar (defaultValue), nullptr);
    }

    /** Binds the property `name` of the node of `owner`, a list item, like the constructor above,
        except that the property does not listen to the node: the list mirroring `owner` tells it
        of every change of the node (ModelObjectList), and points it at the new node when the list
        node is swapped whole. Outside such a list (a prepared item) it sees only its own writes. [message thread; allocates nothing beyond the node's property] */
    ModelProperty (ModelObject& owner,
                   const juce::Identifier& propertyName,
                   juce::UndoManager* undo,
                   T defaultVal = T(),
                   bool writeDefault = false)
        : ModelPropertySpec (owner.tree, propertyName),
          undoManager (undo),
          writeDefaultIfMissing (writeDefault),
          defaultValue (defaultVal),
          cachedValue (readOrDefault (tree.getPropertyPointer (propertyName), defaultVal)),
          heardThrough (&owner)
    {
        heardThroughLink.property = this;
        heardThroughLink.node = &tree;
        heardThroughLink.name = &name;
        owner.linkPropertyHeardThroughList (heardThroughLink);

        if (writeDefaultIfMissing && ! tree.hasProperty (name))
            tree.setProperty (name, StoredForm<T>::toVar (defaultValue), nullptr);
    }

    /** Stops listening to the node and detaches every subscribed listener. */
    ~ModelProperty() override
    {
        if (heardThrough != nullptr)
            heardThrough->unlinkPropertyHeardThroughList (heardThroughLink);
        else
            tree.removeListener (this);

        const auto toDetach = listeners;
        listeners.clear();

        for (auto* listener : toDetach)
            listener->forgetProperty (*this);
    }

    ModelProperty (const ModelProperty&) = delete;
    ModelProperty& operator= (const ModelProperty&) = delete;

    /** The override when it holds a value, else the cached value. Never touches the node.
        [message thread] */
    T get() const { return overrideValue.hasValue() ? overrideValue.getValue() : cachedValue; }

    /** set (value, nullptr). [message thread] */
    virtual ModelProperty& operator= (const T& value)
    {
        set (value, nullptr);
        return *this;
    }

    /** Writes `value`: nothing happens when it equals the cached value; otherwise the cache takes
        it and, unless an override is present, its stored form is written into the node through
        `undo` (or the property's own undo manager when `undo` is null), which tells the
        listeners. A write made while that undo manager is undoing or redoing (that is, from a
        listener reacting to undo) goes straight into the node, since the history would drop it;
        so does a write inside a scope that stops recording (ScopedUndoRecording).
        [message thread; allocates] */
    virtual void set (const T& value, juce::UndoManager* undo)
    {
        if (ModelValueEquality<T>::areEqual (value, cachedValue))
            return;

        // Copy, then move in: JUCE's copy assignment of an empty memory block copies from null.
        cachedValue = T (value);

        if (overrideValue.hasValue())
            return;

        tree.setProperty (name, StoredForm<T>::toVar (value), chooseUndoManager (undo));
    }

    /** Writes `value` as one user gesture: when it differs from the cached value, a new step named
        `stepName` begins in the property's own undo history first, so that the write never joins the
        step of an earlier edit. [message thread; allocates] */
    void setAsGesture (const T& value, const juce::String& stepName)
    {
        if (ModelValueEquality<T>::areEqual (value, get()))
            return;

        if (undoManager != nullptr)
            undoManager->beginNewTransaction (stepName);

        set (value, nullptr);
    }

    /** Brings the property back to its default through the undo manager: writes the default when
        `writeDefaultIfMissing` is set, else removes the property from the node. The cache becomes
        the default. [message thread] */
    void resetToDefault()
    {
        auto* undo = chooseUndoManager (nullptr);

        if (writeDefaultIfMissing)
            tree.setProperty (name, StoredForm<T>::toVar (defaultValue), undo);
        else
            tree.removeProperty (name, undo);

        cachedValue = T (defaultValue);
    }

    /** The value assumed while the node lacks the property. [message thread] */
    const T& getDefaultValue() const noexcept { return defaultValue; }

    /** The undo history that writes go through when `set` is given none, or null. A control that
        writes the property begins its gesture's step here. [message thread] */
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    /** Change handling: re-reads the value from the node and tells every listener, the one
        subscribed last first. A write-default property that was removed (by a caller, by undo or
        by loading) is written back first, outside the undo history. [message thread] */
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& changed) override
    {
        if (isRestoringDefault || changed != name || node != tree)
            return;

        if (writeDefaultIfMissing && ! tree.hasProperty (name))
        {
            const juce::ScopedValueSetter<bool> restoring (isRestoringDefault, true);
            tree.setProperty (name, StoredForm<T>::toVar (defaultValue), nullptr);
        }

        cachedValue = tree.hasProperty (name) ? StoredForm<T>::fromVar (tree.getProperty (name)) : defaultValue;

        callListenersLastFirst (listeners, [this] (ModelPropertyListener& listener)
                                { listener.modelPropertyChanged (*this); });
    }

private:
    friend class ModelPropertyListener;

    /** The value of a stored form, or `fallback` when there is none (one lookup, no copy). */
    static T readOrDefault (const juce::var* stored, const T& fallback)
    {
        return stored != nullptr ? StoredForm<T>::fromVar (*stored) : fallback;
    }

    juce::UndoManager* chooseUndoManager (juce::UndoManager* undo) const
    {
        return ScopedUndoRecording::forWrite (undo != nullptr ? undo : undoManager);
    }

    void addListener (ModelPropertyListener* listener) { listeners.addIfNotAlreadyThere (listener); }
    void removeListener (ModelPropertyListener* listener) { listeners.removeFirstMatchingValue (listener); }

    std::weak_ptr<const void> getLifetime() const
    {
        // Made on first request: most properties (every item of a long list) are never asked.
        if (lifetime == nullptr)
            lifetime = std::make_shared<char> (0);

        return lifetime;
    }

    juce::Array<ModelPropertyListener*> listeners;
    juce::UndoManager* undoManager;
    bool writeDefaultIfMissing;
    T defaultValue;
    T cachedValue;
    Optional<T> overrideValue;
    bool isRestoringDefault = false;
    mutable std::shared_ptr<const void> lifetime;
    ModelObject* heardThrough = nullptr;
    ModelObject::PropertyHeardThroughList heardThroughLink;
};

//==============================================================================
template <typename T>
void ModelPropertyListener::listenTo (ModelProperty<T>& property)
{
    if (isSubscribed (property))
        return;

    property.addListener (this);
    addSubscription (property, [this, &property] { property.removeListener (this); });
}

template <typename T, typename U, typename... More>
void ModelPropertyListener::listenTo (ModelProperty<T>& first, ModelProperty<U>& second, ModelProperty<More>&... more)
{
    listenTo (first);
    listenTo (second);
    (listenTo (more), ...);
}

template <typename T>
void ModelPropertyListener::listenTo (juce::NotificationType firstNotification, ModelProperty<T>& property)
{
    listenTo (property);
    deliverFirstNotification (firstNotification, property, property.getLifetime());
}
} // namespace velmora
