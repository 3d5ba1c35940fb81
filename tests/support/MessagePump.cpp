#include "MessagePump.h"

#include <juce_events/juce_events.h>

namespace lirado::test
{
bool pumpMessagesUntil (const std::function<bool()>& isDone, int timeoutMs)
{
    auto* messageManager = juce::MessageManager::getInstance();
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! isDone())
    {
        const auto remaining = deadline - juce::Time::getMillisecondCounterHiRes();
        if (remaining <= 0)
            return isDone();
        // Short slices so that the condition is looked at soon after the message that satisfies it.
        messageManager->runDispatchLoopUntil (juce::jmin (10, juce::jmax (1, static_cast<int> (remaining))));
    }
    return true;
}

void pumpMessagesFor (int durationMs)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (durationMs);
}
} // namespace lirado::test
