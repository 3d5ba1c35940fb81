#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmora::Sondex::Test
{

/** Runs the built Sondex as a child process, the way a caller outside this test would see it: separate
    exit status and signal, and standard output and error either captured separately or left on one
    pipe that nobody reads (as Lirado does). Every wait is bounded. Not copyable. [test thread] */
class SondexProcess
{
public:
    /** How the child's standard output and standard error are connected. */
    enum class Output
    {
        captured,  ///< two pipes, read into standardOutput() and standardError() while waiting
        unreadPipe ///< both on one pipe that stays open and is never read
    };

    /** Starts Sondex with `arguments` (without the program name) in `workingDirectory` (empty: ours).
        Throws std::runtime_error when the process cannot be started. Allocates. */
    SondexProcess (const std::vector<std::string>& arguments, Output output,
                   const std::filesystem::path& workingDirectory = {});

    /** Kills the child if it still runs, and reaps it. */
    ~SondexProcess();

    SondexProcess (const SondexProcess&) = delete;
    SondexProcess& operator= (const SondexProcess&) = delete;

    /** Reads captured output until `condition` holds or `bound` has passed.
        @returns whether the condition held. */
    bool waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds bound);

    /** Waits at most `bound` for the child to end (reading captured output meanwhile); once it has
        ended, also reads what was left in the pipes. @returns true when the child has ended. */
    bool waitForExit (std::chrono::milliseconds bound);

    /** Sends SIGKILL to a child that still runs. */
    void kill();

    /** True once the child has ended and was reaped. */
    bool hasEnded() const { return ended; }

    /** True when the child ended through exit() or a return from main. Only valid once ended. */
    bool exitedNormally() const;

    /** The exit code of a child that exited normally, otherwise -1. */
    int exitCode() const;

    /** The signal that ended the child, otherwise 0. */
    int terminatingSignal() const;

    /** What the child wrote to its standard output so far (captured mode only). */
    const std::string& standardOutput() const { return outputText; }

    /** What the child wrote to its standard error so far (captured mode only). */
    const std::string& standardError() const { return errorText; }

    /** A short description of how the child ended, for failure messages. */
    std::string describeEnding() const;

private:
    void readAvailable (int& descriptor, std::string& destination);
    void reap();

    int processId = -1;
    int processHandle = -1; // pidfd: becomes readable when the child ends
    int outputPipe = -1;
    int errorPipe = -1;
    int unreadPipe = -1;
    bool ended = false;
    int waitStatus = 0;
    std::string outputText, errorText;
};

/** Runs Sondex with `arguments`, captures its output and waits at most `bound` for it to end; kills it if
    it has not. Allocates. */
struct SondexRun
{
    bool ended = false;
    bool exitedNormally = false;
    int exitCode = -1;
    int terminatingSignal = 0;
    std::string standardOutput, standardError;

    static SondexRun run (const std::vector<std::string>& arguments,
                          std::chrono::milliseconds bound = std::chrono::seconds (30),
                          const std::filesystem::path& workingDirectory = {});
};

} // namespace velmora::Sondex::Test
