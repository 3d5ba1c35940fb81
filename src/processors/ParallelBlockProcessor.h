#pragma once

#include "kit/CancellationToken.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

#if defined(__linux__)
 #include <cerrno>
 #include <linux/futex.h>
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif
#include <memory>
#include <thread>
#include <vector>

namespace velmora
{
/** Reads a stream of blocks from one provider and hands every block to several processors that run at
    the same time, each on a thread of its own and at its own pace: the blocks read wait in a bounded
    window (a ring of copies), every processor walks through it with a cursor of its own, and the reading
    waits only while the slowest processor is a whole window behind. Every processor gets every block, in
    the order of the stream. When the stream ends and every processor has taken its last block, every
    processor's finish step runs, all at the same time.

    Build it, add the processors, call process once, destroy it. Each processor's thread exists only while
    process runs; the run ends once every one of them has ended, with no polling. Instantiated for
    T = juce::AudioBuffer<float>.

    Threads: process runs on the calling thread (or on a pool thread when the object itself is run as a
    ThreadPoolJob); each processor is only ever called from its own job thread, one step at a time.
    addProcessor may be called from any thread and waits while process runs. */
template <typename T>
class ParallelBlockProcessor : public juce::ThreadPoolJob
{
public:
    /** One consumer of blocks. */
    class Processor
    {
    public:
        virtual ~Processor() = default;

        /** Consumes one block. The block may only be read, and only during this call. Throwing ends this
            processor's job and stops the whole run: the other processors stop at their next block.
            [job thread] */
        virtual void process (const T& block) = 0;

        /** Called once after the last block when the stream was read to its end and every processor has
            taken every block. Throwing ends only this processor's job. [job thread] */
        virtual void finish() {}
    };

    /** The source of blocks. */
    class Provider
    {
    public:
        virtual ~Provider() = default;

        /** Replaces `block` with the next block and returns true, or returns false at the end of the
            stream. The block is copied into the window before the next call, so it may refer to the
            provider's own buffer. Throwing stops the run, which then counts as failed. [the thread of
            process] */
        virtual bool readNextBlock (std::unique_ptr<T>& block) = 0;
    };

    /** How a run ended. */
    enum class Outcome
    {
        completed, ///< every block was processed and every finish step ran without throwing
        cancelled, ///< cancellation (or an exit request to the pool job) stopped the run; no finish step ran
        failed     ///< a processor, the provider or the set-up threw, or there was no provider
    };

    /** Blocks in the window by default: about three seconds of audio in blocks of 1024 frames at 44.1 kHz. */
    static constexpr int defaultWindowInBlocks = 128;

    /** Takes ownership of `providerToUse` (may be null: process then does nothing and reports failed).
        `windowInBlocks` (at least 1) bounds how far the reading may run ahead of the slowest processor. */
    explicit ParallelBlockProcessor (std::unique_ptr<Provider> providerToUse, int windowInBlocks = defaultWindowInBlocks)
        : juce::ThreadPoolJob ("ParallelBlockProcessor"),
          windowSize (static_cast<std::uint32_t> (std::max (1, windowInBlocks))),
          wakeStride (std::max (1u, windowSize / 8u)),
          provider (std::move (providerToUse))
    {
    }

    /** Destroys the jobs with their processors, then the provider, then the window. Must not run while
        process runs. */
    ~ParallelBlockProcessor() override
    {
        jobs.clear();
        provider.reset();
        window.clear();
        currentBlock.reset();
    }

    ParallelBlockProcessor (const ParallelBlockProcessor&) = delete;
    ParallelBlockProcessor& operator= (const ParallelBlockProcessor&) = delete;

    /** Adds a processor; it will get every block. Waits while process runs. Null is ignored.
        [any thread] Allocates. */
    void addProcessor (std::unique_ptr<Processor> processor)
    {
        if (processor == nullptr)
            return;

        const juce::ScopedLock processScope (processLock);
        jobs.push_back (std::make_unique<ProcessorJob> (*this, std::move (processor)));
    }

    /** Runs the whole stream: reads each block into the window, where every processor takes it at its
        own pace; at the end of the stream waits until every processor has taken every block, then runs
        every finish step and waits for all of them. Cancellation on `cancellationToken` is seen after
        each block has been read, before it is handed out, and by every processor after each block it
        has processed; the token is let go of when the run ends. Without processors nothing is read and
        the run counts as completed.
        [worker thread; blocks until the run has ended] Allocates the processors' threads and the window. */
    Outcome process (CancellationToken cancellationToken)
    {
        const juce::ScopedLock processScope (processLock);
        token = std::move (cancellationToken);

        if (provider == nullptr || jobs.empty())
        {
            token = {};
            return provider == nullptr ? Outcome::failed : Outcome::completed;
        }

        written = 0;
        streamState = StreamState::reading;
        stopping = false;
        drainedJobs = 0;

        bool threw = false;
        bool cancelled = false;
        std::vector<std::thread> threads;

        try
        {
            window.clear();
            for (std::uint32_t i = 0; i < windowSize; ++i)
                window.push_back (std::make_unique<T>());

            threads.reserve (jobs.size());
            for (auto& job : jobs)
            {
                job->exitRequested = false;
                threads.emplace_back ([&job = *job] { job.run(); });
            }

            cancelled = ! runBlocks();
        }
        catch (...)
        {
            threw = true;
        }

        // Every job is told to end and woken, whatever happened above, so that none is left waiting for
        // a block or for the finish decision when its thread is joined. A job past the finish decision
        // runs its finish step to its end.
        if (threw || streamState.load() != StreamState::finishing)
            requestStop();
        for (auto& job : jobs)
            job->exitRequested = true;
        publishToJobs (true);

        for (auto& thread : threads)
            thread.join();

        bool anyJobFailed = false;
        for (auto& job : jobs)
            anyJobFailed = anyJobFailed || job->failed.load();

        // The run is over: the token's owner need not wait for this object's destruction.
        token = {};

        if (threw || anyJobFailed)
            return Outcome::failed;

        return cancelled ? Outcome::cancelled : Outcome::completed;
    }

    /** The pool entry when this object is run as a job: process with an empty token. The outcome is
        kept for getLastOutcome. [pool thread] */
    JobStatus runJob() override
    {
        lastOutcome = process ({});
        return jobHasFinished;
    }

    /** The outcome of the last run started through runJob; completed before any. [any thread] */
    Outcome getLastOutcome() const noexcept { return lastOutcome.load(); }

    /** Points of a run at which a test can hold one thread to force an order of events between the
        reading thread and the jobs. The program sets none. */
    class RunObserver
    {
    public:
        virtual ~RunObserver() = default;

        /** A job waiting for its next block has read the stream's state and is about to read the
            count of blocks in the window. [job thread] */
        virtual void betweenStreamChecks() {}

        /** The reading thread has marked the end of the stream. [the thread of process] */
        virtual void streamEnded() {}
    };

    /** Sets the observer of the next runs (null for none); it must outlive them. Must not be called
        while process runs. [any thread] */
    void setRunObserver (RunObserver* observerToUse) noexcept { observer = observerToUse; }

private:
    enum class StreamState
    {
        reading,   ///< blocks are still being read
        ended,     ///< every block is in the window; the finish decision is pending
        finishing, ///< every processor took every block: run the finish steps
    };

    /** Runs one processor on a thread of its own: its blocks in order, then, when told to, its finish
        step. */
    class ProcessorJob
    {
    public:
        ProcessorJob (ParallelBlockProcessor& ownerToUse, std::unique_ptr<Processor> processorToUse)
            : owner (ownerToUse), processor (std::move (processorToUse))
        {
        }

        /** The processors take what the cores leave: at the same priority, a run with a processor for
            every core keeps JUCE's timer thread (which posts the message thread's timer callbacks) and
            the window's other threads waiting for a core, and the window stops answering meanwhile.
            Raises the calling thread's nice value by 10 (at most to 19); on Linux each thread has its
            own. [processor thread] */
        static void yieldToInteractiveThreads() noexcept
        {
           #if defined(__linux__)
            const auto thread = static_cast<id_t> (::syscall (SYS_gettid));
            errno = 0;
            const auto current = ::getpriority (PRIO_PROCESS, thread);

            if (errno == 0)
                ::setpriority (PRIO_PROCESS, thread, std::min (19, current + 10));
           #endif
        }

        /** True once the run has told this job to end. */
        bool shouldExit() const noexcept { return exitRequested.load (std::memory_order_seq_cst); }

        /** The body of the job's thread. */
        void run()
        {
            juce::Thread::setCurrentThreadName ("Processor");
            yieldToInteractiveThreads();
            std::uint32_t position = 0;

            while (owner.waitForBlock (position, *this))
            {
                try
                {
                    processor->process (*owner.window[position % owner.windowSize]);
                }
                catch (...)
                {
                    failed = true;
                    owner.requestStop();
                    return;
                }

                ++position;
                consumed.store (position, std::memory_order_release);
                owner.blockTaken();

                if (owner.token.isCancellationRequested())
                {
                    owner.requestStop();
                    return;
                }
            }

            if (! owner.waitForFinishDecision (*this))
                return;

            try
            {
                processor->finish();
            }
            catch (...)
            {
                failed = true;
            }
        }

        ParallelBlockProcessor& owner;
        std::unique_ptr<Processor> processor;
        std::atomic<std::uint32_t> consumed { 0 }; // blocks this job has processed
        std::atomic<bool> failed { false };        // the processor threw
        std::atomic<bool> exitRequested { false }; // the run is over for this job
    };

    /** The reading loop and the finish decision. Returns false when cancellation or an exit request
        stopped it, true otherwise (also when a processor failed). */
    bool runBlocks()
    {
        while (provider->readNextBlock (currentBlock))
        {
            if (isStopRequested())
            {
                requestStop();
                return false;
            }

            if (! waitForRoom())
                return ! isStopRequested();

            auto& slot = *window[written.load (std::memory_order_relaxed) % windowSize];
            slot.makeCopyOf (*currentBlock, true);
            const auto count = written.fetch_add (1, std::memory_order_seq_cst) + 1;

            // Waiting processors are woken a few blocks at a time, not after every block.
            if (count % wakeStride == 0)
                publishToJobs (false);
        }

        streamState = StreamState::ended;
        if (observer != nullptr)
            observer->streamEnded();
        publishToJobs (true);

        if (! waitForEveryJobToDrain())
            return ! isStopRequested();

        if (isStopRequested())
        {
            requestStop();
            return false;
        }

        streamState = StreamState::finishing;
        publishToJobs (true);
        return true;
    }

    //==============================================================================
    // Waking. Two words carry every change: jobEpoch (the reading side published blocks, the end of the
    // stream, the finish decision or a stop) and readerEpoch (a job took a block, drained or stopped).
    // A waiter reads the word first, then checks its condition, then sleeps only while the word is
    // unchanged, so no change is missed; a publisher wakes only when someone sleeps. A waiting thread
    // sleeps at once (no polling): on a busy machine polling costs more processor time than it saves.

    /** Tells the waiting jobs that something changed. `always` wakes them even between wake strides. */
    void publishToJobs (bool always)
    {
        jobEpoch.fetch_add (1, std::memory_order_seq_cst);
        if (sleepingJobs.load (std::memory_order_seq_cst) > 0 || always)
            wakeAll (jobEpoch);
    }

    /** Tells the reading thread that something changed; it is woken only when it is asleep and the
        change may be the one it waits for. */
    void publishToReader (bool always)
    {
        readerEpoch.fetch_add (1, std::memory_order_seq_cst);
        if (readerSleeping.load (std::memory_order_seq_cst) && (always || hasRoomToRefill()))
            wakeAll (readerEpoch);
    }

    /** Stops the run: no more blocks are handed out and no finish step runs. [any thread] */
    void requestStop()
    {
        stopping.store (true, std::memory_order_seq_cst);
        publishToJobs (true);
        publishToReader (true);
    }

    /** Waits until block `position` is in the window; false at the end of the stream or on a stop.
        [job thread] */
    bool waitForBlock (std::uint32_t position, ProcessorJob& job)
    {
        for (;;)
        {
            const auto epoch = jobEpoch.load (std::memory_order_seq_cst);

            if (stopping.load (std::memory_order_seq_cst) || job.shouldExit())
                return false;

            // The stream's state is read before the count of blocks: the reading thread counts its
            // last block before it marks the end, so an end seen here comes with every block in the
            // count read next. Read the other way round, the last blocks could be appended and the
            // end marked between the two reads, and this job would stop short of them.
            const auto state = streamState.load (std::memory_order_acquire);

            if (observer != nullptr)
                observer->betweenStreamChecks();

            if (written.load (std::memory_order_acquire) != position)
                return true;
            if (state != StreamState::reading)
                return false;

            // Before sleeping, the reader may be waiting for this job.
            publishToReader (false);
            sleepWhileEqual (jobEpoch, epoch, sleepingJobs);
        }
    }

    /** Counts a drained job and waits until the reading thread decides about the finish steps: true
        when this job's finish step is to run. [job thread] */
    bool waitForFinishDecision (ProcessorJob& job)
    {
        if (stopping.load (std::memory_order_seq_cst) || job.shouldExit())
            return false;

        drainedJobs.fetch_add (1, std::memory_order_seq_cst);
        publishToReader (true);

        for (;;)
        {
            const auto epoch = jobEpoch.load (std::memory_order_seq_cst);

            // The decision is final: the exit request that follows it must not skip a finish step.
            if (streamState.load (std::memory_order_acquire) == StreamState::finishing)
                return true;
            if (stopping.load (std::memory_order_seq_cst) || job.shouldExit())
                return false;

            sleepWhileEqual (jobEpoch, epoch, sleepingJobs);
        }
    }

    /** Counts one block taken by a job. [job thread] */
    void blockTaken() { publishToReader (false); }

    /** Blocks between the slowest job and the reading. */
    std::uint32_t backlog() const
    {
        const auto count = written.load (std::memory_order_seq_cst);
        std::uint32_t largest = 0;
        for (auto& job : jobs)
            largest = std::max (largest, count - job->consumed.load (std::memory_order_seq_cst));
        return largest;
    }

    /** True when a quarter of the window (at least one block) is free again. */
    bool hasRoomToRefill() const { return backlog() + std::max (1u, windowSize / 4u) <= windowSize; }

    /** Waits until the window has room for one more block; once it was full, until a quarter of it is
        free, so that the reading thread wakes a few times per window rather than after every block.
        False on a stop or an exit request. [the thread of process] */
    bool waitForRoom()
    {
        if (backlog() < windowSize)
            return true;

        // The jobs waiting for blocks get those in the window before this thread sleeps.
        publishToJobs (true);

        for (;;)
        {
            const auto epoch = readerEpoch.load (std::memory_order_seq_cst);
            if (stopping.load (std::memory_order_seq_cst) || isStopRequested())
            {
                requestStop();
                return false;
            }
            if (hasRoomToRefill())
                return true;

            sleepReader (epoch);
        }
    }

    /** Waits until every job has taken its last block; false on a stop or an exit request. */
    bool waitForEveryJobToDrain()
    {
        for (;;)
        {
            const auto epoch = readerEpoch.load (std::memory_order_seq_cst);
            if (stopping.load (std::memory_order_seq_cst) || shouldExit())
            {
                requestStop();
                return false;
            }
            if (drainedJobs.load (std::memory_order_seq_cst) == static_cast<int> (jobs.size()))
                return true;

            sleepReader (epoch);
        }
    }

    void sleepReader (std::uint32_t epoch)
    {
        readerSleeping.store (true, std::memory_order_seq_cst);
        // Checked again after announcing the sleep: a job that took its block before the
        // announcement did not wake this thread.
        if (readerEpoch.load (std::memory_order_seq_cst) == epoch)
            waitWhileEqual (readerEpoch, epoch);
        readerSleeping.store (false, std::memory_order_seq_cst);
    }

    static void sleepWhileEqual (std::atomic<std::uint32_t>& word, std::uint32_t expected, std::atomic<int>& sleepers)
    {
        sleepers.fetch_add (1, std::memory_order_seq_cst);
        if (word.load (std::memory_order_seq_cst) == expected)
            waitWhileEqual (word, expected);
        sleepers.fetch_sub (1, std::memory_order_seq_cst);
    }

    // The futex calls behind std::atomic's wait and notify, without the library's polling (which
    // yields the processor a dozen times per wait and, on a busy machine, costs more than it saves).
    template <typename Value>
    static void waitWhileEqual (std::atomic<Value>& value, Value expected) noexcept
    {
        static_assert (sizeof (Value) == 4 && sizeof (std::atomic<Value>) == 4);
#if defined(__linux__)
        syscall (SYS_futex, reinterpret_cast<std::int32_t*> (&value), FUTEX_WAIT_PRIVATE, static_cast<std::int32_t> (expected), nullptr, nullptr, 0);
#else
        value.wait (expected, std::memory_order_acquire);
#endif
    }

    template <typename Value>
    static void wakeAll (std::atomic<Value>& value) noexcept
    {
#if defined(__linux__)
        syscall (SYS_futex, reinterpret_cast<std::int32_t*> (&value), FUTEX_WAKE_PRIVATE, std::numeric_limits<std::int32_t>::max(), nullptr, nullptr, 0);
#else
        value.notify_all();
#endif
    }

    bool isStopRequested() const { return token.isCancellationRequested() || shouldExit(); }

    const std::uint32_t windowSize;
    const std::uint32_t wakeStride;
    std::atomic<std::uint32_t> written { 0 }; // blocks put into the window
    std::atomic<StreamState> streamState { StreamState::reading };
    std::atomic<bool> stopping { false };
    std::atomic<int> drainedJobs { 0 };
    std::atomic<std::uint32_t> jobEpoch { 0 }, readerEpoch { 0 };
    std::atomic<int> sleepingJobs { 0 };
    std::atomic<bool> readerSleeping { false };
    std::vector<std::unique_ptr<T>> window;
    std::unique_ptr<T> currentBlock;
    std::unique_ptr<Provider> provider;
    std::vector<std::unique_ptr<ProcessorJob>> jobs;
    CancellationToken token;
    juce::CriticalSection processLock;
    std::atomic<Outcome> lastOutcome { Outcome::completed };
    RunObserver* observer = nullptr;
};
} // namespace velmora
