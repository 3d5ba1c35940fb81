// Lirado as a program on a screen of its own, with a song whose live input runs the gain test plug-in
// (installed in the home's ~/.vst3). The user turns the plug-in by picking a preset in the plug-in
// window, which hands the hosted plug-in its state and tells the song nothing. Ctrl+Q keeps that setting
// with the song; so does the background save, which a kill of the program does not undo.

// The program's headers before Xlib's, whose macros (Status, None) would replace their names.
#include "controllers/FileController.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/Model.h"
#include "model/PluginPreset.h"
#include "plugins/PluginLoadGuard.h"
#include "plugins/PluginSearch.h"

#include "GainFixtureStates.h"
#include "MessagePump.h"
#include "OpenSongFiles.h"
#include "ProgramFixture.h"
#include "ProgramProcess.h"
#include "WindowOwner.h"

#include <X11/keysym.h>

#include <csignal>
#include <sys/wait.h>

namespace lirado::test
{
namespace
{
constexpr int screenWidth = 1600, screenHeight = 1000;
constexpr const char* songId = "0123456789abcdef0123456789abc131";

/** What the song's stored document says about the live input's plug-in and the practice tempo. */
struct StoredSong
{
    bool read = false;
    bool hasPlugin = false;
    juce::MemoryBlock pluginState;
    double tempoBpm = 0.0;
};

juce::File getLibraryFolder()
{
    return velmora::Lirado::Model::Settings::getApplicationDataDirectory().getChildFile ("Library");
}

juce::File getSongDocument()
{
    return getLibraryFolder().getChildFile ("data").getChildFile (songId).getChildFile (velmora::Lirado::StorageNames::projectDocumentFile);
}

/** Reads the song's document as it stands on disk (the program replaces it whole, by a rename). */
StoredSong readStoredSong()
{
    StoredSong song;
    juce::FileInputStream in (getSongDocument());

    if (! in.openedOk())
        return song;

    auto result = velmora::Lirado::Model::File::readFromStream (in);

    if (result.status != 0)
        return song;

    juce::UndoManager undo;
    velmora::Lirado::Model::Model model (&undo);
    auto& file = model.getFile();

    if (file.restore (result) != 0)
        return song;

    song.read = true;
    const auto plugin = file.engineState.pluginState.get();
    song.hasPlugin = plugin.hasValue();

    if (plugin.hasValue())
        song.pluginState = plugin.getValue().getState();

    song.tempoBpm = file.engineState.tempo.get().getBpm();
    return song;
}

class LiveInputPluginProgram : public ProgramOnScreenFixture<screenWidth, screenHeight>
{
protected:
    void SetUp() override
    {
        ProgramOnScreenFixture::SetUp();
        if (HasFatalFailure())
            return;

        // The plug-in where a user's plug-ins are, described as a scan of that folder does.
        const auto bundle = environment->getHome().getChildFile (".vst3").getChildFile (juce::File (GAIN_FIXTURE).getFileName());
        ASSERT_TRUE (bundle.getParentDirectory().createDirectory());
        ASSERT_TRUE (juce::File (GAIN_FIXTURE).copyDirectoryTo (bundle));
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle.getFullPathName());
        ASSERT_EQ (found.size(), 1);
        description = *found.getFirst();
        gains = std::make_unique<GainFixtureStates> (description);

        writeSettingsFile ([] (auto& settings) {
            settings.lastOpenedProjectLibraryId = songId;
            settings.lastMainWindowBounds = juce::Rectangle<int> (0, 0, screenWidth, screenHeight);
        });

        // The song in the library, the gain plug-in chosen for its live input at its defaults, played at
        // 100 bpm.
        ASSERT_TRUE (getLibraryFolder().createDirectory());
        const auto audio = environment->getHome().getChildFile ("song.wav");
        ASSERT_TRUE (writeSineWav (audio, 4.0, 440.0));
        ASSERT_TRUE (seedSong (getLibraryFolder(), songId, audio));
        {
            juce::UndoManager undo;
            velmora::Lirado::Model::Model model (&undo);
            auto& engineState = model.getFile().engineState;
            engineState.pluginState = velmora::Optional<velmora::Lirado::Model::PluginState> (
                velmora::Lirado::Model::PluginState (description, juce::MemoryBlock()));
            engineState.tempo = velmora::Lirado::Model::Tempo (100.0);
            ASSERT_TRUE (getSongDocument().deleteFile());
            juce::FileOutputStream out (getSongDocument());
            ASSERT_TRUE (out.openedOk() && model.getFile().writeToStream (out));
        }
        ASSERT_TRUE (readStoredSong().hasPlugin);
    }

    /** Makes `presetName` (the gain at `normalisedGain`) the only user preset of the gain plug-in. */
    void writeOnlyPreset (const juce::String& presetName, float normalisedGain)
    {
        const auto folder = velmora::Lirado::Model::Settings::getPluginPresetsDirectory().getChildFile (
            velmora::Lirado::makeLegalSingleFileName (description.descriptiveName));
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());

        const velmora::Lirado::Model::PluginPreset preset (presetName, juce::Uuid().toDashedString(),
                                                           velmora::Lirado::Model::PluginState (description, gains->withGain (normalisedGain)));
        juce::FileOutputStream out (folder.getChildFile (preset.identifier));
        ASSERT_TRUE (out.openedOk());
        velmora::StoredForm<velmora::Lirado::Model::PluginPreset>::toVar (preset).writeToStream (out);
        out.flush();
        ASSERT_TRUE (out.getStatus().wasOk());
    }

    /** Starts Lirado; the program once it has opened the song, the opening counts as done (a kill no
        longer counts against it) and the plug-in has run long enough that the next start loads it
        again; null otherwise. */
    std::unique_ptr<ProgramProcess> start (const juce::String& picture)
    {
        const auto record = velmora::Lirado::FileController::getOpeningRecordFile();
        const auto guard = velmora::Lirado::PluginLoadGuard::getDefaultFile();
        record.deleteFile();
        auto lirado = std::make_unique<ProgramProcess> (LIRADO_EXECUTABLE, screen->getName(), juce::StringArray());

        const auto ready = lirado->pid > 0
                           && pumpMessagesUntil ([&] { return ! lirado->isRunning() || record.loadFileAsString().startsWith ("opened"); }, 90000)
                           && lirado->isRunning()
                           && pumpMessagesUntil ([&] { return ! guard.existsAsFile(); }, 20000);

        if (! ready)
        {
            savePicture (picture + "-not-ready.png");
            ADD_FAILURE() << "not ready: " << environment->readShownComponents().describe();
            return nullptr;
        }

        return lirado;
    }

    /** The shown top-level window of `lirado` that covers the most of the screen: the main window. */
    Window findMainWindow (pid_t pid) const
    {
        Window root = 0, parent = 0, *children = nullptr, largest = 0;
        unsigned int count = 0;
        long largestArea = 0;

        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return 0;

        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable
                || ! isWindowOfProcess (display, children[i], pid))
                continue;

            if ((long) attributes.width * attributes.height > largestArea)
            {
                largestArea = (long) attributes.width * attributes.height;
                largest = children[i];
            }
        }

        if (children != nullptr)
            XFree (children);

        return largest;
    }

    /** Gives the main window of `lirado` the keyboard focus, as a window manager does when the user
        clicks its frame, until the server says it has it (at most 20 s, asked again every 2 s). */
    bool focusMainWindow (ProgramProcess& lirado)
    {
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            const auto window = findMainWindow (lirado.pid);

            if (window != 0)
            {
                XSetInputFocus (display, window, RevertToParent, CurrentTime);
                XFlush (display);

                if (pumpMessagesUntil ([&] { return isFocusInside (display, [window] (Window w) { return w == window; }); }, 2000))
                    return true;
            }
            else
            {
                pumpMessagesFor (200);
            }
        }

        return false;
    }

    /** Presses `key` on the focused window, with Ctrl held when `withControl`. */
    void press (KeySym key, bool withControl = false)
    {
        if (withControl)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, XK_Control_L), True, CurrentTime);

        XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), True, CurrentTime);
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), False, CurrentTime);

        if (withControl)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, XK_Control_L), False, CurrentTime);

        XFlush (display);
    }

    /** Ctrl+Q on the main window until the program has ended (at most 30 s); true when it ended with 0.
        Ctrl stays down while the program handles the Q: it may read the modifiers from the server then. */
    bool quitWithCtrlQ (ProgramProcess& lirado)
    {
        if (! focusMainWindow (lirado))
            return false;

        XTestFakeKeyEvent (display, XKeysymToKeycode (display, XK_Control_L), True, CurrentTime);
        auto ended = false;

        for (int attempt = 0; attempt < 6 && ! ended; ++attempt)
        {
            press (XK_q);
            ended = pumpMessagesUntil ([&] { return ! lirado.isRunning(); }, 5000);
        }

        XTestFakeKeyEvent (display, XKeysymToKeycode (display, XK_Control_L), False, CurrentTime);
        XFlush (display);
        return ended && WIFEXITED (lirado.getStatus()) && WEXITSTATUS (lirado.getStatus()) == 0;
    }

    /** Presses 'l' (5 bpm faster) on the main window, until the play bar's tempo shows another number
        (at most three presses, each on a window the server says has the focus). A press is made again
        only when the number has stood still for 10 s after it. */
    bool pressTempoUp (ProgramProcess& lirado)
    {
        // The tempo's number at the right end of the play bar.
        const juce::Rectangle<int> tempoArea { screenWidth - 112, screenHeight - 64, 112, 64 };
        const auto before = grab().getClippedImage (tempoArea).createCopy();
        const auto changed = [&] {
            const auto now = grab().getClippedImage (tempoArea);
            for (int y = 0; y < tempoArea.getHeight(); ++y)
                for (int x = 0; x < tempoArea.getWidth(); ++x)
                    if (! coloursNear (now.getPixelAt (x, y), before.getPixelAt (x, y), 3))
                        return true;
            return false;
        };

        for (int attempt = 0; attempt < 3; ++attempt)
        {
            if (! focusMainWindow (lirado))
                return false;

            press (XK_l);

            if (pumpMessagesUntil (changed, 10000))
                return true;
        }

        return false;
    }

    /** The plug-in window's preset list shows `presetName` (a label inside the window's toolbar). */
    bool presetShown (const juce::String& presetName) const
    {
        const auto shown = environment->readShownComponents();

        for (const auto& component : shown.getAll())
            if (component.liesIn ("Toolbar") && component.liesIn ("ComboBox") && component.text == presetName)
                return true;

        return false;
    }

    /** Opens the plug-in window with the right bar's button (unless it is open) and steps to the next
        preset, the only one there is; true once the preset list shows `presetName`. A click is made
        again only when the program did not receive it; every wait is bounded. */
    bool pickPreset (const juce::String& presetName)
    {
        const auto nextButton = [] (const ShownComponents& shown, bool clickable = true) -> const ShownComponent* {
            const ShownComponent* found = nullptr;
            for (const auto& component : shown.getAll())
                if (component.isButton && component.name == "Next" && component.liesIn ("Toolbar") && (component.isClickable() || ! clickable))
                    found = &component;
            return found;
        };

        const auto clickUntilReceived = [this] (const std::function<const ShownComponent*()>& find, const juce::String& name) {
            for (int attempt = 0; attempt < 10; ++attempt)
            {
                const auto before = environment->readShownComponents().getPresses();
                const auto* target = find();
                if (target == nullptr)
                {
                    pumpMessagesFor (500);
                    continue;
                }
                clickCentreOf (display, *target);
                if (pumpMessagesUntil ([&] {
                        const auto shown = environment->readShownComponents();
                        return shown.getPresses() > before && shown.getLastPressedName() == name;
                    }, 3000))
                    return true;
            }
            return false;
        };

        // The right bar's button opens the window (a song may keep it open from before); the plug-in's
        // controls come on once it hosts the plug-in.
        if (nextButton (environment->readShownComponents(), false) == nullptr)
        {
            ShownComponents shown (environment->getComponentsReport());
            const auto opened = clickUntilReceived ([&]() -> const ShownComponent* {
                shown = environment->readShownComponents();
                for (const auto& component : shown.getAll())
                    if (component.isButton && component.name == "PluginEditor" && component.liesIn ("RightBar") && component.isClickable())
                        return &component;
                return nullptr;
            }, "PluginEditor");

            if (! opened || ! pumpMessagesUntil ([&] { return nextButton (environment->readShownComponents()) != nullptr; }, 20000))
                return false;
        }

        ShownComponents shown (environment->getComponentsReport());
        return clickUntilReceived ([&] {
                   shown = environment->readShownComponents();
                   return nextButton (shown);
               }, "Next")
               && pumpMessagesUntil ([&] { return presetShown (presetName); }, 20000);
    }

    juce::PluginDescription description;
    std::unique_ptr<GainFixtureStates> gains;
};

TEST_F (LiveInputPluginProgram, PluginSettingsSurviveAQuitAndAKill)
{
    // A quit: the preset's gain is the song's when the program starts again.
    writeOnlyPreset ("Quiet", 0.2f);
    {
        auto lirado = start ("live-input-plugin-first");
        ASSERT_NE (lirado, nullptr);
        ASSERT_TRUE (pickPreset ("Quiet")) << environment->readShownComponents().describe();
        savePicture ("live-input-plugin-quiet-preset.png");
        ASSERT_TRUE (quitWithCtrlQ (*lirado)) << lirado->getStatus();
    }
    {
        const auto stored = readStoredSong();
        ASSERT_TRUE (stored.read && stored.hasPlugin);
        EXPECT_NEAR (gains->gainOf (stored.pluginState), 0.2f, 1.0e-4f) << "the quit's save";
    }

    // The next start hosts the plug-in with that gain, and its quit keeps it.
    {
        auto lirado = start ("live-input-plugin-second");
        ASSERT_NE (lirado, nullptr);
        ASSERT_TRUE (quitWithCtrlQ (*lirado)) << lirado->getStatus();
    }
    {
        const auto stored = readStoredSong();
        ASSERT_TRUE (stored.read && stored.hasPlugin);
        EXPECT_NEAR (gains->gainOf (stored.pluginState), 0.2f, 1.0e-4f) << "a start and a quit";
        EXPECT_DOUBLE_EQ (stored.tempoBpm, 100.0);
    }

    // Another preset and a faster tempo ('l', 5 bpm): the background save writes both, and a kill after
    // it loses neither.
    writeOnlyPreset ("Loud", 0.7f);
    {
        auto lirado = start ("live-input-plugin-third");
        ASSERT_NE (lirado, nullptr);
        ASSERT_TRUE (pickPreset ("Loud")) << environment->readShownComponents().describe();
        ASSERT_TRUE (pressTempoUp (*lirado));

        // The save comes some seconds after the change.
        const auto saved = pumpMessagesUntil ([] { return readStoredSong().tempoBpm == 105.0; }, 60000);
        savePicture ("live-input-plugin-loud-preset.png");
        ASSERT_TRUE (saved) << "no background save with the new tempo";
        ::kill (lirado->pid, SIGKILL);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! lirado->isRunning(); }, 20000));
        ASSERT_TRUE (WIFSIGNALED (lirado->getStatus()));
    }
    {
        const auto stored = readStoredSong();
        ASSERT_TRUE (stored.read && stored.hasPlugin);
        EXPECT_NEAR (gains->gainOf (stored.pluginState), 0.7f, 1.0e-4f) << "the background save";
    }

    // Started after the kill the song has the latest gain and tempo; its quit stores them as it found them.
    {
        auto lirado = start ("live-input-plugin-after-the-kill");
        ASSERT_NE (lirado, nullptr);
        ASSERT_TRUE (quitWithCtrlQ (*lirado)) << lirado->getStatus();
    }
    {
        const auto stored = readStoredSong();
        ASSERT_TRUE (stored.read && stored.hasPlugin);
        EXPECT_NEAR (gains->gainOf (stored.pluginState), 0.7f, 1.0e-4f) << "started after the kill";
        EXPECT_DOUBLE_EQ (stored.tempoBpm, 105.0);
    }
}
} // namespace
} // namespace lirado::test
