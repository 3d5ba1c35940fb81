#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/** A fixed team of threads that runs one function over a range of indices: the caller and the team's
    threads take the indices one after another from a shared counter, and run returns when every index
    is done. For analysis loops whose items are independent (the frames of a frame-by-frame front end):
    each participant has a number (0 .. getNumParticipants() - 1, the caller is 0), so that it can use
    working state of its own.

    A team of one participant has no thread and runs everything on the caller. Not reentrant: one run at
    a time, from one thread. Construction starts the threads (allocates); run does not allocate. */
class WorkerTeam
{
public:
    /** Called with the item index and the participant's number. Must not throw. */
    using Task = std::function<void (int index, int participant)>;

    /** A team of `numParticipants` (at least 1; the caller counts as one). Throws std::system_error when a
        thread cannot be started, std::bad_alloc. */
    explicit WorkerTeam (int numParticipants);

    /** Stops and joins the threads. */
    ~WorkerTeam();

    WorkerTeam (const WorkerTeam&) = delete;
    WorkerTeam& operator= (const WorkerTeam&) = delete;

    /** The caller plus the team's threads. */
    [[nodiscard]] int getNumParticipants() const noexcept { return static_cast<int> (threads.size()) + 1; }

    /** Runs `task` for every index in 0 .. numItems - 1, each exactly once, on the caller and the team's
        threads; returns when all are done. The order in which items run is not defined. */
    void run (int numItems, const Task& task) noexcept;

private:
    void work (int participant) noexcept;
    void takeItems (int participant) noexcept;

    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable started, finished;
    const Task* currentTask = nullptr;
    int numItemsInRun = 0;
    int nextItem = 0;
    int itemsDone = 0;
    unsigned generation = 0;
    bool stopping = false;
};
