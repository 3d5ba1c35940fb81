#include "LockGuard.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace lirado::test
{
namespace
{
// The kinds of lock the guard must see, and the try-lock it must not.
TEST (LockGuard, CountsWaitingLocksOfThisThreadOnly)
{
    std::mutex mutex;

    {
        LockGuard guard;
        EXPECT_EQ (guard.getLockCount(), 0u);
        {
            const std::lock_guard lock (mutex);
        }
        EXPECT_EQ (guard.getLockCount(), 1u);

        // Nested guards see their own share.
        LockGuard inner;
        {
            const std::scoped_lock lock (mutex);
        }
        EXPECT_EQ (inner.getLockCount(), 1u);
        EXPECT_EQ (guard.getLockCount(), 2u);
    }

    {
        LockGuard guard;
        EXPECT_TRUE (mutex.try_lock());
        mutex.unlock();
        EXPECT_EQ (guard.getLockCount(), 0u);
    }

    {
        LockGuard guard;
        std::thread other ([&mutex] { const std::lock_guard lock (mutex); });
        other.join();
        EXPECT_EQ (guard.getLockCount(), 0u);
    }
}
} // namespace
} // namespace lirado::test
