/*
 * Checks the guard against blocks whose allocations are known: an exact count, none at all, some
 * on another thread, and the macro in both its outcomes.
 */
#include "AllocationGuard.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <memory>
#include <thread>
#include <vector>

using lirado::test::AllocationGuard;

TEST (AllocationGuard, CountsAllocationsOfTheGuardedBlock)
{
    AllocationGuard guard;
    auto numbers = std::make_unique<std::vector<int>> (100);
    auto array = std::make_unique<double[]> (8);
    EXPECT_EQ (guard.getAllocationCount(), 3u); // the vector object, its elements, the array
}

TEST (AllocationGuard, CountsNothingWithoutAllocation)
{
    // Allocated before the guard exists, so that only the loop is measured.
    std::vector<float> buffer (64);
    AllocationGuard guard;
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<float> (i) * 0.5f;
    EXPECT_EQ (guard.getAllocationCount(), 0u);
}

TEST (AllocationGuard, IgnoresOtherThreads)
{
    AllocationGuard guard;
    std::unique_ptr<int> fromOtherThread;
    std::thread worker;
    {
        AllocationGuard threadStart; // std::thread allocates its state on this thread
        worker = std::thread ([&fromOtherThread] { fromOtherThread = std::make_unique<int> (7); });
        EXPECT_GE (threadStart.getAllocationCount(), 1u);
    }
    // The worker may allocate before or after this reading; the result is the same, as its
    // allocation goes to its own thread's counter.
    const auto beforeJoin = guard.getAllocationCount();
    worker.join();
    EXPECT_EQ (guard.getAllocationCount(), beforeJoin);
    // Shows that the worker really allocated its int, so the equal counts mean something.
    EXPECT_EQ (*fromOtherThread, 7);
}

TEST (AllocationGuard, MacroFailsOnAllocationAndPassesWithout)
{
    // The inner failure is caught and its message searched for the text, so this test passes only
    // when the macro fails.
    EXPECT_NONFATAL_FAILURE (EXPECT_NO_ALLOCATION (auto p = std::make_unique<int> (1); (void) p), "allocated in");

    int value = 0;
    // Both statements run under one guard: 0 + 41 + 1 = 42.
    EXPECT_NO_ALLOCATION (value += 41; ++value);
    EXPECT_EQ (value, 42);
}
