#pragma once

#include <juce_core/juce_core.h>

namespace velmora::detail
{
/** Calls `call (listener)` for every listener of `listeners`, from the last added to the first.
    The index is clamped to the array's current size before each call, so a listener may remove
    itself (or others) while it is being called. [message thread] Allocates nothing. */
template <typename Listener, typename Call>
void callGestureListenersLastFirst (const juce::Array<Listener*>& listeners, Call&& call)
{
    for (int i = listeners.size(); --i >= 0;)
    {
        i = juce::jmin (i, listeners.size() - 1);

        if (i < 0)
            break;

        if (auto* listener = listeners.getUnchecked (i))
            call (*listener);
    }
}

/** Appends `listener` unless it is null or already present. [message thread] May allocate. */
template <typename Listener>
void addGestureListener (juce::Array<Listener*>& listeners, Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}
} // namespace velmora::detail
