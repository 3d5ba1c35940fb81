#pragma once

#include <functional>
#include <stdexcept>

namespace velmora
{
/** Thrown by callOnMessageThreadAndWait when the message thread can no longer run the function: the
    message loop has been asked to stop before the function could be posted, or the message manager
    went away with the function still queued. The function has not run. */
class MessageThreadUnavailable : public std::runtime_error
{
public:
    MessageThreadUnavailable();
};

/** Runs `function` on the message thread and returns once it has run.

    On the message thread it calls `function` directly and posts nothing. On any other thread it posts
    the call with juce::MessageManager::callAsync and blocks, without a time-out, until the message
    thread has run it; the function may therefore use the caller's locals.

    An exception thrown by `function` never reaches the message loop: it is caught there and thrown
    again on the calling thread once the caller is released (on the message thread it simply
    propagates). When the message thread cannot run the function any more (see
    MessageThreadUnavailable), the caller is released with that exception instead of waiting forever.

    [any thread] Allocates (the posted message) when called off the message thread. */
void callOnMessageThreadAndWait (const std::function<void()>& function);
} // namespace velmora
