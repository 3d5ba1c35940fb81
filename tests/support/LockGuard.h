#pragma once

#include <cstddef>

namespace lirado::test
{
/** Counts the mutexes locked with a wait (pthread_mutex_lock: juce::CriticalSection, std::mutex and the
    like) on the constructing thread while the guard lives. Try-locks are not counted: they never wait.

    Linking this file replaces pthread_mutex_lock in the test executable with a counting version that
    forwards to the C library's. Only executables that use the guard link it. Guards nest; each sees the
    locks taken during its own life. [any thread] Creating a guard locks and allocates nothing. */
class LockGuard
{
public:
    LockGuard() noexcept;
    ~LockGuard();

    LockGuard (const LockGuard&) = delete;
    LockGuard& operator= (const LockGuard&) = delete;

    /** Waiting locks taken on this thread since the guard was created. */
    [[nodiscard]] std::size_t getLockCount() const noexcept;

private:
    std::size_t countAtStart;
};
} // namespace lirado::test

/** Fails the current test when `statement` takes a lock it could wait on, on the calling thread. */
#define EXPECT_NO_LOCK(statement)                                                                      \
    do                                                                                                 \
    {                                                                                                  \
        ::lirado::test::LockGuard lockGuard_;                                                          \
        statement;                                                                                     \
        EXPECT_EQ (lockGuard_.getLockCount(), 0u) << "locked in: " #statement;                         \
    } while (false)
