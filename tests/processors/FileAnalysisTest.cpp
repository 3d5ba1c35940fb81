// The per-file analysis job through fake reader factories: what is delivered for unreadable and short
// songs, failures on the way, cancellation while reading and while finishing, an empty callback, and a
// whole song whose results must equal those of the processors fed the same blocks on one thread.

#include "AnalysisTestSong.h"
#include "FakeReaderFactory.h"
#include "TestReaders.h"

#include "MessagePump.h"
#include "kit/CancellationTokenSource.h"
#include "model/MusicTheoryStoredForms.h"
#include "processors/AnalysisAdapters.h"
#include "processors/BeatsSectionsAndChordsIdentifiers.h"
#include "processors/InitialAnalyzer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <stdexcept>

namespace
{
namespace MusicTheory = velmora::MusicTheory;
namespace InitialAnalyzer = velmora::Lirado::InitialAnalyzer;
using InitialAnalyzer::AnalysisResult;
using lirado::test::pumpMessagesUntil;
using processors_test::FakeReaderFactory;
using processors_test::MemoryReader;

// The key a result holds when none was detected. The failure tests expect it, and the whole-song
// test rules it out so that two empty answers cannot pass as a match.
const MusicTheory::Key noKey { MusicTheory::PitchClass::none, MusicTheory::KeyType::major };
// Bounds every wait in these tests to two minutes. It is reached only when a job hangs, so its
// size does not slow a passing run.
constexpr int watchdogMs = 120000;

/** A memory reader that calls a function before each of its reads, with the read's number (from 0). */
class ObservedReader : public MemoryReader
{
public:
    using MemoryReader::MemoryReader;

    // The function runs on the thread that reads, before the samples are fetched. A cancellation
    // made in it is therefore already in force while this same read still completes.
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        if (beforeRead)
            beforeRead (numReads.load());
        return MemoryReader::readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
    }

    // May stay empty. Set it before the reader is handed to the job, because the reading thread
    // calls it without a lock.
    std::function<void (int)> beforeRead;
};

/** Two channels of seeded noise with a 220 Hz tone. */
std::vector<std::vector<float>> makeNoise (int frames)
{
    // The fixed seed gives every call the same noise, so all cases that ask for the same length
    // analyse the same song.
    std::mt19937 random (57);
    std::uniform_real_distribution<float> noise (-0.2f, 0.2f);
    std::vector<std::vector<float>> channels (2, std::vector<float> (static_cast<size_t> (frames)));
    for (int i = 0; i < frames; ++i)
    {
        // Both channels share the tone but draw their own noise, so they are similar and not
        // identical. The peak stays within 0.3 + 0.2 = 0.5, well below full scale.
        const auto tone = 0.3f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / 44100.0));
        channels[0][static_cast<size_t> (i)] = tone + noise (random);
        channels[1][static_cast<size_t> (i)] = tone + noise (random);
    }
    return channels;
}

// Builds the text from the translated key and the factory's default location in its
// percent-encoded form. A test that gives its factory another URL cannot use it.
juce::String expectedMessage (const char* errorKey)
{
    return juce::translate (errorKey) + ": 'file:///songs/Song%20one.wav'";
}

/** Runs jobs on a pool of its own and collects what they deliver. */
class FileAnalysisJob : public testing::Test
{
protected:
    // The pool is declared first and so destroyed last, after the token source and the result list
    // that a running job still uses through `this`. The jobs therefore have to be gone before the
    // members are destroyed.
    void TearDown() override { EXPECT_TRUE (pool.removeAllJobs (true, watchdogMs)); }

    std::function<void (AnalysisResult&&)> collect()
    {
        return [this] (AnalysisResult&& result)
        {
            // Only counts here, so that the test body can report it next to its other checks. The
            // call also returns false when there is no message manager at all.
            if (! juce::MessageManager::existsAndIsCurrentThread())
                ++deliveriesOffMessageThread;
            delivered.push_back (std::move (result));
        };
    }

    /** Starts the job as the file controller does. */
    void start (FakeReaderFactory& factory)
    {
        velmora::Lirado::analyzeAudioFile (pool, factory, source.getToken(), collect());
    }

    /** Starts the job body with hooks. */
    void start (FakeReaderFactory& factory, InitialAnalyzer::JobHooks hooks)
    {
        // The token is drawn in the capture, on the calling thread and before the job is queued,
        // so a cancel right after start() already concerns this job. The lambda is mutable so that
        // the token can be moved into the job body. The factory is held by reference and must
        // outlive the job, which is why every test waits for the job before its factory goes out
        // of scope.
        pool.addJob ([this, &factory, token = source.getToken(), callback = collect(), hooks]() mutable
                     { velmora::Lirado::runFileAnalysisJob (factory, std::move (token), callback, hooks); });
    }

    /** Pumps messages until the job has ended; fails the test when it does not end in time. */
    void waitForJob()
    {
        // The job delivers on the message thread, which is this one, so it has to keep pumping
        // while it waits. The tests read `delivered` straight after this call and rely on the
        // delivery having run by the time the pool is empty. A failed ASSERT leaves only this
        // helper, not the calling test.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return pool.getNumJobs() == 0; }, watchdogMs)) << "the job did not end";
        // Checked for every outcome: a token still held after the job would block whoever waits
        // for the source's tokens to be released.
        EXPECT_EQ (source.getNumTokensOut(), 0);
    }

    // One thread, so queued jobs run one after the other.
    juce::ThreadPool pool { 1 };
    velmora::CancellationTokenSource source;
    std::vector<AnalysisResult> delivered;
    // Not reset between the cases of a test, so a single delivery on a wrong thread also fails the
    // cases that follow it.
    int deliveriesOffMessageThread = 0;
};

struct UnreadableCase
{
    const char* name;
    // May return null, which stands for a song that has no reader.
    std::function<std::unique_ptr<juce::AudioFormatReader>()> makeReader;
};

// Covers four ways in which a song cannot be opened. Each must still produce exactly one delivery,
// and besides the error its fields must hold the values they have before any analysis.
TEST_F (FileAnalysisJob, UnreadableSongIsDeliveredOnceWithOpenErrorAndInitialFields)
{
    // Each case breaks one thing. "no samples" has two channels of length zero, whereas "no
    // channels" has none, and "sample rate 0" carries real audio so that only the rate can be the
    // cause.
    const UnreadableCase cases[] = {
        { "no reader", [] { return nullptr; } },
        { "no channels", [] { return std::make_unique<MemoryReader> (std::vector<std::vector<float>> {}, 44100.0); } },
        { "no samples", [] { return std::make_unique<MemoryReader> (std::vector<std::vector<float>> (2), 44100.0); } },
        { "sample rate 0", [] { return std::make_unique<MemoryReader> (makeNoise (4096), 0.0); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The fixture lives through all cases, so the list is emptied to let the count of one
        // below apply to this case alone.
        delivered.clear();
        FakeReaderFactory factory (c.makeReader);
        start (factory);
        waitForJob();

        ASSERT_EQ (delivered.size(), 1u);
        EXPECT_EQ (deliveriesOffMessageThread, 0);
        const auto& result = delivered.front();
        EXPECT_TRUE (result.status.failed());
        EXPECT_EQ (result.status.getErrorMessage(), expectedMessage ("errorCouldNotOpenFile"));
        EXPECT_EQ (result.tuningAndKey.tuningFrequency, MusicTheory::Frequency (440.0));
        EXPECT_EQ (result.tuningAndKey.key, noKey);
        // The two gains start differently: the level's is 0 and the waveform's is 1. Completed
        // runs check for a level gain above 0, so 0 tells an unmeasured song from a measured one.
        EXPECT_EQ (result.level.getGain(), 0.0);
        EXPECT_EQ (result.waveform.container, nullptr);
        EXPECT_EQ (result.waveform.gain, 1.0f);
        EXPECT_TRUE (result.spectrogram.empty());
        EXPECT_TRUE (result.normalizationSpectrum.isEmpty());
        EXPECT_TRUE (result.beatsSectionsAndChords.beats.empty());
        EXPECT_TRUE (result.beatsSectionsAndChords.chords.empty());
        // Eight is the value without any analysis, not a finding about the song.
        EXPECT_EQ (result.beatsSectionsAndChords.beatsPerBar, 8);
        // Neither child nodes nor properties: no processor has saved its state.
        EXPECT_EQ (result.intermediateResults.getNumChildren(), 0);
        EXPECT_EQ (result.intermediateResults.getNumProperties(), 0);
    }
}

// 500 frames fill less than half of a 1024-sample block, so the song consists of one partial
// block. Rounded up, (500 + 1023) / 1024 gives the single spectrogram frame expected below.
TEST_F (FileAnalysisJob, SongShorterThanOneBlockCompletesWithOneSpectrogramFrame)
{
    FakeReaderFactory factory ([] { return std::make_unique<MemoryReader> (makeNoise (500), 44100.0); });
    start (factory);
    waitForJob();

    ASSERT_EQ (delivered.size(), 1u);
    const auto& result = delivered.front();
    EXPECT_TRUE (result.status.wasOk()) << result.status.getErrorMessage();
    EXPECT_EQ (result.spectrogram.size(), 1u);
    EXPECT_GT (result.level.getGain(), 0.0);
    // The key detector saves its node even after so little audio, so the node's presence marks a
    // finished run and not a long song.
    EXPECT_TRUE (result.intermediateResults.getChildWithName (velmora::Lirado::Processors::quiralProcessorNode).isValid());
}

// Each case switches on one of the three failures and leaves the others at -1 or false.
struct FailureCase
{
    const char* name;
    int throwFromRead;        ///< the reader throws from this read on (-1: never)
    // Counted from 1, whereas reads are counted from 0. The third block is therefore 3 here but 2
    // in throwFromRead.
    int processorThrowsBlock; ///< the spectrogram's stand-in throws on this block (-1: never)
    bool keyFinishThrows;
};

/** A processor that passes blocks on and throws on a given one. */
class ThrowingProcessor : public InitialAnalyzer::JobHooks::Processor
{
public:
    ThrowingProcessor (std::unique_ptr<Processor> innerToUse, int throwOnBlockToUse)
        : inner (std::move (innerToUse)), throwOnBlock (throwOnBlockToUse) {}

    // Throws before the block reaches the inner processor, so with 3 the inner one has seen two
    // blocks. The counter is a plain int, so blocks must come from one thread at a time.
    void process (const juce::AudioBuffer<float>& block) override
    {
        // The count is raised before the comparison and is 1 for the first block, so a limit of 0
        // or -1 never matches.
        if (++blocks == throwOnBlock)
            throw std::runtime_error ("block refused");
        inner->process (block);
    }

    void finish() override { inner->finish(); }

private:
    std::unique_ptr<Processor> inner;
    int throwOnBlock;
    int blocks = 0;
};

// A failure in the reader, in a processor or in a finish step must neither lose the delivery nor
// escape from the job: one failed result arrives, with a message different from that of a song
// that cannot be opened.
TEST_F (FileAnalysisJob, RunThatDoesNotCompleteIsDeliveredAsFailed)
{
    const FailureCase cases[] = {
        { "reader throws on block 3", 2, -1, false },
        { "processor throws on block 3", -1, 3, false },
        { "key detection's finish throws", -1, -1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        delivered.clear();
        FakeReaderFactory factory ([&]
                                   {
                                       // Two seconds are 88200 frames, or 87 blocks of 1024, so a
                                       // failure on block 3 comes long before the end of the song.
                                       auto made = std::make_unique<MemoryReader> (makeNoise (44100 * 2), 44100.0);
                                       made->throwFromRead = c.throwFromRead;
                                       return made;
                                   });
        InitialAnalyzer::JobHooks hooks;
        // Copied to a local so that the hook captures a plain number and does not refer to the
        // loop's case.
        const int throwOnBlock = c.processorThrowsBlock;
        // The hook takes ownership of each processor and must give back either that processor or a
        // wrapper that owns it.
        hooks.wrapProcessor = [throwOnBlock] (std::unique_ptr<InitialAnalyzer::JobHooks::Processor> processor, const juce::String& name)
            -> std::unique_ptr<InitialAnalyzer::JobHooks::Processor>
        {
            if (name == "spectrogram" && throwOnBlock > 0)
                return std::make_unique<ThrowingProcessor> (std::move (processor), throwOnBlock);
            return processor;
        };
        // Throws from the hook at the start of the finish steps, after all blocks have been
        // processed, to take the place of a failing key detection.
        if (c.keyFinishThrows)
            hooks.onFinishing = [] { throw std::runtime_error ("key detection failed"); };

        start (factory, hooks);
        waitForJob();

        ASSERT_EQ (delivered.size(), 1u);
        EXPECT_EQ (deliveriesOffMessageThread, 0);
        const auto& result = delivered.front();
        EXPECT_TRUE (result.status.failed());
        EXPECT_EQ (result.status.getErrorMessage(), expectedMessage ("errorCouldNotAnalyzeFile"));
        // Holds for all three cases: a failed run keeps the initial 440 Hz, even when the failure
        // comes as late as the finish steps.
        EXPECT_EQ (result.tuningAndKey.tuningFrequency, MusicTheory::Frequency (440.0));
        if (c.keyFinishThrows)
        {
            // The beats adapter was released all the same and finished with no key.
            EXPECT_TRUE (result.intermediateResults.getChildWithName (velmora::Lirado::BeatsSectionsAndChordsIdentifiers::BeatsPartsAndChordsProcessor).isValid());
            // The key detector's own finish was the one that failed, so it has no node, unlike the
            // beats processor.
            EXPECT_FALSE (result.intermediateResults.getChildWithName (velmora::Lirado::Processors::quiralProcessorNode).isValid());
        }
        else
        {
            // When a block fails, no processor gets as far as saving its state.
            EXPECT_EQ (result.intermediateResults.getNumChildren(), 0);
        }
    }
}

// Guards against reading a long song to its end after the run is already lost. It counts the reads
// for a failing reader and for a failing processor, which stop the reading in different ways.
TEST_F (FileAnalysisJob, ReadingStopsSoonAfterAThrowingBlock)
{
    // The reading may run ahead of the processors by the block processor's window, no further.
    constexpr int songBlocks = 44100 * 12 / 1024;
    // Taken from the block processor itself, so the limit below follows when the window is
    // changed.
    constexpr int window = velmora::ParallelBlockProcessor<juce::AudioBuffer<float>>::defaultWindowInBlocks;
    // 12 seconds are 516 whole blocks. If the song were no longer than the allowed number of
    // reads, reaching its end would satisfy the limit and the test would prove nothing.
    static_assert (songBlocks > 3 + window + 1);

    for (const bool readerThrows : { true, false })
    {
        SCOPED_TRACE (readerThrows ? "the reader throws on block 3" : "a processor throws on block 3");
        delivered.clear();
        // The reader goes with the job; its reads are counted outside it.
        auto reads = std::make_shared<std::atomic<int>> (0);
        FakeReaderFactory factory ([reads, readerThrows]
                                   {
                                       auto made = std::make_unique<ObservedReader> (makeNoise (44100 * 12), 44100.0);
                                       made->throwFromRead = readerThrows ? 2 : -1;
                                       // Counts before the read takes place, so the read that
                                       // throws is included.
                                       made->beforeRead = [reads] (int) { ++*reads; };
                                       return made;
                                   });
        InitialAnalyzer::JobHooks hooks;
        if (! readerThrows)
            hooks.wrapProcessor = [] (std::unique_ptr<InitialAnalyzer::JobHooks::Processor> processor, const juce::String& name)
                -> std::unique_ptr<InitialAnalyzer::JobHooks::Processor>
            {
                // Any one processor is enough to end the run; here it is the level's, on its third
                // block.
                if (name == "level")
                    return std::make_unique<ThrowingProcessor> (std::move (processor), 3);
                return processor;
            };
        start (factory, hooks);
        waitForJob();

        ASSERT_EQ (delivered.size(), 1u);
        EXPECT_TRUE (delivered.front().status.failed());
        if (readerThrows)
        {
            // Exact, because the reader itself fails: reads 0 and 1 succeed, read 2 throws, and no
            // fourth may follow.
            EXPECT_EQ (reads->load(), 3);
        }
        else
        {
            // Only an upper limit, since it depends on timing how far the reader is ahead: three
            // blocks up to the failure, a full window of waiting blocks, and one read that may
            // already be under way.
            EXPECT_LE (reads->load(), 3 + window + 1);
        }
    }
}

TEST_F (FileAnalysisJob, EmptyCallbackStartsNothingAndReleasesTheToken)
{
    FakeReaderFactory factory ([] { return std::make_unique<MemoryReader> (makeNoise (4096), 44100.0); });
    // The braces make an empty std::function. With nobody to deliver to, the call must return
    // without queuing a job, so the checks below need no wait.
    velmora::Lirado::analyzeAudioFile (pool, factory, source.getToken(), {});

    EXPECT_EQ (pool.getNumJobs(), 0);
    // The token was handed over by value and must be gone although no job ever took it.
    EXPECT_EQ (source.getNumTokensOut(), 0);
    EXPECT_EQ (factory.numReadersMade.load(), 0);
}

TEST_F (FileAnalysisJob, CancelWhileReadingDeliversNothingAndReadsNoFurtherBlock)
{
    // Reads are numbered from 0, so this is the fifth.
    constexpr int cancelAtRead = 4;
    auto reads = std::make_shared<std::atomic<int>> (0);
    FakeReaderFactory factory ([this, reads]
                               {
                                   auto made = std::make_unique<ObservedReader> (makeNoise (44100 * 5), 44100.0);
                                   made->beforeRead = [this, reads] (int call)
                                   {
                                       ++*reads;
                                       // Cancels from inside the read, on the job's own thread,
                                       // which fixes the moment exactly and leaves no race with
                                       // the test's thread.
                                       if (call == cancelAtRead)
                                           source.cancel();
                                   };
                                   return made;
                               });
    start (factory);
    waitForJob();

    EXPECT_TRUE (delivered.empty());
    // Reads 0 to 4 make five: the cancelled read itself still finishes, and the next one must not
    // start.
    EXPECT_EQ (reads->load(), cancelAtRead + 1);
}

// Holds the job at the start of its finish steps, cancels it, and then blocks the message thread
// until the token is back. If the job needed the message thread to let go of its token, the two
// would wait for each other.
TEST_F (FileAnalysisJob, CancelDuringTheFinishStepsReleasesTheWaitingMessageThread)
{
    FakeReaderFactory factory ([] { return std::make_unique<MemoryReader> (makeNoise (44100 * 3), 44100.0); });
    // Atomic because the job sets it on another thread while the message thread polls it.
    std::atomic<bool> finishing { false };
    // Shared with the hook, so the event lives as long as any copy of the hook.
    auto proceed = std::make_shared<juce::WaitableEvent>();
    InitialAnalyzer::JobHooks hooks;
    hooks.onFinishing = [&finishing, proceed]
    {
        finishing = true;
        proceed->wait (watchdogMs); // until the message thread is about to wait for the token
    };
    start (factory, hooks);

    // Pumps until the hook has been reached, so the cancellation falls in the finish steps and not
    // in the reading before them.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return finishing.load(); }, watchdogMs));
    // Cancel first, signal second: the finish steps then resume with the cancellation already in
    // force.
    source.cancel();
    proceed->signal();
    // The message thread waits here without pumping, as the file controller's closing step does.
    EXPECT_TRUE (source.waitUntilTokensReleased (watchdogMs)) << "the job kept its token";

    // The token is released before the pool has dropped the job, so the end of the job needs a
    // wait of its own before the result list is checked.
    waitForJob();
    EXPECT_TRUE (delivered.empty());
}

/** A processor that passes blocks on and cancels a source on a given block, or at the start of its
    finish step when that block number is 0. */
class CancellingProcessor : public InitialAnalyzer::JobHooks::Processor
{
public:
    CancellingProcessor (std::unique_ptr<Processor> innerToUse, velmora::CancellationTokenSource& sourceToCancel, int cancelOnBlockToUse)
        : inner (std::move (innerToUse)), source (sourceToCancel), cancelOnBlock (cancelOnBlockToUse) {}

    void process (const juce::AudioBuffer<float>& block) override
    {
        // Blocks count from 1, so 0 never matches here and is free to mean the finish step. The
        // inner processor still receives the block on which the cancellation falls.
        if (++blocks == cancelOnBlock)
            source.cancel();
        inner->process (block);
    }

    void finish() override
    {
        // Cancels before the inner finish, so that step runs with the cancellation in force.
        if (cancelOnBlock == 0)
            source.cancel();
        inner->finish();
    }

private:
    std::unique_ptr<Processor> inner;
    // Held by reference: the source belongs to the fixture, which waits for the job before it goes
    // away.
    velmora::CancellationTokenSource& source;
    int cancelOnBlock;
    int blocks = 0;
};

// Tries each of nine processors at three moments, 27 jobs in all, so that no stage can finish a
// cancelled run and deliver it.
TEST_F (FileAnalysisJob, CancelInAnyProcessorOrFinishStepEndsTheJobWithoutDelivery)
{
    const char* const names[] = { "level", "key", "beatsSectionsAndChords", "beatTracker", "barsAndSections", "chords",
                                  "spectrogram", "normalizationSpectrum", "waveform" };
    for (const auto* name : names)
    {
        // The first block, one in the middle (three seconds make 130 blocks) and the finish step.
        for (const int cancelOnBlock : { 1, 40, 0 })
        {
            SCOPED_TRACE (juce::String (name) + (cancelOnBlock == 0 ? " in its finish step" : " on block " + juce::String (cancelOnBlock)));
            // Without the reset, the cancellation of the previous case would end this job before
            // the chosen processor had a part in it.
            source.reset();
            delivered.clear();
            FakeReaderFactory factory ([] { return std::make_unique<MemoryReader> (makeNoise (44100 * 3), 44100.0); });
            InitialAnalyzer::JobHooks hooks;
            const juce::String cancelling (name);
            hooks.wrapProcessor = [this, cancelling, cancelOnBlock] (std::unique_ptr<InitialAnalyzer::JobHooks::Processor> processor,
                                                                     const juce::String& processorName)
                -> std::unique_ptr<InitialAnalyzer::JobHooks::Processor>
            {
                if (processorName == cancelling)
                    return std::make_unique<CancellingProcessor> (std::move (processor), source, cancelOnBlock);
                return processor;
            };
            start (factory, hooks);
            waitForJob();

            // Proves that the wrapper was really used. A name that matches no processor would
            // leave the source uncancelled and fail here.
            EXPECT_TRUE (source.isCancellationRequested());
            EXPECT_TRUE (delivered.empty());
        }
    }
}

/** The beats, sections, chords, key and tuning of the test song from the processors fed every block
    on one thread, and the state that the beats processor saves. */
struct ReferenceAnalysis
{
    velmora::Lirado::BeatsSectionsAndChordsProcessor::Result beats;
    velmora::Lirado::TuningAndKey tuningAndKey;
    // Has the same type as the node that the job stores, so the two can be compared property by
    // property.
    juce::ValueTree state { velmora::Lirado::BeatsSectionsAndChordsIdentifiers::BeatsPartsAndChordsProcessor };
};

// Feeds both processors 1024-sample blocks in song order, then finishes them in the order their
// results depend on each other: key and tuning first, beats next, saved state last.
ReferenceAnalysis analyseOnOneThread (const std::vector<std::vector<float>>& channels)
{
    constexpr double sampleRate = lirado::test::AnalysisTestSong::sampleRate;
    const auto frames = static_cast<int> (channels[0].size());
    ReferenceAnalysis reference;
    velmora::Lirado::KeyDetector detector (sampleRate, 2);
    // Is told the full length of the song before the first block.
    velmora::Lirado::BeatsSectionsAndChordsProcessor beats (sampleRate, 2, static_cast<juce::uint64> (frames));
    std::vector<float*> pointers (channels.size());
    for (int start = 0; start < frames; start += 1024)
    {
        // The buffer built from these pointers refers to the song's samples without copying them.
        // Its constructor wants non-const pointers, hence the cast; the buffer itself is const,
        // and the song is not written to.
        for (size_t c = 0; c < channels.size(); ++c)
            pointers[c] = const_cast<float*> (channels[c].data()) + start;
        // The last block holds only what remains of the song. Two channels are assumed, so the
        // song must have at least two.
        const juce::AudioBuffer<float> block (pointers.data(), 2, std::min (1024, frames - start));
        detector.process (block);
        beats.process (block);
    }
    detector.getResult (reference.tuningAndKey);
    // Needs the tuning and key that the detector has just delivered, so it cannot come before
    // getResult().
    beats.finishAnalysis (reference.beats, reference.tuningAndKey.tuningFrequency, reference.tuningAndKey.key);
    beats.saveState (reference.state);
    return reference;
}

TEST_F (FileAnalysisJob, WholeSongMatchesTheProcessorsOnOneThread)
{
    const auto song = lirado::test::AnalysisTestSong::make();
    FakeReaderFactory factory ([&] { return std::make_unique<MemoryReader> (song.channels, lirado::test::AnalysisTestSong::sampleRate); });
    // The job runs on its pool thread while the reference is computed here. Its delivery cannot
    // arrive before waitForJob() starts to pump.
    start (factory);
    const auto reference = analyseOnOneThread (song.channels);
    waitForJob();

    ASSERT_EQ (delivered.size(), 1u);
    EXPECT_EQ (deliveriesOffMessageThread, 0);
    const auto& result = delivered.front();
    ASSERT_TRUE (result.status.wasOk()) << result.status.getErrorMessage();

    // Compared without a tolerance: spreading the work over threads must not change a single
    // value.
    EXPECT_EQ (result.tuningAndKey.tuningFrequency, reference.tuningAndKey.tuningFrequency);
    EXPECT_EQ (result.tuningAndKey.key, reference.tuningAndKey.key);
    EXPECT_NE (result.tuningAndKey.key, noKey);
    EXPECT_EQ (result.beatsSectionsAndChords.beats, reference.beats.beats);
    EXPECT_EQ (result.beatsSectionsAndChords.sections, reference.beats.sections);
    EXPECT_EQ (result.beatsSectionsAndChords.chords, reference.beats.chords);
    EXPECT_EQ (result.beatsSectionsAndChords.beatsPerBar, reference.beats.beatsPerBar);
    // Without these two checks, a pair of empty lists would count as a match.
    EXPECT_FALSE (result.beatsSectionsAndChords.beats.empty());
    EXPECT_FALSE (result.beatsSectionsAndChords.chords.empty());

    const auto frames = song.channels[0].size();
    // One frame per started block, rounded up: 1025 samples would give (1025 + 1023) / 1024 = 2.
    EXPECT_EQ (result.spectrogram.size(), (frames + 1023) / 1024);
    EXPECT_GT (result.level.getGain(), 0.0);
    EXPECT_NE (result.waveform.container, nullptr);
    EXPECT_FALSE (result.normalizationSpectrum.isEmpty());

    const auto keyNode = result.intermediateResults.getChildWithName (velmora::Lirado::Processors::quiralProcessorNode);
    ASSERT_TRUE (keyNode.isValid());
    EXPECT_EQ (keyNode[velmora::Lirado::Processors::initialKeyProperty],
               velmora::StoredForm<MusicTheory::Key>::toVar (reference.tuningAndKey.key));

    const auto beatsNode = result.intermediateResults.getChildWithName (velmora::Lirado::BeatsSectionsAndChordsIdentifiers::BeatsPartsAndChordsProcessor);
    ASSERT_TRUE (beatsNode.isValid());
    // An empty reference would let the loop below pass without comparing anything.
    ASSERT_GT (reference.state.getNumProperties(), 0);
    // Equal counts, together with every reference name being found in the loop, mean that the job
    // has saved no additional properties.
    EXPECT_EQ (beatsNode.getNumProperties(), reference.state.getNumProperties());
    for (int i = 0; i < reference.state.getNumProperties(); ++i)
    {
        const auto name = reference.state.getPropertyName (i);
        SCOPED_TRACE (name.toString());
        // Stricter than ==, which accepts an integer 1 for a floating-point 1.0; the type of a
        // stored value has to match too.
        EXPECT_TRUE (beatsNode[name].equalsWithSameType (reference.state[name]));
    }
}
} // namespace
