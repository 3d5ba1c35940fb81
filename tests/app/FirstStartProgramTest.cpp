// Lirado as a program on a real first start (no settings file) with a song on its command line, on a
// machine without a sound card: each start-up overlay is got through with one click on its button, found
// by the overlay's class and the button's text, and then Play is clicked. The overlays come one at a time
// (the song's loading overlay before the welcome, never under or over it) and the empty window's drop hint
// never shows under the loading overlay. With a JACK server running, the first start chooses it over the
// system's default device and the play cursor moves, with the server's first input open and connected
// from the first start on, as on the next; with no server, the system's default cannot play, and the
// window says so and offers the audio settings, shown scrolled to the audio group.
#include "MessagePump.h"
#include "ProgramFixture.h"
#include "ProgramProcess.h"
#include "TestSignals.h"

#include "model/AudioFormatReaderFactory.h"

#include <functional>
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
        overlay with one click and waits until the song is open under no overlay. `atAudioSetUp`, when
        given, runs once the initial audio settings show, before they are answered. */
    void startWithSongAndAnswerTheFirstStart (const std::function<void()>& atAudioSetUp = {})
    {
        const auto song = environment->getHome().getChildFile ("clicks.wav");
        ASSERT_TRUE (writeWavFile (song.getFullPathName().toStdString(), WavData { 44100.0, 1, makeClickTrack (120.0, 44100.0, 441000) }));
        const auto checksum = velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (song);

        lirado = std::make_unique<ProgramProcess> (LIRADO_EXECUTABLE, screen->getName(), juce::StringArray (song.getFullPathName()));
        ASSERT_GT (lirado->pid, 0);

        std::map<juce::String, int> clicks;
        juce::String stuck;
        juce::StringArray overlaysTogether;
        bool loadingPictured = false, hintPictured = false, audioSetUpSeen = false;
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

            if (atAudioSetUp != nullptr && ! audioSetUpSeen && overlays.contains ("InitialAudioSettingsOverlay"))
            {
                audioSetUpSeen = true;
                atAudioSetUp();
            }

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

    /** The text of the audio page's input channel box on the overlay `container`; empty while it shows
        none. */
    juce::String readInputChannel (const juce::String& container) const
    {
        const auto shown = environment->readShownComponents();
        const ShownComponent* label = nullptr;

        // The row's title shows upper-cased.
        for (const auto& component : shown.getAll())
            if (component.isA ("Label") && component.text.equalsIgnoreCase ("Input channel") && component.liesIn (container))
                label = &component;

        // The box stands on the title's line and shows its choice in a label of its own.
        if (label != nullptr)
            for (const auto& component : shown.getAll())
                if (component.liesIn ("ComboBox") && component.liesIn (container) && label->screenBounds.getCentreY() >= component.screenBounds.getY()
                    && label->screenBounds.getCentreY() < component.screenBounds.getBottom())
                    return component.text;

        return {};
    }

    /** The first input port of the program's client (a client other than the server's own "system") and
        the ports it is connected to; nothing while the program has no input port. */
    std::optional<JackTestServer::Port> findProgramsFirstInput() const
    {
        for (const auto& port : environment->getAudioServer().listPorts())
            if (port.isInput && ! port.name.startsWith ("system:"))
                return port;

        return std::nullopt;
    }

    /** Every port of the test's server with its direction and connections, a line each. */
    juce::String describePorts() const
    {
        juce::String text ("ports of the server:\n");

        for (const auto& port : environment->getAudioServer().listPorts())
            text << "  " << port.name << (port.isInput ? " (in)" : " (out)") << " -> " << port.connections.joinIntoString (", ") << "\n";

        return text;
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

TEST_F (FirstStartProgram, TheFirstStartOpensTheInputThatEveryLaterStartOpens)
{
    // On the initial audio settings: the page names the server's first input, and the program's first
    // input port is connected to it, so that a plug-in hears the instrument from the first start on.
    juce::String channelShown;
    std::optional<JackTestServer::Port> firstInput;
    const auto connectedToTheFirstCapture = [&] {
        firstInput = findProgramsFirstInput();
        return firstInput.has_value() && firstInput->connections.contains ("system:capture_1");
    };
    startWithSongAndAnswerTheFirstStart ([&] {
        pumpMessagesUntil ([&] { return (channelShown = readInputChannel ("InitialAudioSettingsOverlay")).isNotEmpty(); }, 15000);
        savePicture ("first-start-audio-set-up.png");
        pumpMessagesUntil (connectedToTheFirstCapture, 15000);
    });
    if (HasFatalFailure())
        return;

    EXPECT_EQ (channelShown, juce::String ("capture_1")) << environment->readShownComponents().describe();
    ASSERT_TRUE (firstInput.has_value()) << "the program has no input port";
    EXPECT_EQ (firstInput->connections.joinIntoString (" "), juce::String ("system:capture_1")) << firstInput->name;
    ASSERT_TRUE (lirado->quit());

    // The next start opens the same from the set-up the first one stored.
    lirado = std::make_unique<ProgramProcess> (LIRADO_EXECUTABLE, screen->getName(), juce::StringArray());
    ASSERT_GT (lirado->pid, 0);
    const auto nextConnected = pumpMessagesUntil ([&] { return ! lirado->isRunning() || connectedToTheFirstCapture(); }, 60000);
    if (! nextConnected)
        savePicture ("first-start-next-start-unconnected.png");
    EXPECT_TRUE (nextConnected) << describePorts() << environment->readShownComponents().describe();
    ASSERT_TRUE (lirado->isRunning()) << "status " << lirado->getStatus();
    ASSERT_TRUE (firstInput.has_value()) << "the program has no input port on the next start";
    EXPECT_EQ (firstInput->connections.joinIntoString (" "), juce::String ("system:capture_1")) << firstInput->name;
    EXPECT_TRUE (lirado->quit());
}
} // namespace
} // namespace lirado::test
