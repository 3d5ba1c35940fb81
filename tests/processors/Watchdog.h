#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <utility>

namespace processors_test
{
/** Runs `work` on a thread of its own and returns its result. When it has not returned within
    `limit` (a deadlock in the code under test), the test program stops with a message instead of
    hanging ctest. */
template <typename Work>
auto runWithWatchdog (Work&& work, std::chrono::seconds limit = std::chrono::seconds (60))
{
    auto future = std::async (std::launch::async, std::forward<Work> (work));
    if (future.wait_for (limit) != std::future_status::ready)
    {
        std::fprintf (stderr, "Watchdog: the work did not end within %lld s; stopping.\n", static_cast<long long> (limit.count()));
        std::fflush (stderr);
        std::abort();
    }

    return future.get();
}
} // namespace processors_test
