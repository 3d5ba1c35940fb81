#pragma once

#include <juce_core/juce_core.h>

namespace velmora::Lirado
{
/** The list of a controller's own listeners: non-owning, ordered, each listener at most once.
    Notifications reach the last registered first. A listener may add or remove listeners (itself
    included) while it is being told: one removed before its turn is not told, none is told twice,
    and one added during the walk is told from the next notification on. [message thread] */
template <typename ListenerType>
class ControllerListenerList
{
public:
    /** Appends `listener`; ignores null and a listener already in the list. */
    void add (ListenerType* listener)
    {
        if (listener != nullptr)
            listeners.addIfNotAlreadyThere (listener);
    }

    /** Removes `listener`; ignores one that is not in the list. */
    void remove (ListenerType* listener) { listeners.removeFirstMatchingValue (listener); }

    /** True when `listener` is in the list. */
    bool contains (ListenerType* listener) const { return listeners.contains (listener); }

    /** The number of listeners. */
    int size() const noexcept { return listeners.size(); }

    /** Calls `callback (listener)` for each listener, the last registered first. [allocates] */
    template <typename Callback>
    void call (Callback&& callback)
    {
        // The walk goes over a copy, and each listener is looked up again before its turn: the list
        // may change under the callbacks.
        const auto snapshot = listeners;

        for (int i = snapshot.size(); --i >= 0;)
        {
            auto* listener = snapshot.getUnchecked (i);

            if (listeners.contains (listener))
                callback (*listener);
        }
    }

private:
    juce::Array<ListenerType*> listeners;
};
} // namespace velmora::Lirado
