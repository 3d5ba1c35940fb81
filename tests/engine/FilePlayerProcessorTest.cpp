#include "EngineTestSupport.h"
#include "FakeReaderFactory.h"

#include "AllocationGuard.h"
#include "LockGuard.h"
#include "MessagePump.h"
#include "TestSignals.h"
#include "engine/FilePlayerProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace velmora::Lirado
{
namespace
{
using test::FakeReaderFactory;
using test::TemporaryWav;
using test::testSampleRate;

constexpr double toneHz = 440.0;
constexpr float toneAmplitude = 0.5f;

std::function<float (int)> sineAt (double frequencyHz, double sampleRate)
{
    return [=] (int frame) {
        return toneAmplitude * static_cast<float> (std::sin (2.0 * M_PI * frequencyHz * frame / sampleRate));
    };
}

/** A player over a WAV file of a 440 Hz sine in both channels, prepared for 44.1 kHz and `blockSize`. */
struct SinePlayer
{
    SinePlayer (int blockSizeToUse, double fileSeconds = 6.0, double fileRate = testSampleRate)
        : blockSize (blockSizeToUse),
          wav (fileRate, static_cast<int> (fileSeconds * fileRate), sineAt (toneHz, fileRate), sineAt (toneHz, fileRate)),
          factory (wav.file)
    {
        // Offline: the player waits for the read-ahead, so the results do not depend on the disk.
        player.setNonRealtime (true);
        player.setSource (&factory);
        player.prepareToPlay (testSampleRate, blockSize);
        restartBlocks.reserve (64);
        player.onFinished = [this] { ++finishedCount; };
        player.onLoopRestart = [this] { ++restartCount; restartBlocks.push_back (blockIndex); };
    }

    /** Renders `numBlocks` blocks (or until playback stops, with stopWhenStopped); returns the left channel.
        `beforeBlock` runs before each block with its index. */
    std::vector<float> render (int numBlocks, bool checkAllocation = false, bool stopWhenStopped = false,
                               const std::function<void (int)>& beforeBlock = {})
    {
        std::vector<float> left;
        left.reserve (static_cast<std::size_t> (numBlocks * blockSize));
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int i = 0; i < numBlocks; ++i)
        {
            if (stopWhenStopped && ! player.isPlaying())
                break;

            if (beforeBlock)
                beforeBlock (i);

            block.clear();
            blockIndex = i;

            if (checkAllocation)
                EXPECT_NO_ALLOCATION (player.processBlock (block, midi));
            else
                player.processBlock (block, midi);

            left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        }

        return left;
    }

    void playRange (double startSeconds, double endSeconds, bool looping)
    {
        player.setLooping (looping);
        player.setLoopRange (juce::RelativeTime (startSeconds), juce::RelativeTime (endSeconds));
        player.setPlaying (true);
    }

    double playHeadSeconds() const { return *player.getPosition()->getTimeInSeconds(); }

    const int blockSize;
    TemporaryWav wav;
    FakeReaderFactory factory;
    FilePlayerProcessor player;
    int finishedCount = 0;
    int restartCount = 0;
    int blockIndex = 0;
    std::vector<int> restartBlocks;
};

/** One past the last frame whose magnitude exceeds `threshold` (0 when none does). */
std::size_t soundingLength (const std::vector<float>& samples, float threshold = 1.0e-3f)
{
    for (std::size_t i = samples.size(); i > 0; --i)
        if (std::abs (samples[i - 1]) > threshold)
            return i;

    return 0;
}

std::vector<float> slice (const std::vector<float>& samples, std::size_t start, std::size_t length)
{
    return { samples.begin() + static_cast<std::ptrdiff_t> (start),
             samples.begin() + static_cast<std::ptrdiff_t> (start + length) };
}

/** Error energy of `actual` against `expected`, relative to the energy of `expected`, in dB. */
double differenceDb (const std::vector<float>& actual, const std::vector<float>& expected)
{
    double error = 0.0, energy = 0.0;

    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        error += std::pow (static_cast<double> (actual[i]) - expected[i], 2.0);
        energy += std::pow (static_cast<double> (expected[i]), 2.0);
    }

    return 10.0 * std::log10 (std::max (error, 1.0e-30) / energy);
}

TEST (FilePlayerProcessor, NameParametersAndDefaults)
{
    FilePlayerProcessor player;
    EXPECT_EQ (player.getName(), "FilePlayer");
    EXPECT_EQ (player.getStretchFactorParameter().getParameterID(), "StretchFactor");
    EXPECT_EQ (player.getPitchFactorParameter().getParameterID(), "PitchFactor");
    EXPECT_FLOAT_EQ (player.getStretchFactorParameter().get(), 1.0f);
    EXPECT_FLOAT_EQ (player.getPitchFactorParameter().range.start, 0.1f);
    EXPECT_FLOAT_EQ (player.getPitchFactorParameter().range.end, 10.0f);
    EXPECT_FALSE (player.isPlaying());
    const auto position = player.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_TRUE (position->getIsLooping());
    EXPECT_FALSE (position->getIsPlaying());
}

// A 4 s range with looping off lasts stretch x 4 s, give or take one block, and finishes once.
TEST (FilePlayerProcessor, RangeWithLoopingOffLastsStretchTimesItsLength)
{
    for (const int blockSize : { 256, 512, 4096 })
    {
        for (const float stretch : { 0.5f, 1.0f, 2.0f })
        {
            SCOPED_TRACE ("block " + std::to_string (blockSize) + ", stretch " + std::to_string (stretch));
            SinePlayer fixture (blockSize);
            fixture.player.getStretchFactorParameter() = stretch;
            fixture.playRange (1.0, 5.0, false);

            const int maxBlocks = static_cast<int> (stretch * 6.0 * testSampleRate) / blockSize;
            const auto output = fixture.render (maxBlocks, false, true);
            const double expected = stretch * 4.0 * testSampleRate;

            EXPECT_FALSE (fixture.player.isPlaying());
            EXPECT_EQ (fixture.finishedCount, 1);
            EXPECT_NEAR (static_cast<double> (soundingLength (output)), expected, blockSize);
        }
    }
}

// Once finished the player leaves later blocks untouched.
TEST (FilePlayerProcessor, StoppedPlayerLeavesBlocksUntouched)
{
    SinePlayer fixture (512);
    fixture.playRange (0.0, 0.2, false);
    (void) fixture.render (100, false, true);
    ASSERT_FALSE (fixture.player.isPlaying());

    auto block = test::makeConstantBlock (512, 0.25f);
    juce::MidiBuffer midi;
    fixture.player.processBlock (block, midi);
    EXPECT_EQ (block.getMagnitude (0, 512), 0.25f);
    EXPECT_EQ (fixture.finishedCount, 1);
}

// Transposed, the tone lies within 1 cent of 440 Hz x the pitch factor the engine applies.
TEST (FilePlayerProcessor, TransposedToneHasTheAppliedPitch)
{
    for (const int semitones : { 3, -5 })
    {
        SCOPED_TRACE (semitones);
        SinePlayer fixture (512);
        fixture.player.getPitchFactorParameter() = static_cast<float> (std::pow (2.0, semitones / 12.0));
        fixture.playRange (0.0, 5.0, false);
        const auto output = fixture.render (static_cast<int> (2.0 * testSampleRate) / 512);

        const double applied = fixture.player.getAppliedPitchFactor();
        EXPECT_NEAR (applied, std::pow (2.0, semitones / 12.0), 0.01);
        const auto steady = slice (output, 22050, 44100);
        const double measured = lirado::test::measureFrequencyByZeroCrossings (steady, testSampleRate);
        EXPECT_NEAR (1200.0 * std::log2 (measured / (toneHz * applied)), 0.0, 1.0);
    }
}

// Zero pause: the wrap block fades out before the wrap frame and is silent after it; the next block starts
// the new pass with a fade-in and the restart callback.
TEST (FilePlayerProcessor, ZeroPauseWrapFadesOutSilencesAndRestarts)
{
    SinePlayer fixture (512);
    fixture.playRange (0.0, 1.0, true);
    const auto output = fixture.render (100);

    const int wrapFrame = static_cast<int> (testSampleRate); // audible range end at stretch 1
    const int wrapBlock = wrapFrame / 512;
    ASSERT_EQ (fixture.restartCount, 1);
    EXPECT_EQ (fixture.restartBlocks.front(), wrapBlock + 1);

    // Silent from (about) the wrap frame to the block end.
    EXPECT_EQ (lirado::test::measureRms (slice (output, static_cast<std::size_t> (wrapFrame + 2),
                                                static_cast<std::size_t> ((wrapBlock + 1) * 512 - wrapFrame - 2))),
               0.0);
    // The 200 frames before it fade out: the last frames are far below the tone's level.
    EXPECT_LT (std::abs (output[static_cast<std::size_t> (wrapFrame - 3)]), 0.02f);
    EXPECT_GT (lirado::test::measureRms (slice (output, static_cast<std::size_t> (wrapFrame - 600), 300)), 0.3);

    // The next pass fades in over 200 frames from the range start.
    const auto restart = static_cast<std::size_t> ((wrapBlock + 1) * 512);
    for (std::size_t i = 0; i < 200; ++i)
        EXPECT_LE (std::abs (output[restart + i]), toneAmplitude * static_cast<float> (i + 1) / 200.0f + 1.0e-3f) << i;
}

// A 2 s pause at 44.1 kHz in blocks of 512: about 172 silent blocks, the play head at the range end.
TEST (FilePlayerProcessor, LoopPauseIsSilentWithThePlayHeadAtTheRangeEnd)
{
    SinePlayer fixture (512);
    fixture.player.setLoopPause (juce::RelativeTime (2.0));
    fixture.playRange (0.5, 1.5, true);

    int silentBlocks = 0;
    std::vector<double> headsInPause;
    (void) fixture.render (400, false, false, [&] (int) {});

    // Count again block by block, now measuring each block.
    SinePlayer second (512);
    second.player.setLoopPause (juce::RelativeTime (2.0));
    second.playRange (0.5, 1.5, true);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    for (int i = 0; i < 400 && second.restartCount == 0; ++i)
    {
        block.clear();
        second.player.processBlock (block, midi);

        if (block.getMagnitude (0, 512) == 0.0f)
        {
            ++silentBlocks;
            headsInPause.push_back (second.playHeadSeconds());
        }
    }

    EXPECT_EQ (second.restartCount, 1);
    EXPECT_NEAR (silentBlocks, 172, 1);
    for (const double head : headsInPause)
        EXPECT_DOUBLE_EQ (head, 1.5);
    EXPECT_EQ (fixture.restartCount, 1);
}

// Every pass sounds like the first: after the 200-frame fade-in, passes 2 and 3 equal pass 1.
TEST (FilePlayerProcessor, LaterPassesEqualTheFirstAfterTheFadeIn)
{
    struct Case
    {
        float stretch;
        int semitones;
    };

    for (const auto c : { Case { 1.0f, 0 }, Case { 0.5f, 0 }, Case { 1.5f, 3 } })
    {
        SCOPED_TRACE ("stretch " + std::to_string (c.stretch) + ", semitones " + std::to_string (c.semitones));
        SinePlayer fixture (512);
        fixture.player.getStretchFactorParameter() = c.stretch;
        fixture.player.getPitchFactorParameter() = static_cast<float> (std::pow (2.0, c.semitones / 12.0));
        fixture.playRange (2.0, 2.8, true);
        const int passBlocks = static_cast<int> (c.stretch * 0.8 * testSampleRate) / 512 + 2;
        const auto output = fixture.render (3 * passBlocks + 4);

        ASSERT_GE (fixture.restartBlocks.size(), 2u);
        const auto compareLength = static_cast<std::size_t> (c.stretch * 0.8 * testSampleRate) - 1024;
        const auto first = slice (output, 200, compareLength);

        for (const int restartBlock : { fixture.restartBlocks[0], fixture.restartBlocks[1] })
        {
            const auto pass = slice (output, static_cast<std::size_t> (restartBlock) * 512 + 200, compareLength);
            EXPECT_LT (differenceDb (pass, first), -60.0);
        }
    }
}

// A later pass is prepared by a second engine during the end of the pass before it (from the range's first
// frames kept at the first pass): the passes it starts, with or without a pause between, are the first
// pass sample for sample after the fade-in.
TEST (FilePlayerProcessor, PassesStartedAheadOfTheWrapEqualTheFirstExactly)
{
    struct Case
    {
        float stretch;
        int semitones;
        double pauseSeconds;
    };

    for (const auto c : { Case { 0.5f, 0, 0.0 }, Case { 0.5f, 3, 0.0 }, Case { 1.25f, 3, 0.1 }, Case { 2.0f, -5, 0.0 },
                          Case { 0.3f, 0, 0.0 } })
    {
        SCOPED_TRACE ("stretch " + std::to_string (c.stretch) + ", semitones " + std::to_string (c.semitones) + ", pause "
                      + std::to_string (c.pauseSeconds));
        SinePlayer fixture (512);
        fixture.player.getStretchFactorParameter() = c.stretch;
        fixture.player.getPitchFactorParameter() = static_cast<float> (std::pow (2.0, c.semitones / 12.0));
        fixture.player.setLoopPause (juce::RelativeTime (c.pauseSeconds));
        fixture.playRange (2.0, 3.0, true);
        const double passSeconds = c.stretch * 1.0 + c.pauseSeconds;
        const int passBlocks = static_cast<int> (passSeconds * testSampleRate) / 512 + 2;
        const auto output = fixture.render (3 * passBlocks + 4);

        ASSERT_GE (fixture.restartBlocks.size(), 2u);
        const auto compareLength = static_cast<std::size_t> (c.stretch * testSampleRate) - 1024;
        const auto first = slice (output, 200, compareLength);

        for (const int restartBlock : { fixture.restartBlocks[0], fixture.restartBlocks[1] })
            EXPECT_EQ (slice (output, static_cast<std::size_t> (restartBlock) * 512 + 200, compareLength), first)
                << "pass from block " << restartBlock;
    }
}

/** A reader factory whose readers hold every read until the gate opens (at most 10 s): the read-ahead has
    nothing yet while it is closed. */
class GatedReaderFactory : public FakeReaderFactory
{
public:
    using FakeReaderFactory::FakeReaderFactory;

    std::unique_ptr<juce::AudioFormatReader> createWorkingCopyReader() override
    {
        auto inner = FakeReaderFactory::createWorkingCopyReader();
        return inner != nullptr ? std::make_unique<GatedReader> (std::move (inner), gate) : nullptr;
    }

    juce::WaitableEvent gate { true };

private:
    class GatedReader : public juce::AudioFormatReader
    {
    public:
        GatedReader (std::unique_ptr<juce::AudioFormatReader> innerReader, juce::WaitableEvent& gateToWaitFor)
            : juce::AudioFormatReader (nullptr, innerReader->getFormatName()), inner (std::move (innerReader)),
              gate (gateToWaitFor)
        {
            sampleRate = inner->sampleRate;
            bitsPerSample = inner->bitsPerSample;
            lengthInSamples = inner->lengthInSamples;
            numChannels = inner->numChannels;
            usesFloatingPointData = inner->usesFloatingPointData;
        }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                          juce::int64 startSampleInFile, int numSamples) override
        {
            (void) gate.wait (10000);
            return inner->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
        }

    private:
        std::unique_ptr<juce::AudioFormatReader> inner;
        juce::WaitableEvent& gate;
    };
};

// A pass whose first block came before the read-ahead had the range's first frames (the block is silent,
// the audio follows) still keeps those frames for the standby engine: every later pass is started ahead
// of its wrap and is, after the fade-in, sample for sample the pass a fresh engine plays from the range
// start; also for files at other rates, whose audio is interpolated.
TEST (FilePlayerProcessor, PassesAreStartedAheadAfterAFirstBlockWithoutAudio)
{
    struct Case
    {
        double fileRate;
        float stretch;
        int semitones;
    };

    for (const auto c : { Case { testSampleRate, 0.5f, 0 }, Case { testSampleRate, 0.5f, 3 }, Case { testSampleRate, 1.25f, -2 },
                          Case { 48000.0, 0.5f, 0 }, Case { 32000.0, 1.25f, 3 } })
    {
        SCOPED_TRACE ("file at " + std::to_string (c.fileRate) + " Hz, stretch " + std::to_string (c.stretch) + ", semitones "
                      + std::to_string (c.semitones));
        const float pitch = static_cast<float> (std::pow (2.0, c.semitones / 12.0));
        const int fileFrames = static_cast<int> (6.0 * c.fileRate);
        TemporaryWav wav (c.fileRate, fileFrames, sineAt (toneHz, c.fileRate), sineAt (toneHz, c.fileRate));
        const double passSeconds = c.stretch * 1.0;
        const int passBlocks = static_cast<int> (passSeconds * testSampleRate) / 512 + 2;
        const auto compareLength = static_cast<std::size_t> (passSeconds * testSampleRate) - 1024;

        // The reference: a fresh engine's first pass, the read-ahead waited for.
        SinePlayer reference (512);
        GatedReaderFactory referenceFactory (wav.file);
        referenceFactory.gate.signal();
        reference.player.setSource (&referenceFactory);
        reference.player.prepareToPlay (testSampleRate, 512);
        reference.player.getStretchFactorParameter() = c.stretch;
        reference.player.getPitchFactorParameter() = pitch;
        reference.playRange (2.0, 3.0, true);
        const auto fresh = slice (reference.render (passBlocks), 200, compareLength);

        // In real time with the reads held, the first block finds no audio; then the reads go on, waited for.
        SinePlayer fixture (512);
        GatedReaderFactory factory (wav.file);
        fixture.player.setNonRealtime (false);
        fixture.player.setSource (&factory);
        fixture.player.prepareToPlay (testSampleRate, 512);
        fixture.player.getStretchFactorParameter() = c.stretch;
        fixture.player.getPitchFactorParameter() = pitch;
        fixture.playRange (2.0, 3.0, true);
        const auto firstBlock = fixture.render (1);
        EXPECT_EQ (soundingLength (firstBlock), 0u);

        factory.gate.signal();
        fixture.player.setNonRealtime (true);
        const auto output = fixture.render (3 * passBlocks + 4);

        ASSERT_GE (fixture.restartBlocks.size(), 2u);
        EXPECT_EQ (fixture.player.getPassesStartedAhead(), static_cast<int> (fixture.restartBlocks.size()));

        for (const int restartBlock : { fixture.restartBlocks[0], fixture.restartBlocks[1] })
            EXPECT_EQ (slice (output, static_cast<std::size_t> (restartBlock) * 512 + 200, compareLength), fresh)
                << "pass from block " << restartBlock;
    }
}

// A file at another rate than the processing rate plays at its own pitch and level: the 440 Hz tone of a
// file at each rate comes out at 440 Hz within a cent and at the tone's level within 0.3 dB.
TEST (FilePlayerProcessor, FilesAtOtherRatesKeepTheirPitchAndLevel)
{
    for (const double fileRate : { 22050.0, 32000.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE ("file at " + std::to_string (fileRate) + " Hz");
        SinePlayer fixture (512, 4.0, fileRate);
        fixture.playRange (0.0, 3.0, true);
        const auto output = fixture.render (200);
        const auto steady = slice (output, 22050, 44100);

        const double measured = lirado::test::measureFrequencyByZeroCrossings (steady, testSampleRate);
        EXPECT_NEAR (1200.0 * std::log2 (measured / toneHz), 0.0, 1.0);
        EXPECT_NEAR (20.0 * std::log10 (lirado::test::measureRms (steady) / (toneAmplitude / std::sqrt (2.0))), 0.0, 0.3);
    }
}

// Prepared in the background (as for a device that starts at another rate), the player returns from
// prepareToPlay before its engines exist: until the message thread has put them in place it plays silence
// and holds its position, then the 440 Hz tone comes out at 440 Hz (within a cent) and at its level (within
// 0.3 dB) at the rate prepared last. Preparations replaced or released before their engines were ready are
// never put in place.
TEST (FilePlayerProcessor, EnginesMadeInTheBackgroundPlayAtTheRatePreparedLast)
{
    struct Case
    {
        const char* name;
        std::vector<double> ratesPrepared; // 0: released
    };

    const Case cases[] = {
        { "44.1 to 48 kHz", { 48000.0 } },
        { "44.1 to 96 kHz", { 96000.0 } },
        { "48 kHz replaced by 32 kHz before it was ready", { 48000.0, 32000.0 } },
        { "96 kHz released before it was ready, then 48 kHz", { 96000.0, 0.0, 48000.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SinePlayer fixture (512);
        fixture.player.setPreparesInBackground (true);
        fixture.playRange (0.0, 5.0, true);
        (void) fixture.render (40);
        const auto heldSeconds = fixture.player.getPosition()->getTimeInSeconds().orFallback (0.0);
        ASSERT_GT (heldSeconds, 0.3);

        fixture.player.releaseResources();

        for (const double rate : c.ratesPrepared)
        {
            if (rate > 0.0)
                fixture.player.prepareToPlay (rate, fixture.blockSize);
            else
                fixture.player.releaseResources();
        }

        const double rate = c.ratesPrepared.back();
        EXPECT_TRUE (fixture.player.isPreparingInBackground());

        const auto waiting = fixture.render (8);
        EXPECT_EQ (soundingLength (waiting), 0u);
        EXPECT_DOUBLE_EQ (fixture.player.getPosition()->getTimeInSeconds().orFallback (0.0), heldSeconds);

        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! fixture.player.isPreparingInBackground(); }));

        const auto output = fixture.render (static_cast<int> (1.5 * rate / fixture.blockSize));
        const auto steady = slice (output, static_cast<std::size_t> (0.5 * rate), static_cast<std::size_t> (rate) / 2);
        const double measured = lirado::test::measureFrequencyByZeroCrossings (steady, rate);
        EXPECT_NEAR (1200.0 * std::log2 (measured / toneHz), 0.0, 1.0);
        EXPECT_NEAR (20.0 * std::log10 (lirado::test::measureRms (steady) / (toneAmplitude / std::sqrt (2.0))), 0.0, 0.3);
    }
}

// A new song is handed to the audio thread whole: blocks rendered while the message thread swaps sources
// (at a block boundary and from another thread, over and over) take no lock and allocate nothing, and once
// the swaps end the last source plays.
TEST (FilePlayerProcessor, SourceSwapTakesNoLockAndAllocatesNothing)
{
    SinePlayer fixture (512);
    fixture.player.setNonRealtime (false); // real time: the read-ahead never waits (a wait would lock)
    TemporaryWav higherWav (testSampleRate, static_cast<int> (6.0 * testSampleRate), sineAt (660.0, testSampleRate),
                            sineAt (660.0, testSampleRate));
    FakeReaderFactory higher (higherWav.file);
    fixture.playRange (0.0, 3.0, true);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    std::vector<float> left;
    const auto renderGuarded = [&] {
        block.clear();
        EXPECT_NO_ALLOCATION (EXPECT_NO_LOCK (fixture.player.processBlock (block, midi)));
        left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
    };
    // Renders until `numBlocks` blocks in a row sound in full (the read-ahead reads meanwhile), at most `limit`
    // blocks; returns the second half of them (the engine's pipeline still holds the old song's audio at first).
    const auto renderUntilSounding = [&] (int numBlocks, int limit) {
        left.clear();
        int sounding = 0;

        for (int i = 0; i < limit && sounding < numBlocks; ++i)
        {
            renderGuarded();
            // A block whose read found only part of its audio has a gap: its level falls below the tone's.
            sounding = block.getRMSLevel (0, 0, 512) > 0.3f ? sounding + 1 : 0;
            std::this_thread::yield();
        }

        return sounding == numBlocks ? slice (left, left.size() - static_cast<std::size_t> (numBlocks / 2) * 512,
                                              static_cast<std::size_t> (numBlocks / 2) * 512)
                                     : std::vector<float> {};
    };
    const auto measuredHz = [] (const std::vector<float>& samples) {
        return samples.empty() ? 0.0 : lirado::test::measureFrequencyByZeroCrossings (samples, testSampleRate);
    };

    EXPECT_NEAR (measuredHz (renderUntilSounding (40, 200000)), toneHz, 2.0);

    // At a block boundary: the next block takes the new source.
    fixture.player.setSource (&higher);
    EXPECT_NEAR (measuredHz (renderUntilSounding (40, 200000)), 660.0, 3.0);

    // From another thread while blocks render.
    std::atomic<bool> swapsDone { false };
    std::thread swapper ([&] {
        for (int i = 0; i < 30; ++i)
            fixture.player.setSource (i % 2 == 0 ? &fixture.factory : &higher);

        swapsDone = true;
    });

    for (int i = 0; i < 2000000 && ! swapsDone.load(); ++i)
        renderGuarded();

    swapper.join();
    ASSERT_TRUE (swapsDone.load());
    EXPECT_NEAR (measuredHz (renderUntilSounding (40, 200000)), 660.0, 3.0) << "the last source set plays";
}

// The play head reports a set position at once, the range end in a pause and the scrub position while
// scrubbing; setting the same range again does not seek.
TEST (FilePlayerProcessor, PlayHeadReportsSeekScrubAndRange)
{
    SinePlayer fixture (512);
    fixture.playRange (1.0, 3.0, true);
    EXPECT_DOUBLE_EQ (fixture.playHeadSeconds(), 1.0);

    (void) fixture.render (40);
    const double played = fixture.playHeadSeconds();
    EXPECT_NEAR (played, 1.0 + 40.0 * 512.0 / testSampleRate, 0.05);
    EXPECT_EQ (fixture.player.getPosition()->getTimeInSamples(), static_cast<std::int64_t> (played * testSampleRate));

    fixture.player.setLoopRange (juce::RelativeTime (1.0), juce::RelativeTime (3.0));
    EXPECT_DOUBLE_EQ (fixture.playHeadSeconds(), played);

    fixture.player.setPosition (juce::RelativeTime (2.5));
    EXPECT_DOUBLE_EQ (fixture.playHeadSeconds(), 2.5);
    (void) fixture.render (1);
    EXPECT_LT (fixture.playHeadSeconds(), 2.5 + 512.0 / testSampleRate + 1.0e-9);

    fixture.player.setScrubPosition (juce::RelativeTime (1.75));
    fixture.player.setScrubbing (true);
    EXPECT_DOUBLE_EQ (fixture.playHeadSeconds(), 1.75);
    const auto scrubbed = fixture.render (6);
    EXPECT_GT (lirado::test::measureRms (slice (scrubbed, 2048, 1024)), 0.1);

    // Scrubbing off: playback continues from the scrub position.
    fixture.player.setScrubbing (false);
    (void) fixture.render (1);
    EXPECT_NEAR (fixture.playHeadSeconds(), 1.75, 0.02);
}

// Without a reader, with a missing file and with an engine that cannot be created: silence, no exception.
TEST (FilePlayerProcessor, NoReaderMissingFileOrNoEngineGiveSilence)
{
    FakeReaderFactory missing (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-song.wav"));

    for (AudioFormatReaderFactory* factory : { static_cast<AudioFormatReaderFactory*> (nullptr),
                                               static_cast<AudioFormatReaderFactory*> (&missing) })
    {
        FilePlayerProcessor player;
        player.setSource (factory);
        player.prepareToPlay (testSampleRate, 512);
        player.setLoopRange (juce::RelativeTime (0.0), juce::RelativeTime (1.0));
        player.setPlaying (true);
        juce::MidiBuffer midi;

        for (int i = 0; i < 200; ++i)
        {
            auto block = test::makeConstantBlock (512, 0.5f);
            EXPECT_NO_ALLOCATION (player.processBlock (block, midi));
            ASSERT_EQ (block.getMagnitude (0, 512), 0.0f);
        }
    }

    SinePlayer fixture (512);
    EXPECT_NO_THROW (fixture.player.prepareToPlay (4000.0, 512)); // below the engine's lowest rate
    fixture.playRange (0.0, 1.0, true);
    auto block = test::makeConstantBlock (512, 0.5f);
    juce::MidiBuffer midi;
    fixture.player.processBlock (block, midi);
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
}

// In real time the player never waits for the disk: it plays silence until the read-ahead has the audio,
// then sounds, also when scrubbing to a place far from where it played.
TEST (FilePlayerProcessor, RealTimePlaybackAndScrubbingSoundOnceTheAudioIsRead)
{
    SinePlayer fixture (512);
    fixture.player.setNonRealtime (false);
    fixture.playRange (0.0, 5.0, true);

    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    auto soundsWithin = [&] (double seconds) {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1000.0 * seconds;
        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            block.clear();
            fixture.player.processBlock (block, midi);
            if (block.getMagnitude (0, 0, 512) > 0.1f)
                return true;
            std::this_thread::yield();
        }
        return false;
    };

    EXPECT_TRUE (soundsWithin (5.0));

    fixture.player.setScrubPosition (juce::RelativeTime (4.5));
    fixture.player.setScrubbing (true);
    (void) fixture.render (2); // the first scrub block fades out what played before
    EXPECT_TRUE (soundsWithin (5.0));
    EXPECT_DOUBLE_EQ (fixture.playHeadSeconds(), 4.5);
}

// No allocation on the audio thread from the first block on.
TEST (FilePlayerProcessor, ProcessingDoesNotAllocate)
{
    struct Case
    {
        const char* name;
        float stretch;
        float pitch;
        double rangeSeconds;
        bool scrub;
        double fileRate;
    };

    const Case cases[] = {
        { "stretch 0.5", 0.5f, 1.0f, 3.0, false, testSampleRate },
        { "stretch 2", 2.0f, 1.0f, 3.0, false, testSampleRate },
        { "transposed", 1.0f, 1.19f, 3.0, false, testSampleRate },
        { "across a wrap", 0.7f, 0.8f, 0.3, false, testSampleRate },
        { "scrubbing", 1.0f, 1.0f, 3.0, true, testSampleRate },
        { "source at 48 kHz, stretch 0.5", 0.5f, 1.0f, 3.0, false, 48000.0 },
        { "source at 22.05 kHz, scrubbing", 1.0f, 1.0f, 3.0, true, 22050.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SinePlayer fixture (512, 4.0, c.fileRate);
        fixture.player.getStretchFactorParameter() = c.stretch;
        fixture.player.getPitchFactorParameter() = c.pitch;
        fixture.playRange (0.0, c.rangeSeconds, true);
        fixture.player.setScrubbing (c.scrub);

        const auto output = fixture.render (200, true, false, [&] (int block) {
            if (c.scrub && block % 8 == 0)
                fixture.player.setScrubPosition (juce::RelativeTime (0.5 + 0.01 * block));
        });
        EXPECT_GT (lirado::test::measureRms (output), 0.05);

        if (c.rangeSeconds < 1.0)
        {
            EXPECT_GE (fixture.restartCount, 2);
        }
    }
}

// Changing tempo and transposition while a tone plays gives no click: the largest sample-to-sample step
// around the change stays within 1.5 x the steady step.
TEST (FilePlayerProcessor, TempoAndTransposeChangesDoNotClick)
{
    SinePlayer fixture (512);
    fixture.playRange (0.0, 5.0, false);
    const int changeBlock = 60;
    const auto output = fixture.render (120, false, false, [&] (int block) {
        if (block == changeBlock)
        {
            fixture.player.getStretchFactorParameter() = 0.5f;
            fixture.player.getPitchFactorParameter() = static_cast<float> (std::pow (2.0, 3.0 / 12.0));
        }
    });

    auto largestStep = [&] (std::size_t start, std::size_t length) {
        float largest = 0.0f;
        for (std::size_t i = start + 1; i < start + length; ++i)
            largest = std::max (largest, std::abs (output[i] - output[i - 1]));
        return largest;
    };

    const float steady = largestStep (20 * 512, 30 * 512);
    const float atChange = largestStep ((changeBlock - 2) * 512, 8 * 512);
    EXPECT_GT (steady, 0.02f);
    EXPECT_LE (atChange, 1.5f * steady);
}
} // namespace
} // namespace velmora::Lirado
