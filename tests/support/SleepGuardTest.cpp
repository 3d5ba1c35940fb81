#include "SleepGuard.h"

#include <gtest/gtest.h>

#include <thread>
#include <time.h>

namespace lirado::test
{
namespace
{
// Sleeps of no length: the count is what is tested, not the sleeping.
TEST (SleepGuard, CountsTimedSleepsOfThisThreadOnly)
{
    const timespec none {};

    SleepGuard guard;
    EXPECT_EQ (guard.getSleepCount(), 0u);
    ::nanosleep (&none, nullptr);
    EXPECT_EQ (guard.getSleepCount(), 1u);

    // Nested guards see their own share; a wait on a thread's end is no timed sleep.
    SleepGuard inner;
    std::thread other ([&none] { ::nanosleep (&none, nullptr); });
    other.join();
    EXPECT_EQ (inner.getSleepCount(), 0u);
    ::nanosleep (&none, nullptr);
    EXPECT_EQ (inner.getSleepCount(), 1u);
    EXPECT_EQ (guard.getSleepCount(), 2u);
}
} // namespace
} // namespace lirado::test
