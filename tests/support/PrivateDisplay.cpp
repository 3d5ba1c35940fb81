/*
 * Runs an Xvfb process for as long as the object lives and learns its display number through a
 * pipe. The process id is stored only after a complete number has arrived, so it both marks the
 * display as ready and tells the destructor that there is a server to end. Waiting for the number
 * and for the server's exit keeps the message loop running.
 */
#include "PrivateDisplay.h"

#include "MessagePump.h"
#include "ProcessOfTest.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace lirado::test
{
PrivateDisplay::PrivateDisplay (int width, int height)
{
    // Xvfb picks a free display number itself (its lock on the number is atomic) and writes it, with a line
    // end, to this pipe once it takes clients; the pipe ends without one when it fails.
    int ends[2] = { -1, -1 };
    if (::pipe2 (ends, O_CLOEXEC) != 0)
    {
        error = "no pipe for Xvfb";
        return;
    }

    const auto screen = std::to_string (width) + "x" + std::to_string (height) + "x24";
    // The parent closes its copy of the write end right after this call; otherwise the pipe would
    // never report its end when Xvfb dies, and the wait would last the full 10 s.
    const auto started = startProcessOfTest ({ "Xvfb", "-displayfd", std::to_string (ends[1]), "-screen", "0", screen, "-dpi", "96",
                                               "-nolisten", "tcp", "-noreset" },
                                             -1, ends[1]);
    ::close (ends[1]);

    if (started < 0)
    {
        ::close (ends[0]);
        error = "Xvfb could not be started";
        return;
    }

    std::string written;
    bool ended = false;
    pumpMessagesUntil ([&] {
        // A zero timeout keeps the message loop from blocking; a closed pipe also counts as ready,
        // and the read then returns 0.
        pollfd readable { ends[0], POLLIN, 0 };
        if (::poll (&readable, 1, 0) > 0)
        {
            char buffer[32];
            const auto count = ::read (ends[0], buffer, sizeof (buffer));
            if (count > 0)
                written.append (buffer, (size_t) count);
            else if (count == 0 || errno != EINTR)
                ended = true;
        }
        return ended || written.find ('\n') != std::string::npos;
    }, 10000);
    ::close (ends[0]);

    const auto line = juce::String (written).trim();
    // The line end is required because a number can arrive in pieces: "1" may be the start of
    // "12".
    if (written.find ('\n') != std::string::npos && line.isNotEmpty() && line.containsOnly ("0123456789"))
    {
        pid = started;
        number = line.getIntValue();
        return;
    }

    ::kill (started, SIGKILL);
    ::waitpid (started, nullptr, 0);
    error = "Xvfb took no display" + (line.isEmpty() ? juce::String() : ": " + line);
}

PrivateDisplay::~PrivateDisplay()
{
    if (pid <= 0)
        return;

    ::kill (pid, SIGTERM);
    int status = 0;
    // A successful waitpid also reaps the server, so no zombie stays behind.
    if (! pumpMessagesUntil ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, 5000))
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }
}
} // namespace lirado::test
