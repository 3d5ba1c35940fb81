#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{
/** Calls `call (listener)` on every listener of `listeners`, the last registered first. The round
    works on a snapshot and skips any listener that is no longer registered when its turn comes,
    so a listener may remove itself or others during its call; listeners added during the round
    are not called in it, and nobody is called twice. [message thread; allocates the snapshot] */
template <typename Listener, typename Call>
void callListenersLastFirst (const juce::Array<Listener*>& listeners, Call&& call)
{
    if (listeners.isEmpty())
        return;

    const auto snapshot = listeners;

    for (int i = snapshot.size(); --i >= 0;)
    {
        auto* listener = snapshot.getUnchecked (i);

        if (listeners.contains (listener))
            call (*listener);
    }
}
} // namespace velmora
