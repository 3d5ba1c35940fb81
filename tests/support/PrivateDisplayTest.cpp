// Servers that tests start: each ends with its test, even one that never ends it itself, and displays
// started at the same time are never shared.
#include "MessagePump.h"
#include "PrivateDisplay.h"
#include "ProcessOfTest.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>

namespace lirado::test
{
namespace
{
bool takesClients (const juce::String& name)
{
    if (Display* display = XOpenDisplay (name.toRawUTF8()))
    {
        XCloseDisplay (display);
        return true;
    }

    return false;
}

TEST (ProcessOfTest, EndsWhenTheThreadThatStartedItEnds)
{
    pid_t pid = -1;
    std::thread starter ([&pid] {
        pid = startProcessOfTest ({ "sleep", "60" });

        // The thread ends once the child runs the program, so after it asked for the death signal.
        const auto name = juce::File ("/proc/" + juce::String (pid) + "/comm");
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (pid > 0 && name.loadFileAsString().trim() != "sleep" && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (5);
    });
    starter.join();
    ASSERT_GT (pid, 0);

    int status = 0;
    const auto ended = pumpMessagesUntil ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, 10000);
    if (! ended)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }

    ASSERT_TRUE (ended);
    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL);
}

TEST (ProcessOfTest, RunsInAProcessGroupOfItsOwn)
{
    const auto pid = startProcessOfTest ({ "sleep", "60" });
    ASSERT_GT (pid, 0);
    // The group is set by the child itself, before its exec.
    pumpMessagesUntil ([pid] { return ::getpgid (pid) == pid; }, 5000);
    EXPECT_EQ (::getpgid (pid), pid);
    EXPECT_NE (::getpgid (pid), ::getpgid (0));
    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
}

TEST (PrivateDisplay, DisplaysStartedTogetherAreTheirOwnAndEndWithTheirObjects)
{
    juce::String first, second;
    {
        PrivateDisplay one (640, 480), two (640, 480);
        ASSERT_TRUE (one.isReady()) << one.getError();
        ASSERT_TRUE (two.isReady()) << two.getError();
        first = one.getName();
        second = two.getName();
        EXPECT_NE (first, second);
        EXPECT_TRUE (takesClients (first));
        EXPECT_TRUE (takesClients (second));
    }

    EXPECT_FALSE (takesClients (first));
    EXPECT_FALSE (takesClients (second));
}
} // namespace
} // namespace lirado::test
