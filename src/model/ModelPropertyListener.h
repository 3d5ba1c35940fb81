#pragma once

#include "model/ModelPropertySpec.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>

namespace velmora
{
template <typename T>
class ModelProperty;

/** Base of every object that reacts to changes of model properties. It subscribes to properties
    with listenTo and unsubscribes from all of them when destroyed. A property destroyed first
    detaches its listeners, and pending asynchronous first notifications are cancelled when either
    side goes away, so the order of destruction does not matter. [message thread] */
class ModelPropertyListener
{
public:
    ModelPropertyListener();

    /** Unsubscribes from every subscribed property and cancels pending notifications. */
    virtual ~ModelPropertyListener();

    ModelPropertyListener (const ModelPropertyListener&) = delete;
    ModelPropertyListener& operator= (const ModelPropertyListener&) = delete;

    /** Called once for every change of a subscribed property (also when the change only restores
        its default), with the property's identity. [message thread] */
    virtual void modelPropertyChanged (ModelPropertySpec& property) = 0;

    /** Subscribes to `property` once. Subscriptions are keyed by the node type and the property
        name: a second subscription to the same property, or to the property of the same name on
        another node of the same type, is ignored. [message thread; allocates] */
    template <typename T>
    void listenTo (ModelProperty<T>& property);

    /** Subscribes to each property in turn, as the single form does. [message thread; allocates] */
    template <typename T, typename U, typename... More>
    void listenTo (ModelProperty<T>& first, ModelProperty<U>& second, ModelProperty<More>&... more);

    /** Subscribes to `property` once, then (also when it was already subscribed) delivers a first
        notification: none for dontSendNotification, at once for sendNotification and
        sendNotificationSync, through the message queue for sendNotificationAsync.
        [message thread; allocates] */
    template <typename T>
    void listenTo (juce::NotificationType firstNotification, ModelProperty<T>& property);

private:
    template <typename T>
    friend class ModelProperty;

    struct Subscription
    {
        const ModelPropertySpec* property = nullptr;
        std::function<void()> unsubscribe;
    };

    struct AsyncState
    {
        ModelPropertyListener* owner = nullptr;
    };

    static juce::String makeSubscriptionKey (const ModelPropertySpec& property);
    bool isSubscribed (const ModelPropertySpec& property) const;
    void addSubscription (const ModelPropertySpec& property, std::function<void()> unsubscribe);
    void deliverFirstNotification (juce::NotificationType type,
                                   ModelPropertySpec& property,
                                   std::weak_ptr<const void> propertyLifetime);

    /** Called by a property that is being destroyed: forgets it without calling back into it. */
    void forgetProperty (const ModelPropertySpec& property);

    std::map<juce::String, Subscription> subscriptions;
    std::shared_ptr<AsyncState> asyncState;
};
} // namespace velmora

#include "model/ModelProperty.h"
