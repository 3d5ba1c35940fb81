#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace lirado::test
{
/** Creates a named pipe at `file`, which nobody writes into: whoever opens it for reading waits.
    True when it was made. [any thread] */
inline bool makeNamedPipe (const juce::File& file)
{
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
}

/** Runs `work` on a thread of its own and waits for it at most `boundMs`; true when it finished within
    the bound. Either way it returns only once `work` has ended: a reader still caught in the opening of
    `pipe` is then let go by a writer that comes and leaves at once (the reader sees an empty pipe), so
    that a fault that opens the pipe fails the test instead of hanging it. [message thread] */
template <typename Work>
bool finishesWithoutWaitingOn (const juce::File& pipe, Work&& work, int boundMs = 10000)
{
    auto running = std::async (std::launch::async, std::forward<Work> (work));
    const auto finished = running.wait_for (std::chrono::milliseconds (boundMs)) == std::future_status::ready;

    while (running.wait_for (std::chrono::milliseconds (100)) != std::future_status::ready)
        if (const auto writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); writer >= 0)
            ::close (writer);

    running.get();
    return finished;
}
} // namespace lirado::test
