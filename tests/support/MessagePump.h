#pragma once

#include <functional>

namespace juce
{
class Component;
}

namespace lirado::test
{
/** Runs the message loop of the calling (message) thread until `isDone` returns true or
    `timeoutMs` milliseconds have passed. Returns the last result of `isDone`.
    [message thread] Needs a running JUCE initialiser (the GUI test main provides one). */
bool pumpMessagesUntil (const std::function<bool()>& isDone, int timeoutMs = 5000);

/** Runs the message loop for `durationMs` milliseconds, delivering what is due. [message thread] */
void pumpMessagesFor (int durationMs);

/** Brings a top-level window to the front and runs the message loop until it shows and its peer has
    the keyboard focus (asking again while it has not), for at most `timeoutMs`. Returns whether it got
    the focus. [message thread] */
bool bringToFrontWithFocus (juce::Component& window, int timeoutMs = 5000);

/** Runs the message loop until `component` (or, with `orChild`, one of its children) has the keyboard
    focus, for at most `timeoutMs`. Without a window manager the server's focus-in event for a window
    can arrive long after the window was focused, and on it JUCE hands the keyboard focus to the
    window itself, away from the component that had just taken it: when the focus sits on the window
    itself after a second, the component asks for it again. Returns whether it got it. [message thread] */
bool waitForKeyboardFocus (juce::Component& component, bool orChild, int timeoutMs = 20000);
} // namespace lirado::test
