#pragma once

#include "kit/CancellationToken.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <limits>

#if defined(__linux__)
 #include <linux/futex.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif
#include <memory>
#include <vector>

namespace velmora
{
/** Reads a stream of blocks from one provider and hands every block to several processors that run at
    the same time, each on a thread of its own, in lock step: every processor has finished a block
    before the next one is read, so one block buffer serves them all. When the stream ends, every
    processor's finish step runs, again all at the same time.

    Build it, add the processors, call process once, destroy it. The threads live in a private pool that
    exists only while process runs. Instantiated for T = juce::AudioBuffer<float>.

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
            processor's job and stops the whole run after the current block. [job thread] */
        virtual void process (const T& block) = 0;

        /** Called once after the last block when the stream was read to its end. Throwing ends only this
            processor's job. [job thread] */
        virtual void finish() {}
    };

    /** The source of blocks. */
    class Provider
    {
    public:
        virtual ~Provider() = default;

        /** Replaces `block` with the next block and returns true, or returns false at the end of the
            stream. Throwing stops the run, which then counts as failed. [the thread of process] */
        virtual bool readNextBlock (std::unique_ptr<T>& block) = 0;
    };

    /** How a run ended. */
    enum class Outcome
    {
        completed, ///< every block was processed and every finish step ran without throwing
        cancelled, ///< cancellation (or an exit request to the pool job) stopped the run; no finish step ran
        failed     ///< a processor, the provider or the set-up threw, or there was no provider
    };

    /** Takes ownership of `providerToUse` (may be null: process then does nothing and reports failed). */
    explicit ParallelBlockProcessor (std::unique_ptr<Provider> providerToUse)
        : juce::ThreadPoolJob ("ParallelBlockProcessor"), provider (std::move (providerToUse))
    {
    }

    /** Destroys the jobs with their processors, then the provider, then the last block. Must not run
        while process runs. */
    ~ParallelBlockProcessor() override
    {
        jobs.clear();
        provider.reset();
        currentBlock.reset();
    }

    ParallelBlockProcessor (const ParallelBlockProcessor&) = delete;
    ParallelBlockProcessor& operator= (const ParallelBlockProcessor&) = delete;

    /** Adds a processor; it will get every block after those added before it. Waits while process runs.
        Null is ignored. [any thread] Allocates. */
    void addProcessor (std::unique_ptr<Processor> processor)
    {
        if (processor == nullptr)
            return;

        const juce::ScopedLock processScope (processLock);
        const juce::ScopedLock listScope (listLock);
        jobs.push_back (std::make_unique<ProcessorJob> (*this, std::move (processor)));
    }

    /** Runs the whole stream: reads each block, lets every processor process it and waits for all of
        them; at the end of the stream runs every finish step and waits for all of them. Cancellation
        on `cancellationToken` is seen after each block has been read, before it is handed out; the
        token is let go of when the run ends. Without processors nothing is read and the run counts as
        completed.
        [worker thread; blocks until the run has ended] Allocates the private pool. */
    Outcome process (CancellationToken cancellationToken)
    {
        const juce::ScopedLock processScope (processLock);
        token = std::move (cancellationToken);

        if (provider == nullptr || jobs.empty())
        {
            token = {};
            return provider == nullptr ? Outcome::failed : Outcome::completed;
        }

        bool threw = false;
        bool stopped = false;
        std::unique_ptr<juce::ThreadPool> privatePool;

        try
        {
            privatePool = std::make_unique<juce::ThreadPool> (static_cast<int> (jobs.size()));

            for (auto& job : jobs)
                privatePool->addJob (job.get(), false);

            stopped = ! runBlocks();
        }
        catch (...)
        {
            threw = true;
        }

        // Every job is told to end and woken, whatever happened above, so that none is left waiting for a
        // start signal when the pool goes.
        for (auto& job : jobs)
            job->signalJobShouldExit();
        startNextStep();

        if (privatePool != nullptr)
        {
            privatePool->removeAllJobs (false, -1);
            privatePool.reset();
        }

        bool anyJobFailed = false;
        for (auto& job : jobs)
            anyJobFailed = anyJobFailed || job->failed.load();

        // The run is over: the token's owner need not wait for this object's destruction.
        token = {};

        if (threw || anyJobFailed)
            return Outcome::failed;

        return stopped ? Outcome::cancelled : Outcome::completed;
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

private:
    /** Runs one processor on a thread of the private pool, one step per start signal. */
    class ProcessorJob : public juce::ThreadPoolJob
    {
    public:
        ProcessorJob (ParallelBlockProcessor& ownerToUse, std::unique_ptr<Processor> processorToUse)
            : juce::ThreadPoolJob ("Processor"), owner (ownerToUse), processor (std::move (processorToUse))
        {
        }

        JobStatus runJob() override
        {
            for (;;)
            {
                if (shouldExit())
                    return end();

                seenStep = owner.waitForStepAfter (seenStep);

                if (shouldExit())
                    return end();

                try
                {
                    if (owner.command == Command::finish)
                    {
                        processor->finish();
                        return end();
                    }

                    processor->process (*owner.currentBlock);
                }
                catch (...)
                {
                    failed = true;
                    return end();
                }

                owner.jobStepDone();
            }
        }

        ParallelBlockProcessor& owner;
        std::unique_ptr<Processor> processor;
        std::uint32_t seenStep = 0;         // the last step this job has taken
        std::atomic<bool> ended { false };  // set before the job reports its last step done
        std::atomic<bool> failed { false }; // the processor threw

    private:
        JobStatus end()
        {
            ended = true;
            owner.jobStepDone();
            return jobHasFinished;
        }
    };

    enum class Command
    {
        process,
        finish
    };

    /** The block loop and the finish step. Returns false when cancellation or an exit request stopped
        it, true otherwise (also when a job ended early). */
    bool runBlocks()
    {
        while (provider->readNextBlock (currentBlock))
        {
            if (isStopRequested())
                return false;

            command = Command::process;
            runStepOnEveryJob();

            if (anyJobEnded())
                return true;
        }

        if (isStopRequested())
            return false;

        command = Command::finish;
        runStepOnEveryJob();
        return true;
    }

    // Waking: each step is one increment of stepCounter that all jobs wait for, and one count of
    // pending jobs that the last job to finish its step brings to 0; the reading thread sleeps on that
    // count alone instead of on one event per job. A waiting thread sleeps at once (no polling): on a
    // busy machine polling costs more processor time than it saves.
    void runStepOnEveryJob()
    {
        pendingJobs.store (static_cast<int> (jobs.size()), std::memory_order_relaxed);
        startNextStep();

        for (auto pending = pendingJobs.load (std::memory_order_acquire); pending > 0; pending = pendingJobs.load (std::memory_order_acquire))
            waitWhileEqual (pendingJobs, pending);
    }

    /** Lets every job take its next step (or see its exit request). */
    void startNextStep()
    {
        stepCounter.fetch_add (1, std::memory_order_acq_rel);
        wakeAll (stepCounter);
    }

    /** Returns the step after `seenStep` once it has started. [job thread] */
    std::uint32_t waitForStepAfter (std::uint32_t seenStep)
    {
        for (auto step = stepCounter.load (std::memory_order_acquire);; step = stepCounter.load (std::memory_order_acquire))
        {
            if (step != seenStep)
                return step;
            waitWhileEqual (stepCounter, seenStep);
        }
    }

    /** Counts one job's step as done; the last one wakes the reading thread. [job thread] */
    void jobStepDone()
    {
        if (pendingJobs.fetch_sub (1, std::memory_order_acq_rel) == 1)
            wakeAll (pendingJobs);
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

    bool anyJobEnded() const
    {
        for (auto& job : jobs)
            if (job->ended.load())
                return true;

        return false;
    }

    bool isStopRequested() const { return token.isCancellationRequested() || shouldExit(); }

    std::atomic<std::uint32_t> stepCounter { 0 };
    std::atomic<int> pendingJobs { 0 };
    Command command = Command::process;
    std::unique_ptr<T> currentBlock;
    std::unique_ptr<Provider> provider;
    std::vector<std::unique_ptr<ProcessorJob>> jobs;
    CancellationToken token;
    juce::CriticalSection processLock, listLock;
    std::atomic<Outcome> lastOutcome { Outcome::completed };
};
} // namespace velmora
