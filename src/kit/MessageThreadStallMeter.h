#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <thread>

namespace velmora
{
/** Measures how long the message thread stops answering: a thread of the meter's own posts a message
    every 10 ms, each noting when it was posted, and the meter notes how long each waited until the
    message thread ran it, as any input event would have waited. The largest wait and the 99th
    percentile are kept. A stall longer than `loggedStallMs` is also logged as it ends ("message thread
    stalled N ms (ended T s after the start; K ms of its own)"), so that a long stall can be placed
    among the program's other log lines.

    Part of a stall can be time in which the thread was ready to run but the system ran other work on
    the cores: the kernel counts that time for each thread (its run-queue wait), and the meter keeps the
    largest wait less that time as the stall of the program's own making, the part that the message
    thread's own work or waits caused. Where the kernel does not count it, the two are the same.

    A message costs a clock read and a read of the thread's scheduler figures at each end.
    [message thread] */
class MessageThreadStallMeter
{
public:
    /** Stalls longer than this are logged one by one, in milliseconds. */
    static constexpr double loggedStallMs = 50.0;

    /** The name of the environment variable that asks the program to log its stalls. */
    static constexpr const char* environmentVariable = "LIRADO_LOG_STALLS";

    /** Starts measuring at once. */
    MessageThreadStallMeter();
    /** Stops the posting thread; messages still on their way are let go unmeasured. */
    ~MessageThreadStallMeter();

    /** The longest wait of a message so far, in milliseconds. */
    double getLongestStallMs() const noexcept;

    /** The longest wait of a message less the time the message thread waited meanwhile for a core that
        other work held, in milliseconds: how long the program itself kept the thread from answering. */
    double getLongestOwnStallMs() const noexcept;

    /** The 99th percentile of the messages' waits so far, in milliseconds; 0 before the first one ran.
        [allocates] */
    double getP99Ms() const;

    /** One line for the log: "message thread longest stall: N ms (ended T s after the start), p99: M ms,
        longest of its own: K ms". */
    juce::String describe() const;

    /** True when the environment variable is set to anything but empty or "0". */
    static bool isRequested();

private:
    struct State;
    std::shared_ptr<State> state;
    std::thread poster;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadStallMeter)
};
} // namespace velmora
