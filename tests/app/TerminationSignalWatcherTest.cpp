#include "app/TerminationSignalWatcher.h"

#include "MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>

namespace
{
using velmora::Lirado::TerminationSignalWatcher;

TEST (TerminationSignalWatcher, EachSigtermBecomesACallbackOnTheMessageThread)
{
    int calls = 0;
    bool onMessageThread = false;
    TerminationSignalWatcher watcher ([&] {
        ++calls;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });
    ASSERT_TRUE (watcher.isInstalled());

    ASSERT_EQ (std::raise (SIGTERM), 0);
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return calls > 0; }, 5000));
    lirado::test::pumpMessagesFor (50);
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (onMessageThread);

    // A later signal is a new request.
    ASSERT_EQ (std::raise (SIGTERM), 0);
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return calls == 2; }, 5000));
}

TEST (TerminationSignalWatcher, RestoresThePreviousDispositionAndAllowsOneWatcherAtATime)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    struct sigaction original {};
    ASSERT_EQ (::sigaction (SIGTERM, &ignore, &original), 0);

    {
        int calls = 0;
        TerminationSignalWatcher watcher ([&] { ++calls; });
        ASSERT_TRUE (watcher.isInstalled());

        TerminationSignalWatcher second ([] {});
        EXPECT_FALSE (second.isInstalled());

        struct sigaction current {};
        ::sigaction (SIGTERM, nullptr, &current);
        EXPECT_NE (current.sa_handler, SIG_IGN);
    }

    struct sigaction restored {};
    ::sigaction (SIGTERM, nullptr, &restored);
    EXPECT_EQ (restored.sa_handler, SIG_IGN);

    // With the watcher gone, a signal reaches no callback (and, ignored, ends nothing).
    ASSERT_EQ (std::raise (SIGTERM), 0);
    lirado::test::pumpMessagesFor (20);

    ::sigaction (SIGTERM, &original, nullptr);
}

TEST (TerminationSignalWatcherDeathTest, EndsTheProcessWhenTheMessageThreadNeverHandlesTheRequest)
{
    // A message thread that never comes back (here: no message loop at all) leaves the request
    // unhandled; the watcher's time limit ends the process as SIGTERM would have.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            TerminationSignalWatcher watcher ([] {}, 200);
            std::raise (SIGTERM);
            // Bounded: without the backstop the child ends with 0 after 20 s and the test fails.
            juce::WaitableEvent never;
            never.wait (20000);
            std::_Exit (0);
        },
        ::testing::ExitedWithCode (128 + SIGTERM), "SIGTERM was not handled in time");
}
} // namespace
