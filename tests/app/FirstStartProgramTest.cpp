// Lirado as a program on a real first start (no settings file) with a song on its command line, on a
// machine without a sound card: each start-up overlay is got through with one click on its button, found
// by the overlay's class and the button's text, and then Play is clicked. The overlays come one at a time
// (the song's loading overlay before the welcome, never under or over it) and the empty window's drop hint
// never shows under the loading overlay. With a JACK server running, the first start chooses it over the
// system's default device and the play cursor moves; with no server, the system's default cannot play,
// and the window says so and offers the audio settings, shown scrolled to the audio group.
#include "MessagePump.h"
#include "ProgramFixture.h"
#include "ProgramProcess.h"
#include "TestSignals.h"

#include "model/AudioFormatReaderFactory.h"

#include <map>
#include <optional>

namespace lirado::test
{
namespace
{
constexpr int screenWidth = 1600, screenHeight = 1000;

/** The title of the box that reports a device that cannot play. */
const char* const unusableDeviceTitle = "There was a problem with your audio setup";

/** The start-up overlays of a first start in their order, each with the button that goes on. */
const std::vector<OverlayAnswerer::Answer> firstStartAnswers {
    { "WhatsNewOverlay", "Close" },
    { "AmplitubeScanResultOverlay", "Close" },
    { "InitialAudioSettingsOverlay", "Next" },
    { "WelcomeOverlay", "Close" },
};

class FirstStartProgram : public ProgramOnScreenFixture<screenWidth, screenHeight>
{
protected:
    FirstStartProgram() : ProgramOnScreenFixture (Home::unseeded) {}

    /** Starts Lirado with a song of 10 s (clicks at 120 bpm) on its command line, answers every start-up
        overlay with one click and waits until the song is open under no overlay. */
    void startWithSongAndAnswerTheFirstStart()
    {
        const auto song = environment->getHome().getChildFile ("clicks.wav");
        ASSERT_TRUE (writeWavFile (song.getFullPathName().toStdString(), WavData { 44100.0, 1, makeClickTrack (120.0, 44100.0, 441000) }));
        const auto checksum = velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (song);

        lirado = std::make_unique<ProgramProcess> (LIRADO_EXECUTABLE, screen->getName(), juce::StringArray (song.getFullPathName()));
        ASSERT_GT (lirado->pid, 0);

        std::map<juce::String, int> clicks;
        juce::String stuck;
        juce::StringArray overlaysTogether;
        bool loadingPictured = false, hintPictured = false;
        OverlayAnswerer answerer (display, environment->getComponentsReport(), firstStartAnswers);

        const auto ready = pumpMessagesUntil ([&] {
            if (! lirado->isRunning())
                return true;

            const auto shown = environment->readShownComponents();
            const auto overlays = shown.getOverlays();

            // One overlay at a time, in the order of the start-up sequence: nothing over or under the welcome.
            if (overlays.contains ("WelcomeOverlay") && overlays.size() > 1)
                overlaysTogether.addIfNotAlreadyThere (overlays.joinIntoString (" under "));

            if (overlays.contains ("LoadingOverlay") && ! loadingPictured)
                loadingPictured = savePicture ("first-start-loading.png").existsAsFile();

            // The main view's hint for an empty window would show through the loading overlay's backdrop.
            if (overlays.contains ("LoadingOverlay") && shown.showsText ("Drop audio file here", "MainWindowContent") && ! hintPictured)
                hintPictured = savePicture ("first-start-loading-over-the-drop-hint.png").existsAsFile();

            if (const auto answered = answerer.answerOnce(); answered.isNotEmpty())
            {
                ++clicks[answered];

                // A click that reached the button goes on: the overlay is gone soon after (it fades), not
                // merely pressed.
                if (! pumpMessagesUntil ([&] { return environment->readShownComponents().findClass (answered) == nullptr; }, 10000))
                    stuck = answered;

                return stuck.isNotEmpty();
            }

            // Done once the welcome has gone, the song is in the library and nothing covers the main view.
            return clicks.count ("WelcomeOverlay") != 0 && ! ProgramTestEnvironment::readLibraryRows (checksum).empty()
                   && shown.findClass ("LoadingOverlay") == nullptr && shown.findClass ("ProgressOverlay") == nullptr;
        }, 120000);

        savePicture (juce::String ("first-start-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png");
        ASSERT_TRUE (lirado->isRunning()) << "status " << lirado->getStatus();
        ASSERT_TRUE (stuck.isEmpty()) << stuck << " still shown after a click that reached its button\n" << environment->readShownComponents().describe();
        ASSERT_TRUE (ready) << environment->readShownComponents().describe();

        for (const auto& answer : firstStartAnswers)
            EXPECT_EQ (clicks[answer.overlay], 1) << answer.overlay;

        juce::Logger::writeToLog ("clicks that never reached their button: " + juce::String (answerer.getLostClicks()));
        EXPECT_TRUE (overlaysTogether.isEmpty()) << overlaysTogether.joinIntoString ("\n");
        EXPECT_FALSE (hintPictured) << "the drop hint showed under the loading overlay";
    }

    /** Clicks the play bar's Play button (again should the click not reach it). */
    void clickPlay()
    {
        ASSERT_TRUE (OverlayAnswerer::clickUntilReceived (display, environment->getComponentsReport(), { "PlayButton", "Play" }))
            << environment->readShownComponents().describe();
    }

    std::unique_ptr<ProgramProcess> lirado;
};

TEST_F (FirstStartProgram, PlaysThroughARunningSoundServerRatherThanAnUnusableAudioDevice)
{
    startWithSongAndAnswerTheFirstStart();
    if (HasFatalFailure())
        return;

    clickPlay();
    if (HasFatalFailure())
        return;

    // The play cursor shows while the song plays and moves right as it goes.
    const auto cursorX = [&]() -> std::optional<int> {
        const auto* cursor = environment->readShownComponents().findClass ("CursorLine");
        return cursor != nullptr ? std::optional<int> (cursor->screenBounds.getX()) : std::nullopt;
    };
    std::optional<int> first;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return (first = cursorX()).has_value(); }, 10000)) << environment->readShownComponents().describe();
    EXPECT_TRUE (pumpMessagesUntil ([&] {
        const auto now = cursorX();
        return first.has_value() && now.has_value() && *now > *first + 10;
    }, 10000)) << "the cursor stayed near x " << first.value_or (-1);
    savePicture ("first-start-playing.png");

    const auto shown = environment->readShownComponents();
    EXPECT_FALSE (shown.showsText (unusableDeviceTitle)) << shown.describe();
    EXPECT_TRUE (lirado->quit());
}

TEST_F (FirstStartProgram, ReportsAnUnusableAudioDeviceWhenPlayIsPressed)
{
    // The environment still names the test's server, which no longer runs: only the system's default is left.
    environment->getAudioServer().stop();
    startWithSongAndAnswerTheFirstStart();
    if (HasFatalFailure())
        return;

    const auto reportsTheDevice = [&] { return environment->readShownComponents().showsText (unusableDeviceTitle, "MessageOverlay"); };
    ASSERT_FALSE (reportsTheDevice()) << "before Play";
    clickPlay();
    if (HasFatalFailure())
        return;

    const auto reported = pumpMessagesUntil (reportsTheDevice, 15000);
    savePicture ("first-start-unusable-device.png");
    const auto shown = environment->readShownComponents();
    ASSERT_TRUE (reported) << shown.describe();

    // Its button leads to the audio settings.
    ASSERT_NE (shown.findButton ("Audio settings", "MessageOverlay"), nullptr) << shown.describe();
    ASSERT_TRUE (OverlayAnswerer::clickUntilReceived (display, environment->getComponentsReport(), { "MessageOverlay", "Audio settings" }));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return environment->readShownComponents().findClass ("AudioSettings") != nullptr; }, 10000))
        << environment->readShownComponents().describe();

    // Scrolled to the audio group, which lies below the others: its page is on screen, not below it.
    const auto onScreen = [&] {
        const auto* page = environment->readShownComponents().findClass ("AudioSettings");
        return page != nullptr && page->screenBounds.getY() >= 0 && page->screenBounds.getY() < screenHeight - 100;
    };
    EXPECT_TRUE (pumpMessagesUntil (onScreen, 10000)) << environment->readShownComponents().describe();
    savePicture ("first-start-unusable-device-settings.png");
    EXPECT_TRUE (lirado->quit());
}
} // namespace
} // namespace lirado::test
