#pragma once

#include <functional>

namespace lirado::test
{
/** Runs the message loop of the calling (message) thread until `isDone` returns true or
    `timeoutMs` milliseconds have passed. Returns the last result of `isDone`.
    [message thread] Needs a running JUCE initialiser (the GUI test main provides one). */
bool pumpMessagesUntil (const std::function<bool()>& isDone, int timeoutMs = 5000);

/** Runs the message loop for `durationMs` milliseconds, delivering what is due. [message thread] */
void pumpMessagesFor (int durationMs);
} // namespace lirado::test
