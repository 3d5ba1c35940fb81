/*
 * Runs a block processor over small in-memory streams and checks what each processor received, how
 * far the processors drifted apart and how the run ended. BlockRun builds the block processor,
 * hands it the provider and the recording processors, and keeps plain pointers to the latter for
 * the checks. While a run is going, the processors share only the atomics of its RunLog; their
 * other records are ordinary members, so the tests set the hooks before process() and read the
 * records after it has returned. Because blocks carry their number or a ramp, a lost, repeated or
 * reordered block shows in the recorded samples.
 */
#include "SleepGuard.h"
#include "TestReaders.h"
#include "Watchdog.h"

#include "kit/CancellationTokenSource.h"
#include "processors/AudioFileBlockProvider.h"
#include "processors/ParallelBlockProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
using namespace processors_test;
using Block = juce::AudioBuffer<float>;
using BlockProcessor = velmora::ParallelBlockProcessor<Block>;
using Outcome = BlockProcessor::Outcome;
using velmora::Lirado::AudioFileBlockProvider;

// This is the size of the counter array in RunLog, which is indexed by processor, so a run must
// not have more processors than this.
constexpr int maxProcessors = 8;

/** What every processor of one run shares: how many blocks each has finished, and the largest number
    of blocks by which a processor starting a block was ahead of another one. */
struct RunLog
{
    // Each processor raises its own entry at the very end of process(), so a block whose
    // processing throws is not counted.
    std::array<std::atomic<int>, maxProcessors> finishedBlocks {};
    std::atomic<int> largestLead { 0 };
    int numProcessors = 0;
};

/** Waits until `condition` holds, yielding meanwhile; false when it still fails after 20 s. */
template <typename Condition>
bool waitFor (Condition condition)
{
    // The steady clock keeps the limit at 20 s even when the system time is changed during the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    // The condition is tested before the deadline, so one that already holds succeeds however late
    // the thread gets to run.
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

/** Records what it is given; optionally throws on one block or in its finish step, cancels a source on
    one block, and spins a seeded amount so that the threads interleave differently. */
class RecordingProcessor : public BlockProcessor::Processor
{
public:
    // The seed depends on the index alone: processors spin for different lengths, but each one
    // repeats its own sequence from run to run.
    RecordingProcessor (int indexToUse, RunLog& logToUse) : index (indexToUse), log (logToUse), random (static_cast<unsigned> (indexToUse) + 11u) {}

    void process (const Block& block) override
    {
        // The block is not recorded yet, so the number of recorded blocks is the index of this
        // one: 0 for the first.
        const int blockIndex = static_cast<int> (blocks.size());
        for (int other = 0; other < log.numProcessors; ++other)
        {
            // A processor starting block 3 while another has finished one block leads it by 2.
            // Against itself the result is 0, as it has finished exactly the blocks before this
            // one.
            const int lead = blockIndex - log.finishedBlocks[static_cast<std::size_t> (other)].load();
            // Raises the shared maximum without a lock. A failed exchange loads the current value
            // into `largest`, so the loop ends once this lead is stored or another thread has
            // stored one at least as large.
            for (int largest = log.largestLead.load(); lead > largest && ! log.largestLead.compare_exchange_weak (largest, lead);)
            {
            }
        }

        // The lead is measured before this wait, so time spent at the gate cannot alter this
        // processor's own measurement.
        if (waitOnFirstBlock && blockIndex == 0)
            gateHeld = ! waitFor (waitOnFirstBlock);

        // The samples are copied, so the checks after the run do not depend on how long the block
        // itself lives.
        std::vector<std::vector<float>> copy;
        for (int c = 0; c < block.getNumChannels(); ++c)
            copy.emplace_back (block.getReadPointer (c), block.getReadPointer (c) + block.getNumSamples());
        blocks.push_back (std::move (copy));

        // Work of a seeded length on the processor's own thread (up to about a tenth of a millisecond).
        // Yielding instead handed the thread away for a whole time slice per step on a busy machine, and
        // the run outlasted its watchdog.
        volatile int spin = static_cast<int> (random() % 2000u) * 50;

        // The counter is volatile, which obliges the compiler to perform each step; a plain one
        // could be optimised away. It starts between 0 and 99950.
        while (spin > 0)
            spin = spin - 1;

        // The block is already recorded here, so cancelling on block 1 leaves two recorded blocks.
        if (cancelOnBlock == blockIndex && sourceToCancel != nullptr)
            sourceToCancel->cancel();

        // Throwing after the recording and before the count means that a throw on block 2 leaves
        // three recorded blocks but only two finished ones.
        if (throwOnBlock == blockIndex)
            throw std::runtime_error ("processor failure");

        ++log.finishedBlocks[static_cast<std::size_t> (index)];
    }

    void finish() override
    {
        // Counted before the possible throw, so a failing finish step still shows as one call.
        ++finishCalls;
        if (throwInFinish)
            throw std::runtime_error ("finish failure");
    }

    int index;
    RunLog& log;
    std::minstd_rand random;
    std::vector<std::vector<std::vector<float>>> blocks; // [block][channel][frame]
    int finishCalls = 0;
    // Block indexes start at 0, so -1 never matches and the hook stays off; the same holds for
    // cancelOnBlock.
    int throwOnBlock = -1;
    int cancelOnBlock = -1;
    bool throwInFinish = false;
    std::function<bool()> waitOnFirstBlock; // when set, the first block waits until this holds
    bool gateHeld = false;                  // the wait on the first block ran out
    // Not owned: the source has to outlive the run that may cancel it.
    velmora::CancellationTokenSource* sourceToCancel = nullptr;
};

/** A provider of `numBlocks` blocks of `blockSize` frames, counting its reads; can throw on one read. */
class CountingProvider : public BlockProcessor::Provider
{
public:
    // The counter belongs to the test, because the provider itself is moved into the block
    // processor. It must outlive the run.
    CountingProvider (int numBlocksToGive, int& readCounter) : numBlocks (numBlocksToGive), reads (readCounter) {}

    bool readNextBlock (std::unique_ptr<Block>& block) override
    {
        // Every call is counted, including one that throws or finds the end. With 12 blocks, the
        // call that reports the end is the 13th.
        const int call = reads++;
        if (call == throwOnRead)
            throw std::runtime_error ("provider failure");
        if (call >= numBlocks)
            return false;

        block = std::make_unique<Block> (1, 16);
        block->clear();
        // The first sample carries the block's number, which is what the order checks compare.
        // Floats represent such small whole numbers exactly.
        block->setSample (0, 0, static_cast<float> (call));
        return true;
    }

    int numBlocks;
    int& reads;
    int throwOnRead = -1;
};

// Neighbouring frames differ by 0.0001, so a block taken from the wrong position does not match
// the source. The offset tells channels apart.
std::vector<float> makeRamp (int length, float offset)
{
    std::vector<float> values (static_cast<std::size_t> (length));
    for (int i = 0; i < length; ++i)
        values[static_cast<std::size_t> (i)] = offset + static_cast<float> (i) * 1.0e-4f;
    return values;
}

// The processors refer to `log`, so it is declared before the block processor that owns them and
// is destroyed after it.
struct BlockRun
{
    RunLog log;
    std::vector<RecordingProcessor*> processors;
    std::unique_ptr<BlockProcessor> blockProcessor;

    BlockRun (std::unique_ptr<BlockProcessor::Provider> provider, int numProcessors,
              int windowInBlocks = BlockProcessor::defaultWindowInBlocks)
        : blockProcessor (std::make_unique<BlockProcessor> (std::move (provider), windowInBlocks))
    {
        log.numProcessors = numProcessors;
        for (int i = 0; i < numProcessors; ++i)
        {
            // The plain pointer is taken before ownership moves to the block processor; it is
            // valid for as long as that object keeps the processor.
            auto processor = std::make_unique<RecordingProcessor> (i, log);
            processors.push_back (processor.get());
            blockProcessor->addProcessor (std::move (processor));
        }
    }

    Outcome process (velmora::CancellationToken token = {})
    {
        // The callable holds its own copy of the token, which is gone again by the time this
        // function has returned.
        return runWithWatchdog ([this, token] { return blockProcessor->process (token); });
    }
};

TEST (ParallelBlockProcessor, AProviderWithoutBlocksRunsEveryFinishStepOnce)
{
    int reads = 0;
    BlockRun run (std::make_unique<CountingProvider> (0, reads), 3);

    // An empty stream is a normal end and not a failure, so the finish steps still run.
    EXPECT_EQ (run.process(), Outcome::completed);
    for (auto* processor : run.processors)
    {
        EXPECT_TRUE (processor->blocks.empty());
        EXPECT_EQ (processor->finishCalls, 1);
    }
}

TEST (ParallelBlockProcessor, SplitsASongIntoBlocksThatEqualTheSource)
{
    struct Case
    {
        int numFrames;
        std::vector<int> expectedBlockLengths;
    };
    // The last block is cut to the frames that are left and not padded: 2049 frames give 1024,
    // 1024 and 1. An exact multiple such as 2048 is not followed by an empty block.
    const Case cases[] = { { 2048, { 1024, 1024 } }, { 2049, { 1024, 1024, 1 } }, { 700, { 700 } } };

    for (const auto& c : cases)
    {
        const std::vector<std::vector<float>> source { makeRamp (c.numFrames, 0.0f), makeRamp (c.numFrames, -0.5f) };
        auto reader = std::make_unique<MemoryReader> (source, 44100.0);
        BlockRun run (std::make_unique<AudioFileBlockProvider> (std::move (reader), 1024), 2);

        ASSERT_EQ (run.process(), Outcome::completed) << c.numFrames;

        for (auto* processor : run.processors)
        {
            ASSERT_EQ (processor->blocks.size(), c.expectedBlockLengths.size()) << c.numFrames;
            // The source frame at which the current block begins, summed from the lengths received
            // so far: 0, 1024, 2048.
            std::size_t start = 0;
            for (std::size_t b = 0; b < processor->blocks.size(); ++b)
            {
                const auto& block = processor->blocks[b];
                ASSERT_EQ (block.size(), 2u);
                ASSERT_EQ (static_cast<int> (block[0].size()), c.expectedBlockLengths[b]) << c.numFrames << " block " << b;
                for (std::size_t channel = 0; channel < 2; ++channel)
                    EXPECT_TRUE (std::equal (block[channel].begin(), block[channel].end(), source[channel].begin() + static_cast<std::ptrdiff_t> (start)))
                        << c.numFrames << " block " << b << " channel " << channel;
                start += block[0].size();
            }
            EXPECT_EQ (processor->finishCalls, 1);
        }
    }
}

TEST (ParallelBlockProcessor, EveryProcessorGetsEveryBlockInOrderWhateverTheWindow)
{
    // 64 full blocks and a rest of 5 frames make the 65 blocks expected below.
    const std::vector<std::vector<float>> source { makeRamp (64 * 1024 + 5, 0.0f) };
    for (const int windowInBlocks : { 1, 3, 16, BlockProcessor::defaultWindowInBlocks })
    {
        BlockRun run (std::make_unique<AudioFileBlockProvider> (std::make_unique<MemoryReader> (source, 44100.0), 1024), maxProcessors,
                      windowInBlocks);

        ASSERT_EQ (run.process(), Outcome::completed) << windowInBlocks;
        // With a window of 1 the lead must stay 0, so no processor starts a block before all have
        // finished the one before it. A window of 16 allows a lead of 15.
        EXPECT_LE (run.log.largestLead.load(), windowInBlocks - 1) << "no processor runs a whole window ahead";
        for (auto* processor : run.processors)
        {
            ASSERT_EQ (processor->blocks.size(), 65u) << windowInBlocks;
            for (std::size_t b = 0; b < processor->blocks.size(); ++b)
                ASSERT_EQ (processor->blocks[b][0][0], source[0][b * 1024]) << windowInBlocks << " block " << b;
            EXPECT_EQ (processor->finishCalls, 1);
        }
    }
}

TEST (ParallelBlockProcessor, AProcessorRunsAheadOfASlowOneByUpToTheWindow)
{
    // The first processor holds its first block until the second has finished three: possible only when
    // the processors do not wait for each other after every block.
    int reads = 0;
    constexpr int windowInBlocks = 4;
    BlockRun run (std::make_unique<CountingProvider> (12, reads), 2, windowInBlocks);
    auto& log = run.log;
    // The gate opens once the second processor has finished blocks 0, 1 and 2, while the first is
    // still inside block 0. If processors moved in lockstep, the count would stay at 1 and the
    // wait would run out.
    run.processors[0]->waitOnFirstBlock = [&log] { return log.finishedBlocks[1].load() >= windowInBlocks - 1; };

    ASSERT_EQ (run.process(), Outcome::completed);
    EXPECT_FALSE (run.processors[0]->gateHeld) << "the second processor could not run ahead";
    // The lead of 3 is measured when the second processor starts block 3 and the first has not
    // finished any block yet.
    EXPECT_EQ (log.largestLead.load(), windowInBlocks - 1);
    for (auto* processor : run.processors)
    {
        ASSERT_EQ (processor->blocks.size(), 12u);
        for (std::size_t b = 0; b < processor->blocks.size(); ++b)
            EXPECT_EQ (processor->blocks[b][0][0], static_cast<float> (b));
        EXPECT_EQ (processor->finishCalls, 1);
    }
}

TEST (ParallelBlockProcessor, CancellationBeforeProcessingReadsOneBlockAndHandsOutNone)
{
    int reads = 0;
    BlockRun run (std::make_unique<CountingProvider> (5, reads), 3);
    velmora::CancellationTokenSource source;
    auto token = source.getToken();
    // The token is taken first and cancelled before the run starts, so process() receives one that
    // is already cancelled.
    source.cancel();

    EXPECT_EQ (run.process (std::move (token)), Outcome::cancelled);
    EXPECT_EQ (reads, 1);
    // The test moved its token into the call and the copies made on the way are gone, so a
    // remaining token would be one that the block processor kept.
    EXPECT_EQ (source.getNumTokensOut(), 0) << "the run lets go of its token when it ends";
    for (auto* processor : run.processors)
    {
        EXPECT_TRUE (processor->blocks.empty());
        EXPECT_EQ (processor->finishCalls, 0);
    }
}

/** True when the processor got the first blocks of a CountingProvider, in order. */
bool gotAPrefixOfTheStream (const RecordingProcessor& processor)
{
    // An empty record passes too, since a processor may be stopped before its first block. Tests
    // that need a certain number of blocks check the size separately.
    for (std::size_t b = 0; b < processor.blocks.size(); ++b)
        if (processor.blocks[b][0][0] != static_cast<float> (b))
            return false;
    return true;
}

TEST (ParallelBlockProcessor, CancellationDuringARunStopsEveryProcessorWithoutAFinishStep)
{
    for (const int windowInBlocks : { 2, BlockProcessor::defaultWindowInBlocks })
    {
        int reads = 0;
        BlockRun run (std::make_unique<CountingProvider> (40, reads), 3, windowInBlocks);
        velmora::CancellationTokenSource source;
        run.processors[1]->sourceToCancel = &source;
        // Index 1 is the second block, which the processor records before it cancels; hence the
        // two blocks expected below.
        run.processors[1]->cancelOnBlock = 1;

        EXPECT_EQ (run.process (source.getToken()), Outcome::cancelled);
        EXPECT_EQ (run.processors[1]->blocks.size(), 2u) << "the cancelling processor takes no block after it";
        for (auto* processor : run.processors)
        {
            EXPECT_TRUE (gotAPrefixOfTheStream (*processor));
            EXPECT_EQ (processor->finishCalls, 0);
        }
        if (windowInBlocks == 2)
        {
            // The limit is 5 of the 40 blocks: the two that the cancelling processor took, a
            // window of two, and one further read.
            EXPECT_LE (reads, 2 + windowInBlocks + 1) << "reading stops within a window of the cancellation";
        }
    }
}

/** Forces the order in which a job that is waiting for its next block meets the end of the stream:
    every job, in its first wait, is held between its two checks of the stream until the reading thread
    has appended every block and marked the end; the provider gives its first block only once every
    job is held there. Each wait is bounded; `heldTooLong` tells that one ran out. */
class StreamEndRace : public BlockProcessor::RunObserver, public BlockProcessor::Provider
{
public:
    StreamEndRace (int numJobsToHold, int numBlocksToGive) : numJobs (numJobsToHold), numBlocks (numBlocksToGive) {}

    void betweenStreamChecks() override
    {
        std::unique_lock<std::mutex> scope (lock);
        // After the end has been marked, later waits pass straight through, so only waits begun
        // before it are held.
        if (ended)
            return;

        // A job stays here until the end is marked, so it is counted once and jobsHeld reaches the
        // number of jobs.
        ++jobsHeld;
        changed.notify_all();
        // The wait releases the lock, which lets the other jobs be counted and lets streamEnded()
        // set the flag.
        waitUntil (scope, [this] { return ended; });
    }

    void streamEnded() override
    {
        // Setting the flag under the lock ensures that a job between testing it and going to sleep
        // cannot miss the notification.
        const std::lock_guard<std::mutex> scope (lock);
        ended = true;
        changed.notify_all();
    }

    bool readNextBlock (std::unique_ptr<Block>& block) override
    {
        // Only the first read waits for the jobs. Later reads must go through freely, because the
        // held jobs are released by the end of the stream and not by a block.
        if (reads == 0)
        {
            std::unique_lock<std::mutex> scope (lock);
            waitUntil (scope, [this] { return jobsHeld == numJobs; });
        }

        if (reads >= numBlocks)
            return false;

        block = std::make_unique<Block> (1, 16);
        block->clear();
        block->setSample (0, 0, static_cast<float> (reads++));
        return true;
    }

    // Either side of the race can set this from its own thread, hence the atomic.
    std::atomic<bool> heldTooLong { false };

private:
    template <typename Condition>
    void waitUntil (std::unique_lock<std::mutex>& scope, Condition condition)
    {
        // The timed wait returns the condition's value at the end, so false means that it still
        // did not hold after 20 s. The run then goes on and the test reports the flag instead of
        // hanging.
        if (! changed.wait_for (scope, std::chrono::seconds (20), condition))
            heldTooLong = true;
    }

    const int numJobs, numBlocks;
    std::mutex lock;
    // Jobs and the reading thread wait on this one variable for different conditions, so each
    // change wakes all waiters and each tests its own.
    std::condition_variable changed;
    bool ended = false;
    int jobsHeld = 0;
    int reads = 0;
};

TEST (ParallelBlockProcessor, AJobThatMeetsTheStreamEndWhileTheLastBlocksArriveProcessesThemAll)
{
    constexpr int numProcessors = 3, numBlocks = 40;

    for (int attempt = 0; attempt < 10; ++attempt)
    {
        SCOPED_TRACE (attempt);
        auto race = std::make_unique<StreamEndRace> (numProcessors, numBlocks);
        // Taken before the pointer is moved into the run. The move leaves the object at its
        // address, so the reference stays good while the block processor owns it.
        auto& observer = *race;
        // A window that holds the whole stream: the reading never waits for the held jobs.
        BlockRun run (std::move (race), numProcessors, numBlocks + 1);
        // The same object acts as provider and observer. It is registered before the run so that
        // the first wait of every job is seen.
        run.blockProcessor->setRunObserver (&observer);

        ASSERT_EQ (run.process(), Outcome::completed);
        EXPECT_FALSE (observer.heldTooLong.load());
        for (auto* processor : run.processors)
        {
            EXPECT_EQ (processor->blocks.size(), static_cast<std::size_t> (numBlocks)) << "processor " << processor->index;
            EXPECT_TRUE (gotAPrefixOfTheStream (*processor));
            EXPECT_EQ (processor->finishCalls, 1);
        }
    }
}

TEST (ParallelBlockProcessor, AThrowOnTheThirdBlockIsReportedAsFailedAndSkipsEveryFinishStep)
{
    int reads = 0;
    BlockRun run (std::make_unique<CountingProvider> (10, reads), 4);
    run.processors[2]->throwOnBlock = 2;

    EXPECT_EQ (run.process(), Outcome::failed);
    // The throwing block is recorded before the throw, so blocks 0, 1 and 2 are all present.
    EXPECT_EQ (run.processors[2]->blocks.size(), 3u);
    for (auto* processor : run.processors)
    {
        EXPECT_TRUE (gotAPrefixOfTheStream (*processor));
        EXPECT_EQ (processor->finishCalls, 0);
    }
}

TEST (ParallelBlockProcessor, AThrowingFinishStepLetsTheOtherFinishStepsComplete)
{
    int reads = 0;
    BlockRun run (std::make_unique<CountingProvider> (4, reads), 3);
    run.processors[0]->throwInFinish = true;

    EXPECT_EQ (run.process(), Outcome::failed);
    for (auto* processor : run.processors)
    {
        // The failure comes after the stream has been processed: all four blocks reached every
        // processor and only the outcome changes.
        EXPECT_EQ (processor->blocks.size(), 4u);
        EXPECT_EQ (processor->finishCalls, 1);
    }
}

TEST (ParallelBlockProcessor, AThrowingProviderEndsTheRunAsFailedWithoutAFinishStep)
{
    int reads = 0;
    auto provider = std::make_unique<CountingProvider> (10, reads);
    // Set before the provider is moved into the run. Reads 0 to 2 deliver blocks and read 3
    // throws, so no processor can have more than three.
    provider->throwOnRead = 3;
    BlockRun run (std::move (provider), 3);

    EXPECT_EQ (run.process(), Outcome::failed);
    for (auto* processor : run.processors)
    {
        EXPECT_LE (processor->blocks.size(), 3u);
        EXPECT_TRUE (gotAPrefixOfTheStream (*processor));
        EXPECT_EQ (processor->finishCalls, 0);
    }
}

TEST (ParallelBlockProcessor, AReaderThatFailsToReadEndsTheRunAsFailed)
{
    auto reader = std::make_unique<MemoryReader> (std::vector<std::vector<float>> { makeRamp (10 * 1024, 0.0f) }, 44100.0);
    reader->failFromRead = 4;
    BlockRun run (std::make_unique<AudioFileBlockProvider> (std::move (reader), 1024), 2);

    EXPECT_EQ (run.process(), Outcome::failed);
    for (auto* processor : run.processors)
    {
        // An upper limit and not an exact count, because a processor may still be behind the
        // reading when the failure ends the run.
        EXPECT_LE (processor->blocks.size(), 4u);
        EXPECT_EQ (processor->finishCalls, 0);
    }
}

TEST (ParallelBlockProcessor, WithoutProcessorsOrProviderNothingIsRead)
{
    int reads = 0;
    BlockRun withoutProcessors (std::make_unique<CountingProvider> (3, reads), 0);
    // With nobody to receive blocks the run counts as completed without touching the provider,
    // whereas a missing provider below is a failure.
    EXPECT_EQ (withoutProcessors.process(), Outcome::completed);
    EXPECT_EQ (reads, 0);

    BlockRun withoutProvider (nullptr, 2);
    EXPECT_EQ (withoutProvider.process(), Outcome::failed);
    for (auto* processor : withoutProvider.processors)
        EXPECT_EQ (processor->finishCalls, 0);
}

// Each song's analysis ends with its run: a run that polled for the end of its threads kept the song
// waiting a couple of milliseconds per processor after the last finish step.
TEST (ParallelBlockProcessor, TheRunWaitsForTheEndOfItsThreadsWithoutTimedSleeps)
{
    int reads = 0;
    BlockRun run (std::make_unique<CountingProvider> (6, reads), 4);

    const auto sleeps = runWithWatchdog (
        [&run]
        {
            // The guard is created inside the callable, after the run has been built, and its
            // count is read before it goes out of scope. Calling the block processor directly
            // avoids a second watchdog inside this one.
            const lirado::test::SleepGuard guard;
            EXPECT_EQ (run.blockProcessor->process ({}), Outcome::completed);
            return guard.getSleepCount();
        });

    EXPECT_EQ (sleeps, 0u);
    for (auto* processor : run.processors)
        EXPECT_EQ (processor->finishCalls, 1);
}

TEST (ParallelBlockProcessor, RunsAsAPoolJob)
{
    int reads = 0;
    BlockRun run (std::make_unique<CountingProvider> (6, reads), 2);
    // Declared after the run, so the pool is destroyed first and cannot outlive the job it was
    // given.
    juce::ThreadPool pool (1);
    // The false tells the pool not to delete the job when it finishes; the run's unique_ptr owns
    // it, and deleting it twice would be an error.
    pool.addJob (run.blockProcessor.get(), false);

    // A timeout of -1 makes the pool wait without limit, so the bound on this wait comes from the
    // watchdog.
    const bool ended = runWithWatchdog ([&pool, &run] { return pool.waitForJobToFinish (run.blockProcessor.get(), -1); });
    EXPECT_TRUE (ended);
    // The pool only tells that the job has ended, so the outcome is asked from the block processor
    // itself.
    EXPECT_EQ (run.blockProcessor->getLastOutcome(), Outcome::completed);
    for (auto* processor : run.processors)
    {
        EXPECT_EQ (processor->blocks.size(), 6u);
        EXPECT_EQ (processor->finishCalls, 1);
    }
}

TEST (AudioFileBlockProvider, DeliversNoBlockWithoutReaderOrSamples)
{
    std::unique_ptr<Block> block;

    AudioFileBlockProvider withoutReader (nullptr, 1024);
    EXPECT_FALSE (withoutReader.readNextBlock (block));

    AudioFileBlockProvider empty (std::make_unique<MemoryReader> (std::vector<std::vector<float>> { {}, {} }, 44100.0), 1024);
    EXPECT_FALSE (empty.readNextBlock (block));
    // The pointer was null from the start, and neither refused read may have put a block into it.
    EXPECT_EQ (block, nullptr);

    // A missing reader was accepted above with 1024 frames per block, so it is the block size of 0
    // that makes the constructor throw.
    EXPECT_THROW (AudioFileBlockProvider (nullptr, 0), std::invalid_argument);
}

TEST (AudioFileBlockProvider, StopsAtItsLengthLimit)
{
    // The limit of 1500 frames cuts the 4000-frame source short: one block of 1024, then the
    // remaining 476, then the end.
    AudioFileBlockProvider limited (std::make_unique<MemoryReader> (std::vector<std::vector<float>> { makeRamp (4000, 0.0f) }, 44100.0), 1024, 1500);
    std::unique_ptr<Block> block;

    ASSERT_TRUE (limited.readNextBlock (block));
    EXPECT_EQ (block->getNumSamples(), 1024);
    ASSERT_TRUE (limited.readNextBlock (block));
    EXPECT_EQ (block->getNumSamples(), 476);
    EXPECT_FALSE (limited.readNextBlock (block));
}
} // namespace
