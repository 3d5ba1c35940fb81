#pragma once

// Clocks and summaries the benchmarks share.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace lirado::bench
{
/** Wall-clock milliseconds from `start` until now, on the steady clock. */
inline double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

/** Processor time of the calling thread in milliseconds. */
inline double threadCpuMilliseconds()
{
    timespec now {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) * 1000.0 + static_cast<double> (now.tv_nsec) / 1.0e6;
}

/** The middle value (the upper one of an even count); 0 for none. */
inline double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}
} // namespace lirado::bench
