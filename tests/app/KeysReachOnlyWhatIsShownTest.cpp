// Keys while something covers the song, in the running application: the Export lead sheet dialog, the
// "Export finished" box after a lead-sheet export (the save dialog answered in between), the welcome
// overlay, the About overlay, a progress overlay, What's new, the new-version overlay, the plug-in search
// result, the preferences with no field focused, the library view before its search field is clicked,
// and the loading overlay of an opening song. Each takes Ctrl+Z,
// Ctrl+Shift+Z, Space, Right, 2, l, Shift+L, o and Ctrl+R through the main window's own key dispatch (the
// window's peer, as the X server delivers them), and the song (document, undo history, playback), the
// library's selection and the process stay as they were; Return and Escape answer the "Export finished"
// box. With nothing covering the song the same keys act on it.
//
// The keys of the program's other windows pass the same rule: the plug-in window's, with the
// preferences, the library or a question covering the song; the save dialog of every export, where
// Ctrl+Q quits, Escape closes it from its file field and what is typed stands in that field. Every key
// that types '+' or '-' (main row, keypad, with Shift where the layout needs it) changes the tempo by 5 BPM.
//
// While a question or a message waits for its answer, Ctrl+Q waits too, pressed in the plug-in window or
// in the main window beside the pinned plug-in window, and quits once the box is answered. Return, which
// no table lists for the main view, opens nothing there, not even after the main menu's button was
// clicked; over the message of an open refused while another window held the keyboard, Return answers
// the message once the window is back, and a second Return does nothing. With the plug-in window pinned
// in front, under a window manager, a click into the library's search field leaves the keyboard there.
//
// A key acts with the modifiers held when it is pressed: after Alt was let go in another window (as at
// Alt+Tab), plain keys are plain keys. A button clicked in the plug-in window keeps no hold on Return.
// Escape on the library-location question leaves the library, the song and the settings as they were.
#include "FeaturesTestSupport.h"
#include "FileDialogUser.h"
#include "PluginWindowTestSupport.h"

#include "MessagePump.h"
#include "Screenshot.h"
#include "ServerKeyPress.h"
#include "TestSignals.h"

#include "app/Overlays/NewVersionOverlay.h"
#include "app/Overlays/WelcomeOverlay.h"
#include "app/Overlays/WhatsNewOverlay.h"
#include "app/Views/MainMenu.h"
#include "app/Views/PluginWindow.h"
#include "app/WindowStacking.h"
#include "controllers/FileController.h"
#include "controllers/LibraryController.h"
#include "controllers/PluginWindowController.h"
#include "features/libraryview/MainWindowContent.h"
#include "features/mainview/ExportActions.h"
#include "features/libraryview/SearchField.h"
#include "features/viewfeatures/ViewFeatures.h"
#include "overlays/AboutOverlay.h"
#include "overlays/AmplitubeScanResultOverlay.h"
#include "overlays/ExportLeadSheetOverlay.h"
#include "overlays/LoadingOverlay.h"
#include "overlays/MessageOverlay.h"
#include "overlays/ProgressOverlay.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace lirado::test
{
namespace
{
namespace Lirado = velmora::Lirado;
using namespace velmora::Lirado::CommandUtils;

constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;

/** A key as the X server hands it over: its code, modifiers and typed character. */
struct Key
{
    int code = 0;
    int modifiers = 0;
    juce::juce_wchar character = 0;
    const char* name = "";

    juce::KeyPress toKeyPress() const { return juce::KeyPress (code, juce::ModifierKeys (modifiers), character); }
};

/** The keys that act on the song, its playback and the program in the main view. */
const std::vector<Key> songKeys {
    { 'z', ctrl, 0, "Ctrl+Z" },
    { 'z', ctrl | shift, 0, "Ctrl+Shift+Z" },
    { juce::KeyPress::spaceKey, 0, ' ', "Space" },
    { juce::KeyPress::rightKey, 0, 0, "Right" },
    { '2', 0, '2', "2" },
    { 'l', 0, 'l', "l" },
    { 'l', shift, 'L', "Shift+L" },
    { 'o', 0, 'o', "o" },
    { 'r', ctrl, 0, "Ctrl+R" },
};

/** What the keys must leave alone: the document (its view state aside, which follows what is shown),
    the undo history, playback and the library's selection. */
struct SongState
{
    juce::String document;
    juce::StringArray undoSteps, redoSteps;
    bool playing = false;
    double position = 0.0;
    juce::String selectedLibraryItem;

    static SongState of (Lirado::Application& app)
    {
        auto& file = app.getModel().getFile();
        auto stamp = file.writeVersionStamp();
        stamp.removeChild (stamp.getChildWithName ("VIEWSTATE"), nullptr);

        SongState state;
        state.document = stamp.toXmlString();
        state.undoSteps = app.getUndoManager().getUndoDescriptions();
        state.redoSteps = app.getUndoManager().getRedoDescriptions();
        state.playing = file.engineState.isPlaying();
        state.position = file.engineState.getPlayPosition().inSeconds();
        state.selectedLibraryItem = file.viewState.getSelectedLibraryItem().id;
        return state;
    }

    /** What differs from `before`, empty when nothing does. */
    juce::String differencesFrom (const SongState& before) const
    {
        juce::String differences;
        if (document != before.document)
            differences << "the document changed; its engine state was\n"
                        << engineStateOf (before.document) << "\nand is\n" << engineStateOf (document) << "\n";
        if (undoSteps != before.undoSteps || redoSteps != before.redoSteps)
            differences << "the undo history changed: " << undoSteps.size() << " undo and " << redoSteps.size() << " redo steps, "
                        << before.undoSteps.size() << " and " << before.redoSteps.size() << " before\n";
        if (playing != before.playing || std::abs (position - before.position) > 1.0e-6)
            differences << "playback changed: " << (playing ? "playing" : "stopped") << " at " << position << " s\n";
        if (selectedLibraryItem != before.selectedLibraryItem)
            differences << "the library's selection changed\n";
        return differences;
    }

    static juce::String engineStateOf (const juce::String& document)
    {
        const auto tree = juce::ValueTree::fromXml (document);
        return tree.getChildWithName ("ENGINESTATE").toXmlString();
    }
};

/** Answers JUCE's own save dialog (used when no desktop dialog program is installed) from inside its
    modal loop: writes `target`'s full path into the file name field and confirms. */
class SaveDialogAnswerer : private juce::Timer
{
public:
    explicit SaveDialogAnswerer (juce::File targetToChoose) : target (std::move (targetToChoose)) { startTimer (20); }
    ~SaveDialogAnswerer() override { stopTimer(); }

    bool answered = false;

private:
    static juce::TextEditor* findField (juce::Component& root)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* field = dynamic_cast<juce::TextEditor*> (child); field != nullptr && ! field->isReadOnly())
                return field;
            if (auto* inside = findField (*child))
                return inside;
        }
        return nullptr;
    }

    void timerCallback() override
    {
        auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
        if (dialog == nullptr || ! dialog->isShowing())
            return;
        if (auto* field = findField (*dialog))
        {
            field->setText (target.getFullPathName(), true);
            answered = true;
            dialog->exitModalState (1);
        }
    }

    juce::File target;
};

class KeysReachOnlyWhatIsShown : public FeatureFixture
{
protected:
    void SetUp() override
    {
        openAsFromDisk = true;
        FeatureFixture::SetUp();
        if (HasFatalFailure())
            return;

        auto& window = app->getMainWindow();
        window.setBounds (0, 0, 1300, 800);
        ASSERT_TRUE (focusMainWindow());
        pumpMessagesFor (50);

        // Two tempo steps, one of them undone: Ctrl+Z and Ctrl+Shift+Z each have a step to take. The
        // keys reach the song through the same dispatch as below.
        press ({ 'l', 0, 'l', "l" });
        const auto raised = engine().tempo.get().getBpm();
        press ({ 'l', 0, 'l', "l" });
        ASSERT_NEAR (engine().tempo.get().getBpm(), raised + 5.0, 1.0e-6);
        press ({ 'z', ctrl, 0, "Ctrl+Z" });
        ASSERT_NEAR (engine().tempo.get().getBpm(), raised, 1.0e-6);
        ASSERT_TRUE (app->getUndoManager().canUndo());
        ASSERT_TRUE (app->getUndoManager().canRedo());
    }

    void press (const Key& key) { app->getMainWindow().getPeer()->handleKeyPress (key.toKeyPress()); }

    /** The newest overlay of type T over the main window, or null. */
    template <typename T>
    T* findNewest() const
    {
        T* found = nullptr;
        if (auto* content = app->getMainWindow().getContentComponent())
            for (auto* child : content->getChildren())
                if (auto* container = dynamic_cast<velmora::OverlayPlacer::Container*> (child))
                    if (auto* overlay = dynamic_cast<T*> (container->getOverlay()))
                        found = overlay;
        return found;
    }

    template <typename T>
    T* waitForNewest (int timeoutMs = 10000)
    {
        T* found = nullptr;
        pumpMessagesUntil ([&] { return (found = findNewest<T>()) != nullptr && found->isShowing(); }, timeoutMs);
        return found;
    }

    Lirado::Features::LibraryView::MainWindowContent& libraryContent()
    {
        auto& content = app->getFeature<Lirado::Features::LibraryView::Feature>()->getContent();
        return dynamic_cast<Lirado::Features::LibraryView::MainWindowContent&> (content);
    }

    /** The Export lead sheet dialog of the song, as its command shows it (the frame's fixture puts a
        stand-in in place of the export commands). */
    Lirado::ExportLeadSheetOverlay* showExportLeadSheetDialog()
    {
        app->getMainWindow().keepOverlay (Lirado::ExportLeadSheetOverlay::show (*app, false));
        return waitForNewest<Lirado::ExportLeadSheetOverlay>();
    }

    /** The "Export finished" box, once the lead-sheet export has written `target`. */
    Lirado::MessageOverlay* exportLeadSheetTo (const juce::File& target)
    {
        auto* dialog = showExportLeadSheetDialog();
        if (dialog == nullptr)
            return nullptr;

        // Without a ChordPro program an opening after the export would bring a warning after the box.
        if (dialog->getOpenToggle().getToggleState())
            click (dialog->getOpenToggle());
        if (dialog->getOpenToggle().getToggleState())
            return nullptr;

        const SaveDialogAnswerer answerer (target);
        click (dialog->getExportButton());
        const auto finishedTitle = juce::translate ("msgExportFinishedTitle");
        Lirado::MessageOverlay* box = nullptr;
        pumpMessagesUntil ([&] {
            box = findNewest<Lirado::MessageOverlay>();
            return box != nullptr && box->isShowing() && box->getOptions().title == finishedTitle && findNewest<Lirado::ExportLeadSheetOverlay>() == nullptr;
        }, 20000);
        return target.existsAsFile() ? box : nullptr;
    }

    /** Presses every song key (on `window`'s peer; null: the main window's), then checks that nothing
        changed behind `what`. */
    void pressTheSongKeysBehind (const juce::String& what, const std::vector<Key>& keys = songKeys, juce::Component* window = nullptr)
    {
        const auto before = SongState::of (*app);
        const auto restarts = app->restartStarts;
        const auto quits = app->quitCalls;

        for (const auto& key : keys)
        {
            if (window != nullptr)
                window->getPeer()->handleKeyPress (key.toKeyPress());
            else
                press (key);
            pumpMessagesFor (20);
        }
        pumpMessagesFor (200);

        const auto after = SongState::of (*app);
        EXPECT_EQ (after.differencesFrom (before), juce::String()) << what;
        EXPECT_EQ (app->restartStarts, restarts) << what << ": Ctrl+R restarted the program";
        EXPECT_EQ (app->quitCalls, quits) << what;
    }

    void saveWindow (const juce::String& name) { saveComponentSnapshot (app->getMainWindow(), "KeysReachOnlyWhatIsShown-" + name + ".png"); }
};

TEST_F (KeysReachOnlyWhatIsShown, NoKeyActsOnTheSongBehindACoveringViewKeyboard)
{
    /** One covering view: shows it and returns whether it shows; closes it again afterwards. */
    struct Case
    {
        const char* name;
        std::function<bool()> show;
        std::function<void()> close;
    };

    velmora::OverlayPlacer::HideToken token;
    const auto hideToken = [&] { token.hide (false, true); };
    const auto showFullWindow = [&] (velmora::OverlayPlacer::HideToken shown) {
        token = shown;
        return pumpMessagesUntil ([&] { return token.getOverlay() != nullptr && token.getOverlay()->isShowing(); }, 10000);
    };
    const auto backToTheMainView = [&] {
        commands().invoke (showMainView);
        pumpMessagesUntil ([&] { return viewState().mainWindowContent.get() == Lirado::Model::ViewState::MainWindowContent::mainView; }, 10000);
    };

    const std::vector<Case> cases {
        { "export-lead-sheet-dialog",
          [&] {
              auto* dialog = showExportLeadSheetDialog();
              token = dialog != nullptr ? dialog->getHideToken() : velmora::OverlayPlacer::HideToken();
              return dialog != nullptr;
          },
          hideToken },
        { "welcome-overlay", [&] { return showFullWindow (Lirado::WelcomeOverlay::show (*app)); }, hideToken },
        { "about-overlay", [&] { return showFullWindow (Lirado::AboutOverlay::show (*app)); }, hideToken },
        { "progress-overlay", [&] { return showFullWindow (Lirado::ProgressOverlay::show (*app, "Exporting audio loop", [] {})); }, hideToken },
        { "whats-new-overlay", [&] { return showFullWindow (Lirado::WhatsNewOverlay::show (*app, [] {})); }, hideToken },
        { "new-version-overlay", [&] { return showFullWindow (Lirado::NewVersionOverlay::show (*app)); }, hideToken },
        { "plug-in-search-result",
          [&] { return showFullWindow (Lirado::AmplitubeScanResultOverlay::show (*app, {}, [] {}, [] (const juce::URL&) {})); },
          hideToken },
        { "preferences-no-field-focused",
          [&] {
              commands().invoke (showPreferencesView);
              return pumpMessagesUntil ([&] {
                  auto* shown = shownContent();
                  return viewState().mainWindowContent.get() == Lirado::Model::ViewState::MainWindowContent::preferencesView && shown != nullptr
                         && shown->isShowing() && shown->hasKeyboardFocus (false);
              }, 10000);
          },
          backToTheMainView },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.show()) << c.name << " did not show";
        pumpMessagesFor (100);
        saveWindow (c.name);
        pressTheSongKeysBehind (c.name);
        c.close();
        pumpMessagesFor (50);
    }

    // With nothing covering the song the same dispatch carries the keys to it: 'l' raises the tempo.
    const auto tempo = engine().tempo.get().getBpm();
    press ({ 'l', 0, 'l', "l" });
    EXPECT_NEAR (engine().tempo.get().getBpm(), tempo + 5.0, 1.0e-6) << "the keys no longer reach the main view";
}

// The box that reports a lead-sheet export, which the save dialog's modal window came before: the song
// keys leave the song alone, and Return (then Escape, after a second export) answers the box.
TEST_F (KeysReachOnlyWhatIsShown, TheExportFinishedBoxAfterALeadSheetExportTakesTheKeysKeyboard)
{
    const std::vector<Key> answers { { juce::KeyPress::returnKey, 0, '\r', "Return" }, { juce::KeyPress::escapeKey, 0, 0, "Escape" } };

    for (const auto& answer : answers)
    {
        SCOPED_TRACE (answer.name);
        const auto target = root.getChildFile ("lead sheet " + juce::String (answer.name) + ".cho");
        auto* box = exportLeadSheetTo (target);
        ASSERT_NE (box, nullptr) << "no \"Export finished\" box";
        pumpMessagesFor (100);
        saveWindow (juce::String ("export-finished-") + answer.name);

        pressTheSongKeysBehind ("the \"Export finished\" box");

        const juce::Component::SafePointer<Lirado::MessageOverlay> standing (findNewest<Lirado::MessageOverlay>());
        ASSERT_NE (standing.getComponent(), nullptr) << "a song key closed the box";
        press (answer);
        const auto answered = pumpMessagesUntil ([&] { return standing == nullptr || ! standing->isShowing(); }, 5000);
        EXPECT_TRUE (answered) << answer.name << " did not answer the box";
        EXPECT_EQ (Lirado::MessageOverlay::getNumWaiting (*app), 0) << "another box came with the export";
        if (! answered && standing != nullptr)
            standing->getHideToken().hide (false, true);
        pumpMessagesFor (50);
    }
}

// The library view before its search field is clicked: no song key acts on the song behind it, and a
// typed word stands in the search field or nowhere. (Space, which plays the selected song's preview there
// as the view's play button does, is left out.)
TEST_F (KeysReachOnlyWhatIsShown, TheLibraryViewKeepsTheSongKeysKeyboard)
{
    commands().invoke (showProjectHistory);
    auto& library = libraryContent();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return shownContent() == &library && library.isShowing(); }, 10000));
    auto* search = library.getSearchField();
    ASSERT_NE (search, nullptr);
    ASSERT_FALSE (search->getEditor().hasKeyboardFocus (true));
    pumpMessagesFor (100);
    saveWindow ("library-view");

    std::vector<Key> keys;
    for (const auto& key : songKeys)
        if (key.code != juce::KeyPress::spaceKey)
            keys.push_back (key);
    const juce::String word ("lesson");
    for (auto character : word)
        keys.push_back ({ (int) character, 0, character, "a letter of the word" });

    pressTheSongKeysBehind ("the library view", keys);
    const auto typed = search->getEditor().getText();
    EXPECT_TRUE (typed.isEmpty() || typed.endsWith (word)) << "the search field holds \"" << typed << "\"";
}

// A song being opened from disk: keys pressed while its loading overlay shows leave the new song as an
// open leaves it (no transposition, speed, octave or loop of the keys; nothing to undo), and the process
// runs on.
TEST_F (KeysReachOnlyWhatIsShown, TheLoadingOverlayOfAnOpeningSongKeepsTheKeysKeyboard)
{
    const auto song = root.getChildFile ("opening song.wav");
    {
        WavData tone { 44100.0, 2, std::vector<float> (2 * 44100 * 6) };
        for (size_t i = 0; i < tone.getNumFrames(); ++i)
        {
            const auto t = (double) i / 44100.0;
            const auto sample = (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t) * (std::fmod (t, 0.5) < 0.1 ? 1.0 : 0.4));
            tone.interleavedSamples[2 * i] = tone.interleavedSamples[2 * i + 1] = sample;
        }
        ASSERT_TRUE (writeWavFile (song.getFullPathName().toStdString(), tone));
    }

    const auto oldId = commands().file().libraryId.get();
    const auto restarts = app->restartStarts;
    app->getController<Lirado::FileController>()->openFile (juce::URL (song));
    auto* loading = waitForNewest<Lirado::LoadingOverlay> (5000);
    ASSERT_NE (loading, nullptr) << "no loading overlay";
    ASSERT_FALSE (commands().file().isReady());
    saveWindow ("loading-overlay");

    for (const auto& key : songKeys)
        press (key);
    ASSERT_FALSE (commands().file().isReady()) << "the song opened before the keys were pressed";

    ASSERT_TRUE (pumpMessagesUntil ([&] {
        const auto& file = commands().file();
        return file.isReady() && file.libraryId.get().isNotEmpty() && file.libraryId.get() != oldId;
    }, 60000));
    pumpMessagesFor (200);

    const auto& file = commands().file();
    EXPECT_EQ (file.engineState.transpose.get(), 0) << "Shift+L transposed the opening song";
    EXPECT_FALSE (file.engineState.octaveUp.get()) << "'o' put the opening song an octave up";
    EXPECT_NEAR (file.engineState.tempo.get().getBpm(), file.analysis.tempo.get().getBpm(), 1.0e-6) << "a speed or tempo key acted on the opening song";
    EXPECT_FALSE (file.engineState.isPlaying());
    EXPECT_FALSE (app->getUndoManager().canUndo()) << app->getUndoManager().getUndoDescription();
    EXPECT_EQ (app->restartStarts, restarts);
    EXPECT_EQ (app->quitCalls, 0);
}
//==============================================================================
/** The song keys handed to the plug-in window: the tempo, metronome, octave and speed keys, and the
    others of the main view's table. */
const std::vector<Key> pluginWindowKeys {
    { 'k', 0, 'k', "k" },
    { 'c', 0, 'c', "c" },
    { 'o', 0, 'o', "o" },
    { '2', 0, '2', "2" },
    { 'l', 0, 'l', "l" },
    { 'l', shift, 'L', "Shift+L" },
    { juce::KeyPress::rightKey, 0, 0, "Right" },
    { 'z', ctrl, 0, "Ctrl+Z" },
    { 'z', ctrl | shift, 0, "Ctrl+Shift+Z" },
    { 'r', ctrl, 0, "Ctrl+R" },
};

class KeysOfEveryWindowReachOnlyWhatIsShown : public KeysReachOnlyWhatIsShown
{
protected:
    /** The plug-in window, opened as its button opens it; null when it did not open. */
    Lirado::Views::PluginWindow* openPluginWindow()
    {
        viewState().isPluginWindowShown = true;
        Lirado::Views::PluginWindow* window = nullptr;
        pumpMessagesUntil ([&] {
            auto* controller = app->getController<Lirado::PluginWindowController>();
            auto* open = controller != nullptr ? controller->getWindow() : nullptr;
            window = open != nullptr ? dynamic_cast<Lirado::Views::PluginWindow*> (&open->getComponent()) : nullptr;
            return window != nullptr && window->isShowing() && window->getPeer() != nullptr;
        }, 10000);
        return window;
    }

    /** The "Reset Key & Time" question as the edit page asks it; `answers` counts its answers. */
    bool askTheResetQuestion (int& answers)
    {
        Lirado::MessageOverlay::Options options;
        options.kind = Lirado::MessageOverlay::warningKind;
        options.title = juce::translate ("labelResetKeyAndTime");
        options.buttons = Lirado::MessageOverlay::cancelButton | Lirado::MessageOverlay::okButton;
        options.message = juce::translate ("msgConfirmResetKeyAndTime");
        options.callback = [&answers] (velmora::OverlayPlacer::HideToken token, int) {
            ++answers;
            token.hide (true);
        };
        Lirado::MessageOverlay::show (*app, std::move (options));
        return waitForNewest<Lirado::MessageOverlay>() != nullptr;
    }

    bool showView (int command, Lirado::Model::ViewState::MainWindowContent content)
    {
        commands().invoke (command);
        return pumpMessagesUntil ([&] {
            auto* shown = shownContent();
            return viewState().mainWindowContent.get() == content && shown != nullptr && shown->isShowing();
        }, 10000);
    }
};

// The plug-in window in front with the keyboard focus, the preferences, the library or the "Reset Key &
// Time" question covering the song in the main window: the song keys pressed in the plug-in window
// (its peer, as the X server hands them over) leave the song, its undo
// history, playback and the program as they were, and answer no question. With the main view shown
// they act on the song as before.
TEST_F (KeysOfEveryWindowReachOnlyWhatIsShown, ThePluginWindowsKeysLeaveACoveredSongAloneKeyboard)
{
    using Content = Lirado::Model::ViewState::MainWindowContent;
    const juce::Component::SafePointer<Lirado::Views::PluginWindow> pluginWindow (openPluginWindow());
    ASSERT_NE (pluginWindow.getComponent(), nullptr) << "the plug-in window did not open";

    int answers = 0;
    struct Case
    {
        const char* name;
        std::function<bool()> show;
        std::function<void()> close;
    };
    const auto backToTheMainView = [&] { showView (showMainView, Content::mainView); };
    const std::vector<Case> cases {
        { "preferences", [&] { return showView (showPreferencesView, Content::preferencesView); }, backToTheMainView },
        { "library", [&] { return showView (showProjectHistory, Content::libraryView); }, backToTheMainView },
        { "reset-key-and-time-question", [&] { return askTheResetQuestion (answers); },
          [&] {
              if (auto* box = findNewest<Lirado::MessageOverlay>())
                  box->getHideToken().hide (false, true);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.show()) << c.name << " did not show";
        ASSERT_NE (pluginWindow.getComponent(), nullptr) << c.name << " closed the plug-in window";
        // The plug-in window in front with the keyboard, as after a click into it.
        ASSERT_TRUE (bringToFrontWithFocus (*pluginWindow)) << "the plug-in window did not get the keyboard";
        pumpMessagesFor (100);
        pressTheSongKeysBehind (juce::String ("the plug-in window over ") + c.name, pluginWindowKeys, pluginWindow.getComponent());
        c.close();
        pumpMessagesFor (50);
    }

    EXPECT_EQ (answers, 0) << "a key of the plug-in window answered the question";

    ASSERT_NE (pluginWindow.getComponent(), nullptr);
    ASSERT_TRUE (bringToFrontWithFocus (*pluginWindow));
    const auto tempo = engine().tempo.get().getBpm();
    pluginWindow->getPeer()->handleKeyPress (juce::KeyPress ('k', 0, 'k'));
    EXPECT_NEAR (engine().tempo.get().getBpm(), tempo - 5.0, 1.0e-6) << "the plug-in window's keys no longer reach the main view";
}

//==============================================================================
/** One export with a save dialog. */
struct ExportCase
{
    int command;
    const char* name;
};

void PrintTo (const ExportCase& exportCase, std::ostream* out)
{
    *out << exportCase.name;
}

const ExportCase exportCases[] {
    { exportProject, "project" },
    { exportLoop, "audio_loop" },
    { exportSongNotesToMidi, "song_notes_MIDI" },
    { exportLoopNotesToMidi, "loop_notes_MIDI" },
    { exportSongChordsToMidi, "song_chords_MIDI" },
    { exportLoopChordsToMidi, "loop_chords_MIDI" },
    { exportSongLeadSheet, "song_lead_sheet" },
    { exportLoopLeadSheet, "loop_lead_sheet" },
};

class KeysOfEveryWindowReachOnlyWhatIsShownInSaveDialogs : public KeysOfEveryWindowReachOnlyWhatIsShown,
                                                           public ::testing::WithParamInterface<ExportCase>
{
protected:
    void SetUp() override
    {
        KeysOfEveryWindowReachOnlyWhatIsShown::SetUp();
        if (HasFatalFailure())
            return;

        // The notes exports ask for a file only when the song has notes.
        namespace MT = velmora::MusicTheory;
        app->getModel().getFile().analysis.notes.addNote (juce::RelativeTime (1.0), MT::Pitch (MT::PitchClass::C, 4), juce::RelativeTime (0.5), false);
        ASSERT_TRUE (exports.createDirectory());
        app->getModel().getSettings().lastExportDirectory = exports;

        // The export commands as the program has them, in place of the frame fixture's stand-ins.
        actions = std::make_unique<Lirado::Features::MainView::ExportActions> (
            *app, [this] (const velmora::OverlayPlacer::HideToken& token) { app->keepOverlay (token); });
        auto* mainView = app->getFeature<Lirado::Features::MainView::Feature>();
        ASSERT_NE (mainView, nullptr);
        for (const auto& c : exportCases)
            mainView->setExportAction (c.command, [this, id = c.command] { actions->perform (id); });
    }

    void TearDown() override
    {
        if (app != nullptr)
            if (auto* mainView = app->getFeature<Lirado::Features::MainView::Feature>())
                for (const auto& c : exportCases)
                    mainView->setExportAction (c.command, [] {});
        actions.reset();
        KeysOfEveryWindowReachOnlyWhatIsShown::TearDown();
    }

    /** Starts the export as its menu item does (for a lead sheet: its dialog, then Export); returns
        once its save dialog has closed (a `FileDialogUser` acts in it meanwhile). */
    void startTheExport()
    {
        const auto command = GetParam().command;
        if (command != exportSongLeadSheet && command != exportLoopLeadSheet)
        {
            commands().invoke (command);
            return;
        }

        commands().invoke (command);
        auto* dialog = waitForNewest<Lirado::ExportLeadSheetOverlay>();
        ASSERT_NE (dialog, nullptr) << "no Export lead sheet dialog";
        if (dialog->getOpenToggle().getToggleState())
            click (dialog->getOpenToggle());
        click (dialog->getExportButton());
    }

    /** Closes a lead-sheet dialog left standing after its save dialog was cancelled. */
    void closeLeadSheetDialog()
    {
        if (auto* dialog = findNewest<Lirado::ExportLeadSheetOverlay>())
            dialog->getHideToken().hide (false, true);
        pumpMessagesFor (50);
    }

    juce::Array<juce::File> writtenExports() const { return exports.findChildFiles (juce::File::findFiles, false); }

    const juce::File exports = root.getChildFile ("exports");
    std::unique_ptr<Lirado::Features::MainView::ExportActions> actions;
};

// Each export's save dialog takes the keys as the main window does under a dialog: what is typed
// before any click stands in its file field (the song keys '-' and '2' among it), Escape closes it from
// the file field and nothing is written, and Ctrl+Q quits the program and closes it.
TEST_P (KeysOfEveryWindowReachOnlyWhatIsShownInSaveDialogs, TheSaveDialogTakesItsOwnKeysKeyboard)
{
    const auto tempo = engine().tempo.get().getBpm();
    {
        SCOPED_TRACE ("typing");
        FileDialogUser keys (FileDialogUser::Action::type, "take-2");
        startTheExport();
        ASSERT_TRUE (keys.shown) << "no save dialog";
        EXPECT_FALSE (keys.gaveUp) << "the save dialog's window never had the keyboard";
        EXPECT_EQ (keys.fieldText, "take-2") << "proposed \"" << keys.proposedName << "\"";
        EXPECT_NEAR (engine().tempo.get().getBpm(), tempo, 1.0e-6) << "'-' reached the song";
        EXPECT_TRUE (writtenExports().isEmpty());
        closeLeadSheetDialog();
    }
    {
        SCOPED_TRACE ("Escape");
        FileDialogUser keys (FileDialogUser::Action::escapeFromTheField, {});
        startTheExport();
        ASSERT_TRUE (keys.shown) << "no save dialog";
        EXPECT_TRUE (keys.pressed) << "the file field never had the focus";
        EXPECT_FALSE (keys.gaveUp) << "Escape in the file field left the dialog open";
        pumpMessagesFor (200);
        EXPECT_TRUE (writtenExports().isEmpty()) << writtenExports().getFirst().getFullPathName();
        closeLeadSheetDialog();
    }
    {
        SCOPED_TRACE ("Ctrl+Q");
        FileDialogUser keys (FileDialogUser::Action::quit, {});
        startTheExport();
        ASSERT_TRUE (keys.shown) << "no save dialog";
        EXPECT_FALSE (keys.gaveUp) << "the dialog stayed open after Ctrl+Q";
        EXPECT_TRUE (pumpMessagesUntil ([&] { return app->quitCalls > 0; }, 20000)) << "Ctrl+Q did not quit";
        EXPECT_TRUE (writtenExports().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P (EveryExport, KeysOfEveryWindowReachOnlyWhatIsShownInSaveDialogs, ::testing::ValuesIn (exportCases),
                          [] (const ::testing::TestParamInfo<ExportCase>& exportCase) { return std::string (exportCase.param.name); });

//==============================================================================
// Every key that types '+' or '-' changes the practice tempo by 5 BPM, as the X server hands it over:
// the main row's '-', '+' with Shift (US, UK, French layouts) and without (German), and the keypad's
// '+' and '-' (whose key code is a soft hyphen). The keypad's keys and the US layout's main-row keys
// also come as real key events from the X server (its US keymap), to the focused main window.
TEST_F (KeysOfEveryWindowReachOnlyWhatIsShown, EveryPlusAndMinusKeyChangesTheTempoBy5BpmKeyboard)
{
    struct Case
    {
        const char* name;
        Key key;
        double change;
    };
    constexpr int softHyphen = 0xad;
    const Case cases[] {
        { "main row '-'", { '-', 0, '-', "-" }, -5.0 },
        { "main row '+' with Shift (US, UK, French)", { '+', shift, '+', "Shift+'+'" }, 5.0 },
        { "main row '+' (German)", { '+', 0, '+', "+" }, 5.0 },
        { "keypad '-'", { softHyphen, 0, '-', "keypad -" }, -5.0 },
        { "keypad '+'", { '+', 0, '+', "keypad +" }, 5.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = engine().tempo.get().getBpm();
        press (c.key);
        EXPECT_NEAR (engine().tempo.get().getBpm(), before + c.change, 1.0e-6);
    }

    struct ServerCase
    {
        const char* name;
        const char* keySymbol;
        bool withShift;
        double change;
    };
    const ServerCase serverCases[] {
        { "keypad '-' from the server", "KP_Subtract", false, -5.0 },
        { "keypad '+' from the server", "KP_Add", false, 5.0 },
        { "main row '-' from the server", "minus", false, -5.0 },
        { "Shift+'=' ('+') from the server", "equal", true, 5.0 },
    };

    ASSERT_TRUE (focusMainWindow());

    for (const auto& c : serverCases)
    {
        SCOPED_TRACE (c.name);
        const auto before = engine().tempo.get().getBpm();
        ASSERT_TRUE (pressKeyOnTheServer (c.keySymbol, c.withShift)) << "the server's keymap has no such key";

        EXPECT_TRUE (pumpMessagesUntil ([&] { return std::abs (engine().tempo.get().getBpm() - before) > 1.0e-6; }, 5000))
            << "the tempo did not change";
        pumpMessagesFor (100);
        EXPECT_NEAR (engine().tempo.get().getBpm(), before + c.change, 1.0e-6);
    }
}

//==============================================================================
/** The first component of type T in `root` (itself included), or null. */
template <typename T>
T* findFirst (juce::Component& root)
{
    if (auto* found = dynamic_cast<T*> (&root))
        return found;
    for (auto* child : root.getChildren())
        if (auto* found = findFirst<T> (*child))
            return found;
    return nullptr;
}

/** A box waiting for its answer and the window whose peer takes the keys. */
struct WaitingCase
{
    const char* name;
    bool question; // the "Reset Key & Time" question, else an error message
    bool inPluginWindow; // else in the main window, the pinned plug-in window beside it
    const char* plugin = nullptr; // a real plug-in whose editor the plug-in window shows, or none
};

void PrintTo (const WaitingCase& waitingCase, std::ostream* out)
{
    *out << waitingCase.name;
}

const WaitingCase waitingCases[] {
    { "question_in_the_plug_in_window", true, true },
    { "message_in_the_plug_in_window", false, true },
    { "question_in_the_main_window", true, false },
    { "message_in_the_main_window", false, false },
    { "question_in_the_plug_in_window_of_ZamComp", true, true, "/usr/lib/vst3/ZamComp.vst3" },
    { "message_in_the_main_window_beside_ZamComp", false, false, "/usr/lib/vst3/ZamComp.vst3" },
};

class KeysOfEveryWindowReachOnlyWhatIsShownWhileABoxWaits : public KeysOfEveryWindowReachOnlyWhatIsShown,
                                                           public ::testing::WithParamInterface<WaitingCase>
{
};

// The plug-in window pinned in front holds the keyboard when the box comes (so the box cannot take it);
// the keys then go to the plug-in window, or to the main window once it has the keyboard back. Ctrl+Q,
// pressed twice, leaves the program running and the box standing; Escape answers it in either window,
// and then Ctrl+Q quits.
TEST_P (KeysOfEveryWindowReachOnlyWhatIsShownWhileABoxWaits, QuitWaitsForTheQuestionInEveryWindowKeyboard)
{
    const auto& c = GetParam();
    if (c.plugin != nullptr)
    {
        const juce::File bundle (c.plugin);
        if (! bundle.exists())
            GTEST_SKIP() << bundle.getFullPathName() << " is not installed";
        const auto description = describePlugin (bundle);
        ASSERT_TRUE (description.name.isNotEmpty()) << "no plug-in in " << bundle.getFullPathName();
        engine().pluginState = velmora::Optional<Lirado::Model::PluginState> (Lirado::Model::PluginState (description, juce::MemoryBlock()));
        const auto loaded = app->getEngine().getPluginDescription();
        ASSERT_TRUE (loaded.has_value() && loaded->isDuplicateOf (description)) << "the engine does not host " << description.name;
    }

    app->getModel().getSettings().pluginWindowIsAlwaysOnTop = true;
    const juce::Component::SafePointer<Lirado::Views::PluginWindow> pluginWindow (openPluginWindow());
    ASSERT_NE (pluginWindow.getComponent(), nullptr) << "the plug-in window did not open";
    ASSERT_TRUE (bringToFrontWithFocus (*pluginWindow)) << "the plug-in window did not get the keyboard";

    int answers = 0;
    if (c.question)
    {
        ASSERT_TRUE (askTheResetQuestion (answers));
    }
    else
    {
        app->showErrorMessage ("The file could not be read.");
    }

    const juce::Component::SafePointer<Lirado::MessageOverlay> box (waitForNewest<Lirado::MessageOverlay>());
    ASSERT_NE (box.getComponent(), nullptr) << "no box";

    const juce::Component::SafePointer<juce::Component> window (c.inPluginWindow ? static_cast<juce::Component*> (pluginWindow.getComponent())
                                                                                 : &app->getMainWindow());
    ASSERT_TRUE (bringToFrontWithFocus (*window)) << "the window did not get the keyboard";
    // Given the keyboard back, the main window hands it to what held it last, behind the box.
    if (! c.inPluginWindow)
        if (auto* behind = findFirst<Lirado::MainMenuButton> (app->getMainWindow()))
            behind->grabKeyboardFocus();
    pumpMessagesFor (100);
    const auto pressInTheWindow = [&] (const juce::KeyPress& key) {
        if (window == nullptr || window->getPeer() == nullptr)
        {
            ADD_FAILURE() << "the window has gone";
            return;
        }
        window->getPeer()->handleKeyPress (key);
        pumpMessagesFor (100);
    };

    const juce::KeyPress ctrlQ ('q', juce::ModifierKeys (ctrl), 0);
    pressInTheWindow (ctrlQ);
    pressInTheWindow (ctrlQ);
    EXPECT_FALSE (app->isQuitRequested()) << "Ctrl+Q quit while the box waited for its answer";
    EXPECT_EQ (app->quitCalls, 0);
    ASSERT_NE (box.getComponent(), nullptr) << "Ctrl+Q took the box away";
    EXPECT_TRUE (box->isShowing()) << "Ctrl+Q took the box away";
    saveWindow (juce::String ("ctrl-q-") + c.name);

    pressInTheWindow (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box == nullptr || ! box->isShowing(); }, 5000)) << "Escape did not answer the box";
    EXPECT_EQ (answers, c.question ? 1 : 0);

    pressInTheWindow (ctrlQ);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return app->isQuitRequested(); }, 5000)) << "Ctrl+Q did not quit once the box was answered";
}

INSTANTIATE_TEST_SUITE_P (EveryWindow, KeysOfEveryWindowReachOnlyWhatIsShownWhileABoxWaits, ::testing::ValuesIn (waitingCases),
                          [] (const ::testing::TestParamInfo<WaitingCase>& waitingCase) { return std::string (waitingCase.param.name); });

//==============================================================================
class KeysOfEveryWindowReachOnlyWhatIsShownWithoutASong : public NoSongFixture
{
protected:
    void SetUp() override
    {
        NoSongFixture::SetUp();
        if (HasFatalFailure())
            return;
        app->getMainWindow().setBounds (0, 0, 1300, 800);
        ASSERT_TRUE (focusMainWindow());
        pumpMessagesFor (50);
    }

    bool isMainMenuShowing() { return app->getModel().getFile().viewState.isMainMenuShowing.get(); }

    /** Return on the main window's peer, as the X server hands it over. */
    void pressReturn()
    {
        app->getMainWindow().getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey, {}, '\r'));
        pumpMessagesFor (200);
    }

    void closeTheMainMenu()
    {
        app->getModel().getFile().viewState.isMainMenuShowing = false;
        pumpMessagesUntil ([&] { return findOverlay<Lirado::MainMenu>() == nullptr; }, 5000);
    }
};

// No song open. Return right after the start, and after the main menu's button was clicked (the menu
// opened and closed again), opens no menu. An open refused while another window (the file dialog's, in
// the program) holds the keyboard shows its message without the keyboard; once the main window has it
// back, the message holds it, Return answers it and opens nothing, and a second Return does nothing.
TEST_F (KeysOfEveryWindowReachOnlyWhatIsShownWithoutASong, ReturnAnswersTheMessageAndOpensNoMenuKeyboard)
{
    pressReturn();
    EXPECT_FALSE (isMainMenuShowing()) << "Return opened the main menu after the start";
    closeTheMainMenu();

    auto* menuButton = findFirst<Lirado::MainMenuButton> (app->getMainWindow());
    ASSERT_NE (menuButton, nullptr);
    click (*menuButton);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isMainMenuShowing(); }, 5000)) << "the button did not open the main menu";
    closeTheMainMenu();
    ASSERT_FALSE (isMainMenuShowing());
    pumpMessagesFor (100);
    pressReturn();
    EXPECT_FALSE (isMainMenuShowing()) << "Return opened the main menu after its button was clicked";
    saveComponentSnapshot (app->getMainWindow(), "KeysReachOnlyWhatIsShown-return-after-the-menu-button.png");
    closeTheMainMenu();

    // Another window of the program holds the keyboard while the open is refused.
    juce::DocumentWindow otherWindow ("Open", juce::Colours::grey, 0, true);
    otherWindow.setBounds (200, 200, 400, 300);
    otherWindow.setVisible (true);
    ASSERT_TRUE (bringToFrontWithFocus (otherWindow)) << "the other window did not get the keyboard";
    const auto missing = root.getChildFile ("missing song.wav");
    ASSERT_FALSE (missing.exists());
    app->getController<Lirado::FileController>()->openFile (juce::URL (missing));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return findOverlay<Lirado::MessageOverlay>() != nullptr; }, 20000)) << "the open was not refused";
    const juce::Component::SafePointer<Lirado::MessageOverlay> message (findOverlay<Lirado::MessageOverlay>());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return message == nullptr || message->isShowing(); }, 5000));

    otherWindow.setVisible (false);
    ASSERT_TRUE (focusMainWindow());
    // The window hands the keyboard back to what held it last, behind the message: the menu's button.
    menuButton->grabKeyboardFocus();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return message == nullptr || message->hasKeyboardFocus (true); }, 5000))
        << "the message did not take the keyboard when the window got it back";
    ASSERT_NE (message.getComponent(), nullptr) << "the message went by itself";
    saveComponentSnapshot (app->getMainWindow(), "KeysReachOnlyWhatIsShown-refused-open-message.png");

    pressReturn();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return message == nullptr || ! message->isShowing(); }, 5000)) << "Return did not answer the message";
    EXPECT_FALSE (isMainMenuShowing()) << "Return opened the main menu beside the message";
    closeTheMainMenu();
    if (message != nullptr)
        message->getHideToken().hide (false, true);
    pumpMessagesFor (100);

    pressReturn();
    EXPECT_FALSE (isMainMenuShowing()) << "the second Return opened the main menu";
    EXPECT_EQ (findOverlay<Lirado::MessageOverlay>(), nullptr);
    EXPECT_EQ (app->getModel().getFile().libraryId.get(), juce::String()) << "a song opened";
}

//==============================================================================
// Under a window manager (openbox, started on the test's display for the case), with the plug-in window
// pinned in front of the main window: a click into the library's search field, away from the plug-in
// window, leaves the keyboard with the main window: the word typed then stands in the field, and the
// plug-in window still lies in front. Skipped where openbox is not installed.
TEST_F (KeysOfEveryWindowReachOnlyWhatIsShown, PinnedPluginWindowLeavesTheKeyboardKeyboard)
{
    const juce::File windowManager ("/usr/bin/openbox");
    if (! windowManager.existsAsFile())
        GTEST_SKIP() << "needs the openbox window manager";

    juce::ChildProcess manager;
    ASSERT_TRUE (manager.start (windowManager.getFullPathName(), 0));
    struct EndManager
    {
        juce::ChildProcess& process;
        ~EndManager() { process.kill(); }
    } endManager { manager };

    auto& mainWindow = app->getMainWindow();
    // Framed by the window manager: it tells the frame once it manages the window.
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        if (auto* peer = mainWindow.getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                return frame->getTop() > 0;
        return false;
    }, 20000)) << "the window manager never framed the main window";

    app->getModel().getSettings().pluginWindowIsAlwaysOnTop = true;
    ASSERT_TRUE (showView (showProjectHistory, Lirado::Model::ViewState::MainWindowContent::libraryView));
    auto* search = libraryContent().getSearchField();
    ASSERT_NE (search, nullptr);
    auto& field = search->getEditor();

    const juce::Component::SafePointer<Lirado::Views::PluginWindow> pluginWindow (openPluginWindow());
    ASSERT_NE (pluginWindow.getComponent(), nullptr) << "the plug-in window did not open";
    // Over the main window's lower half, away from the search field.
    const auto mainArea = mainWindow.getScreenBounds();
    pluginWindow->setTopLeftPosition (mainArea.getX() + 100, mainArea.getCentreY());
    ASSERT_TRUE (bringToFrontWithFocus (*pluginWindow)) << "the plug-in window did not get the keyboard";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return field.isShowing() && ! pluginWindow->getScreenBounds().contains (field.getScreenBounds().getCentre()); }, 5000))
        << "the plug-in window covers the search field";

    const auto inField = field.getScreenBounds().getCentre();
    ASSERT_TRUE (clickOnTheServer (inField.x, inField.y));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return field.hasKeyboardFocus (false); }, 10000)) << "the search field did not take, or keep, the keyboard";

    // The plug-in window is put in front again.
    Lirado::WindowStacking stacking;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return stacking.isBehind (mainWindow, *pluginWindow); }, 5000)) << "the plug-in window stayed behind";
    writePng (grabScreen(), "KeysReachOnlyWhatIsShown-pinned-plugin-window-after-a-click.png");

    const juce::String word ("lesson");
    for (auto character : word)
        ASSERT_TRUE (pressKeyOnTheServer (juce::String::charToString (character).toRawUTF8(), false));

    EXPECT_TRUE (pumpMessagesUntil ([&] { return field.getText() == word; }, 10000))
        << "the search field holds \"" << field.getText() << "\"; the keyboard went to the plug-in window: " << (pluginWindow->getPeer()->isFocused() ? "yes" : "no");
    EXPECT_TRUE (mainWindow.getPeer()->isFocused()) << "the main window lost the keyboard";
}
//==============================================================================
// At Alt+Tab under a window manager, Alt's release goes to the window manager's grab, not to the program.
// Here it goes to a window of another client, which holds the keyboard meanwhile: Alt pressed in the main
// window, the keyboard given to the other window (the server says so), Alt let go there, and the keyboard
// given back to the main window, or given to the plug-in window. Each key pressed then, as the X server
// hands it over, does what the key table says for it without Alt ('f', 'e', Space and 'k'), not the
// Alt+key command (Alt+F opens the main menu, Alt+E the edit page).
TEST_F (KeysOfEveryWindowReachOnlyWhatIsShown, KeysAfterAltTabArePlainKeysKeyboard)
{
    auto* mappings = app->getCommandManager().getKeyMappings();
    ASSERT_NE (mappings, nullptr);

    struct Case
    {
        const char* symbol;
        juce::KeyPress key;
    };
    const Case cases[] {
        { "f", juce::KeyPress ('f') },
        { "e", juce::KeyPress ('e') },
        { "space", juce::KeyPress (juce::KeyPress::spaceKey) },
        { "k", juce::KeyPress ('k') },
    };

    WindowOfAnotherClient other;
    juce::Component::SafePointer<Lirado::Views::PluginWindow> pluginWindow;

    // The keys pressed in the main window, then in the plug-in window (Alt+Tab from the main window to it).
    for (const bool inPluginWindow : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (inPluginWindow ? "in the plug-in window: " : "in the main window: ") + c.symbol);
            ASSERT_TRUE (focusMainWindow());
            ASSERT_TRUE (setKeyOnTheServer ("Alt_L", true));
            ASSERT_TRUE (pumpMessagesUntil ([] { return juce::ModifierKeys::currentModifiers.isAltDown(); }, 5000)) << "the main window never heard Alt";
            ASSERT_TRUE (pumpMessagesUntil ([&] { return other.takeTheKeyboard() && ! app->getMainWindow().getPeer()->isFocused(); }, 5000))
                << "the other window did not get the keyboard";
            ASSERT_TRUE (setKeyOnTheServer ("Alt_L", false));

            if (inPluginWindow)
            {
                if (pluginWindow == nullptr)
                    pluginWindow = openPluginWindow();
                ASSERT_NE (pluginWindow.getComponent(), nullptr) << "the plug-in window did not open";
                ASSERT_TRUE (bringToFrontWithFocus (*pluginWindow)) << "the plug-in window did not get the keyboard";
            }
            else
            {
                ASSERT_TRUE (focusMainWindow()) << "the main window did not get the keyboard back";
            }

            const auto expected = mappings->findCommandForKeyPress (c.key);
            ASSERT_NE (expected, 0) << "the key table has no command for the plain key";
            const auto performedBefore = logLinesStartingWith ("perform ").size();
            const auto tempo = engine().tempo.get().getBpm();
            const auto playing = engine().isPlaying();

            ASSERT_TRUE (pressKeyOnTheServer (c.symbol, false));
            EXPECT_TRUE (pumpMessagesUntil ([&] { return logLinesStartingWith ("perform ").size() > performedBefore; }, 5000)) << "the key did nothing";
            pumpMessagesFor (100);

            juce::StringArray performed;
            const auto lines = logLinesStartingWith ("perform ");
            for (auto i = performedBefore; i < lines.size(); ++i)
                performed.add (lines[i]);
            EXPECT_EQ (performed, juce::StringArray ("perform " + juce::String (expected)))
                << "Alt+F is " << mappings->findCommandForKeyPress (juce::KeyPress ('f', juce::ModifierKeys::altModifier, 0)) << ", Alt+E "
                << mappings->findCommandForKeyPress (juce::KeyPress ('e', juce::ModifierKeys::altModifier, 0));
            EXPECT_FALSE (viewState().isMainMenuShowing.get()) << "the main menu opened";
            EXPECT_FALSE (viewState().isProjectSidebarEditPageShowing.get()) << "the edit page opened";

            if (c.key.getKeyCode() == juce::KeyPress::spaceKey)
            {
                EXPECT_NE (engine().isPlaying(), playing) << "Space did not start playback";
            }
            if (c.key.getKeyCode() == 'k')
            {
                EXPECT_NEAR (engine().tempo.get().getBpm(), tempo - 5.0, 1.0e-6) << "'k' did not lower the tempo";
            }
        }
    }
}

//==============================================================================
// ZamComp (zam-plugins) in the plug-in window, which holds the keyboard. Each button of the window but
// Close clicked, then Return pressed in the window (its peer, as the X server hands it over): no preset
// is saved or deleted, and no switch of the window, its presets or the mixer changes. While a question
// waits in the main window, Return after a click on Save answers the question and saves nothing.
TEST_F (KeysOfEveryWindowReachOnlyWhatIsShown, ReturnClicksNoButtonOfThePluginWindowKeyboard)
{
    const juce::File bundle ("/usr/lib/vst3/ZamComp.vst3");
    if (! bundle.exists())
        GTEST_SKIP() << bundle.getFullPathName() << " is not installed";
    const auto description = describePlugin (bundle);
    ASSERT_TRUE (description.name.isNotEmpty()) << "no plug-in in " << bundle.getFullPathName();
    engine().pluginState = velmora::Optional<Lirado::Model::PluginState> (Lirado::Model::PluginState (description, juce::MemoryBlock()));
    const auto loaded = app->getEngine().getPluginDescription();
    ASSERT_TRUE (loaded.has_value() && loaded->isDuplicateOf (description)) << "the engine does not host " << description.name;

    const juce::Component::SafePointer<Lirado::Views::PluginWindow> pluginWindow (openPluginWindow());
    ASSERT_NE (pluginWindow.getComponent(), nullptr) << "the plug-in window did not open";
    auto* presets = app->getController<Lirado::PluginController>();
    ASSERT_NE (presets, nullptr);

    const auto state = [&]
    {
        auto& settings = app->getModel().getSettings();
        auto& mixer = app->getModel().getMixer();
        const auto current = presets->getCurrentPresetId();
        return juce::StringArray { "user presets " + juce::String ((int) presets->getUserPresetEntries().size()),
                                   "current preset " + (current.hasValue() ? current.getValue().toString() : juce::String ("none")),
                                   "pinned " + juce::String ((int) settings.pluginWindowIsAlwaysOnTop.get()),
                                   "collapsed " + juce::String ((int) settings.isPluginWindowCollapsed.get()),
                                   "settings shown " + juce::String ((int) viewState().pluginWindowShowsSettings.get()),
                                   "live input " + juce::String ((int) mixer.liveInputEnable.get()),
                                   "plug-in on " + juce::String ((int) mixer.pluginEnable.get()) };
    };
    const auto pressReturn = [&]
    {
        pluginWindow->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey, {}, '\r'));
        pumpMessagesFor (200);
    };
    // The click, and the focus change it brings, once handled.
    const auto clickAndSettle = [&] (juce::Button& button)
    {
        click (button);
        pumpMessagesUntil ([&] { return ! button.hasKeyboardFocus (false); }, 1000);
        pumpMessagesFor (100);
    };

    auto& content = pluginWindow->getWindowContent();
    auto& toolbar = content.getToolbar();
    struct ButtonCase
    {
        const char* name;
        juce::Button& button;
    };
    // Save before Delete: Delete acts on the preset saved.
    const ButtonCase buttons[] {
        { "pin", content.getPinButton() },        { "input", toolbar.getInputButton() }, { "fx", toolbar.getFxButton() },
        { "setup", toolbar.getSetupButton() },    { "collapse", toolbar.getCollapseButton() },
        { "previous", toolbar.getPreviousButton() }, { "next", toolbar.getNextButton() },     { "save", toolbar.getSaveButton() },
        { "delete", toolbar.getDeleteButton() },
    };

    for (const auto& b : buttons)
    {
        SCOPED_TRACE (b.name);
        ASSERT_NE (pluginWindow.getComponent(), nullptr) << "the plug-in window closed";
        ASSERT_TRUE (bringToFrontWithFocus (*pluginWindow)) << "the plug-in window did not get the keyboard";
        ASSERT_TRUE (b.button.isShowing() && b.button.isEnabled()) << "the button cannot be clicked";
        clickAndSettle (b.button);
        const auto before = state();
        pressReturn();
        EXPECT_EQ (state(), before) << "Return clicked " << b.name << " again";
    }

    {
        SCOPED_TRACE ("a question waits in the main window");
        int answers = 0;
        ASSERT_TRUE (askTheResetQuestion (answers));
        ASSERT_TRUE (bringToFrontWithFocus (*pluginWindow)) << "the plug-in window did not get the keyboard";
        clickAndSettle (toolbar.getSaveButton());
        const auto before = state();
        pressReturn();
        EXPECT_EQ (answers, 1) << "Return in the plug-in window did not answer the question";
        EXPECT_EQ (state(), before) << "Return clicked Save again";
        if (auto* box = findNewest<Lirado::MessageOverlay>())
            box->getHideToken().hide (false, true);
    }
}

//==============================================================================
// Preferences > library location > a folder asks whether to move the library's content there as well;
// both of its answers switch the library. Escape leaves everything as it was: the library open in its
// folder, the song open as it was, the settings (in the program and in their file) unchanged, and no
// folder made. The box offers Cancel beside the two answers.
TEST_F (KeysOfEveryWindowReachOnlyWhatIsShown, EscapeLeavesTheLibraryWhereItIsKeyboard)
{
    auto* library = app->getController<Lirado::LibraryController>();
    ASSERT_NE (library, nullptr);
    ASSERT_TRUE (library->isLibraryOpen());
    auto& settings = app->getModel().getSettings();
    const auto folder = settings.libraryDirectory.get();
    const auto database = library->getLibrary().getFile();
    const auto settingsFile = Lirado::Model::Settings::getSettingsFile();
    const auto settingsBefore = settingsFile.loadFileAsString();
    const auto songBefore = SongState::of (*app);
    const auto loadStateBefore = app->getModel().getFile().getLoadState();
    const auto newFolder = root.getChildFile ("Another library");

    // As the preferences' library row does once a folder is chosen.
    library->changeLibraryDirectory (newFolder);
    const juce::Component::SafePointer<Lirado::MessageOverlay> box (waitForNewest<Lirado::MessageOverlay>());
    ASSERT_NE (box.getComponent(), nullptr) << "no question";
    EXPECT_EQ (box->getOptions().title, juce::translate ("labelChangeLibraryDirectoryTitle"));
    EXPECT_NE (findButtonWithText (*box, juce::translate ("labelCancel").toUpperCase(), true), nullptr) << "no Cancel beside the answers";
    saveWindow ("library-location-question");

    press ({ juce::KeyPress::escapeKey, 0, 0, "Escape" });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box == nullptr || ! box->isShowing(); }, 5000)) << "Escape did not answer the question";
    ASSERT_TRUE (waitForIdlePool());
    pumpMessagesFor (300);

    EXPECT_EQ (settings.libraryDirectory.get().getFullPathName(), folder.getFullPathName()) << "the library switched";
    EXPECT_TRUE (library->isLibraryOpen());
    EXPECT_EQ (library->getLibrary().getFile().getFullPathName(), database.getFullPathName());
    EXPECT_EQ (app->getModel().getFile().getLoadState(), loadStateBefore) << "the song closed";
    EXPECT_EQ (SongState::of (*app).differencesFrom (songBefore), juce::String());
    EXPECT_EQ (settingsFile.loadFileAsString(), settingsBefore) << "the settings file changed";
    EXPECT_FALSE (newFolder.exists()) << "the chosen folder was made";
}
} // namespace
} // namespace lirado::test
