#include "kit/MessageThread.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace velmora
{
namespace
{
/** One posted call. The caller's function is reached through a pointer: the caller stays blocked
    until the call has finished or has been abandoned, and an abandoned call never touches it. */
struct PendingCall
{
    enum class State
    {
        queued,
        running,
        finished,
        abandoned
    };

    explicit PendingCall (const std::function<void()>& f) : function (&f) {}

    std::mutex mutex;
    std::condition_variable changed;
    const std::function<void()>* function;
    State state = State::queued;
    std::exception_ptr error;
};

/** Travels inside the posted message. When JUCE deletes the message without running it (the message
    manager is shut down with the message still queued), the call is abandoned, so that a blocked
    worker cannot keep the process from ending. */
struct DiscardGuard
{
    explicit DiscardGuard (std::shared_ptr<PendingCall> c) : call (std::move (c)) {}

    ~DiscardGuard()
    {
        {
            const std::lock_guard lock (call->mutex);
            if (call->state != PendingCall::State::queued)
                return;
            call->state = PendingCall::State::abandoned;
        }
        call->changed.notify_all();
    }

    DiscardGuard (const DiscardGuard&) = delete;
    DiscardGuard& operator= (const DiscardGuard&) = delete;

    std::shared_ptr<PendingCall> call;
};

/** The posted part: runs on the message thread and always ends the caller's wait, also when the
    function throws. */
void runPendingCall (PendingCall& call)
{
    {
        const std::lock_guard lock (call.mutex);
        if (call.state != PendingCall::State::queued)
            return;
        call.state = PendingCall::State::running;
    }

    std::exception_ptr error;

    try
    {
        (*call.function)();
    }
    catch (...)
    {
        // Thrown into the message loop, the exception would end the program; the caller gets it.
        error = std::current_exception();
    }

    {
        const std::lock_guard lock (call.mutex);
        call.error = error;
        call.state = PendingCall::State::finished;
    }
    call.changed.notify_all();
}
} // namespace

MessageThreadUnavailable::MessageThreadUnavailable()
    : std::runtime_error ("The message thread no longer runs posted functions")
{
}

void callOnMessageThreadAndWait (const std::function<void()>& function)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        function();
        return;
    }

    auto call = std::make_shared<PendingCall> (function);
    auto guard = std::make_shared<DiscardGuard> (call);

    if (! juce::MessageManager::callAsync ([g = std::move (guard)] { runPendingCall (*g->call); }))
        throw MessageThreadUnavailable();

    std::exception_ptr error;
    bool abandoned = false;
    {
        std::unique_lock lock (call->mutex);
        call->changed.wait (lock, [&call] {
            return call->state == PendingCall::State::finished || call->state == PendingCall::State::abandoned;
        });
        abandoned = call->state == PendingCall::State::abandoned;
        error = call->error;
    }

    if (abandoned)
        throw MessageThreadUnavailable();

    if (error != nullptr)
        std::rethrow_exception (error);
}
} // namespace velmora
