/*
 * Checks CancellationTokenSource and the tokens it hands out, first on one thread, then with jobs
 * running on several. getToken hands out a token, cancel raises the flag that the tokens poll, and
 * waitUntilTokensReleased blocks until the count of live tokens is zero or the timeout passes.
 * Jobs therefore need to drop their token once they have stopped, and the threaded tests join
 * their threads before the locals those threads use go away.
 */
#include "kit/CancellationTokenSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using velmora::CancellationToken;
using velmora::CancellationTokenSource;

namespace
{
// Generous bound for waits that must succeed; a fault shows as a failed wait, not a hung test.
constexpr int boundMs = 5000;

// Tests the condition before the clock, so it is evaluated at least once even with a timeout of 0.
// The steady clock keeps the bound unaffected by changes to the system time.
bool spinUntil (const std::function<bool()>& condition, int timeoutMs = boundMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::yield();
    }

    return true;
}
} // namespace

TEST (CancellationToken, CancelReportsWhetherItWasCancelledAlready)
{
    CancellationTokenSource source;
    const auto token = source.getToken();

    EXPECT_FALSE (source.isCancellationRequested());
    EXPECT_FALSE (token.isCancellationRequested());
    // The return value is the state before the call: false for the first cancel, true for a
    // repeated one.
    EXPECT_FALSE (source.cancel());
    EXPECT_TRUE (source.cancel());
    EXPECT_TRUE (source.isCancellationRequested());
    EXPECT_TRUE (token.isCancellationRequested());
}

TEST (CancellationToken, EmptyTokenIsNeverCancelled)
{
    const CancellationToken token;
    EXPECT_TRUE (token.isEmpty());
    EXPECT_FALSE (token.isCancellationRequested());
}

TEST (CancellationToken, WaitReturnsAtOnceWithoutTokens)
{
    CancellationTokenSource source;
    EXPECT_TRUE (source.waitUntilTokensReleased (0));

    {
        const auto token = source.getToken();
    }

    EXPECT_EQ (source.getNumTokensOut(), 0);
    EXPECT_TRUE (source.waitUntilTokensReleased (0));
    // Proven not to block above, so the unbounded form is safe to call here.
    EXPECT_TRUE (source.waitUntilTokensReleased());
}

TEST (CancellationToken, WaitLastsUntilTheLastTokenIsReleased)
{
    CancellationTokenSource source;
    auto first = std::make_unique<CancellationToken> (source.getToken());
    auto second = std::make_unique<CancellationToken> (source.getToken());
    EXPECT_EQ (source.getNumTokensOut(), 2);
    EXPECT_FALSE (source.waitUntilTokensReleased (0));

    first.reset();
    EXPECT_EQ (source.getNumTokensOut(), 1);
    EXPECT_FALSE (source.waitUntilTokensReleased (10));

    second.reset();
    EXPECT_TRUE (source.waitUntilTokensReleased (0));
}

TEST (CancellationToken, CopiesAndMovesCountAsTheTokensTheyAre)
{
    CancellationTokenSource source;
    auto original = source.getToken();
    auto copy = original;
    EXPECT_EQ (source.getNumTokensOut(), 2);

    // A move hands the count over, leaving 2 tokens out and the moved-from token empty. Assigning
    // over a token that counts releases the old one and adds the new, so the count again stays at
    // 2.
    auto moved = std::move (copy);
    EXPECT_TRUE (copy.isEmpty());
    EXPECT_EQ (source.getNumTokensOut(), 2);

    moved = original;
    EXPECT_EQ (source.getNumTokensOut(), 2);

    original = CancellationToken();
    moved = CancellationToken();
    EXPECT_EQ (source.getNumTokensOut(), 0);
    EXPECT_TRUE (source.waitUntilTokensReleased (0));
}

TEST (CancellationToken, JobsOnOtherThreadsStopAndReleaseTheirTokens)
{
    constexpr int numJobs = 4;
    CancellationTokenSource source;
    std::atomic<int> running { 0 };
    std::atomic<int> finishedWork { 0 };
    std::vector<std::thread> jobs;

    for (int i = 0; i < numJobs; ++i)
    {
        // getToken runs here on the test's thread, so the 4 tokens are counted before the wait
        // begins. mutable lets the job overwrite its captured token.
        jobs.emplace_back ([token = source.getToken(), &running, &finishedWork]() mutable {
            ++running;

            while (! token.isCancellationRequested())
                std::this_thread::yield();

            // Counted before the token goes, so once the wait succeeds the work of each job must
            // already be visible.
            ++finishedWork;
            token = CancellationToken(); // released before the thread ends
        });
    }

    ASSERT_TRUE (spinUntil ([&] { return running.load() == numJobs; }));
    EXPECT_EQ (source.getNumTokensOut(), numJobs);

    EXPECT_FALSE (source.cancel());
    const auto released = source.waitUntilTokensReleased (boundMs);
    // Read before the joins, since after them the count would be 4 even if the wait had returned
    // too early.
    const auto workDoneAtRelease = finishedWork.load();

    for (auto& job : jobs)
        job.join();

    EXPECT_TRUE (released);
    EXPECT_EQ (workDoneAtRelease, numJobs); // the wait did not return before every job let go

    source.reset();
    const auto fresh = source.getToken();
    EXPECT_FALSE (fresh.isCancellationRequested());
}

TEST (CancellationToken, ConcurrentCopiesKeepTheCountExact)
{
    constexpr int numThreads = 4;
    constexpr int copiesPerThread = 20000;
    CancellationTokenSource source;
    // Stays out throughout, so 80000 copies made and destroyed on 4 threads must bring the count
    // back to exactly 1; a lost update would leave another number.
    const auto held = source.getToken();
    std::vector<std::thread> threads;

    for (int i = 0; i < numThreads; ++i)
    {
        threads.emplace_back ([&held] {
            for (int n = 0; n < copiesPerThread; ++n)
            {
                const auto copy = held;
                (void) copy.isCancellationRequested();
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (source.getNumTokensOut(), 1);
    EXPECT_FALSE (source.waitUntilTokensReleased (0));
}

TEST (CancellationToken, DestroyedSourceCancelsTokensStillOut)
{
    auto source = std::make_unique<CancellationTokenSource>();
    std::atomic<bool> sawCancel { false };
    std::atomic<bool> started { false };

    std::thread job ([token = source->getToken(), &sawCancel, &started] {
        started = true;
        sawCancel = spinUntil ([&token] { return token.isCancellationRequested(); });
    });

    ASSERT_TRUE (spinUntil ([&] { return started.load(); }));
    // This is unique_ptr's reset: it destroys the source while the job may be polling its token,
    // so the token must stay usable after its source is gone.
    source.reset();
    job.join();
    EXPECT_TRUE (sawCancel.load());
}

TEST (CancellationToken, ResetWithTokensOutKeepsCountingThem)
{
    CancellationTokenSource source;
    auto late = std::make_unique<CancellationToken> (source.getToken());
    source.cancel();
    // Clears the source's cancelled state but not the count, so a token from before the reset
    // still holds up the wait.
    source.reset();

    EXPECT_FALSE (source.isCancellationRequested());
    EXPECT_EQ (source.getNumTokensOut(), 1);
    EXPECT_FALSE (source.waitUntilTokensReleased (10));

    std::thread releaser ([&late] { late.reset(); });
    EXPECT_TRUE (source.waitUntilTokensReleased (boundMs));
    releaser.join();

    const auto fresh = source.getToken();
    EXPECT_FALSE (fresh.isCancellationRequested());
}
