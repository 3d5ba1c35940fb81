#include "PrivateDisplay.h"

#include "MessagePump.h"

#include <X11/Xlib.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace lirado::test
{
namespace
{
bool displayTakesClients (const juce::String& name)
{
    if (Display* display = XOpenDisplay (name.toRawUTF8()))
    {
        XCloseDisplay (display);
        return true;
    }

    return false;
}
} // namespace

PrivateDisplay::PrivateDisplay (int width, int height)
{
    const auto screen = juce::String (width) + "x" + juce::String (height) + "x24";

    for (int candidate = 300; candidate < 400 && pid <= 0; ++candidate)
    {
        // A lock file or socket means another server holds the number (or held it and crashed).
        if (juce::File ("/tmp/.X" + juce::String (candidate) + "-lock").exists()
            || juce::File ("/tmp/.X11-unix/X" + juce::String (candidate)).exists())
            continue;

        std::vector<std::string> strings { "Xvfb", ":" + std::to_string (candidate), "-screen", "0", screen.toStdString(),
                                           "-dpi", "96", "-nolisten", "tcp", "-noreset" };
        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t started = -1;
        const auto spawned = posix_spawnp (&started, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);

        if (spawned != 0)
        {
            error = "Xvfb could not be started";
            return;
        }

        // Either it takes clients, or it ends (the number was taken meanwhile) and the next one is tried.
        const auto name = ":" + juce::String (candidate);
        bool ended = false;
        const auto up = pumpMessagesUntil ([&] {
            int status = 0;
            if (::waitpid (started, &status, WNOHANG) == started)
                ended = true;
            return ended || displayTakesClients (name);
        }, 10000);

        if (up && ! ended)
        {
            pid = started;
            number = candidate;
            error = {};
            return;
        }

        if (! ended)
        {
            ::kill (started, SIGKILL);
            ::waitpid (started, nullptr, 0);
        }

        error = "no server on " + name;
    }
}

PrivateDisplay::~PrivateDisplay()
{
    if (pid <= 0)
        return;

    ::kill (pid, SIGTERM);
    int status = 0;
    if (! pumpMessagesUntil ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, 5000))
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }
}
} // namespace lirado::test
