// A worker that waits for the message thread must not be stranded when the message loop ends for good.
#include "kit/MessageThread.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>

namespace
{
using velmora::callOnMessageThreadAndWait;
using velmora::MessageThreadUnavailable;

enum class Outcome
{
    ran,
    unavailable,
    otherException
};

Outcome callFromWorker (std::atomic<bool>& functionRan)
{
    try
    {
        callOnMessageThreadAndWait ([&] { functionRan = true; });
        return Outcome::ran;
    }
    catch (const MessageThreadUnavailable&)
    {
        return Outcome::unavailable;
    }
    catch (...)
    {
        return Outcome::otherException;
    }
}

TEST (CallOnMessageThreadAndWaitShutdown, RefusedOnceTheMessageLoopWasAskedToStop)
{
    std::optional<juce::ScopedJuceInitialiser_GUI> juce;
    juce.emplace();
    juce::MessageManager::getInstance()->stopDispatchLoop();

    std::atomic<bool> functionRan { false };
    auto outcome = std::async (std::launch::async, [&] { return callFromWorker (functionRan); });

    ASSERT_EQ (outcome.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    EXPECT_EQ (outcome.get(), Outcome::unavailable);
    EXPECT_FALSE (functionRan);
    juce.reset();
}

TEST (CallOnMessageThreadAndWaitShutdown, QueuedCallIsReleasedWhenTheMessageManagerGoesAway)
{
    std::optional<juce::ScopedJuceInitialiser_GUI> juce;
    juce.emplace();

    std::atomic<bool> functionRan { false };
    std::atomic<bool> workerStarted { false };
    auto outcome = std::async (std::launch::async, [&] {
        workerStarted = true;
        return callFromWorker (functionRan);
    });

    // The message thread never dispatches here; once the worker's call is queued, JUCE shuts down.
    while (! workerStarted)
        std::this_thread::yield();

    const auto pollStart = std::chrono::steady_clock::now();
    while (outcome.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready
           && std::chrono::steady_clock::now() - pollStart < std::chrono::milliseconds (50))
        std::this_thread::yield();

    juce.reset();

    ASSERT_EQ (outcome.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    const auto result = outcome.get();
    // Either the call was queued and then released, or it came after the shutdown had begun;
    // in neither case did the function run, and the worker was not left waiting.
    EXPECT_EQ (result, Outcome::unavailable);
    EXPECT_FALSE (functionRan);
}
} // namespace
