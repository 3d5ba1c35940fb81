#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace velmora::Lirado
{
/** Turns SIGTERM (the session ending, `kill`, a service manager) into a call on the message thread,
    so that the program can quit in its ordinary way instead of being cut off.

    The signal handler only writes one byte into a pipe (the self-pipe pattern: it is the one
    async-signal-safe thing it does); a thread of this watcher waits on the pipe and posts the
    callback with juce::MessageManager::callAsync. Signals that arrive while a callback is still
    pending are folded into it. The handler is installed by the constructor and the previous
    disposition is restored by the destructor. One watcher at a time per process. */
class TerminationSignalWatcher
{
public:
    /** Installs the handler; `onTerminationRequested` runs on the message thread for each SIGTERM
        (the application passes its systemRequestedQuit). When another watcher exists or the pipe
        cannot be made, nothing is installed (see isInstalled). [message thread] Allocates. */
    explicit TerminationSignalWatcher (std::function<void()> onTerminationRequested);

    /** Restores the previous SIGTERM disposition and ends the thread; no callback runs afterwards.
        [message thread] */
    ~TerminationSignalWatcher();

    TerminationSignalWatcher (const TerminationSignalWatcher&) = delete;
    TerminationSignalWatcher& operator= (const TerminationSignalWatcher&) = delete;

    /** True when the handler is in place. [any thread] */
    bool isInstalled() const noexcept { return installed; }

private:
    struct Delivery;

    void run();

    std::shared_ptr<Delivery> delivery;
    std::thread thread;
    int pipeFds[2] { -1, -1 };
    bool installed = false;
};
} // namespace velmora::Lirado
