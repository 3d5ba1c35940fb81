#include "kit/MessageThreadStallMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace velmora
{
namespace
{
constexpr int tickMs = 10;
}

MessageThreadStallMeter::MessageThreadStallMeter()
    : started (std::chrono::steady_clock::now()), last (started)
{
    // The link names the calling thread, this one: the descriptor keeps naming it.
    schedulerStats = ::open ("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    lastRunQueueWaitMs = readRunQueueWaitMs();
    startTimer (tickMs);
}

MessageThreadStallMeter::~MessageThreadStallMeter()
{
    stopTimer();

    if (schedulerStats >= 0)
        ::close (schedulerStats);
}

double MessageThreadStallMeter::readRunQueueWaitMs() const
{
    if (schedulerStats < 0)
        return 0.0;

    // "<time on a core> <time waiting for one> <time slices>", in nanoseconds; made afresh by each read
    // from the start.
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

void MessageThreadStallMeter::timerCallback()
{
    const auto now = std::chrono::steady_clock::now();
    const auto latenessMs = std::chrono::duration<double, std::milli> (now - last).count() - tickMs;
    last = now;

    const auto runQueueWaitMs = readRunQueueWaitMs();
    const auto ownLatenessMs = latenessMs - std::max (0.0, runQueueWaitMs - lastRunQueueWaitMs);
    lastRunQueueWaitMs = runQueueWaitMs;

    const auto sinceStartMs = std::chrono::duration<double, std::milli> (now - started).count();

    if (latenessMs > longestMs)
    {
        longestMs = latenessMs;
        longestEndedMs = sinceStartMs;
    }

    longestOwnMs = std::max (longestOwnMs, ownLatenessMs);

    if (latenessMs > loggedStallMs)
        juce::Logger::writeToLog ("message thread stalled " + juce::String (latenessMs, 1) + " ms (ended " + juce::String (sinceStartMs / 1000.0, 2)
                                  + " s after the start; " + juce::String (std::max (0.0, ownLatenessMs), 1) + " ms of its own)");

    // About 100 values a second: an hour's worth is 1.4 MB.
    latenessesMs.push_back ((float) std::max (0.0, latenessMs));
}

double MessageThreadStallMeter::getP99Ms() const
{
    if (latenessesMs.empty())
        return 0.0;

    auto sorted = latenessesMs;
    const auto index = std::min (sorted.size() - 1, (size_t) std::ceil (0.99 * (double) sorted.size()) - 1);
    std::nth_element (sorted.begin(), sorted.begin() + (std::ptrdiff_t) index, sorted.end());
    return sorted[index];
}

juce::String MessageThreadStallMeter::describe() const
{
    return "message thread longest stall: " + juce::String (longestMs, 1) + " ms (ended "
           + juce::String (longestEndedMs / 1000.0, 2) + " s after the start), p99: " + juce::String (getP99Ms(), 1)
           + " ms, longest of its own: " + juce::String (longestOwnMs, 1) + " ms";
}

bool MessageThreadStallMeter::isRequested()
{
    const auto* value = std::getenv (environmentVariable);
    return value != nullptr && *value != 0 && juce::String (value) != "0";
}
} // namespace velmora
