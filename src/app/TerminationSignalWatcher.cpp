#include "app/TerminationSignalWatcher.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace velmora::Lirado
{
namespace
{
constexpr char signalByte = 'T';
constexpr char stopByte = 'S';

// Read by the signal handler, so a plain lock-free atomic.
std::atomic<int> signalPipeWriteFd { -1 };
static_assert (std::atomic<int>::is_always_lock_free);

struct sigaction previousAction {};

/** Ends the process `afterMs` milliseconds from now, unless it has ended by then. Detached: the
    quit that the signal began destroys the watcher early in its shutdown, and the deadline holds
    through the rest of it (a save still being written gets the time that is left; its temporary
    file is left beside the stored one, which stays as it was). The process's end takes the thread
    along. */
void startBackstop (int afterMs)
{
    std::thread ([afterMs]
                 {
                     std::this_thread::sleep_for (std::chrono::milliseconds (afterMs));

                     static constexpr char note[] = "SIGTERM was not handled in time: the program did not end within its limit; ending now\n";
                     [[maybe_unused]] const auto written = ::write (STDERR_FILENO, note, sizeof (note) - 1);
                     std::_Exit (128 + SIGTERM);
                 })
        .detach();
}

extern "C" void writeTerminationByte (int)
{
    const int savedErrno = errno;
    const int fd = signalPipeWriteFd.load();
    if (fd >= 0)
    {
        // A full pipe already holds a pending request; losing this byte loses nothing.
        [[maybe_unused]] const auto written = ::write (fd, &signalByte, 1);
    }
    errno = savedErrno;
}
} // namespace

/** The callback and whether one is already queued; touched only on the message thread, except
    `pending`, which the watcher thread sets. */
struct TerminationSignalWatcher::Delivery
{
    std::function<void()> callback;
    bool active = true;
    std::atomic<bool> pending { false };
};

TerminationSignalWatcher::TerminationSignalWatcher (std::function<void()> onTerminationRequested, int endAfterMs)
    : delivery (std::make_shared<Delivery>()),
      endProcessAfterMs (endAfterMs)
{
    delivery->callback = std::move (onTerminationRequested);

    if (signalPipeWriteFd.load() >= 0 || ::pipe2 (pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }

    signalPipeWriteFd = pipeFds[1];

    struct sigaction action {};
    action.sa_handler = writeTerminationByte;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    if (::sigaction (SIGTERM, &action, &previousAction) != 0)
    {
        signalPipeWriteFd = -1;
        ::close (pipeFds[0]);
        ::close (pipeFds[1]);
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }

    installed = true;
    thread = std::thread ([this] { run(); });
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    delivery->active = false;

    if (! installed)
        return;

    ::sigaction (SIGTERM, &previousAction, nullptr);

    while (::write (pipeFds[1], &stopByte, 1) < 0 && errno == EINTR) {}
    thread.join();

    signalPipeWriteFd = -1;
    ::close (pipeFds[0]);
    ::close (pipeFds[1]);
}

void TerminationSignalWatcher::run()
{
    for (;;)
    {
        pollfd readable { pipeFds[0], POLLIN, 0 };
        if (::poll (&readable, 1, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }

        char bytes[64];
        const auto count = ::read (pipeFds[0], bytes, sizeof (bytes));
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count <= 0)
            return;

        bool terminationRequested = false;
        for (ssize_t i = 0; i < count; ++i)
        {
            if (bytes[i] == stopByte)
                return;
            terminationRequested = terminationRequested || bytes[i] == signalByte;
        }

        if (terminationRequested && endProcessAfterMs >= 0 && ! backstopStarted)
        {
            backstopStarted = true;
            startBackstop (endProcessAfterMs);
        }

        if (terminationRequested && ! delivery->pending.exchange (true))
        {
            const bool posted = juce::MessageManager::callAsync ([target = delivery] {
                target->pending = false;
                if (target->active && target->callback)
                    target->callback();
            });

            if (! posted)
                delivery->pending = false;
        }
    }
}
} // namespace velmora::Lirado
