#pragma once

#include <cstddef>

namespace lirado::test
{
/** Counts the timed sleeps (nanosleep: juce::Thread::sleep, std::this_thread::sleep_for and the like)
    on the constructing thread while the guard lives: a wait that polls shows here, a wait on an event
    does not.

    Linking this file replaces nanosleep in the test executable with a counting version that forwards to
    the C library's. Only executables that use the guard link it. Guards nest; each sees the sleeps
    during its own life. [any thread] Creating a guard sleeps and allocates nothing. */
class SleepGuard
{
public:
    SleepGuard() noexcept;
    ~SleepGuard();

    SleepGuard (const SleepGuard&) = delete;
    SleepGuard& operator= (const SleepGuard&) = delete;

    /** Timed sleeps on this thread since the guard was created. */
    [[nodiscard]] std::size_t getSleepCount() const noexcept;

private:
    std::size_t countAtStart;
};
} // namespace lirado::test
