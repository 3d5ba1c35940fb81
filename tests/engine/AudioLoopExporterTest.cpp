/*
 * Exports a loop of a synthetic click song to a WAV file and reads the file back to check its
 * length, format and click positions. The exporter runs on a worker thread and has its settings
 * callback answered on the message thread, so a test must pump messages while the export waits,
 * and join the worker before it reads the result. The fixture owns the live nodes, the song and
 * the target folder, and its flags and node parameters reach an export only through takeSettings.
 * Other tests cancel at different moments, change the live nodes during an export, or make the
 * target or the song unusable.
 */
#include "engine/AudioLoopExporter.h"

#include "FakeReaderFactory.h"
#include "MessagePump.h"
#include "TestSignals.h"
#include "kit/CancellationTokenSource.h"
#include "kit/EnglishTranslations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace velmora::Lirado
{
namespace
{
using test::FakeReaderFactory;
using test::TemporaryWav;

// The two rates differ so that a mix-up shows in the file's length: the 1.5 s loop is 66150 frames
// at the song's rate but 72000 at the graph's.
constexpr double songRate = 44100.0;
constexpr double graphRate = 48000.0;
constexpr double loopStart = 1.0;
constexpr double loopEnd = 2.5;
constexpr int clickLength = 16;

/** The frame of song time `seconds`. */
int frameAt (double seconds) { return static_cast<int> (std::lround (seconds * songRate)); }

/** Silence with a short click (+0.8, 16 frames) at the loop start and 20 ms before the loop end, and
    quieter clicks elsewhere as a bed, 4 s. */
float clickSong (int frame)
{
    // Each click covers a half-open range of 16 frames: 44100 to 44115 for the loop start, and
    // 109368 to 109383 for 2.48 s.
    for (const double seconds : { loopStart, loopEnd - 0.020 })
        if (frame >= frameAt (seconds) && frame < frameAt (seconds) + clickLength)
            return 0.8f;

    return 0.0f;
}

/** Reads back the frames, channels, rate and bits of a written WAV file. */
struct WrittenWav
{
    explicit WrittenWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        // The reader takes over the released stream; the true argument has the stream deleted if
        // no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

        // valid stays false here, so tests assert it before they look at the other fields.
        if (reader == nullptr)
            return;

        bitsPerSample = static_cast<int> (reader->bitsPerSample);
        data = lirado::test::readWavFile (file.getFullPathName().toStdString());
        valid = true;
    }

    // Picks one channel out of the interleaved samples: in a stereo file, frame 3 of channel 1 is
    // at 3 * 2 + 1 = 7. The index must be below numChannels.
    [[nodiscard]] std::vector<float> channel (int index) const
    {
        std::vector<float> samples (data.getNumFrames());

        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = data.interleavedSamples[i * static_cast<std::size_t> (data.numChannels) + static_cast<std::size_t> (index)];

        return samples;
    }

    bool valid = false;
    int bitsPerSample = 0;
    lirado::test::WavData data;
};

/** The live nodes (prepared at the graph's 48 kHz), the song and its factory, and a target in a folder of
    its own. Exports run on a worker thread while this (message) thread answers the settings call. */
class AudioLoopExporterTest : public ::testing::Test
{
protected:
    AudioLoopExporterTest()
    {
        liveFilePlayer.prepareToPlay (graphRate, 512);
        liveFocus.prepareToPlay (graphRate, 512);
        folder.createDirectory();
    }

    ~AudioLoopExporterTest() override
    {
        liveFilePlayer.releaseResources();
        liveFocus.releaseResources();
        folder.deleteRecursively();
    }

    /** What the engine would take: document values and the live nodes' parameters. */
    AudioLoopExportSettings takeSettings()
    {
        // A plain int is enough, as this function and the tests' reads of the counter both run on
        // the message thread.
        ++settingsCalls;
        AudioLoopExportSettings settings;
        settings.isPlaying = isPlaying;
        settings.loopStartInSeconds = loopStart;
        settings.loopEndInSeconds = loopEnd;
        settings.sampleRateInHz = songRate;
        // Only a pointer is handed over, so the factory has to outlive the export; the fixture's
        // member does, because each test joins its worker.
        settings.readerFactory = &factory;
        settings.readNodes (liveFilePlayer, liveFocus, focusEnabled);
        return settings;
    }

    // Runs one export to its end. whileRunning is called on the message thread after the worker
    // has started, and it must pump messages itself if it waits for something that needs the
    // settings to be answered.
    juce::Result exportTo (const juce::File& file, CancellationToken token = {},
                           const std::function<void()>& whileRunning = {})
    {
        // done is atomic because both threads use it during the export. result is a plain object,
        // so it is read only after the join.
        std::atomic<bool> done { false };
        juce::Result result = juce::Result::ok();
        std::thread worker ([&] {
            AudioLoopExporter exporter;
            result = exporter.run ([this] { return takeSettings(); }, file, std::move (token));
            done = true;
        });

        if (whileRunning)
            whileRunning();

        const bool finished = lirado::test::pumpMessagesUntil ([&] { return done.load(); }, 120000);
        // Joined before the expectation and the return: the worker refers to this function's
        // locals, and destroying a thread that is still joinable ends the process.
        worker.join();
        EXPECT_TRUE (finished);
        return result;
    }

    // Loop length times stretch factor at the song's rate, with the fraction cut off: factor 2
    // gives 132300 frames, factor 0.5 gives 33075. It reads the live parameter, so the result
    // changes if a test sets the factor afterwards.
    [[nodiscard]] std::int64_t expectedFrames()
    {
        return static_cast<std::int64_t> (static_cast<double> (liveFilePlayer.getStretchFactorParameter().get()) * (loopEnd - loopStart) * songRate);
    }

    // Members are initialised in the order declared: the factory needs the song's file, and target
    // needs folder.
    TemporaryWav song { songRate, frameAt (4.0), clickSong, clickSong };
    FakeReaderFactory factory { song.file };
    FilePlayerProcessor liveFilePlayer;
    FocusProcessor liveFocus;
    bool isPlaying = false;
    bool focusEnabled = false;
    int settingsCalls = 0;
    // This only picks an unused path; the constructor creates the folder there.
    juce::File folder { juce::File::createTempFile ("loop-export") };
    juce::File target { folder.getChildFile ("loop.wav") };
};

TEST_F (AudioLoopExporterTest, WhilePlayingTheExportIsRefusedAndTheTargetUntouched)
{
    // Known text in the target shows that a refused export neither empties nor deletes an existing
    // file.
    ASSERT_TRUE (target.replaceWithText ("keep me"));
    isPlaying = true;

    const auto result = exportTo (target);
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Can't export while playing");
    EXPECT_EQ (target.loadFileAsString(), "keep me");
}

TEST_F (AudioLoopExporterTest, AnExistingFileIsReplacedAndAFolderThatCannotBeRemovedIsReported)
{
    // The error text is compared word for word, so the English mappings are installed first. They
    // apply to the whole process and are taken out again at the end.
    installEnglishTranslations();

    ASSERT_TRUE (target.replaceWithText ("an older export"));
    EXPECT_TRUE (exportTo (target).wasOk());
    const WrittenWav written (target);
    ASSERT_TRUE (written.valid);
    EXPECT_EQ (static_cast<std::int64_t> (written.data.getNumFrames()), expectedFrames());

    const auto occupiedFolder = folder.getChildFile ("occupied.wav");
    ASSERT_TRUE (occupiedFolder.createDirectory());
    // The file inside keeps the folder from being removed by a plain delete, which is where
    // ENOTEMPTY in the expected message comes from. It must still be there afterwards.
    ASSERT_TRUE (occupiedFolder.getChildFile ("inside.txt").replaceWithText ("x"));

    const auto result = exportTo (occupiedFolder);
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Could not open file: " + occupiedFolder.getFullPathName() + "\n" + std::strerror (ENOTEMPTY));
    EXPECT_TRUE (occupiedFolder.getChildFile ("inside.txt").existsAsFile());

    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST_F (AudioLoopExporterTest, TheFileHoldsExactlyTheStretchedLoopIn24BitStereoAtTheSongsRate)
{
    struct Case
    {
        float stretch;
        bool focus;
    };

    // Longer and shorter loops are tried with the focus off and on, and the focus once without
    // stretching. All cases write to the same target, so each export after the first also replaces
    // a file.
    for (const auto& c : { Case { 2.0f, false }, Case { 0.5f, false }, Case { 2.0f, true }, Case { 0.5f, true }, Case { 1.0f, true } })
    {
        liveFilePlayer.getStretchFactorParameter() = c.stretch;
        focusEnabled = c.focus;

        ASSERT_TRUE (exportTo (target).wasOk());
        const WrittenWav written (target);
        ASSERT_TRUE (written.valid);
        // The frame count must match exactly, with no tail or padding: 132300, 33075 and 66150
        // frames for factors 2, 0.5 and 1.
        EXPECT_EQ (static_cast<std::int64_t> (written.data.getNumFrames()),
                   static_cast<std::int64_t> (std::floor (c.stretch * (loopEnd - loopStart) * songRate)))
            << "stretch " << c.stretch << " focus " << c.focus;
        EXPECT_EQ (written.data.numChannels, 2);
        EXPECT_EQ (written.data.sampleRateHz, songRate);
        EXPECT_EQ (written.bitsPerSample, 24);
    }
}

TEST_F (AudioLoopExporterTest, WithTheFocusOnTheLoopsFirstAndLastClicksAreInPlace)
{
    for (const bool focus : { false, true })
    {
        focusEnabled = focus;
        ASSERT_TRUE (exportTo (target).wasOk());
        const WrittenWav written (target);
        ASSERT_TRUE (written.valid);
        const auto left = written.channel (0);
        ASSERT_EQ (static_cast<std::int64_t> (left.size()), expectedFrames());

        // Where the first sound begins: the click at the loop start, on frame 0.
        std::size_t firstLoud = left.size();

        // firstLoud starts as the file's length, so a file without any click fails the check below
        // instead of passing as frame 0.
        for (std::size_t i = 0; i < left.size(); ++i)
            if (std::abs (left[i]) > 0.1f)
            {
                firstLoud = i;
                break;
            }

        std::printf ("focus %s: first click at frame %zu\n", focus ? "on" : "off", firstLoud);
        EXPECT_LE (firstLoud, 2u) << "focus " << focus;

        // The click 20 ms before the loop end is in the file.
        const auto lastClick = static_cast<std::size_t> (frameAt (loopEnd - 0.020) - frameAt (loopStart));
        float peak = 0.0f;

        // lastClick is 109368 - 44100 = 65268, a position without a stretch factor in it, so it
        // holds for factor 1. The window adds 64 frames on both sides of the click, giving 65204
        // to 65347.
        for (std::size_t i = lastClick - 64; i < lastClick + 64 + clickLength; ++i)
            peak = std::max (peak, std::abs (left[i]));

        // The song's click is 0.8 high; the lower limit accepts a click whose shape has changed
        // but not one that is missing.
        EXPECT_GT (peak, 0.3f) << "focus " << focus;
    }
}

TEST_F (AudioLoopExporterTest, ACancellationBeforeTheFirstBlockLeavesAValidEmptyFile)
{
    CancellationTokenSource source;
    focusEnabled = true;

    // The settings are the last thing the export waits for: cancelling while they are taken stops it before
    // its first block.
    const auto result = [&] {
        // The export is started here and not through exportTo, because the cancellation has to
        // happen inside the settings callback.
        std::atomic<bool> done { false };
        juce::Result outcome = juce::Result::ok();
        std::thread worker ([&] {
            AudioLoopExporter exporter;
            outcome = exporter.run ([&] {
                auto settings = takeSettings();
                // The settings are complete before the cancellation, so the exporter gets usable
                // values and a cancelled token together.
                source.cancel();
                return settings;
            },
                                    target, source.getToken());
            done = true;
        });
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return done.load(); }, 60000));
        worker.join();
        return outcome;
    }();

    // A cancelled export counts as a success, not an error, and the file opened by then remains a
    // readable WAV without frames.
    EXPECT_TRUE (result.wasOk());
    EXPECT_EQ (source.getNumTokensOut(), 0);
    const WrittenWav written (target);
    ASSERT_TRUE (written.valid);
    EXPECT_EQ (written.data.getNumFrames(), 0u);
}

TEST_F (AudioLoopExporterTest, ACancellationHalfWayLeavesAValidFileOfWhatWasWritten)
{
    CancellationTokenSource source;
    focusEnabled = true;
    liveFilePlayer.getStretchFactorParameter() = 10.0f; // 15 s of audio, long enough to catch it mid-way

    // The pumping in this callback also answers the settings call, without which no audio would be
    // written. At 6 bytes per frame of 24-bit stereo, 100000 bytes are about 16700 of the 661500
    // frames expected.
    const auto result = exportTo (target, source.getToken(), [&] {
        // Cancel as soon as some audio reached the disk.
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return target.getSize() > 100000; }, 60000));
        source.cancel();
    });

    EXPECT_TRUE (result.wasOk());
    // The worker has been joined by now, so the token must already be back and no waiting time is
    // allowed.
    EXPECT_TRUE (source.waitUntilTokensReleased (0));
    const WrittenWav written (target);
    ASSERT_TRUE (written.valid);
    EXPECT_GT (written.data.getNumFrames(), 0u);
    EXPECT_LT (static_cast<std::int64_t> (written.data.getNumFrames()), expectedFrames());
}

TEST_F (AudioLoopExporterTest, ACancellationWhileWaitingForTheSettingsOpensNothing)
{
    CancellationTokenSource source;
    std::atomic<bool> done { false };
    // Starts as a failure, so the success expected below can only come from run having returned.
    juce::Result result = juce::Result::fail ("not run");

    std::thread worker ([&] {
        AudioLoopExporter exporter;
        result = exporter.run ([this] { return takeSettings(); }, target, source.getToken());
        done = true;
    });

    // The message thread waits for the export's token without answering the settings call, as it does
    // before a new export and on shutdown.
    source.cancel();
    // This blocks the message thread without pumping, so the settings call stays unanswered and
    // only the cancellation can end the export's wait.
    EXPECT_TRUE (source.waitUntilTokensReleased (10000));
    worker.join();
    EXPECT_TRUE (done.load());
    EXPECT_TRUE (result.wasOk());
    EXPECT_FALSE (target.exists());

    // The posted call comes later and finds the export gone: the settings are never read.
    lirado::test::pumpMessagesFor (50);
    EXPECT_EQ (settingsCalls, 0);
}

TEST_F (AudioLoopExporterTest, LiveChangesAfterTheStartDoNotReachTheFile)
{
    liveFilePlayer.getStretchFactorParameter() = 1.0f;
    // Taken before the factor changes, since expectedFrames reads the live parameter: 66150 frames
    // at factor 1, against 132300 at the later factor 2.
    const auto framesAtTheStart = expectedFrames();
    focusEnabled = true;

    const auto result = exportTo (target, {}, [&] {
        // Waiting for settingsCalls makes sure the settings were read before the parameters
        // change; an earlier change would rightly reach the file.
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return settingsCalls > 0; }, 60000));
        liveFilePlayer.getStretchFactorParameter() = 2.0f;
        liveFocus.getFifthSeparationParameter() = true;
        liveFocus.getFourthSeparationParameter() = 5000.0f;
    });

    ASSERT_TRUE (result.wasOk());
    const WrittenWav written (target);
    ASSERT_TRUE (written.valid);
    EXPECT_EQ (static_cast<std::int64_t> (written.data.getNumFrames()), framesAtTheStart);

    // The click at the loop start passed the focus as it was at the start (everything selected).
    const auto left = written.channel (0);
    float peak = 0.0f;

    // The click starts the loop and is 16 frames long, so the first 256 frames leave room for a
    // small shift.
    for (std::size_t i = 0; i < 256; ++i)
        peak = std::max (peak, std::abs (left[i]));

    EXPECT_GT (peak, 0.3f);
}

TEST_F (AudioLoopExporterTest, WithoutTheSongsAudioNothingIsWritten)
{
    installEnglishTranslations();
    // Nothing creates this path in the fixture's folder, so the song cannot be opened.
    const FakeReaderFactory missing (folder.getChildFile ("gone.wav"));

    std::atomic<bool> done { false };
    juce::Result result = juce::Result::ok();
    std::thread worker ([&] {
        AudioLoopExporter exporter;
        result = exporter.run ([&] {
            auto settings = takeSettings();
            // The settings field takes a pointer to a non-const factory, hence the cast. The local
            // factory outlives its use because the worker is joined below.
            settings.readerFactory = const_cast<FakeReaderFactory*> (&missing);
            return settings;
        },
                               target, {});
        done = true;
    });
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return done.load(); }, 60000));
    worker.join();

    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Could not open file: " + missing.file.getFullPathName());
    // A song that cannot be opened must not leave an empty target behind.
    EXPECT_FALSE (target.exists());
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}
} // namespace
} // namespace velmora::Lirado
