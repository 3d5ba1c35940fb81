#include "kit/MessageThreadStallMeter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace velmora
{
namespace
{
constexpr auto postingInterval = std::chrono::milliseconds (10);

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

/** Shared by the meter, its posting thread and the messages on their way, which may outlive the meter. */
struct MessageThreadStallMeter::State
{
    State()
    {
        // The link names the calling thread, the message thread: the descriptor keeps naming it, and any
        // thread may read it.
        schedulerStats = ::open ("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    }

    ~State()
    {
        if (schedulerStats >= 0)
            ::close (schedulerStats);
    }

    /** How long the message thread has waited for a core in all, in milliseconds; 0 where the kernel
        does not say. [any thread] */
    double readRunQueueWaitMs() const
    {
        if (schedulerStats < 0)
            return 0.0;

        // "<time on a core> <time waiting for one> <time slices>", in nanoseconds, made afresh by each
        // read from the start.
        char text[96];
        const auto length = ::pread (schedulerStats, text, sizeof (text) - 1, 0);

        if (length <= 0)
            return 0.0;

        text[length] = 0;
        unsigned long long onCoreNs = 0, waitingNs = 0;

        if (std::sscanf (text, "%llu %llu", &onCoreNs, &waitingNs) != 2)
            return 0.0;

        return static_cast<double> (waitingNs) / 1.0e6;
    }

    /** A message posted `postedAtMs` after the start, when the thread had waited `waitedAtPostMs` for
        cores, has run now. [message thread] */
    void arrived (double postedAtMs, double waitedAtPostMs)
    {
        if (stopping.load())
            return;

        const auto nowMs = millisecondsSince (started);
        const auto stallMs = std::max (0.0, nowMs - postedAtMs);
        const auto ownMs = std::max (0.0, stallMs - std::max (0.0, readRunQueueWaitMs() - waitedAtPostMs));

        if (stallMs > longestMs.load())
        {
            longestMs = stallMs;
            longestEndedMs = nowMs;
        }

        if (ownMs > longestOwnMs.load())
            longestOwnMs = ownMs;

        if (stallMs > loggedStallMs)
            juce::Logger::writeToLog ("message thread stalled " + juce::String (stallMs, 1) + " ms (ended " + juce::String (nowMs / 1000.0, 2)
                                      + " s after the start; " + juce::String (ownMs, 1) + " ms of its own)");

        // About 100 values a second: an hour's worth is 1.4 MB.
        stallsMs.push_back (static_cast<float> (stallMs));
    }

    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    int schedulerStats = -1;
    std::atomic<bool> stopping { false };
    std::mutex lock;
    std::condition_variable stopRequested;

    // Written by the messages on the message thread; read there.
    std::atomic<double> longestMs { 0.0 }, longestOwnMs { 0.0 };
    /** When the longest stall ended, in milliseconds after the meter started. */
    double longestEndedMs = 0.0;
    std::vector<float> stallsMs;
};

MessageThreadStallMeter::MessageThreadStallMeter() : state (std::make_shared<State>())
{
    poster = std::thread ([shared = state]
                          {
                              std::unique_lock<std::mutex> guard (shared->lock);

                              while (! shared->stopping.load())
                              {
                                  const auto postedAtMs = millisecondsSince (shared->started);
                                  const auto waitedMs = shared->readRunQueueWaitMs();
                                  juce::MessageManager::callAsync ([shared, postedAtMs, waitedMs] { shared->arrived (postedAtMs, waitedMs); });
                                  shared->stopRequested.wait_for (guard, postingInterval, [&shared] { return shared->stopping.load(); });
                              }
                          });
}

MessageThreadStallMeter::~MessageThreadStallMeter()
{
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        state->stopping = true;
    }

    state->stopRequested.notify_all();
    poster.join();
}

double MessageThreadStallMeter::getLongestStallMs() const noexcept { return state->longestMs.load(); }

double MessageThreadStallMeter::getLongestOwnStallMs() const noexcept { return state->longestOwnMs.load(); }

double MessageThreadStallMeter::getP99Ms() const
{
    if (state->stallsMs.empty())
        return 0.0;

    auto sorted = state->stallsMs;
    const auto index = std::min (sorted.size() - 1, (size_t) std::ceil (0.99 * (double) sorted.size()) - 1);
    std::nth_element (sorted.begin(), sorted.begin() + (std::ptrdiff_t) index, sorted.end());
    return sorted[index];
}

juce::String MessageThreadStallMeter::describe() const
{
    return "message thread longest stall: " + juce::String (getLongestStallMs(), 1) + " ms (ended "
           + juce::String (state->longestEndedMs / 1000.0, 2) + " s after the start), p99: " + juce::String (getP99Ms(), 1)
           + " ms, longest of its own: " + juce::String (getLongestOwnStallMs(), 1) + " ms";
}

bool MessageThreadStallMeter::isRequested()
{
    const auto* value = std::getenv (environmentVariable);
    return value != nullptr && *value != 0 && juce::String (value) != "0";
}
} // namespace velmora
