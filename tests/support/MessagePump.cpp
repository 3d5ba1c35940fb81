/*
 * Runs the JUCE message loop from the calling thread so that a test can wait for something to come
 * true. The waits for focus and pointer are conditions handed to pumpMessagesUntil, which looks at
 * the condition, dispatches messages for a short slice and looks again. The conditions therefore
 * run between dispatches on the message thread, and they act as well as look: each repeats its
 * request while the answer is still no.
 */
#include "MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lirado::test
{
bool pumpMessagesUntil (const std::function<bool()>& isDone, int timeoutMs)
{
    auto* messageManager = juce::MessageManager::getInstance();
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! isDone())
    {
        // With 300 ms left the slice is 10 ms; with 0.4 ms left the cast gives 0, which is raised
        // to 1 so that the loop still runs.
        const auto remaining = deadline - juce::Time::getMillisecondCounterHiRes();
        // One last look, so that a message handled in the final slice still counts.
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
bool bringToFrontWithFocus (juce::Component& window, int timeoutMs)
{
    window.toFront (true);
    return pumpMessagesUntil ([&window] {
        auto* peer = window.getPeer();

        // A window without a peer is not on the desktop yet, so there is nothing to focus and the
        // wait goes on.
        if (peer == nullptr || ! window.isShowing())
            return false;

        if (! peer->isFocused())
            window.toFront (true);

        return peer->isFocused();
    }, timeoutMs);
}

bool waitForKeyboardFocus (juce::Component& component, bool orChild, int timeoutMs)
{
    // Counting starts at the call, so the first repeated request comes after more than a second,
    // and later ones are as far apart.
    auto askedAt = juce::Time::getMillisecondCounterHiRes();
    return pumpMessagesUntil ([&] {
        if (component.hasKeyboardFocus (orChild))
            return true;

        auto* window = component.getTopLevelComponent();
        auto* peer = component.getPeer();
        const auto now = juce::Time::getMillisecondCounterHiRes();
        // The focus is taken only from the window itself; when another component holds it, it
        // stays there.
        if (peer != nullptr && peer->isFocused() && window->hasKeyboardFocus (false) && now - askedAt > 1000)
        {
            askedAt = now;
            component.grabKeyboardFocus();
        }
        return false;
    }, timeoutMs);
}

bool movePointerTo (juce::Point<int> screenPosition, int timeoutMs)
{
    const auto serverHasIt = [screenPosition] {
        juce::Desktop::setMousePosition (screenPosition);
        return juce::Desktop::getMousePosition() == screenPosition;
    };

    if (! pumpMessagesUntil (serverHasIt, timeoutMs))
        return false;

    // With no JUCE window at the point there is nobody to tell, and the move still counts as done.
    auto* window = juce::Desktop::getInstance().findComponentAt (screenPosition);
    auto* peer = window != nullptr ? window->getPeer() : nullptr;

    if (peer != nullptr)
    {
        // A null source component means that the point is given in screen coordinates.
        const auto inPeer = peer->getComponent().getLocalPoint (nullptr, screenPosition).toFloat();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer,
                                juce::ModifierKeys::currentModifiers.withoutMouseButtons(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    return true;
}
} // namespace lirado::test
