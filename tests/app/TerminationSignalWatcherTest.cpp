#include "app/TerminationSignalWatcher.h"

#include "MessagePump.h"
#include "model/AtomicFileWriter.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>

#include <unistd.h>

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
TEST (TerminationSignalWatcherDeathTest, EndsTheProcessWhenAQuitOnALiveMessageThreadWaitsForASlowSave)
{
    // The quit has begun and returned at once, the message thread keeps answering, and the quit waits
    // for a save that takes long: the limit counts from the signal all the same, the process ends
    // with the SIGTERM status, and the stored file is the one before the save.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The child runs this test again from its start: both name the folder by the parent's id, and
    // only the parent makes it.
    const bool inChild = ! GTEST_FLAG_GET (internal_run_death_test).empty();
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("sigterm-save-" + juce::String ((int) (inChild ? ::getppid() : ::getpid())));
    const auto stored = folder.getChildFile ("project.vvt");
    if (! inChild)
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (stored.replaceWithText ("the stored song"));
    }

    EXPECT_EXIT (
        {
            juce::WaitableEvent saveEnded;
            juce::WaitableEvent neverReleased;
            std::unique_ptr<std::thread> save;
            bool quitBegun = false;
            TerminationSignalWatcher watcher (
                [&]
                {
                    // The save, made slow: half its content is out when it stops for a long while.
                    quitBegun = true;
                    save = std::make_unique<std::thread> (
                        [&]
                        {
                            velmora::Lirado::Model::AtomicFileWriter::write (stored,
                                                                             [&] (juce::OutputStream& out)
                                                                             {
                                                                                 out.writeString ("half of a ");
                                                                                 out.flush();
                                                                                 neverReleased.wait (20000);
                                                                                 return out.writeString ("new song");
                                                                             });
                            saveEnded.signal();
                        });
                },
                300);
            std::raise (SIGTERM);
            // Bounded: without the limit the save ends after 20 s and the child ends with 0.
            lirado::test::pumpMessagesUntil ([&] { return quitBegun && saveEnded.wait (0); }, 30000);
            std::_Exit (0);
        },
        ::testing::ExitedWithCode (128 + SIGTERM), "SIGTERM was not handled in time");

    EXPECT_EQ (stored.loadFileAsString(), "the stored song");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 2) << "the cut save's temporary file is left beside it";
    folder.deleteRecursively();
}
} // namespace
