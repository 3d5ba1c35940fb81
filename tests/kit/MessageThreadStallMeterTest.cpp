// The stall meter tells how long the message thread kept the window from answering, and which part of
// that the program caused itself: its own work and waits count, the time other work held the core the
// thread was ready to run on does not.
#include "kit/MessageThreadStallMeter.h"

#include "MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace
{
double threadCpuMs()
{
    timespec now {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) * 1000.0 + static_cast<double> (now.tv_nsec) / 1.0e6;
}

/** Keeps the calling thread on a core for `ms` of its own time, however long the system takes to give it. */
void workFor (double ms)
{
    const auto until = threadCpuMs() + ms;
    std::atomic<unsigned> sink { 0 };

    while (threadCpuMs() < until)
        sink.fetch_add (1, std::memory_order_relaxed);
}

bool kernelCountsRunQueueWaits()
{
    return ::access ("/proc/thread-self/schedstat", R_OK) == 0;
}

TEST (MessageThreadStallMeter, WorkAndWaitsOfItsOwnAreItsOwnStall)
{
    velmora::MessageThreadStallMeter meter;
    lirado::test::pumpMessagesFor (50);

    EXPECT_LT (meter.getLongestStallMs(), 50.0) << "while the thread answers: " << meter.describe();

    // A wait of the message thread's own, as for a disk: the thread sleeps in the system. The meter posts
    // every 10 ms: a message posted in its first 50 ms waits at least 150 ms.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    lirado::test::pumpMessagesFor (50);
    EXPECT_GE (meter.getLongestStallMs(), 150.0) << meter.describe();
    EXPECT_GE (meter.getLongestOwnStallMs(), 150.0) << meter.describe();

    // Work of its own: 300 ms on a core, however long that takes on a busy machine.
    workFor (300.0);
    lirado::test::pumpMessagesFor (50);
    EXPECT_GE (meter.getLongestOwnStallMs(), 250.0) << meter.describe();
    EXPECT_LE (meter.getLongestOwnStallMs(), meter.getLongestStallMs() + 1.0) << meter.describe();
    EXPECT_TRUE (meter.describe().contains ("longest of its own: ")) << meter.describe();
}

TEST (MessageThreadStallMeter, TimeOtherWorkHoldsTheCoreIsNotItsOwnStall)
{
    if (! kernelCountsRunQueueWaits())
        GTEST_SKIP() << "the kernel does not count the time a thread waits for a core";

    // The message thread and four busy threads share one core: for each millisecond of its own work the
    // thread waits about four for the core.
    cpu_set_t before;
    ASSERT_EQ (::pthread_getaffinity_np (::pthread_self(), sizeof (before), &before), 0);
    cpu_set_t one;
    CPU_ZERO (&one);
    CPU_SET (::sched_getcpu(), &one);
    ASSERT_EQ (::pthread_setaffinity_np (::pthread_self(), sizeof (one), &one), 0);

    std::atomic<bool> busy { true };
    std::atomic<int> started { 0 };
    std::vector<std::thread> others;

    for (int i = 0; i < 4; ++i)
        others.emplace_back ([&]
                             {
                                 ::pthread_setaffinity_np (::pthread_self(), sizeof (one), &one);
                                 ++started;
                                 std::atomic<unsigned> sink { 0 };

                                 while (busy.load (std::memory_order_relaxed))
                                     sink.fetch_add (1, std::memory_order_relaxed);
                             });

    while (started.load() < 4)
        std::this_thread::yield();

    velmora::MessageThreadStallMeter meter;
    lirado::test::pumpMessagesFor (30);
    workFor (60.0);
    busy = false;

    for (auto& other : others)
        other.join();

    ::pthread_setaffinity_np (::pthread_self(), sizeof (before), &before);
    lirado::test::pumpMessagesFor (50);

    EXPECT_GE (meter.getLongestStallMs(), 150.0) << "the core was not shared: " << meter.describe();
    EXPECT_GE (meter.getLongestOwnStallMs(), 50.0) << meter.describe();
    EXPECT_LE (meter.getLongestOwnStallMs(), 110.0) << meter.describe();
}
} // namespace
