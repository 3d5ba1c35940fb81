#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace velmora::Lirado
{
/** Writes the record of the song being opened (FileController::getOpeningRecordFile) on a thread of its
    own, in the order the states are handed to it: a replacement of the file, or its removal, waits for
    a disk that is still writing back what it was given (seconds on a slow one), and the window does not
    wait with it. Destruction writes everything handed over before it returns. [message thread] */
class OpeningRecordWriter
{
public:
    /** Starts the thread. */
    OpeningRecordWriter();

    /** Writes what is still queued, then ends the thread. */
    ~OpeningRecordWriter();

    /** Queues `text` as the record's whole content: empty removes the record, and so does a write
        that cannot be made whole (a short record would name another song). */
    void write (juce::String text);

    /** Queues a reading of the record that removes it: `then` is called on the writer's thread with
        what it held (trimmed; empty when there was none), after everything queued before. */
    void take (std::function<void (const juce::String& content)> then);

    /** Waits up to `timeoutMs` (negative: without limit) until everything queued is written; true
        then. [any thread; blocks] */
    bool waitUntilWritten (int timeoutMs);

private:
    void run();
    void enqueue (std::function<void()> work);

    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    bool writing = false;
    bool stopping = false;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (OpeningRecordWriter)
};
} // namespace velmora::Lirado
