#include "app/TerminationSignalWatcher.h"

#include "MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>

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
} // namespace
