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
    disposition is restored by the destructor. One watcher at a time per process.

    The message thread can be wedged (blocked in a call that never returns), or the quit can wait
    for work that takes long (a big save): a watcher made with a time limit ends the process
    itself, with status 143 (killed by SIGTERM), when it has not ended within that many
    milliseconds of the first SIGTERM, whatever state its quit is in. The limit outlives the
    watcher: the shutdown that destroys it is bounded too. */
class TerminationSignalWatcher
{
public:
    /** Installs the handler; `onTerminationRequested` runs on the message thread for each SIGTERM
        (the application passes its systemRequestedQuit). With `endProcessAfterMs` not below 0 the
        first SIGTERM also starts a thread that ends the process after that many milliseconds
        unless it has ended by then.
        When another watcher exists or the pipe cannot be made, nothing is installed (see
        isInstalled). [message thread] Allocates. */
    explicit TerminationSignalWatcher (std::function<void()> onTerminationRequested, int endProcessAfterMs = -1);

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
    const int endProcessAfterMs;
    bool backstopStarted = false;
    std::thread thread;
    int pipeFds[2] { -1, -1 };
    bool installed = false;
};
} // namespace velmora::Lirado
