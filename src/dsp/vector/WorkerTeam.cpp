/*
 * Hands the indices of a run to the caller and a set of waiting threads through counters guarded
 * by one mutex. A run publishes the task and fresh counters, raises the generation and wakes the
 * threads; the caller then takes items too and waits until the done count reaches the item count.
 * Tasks execute outside the lock, so only the bookkeeping is serialized.
 */
#include "dsp/vector/WorkerTeam.h"

#include <algorithm>

WorkerTeam::WorkerTeam (int numParticipants)
{
    const int numThreads = std::max (1, numParticipants) - 1;
    threads.reserve (static_cast<size_t> (numThreads));
    try
    {
        for (int i = 0; i < numThreads; ++i)
            threads.emplace_back ([this, i] { work (i + 1); });
    }
    catch (...)
    {
        {
            // Destroying a joinable std::thread calls std::terminate, so the threads already
            // started must be stopped and joined before the exception leaves.
            const std::lock_guard<std::mutex> scope (lock);
            stopping = true;
        }
        started.notify_all();
        for (auto& thread : threads)
            thread.join();
        throw;
    }
}

WorkerTeam::~WorkerTeam()
{
    {
        const std::lock_guard<std::mutex> scope (lock);
        stopping = true;
    }
    started.notify_all();
    for (auto& thread : threads)
        thread.join();
}

void WorkerTeam::run (int numItems, const Task& task) noexcept
{
    if (numItems <= 0)
        return;

    if (threads.empty() || numItems == 1)
    {
        for (int i = 0; i < numItems; ++i)
            task (i, 0);
        return;
    }

    {
        const std::lock_guard<std::mutex> scope (lock);
        currentTask = &task;
        numItemsInRun = numItems;
        nextItem = 0;
        itemsDone = 0;
        ++generation;
    }
    started.notify_all();

    takeItems (0);

    std::unique_lock<std::mutex> scope (lock);
    finished.wait (scope, [this] { return itemsDone == numItemsInRun; });
    currentTask = nullptr;
}

void WorkerTeam::takeItems (int participant) noexcept
{
    std::unique_lock<std::mutex> scope (lock);
    while (currentTask != nullptr && nextItem < numItemsInRun)
    {
        const int index = nextItem++;
        // The reference stays valid while unlocked, because run cannot return before this item is
        // counted in itemsDone.
        const Task& task = *currentTask;
        scope.unlock();
        task (index, participant);
        scope.lock();
        if (++itemsDone == numItemsInRun)
            finished.notify_all();
    }
}

void WorkerTeam::work (int participant) noexcept
{
    unsigned seen = 0;
    for (;;)
    {
        {
            std::unique_lock<std::mutex> scope (lock);
            // Comparing generations lets a thread that was not yet waiting at the notify still
            // notice the run; if it comes too late, takeItems finds nothing left.
            started.wait (scope, [&] { return stopping || generation != seen; });
            if (stopping)
                return;
            seen = generation;
        }
        takeItems (participant);
    }
}
