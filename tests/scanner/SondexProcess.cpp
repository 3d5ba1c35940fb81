/*
 * Runs the Sondex executable as a child process and follows it through one poll loop. waitUntil
 * watches the child's pidfd and the captured pipes: a readable pidfd leads to reap, which stores
 * the wait status, and a readable pipe to readAvailable, which collects text or closes the pipe at
 * its end. A descriptor of -1 is closed or unused and drops out of the loop. The exit queries read
 * the stored status, so they return their defaults until the child was reaped.
 */
#include "SondexProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmora::Sondex::Test
{

namespace
{

void closeDescriptor (int& descriptor)
{
    if (descriptor >= 0)
        ::close (descriptor);

    descriptor = -1;
}

std::runtime_error systemError (const std::string& what)
{
    return std::runtime_error (what + ": " + std::strerror (errno));
}

} // namespace

SondexProcess::SondexProcess (const std::vector<std::string>& arguments, Output output,
                              const std::filesystem::path& workingDirectory)
{
    int outputEnds[2] = { -1, -1 };
    int errorEnds[2] = { -1, -1 };

    // O_CLOEXEC keeps the original pipe ends out of the child; the copies that dup2 makes on
    // descriptors 1 and 2 do not carry the flag and stay open there.
    if (::pipe2 (outputEnds, O_CLOEXEC) != 0)
        throw systemError ("pipe2");

    if (output == Output::captured && ::pipe2 (errorEnds, O_CLOEXEC) != 0)
        throw systemError ("pipe2");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, outputEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, output == Output::captured ? errorEnds[1] : outputEnds[1],
                                      STDERR_FILENO);

    if (! workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np (&actions, workingDirectory.c_str());

    std::vector<std::string> argumentStore { SONDEX_EXECUTABLE };
    argumentStore.insert (argumentStore.end(), arguments.begin(), arguments.end());

    std::vector<char*> argv;

    for (auto& argument : argumentStore)
        argv.push_back (argument.data());

    argv.push_back (nullptr);

    pid_t child = -1;
    const int spawnResult = ::posix_spawn (&child, SONDEX_EXECUTABLE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    ::close (outputEnds[1]);

    if (errorEnds[1] >= 0)
        ::close (errorEnds[1]);

    if (output == Output::captured)
    {
        outputPipe = outputEnds[0];
        errorPipe = errorEnds[0];
    }
    else
    {
        unreadPipe = outputEnds[0];
    }

    // A throwing constructor gets no destructor call, so the read ends are closed here.
    // posix_spawn returns its error code instead of setting errno, hence the assignment before
    // systemError.
    if (spawnResult != 0)
    {
        closeDescriptor (outputPipe);
        closeDescriptor (errorPipe);
        closeDescriptor (unreadPipe);
        errno = spawnResult;
        throw systemError ("posix_spawn " SONDEX_EXECUTABLE);
    }

    processId = child;
    processHandle = (int) ::syscall (SYS_pidfd_open, child, 0);

    if (processHandle < 0)
    {
        ::kill (child, SIGKILL);
        reap();
        throw systemError ("pidfd_open");
    }
}

SondexProcess::~SondexProcess()
{
    // reap blocks without a bound, so the kill has to come first.
    kill();
    reap();
    closeDescriptor (processHandle);
    closeDescriptor (outputPipe);
    closeDescriptor (errorPipe);
    closeDescriptor (unreadPipe);
}

bool SondexProcess::waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;

    while (! condition())
    {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds> (
            deadline - std::chrono::steady_clock::now());

        if (remaining.count() <= 0)
            return false;

        pollfd watched[3] = {};
        nfds_t count = 0;
        int* sources[3] = {};
        std::string* destinations[3] = {};

        const auto watch = [&] (int& descriptor, std::string* destination)
        {
            if (descriptor < 0)
                return;

            watched[count] = { descriptor, POLLIN, 0 };
            sources[count] = &descriptor;
            destinations[count] = destination;
            ++count;
        };

        // A pidfd stays readable after the exit; watching it further would make each poll return
        // at once.
        if (! ended)
            watch (processHandle, nullptr);

        watch (outputPipe, &outputText);
        watch (errorPipe, &errorText);

        // The child is reaped and both pipes are closed, so no further event can come: the
        // condition gets a last check instead of sleeping out the bound.
        if (count == 0)
            return condition();

        // An interrupted poll leaves revents at zero, so the loop below does nothing and the next
        // round starts with a fresh remaining time.
        if (::poll (watched, count, (int) remaining.count()) < 0 && errno != EINTR)
            throw systemError ("poll");

        for (nfds_t i = 0; i < count; ++i)
        {
            if (watched[i].revents == 0)
                continue;

            if (destinations[i] == nullptr)
                reap();
            else
                readAvailable (*sources[i], *destinations[i]);
        }
    }

    return true;
}

// A process started by the child can hold a pipe open beyond the child's own end; the last term
// still reports the exit once the bound has run out.
bool SondexProcess::waitForExit (std::chrono::milliseconds bound)
{
    // Captured pipes reach their end once the child is gone, so waiting for both covers all its output.
    return waitUntil ([this] { return ended && outputPipe < 0 && errorPipe < 0; }, bound) || ended;
}

void SondexProcess::kill()
{
    // After reaping, the number may belong to another process, so it gets no signal.
    if (processId > 0 && ! ended)
        ::kill (processId, SIGKILL);
}

bool SondexProcess::exitedNormally() const
{
    return ended && WIFEXITED (waitStatus);
}

int SondexProcess::exitCode() const
{
    return exitedNormally() ? WEXITSTATUS (waitStatus) : -1;
}

int SondexProcess::terminatingSignal() const
{
    return ended && WIFSIGNALED (waitStatus) ? WTERMSIG (waitStatus) : 0;
}

std::string SondexProcess::describeEnding() const
{
    if (! ended)
        return "still running";

    if (exitedNormally())
        return "exit code " + std::to_string (exitCode());

    return "signal " + std::to_string (terminatingSignal());
}

void SondexProcess::readAvailable (int& descriptor, std::string& destination)
{
    // One read for each report from poll, which does not block because data or the end is waiting;
    // anything beyond 65536 bytes is left for the next round.
    char buffer[65536];
    const auto count = ::read (descriptor, buffer, sizeof (buffer));

    if (count > 0)
        destination.append (buffer, (size_t) count);
    else if (count == 0 || errno != EINTR)
        closeDescriptor (descriptor);
}

void SondexProcess::reap()
{
    if (processId <= 0 || ended)
        return;

    while (::waitpid (processId, &waitStatus, 0) < 0)
        if (errno != EINTR)
            return;

    ended = true;
}

SondexRun SondexRun::run (const std::vector<std::string>& arguments, std::chrono::milliseconds bound,
                          const std::filesystem::path& workingDirectory)
{
    SondexProcess process (arguments, SondexProcess::Output::captured, workingDirectory);
    SondexRun result;
    result.ended = process.waitForExit (bound);

    // ended stays false after this kill although the status is then filled in, so a timeout
    // typically shows as ended false with terminatingSignal 9.
    if (! result.ended)
    {
        process.kill();
        process.waitForExit (std::chrono::seconds (10));
    }

    result.exitedNormally = process.exitedNormally();
    result.exitCode = process.exitCode();
    result.terminatingSignal = process.terminatingSignal();
    result.standardOutput = process.standardOutput();
    result.standardError = process.standardError();
    return result;
}

} // namespace velmora::Sondex::Test
