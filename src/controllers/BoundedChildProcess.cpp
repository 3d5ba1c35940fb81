/*
 * Spawns a program in a process group of its own and polls it until it ends, the caller asks to
 * stop or the limit passes. Each poll asks in that order, so a program that has already ended
 * counts as finished even when its limit is over too. The stop and time-out paths kill first and
 * then reap, which leaves no zombie behind.
 */
#include "controllers/BoundedChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace velmora::Lirado
{
namespace
{
/** Kills the program's process group and reaps the program. */
void killAndReap (pid_t pid)
{
    ::kill (-pid, SIGKILL);
    ::kill (pid, SIGKILL);

    int status = 0;

    // SIGKILL cannot be caught, so this blocking wait ends with the program; a signal that
    // interrupts it only starts it again.
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }
}
} // namespace

BoundedChildProcess::Outcome BoundedChildProcess::run (const juce::StringArray& arguments, int timeLimitMs,
                                                       const std::function<bool()>& shouldStop)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return Outcome::couldNotStart;

    // Owns the characters argv points to. It is filled completely first, because a growing vector
    // moves its strings and would leave earlier pointers dangling.
    std::vector<std::string> storage;

    for (const auto& argument : arguments)
        storage.push_back (argument.toStdString());

    std::vector<char*> argv;

    for (auto& argument : storage)
        argv.push_back (argument.data());

    // The vector must end with a null pointer: two arguments make three entries.
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawnattr_init (&attributes);
    ::posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Its own group, so that a time-out also ends what the program started itself.
    ::posix_spawnattr_setpgroup (&attributes, 0);
    ::posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);

    pid_t pid = 0;
    const auto started = ::posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), environ);

    ::posix_spawn_file_actions_destroy (&actions);
    ::posix_spawnattr_destroy (&attributes);

    if (started != 0)
        return Outcome::couldNotStart;

    // A negative limit counts as 0: the program gets one poll and is then killed if it still runs.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, timeLimitMs);

    for (;;)
    {
        int status = 0;
        const auto ended = ::waitpid (pid, &status, WNOHANG);

        if (ended == pid)
        {
            // The program may have left children of its own behind in its group.
            ::kill (-pid, SIGKILL);
            // posix_spawnp reports a missing program only through the child's exit code 127.
            return WIFEXITED (status) && WEXITSTATUS (status) == 127 ? Outcome::couldNotStart : Outcome::finished;
        }

        // Without a child left to wait for there is no exit status to read, so the run counts as
        // ended.
        if (ended < 0 && errno != EINTR)
            return Outcome::finished;

        if (shouldStop && shouldStop())
        {
            killAndReap (pid);
            return Outcome::stopped;
        }

        // Checked once per poll, so a run can overrun slightly: with a limit of 25 ms and polls
        // near 0, 10, 20 and 30 ms, the kill comes near 30.
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
        {
            killAndReap (pid);
            return Outcome::timedOut;
        }

        juce::Thread::sleep (pollIntervalMs);
    }
}
} // namespace velmora::Lirado
