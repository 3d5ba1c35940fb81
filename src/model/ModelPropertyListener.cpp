/*
 * Keeps a listener's subscriptions in a map whose entries hold the call that detaches the listener
 * from a property, and delivers the first notification a subscriber asks for. Either side may go
 * first: a listener being destroyed runs the stored calls, while a property being destroyed has
 * its entries erased. A shared state block pointing back at the listener lets queued calls find
 * out whether it still exists.
 */
#include "model/ModelPropertyListener.h"

namespace velmora
{
ModelPropertyListener::ModelPropertyListener()
    : asyncState (std::make_shared<AsyncState>())
{
    asyncState->owner = this;
}

ModelPropertyListener::~ModelPropertyListener()
{
    // Dropping the state makes every queued first notification find nobody to call.
    asyncState.reset();

    // The entries move to a local first, so the member map is already empty while the unsubscribe
    // calls run.
    auto toRemove = std::move (subscriptions);
    subscriptions.clear();

    for (auto& entry : toRemove)
        if (entry.second.unsubscribe)
            entry.second.unsubscribe();
}

juce::String ModelPropertyListener::makeSubscriptionKey (const ModelPropertySpec& property)
{
    return property.getNodeType().toString() + property.getName().toString();
}

bool ModelPropertyListener::isSubscribed (const ModelPropertySpec& property) const
{
    return subscriptions.find (makeSubscriptionKey (property)) != subscriptions.end();
}

void ModelPropertyListener::addSubscription (const ModelPropertySpec& property, std::function<void()> unsubscribe)
{
    // emplace leaves an existing entry with the same key untouched, so isSubscribed has to be
    // checked first or the new unsubscribe call is lost.
    subscriptions.emplace (makeSubscriptionKey (property), Subscription { &property, std::move (unsubscribe) });
}

void ModelPropertyListener::deliverFirstNotification (juce::NotificationType type,
                                                      ModelPropertySpec& property,
                                                      std::weak_ptr<const void> propertyLifetime)
{
    switch (type)
    {
        case juce::sendNotification:
        case juce::sendNotificationSync:
            modelPropertyChanged (property);
            break;

        case juce::sendNotificationAsync:
        {
            // The queued call holds only weak references, so it keeps neither side alive; the raw
            // property pointer is used only after both checks pass.
            std::weak_ptr<AsyncState> weakState = asyncState;
            auto* spec = &property;

            // The call is dropped when the listener or the property is gone by the time it runs.
            juce::MessageManager::callAsync ([weakState, spec, propertyLifetime]
            {
                const auto state = weakState.lock();

                if (state == nullptr || propertyLifetime.expired())
                    return;

                state->owner->modelPropertyChanged (*spec);
            });
            break;
        }

        case juce::dontSendNotification:
        default:
            break;
    }
}

void ModelPropertyListener::forgetProperty (const ModelPropertySpec& property)
{
    for (auto it = subscriptions.begin(); it != subscriptions.end();)
    {
        // Matches by address, since properties on different nodes of one type share a key. Erasing
        // discards the stored call without running it.
        if (it->second.property == &property)
            it = subscriptions.erase (it);
        else
            ++it;
    }
}
} // namespace velmora
