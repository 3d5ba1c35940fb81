// Lirado as a program: started as the README does, it shows its window, quits cleanly on a close
// request and on SIGTERM leaving a valid settings file, a second start hands its file to the first (the
// file its own working folder names, or why it does not open), a song named on the command line
// becomes one analysed library song across two starts, and a song library
// written by a newer version is reported and left as it was. Each test has a JACK dummy server of its own
// and settings that choose it, so that no start-up overlay about audio waits for an answer.
#include "ArgumentVector.h"
#include "FrameTestSupport.h"
#include "MessagePump.h"
#include "OpenSongFiles.h"
#include "ProgramTestEnvironment.h"
#include "Screenshot.h"
#include "ShownComponents.h"
#include "UnreadableWavFiles.h"

#include "app/ProgramLock.h"
#include "app/SettingsHandoff.h"
#include "features/CommandIds.h"
#include "features/mainview/Feature.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/Model.h"
#include "overlays/MessageOverlay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

// After JUCE: Xlib's macros would otherwise replace names in its headers.
#include "WindowOwner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <optional>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/kcmp.h>

extern char** environ;

namespace lirado::test
{
namespace
{
/** The dark theme's window colour, which the window shows at its edge while nothing covers it. */
const juce::Colour windowColour (0xff212226);
/** The top bar's colour: the opaque background of the audio set-ups, and the welcome overlay's backdrop at
    0.9. */
const juce::Colour topBarColour (0xff191b1f);

/** One started Lirado process. */
class LiradoProcess
{
public:
    /** Starts the program with `arguments`, in `workingFolder` when one is given (else in the test's). */
    explicit LiradoProcess (const juce::StringArray& arguments, const juce::File& workingFolder = {})
    {
        lirado::test::ArgumentVector argv (LIRADO_EXECUTABLE, arguments);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto folder = workingFolder.getFullPathName().toStdString();

        if (workingFolder != juce::File())
            posix_spawn_file_actions_addchdir_np (&actions, folder.c_str());

        if (posix_spawn (&pid, LIRADO_EXECUTABLE, &actions, nullptr, argv.get(), environ) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&actions);
    }

    ~LiradoProcess()
    {
        if (pid > 0 && ! exited)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    /** Waits (running the message loop) until the process has ended; true when it did in time. False at
        once when it was never started (a pid of -1 would wait for any child, such as the test's servers). */
    bool waitForExit (int timeoutMs)
    {
        if (pid <= 0)
            return false;

        return pumpMessagesUntil ([this] {
            if (! exited && ::waitpid (pid, &status, WNOHANG) == pid)
                exited = true;
            return exited;
        }, timeoutMs);
    }

    bool exitedNormallyWithZero() const { return exited && WIFEXITED (status) && WEXITSTATUS (status) == 0; }

    pid_t pid = -1;
    int status = 0;
    bool exited = false;
};

/** A text property of `window` (any text type), or empty. */
juce::String getTextProperty (Display* display, Window window, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    juce::String text;

    if (XGetWindowProperty (display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &items, &after, &data) == Success
        && data != nullptr)
    {
        if (format == 8)
            text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) items);
        XFree (data);
    }

    return text;
}

/** The process's shown top-level window named `title`, or 0. */
Window findWindow (Display* display, pid_t pid, const char* title)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return 0;

    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        if (getTextProperty (display, children[i], XA_WM_NAME) != title)
            continue;

        // The window is built again while the application starts: only the shown one counts.
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;

        if (isWindowOfProcess (display, children[i], pid))
            found = children[i];
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

class LiradoProcessTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        environment = std::make_unique<ProgramTestEnvironment> (root);
        ASSERT_TRUE (environment->isReady()) << environment->getAudioServer().getOutput();
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
        FrameFixture::TearDown();
        environment.reset();
    }

    /** Writes the settings file of a later start with the test's audio server as the devices; `edit` changes
        it first. */
    void writeSettingsFile (const std::function<void (velmora::Lirado::Model::Settings&)>& edit = {})
    {
        ASSERT_TRUE (environment->writeSettingsFile (edit));
    }

    Window waitForWindow (const LiradoProcess& process)
    {
        Window window = 0;
        pumpMessagesUntil ([&] { return (window = findWindow (display, process.pid, "Lirado 1.2.2")) != 0; }, 15000);
        return window;
    }

    /** Asks the process's window to close; the window is looked up again, as it may have been rebuilt since. */
    void sendCloseRequest (const LiradoProcess& process)
    {
        const auto window = waitForWindow (process);
        ASSERT_NE (window, 0u);
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, window, False, NoEventMask, &event);
        XFlush (display);
    }

    /** Asks the process to close and waits for its end. The request is repeated every 2 s: while the
        application starts, the window it went to can be replaced by a new one, and the request is lost with
        it. True when the process ended within 15 s. */
    bool closeAndWaitForExit (LiradoProcess& process)
    {
        for (int attempt = 0; attempt < 7; ++attempt)
        {
            // A window gone after a request means the application is shutting down (which can take longer
            // than one wait on a loaded machine): from then on only its end is awaited.
            if (attempt > 0 && findWindow (display, process.pid, "Lirado 1.2.2") == 0)
                return process.waitForExit (15000);

            sendCloseRequest (process);
            if (process.waitForExit (2000))
                return true;
        }
        return process.waitForExit (1000);
    }

    /** The screen's colour at (20, 400) of the process's shown window, where the overlays and boxes of a start
        show their backdrop; nothing while it shows no window. The window can be built again and placed while
        the application starts, so it is looked up and located anew. */
    std::optional<juce::Colour> windowColourAt (const LiradoProcess& process)
    {
        const auto window = findWindow (display, process.pid, "Lirado 1.2.2");
        int x = 0, y = 0;
        Window child = 0;
        if (window == 0 || ! XTranslateCoordinates (display, window, DefaultRootWindow (display), 20, 400, &x, &y, &child))
            return std::nullopt;

        return grabScreen().getPixelAt (x, y);
    }

    /** Waits until the process's window shows `wanted` (within 2 per channel) at (20, 400) of the window.
        Returns false, with what was seen last, when it did not within 15 s. */
    ::testing::AssertionResult waitForWindowColour (const LiradoProcess& process, juce::Colour wanted)
    {
        std::optional<juce::Colour> seen;
        const auto shows = [&] {
            seen = windowColourAt (process);
            return seen.has_value() && coloursNear (*seen, wanted, 2);
        };

        if (pumpMessagesUntil (shows, 15000))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << (seen.has_value() ? seen->toDisplayString (true) : juce::String ("no window"))
                                             << " at (20, 400) of the window, wanted " << wanted.toDisplayString (true);
    }

    static bool settingsFileIsValid()
    {
        juce::UndoManager undo;
        velmora::Lirado::Model::Model model (&undo);
        return model.getSettings().loadFromFile (velmora::Lirado::Model::Settings::getSettingsFile(), model.getMixer());
    }

    void startTwiceWithSong (const juce::File& song);

    /** Answers what a start asks until `done` holds, if anything. */
    std::function<void (const LiradoProcess&, const std::function<bool()>& done)> answerStart;

    std::unique_ptr<ProgramTestEnvironment> environment;
    Display* display = nullptr;
};

TEST_F (LiradoProcessTest, QuitsCleanlyOnACloseRequestAndOnSigterm)
{
    for (const bool bySignal : { false, true })
    {
        velmora::Lirado::Model::Settings::getSettingsFile().deleteFile();
        writeSettingsFile();
        const auto before = velmora::Lirado::Model::Settings::getSettingsFile().getLastModificationTime();

        LiradoProcess lirado (juce::StringArray {});
        ASSERT_GT (lirado.pid, 0);
        const auto window = waitForWindow (lirado);
        ASSERT_NE (window, 0u) << bySignal;

        if (bySignal)
        {
            ::kill (lirado.pid, SIGTERM);
            ASSERT_TRUE (lirado.waitForExit (15000)) << bySignal;
        }
        else
        {
            ASSERT_TRUE (closeAndWaitForExit (lirado));
        }

        EXPECT_TRUE (lirado.exitedNormallyWithZero()) << bySignal;
        EXPECT_TRUE (settingsFileIsValid()) << bySignal;
        EXPECT_GE (velmora::Lirado::Model::Settings::getSettingsFile().getLastModificationTime(), before) << bySignal;
    }
}

TEST_F (LiradoProcessTest, FirstStartWritesAValidSettingsFile)
{
    ASSERT_FALSE (velmora::Lirado::Model::Settings::getSettingsFile().exists());
    LiradoProcess lirado (juce::StringArray {});
    const auto window = waitForWindow (lirado);
    ASSERT_NE (window, 0u);
    ASSERT_TRUE (closeAndWaitForExit (lirado));
    EXPECT_TRUE (lirado.exitedNormallyWithZero());
    EXPECT_TRUE (settingsFileIsValid());
}

TEST_F (LiradoProcessTest, SecondStartHandsItsFileToTheFirst)
{
    // The first instance is built in this process, where the frame fixture offers its offline devices as the
    // system's; the second hands its file over before it opens any device.
    FrameFixture::writeSettingsFile();
    startApplication();
    const auto song = root.getChildFile ("take one.wav");
    song.replaceWithText ("x");

    // A file that is not there is said so, and nothing opens.
    const auto missing = root.getChildFile ("missing.wav");
    LiradoProcess nothing (juce::StringArray (missing.getFullPathName()));
    ASSERT_TRUE (nothing.waitForExit (15000));
    EXPECT_TRUE (nothing.exitedNormallyWithZero());
    velmora::Lirado::MessageOverlay* told = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (told = findOverlay<velmora::Lirado::MessageOverlay>()) != nullptr; }));
    EXPECT_EQ (told->getOptions().message, "Could not open file: " + missing.getFullPathName() + "\nThe file was not found.");
    EXPECT_FALSE (app->getModel().getFile().isReady());

    // The running instance's file controller opens the file (and reports that it is no audio).
    LiradoProcess second (juce::StringArray (song.getFullPathName()));
    ASSERT_TRUE (second.waitForExit (15000));
    EXPECT_TRUE (second.exitedNormallyWithZero());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return getOpenedLocation (*app) == juce::URL (song).toString (false); }));
}

/** Changes the test process's working folder to `folder` while it lives. */
struct ScopedWorkingFolder
{
    explicit ScopedWorkingFolder (const juce::File& folder) : previous (juce::File::getCurrentWorkingDirectory())
    {
        EXPECT_TRUE (folder.setAsCurrentWorkingDirectory());
    }
    ~ScopedWorkingFolder() { previous.setAsCurrentWorkingDirectory(); }

    const juce::File previous;
};

TEST_F (LiradoProcessTest, HandedOverPathIsTheOneNamed)
{
    using velmora::Lirado::MessageOverlay;

    // The running program is started in folder A; the second start is made in folder B. Each holds a
    // song1.wav of its own; only B holds onlyhere.wav and the folder "sub".
    const auto a = root.getChildFile ("A"), b = root.getChildFile ("B");
    ASSERT_TRUE (b.getChildFile ("sub").createDirectory());
    ASSERT_TRUE (a.createDirectory());
    ASSERT_TRUE (writeSineWav (a.getChildFile ("song1.wav"), 1.0, 440.0));
    ASSERT_TRUE (writeSineWav (b.getChildFile ("song1.wav"), 1.0, 660.0));
    ASSERT_TRUE (writeSineWav (b.getChildFile ("onlyhere.wav"), 1.0, 550.0));
    FrameFixture::writeSettingsFile();

    const juce::String notFound ("The file was not found.");
    const juce::String aFolder ("The file cannot be read: you have no permission to read it, or it is a folder.");

    /** What a path names, and what the program does with it. */
    struct Case
    {
        const char* typed;
        /** The file opened, or none when a message tells why nothing opens. */
        juce::File opened;
        juce::String reason;
    };

    // The message that tells why `c` does not open, as the program shows it.
    const auto saysWhy = [&] (const Case& c)
    {
        return "Could not open file: " + b.getChildFile (c.typed).getFullPathName() + "\n" + c.reason;
    };

    // The box that tells it, once it stands; it is answered.
    const auto waitForTheMessage = [&] (const Case& c)
    {
        MessageOverlay* box = nullptr;
        const bool told = pumpMessagesUntil ([&] { return (box = findOverlay<MessageOverlay>()) != nullptr; }, 15000);
        EXPECT_TRUE (told) << "nothing was said";

        if (told)
        {
            EXPECT_TRUE (box->getOptions().message.contains (saysWhy (c))) << box->getOptions().message;
            click (*box->getButton (MessageOverlay::okButton));
            EXPECT_TRUE (pumpMessagesUntil ([&] { return findOverlay<MessageOverlay>() == nullptr; }));
        }
    };

    // Given to the program started in B, a path that is not there and a folder each say why.
    for (const Case& c : { Case { "missing.wav", {}, notFound }, Case { "sub", {}, aFolder } })
    {
        SCOPED_TRACE (juce::String ("given at start: ") + c.typed);
        const ScopedWorkingFolder inB (b);
        app = makeApplication();
        app->parameters = juce::StringArray (c.typed);
        app->initialise ({});
        waitForTheMessage (c);
        EXPECT_FALSE (app->getModel().getFile().isReady());
        stopApplication();
    }

    // Handed over from B to the program running in A.
    const ScopedWorkingFolder inA (a);
    startApplication();

    const Case handedOver[] = {
        { "song1.wav", b.getChildFile ("song1.wav"), {} },
        { "onlyhere.wav", b.getChildFile ("onlyhere.wav"), {} },
        { "missing.wav", {}, notFound },
        { "sub", {}, aFolder },
    };

    for (const auto& c : handedOver)
    {
        SCOPED_TRACE (juce::String ("handed over: ") + c.typed);
        LiradoProcess second (juce::StringArray (c.typed), b);
        ASSERT_TRUE (second.waitForExit (15000));
        EXPECT_TRUE (second.exitedNormallyWithZero());

        if (c.opened != juce::File())
            EXPECT_TRUE (pumpMessagesUntil ([&] { return getOpenedLocation (*app) == juce::URL (c.opened).toString (false); }, 15000))
                << getOpenedLocation (*app);
        else
            waitForTheMessage (c);
    }
}

TEST_F (LiradoProcessTest, UnreadableWavSaysWhy)
{
    using velmora::Lirado::MessageOverlay;

    // Files named ".wav" that hold no sound the program reads, handed over by a second start and chosen
    // with Ctrl+O: each is refused with its plain path and the reason, as the song file tool says it.
    const auto unreadable = writeUnreadableWavs (root);
    ASSERT_FALSE (unreadable.empty());
    FrameFixture::writeSettingsFile();
    startApplication();

    juce::File chosen;
    auto* mainView = app->getFeature<velmora::Lirado::Features::MainView::Feature>();
    ASSERT_NE (mainView, nullptr);
    mainView->setOpenFileChooser ([&chosen] (const juce::String&, const juce::File&, const juce::String&) -> std::optional<juce::File>
                                  { return chosen; });
    // The command that Ctrl+O performs.
    const auto openCommand = velmora::Lirado::CommandUtils::openFileFromDisk;
    const auto keys = app->getCommandManager().getKeyMappings()->getKeyPressesAssignedToCommand (openCommand);
    ASSERT_TRUE (std::any_of (keys.begin(), keys.end(), [] (const auto& key)
                              { return juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode()) == 'o' && key.getModifiers().isCommandDown(); }));

    const auto waitForTheMessage = [&] (const juce::File& song)
    {
        MessageOverlay* box = nullptr;
        const bool told = pumpMessagesUntil ([&] { return (box = findOverlay<MessageOverlay>()) != nullptr; }, 15000);
        ASSERT_TRUE (told) << "nothing was said";
        EXPECT_EQ (box->getOptions().message,
                   "Could not open file: " + song.getFullPathName() + "\n" + juce::translate (unreadableWavReasonKey));
        click (*box->getButton (MessageOverlay::okButton));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return findOverlay<MessageOverlay>() == nullptr; }));
        EXPECT_FALSE (app->getModel().getFile().isReady());
    };

    for (const auto& song : unreadable)
    {
        {
            SCOPED_TRACE ("handed over: " + song.getFileName());
            LiradoProcess second (juce::StringArray (song.getFullPathName()));
            ASSERT_TRUE (second.waitForExit (15000));
            EXPECT_TRUE (second.exitedNormallyWithZero());
            waitForTheMessage (song);
        }
        {
            SCOPED_TRACE ("Ctrl+O: " + song.getFileName());
            chosen = song;
            EXPECT_TRUE (app->getCommandManager().invokeDirectly (openCommand, false));
            waitForTheMessage (song);
        }
    }
}

/** Writes 20 s of C major and G major chords with a click on every beat at 120 bpm into `song`. */
void writeChordSong (const juce::File& song)
{
    const double rate = 44100.0;
    juce::AudioBuffer<float> buffer (1, (int) (rate * 20.0));

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto t = i / rate;
        const bool secondChord = ((int) (t / 2.0)) % 2 == 1;
        const double c[] = { 261.63, 329.63, 392.0 }, g[] = { 196.0, 246.94, 293.66 };
        double value = 0.0;

        for (int k = 0; k < 3; ++k)
            value += 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * (secondChord ? g[k] : c[k]) * t);

        value += std::fmod (t, 0.5) < 0.02 ? 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * t) : 0.0;
        buffer.setSample (0, i, (float) value);
    }

    auto out = song.createOutputStream();
    ASSERT_NE (out, nullptr);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), rate, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    out.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

/** Starts Lirado twice with `song` on its command line: after each start the library holds one row with
    the song's MD5, the second with the first one's id, and the stored project holds the analysis. */
void LiradoProcessTest::startTwiceWithSong (const juce::File& song)
{
    const auto checksum = velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (song);
    juce::String firstId, firstOpened;

    for (int start = 0; start < 2; ++start)
    {
        LiradoProcess lirado (juce::StringArray (song.getFullPathName()));
        ASSERT_GT (lirado.pid, 0);
        ASSERT_NE (waitForWindow (lirado), 0u);

        // Ready once the song's row exists (first start) or has been saved again (second start).
        const auto isSaved = [&] {
            const auto rows = ProgramTestEnvironment::readLibraryRows (checksum);
            return rows.size() == 1 && (start == 0 || rows[0].second != firstOpened);
        };

        if (answerStart)
            answerStart (lirado, start == 0 ? std::function<bool()> ([] { return ! ProgramTestEnvironment::readLibraryRows ({}).empty(); }) : std::function<bool()> (isSaved));

        const bool saved = pumpMessagesUntil (isSaved, 60000);
        if (! saved)
            saveScreenshot ("lirado-song-not-saved-" + juce::String (start) + ".png");
        ASSERT_TRUE (saved) << start;
        pumpMessagesFor (200);

        ASSERT_TRUE (closeAndWaitForExit (lirado)) << start;
        EXPECT_TRUE (lirado.exitedNormallyWithZero()) << start;

        const auto rows = ProgramTestEnvironment::readLibraryRows (checksum);
        ASSERT_EQ (rows.size(), 1u) << start;

        if (start == 0)
        {
            firstId = rows[0].first;
            firstOpened = rows[0].second;
        }
        else
        {
            EXPECT_EQ (rows[0].first, firstId);
        }
    }

    // The stored project holds the analysis.
    const auto document = velmora::Lirado::Model::Settings::getApplicationDataDirectory().getChildFile ("Library/data/" + firstId + "/project.vvt");
    juce::FileInputStream in (document);
    ASSERT_TRUE (in.openedOk());
    const auto read = velmora::Lirado::Model::File::readFromStream (in);
    ASSERT_EQ (read.status, 0);
    const auto xml = read.tree.toXmlString();
    EXPECT_TRUE (xml.contains ("tempo=")) << xml.substring (0, 2000);
    EXPECT_TRUE (xml.contains ("key=")) << xml.substring (0, 2000);
    EXPECT_TRUE (read.tree.getChildWithName ("ANALYSIS").getChildWithName ("BEATS").getNumChildren() > 10
                 || xml.contains ("BEAT ")) << xml.substring (0, 2000);
    EXPECT_TRUE (xml.contains ("CHORD")) << xml.substring (0, 2000);
    juce::Logger::writeToLog ("stored analysis: " + xml.substring (0, 600));
}

TEST_F (LiradoProcessTest, ASongOnTheCommandLineBecomesOneAnalysedLibrarySongAcrossStarts)
{
    const auto song = root.getChildFile ("chords.wav");
    writeChordSong (song);
    ASSERT_TRUE (song.existsAsFile());
    writeSettingsFile();
    startTwiceWithSong (song);
}

// A true first start: no settings file at all, only the JACK server named in the environment. Such a
// start waits for the user before it opens anything: the what's-new screen, the result of the amplifier
// search and the first audio set-up. A second start, with the settings the first one wrote, may ask
// again (the what's-new screen, the amplifier search, an audio settings box when the devices fail). The
// test answers each with a click on its button, found by the overlay's class and the button's text as
// the program describes them, until the library holds its first row (the demo project, right after
// the first start's overlays) or, on the second start, the song has been saved again. The clicks move
// the pointer of the whole display, so the test runs alone.
TEST_F (LiradoProcessTest, ASongOnTheCommandLineOfAFirstStartBecomesOneAnalysedLibrarySongAlone)
{
    ASSERT_FALSE (velmora::Lirado::Model::Settings::getSettingsFile().exists());
    const auto song = root.getChildFile ("chords.wav");
    writeChordSong (song);
    ASSERT_TRUE (song.existsAsFile());
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE (XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor));

    answerStart = [this] (const LiradoProcess&, const std::function<bool()>& done)
    {
        OverlayAnswerer answerer (display, environment->getComponentsReport(),
                                  { { "WhatsNewOverlay", "Close" },
                                    { "AmplitubeScanResultOverlay", "Close" },
                                    { "InitialAudioSettingsOverlay", "Next" },
                                    { "ChangeAudioSettingsOverlay", "Close" } });
        juce::StringArray answered;

        pumpMessagesUntil ([&] {
            if (const auto overlay = answerer.answerOnce(); overlay.isNotEmpty())
                answered.add (overlay);
            return done();
        }, 30000);

        juce::Logger::writeToLog ("answered " + answered.joinIntoString (", "));
    };

    startTwiceWithSong (song);
}

TEST_F (LiradoProcessTest, ScreenshotAfterStartupAlone)
{
    writeSettingsFile ([] (auto& settings) { settings.showWelcomeScreenOnStartup = true; });
    LiradoProcess lirado (juce::StringArray {});
    const auto window = waitForWindow (lirado);
    ASSERT_NE (window, 0u);

    // The start-up sequence ends with the welcome overlay, whose backdrop darkens the window's edge: the dark
    // theme's window colour under the welcome overlay's backdrop (the top-bar colour at 0.9).
    EXPECT_TRUE (waitForWindowColour (lirado, windowColour.overlaidWith (topBarColour.withAlpha (0.9f))));

    EXPECT_TRUE (saveScreenshot ("lirado-after-startup.png").existsAsFile());
    ASSERT_TRUE (closeAndWaitForExit (lirado));
    EXPECT_TRUE (lirado.exitedNormallyWithZero());
}

TEST_F (LiradoProcessTest, LibraryOfANewerVersionIsReportedAndLeftUntouchedAlone)
{
    writeSettingsFile ([] (auto& settings) { settings.lastOpenedProjectLibraryId = "0123456789abcdef0123456789abcdef"; });
    seedLibrary ({ "0123456789abcdef0123456789abcdef" }, "2");
    const auto folder = velmora::Lirado::Model::Settings::getApplicationDataDirectory().getChildFile ("Library");
    const auto itemFolder = folder.getChildFile ("data").getChildFile ("0123456789abcdef0123456789abcdef");
    ASSERT_TRUE (itemFolder.createDirectory());
    ASSERT_TRUE (itemFolder.getChildFile (velmora::Lirado::StorageNames::projectDocumentFile).replaceWithText ("a newer document"));

    // Every file of the library folder with its bytes.
    const auto snapshot = [&folder] {
        std::map<juce::String, juce::MemoryBlock> files;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        {
            juce::MemoryBlock bytes;
            entry.getFile().loadFileAsData (bytes);
            files[entry.getFile().getRelativePathFrom (folder)] = bytes;
        }
        return files;
    };
    const auto before = snapshot();
    ASSERT_EQ (before.size(), 2u);

    LiradoProcess lirado (juce::StringArray {});
    ASSERT_NE (waitForWindow (lirado), 0u);

    // The error box covers the window with its red backdrop; the picture shows its text.
    EXPECT_TRUE (waitForWindowColour (lirado, windowColour.overlaidWith (velmora::Lirado::MessageOverlay::getErrorBackdropColour())));
    pumpMessagesFor (300);
    EXPECT_TRUE (saveScreenshot ("lirado-library-too-new.png").existsAsFile());

    ASSERT_TRUE (closeAndWaitForExit (lirado));
    EXPECT_TRUE (lirado.exitedNormallyWithZero());
    EXPECT_TRUE (snapshot() == before) << "the library folder changed";
}

/** The descriptors of process `pid` (standard input, output and error left out) with what each refers to. */
std::map<int, juce::String> openDescriptors (pid_t pid)
{
    std::map<int, juce::String> descriptors;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/" + juce::String (pid) + "/fd"), false, "*", juce::File::findFiles))
    {
        const auto number = entry.getFile().getFileName().getIntValue();
        if (number > 2)
            descriptors[number] = entry.getFile().getLinkedTarget().getFullPathName();
    }
    return descriptors;
}

TEST_F (LiradoProcessTest, RestartInheritsNoOpenFileOfTheOldProcess)
{
    // The old program is this process's application, with its library and a song open; its restart
    // starts Lirado itself with "--restart", through the program's own way of starting it.
    FrameFixture::writeSettingsFile();
    startApplication();
    const auto song = root.getChildFile ("song.wav");
    ASSERT_TRUE (writeSineWav (song, 6.0, 440.0));
    app->anotherInstanceStarted (song.getFullPathName());
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        return getOpenedLocation (*app) == juce::URL (song).toString (false)
               && app->getModel().getFile().getLoadState() == velmora::Lirado::Model::File::State::opened && app->getThreadPool().getNumJobs() == 0;
    }, 60000));

    // What the old program has open: the library's database and the song's audio among it.
    const auto oldDescriptors = openDescriptors (::getpid());
    const auto database = velmora::Lirado::Model::Settings::getApplicationDataDirectory().getChildFile ("Library").getChildFile (
        velmora::Lirado::StorageNames::libraryDatabaseFile);
    const auto holds = [&oldDescriptors] (const std::function<bool (const juce::File&)>& isWanted)
    {
        return std::any_of (oldDescriptors.begin(), oldDescriptors.end(), [&] (const auto& entry) { return isWanted (juce::File (entry.second)); });
    };
    juce::StringArray oldFiles;
    for (const auto& [number, target] : oldDescriptors)
        oldFiles.add (juce::String (number) + " " + target);
    ASSERT_TRUE (holds ([&] (const juce::File& file) { return file == database; })) << oldFiles.joinIntoString ("\n");
    ASSERT_TRUE (holds ([&] (const juce::File& file) { return file == song || file.getFileNameWithoutExtension() == "audio"; }))
        << oldFiles.joinIntoString ("\n");

    // A descriptor of the new process that shares its open file with one of this process's was
    // handed on at the start. The comparison is made as soon as the new process runs the program,
    // while the old one still has every file open (the new process later opens the library again,
    // as a file of its own).
    pid_t started = -1;
    juce::String startedProgram;
    juce::StringArray inherited;
    app->startInsteadOfRestartedProcess = [this, &started, &startedProgram, &inherited]
    {
        // With the restart's token, as the program's own start hands it over.
        started = velmora::Lirado::SettingsHandoff::startProcess (
            juce::File (LIRADO_EXECUTABLE), { "--restart" },
            { juce::String (velmora::Lirado::ProgramLock::restartTokenVariable) + "=" + app->getRestartToken() });
        if (started <= 0)
            return false;

        startedProgram = juce::File ("/proc/" + juce::String (started) + "/exe").getLinkedTarget().getFullPathName();
        const auto mine = openDescriptors (::getpid());
        for (const auto& [theirs, target] : openDescriptors (started))
        {
            for (const auto& entry : mine)
            {
                // Both processes run on: a descriptor closed since it was listed shares nothing.
                const auto same = ::syscall (SYS_kcmp, ::getpid(), started, KCMP_FILE, entry.first, theirs);
                EXPECT_TRUE (same >= 0 || errno == EBADF) << "kcmp: " << std::strerror (errno);
                if (same == 0)
                    inherited.add (juce::String (theirs) + " " + target);
            }
        }
        return true;
    };
    const juce::ScopeGuard endTheNewProcess { [&started] {
        if (started > 0 && ::kill (started, SIGTERM) == 0
            && ! pumpMessagesUntil ([&] { return ::waitpid (started, nullptr, WNOHANG) == started; }, 15000))
        {
            ::kill (started, SIGKILL);
            ::waitpid (started, nullptr, 0);
        }
    } };

    app->restart();
    ASSERT_GT (started, 0);
    EXPECT_EQ (startedProgram, juce::File (LIRADO_EXECUTABLE).getLinkedTarget().getFullPathName());
    EXPECT_TRUE (inherited.isEmpty()) << "open in the new process since its start:\n" << inherited.joinIntoString ("\n")
                                      << "\nopen in the old one:\n" << oldFiles.joinIntoString ("\n");

    // The new process runs the program once the old one has ended and let the data folder go: its
    // window shows.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return app->quitCalls == 1; }));
    stopApplication();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return findWindow (display, started, "Lirado 1.2.2") != 0; }, 30000));
}
} // namespace
} // namespace lirado::test
