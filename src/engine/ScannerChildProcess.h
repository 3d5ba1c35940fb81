#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace velmora
{
/** One run of a console program that the plug-in scanner starts, on Linux.

    The program is started directly from an argument vector (no shell, no search of PATH), with standard
    input, output and error on /dev/null and no other descriptor of ours inherited, so a child that
    writes much can never block on a pipe that nobody reads. A child that still runs when this object is
    destroyed is killed and reaped: a hung plug-in never outlives the scan that started it.
    Not copyable. [any one thread at a time] */
class ScannerChildProcess
{
public:
    ScannerChildProcess() = default;

    /** Kills the child if it still runs and reaps it (see killAndReap). */
    ~ScannerChildProcess();

    ScannerChildProcess (const ScannerChildProcess&) = delete;
    ScannerChildProcess& operator= (const ScannerChildProcess&) = delete;

    /** Starts `arguments[0]` (a full path) with `arguments` as its argument vector. Call once.
        @returns false when the program could not be started (missing, not executable). Allocates. */
    bool start (const juce::StringArray& arguments);

    /** Waits at most `timeoutMs` milliseconds for the child to end and reaps it when it has.
        @returns true when the child has ended or was never started. Blocks the calling thread. */
    bool waitForExit (int timeoutMs);

    /** True while a started child has not been reaped. */
    bool isRunning() const noexcept { return processId > 0 && ! ended; }

    /** Sends SIGKILL to a child that still runs and waits a bounded time (5 s) to reap it. */
    void killAndReap();

private:
    bool reapIfEnded();

    pid_t processId = -1;
    int processHandle = -1; // pidfd, readable once the child has ended; -1 where the kernel has none
    bool ended = false;
};

} // namespace velmora
