/*
 * Drops shared references on one worker thread, so the caller pays only for a lock and a queue
 * push. The thread starts on first use and releases objects one at a time, in order of arrival.
 * One mutex guards the queue and both flags.
 */
#include "model/BackgroundRelease.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace velmora
{
namespace
{
class Releaser
{
public:
    Releaser() : thread ([this] { run(); }) {}

    ~Releaser()
    {
        {
            const std::lock_guard lock (mutex);
            stopping = true;
        }

        wake.notify_all();
        thread.join();
    }

    void add (std::shared_ptr<void> object)
    {
        {
            const std::lock_guard lock (mutex);
            waiting.push_back (std::move (object));
        }

        wake.notify_all();
    }

    void waitUntilEmpty()
    {
        std::unique_lock lock (mutex);
        idle.wait (lock, [this] { return waiting.empty() && ! releasing; });
    }

private:
    void run()
    {
        std::unique_lock lock (mutex);

        for (;;)
        {
            wake.wait (lock, [this] { return stopping || ! waiting.empty(); });

            // Only a stop gets here with nothing queued, so whatever was still waiting is released
            // first.
            if (waiting.empty())
                return;

            auto next = std::move (waiting.front());
            waiting.pop_front();
            // Keeps waitUntilEmpty waiting while the popped object is still being destroyed.
            releasing = true;
            // A slow destructor must not hold up callers of add.
            lock.unlock();
            next.reset();
            lock.lock();
            releasing = false;

            if (waiting.empty())
                idle.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::shared_ptr<void>> waiting;
    bool stopping = false;
    bool releasing = false;
    // Declared last because the thread starts in the constructor and uses the members above.
    std::thread thread;
};

Releaser& getReleaser()
{
    static Releaser releaser;
    return releaser;
}
} // namespace

void releaseSharedInBackground (std::shared_ptr<void> object)
{
    if (object != nullptr)
        getReleaser().add (std::move (object));
}

void waitForBackgroundReleases() { getReleaser().waitUntilEmpty(); }
} // namespace velmora
