/*
 * Starts one child process, waits for it with a time limit and makes sure it is reaped. start()
 * builds the argument vector, spawns the child with clean signals and descriptors, and then holds
 * its pid and, where the kernel offers one, a pidfd. waitForExit() sleeps on that pidfd, or in
 * short naps without it, but only reapIfEnded() decides that the child is gone, by setting
 * `ended`. killAndReap() combines these parts and also runs from the destructor.
 */
#include "engine/ScannerChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

extern char** environ;

namespace velmora
{
namespace
{
// Reaping a killed child takes microseconds; one stuck in the kernel may take longer, and then we stop
// waiting rather than hold up the scan.
constexpr int reapAfterKillTimeoutMs = 5000;

// Without a pidfd, waiting is a poll of the child's state at this interval.
constexpr int fallbackPollIntervalMs = 5;

/** Spawn attributes that give the child default signal handling and an empty signal mask, whatever the
    starting thread had. */
class SpawnAttributes
{
public:
    // Blocked and ignored signals survive an exec, so without this a child could inherit a blocked
    // SIGTERM or an ignored SIGPIPE.
    SpawnAttributes()
    {
        posix_spawnattr_init (&attributes);

        sigset_t noSignals;
        sigemptyset (&noSignals);
        posix_spawnattr_setsigmask (&attributes, &noSignals);

        sigset_t defaultSignals;
        sigemptyset (&defaultSignals);
        sigaddset (&defaultSignals, SIGPIPE);
        sigaddset (&defaultSignals, SIGINT);
        sigaddset (&defaultSignals, SIGTERM);
        posix_spawnattr_setsigdefault (&attributes, &defaultSignals);

        // The mask and the default set take effect only through these flags.
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    ~SpawnAttributes() { posix_spawnattr_destroy (&attributes); }

    SpawnAttributes (const SpawnAttributes&) = delete;
    SpawnAttributes& operator= (const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const noexcept { return &attributes; }

private:
    posix_spawnattr_t attributes;
};

/** File actions that put standard input, output and error on /dev/null and close everything else. */
class SpawnFileActions
{
public:
    SpawnFileActions()
    {
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The actions run in the order they were added, so this closes 3 and up once 0, 1 and 2
        // are in place.
        posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);
    }

    ~SpawnFileActions() { posix_spawn_file_actions_destroy (&actions); }

    SpawnFileActions (const SpawnFileActions&) = delete;
    SpawnFileActions& operator= (const SpawnFileActions&) = delete;

    const posix_spawn_file_actions_t* get() const noexcept { return &actions; }

private:
    posix_spawn_file_actions_t actions;
};

} // namespace

ScannerChildProcess::~ScannerChildProcess()
{
    // Must come before the close, because the wait inside polls processHandle.
    killAndReap();

    if (processHandle >= 0)
        ::close (processHandle);
}

bool ScannerChildProcess::start (const juce::StringArray& arguments)
{
    jassert (processId < 0);

    if (arguments.isEmpty() || processId > 0)
        return false;

    // Filled completely before any pointer is taken: growing the vector moves the strings, and a
    // short string keeps its characters inside itself.
    std::vector<std::string> argumentStore;

    for (const auto& argument : arguments)
        argumentStore.emplace_back (argument.toStdString());

    std::vector<char*> argumentVector;

    for (auto& argument : argumentStore)
        argumentVector.push_back (argument.data());

    argumentVector.push_back (nullptr);

    const SpawnAttributes attributes;
    const SpawnFileActions fileActions;
    pid_t child = -1;

    // Returns an error number rather than setting errno. On failure processId stays -1, so
    // waitForExit() returns true at once.
    if (::posix_spawn (&child, argumentVector[0], fileActions.get(), attributes.get(), argumentVector.data(),
                       environ)
        != 0)
        return false;

    processId = child;
    processHandle = (int) ::syscall (SYS_pidfd_open, child, 0);
    return true;
}

bool ScannerChildProcess::reapIfEnded()
{
    if (processId <= 0 || ended)
        return true;

    // The exit status is dropped; callers learn that the child ended, not how.
    int status = 0;
    pid_t result;

    do
        result = ::waitpid (processId, &status, WNOHANG);
    while (result < 0 && errno == EINTR);

    // ECHILD: someone else reaped it; either way it is gone.
    if (result == processId || result < 0)
        ended = true;

    return ended;
}

bool ScannerChildProcess::waitForExit (int timeoutMs)
{
    if (reapIfEnded())
        return true;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, timeoutMs);

    for (;;)
    {
        // Rounded up, so that 0.4 ms left becomes a 1 ms wait and not a busy loop of zero waits.
        const auto remainingMs = (int) std::ceil (deadline - juce::Time::getMillisecondCounterHiRes());

        if (processHandle >= 0)
        {
            pollfd watched { processHandle, POLLIN, 0 };
            const int polled = ::poll (&watched, 1, juce::jmax (0, remainingMs));

            // A poll that fails for good gives up the pidfd, and the next round naps instead.
            // EINTR just loops with the time left.
            if (polled < 0 && errno != EINTR)
            {
                ::close (processHandle);
                processHandle = -1;
            }
        }
        else if (remainingMs > 0)
        {
            juce::Thread::sleep (juce::jmin (remainingMs, fallbackPollIntervalMs));
        }

        // Checked before the timeout, so a child that ends right at the deadline still counts as
        // ended.
        if (reapIfEnded())
            return true;

        if (remainingMs <= 0)
            return false;
    }
}

void ScannerChildProcess::killAndReap()
{
    // A child not yet reaped keeps its pid, so the signal below cannot reach a stranger that was
    // given the same number.
    if (! isRunning() || reapIfEnded())
        return;

    ::kill (processId, SIGKILL);
    waitForExit (reapAfterKillTimeoutMs);
}

} // namespace velmora
