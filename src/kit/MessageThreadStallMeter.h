#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <vector>

namespace velmora
{
/** Measures how long the message thread stops answering: a 10 ms timer notes how late each of its
    ticks comes, and the largest lateness and the 99th percentile are kept. A stall longer than
    `loggedStallMs` is also logged as it ends ("message thread stalled N ms (ended T s after the
    start; K ms of its own)"), so that a long stall can be placed among the program's other log lines.

    Part of a stall can be time in which the thread was ready to run but the system ran other processes
    on the cores: the kernel counts that time for each thread (its run-queue wait), and the meter keeps
    the largest lateness less that wait as the stall of the program's own making, the part that work
    or a wait of the program's own caused. Where the kernel does not count it, the two are the same.

    The timer's own cost is a clock read and a read of the thread's scheduler figures per tick.
    [message thread] */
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

    /** The largest lateness of a tick less the time the thread waited meanwhile for a core that other
        processes held, in milliseconds: how long the program itself kept the thread from answering. */
    double getLongestOwnStallMs() const noexcept { return longestOwnMs; }

    /** The 99th percentile of the ticks' lateness so far, in milliseconds; 0 before the first tick.
        [allocates] */
    double getP99Ms() const;

    /** One line for the log: "message thread longest stall: N ms (ended T s after the start), p99: M ms,
        longest of its own: K ms". */
    juce::String describe() const;

    /** True when the environment variable is set to anything but empty or "0". */
    static bool isRequested();

private:
    void timerCallback() override;
    /** How long the message thread has waited for a core in all, in milliseconds; 0 where the kernel
        does not say. */
    double readRunQueueWaitMs() const;

    std::chrono::steady_clock::time_point started, last;
    /** The message thread's scheduler figures, opened once (-1: not available). */
    int schedulerStats = -1;
    double lastRunQueueWaitMs = 0.0;
    double longestMs = 0.0;
    double longestOwnMs = 0.0;
    /** When the longest stall ended, in milliseconds after the meter started. */
    double longestEndedMs = 0.0;
    std::vector<float> latenessesMs;
};
} // namespace velmora
