#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <vector>

namespace velmora
{
/** Measures how long the message thread stops answering: a 10 ms timer notes how late each of its
    ticks comes, and the largest lateness and the 99th percentile are kept. A stall longer than
    `loggedStallMs` is also logged as it ends ("message thread stalled N ms (ended T s after the
    start)"), so that a long stall can be placed among the program's other log lines. The timer's own
    cost is a clock read per tick. [message thread] */
class MessageThreadStallMeter : private juce::Timer
{
public:
    /** Stalls longer than this are logged one by one, in milliseconds. */
    static constexpr double loggedStallMs = 50.0;

    /** The name of the environment variable that asks the program to log its stalls. */
    static constexpr const char* environmentVariable = "LIRADO_LOG_STALLS";

    /** Starts measuring at once. */
    MessageThreadStallMeter();
    ~MessageThreadStallMeter() override;

    /** The largest lateness of a tick so far, in milliseconds. */
    double getLongestStallMs() const noexcept { return longestMs; }

    /** The 99th percentile of the ticks' lateness so far, in milliseconds; 0 before the first tick.
        [allocates] */
    double getP99Ms() const;

    /** One line for the log: "message thread longest stall: N ms (ended T s after the start), p99: M ms". */
    juce::String describe() const;

    /** True when the environment variable is set to anything but empty or "0". */
    static bool isRequested();

private:
    void timerCallback() override;

    std::chrono::steady_clock::time_point started, last;
    double longestMs = 0.0;
    /** When the longest stall ended, in milliseconds after the meter started. */
    double longestEndedMs = 0.0;
    std::vector<float> latenessesMs;
};
} // namespace velmora
