/*
 * Starts a program with posix_spawn on a chosen X display and follows it until it ends. `pid`,
 * `exited` and `status` are the shared state: isRunning() reaps the child and records how it
 * ended, quit() polls through it, and the destructor kills only a child not reaped yet.
 */
#include "ProgramProcess.h"

#include "ArgumentVector.h"
#include "MessagePump.h"

#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace lirado::test
{
ProgramProcess::ProgramProcess (const char* executable, const juce::String& display, const juce::StringArray& arguments)
    : ProgramProcess (executable, display, arguments, juce::File())
{
}

ProgramProcess::ProgramProcess (const char* executable, const juce::String& display, const juce::StringArray& arguments, const juce::File& log)
{
    lirado::test::ArgumentVector argv (executable, arguments);

    // The environment as it is, with the display replaced.
    std::vector<std::string> variables;
    for (auto** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp (*variable, "DISPLAY=", 8) != 0)
            variables.emplace_back (*variable);
    variables.push_back ("DISPLAY=" + display.toStdString());

    // These pointers lead into the strings of `variables`, so they are taken only once that vector
    // has stopped growing.
    std::vector<char*> envp;
    for (auto& v : variables)
        envp.push_back (v.data());
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);

    const auto path = log.getFullPathName().toStdString();

    if (log != juce::File())
    {
        // Descriptor 2 becomes a duplicate of 1, so both streams append to one open file. Without
        // a log the child keeps the test's own streams.
        posix_spawn_file_actions_addopen (&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    }

    if (posix_spawn (&pid, executable, &actions, nullptr, argv.get(), envp.data()) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);
}

ProgramProcess::~ProgramProcess()
{
    if (pid > 0 && ! exited)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }
}

bool ProgramProcess::isRunning()
{
    if (pid <= 0 || exited)
        return false;

    // waitpid gives 0 while the child runs and its pid once, when reaped. After that the number
    // may belong to another process, so `exited` bars further waits and kills.
    exited = ::waitpid (pid, &status, WNOHANG) == pid;
    return ! exited;
}

bool ProgramProcess::quit()
{
    if (! isRunning())
        return false;

    ::kill (pid, SIGTERM);
    pumpMessagesUntil ([&] { return ! isRunning(); }, 20000);
    return exited && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace lirado::test
