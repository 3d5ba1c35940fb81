// A library preview in the running application, its engine on an offline device rendered by the test:
// whichever way the library is left (Ctrl+T, the main menu's "Current project", the settings, opening
// a song), the preview falls silent at once, the song is not left "playing", and Space then plays the
// song alone.
#include "FeaturesTestSupport.h"

#include "MessagePump.h"
#include "TestSignals.h"
#include "TestSong.h"
#include "WavFileReaderFactory.h"

#include "app/Views/MainMenu.h"
#include "controllers/FileController.h"
#include "engine/Engine.h"
#include "engine/EngineProcessor.h"

#include <cmath>
#include <functional>

namespace lirado::test
{
namespace
{
namespace Lirado = velmora::Lirado;
using ViewState = Lirado::Model::ViewState;

constexpr double rate = 44100.0;
constexpr double songHz = 220.0;
constexpr double previewHz = 880.0;
constexpr double openedSongHz = 330.0;

/** Writes `seconds` of a steady stereo tone of `frequency` at 44.1 kHz. */
bool writeTone (const juce::File& file, double seconds, double frequency)
{
    WavData tone { rate, 2, std::vector<float> (2 * static_cast<std::size_t> (seconds * rate)) };

    for (std::size_t i = 0; i < tone.getNumFrames(); ++i)
        tone.interleavedSamples[2 * i] = tone.interleavedSamples[2 * i + 1]
            = static_cast<float> (0.3 * std::sin (juce::MathConstants<double>::twoPi * frequency * static_cast<double> (i) / rate));

    return writeWavFile (file.getFullPathName().toStdString(), tone);
}

/** Power of `frequency` in `samples` (Hann-windowed Goertzel), per sample squared. */
double tonePower (const std::vector<float>& samples, double frequency)
{
    const auto n = static_cast<int> (samples.size());

    if (n < 2)
        return 0.0;

    const auto coefficient = 2.0 * std::cos (juce::MathConstants<double>::twoPi * frequency / rate);
    double previous = 0.0, beforePrevious = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (n - 1));
        const auto current = window * samples[static_cast<std::size_t> (i)] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }

    return (previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious) / (static_cast<double> (n) * n);
}

double peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;

    for (const auto sample : samples)
        peak = std::max (peak, std::abs (sample));

    return peak;
}

/** A way out of the library. */
enum class Way
{
    ctrlT,
    currentProject,
    settings,
    openingASong
};

struct Leaving
{
    const char* name;
    Way way;
};

void PrintTo (const Leaving& leaving, std::ostream* out) { *out << leaving.name; }
} // namespace

/** The application with the test song open as a 220 Hz tone and the library holding a song whose
    original file is an 880 Hz tone, selected in the library view. */
class PreviewEndsWithTheLibrary : public FrameFixture,
                                  public ::testing::WithParamInterface<Leaving>
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        if (HasFatalFailure())
            return;

        songFile = root.getChildFile ("song.wav");
        previewFile = root.getChildFile ("preview.wav");
        ASSERT_TRUE (writeTone (songFile, TestSong::lengthInSeconds, songHz));
        ASSERT_TRUE (writeTone (previewFile, 20.0, previewHz));
        writeSettingsFile();
        startApplication();
        ASSERT_NE (device(), nullptr);

        // Rendered faster than a sound card would, the song's audio is waited for, never heard as silence.
        app->getEngine().getEngineProcessor()->setNonRealtime (true);
        app->getModel().getFile().setReaderFactory (std::make_unique<WavFileReaderFactory> (songFile));
        openTestSong (app->getModel());
        pumpMessagesFor (20);
        ASSERT_TRUE (waitForMainView());

        auto& mixer = app->getModel().getMixer();
        mixer.chordEnable = false;
        mixer.synthEnable = false;
        engine().isMetronomeEnabled = false;
    }

    void TearDown() override
    {
        if (app != nullptr)
            engine().setPlaying (false);

        FrameFixture::TearDown();
    }

    CommandProbe commands() { return { *app }; }
    ViewState& viewState() { return app->getModel().getFile().viewState; }
    Lirado::Model::EngineState& engine() { return app->getModel().getFile().engineState; }
    OfflineAudioDevice* device() { return getOfflineDevice (app->getEngine().getDeviceManager()); }

    /** Renders `duration` of output in slices of about 20 ms, handling the messages due between them. */
    void playFor (double duration)
    {
        const auto slice = static_cast<juce::int64> (0.02 * rate);
        const auto total = static_cast<juce::int64> (duration * rate);

        for (juce::int64 done = 0; done < total; done += slice)
        {
            device()->renderFrames (slice);
            pumpMessagesFor (1);
        }
    }

    /** Renders and handles messages until the last 0.1 s of output holds `frequency` clearly, at
        most 5 s of output. */
    bool playUntilHeard (double frequency)
    {
        for (int i = 0; i < 250; ++i)
        {
            playFor (0.02);
            const auto output = device()->getRecordedChannel (0);
            const auto window = static_cast<std::size_t> (0.1 * rate);

            if (output.size() >= window
                && tonePower ({ output.end() - static_cast<std::ptrdiff_t> (window), output.end() }, frequency) > 0.001)
                return true;
        }

        return false;
    }

    void leave (Way way)
    {
        switch (way)
        {
            case Way::ctrlT:
                ASSERT_TRUE (commands().press ('t', juce::ModifierKeys::ctrlModifier));
                break;

            case Way::currentProject:
            {
                viewState().isMainMenuShowing = true;
                Lirado::MainMenu* menu = nullptr;
                ASSERT_TRUE (pumpMessagesUntil ([&] {
                    menu = findOverlay<Lirado::MainMenu>();
                    return menu != nullptr && menu->getX() == 0 && menu->getEntry (0).isEnabled();
                }));
                ASSERT_EQ (menu->getEntry (0).getLabel().getText(), "Current project");
                click (menu->getEntry (0));
                break;
            }

            case Way::settings:
                ASSERT_TRUE (commands().invoke (Lirado::CommandUtils::showPreferencesView));
                break;

            case Way::openingASong:
                ASSERT_TRUE (writeTone (root.getChildFile ("opened.wav"), 8.0, openedSongHz));
                app->getController<Lirado::FileController>()->openFile (juce::URL (root.getChildFile ("opened.wav")));
                break;
        }

        ASSERT_TRUE (pumpMessagesUntil ([this] { return viewState().mainWindowContent.get() != ViewState::MainWindowContent::libraryView; }));
    }

    juce::File songFile, previewFile;
};

TEST_P (PreviewEndsWithTheLibrary, SilentAtOnceAndSpacePlaysTheSongAlone)
{
    const auto way = GetParam().way;

    // The library, its song selected, Space: the preview sounds and the song stands.
    ASSERT_TRUE (commands().invoke (Lirado::CommandUtils::showProjectHistory));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return viewState().mainWindowContent.get() == ViewState::MainWindowContent::libraryView; }));
    Lirado::LibraryItem item { "00000000000000000000000000000abc" };
    item.sourceType = Lirado::LibraryItem::localFile;
    item.originalURLs.add (juce::URL (previewFile).toString (false));
    item.title = "Preview";
    viewState().setSelectedLibraryItem (item);
    pumpMessagesFor (20);

    const auto songPosition = engine().getPlayPosition();
    device()->clearRecording();
    ASSERT_TRUE (commands().press (' '));
    ASSERT_TRUE (engine().isPlaying());
    ASSERT_TRUE (playUntilHeard (previewHz)) << "the preview never sounded";
    EXPECT_EQ (engine().getPlayPosition(), songPosition) << "the song moved under the preview";

    // Left: nothing sounds, and nothing claims to play.
    leave (way);
    if (HasFatalFailure())
        return;

    device()->clearRecording();
    playFor (0.5);
    EXPECT_LT (peakOf (device()->getRecordedChannel (0)), 1.0e-4) << "the preview plays on outside the library";
    EXPECT_FALSE (engine().isPlaying()) << "the song shows \"playing\" while it stands";

    if (way == Way::openingASong)
    {
        ASSERT_TRUE (pumpMessagesUntil ([this] { return app->getModel().getFile().isReady(); }, 60000));
        ASSERT_TRUE (waitForMainView());
        device()->clearRecording();
        playFor (0.5);
        EXPECT_LT (peakOf (device()->getRecordedChannel (0)), 1.0e-4) << "the preview sounds in the song just opened";
        // Rendered faster than a sound card would, the new song's audio is waited for as well.
        app->getEngine().getEngineProcessor()->setNonRealtime (true);
    }
    else if (way == Way::settings)
    {
        // Space belongs to the song, not to the settings: back to it.
        ASSERT_TRUE (commands().invoke (Lirado::CommandUtils::showMainView));
    }

    ASSERT_TRUE (waitForMainView());
    pumpMessagesFor (20);

    // Space: the song plays, and only the song.
    const auto expectedHz = way == Way::openingASong ? openedSongHz : songHz;
    device()->clearRecording();
    ASSERT_TRUE (commands().press (' '));
    EXPECT_TRUE (engine().isPlaying());
    ASSERT_TRUE (playUntilHeard (expectedHz)) << "the song never sounded";
    device()->clearRecording();
    playFor (1.0);

    const auto output = device()->getRecordedChannel (0);
    // The song's own tone (a song just opened may play a few cents off its file: the pitch is read
    // from the zero crossings), and no trace of the preview's.
    const auto level = measureRms (output);
    EXPECT_GT (level, 0.05) << "the song is not heard";
    EXPECT_NEAR (measureFrequencyByZeroCrossings (output, rate), expectedHz, 0.03 * expectedHz) << "not the song alone";
    EXPECT_LT (tonePower (output, previewHz), 1.0e-3 * level * level) << "the preview sounds with the song";
    EXPECT_TRUE (engine().isPlaying());
}

INSTANTIATE_TEST_SUITE_P (App, PreviewEndsWithTheLibrary,
                          ::testing::Values (Leaving { "CtrlT", Way::ctrlT }, Leaving { "CurrentProject", Way::currentProject },
                                             Leaving { "Settings", Way::settings }, Leaving { "OpeningASong", Way::openingASong }),
                          [] (const ::testing::TestParamInfo<Leaving>& tested) { return std::string (tested.param.name); });
} // namespace lirado::test
