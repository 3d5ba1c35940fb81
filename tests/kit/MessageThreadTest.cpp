#include "kit/MessageThread.h"

#include "MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
using velmora::callOnMessageThreadAndWait;

/** Runs `work` on a thread of its own while the test's (message) thread pumps messages, until the
    worker has finished or five seconds have passed. Returns whether it finished. */
bool runOnWorkerPumpingMessages (const std::function<void()>& work)
{
    std::atomic<bool> finished { false };
    std::thread worker ([&] {
        work();
        finished = true;
    });

    const bool done = lirado::test::pumpMessagesUntil ([&] { return finished.load(); }, 5000);
    worker.join();
    return done;
}

TEST (CallOnMessageThreadAndWait, RunsDirectlyWhenCalledOnTheMessageThread)
{
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());

    // A message posted before the call must still be queued afterwards: the call itself neither
    // posts nor runs the message loop.
    bool earlierMessageRan = false;
    juce::MessageManager::callAsync ([&] { earlierMessageRan = true; });

    int runs = 0;
    callOnMessageThreadAndWait ([&] { ++runs; });

    EXPECT_EQ (runs, 1);
    EXPECT_FALSE (earlierMessageRan);
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return earlierMessageRan; }, 2000));
}

TEST (CallOnMessageThreadAndWait, ExceptionOnTheMessageThreadReachesTheCaller)
{
    EXPECT_THROW (callOnMessageThreadAndWait ([] { throw std::logic_error ("direct"); }), std::logic_error);
}

TEST (CallOnMessageThreadAndWait, WorkerReturnsOnlyAfterTheFunctionRanOnTheMessageThread)
{
    std::vector<std::string> events;
    std::atomic<bool> ranOnMessageThread { false };

    ASSERT_TRUE (runOnWorkerPumpingMessages ([&] {
        // The function may use the worker's locals: the worker is blocked meanwhile.
        int localValue = 0;
        callOnMessageThreadAndWait ([&] {
            ranOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            localValue = 42;
            events.push_back ("function");
        });
        events.push_back ("returned " + std::to_string (localValue));
    }));

    EXPECT_TRUE (ranOnMessageThread);
    EXPECT_EQ (events, (std::vector<std::string> { "function", "returned 42" }));
}

TEST (CallOnMessageThreadAndWait, ThrowingFunctionReleasesTheWorkerWithTheException)
{
    std::string caught;
    std::atomic<int> laterRuns { 0 };

    ASSERT_TRUE (runOnWorkerPumpingMessages ([&] {
        try
        {
            callOnMessageThreadAndWait ([] { throw std::runtime_error ("step failed"); });
            caught = "nothing";
        }
        catch (const std::runtime_error& e)
        {
            caught = e.what();
        }

        // The message loop survived the exception and keeps serving calls.
        callOnMessageThreadAndWait ([&] { ++laterRuns; });
    }));

    EXPECT_EQ (caught, "step failed");
    EXPECT_EQ (laterRuns.load(), 1);
}

TEST (CallOnMessageThreadAndWait, SeveralWorkersAreServedInTurn)
{
    constexpr int workerCount = 4;
    constexpr int callsPerWorker = 50;
    int total = 0; // touched only on the message thread
    std::atomic<int> finishedWorkers { 0 };
    std::vector<std::thread> workers;

    for (int w = 0; w < workerCount; ++w)
        workers.emplace_back ([&] {
            for (int i = 0; i < callsPerWorker; ++i)
                callOnMessageThreadAndWait ([&] { ++total; });
            ++finishedWorkers;
        });

    const bool done = lirado::test::pumpMessagesUntil ([&] { return finishedWorkers.load() == workerCount; }, 10000);

    for (auto& worker : workers)
        worker.join();

    ASSERT_TRUE (done);
    EXPECT_EQ (total, workerCount * callsPerWorker);
}
} // namespace
