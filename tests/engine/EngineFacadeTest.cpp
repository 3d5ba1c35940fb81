#include "AllocationGuard.h"
#include "FailingReads.h"
#include "FakeReaderFactory.h"
#include "MessagePump.h"
#include "OfflineAudioDevice.h"
#include "TestEngineHost.h"
#include "TestSong.h"

#include "engine/Engine.h"
#include "engine/EngineProcessor.h"
#include "engine/FilePlayerProcessor.h"
#include "UniqueTemporaryFolder.h"
#include "kit/CancellationTokenSource.h"
#include "library/LocalAudioFormatReaderFactory.h"
#include "library/ProjectPackage.h"
#include "model/AnalysisIdentifiers.h"
#include "model/BackgroundFileWork.h"
#include "model/DocumentIdentifiers.h"
#include "model/Identifiers.h"
#include "model/Model.h"
#include "model/StateIdentifiers.h"
#include "model/StoredDocumentCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace velmora::Lirado
{
namespace
{
/** Counts the playing flag's changes to false. */
struct PlaybackCounter final : Model::EngineState::Listener
{
    void playbackStateChanged (bool isPlaying) override { (isPlaying ? starts : stops)++; }
    int starts = 0;
    int stops = 0;
};

double peakOf (const std::vector<float>& samples, std::size_t from = 0)
{
    double peak = 0.0;

    for (auto i = from; i < samples.size(); ++i)
        peak = std::max (peak, static_cast<double> (std::abs (samples[i])));

    return peak;
}

constexpr double deviceRate = 44100.0;
constexpr int blockSize = 512;
constexpr double songRate = 22050.0;

float songSample (int frame) { return 0.25f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * frame / songRate)); }

juce::Range<juce::RelativeTime> seconds (double start, double end) { return { juce::RelativeTime (start), juce::RelativeTime (end) }; }

/** A minute of the song (songSample on both channels) as a 32-bit WAV file. */
bool writeMinuteOfSong (const juce::File& file)
{
    lirado::test::WavData data;
    data.sampleRateHz = songRate;
    data.numChannels = 2;
    const auto numFrames = static_cast<int> (60.0 * songRate);

    for (int i = 0; i < numFrames; ++i)
        data.interleavedSamples.insert (data.interleavedSamples.end(), { songSample (i), songSample (i) });

    return lirado::test::writeWavFile (file.getFullPathName().toStdString(), data, 32);
}

/** A pass-through plug-in whose state, when taken, runs `onStateTaken` first: a host's work done while
    the plug-in hands out its state. */
class StateWatchingPlugin final : public juce::AudioPluginInstance
{
public:
    explicit StateWatchingPlugin (std::function<void()> onStateTakenToUse)
        : AudioPluginInstance (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo()).withOutput ("Out", juce::AudioChannelSet::stereo())),
          onStateTaken (std::move (onStateTakenToUse))
    {
    }

    static juce::PluginDescription describe()
    {
        juce::PluginDescription description;
        description.name = "State watcher";
        description.pluginFormatName = "StateWatching";
        description.fileOrIdentifier = "state-watcher";
        description.uniqueId = 1;
        description.deprecatedUid = 1;
        description.numInputChannels = 2;
        description.numOutputChannels = 2;
        return description;
    }

    void fillInPluginDescription (juce::PluginDescription& description) const override { description = describe(); }
    const juce::String getName() const override { return describe().name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override
    {
        if (onStateTaken)
            onStateTaken();

        destination.replaceAll ("state", 5);
    }

    void setStateInformation (const void*, int) override {}

private:
    std::function<void()> onStateTaken;
};

/** The format of the state-watching plug-in. */
class StateWatchingFormat final : public juce::AudioPluginFormat
{
public:
    explicit StateWatchingFormat (std::function<void()> onStateTakenToUse) : onStateTaken (std::move (onStateTakenToUse)) {}

    juce::String getName() const override { return StateWatchingPlugin::describe().pluginFormatName; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String&) override
    {
        results.add (new juce::PluginDescription (StateWatchingPlugin::describe()));
    }
    bool fileMightContainThisPluginType (const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier (const juce::String& identifier) override { return identifier; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }

private:
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }
    void createPluginInstance (const juce::PluginDescription&, double, int, PluginCreationCallback callback) override
    {
        callback (std::make_unique<StateWatchingPlugin> (onStateTaken), {});
    }

    std::function<void()> onStateTaken;
};

/** An engine on an offline device at 44.1 kHz with 512-frame blocks; `openSong` loads the 60 s test song
    (a 220 Hz tone) with the loop view 8 s .. 24 s. */
class EngineFacadeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ (lirado::test::openOfflineDevice (engine.getDeviceManager(), deviceRate, blockSize), "");
        device = lirado::test::getOfflineDevice (engine.getDeviceManager());
        ASSERT_NE (device, nullptr);
        engine.initialise (host);
    }

    void TearDown() override { host.requestQuit(); }

    static const test::TemporaryWav& getSong()
    {
        static const test::TemporaryWav song { songRate, static_cast<int> (60.0 * songRate), songSample, songSample };
        return song;
    }

    juce::File openMinuteOfSongIn (const juce::File& folder);

    void openSong()
    {
        ASSERT_TRUE (getSong().written);
        host.model.getFile().setReaderFactory (std::make_unique<test::FakeReaderFactory> (getSong().file));
        lirado::test::openTestSong (host.model);
    }

    /** The song open, all of it visible, the loop from 10 s to 40 s and the start position at 10 s. */
    void openSongLoopingFrom10To40()
    {
        openSong();
        file().viewState.zoomBounds = seconds (0.0, 60.0);
        engineState().loopBounds = seconds (10.0, 40.0);
        engineState().startPosition = juce::RelativeTime (10.0);
    }

    Model::File& file() { return host.model.getFile(); }
    Model::EngineState& engineState() { return host.model.getFile().engineState; }

    /** Renders `seconds` of device time, then lets the message thread catch up (timer, callbacks). This
        device renders as fast as it is asked, faster than a real one gives the read-ahead time to fill
        after a fresh start: blocks that the file player held silent, waiting for the disk, are rendered
        in addition, so that `seconds` of the song are heard however slowly the disk answered. */
    void play (double seconds)
    {
        const auto wanted = static_cast<juce::int64> (std::ceil (seconds * deviceRate / blockSize)) * blockSize;

        for (juce::int64 heard = 0; heard < wanted;)
        {
            for (int block = 0; block < 4 && heard < wanted; ++block)
            {
                const auto heldBefore = framesHeldForAudio();
                renderBlockOnTheDevicesClock();
                heard += blockSize - (framesHeldForAudio() - heldBefore);
            }

            lirado::test::pumpMessagesFor (3);
        }

        lirado::test::pumpMessagesFor (40);
    }

    /** Renders one block with the engine's clock on the device's own time: the block is asked for at the
        time rendered so far, and until the next one the clock stands where the device would ask for it.
        On the wall clock, a message thread that ran late (a loaded machine) would read the position that
        much further on than this device has played. */
    void renderBlockOnTheDevicesClock()
    {
        if (auto* processor = engine.getEngineProcessor())
            processor->setMillisecondClock (&readDeviceClock);

        deviceMs.store (1000.0 * static_cast<double> (framesOnTheDevice) / deviceRate);
        device->renderBlocks (1);
        framesOnTheDevice += blockSize;
        deviceMs.store (1000.0 * static_cast<double> (framesOnTheDevice) / deviceRate);
    }

    static double readDeviceClock() noexcept { return deviceMs.load(); }

    /** The file player's frames held silent for the disk so far (0 without a graph). */
    juce::int64 framesHeldForAudio()
    {
        auto* processor = engine.getEngineProcessor();
        return processor != nullptr ? processor->getFilePlayer().getFramesHeldForAudio() : 0;
    }

    double playPosition() { return engineState().getPlayPosition().inSeconds(); }

    Engine engine;
    test::TestEngineHost host { engine };
    lirado::test::OfflineAudioDevice* device = nullptr;
    juce::int64 framesOnTheDevice = 0;
    /** The device's time in milliseconds for the engine's clock (one engine plays at a time). */
    static inline std::atomic<double> deviceMs { 0.0 };
};

} // namespace

//======================================================================================================
TEST (EngineFacadeBeforeInitialise, AnswersWithoutGraphs)
{
    Engine engine;
    EXPECT_EQ (engine.getLastScrubBlockDuration().inMilliseconds(), 0);
    engine.setPosition (juce::RelativeTime (3.0));
    engine.requestPosition (juce::RelativeTime (3.0));
    EXPECT_FALSE (engine.getPluginDescription().has_value());
    EXPECT_EQ (engine.getPluginEditor().getComponent(), nullptr);
    EXPECT_EQ (engine.getEngineProcessor(), nullptr);

    juce::MemoryBlock state ("abc", 3);
    engine.getPluginState (state);
    EXPECT_EQ (state, juce::MemoryBlock ("abc", 3)) << "plug-in state untouched";
    engine.setPluginState (state);

    juce::AudioPluginFormatManager formats;
    const auto loaded = engine.loadPlugin ({}, formats);
    EXPECT_TRUE (loaded.failed());
    EXPECT_EQ (loaded.getErrorMessage(), "Unknown Error");

    CancellationTokenSource source;
    const auto exported = engine.exportAudioLoop (juce::File::createTempFile (".wav"), source.getToken());
    EXPECT_EQ (exported.getErrorMessage(), "Unknown Error");
    EXPECT_EQ (source.getNumTokensOut(), 0) << "the token is released";
}

TEST_F (EngineFacadeTest, LiveInputIsHeardOnlyWhileASongIsLoaded)
{
    device->setInputGenerator ([] (juce::AudioBuffer<float>& block, juce::int64)
                               {
                                   for (int channel = 0; channel < block.getNumChannels(); ++channel)
                                       block.clear (channel, 0, block.getNumSamples());

                                   for (int channel = 0; channel < block.getNumChannels(); ++channel)
                                       for (int i = 0; i < block.getNumSamples(); i += 50)
                                           block.setSample (channel, i, 0.5f);
                               });

    const auto outputPeak = [this]
    {
        lirado::test::pumpMessagesFor (20);
        device->clearRecording();
        device->renderBlocks (20);
        return peakOf (device->getRecordedChannel (0), 4 * blockSize);
    };

    EXPECT_EQ (outputPeak(), 0.0) << "no song: the live graph is not on the device";
    openSong();
    EXPECT_NEAR (outputPeak(), 0.5, 0.01) << "song loaded: the instrument passes at unity";
    file().setLoadState (Model::File::State::closing);
    EXPECT_EQ (outputPeak(), 0.0) << "song closing: the live graph left the device";
}

TEST_F (EngineFacadeTest, PlayingMovesThePlayPositionWithinTheVisibleStartAndTheLength)
{
    openSong();
    engineState().isLooping = false;
    engineState().loopBounds = seconds (10.0, 12.0);
    engineState().startPosition = juce::RelativeTime (10.0);

    engineState().setPlaying (true);
    play (0.5);
    const double first = playPosition();
    play (0.5);
    const double second = playPosition();
    std::printf ("play position after 0.5 s and 1 s from 10 s: %.3f s, %.3f s\n", first, second);
    EXPECT_NEAR (first, 10.5, 0.06);
    EXPECT_NEAR (second - first, 0.5, 0.06);

    // Playback before the visible range is written as the visible range's start.
    engineState().setPlaying (false);
    file().viewState.zoomBounds = seconds (20.0, 30.0);
    engineState().setPlaying (true);
    play (0.3);
    EXPECT_DOUBLE_EQ (playPosition(), 20.0);
    engineState().setPlaying (false);
}

TEST_F (EngineFacadeTest, CountInKeepsThePlayPositionAtTheVisibleStart)
{
    openSong();
    // The loop equals the visible range and the start position is its start: two bars of count-in (4 s).
    engineState().isMetronomeEnabled = true;
    engineState().numPrerollBars = 2;
    engineState().startPosition = juce::RelativeTime (8.0);
    ASSERT_TRUE (engine.isStartPositionAtLoopStart());

    engineState().setPlaying (true);
    play (1.0);
    EXPECT_DOUBLE_EQ (playPosition(), 8.0) << "still counting in";
    play (3.5);
    EXPECT_GT (playPosition(), 8.2) << "past the count-in";
    engineState().setPlaying (false);
}

TEST_F (EngineFacadeTest, TheEndOfANonLoopingRangeStopsOnce)
{
    openSong();
    PlaybackCounter counter;
    engineState().addListener (&counter);
    file().viewState.zoomBounds = seconds (50.0, 60.0);
    engineState().isLooping = false;
    engineState().loopBounds = seconds (59.5, 59.8);
    engineState().startPosition = juce::RelativeTime (59.5);

    engineState().setPlaying (true);
    play (1.0);
    EXPECT_FALSE (engineState().isPlaying());
    EXPECT_EQ (counter.stops, 1);
    EXPECT_GE (playPosition(), 59.5);
    EXPECT_LE (playPosition(), 60.0);
    play (0.5);
    EXPECT_EQ (counter.stops, 1) << "told once";
    engineState().removeListener (&counter);
}

TEST_F (EngineFacadeTest, StopPushesThePlayRangeAgainOnlyWhenNotLooping)
{
    struct Case
    {
        bool looping;
        double expectedStart;
    };

    for (const auto& c : { Case { false, 30.0 }, Case { true, 10.0 } })
    {
        SCOPED_TRACE (c.looping ? "looping" : "not looping");
        openSong();
        file().viewState.zoomBounds = seconds (0.0, 60.0);
        engineState().isLooping = c.looping;
        engineState().loopBounds = seconds (10.0, 40.0);
        engineState().startPosition = juce::RelativeTime (10.0);
        engineState().setPlaying (true);
        play (0.1);

        // While auto-scrolling to the end, a new loop does not reach the engine until the stop.
        file().viewState.isAutoScrollingInPlayToEndMode = true;
        engineState().loopBounds = seconds (30.0, 40.0);
        file().viewState.isAutoScrollingInPlayToEndMode = false;
        engineState().setPlaying (false);

        engine.setPosition (juce::RelativeTime (0.0));
        const auto position = engine.getEngineProcessor()->getFilePlayer().getPosition();
        ASSERT_TRUE (position.hasValue());
        EXPECT_NEAR (*position->getTimeInSeconds(), c.expectedStart, 0.001);
    }
}

TEST_F (EngineFacadeTest, ADeviceThatStopsDeliveringEndsPlayback)
{
    openSongLoopingFrom10To40();
    PlaybackCounter counter;
    engineState().addListener (&counter);

    engineState().setPlaying (true);
    play (0.5);
    ASSERT_TRUE (engineState().isPlaying());

    // The device renders no more blocks, as when its thread ended on a write error.
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! engineState().isPlaying(); }, 3 * Engine::deviceSilenceLimitMs));
    EXPECT_EQ (counter.stops, 1);
    EXPECT_FALSE (engine.getEngineProcessor()->isPlaying()) << "the engine is stopped, not playing with a frozen position";
    EXPECT_EQ (host.unusableDeviceReports, 1) << "the user is told in the window, once";

    // Play still toggles the model; a working device (chosen again) plays on.
    engineState().setPlaying (true);
    EXPECT_TRUE (engineState().isPlaying());
    // Measured at the file player: the model's play position follows it on a timer, which a loaded
    // machine may not have run yet.
    const auto playerPosition = [this]
    {
        const auto position = engine.getEngineProcessor()->getFilePlayer().getPosition();
        return position.hasValue() ? position->getTimeInSeconds().orFallback (-1.0) : -1.0;
    };
    play (0.25);
    const double before = playerPosition();
    play (0.5);
    EXPECT_TRUE (engineState().isPlaying());
    EXPECT_NEAR (playerPosition() - before, 0.5, 0.06);
    engineState().setPlaying (false);
    engineState().removeListener (&counter);
}

TEST_F (EngineFacadeTest, ADeviceThatRestartsAsItWasPlaysOn)
{
    // A JACK client restarts when its ports are connected elsewhere (a patchbay, or the server catching up
    // with the connections made at its opening): the graph is released and prepared again with the same
    // settings, within one message. That is no end of playback.
    openSongLoopingFrom10To40();
    PlaybackCounter counter;
    engineState().addListener (&counter);

    engineState().setPlaying (true);
    play (0.5);
    ASSERT_TRUE (engineState().isPlaying());

    for (int restart = 1; restart <= 2; ++restart)
    {
        const double before = playPosition();
        ASSERT_TRUE (device->restartWithTheSameCallback());
        play (0.5);
        EXPECT_TRUE (engineState().isPlaying()) << "restart " << restart;
        EXPECT_NEAR (playPosition() - before, 0.5, 0.06) << "restart " << restart;
        EXPECT_GT (peakOf (device->getRecordedChannel (0), device->getRecordedChannel (0).size() - 4410), 0.1) << "restart " << restart;
    }

    EXPECT_EQ (counter.stops, 0);
    EXPECT_EQ (host.unusableDeviceReports, 0);
    engineState().setPlaying (false);
    engineState().removeListener (&counter);
}

/** Writes a minute of the song into `folder` and opens it in the document, the whole song in view; the
    song's file, or none when it could not be written. */
juce::File EngineFacadeTest::openMinuteOfSongIn (const juce::File& folder)
{
    const auto song = folder.getChildFile ("Failing song.wav");

    if (! folder.isDirectory() || ! writeMinuteOfSong (song))
        return {};

    host.model.getFile().setReaderFactory (std::make_unique<test::FakeReaderFactory> (song));
    lirado::test::openTestSong (host.model);
    file().viewState.zoomBounds = seconds (0.0, 60.0);
    return song;
}

TEST_F (EngineFacadeTest, SongWhoseFileFailsStopsAndSays)
{
    // The song in a folder of its own, whose reads the system refuses on demand as a disk gone away does.
    const auto folder = lirado::test::createUniqueTemporaryFolder ("song-read-failure");
    const auto song = openMinuteOfSongIn (folder);
    ASSERT_TRUE (song.existsAsFile());
    lirado::test::FailingReads reads (folder, false);
    engineState().loopBounds = seconds (10.0, 40.0);
    engineState().startPosition = juce::RelativeTime (10.0);

    PlaybackCounter counter;
    engineState().addListener (&counter);
    const auto lastPeak = [this] (double secondsBack)
    {
        const auto recorded = device->getRecordedChannel (0);
        const auto frames = static_cast<std::size_t> (secondsBack * deviceRate);
        return peakOf (recorded, recorded.size() > frames ? recorded.size() - frames : 0);
    };

    engineState().setPlaying (true);
    play (1.0);
    ASSERT_TRUE (engineState().isPlaying());
    ASSERT_GT (lastPeak (0.5), 0.1) << "the song sounds before its disk fails";

    // The disk fails: block by block, the message thread given its time after each, until the stop.
    reads.setFailing (true);
    const auto failedAt = framesOnTheDevice;

    while (engineState().isPlaying() && framesOnTheDevice - failedAt < static_cast<juce::int64> (3.0 * deviceRate))
    {
        renderBlockOnTheDevicesClock();
        lirado::test::pumpMessagesUntil ([this] { return ! engineState().isPlaying(); }, 50);
    }

    const auto stoppedAfter = static_cast<double> (framesOnTheDevice - failedAt) / deviceRate;
    std::printf ("stopped %.3f s of device time after the reads began to fail\n", stoppedAfter);
    EXPECT_FALSE (engineState().isPlaying()) << "the play button goes out";
    EXPECT_LT (stoppedAfter, 1.0);
    EXPECT_GT (lirado::test::FailingReads::getRefusedReads(), 0);
    EXPECT_EQ (counter.stops, 1);
    EXPECT_FALSE (engine.getEngineProcessor()->isPlaying());

    // Said once, with the file and the system's reason.
    const juce::String cause (std::strerror (EIO));
    ASSERT_EQ (host.errors.size(), 1);
    EXPECT_TRUE (host.errors[0].startsWith (juce::translate ("errorSongFileNotRead"))) << host.errors[0];
    EXPECT_TRUE (host.errors[0].contains (song.getFullPathName())) << host.errors[0];
    EXPECT_TRUE (host.errors[0].contains (cause)) << host.errors[0];

    // Play while the file still fails: stopped again and said again, not played as silence.
    engineState().setPlaying (true);
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! engineState().isPlaying(); }, 2000));
    play (0.25);
    EXPECT_FALSE (engineState().isPlaying());
    ASSERT_EQ (host.errors.size(), 2);
    EXPECT_TRUE (host.errors[1].contains (song.getFullPathName()) && host.errors[1].contains (cause)) << host.errors[1];

    // The disk is back: Play plays the song again.
    reads.setFailing (false);
    device->clearRecording();
    engineState().setPlaying (true);
    play (1.0);
    EXPECT_TRUE (engineState().isPlaying());
    EXPECT_GT (lastPeak (0.5), 0.1) << "heard again";
    EXPECT_GT (playPosition(), 10.5);
    EXPECT_EQ (host.errors.size(), 2);
    engineState().setPlaying (false);
    engineState().removeListener (&counter);
    folder.deleteRecursively();
}

// An audio-loop export reads the song's file as playback does: a disk that goes away part-way through
// ends the export with the song's file and the cause, never with a loop of silence called finished.
TEST_F (EngineFacadeTest, SongWhoseFileFailsDuringALoopExportFailsTheExportAndSays)
{
    const auto folder = lirado::test::createUniqueTemporaryFolder ("song-read-failure-export");
    const auto song = openMinuteOfSongIn (folder);
    ASSERT_TRUE (song.existsAsFile());
    lirado::test::FailingReads reads (folder, false);
    engineState().loopBounds = seconds (5.0, 55.0);

    const auto target = lirado::test::createUniqueTemporaryFolder ("loop-export").getChildFile ("loop.wav");
    const auto exportLoop = [&]
    {
        CancellationTokenSource source;
        auto result = juce::Result::ok();
        std::atomic<bool> ended { false };
        // The export takes its settings on the message thread, which this thread keeps pumping.
        std::thread exporting ([&]
                               {
                                   result = engine.exportAudioLoop (target, source.getToken());
                                   ended = true;
                               });
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ended.load(); }, 120000)) << "the export did not end";

        if (! ended)
            source.cancel();

        exporting.join();
        return result;
    };

    // A quarter of the file read (the loop starts 5 s in and holds 50 s), then every read fails.
    reads.failAfterReading (song.getSize() / 4);
    const auto failed = exportLoop();
    EXPECT_GT (lirado::test::FailingReads::getRefusedReads(), 0) << "the reads did not fail during the export";
    ASSERT_TRUE (failed.failed()) << "a loop of silence was called finished";
    EXPECT_TRUE (failed.getErrorMessage().contains (song.getFullPathName())) << failed.getErrorMessage();
    EXPECT_TRUE (failed.getErrorMessage().contains (std::strerror (EIO))) << failed.getErrorMessage();

    // The disk is back: the same export is whole.
    reads.setFailing (false);
    const auto whole = exportLoop();
    EXPECT_TRUE (whole.wasOk()) << whole.getErrorMessage();
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (target.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_NEAR (static_cast<double> (reader->lengthInSamples) / reader->sampleRate, 50.0, 0.05);
    folder.deleteRecursively();
    target.getParentDirectory().deleteRecursively();
}

TEST_F (EngineFacadeTest, PlayToEndModeIgnoresLoopAndStartPosition)
{
    openSong();
    file().viewState.zoomBounds = seconds (0.0, 60.0);
    engineState().isLooping = true;
    engineState().loopBounds = seconds (10.0, 20.0);
    engineState().startPosition = juce::RelativeTime (12.0);

    file().viewState.isAutoScrollingInPlayToEndMode = true;
    engineState().loopBounds = seconds (30.0, 40.0);
    engineState().startPosition = juce::RelativeTime (35.0);
    file().viewState.isAutoScrollingInPlayToEndMode = false;

    engineState().setPlaying (true);
    play (0.5);
    EXPECT_NEAR (playPosition(), 12.5, 0.06) << "the old loop and start position still play";
    engineState().setPlaying (false);
}

TEST_F (EngineFacadeTest, LibraryViewPlaysOnlyThePreview)
{
    openSong();
    file().viewState.zoomBounds = seconds (0.0, 60.0);
    engineState().startPosition = juce::RelativeTime (10.0);
    engineState().setPlayPosition (juce::RelativeTime (10.0));
    file().viewState.mainWindowContent = Model::ViewState::MainWindowContent::libraryView;

    LibraryItem item { "0123456789abcdef0123456789abcdef" };
    item.originalURLs.add (juce::URL (getSong().file).toString (false));
    file().viewState.setSelectedLibraryItem (item);

    engineState().setPlaying (true);
    play (0.5);
    EXPECT_TRUE (host.errors.isEmpty());
    EXPECT_DOUBLE_EQ (playPosition(), 10.0) << "the engine processor does not move";
    EXPECT_FALSE (engine.getEngineProcessor()->isPlaying());
    EXPECT_GT (peakOf (device->getRecordedChannel (0)), 0.1) << "the preview sounds";
    engineState().setPlaying (false);

    LibraryItem missing { "fedcba9876543210fedcba9876543210" };
    missing.originalURLs.add (juce::URL (juce::File ("/nonexistent/song.wav")).toString (false));
    file().viewState.setSelectedLibraryItem (missing);
    engineState().setPlaying (true);
    ASSERT_EQ (host.errors.size(), 1);
    EXPECT_EQ (host.errors[0], juce::translate ("errorCouldNotOpenFile"));
    EXPECT_TRUE (engineState().isPlaying()) << "the flag stays as the user set it";
    engineState().setPlaying (false);
}

TEST_F (EngineFacadeTest, SoundingNotesAreCopiedIntoTheEngineData)
{
    openSong();
    file().viewState.zoomBounds = seconds (0.0, 60.0);
    engineState().loopBounds = seconds (10.0, 20.0);
    engineState().startPosition = juce::RelativeTime (10.0);

    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (3, 64, 0.8f), 10.2);
    notes.addEvent (juce::MidiMessage::noteOff (3, 64), 10.5);
    notes.updateMatchedPairs();
    engine.setNoteSequence (notes);

    const auto noteByte = [this] { return engineState().getEngineData().notes[2][64]; };
    engineState().setPlaying (true);
    play (0.35);
    EXPECT_EQ (noteByte(), 1) << "channel 3, note 64 sounds";
    play (0.4);
    EXPECT_EQ (noteByte(), 0) << "and is released";
    engineState().setPlaying (false);
}

TEST_F (EngineFacadeTest, ModelChangesBetweenBlocksAllocateNothingOnTheRenderCall)
{
    openSong();
    file().viewState.zoomBounds = seconds (0.0, 60.0);
    engineState().loopBounds = seconds (10.0, 20.0);
    engineState().startPosition = juce::RelativeTime (10.0);
    engineState().isMetronomeEnabled = true;
    engineState().setPlaying (true);
    play (0.2);

    juce::Random random (55);
    std::size_t allocations = 0;
    device->clearRecording();
    device->reserveRecording (200 * blockSize);

    for (int block = 0; block < 200; ++block)
    {
        switch (block % 4)
        {
            case 0: engineState().tempo = Model::Tempo (100.0 + random.nextInt (40)); break;
            case 1: host.model.getMixer().fileGain = random.nextDouble(); break;
            case 2: engineState().focus.state = block % 8 == 1 ? Model::Focus::State::enabled : Model::Focus::State::disabled; break;
            default: engineState().isMetronomeEnabled = ! engineState().isMetronomeEnabled.get(); break;
        }

        lirado::test::AllocationGuard guard;
        device->renderBlocks (1);
        allocations += guard.getAllocationCount();
    }

    EXPECT_EQ (allocations, 0u);
    engineState().setPlaying (false);
}

namespace
{
juce::PluginDescription describeGainFixture()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, SONDEX_GAIN_FIXTURE);
    return types.isEmpty() ? juce::PluginDescription {} : *types.getFirst();
}

/** Notes its calls as "<name> loaded" and "<name> unloaded"; may remove itself when loaded. */
struct RecordingListener final : Engine::Listener
{
    RecordingListener (juce::String nameToUse, juce::StringArray& logToUse, Engine& engineToUse)
        : name (std::move (nameToUse)), log (logToUse), engine (engineToUse)
    {
    }

    void pluginLoaded() override
    {
        log.add (name + " loaded");

        if (removeSelfWhenLoaded)
            engine.removeListener (this);
    }

    void pluginUnloaded() override { log.add (name + " unloaded"); }

    juce::String name;
    juce::StringArray& log;
    Engine& engine;
    bool removeSelfWhenLoaded = false;
};
} // namespace

TEST_F (EngineFacadeTest, PluginListenersHearUnloadBeforeLoadLastRegisteredFirst)
{
    const auto fixture = describeGainFixture();
    ASSERT_TRUE (fixture.fileOrIdentifier.isNotEmpty()) << "no plug-in in " << SONDEX_GAIN_FIXTURE;
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    juce::StringArray log;
    RecordingListener first ("first", log, engine), second ("second", log, engine), third ("third", log, engine);
    engine.addListener (&first);
    engine.addListener (&second);
    engine.addListener (&second);
    engine.addListener (nullptr);
    engine.addListener (&third);

    engine.unloadPlugin();
    EXPECT_TRUE (log.isEmpty()) << "no plug-in: nobody told";

    ASSERT_TRUE (engine.loadPlugin (fixture, formats).wasOk());
    EXPECT_EQ (log, juce::StringArray ({ "third loaded", "second loaded", "first loaded" }));
    ASSERT_TRUE (engine.getPluginDescription().has_value());

    log.clear();
    third.removeSelfWhenLoaded = true;
    ASSERT_TRUE (engine.loadPlugin (fixture, formats).wasOk());
    EXPECT_EQ (log, juce::StringArray ({ "third unloaded", "second unloaded", "first unloaded", "third loaded",
                                         "second loaded", "first loaded" }))
        << "a listener removing itself keeps the earlier ones called";

    log.clear();
    engine.unloadPlugin();
    EXPECT_EQ (log, juce::StringArray ({ "second unloaded", "first unloaded" }));
    EXPECT_FALSE (engine.getPluginDescription().has_value());

    juce::PluginDescription missing = fixture;
    missing.fileOrIdentifier = "/nonexistent/plugin.vst3";
    log.clear();
    EXPECT_TRUE (engine.loadPlugin (missing, formats).failed());
    EXPECT_TRUE (log.isEmpty()) << "a failed load tells nobody";
}

TEST_F (EngineFacadeTest, PluginStateRoundTrip)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    ASSERT_TRUE (engine.loadPlugin (describeGainFixture(), formats).wasOk());

    juce::MemoryBlock original;
    engine.getPluginState (original);
    ASSERT_GT (original.getSize(), 0u);

    auto* processor = engine.getEngineProcessor();
    ASSERT_NE (processor, nullptr);
    engine.setPluginState (original);
    juce::MemoryBlock again;
    engine.getPluginState (again);
    EXPECT_EQ (again, original);
}

// Every save of a song takes the live-input plug-in's state: the instrument must go on sounding meanwhile.
TEST_F (EngineFacadeTest, TakingThePluginStateLeavesTheLiveInputSounding)
{
    device->setInputGenerator ([] (juce::AudioBuffer<float>& block, juce::int64)
                               {
                                   for (int channel = 0; channel < block.getNumChannels(); ++channel)
                                       for (int i = 0; i < block.getNumSamples(); ++i)
                                           block.setSample (channel, i, 0.5f);
                               });

    // A device block that falls while the plug-in hands out its state.
    double peakWhileTaken = -1.0;
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new StateWatchingFormat ([this, &peakWhileTaken]
                                                {
                                                    device->clearRecording();
                                                    device->renderBlocks (1);
                                                    peakWhileTaken = peakOf (device->getRecordedChannel (0));
                                                }));
    openSong();
    ASSERT_TRUE (engine.loadPlugin (StateWatchingPlugin::describe(), formats).wasOk());
    lirado::test::pumpMessagesFor (20);
    device->renderBlocks (8);

    juce::MemoryBlock state;
    engine.getPluginState (state);

    EXPECT_EQ (state.toString(), "state");
    EXPECT_NEAR (peakWhileTaken, 0.5, 0.01) << "the live input fell silent while the state was taken";
}

//======================================================================================================
namespace
{
/** Where a stored number sits in the document. */
enum class StoredAt
{
    document,
    engineState,
    viewState,
    bookmarks,
    beatList,
    everyBeat,
    everySection
};

/** A stored number that sizes a list, a loop or a time, the range the program itself gives it, and how
    the opened song reads it (every value it has). */
struct StoredCount
{
    const char* name;
    StoredAt where;
    juce::Identifier property;
    double minimum, maximum;
    std::function<std::vector<double> (Model::File&)> read;
};

template <typename List, typename Read>
std::vector<double> readEach (const List& list, Read read)
{
    std::vector<double> values;

    for (auto* item : list)
        values.push_back (static_cast<double> (read (*item)));

    return values;
}

/** The ranges as the controls give them: one or two count-in bars, -6 to 6 semitones, a pause of at most
    5 s, a beat up to the last eighth of a 64/4 bar, a section kind no larger than a song's sections, a
    first bar number far from an int's end, the channels the working copy takes. */
const std::vector<StoredCount>& getStoredCounts()
{
    using namespace Model;
    static const std::vector<StoredCount> counts {
        { "count-in bars", StoredAt::engineState, StateIDs::numPrerollBars, 0, 2,
          [] (File& f) { return std::vector<double> { (double) f.engineState.numPrerollBars.get() }; } },
        { "transposition", StoredAt::engineState, StateIDs::transpose, -6, 6,
          [] (File& f) { return std::vector<double> { (double) f.engineState.transpose.get() }; } },
        { "pause after the loop", StoredAt::engineState, StateIDs::pauseAfterLoop, 0, 5,
          [] (File& f) { return std::vector<double> { f.engineState.pauseAfterLoop.get().inSeconds() }; } },
        { "view's pause after the loop", StoredAt::viewState, StateIDs::pauseAfterLoop, 0, 5,
          [] (File& f) { return std::vector<double> { f.viewState.pauseAfterLoop.get().inSeconds() }; } },
        { "bookmark's count-in bars", StoredAt::bookmarks, StateIDs::numPrerollBars, 0, 2,
          [] (File& f) { return readEach (f.bookmarks, [] (Bookmark& b) { return b.numPrerollBars.get(); }); } },
        { "bookmark's transposition", StoredAt::bookmarks, StateIDs::transpose, -6, 6,
          [] (File& f) { return readEach (f.bookmarks, [] (Bookmark& b) { return b.transpose.get(); }); } },
        { "bookmark's pause after the loop", StoredAt::bookmarks, StateIDs::pauseAfterLoop, 0, 5,
          [] (File& f) { return readEach (f.bookmarks, [] (Bookmark& b) { return b.pauseAfterLoop.get().inSeconds(); }); } },
        { "first bar number", StoredAt::beatList, IDs::firstBarNumber, -9999, 9999,
          [] (File& f) { return std::vector<double> { (double) f.analysis.beats.firstBarNumber.get() }; } },
        { "beat's eighth in its bar", StoredAt::everyBeat, IDs::indexInRelationToDownbeat, 0, 127,
          [] (File& f) { return readEach (f.analysis.beats, [] (Beat& b) { return b.indexInRelationToDownbeat.get(); }); } },
        { "section's kind", StoredAt::everySection, AnalysisIDs::partIndex, 0, (double) StoredDocumentCheck::getMaximumNumItems (60.0),
          [] (File& f) { return readEach (f.analysis.sections, [] (Section& s) { return s.partIndex.get(); }); } },
        { "channels", StoredAt::document, DocumentIDs::numChannels, 0, 127,
          [] (File& f) { return std::vector<double> { (double) f.numChannels.get() }; } },
    };
    return counts;
}

/** Sets `count` to `value` wherever it sits in the stamped document `fileNode`. */
void storeEverywhere (juce::ValueTree fileNode, const StoredCount& count, const juce::var& value)
{
    using namespace Model;
    const auto analysis = fileNode.getChildWithName (AnalysisIDs::ANALYSIS);
    std::vector<juce::ValueTree> nodes;
    const auto addChildren = [&nodes] (const juce::ValueTree& parent)
    {
        for (const auto& child : parent)
            nodes.push_back (child);
    };

    switch (count.where)
    {
        case StoredAt::document: nodes.push_back (fileNode); break;
        case StoredAt::engineState: nodes.push_back (fileNode.getChildWithName (StateIDs::ENGINESTATE)); break;
        case StoredAt::viewState: nodes.push_back (fileNode.getChildWithName (StateIDs::VIEWSTATE)); break;
        case StoredAt::beatList: nodes.push_back (analysis.getChildWithName (IDs::BEATS)); break;
        case StoredAt::bookmarks: addChildren (fileNode.getChildWithName (StateIDs::BOOKMARKS)); break;
        case StoredAt::everyBeat: addChildren (analysis.getChildWithName (IDs::BEATS)); break;
        case StoredAt::everySection: addChildren (analysis.getChildWithName (AnalysisIDs::PARTS)); break;
    }

    ASSERT_FALSE (nodes.empty()) << count.name;

    for (auto& node : nodes)
    {
        ASSERT_TRUE (node.isValid()) << count.name;
        node.setProperty (count.property, value, nullptr);
    }
}
} // namespace

// A song document, its bookmarks and a package holding it, each with every stored count of the table at
// 2^31-1, at negative values and at huge ones: the song opens, each count reads within the range the
// program gives it (a value outside reads as the default), and a loop with the metronome and the count-in
// (restored from a bookmark too) plays, counted in for no more than two bars.
TEST_F (EngineFacadeTest, StoredCountsAreBoundedOnReading)
{
    openSong();
    const auto folder = juce::File (lirado::test::createUniqueTemporaryFolder ("stored-counts"));
    ASSERT_TRUE (folder.isDirectory());
    const auto audio = folder.getChildFile ("audio.wav");
    ASSERT_TRUE (getSong().file.copyFileTo (audio));
    const auto checksum = AudioFormatReaderFactory::getChecksumOfFile (audio);
    const auto stamped = file().writeVersionStamp();

    const juce::var values[] = { std::numeric_limits<int>::max(), -1, std::numeric_limits<int>::min(), (juce::int64) 1 << 40,
                                 300000000, 1.0e300, "300000000" };
    enum class Container
    {
        document,
        package
    };

    for (const auto& value : values)
    {
        for (const auto container : { Container::document, Container::package })
        {
            SCOPED_TRACE ((container == Container::document ? "document, value " : "package, value ") + value.toString());
            auto stored = stamped.createCopy();

            for (const auto& count : getStoredCounts())
                storeEverywhere (stored, count, value);

            const auto document = folder.getChildFile ("project.vvt");
            {
                document.deleteFile();
                juce::FileOutputStream out (document);
                ASSERT_TRUE (out.openedOk());
                ASSERT_TRUE (Model::writeStampedProjectDocument (stored, out));
            }

            auto toRead = document;

            if (container == Container::package)
            {
                const auto package = folder.getChildFile ("Song.Lirado");
                ASSERT_TRUE (ProjectPackage::write (document, checksum, audio, package));
                const auto contents = ProjectPackage::unpack (package, folder.getChildFile ("unpacked"), host.formats);
                ASSERT_TRUE (contents.ok) << "the package was refused";
                toRead = contents.document;
            }

            juce::FileInputStream in (toRead);
            ASSERT_TRUE (in.openedOk());
            auto read = Model::File::readFromStream (in, lirado::test::TestSong::lengthInSeconds);
            ASSERT_EQ (read.status, 0) << "the song did not open";
            ASSERT_EQ (file().restore (read), 0);

            for (const auto& count : getStoredCounts())
            {
                const auto numbers = count.read (file());
                const auto outside = std::find_if (numbers.begin(), numbers.end(), [&count] (double number)
                                                   { return ! (number >= count.minimum && number <= count.maximum); });
                EXPECT_TRUE (outside == numbers.end()) << count.name << " reads " << *outside << ", outside " << count.minimum << " to "
                                                       << count.maximum;
            }

            // The first bookmark's playing state restored, as loading it does; then its loop plays with
            // the metronome, counted in.
            ASSERT_GT (file().bookmarks.size(), 0);
            const auto& bookmark = *file().bookmarks[0];
            engineState().numPrerollBars = bookmark.numPrerollBars.get();
            engineState().transpose = bookmark.transpose.get();
            engineState().pauseAfterLoop = bookmark.pauseAfterLoop.get();
            engineState().isMetronomeEnabled = true;
            engineState().isLooping = true;
            file().viewState.zoomBounds = seconds (8.0, 24.0);
            engineState().loopBounds = seconds (8.0, 24.0);
            engineState().startPosition = juce::RelativeTime (8.0);

            device->clearRecording();
            engineState().setPlaying (true);
            // Two bars of count-in at most (4 s), then the loop.
            play (6.0);
            EXPECT_GT (playPosition(), 9.0) << "still counting in after 6 s";
            EXPECT_LT (playPosition(), 24.0);
            const auto output = device->getRecordedChannel (0);
            ASSERT_GT (output.size(), 44100u);
            EXPECT_GT (peakOf (output, output.size() - 44100), 0.1) << "the loop is not heard";
            engineState().setPlaying (false);
            play (0.1);
        }
    }

    folder.deleteRecursively();
}
} // namespace velmora::Lirado
