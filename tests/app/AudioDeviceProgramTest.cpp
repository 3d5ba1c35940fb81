// Lirado as a program on a screen of its own, with audio devices that fail or go away. On a home where
// no device can be opened, the audio set-up shown at the start says why (with the audio library's reason)
// and its Test button says why nothing can play: on a first start whose only system device is one that
// cannot open (an ALSA configuration of the test's own, whatever the machine's sound hardware), and on a
// later start whose stored device does not exist. A JACK server that ends while a song plays and then
// starts again is taken back: the play position moves on without anything being clicked, and the
// message that said the audio set-up had a problem goes unanswered once the song plays on; the message
// thread's longest stall from the server's return on (the program's own stall log, LIRADO_LOG_STALLS)
// is printed. With JACK chosen and no server running under the name in JACK_DEFAULT_SERVER, the start-up
// names that server (a later start, and a first start whose system lists no device); once it runs,
// choosing JACK again (or pressing Test on the first start) plays, and the problem shown goes, also
// when the server ends and comes back, with no "0 Hz" and no "0 samples" for the stopped device.
#include "MessagePump.h"
#include "ProgramFixture.h"
#include "ProgramProcess.h"
#include "TestSignals.h"
#include "WindowOwner.h"

#include <iostream>

#include "model/AudioFormatReaderFactory.h"

#include <cstdlib>
#include <optional>

#include <X11/keysym.h>

namespace lirado::test
{
namespace
{
constexpr int screenWidth = 1600, screenHeight = 1000;

const char* const unusableDeviceTitle = "There was a problem with your audio setup";
const char* const noDeviceText = "No sound device could be opened: ";

/** Sets an environment variable for the programs the test starts, and restores it. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* nameToUse, const juce::String& value) : name (nameToUse)
    {
        if (const char* old = std::getenv (name))
            previous = juce::String (old);

        ::setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironmentVariable()
    {
        if (previous.has_value())
            ::setenv (name, previous->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::optional<juce::String> previous;
};

class AudioDeviceProgram : public ProgramOnScreenFixture<screenWidth, screenHeight>
{
protected:
    AudioDeviceProgram() : ProgramOnScreenFixture (Home::unseeded) {}

    /** Writes a song of clicks at 120 bpm, `seconds` long, into the home; returns its file. */
    juce::File writeSong (int seconds)
    {
        const auto song = environment->getHome().getChildFile ("clicks.wav");
        EXPECT_TRUE (writeWavFile (song.getFullPathName().toStdString(), WavData { 44100.0, 1, makeClickTrack (120.0, 44100.0, 44100 * seconds) }));
        return song;
    }

    /** Starts Lirado with `song`, its output going into the log of the home. */
    void start (const juce::File& song)
    {
        lirado = std::make_unique<ProgramProcess> (LIRADO_EXECUTABLE, screen->getName(), juce::StringArray (song.getFullPathName()), getLog());
        ASSERT_GT (lirado->pid, 0);
    }

    juce::File getLog() const { return environment->getHome().getChildFile ("lirado.log"); }

    /** The play cursor's left edge, while it shows. */
    std::optional<int> cursorX() const
    {
        const auto* cursor = environment->readShownComponents().findClass ("CursorLine");
        return cursor != nullptr ? std::optional<int> (cursor->screenBounds.getX()) : std::nullopt;
    }

    /** Waits (at most `timeoutMs`) until the play cursor shows and then moves right by more than 10 px. */
    bool waitForTheCursorToMove (int timeoutMs)
    {
        std::optional<int> first;
        return pumpMessagesUntil ([&] {
            const auto now = cursorX();
            if (! first.has_value())
                first = now;
            return first.has_value() && now.has_value() && *now > *first + 10;
        }, timeoutMs);
    }

    /** Starts Lirado with `song` and plays it from the play bar once the song is in the library and no
        overlay stands; true once the play cursor moves. */
    bool startPlaying (const juce::File& song)
    {
        const auto checksum = velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (song);
        start (song);
        if (HasFatalFailure())
            return false;

        const auto ready = pumpMessagesUntil ([&] {
            const auto shown = environment->readShownComponents();
            return ! lirado->isRunning()
                   || (! ProgramTestEnvironment::readLibraryRows (checksum).empty() && shown.findButton ("Play", "PlayButton") != nullptr
                       && shown.getOverlays().isEmpty());
        }, 120000);
        EXPECT_TRUE (lirado->isRunning()) << "status " << lirado->getStatus();
        EXPECT_TRUE (ready) << environment->readShownComponents().describe();
        if (! ready || ! lirado->isRunning())
            return false;

        EXPECT_TRUE (OverlayAnswerer::clickUntilReceived (display, environment->getComponentsReport(), { "PlayButton", "Play" }))
            << environment->readShownComponents().describe();
        const auto moved = waitForTheCursorToMove (10000);
        EXPECT_TRUE (moved) << "not playing before the server ends\n" << environment->readShownComponents().describe();
        return moved;
    }

    /** Waits (at most 10 s) until the X server has given the keyboard focus to a window of Lirado's, so
        that the keys pressed next reach it. */
    bool waitForKeyboardFocus() const
    {
        return pumpMessagesUntil ([&] { return lirado::test::isFocusInside (display, [&] (Window w) { return isWindowOfProcess (display, w, lirado->pid); }); },
                                  10000);
    }

    /** Presses `keys` together (each held while the next goes down) and lets them go. */
    void pressKeys (std::initializer_list<KeySym> keys) const
    {
        for (auto key : keys)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), True, CurrentTime);
        for (auto key = std::rbegin (keys); key != std::rend (keys); ++key)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, *key), False, CurrentTime);
        XFlush (display);
    }

    /** The audio page's line that says why no device plays, on the page within `container`; null while
        it is hidden. */
    static const ShownComponent* findProblemLine (const ShownComponents& shown, const juce::String& container)
    {
        for (const auto& component : shown.getAll())
            if (component.name == "AudioDeviceProblem" && component.liesIn ("AudioSettings") && component.liesIn (container))
                return &component;
        return nullptr;
    }

    /** Whether the audio page within `container` shows `text` (a rate as "48000 Hz", a buffer size as
        "256 samples") as the whole text of one of its components. */
    static bool showsOnAudioPage (const ShownComponents& shown, const juce::String& container, const juce::String& text)
    {
        for (const auto& component : shown.getAll())
            if (component.liesIn ("AudioSettings") && component.liesIn (container) && component.text == text)
                return true;
        return false;
    }

    /** Whether the message that the audio set-up has a problem shows. */
    bool showsTheAudioProblem() const { return environment->readShownComponents().showsText (unusableDeviceTitle, "MessageOverlay"); }

    std::unique_ptr<ProgramProcess> lirado;
};

struct UnusableHomeCase
{
    const char* name;
    /** Whether the home has the seeded settings, with this output device stored (a later start). */
    bool seeded;
    const char* storedDevice;
    /** The overlay that shows the audio set-up, and the button that goes on. */
    const char* overlay;
    const char* goOn;
    /** What the reason names, as the audio library says it. */
    const char* reasonContains;
};

TEST_F (AudioDeviceProgram, NoUsableDeviceShowsTheReasonOnTheStartUpAudioSetupAndTest)
{
    const UnusableHomeCase cases[] = {
        // JACK is not running, and the system's one device is a sound card that is not there.
        { "first start", false, "", "InitialAudioSettingsOverlay", "Next", "Sound card that is not there: " },
        { "later start, stored device missing", true, "lirado-no-such-device", "ChangeAudioSettingsOverlay", "Close",
          "No such device: lirado-no-such-device" },
    };

    // The system type reads this configuration instead of the machine's: one device, on a card that no
    // machine has, listed as the system's devices are.
    const auto alsaConfig = environment->getHome().getChildFile ("alsa.conf");
    ASSERT_TRUE (alsaConfig.replaceWithText ("pcm.lirado_missing {\n    type hw\n    card 97\n    hint {\n        show on\n"
                                             "        description \"Sound card that is not there\"\n    }\n}\n"));
    ScopedEnvironmentVariable alsa ("ALSA_CONFIG_PATH", alsaConfig.getFullPathName());
    const auto song = writeSong (10);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        velmora::Lirado::Model::Settings::getSettingsFile().deleteFile();

        if (c.seeded)
        {
            ASSERT_TRUE (environment->getAudioServer().startAgain()) << environment->getAudioServer().getOutput();
            writeSettingsFile ([&c] (velmora::Lirado::Model::Settings& settings) {
                juce::XmlElement setup ("DEVICESETUP");
                setup.setAttribute ("deviceType", "JACK");
                setup.setAttribute ("audioOutputDeviceName", c.storedDevice);
                setup.setAttribute ("audioInputDeviceName", c.storedDevice);
                settings.audioDeviceManagerState = velmora::XmlProperty (&setup);
            });
        }
        else
        {
            environment->getAudioServer().stop();
        }

        start (song);
        if (HasFatalFailure())
            return;

        // The earlier start-up overlays of a first start go by; the audio set-up stays.
        OverlayAnswerer answerer (display, environment->getComponentsReport(), { { "WhatsNewOverlay", "Close" }, { "AmplitubeScanResultOverlay", "Close" } });
        const auto shown = pumpMessagesUntil ([&] {
            answerer.answerOnce();
            return ! lirado->isRunning() || environment->readShownComponents().showsText (noDeviceText, c.overlay);
        }, 60000);
        savePicture (juce::String ("no-usable-device-") + (c.seeded ? "later" : "first") + "-start.png");
        auto components = environment->readShownComponents();
        ASSERT_TRUE (lirado->isRunning()) << "status " << lirado->getStatus();
        ASSERT_TRUE (shown) << components.describe();
        EXPECT_TRUE (components.showsText (c.reasonContains, c.overlay)) << components.describe();

        // Test says why it cannot play.
        ASSERT_TRUE (OverlayAnswerer::clickUntilReceived (display, environment->getComponentsReport(), { c.overlay, "Test" }));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return environment->readShownComponents().showsText ("The test sound cannot play", "MessageOverlay"); }, 10000))
            << environment->readShownComponents().describe();
        components = environment->readShownComponents();
        EXPECT_TRUE (components.showsText (c.reasonContains, "MessageOverlay")) << components.describe();
        savePicture (juce::String ("no-usable-device-test-") + (c.seeded ? "later" : "first") + "-start.png");

        EXPECT_TRUE (lirado->quit());
        lirado.reset();
    }
}

TEST_F (AudioDeviceProgram, SoundServerComesBackAndPlaybackGoesOn)
{
    writeSettingsFile();
    ScopedEnvironmentVariable stalls ("LIRADO_LOG_STALLS", "1");
    const auto song = writeSong (60);
    if (! startPlaying (song))
        return;

    // The server ends under the playing song: the program says so.
    auto& server = environment->getAudioServer();
    server.stop();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return showsTheAudioProblem(); }, 15000)) << environment->readShownComponents().describe();

    // It starts again, and the song plays on without a click.
    const auto logSizeAtRestart = getLog().getSize();
    ASSERT_TRUE (server.startAgain()) << server.getOutput();
    const auto movedAgain = waitForTheCursorToMove (30000);
    const auto logSize = getLog().getSize();
    savePicture ("sound-server-came-back.png");
    EXPECT_TRUE (movedAgain) << environment->readShownComponents().describe() << "\n" << getLog().loadFileAsString();
    EXPECT_TRUE (lirado->quit());

    // The program's own log says the device was lost and opened again. The message thread's longest
    // stall from the server's return until the song played on is a figure, not a verdict: the meter
    // measures time passed, which on a busy machine includes time the program was not running at all.
    // (What the program itself does there is kept small by the engine: a device that starts again as it
    // was finds the graph prepared.) It is recorded with the test's result.
    const auto log = getLog().loadFileAsString().substring (0, (int) logSize);
    const auto sinceLoss = log.fromFirstOccurrenceOf ("audio device stopped delivering blocks", true, false);
    EXPECT_TRUE (sinceLoss.isNotEmpty()) << log;
    EXPECT_TRUE (sinceLoss.contains ("the audio device is open again")) << log;
    const auto switchBack = log.substring ((int) logSizeAtRestart);
    EXPECT_TRUE (switchBack.contains ("the audio device is open again")) << log;

    double longestStallMs = 0.0;
    for (const auto& line : juce::StringArray::fromLines (switchBack))
        if (line.startsWith ("message thread stalled "))
            longestStallMs = juce::jmax (longestStallMs, line.fromFirstOccurrenceOf ("stalled ", false, false).getDoubleValue());

    RecordProperty ("longestStallMsWhileTheDeviceCameBack", juce::String (longestStallMs, 1).toStdString());
    std::cout << "longest message-thread stall while the device came back: " << longestStallMs << " ms" << std::endl;
}

TEST_F (AudioDeviceProgram, TheAudioProblemMessageGoesOnceSoundIsBack)
{
    writeSettingsFile();
    const auto song = writeSong (60);
    if (! startPlaying (song))
        return;

    auto& server = environment->getAudioServer();
    server.stop();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return showsTheAudioProblem(); }, 15000)) << environment->readShownComponents().describe();

    // Nobody answers the message: the server's return alone plays on and takes it down. Each report
    // read below is one picture of the screen, so the cursor moves there with no message over it.
    ASSERT_TRUE (server.startAgain()) << server.getOutput();
    std::optional<int> first;
    bool moved = false;
    const auto playsWithoutTheMessage = pumpMessagesUntil ([&] {
        const auto shown = environment->readShownComponents();
        const auto* cursor = shown.findClass ("CursorLine");
        const auto now = cursor != nullptr ? std::optional<int> (cursor->screenBounds.getX()) : std::nullopt;
        if (! first.has_value())
            first = now;
        moved = moved || (first.has_value() && now.has_value() && *now > *first + 10);
        return moved && ! shown.showsText (unusableDeviceTitle, "MessageOverlay");
    }, 30000);
    savePicture ("sound-is-back.png");
    EXPECT_TRUE (moved) << "the song did not play on\n" << getLog().loadFileAsString();
    EXPECT_TRUE (playsWithoutTheMessage) << environment->readShownComponents().describe();
    EXPECT_TRUE (lirado->quit());
}

TEST_F (AudioDeviceProgram, NoJackServerIsNamedAndItsProblemGoesOnceJackPlays)
{
    // JACK is chosen, and the server named in JACK_DEFAULT_SERVER (the test's own) does not run.
    writeSettingsFile();
    auto& server = environment->getAudioServer();
    const auto serverName = server.getName();
    server.stop();
    const auto song = writeSong (60);
    start (song);
    if (HasFatalFailure())
        return;

    // The start-up's message and the page's problem line name the server.
    const char* const overlay = "ChangeAudioSettingsOverlay";
    const auto named = pumpMessagesUntil ([&] {
        const auto shown = environment->readShownComponents();
        const auto* line = findProblemLine (shown, overlay);
        return ! lirado->isRunning()
               || (line != nullptr && line->text.contains (serverName)
                   && shown.showsText (juce::String (unusableDeviceTitle) + ":\nNo JACK server named \"" + serverName + "\" is running", overlay));
    }, 60000);
    savePicture ("no-jack-server-named.png");
    ASSERT_TRUE (lirado->isRunning()) << "status " << lirado->getStatus();
    ASSERT_TRUE (named) << environment->readShownComponents().describe();

    // The server starts, and the user chooses JACK again: the list opens on the type it shows, which
    // Return chooses.
    ASSERT_TRUE (server.startAgain()) << server.getOutput();
    {
        const auto shown = environment->readShownComponents();
        const ShownComponent* typeBox = nullptr;
        for (const auto& component : shown.getAll())
            if (component.isA ("ComboBox") && component.liesIn ("AudioDeviceTypeSetting") && component.liesIn (overlay))
                typeBox = &component;
        ASSERT_NE (typeBox, nullptr) << shown.describe();
        ASSERT_TRUE (typeBox->isClickable() && shown.showsText ("JACK", "AudioDeviceTypeSetting")) << shown.describe();
        clickCentreOf (display, *typeBox);
    }
    ASSERT_TRUE (pumpMessagesUntil ([&] { return environment->readShownComponents().findClass ("MenuWindow") != nullptr; }, 10000))
        << environment->readShownComponents().describe();
    ASSERT_TRUE (waitForKeyboardFocus());
    pressKeys ({ XK_Return });

    // The device plays: the page has no problem line and shows the server's rate, and the start-up's
    // message above it is gone too.
    const auto playsWithoutTheProblem = [&] (const char* container) {
        const auto shown = environment->readShownComponents();
        return findProblemLine (shown, container) == nullptr && ! shown.showsText (serverName, container)
               && ! shown.showsText (unusableDeviceTitle, container) && showsOnAudioPage (shown, container, "48000 Hz");
    };
    const auto cleared = pumpMessagesUntil ([&] { return playsWithoutTheProblem (overlay); }, 20000);
    savePicture ("jack-chosen-again.png");
    ASSERT_TRUE (cleared) << environment->readShownComponents().describe() << "\n" << getLog().loadFileAsString();

    // The server ends: the stopped device shows no rate and no buffer size. It starts again, and its
    // return alone takes the page's problem line down and shows the server's buffer size again.
    server.stop();
    const auto stopped = pumpMessagesUntil ([&] { return findProblemLine (environment->readShownComponents(), overlay) != nullptr; }, 15000);
    savePicture ("jack-server-ended-on-the-page.png");
    ASSERT_TRUE (stopped) << environment->readShownComponents().describe();
    EXPECT_FALSE (showsOnAudioPage (environment->readShownComponents(), overlay, "0 Hz")) << environment->readShownComponents().describe();
    EXPECT_FALSE (showsOnAudioPage (environment->readShownComponents(), overlay, "0 samples")) << environment->readShownComponents().describe();
    ASSERT_TRUE (server.startAgain()) << server.getOutput();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return playsWithoutTheProblem (overlay); }, 20000)) << environment->readShownComponents().describe();
    EXPECT_TRUE (showsOnAudioPage (environment->readShownComponents(), overlay, juce::String (server.getBlockSize()) + " samples"))
        << environment->readShownComponents().describe();

    // The song opens once the set-up is closed, and plays.
    ASSERT_TRUE (OverlayAnswerer::clickUntilReceived (display, environment->getComponentsReport(), { overlay, "Close" }));
    const auto checksum = velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (song);
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        const auto shown = environment->readShownComponents();
        return ! ProgramTestEnvironment::readLibraryRows (checksum).empty() && shown.findButton ("Play", "PlayButton") != nullptr
               && shown.getOverlays().isEmpty();
    }, 60000)) << environment->readShownComponents().describe();
    ASSERT_TRUE (OverlayAnswerer::clickUntilReceived (display, environment->getComponentsReport(), { "PlayButton", "Play" }));
    ASSERT_TRUE (waitForTheCursorToMove (10000)) << environment->readShownComponents().describe();

    // The preferences' audio page says the same.
    ASSERT_TRUE (waitForKeyboardFocus());
    pressKeys ({ XK_Control_L, XK_comma });
    const auto onThePreferences = pumpMessagesUntil ([&] { return playsWithoutTheProblem ("Preferences::MainWindowContent"); }, 15000);
    savePicture ("jack-plays-preferences.png");
    EXPECT_TRUE (onThePreferences) << environment->readShownComponents().describe();
    EXPECT_TRUE (lirado->quit());
}

TEST_F (AudioDeviceProgram, NoJackServerIsNamedOnAFirstStartAndTestOpensIt)
{
    // A first start on a system that lists no device at all (an ALSA configuration that defines none),
    // with the server named in JACK_DEFAULT_SERVER not running.
    const auto alsaConfig = environment->getHome().getChildFile ("alsa.conf");
    ASSERT_TRUE (alsaConfig.replaceWithText ("# no devices\n"));
    ScopedEnvironmentVariable alsa ("ALSA_CONFIG_PATH", alsaConfig.getFullPathName());
    auto& server = environment->getAudioServer();
    const auto serverName = server.getName();
    server.stop();
    start (writeSong (10));
    if (HasFatalFailure())
        return;

    // The earlier start-up overlays go by; the audio set-up's problem line names the server.
    const char* const overlay = "InitialAudioSettingsOverlay";
    OverlayAnswerer answerer (display, environment->getComponentsReport(), { { "WhatsNewOverlay", "Close" }, { "AmplitubeScanResultOverlay", "Close" } });
    const auto named = pumpMessagesUntil ([&] {
        answerer.answerOnce();
        const auto* line = findProblemLine (environment->readShownComponents(), overlay);
        return ! lirado->isRunning() || (line != nullptr && line->text.contains ("No JACK server named \"" + serverName + "\" is running"));
    }, 60000);
    savePicture ("no-jack-server-named-first-start.png");
    ASSERT_TRUE (lirado->isRunning()) << "status " << lirado->getStatus();
    ASSERT_TRUE (named) << environment->readShownComponents().describe();

    // The server starts and the user presses Test: the server's device opens (the system's devices are
    // no longer used, and the device rows show), and the tone plays instead of a warning.
    ASSERT_TRUE (server.startAgain()) << server.getOutput();
    ASSERT_TRUE (OverlayAnswerer::clickUntilReceived (display, environment->getComponentsReport(), { overlay, "Test" }));
    bool warned = false;
    const auto plays = pumpMessagesUntil ([&] {
        const auto shown = environment->readShownComponents();
        warned = warned || shown.showsText ("The test sound cannot play", "MessageOverlay");
        return warned || (findProblemLine (shown, overlay) == nullptr && showsOnAudioPage (shown, overlay, "48000 Hz"));
    }, 20000);
    savePicture ("first-start-test-pressed.png");
    EXPECT_FALSE (warned) << environment->readShownComponents().describe();
    EXPECT_TRUE (plays) << environment->readShownComponents().describe();
    EXPECT_TRUE (lirado->quit());
}
} // namespace
} // namespace lirado::test
