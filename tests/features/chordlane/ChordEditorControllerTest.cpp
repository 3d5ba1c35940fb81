// The chord editor driven through the real chord-edit controller (with the real edit and synth
// controllers) on the test song: the model's chords after an edit, an insert and undo.
#include "MessagePump.h"
#include "TestSong.h"
#include "controllers/ChordEditController.h"
#include "controllers/ControllerEngine.h"
#include "controllers/ControllerHost.h"
#include "controllers/EditController.h"
#include "controllers/SynthController.h"
#include "features/chordlane/ChordEditControllerAdapter.h"
#include "features/chordlane/ChordEditor.h"
#include "appearance/ColourScheme.h"
#include "appearance/Icons.h"
#include "appearance/RobotoTypefaceLookAndFeel.h"
#include "kit/EnglishTranslations.h"
#include "model/ChordText.h"

#include <gtest/gtest.h>

namespace
{
namespace Lirado = velmora::Lirado;
namespace Model = velmora::Lirado::Model;
namespace MT = velmora::MusicTheory;
namespace CE = velmora::Lirado::Features::MainView::ChordEditor;
using RT = juce::RelativeTime;

/** The application as the controllers and the editor see it: the test song, a 1920 x 1080 main
    window, the shared undo history and the three controllers the chord editor needs. */
class Host : public Lirado::ControllerHost
{
public:
    Host() : lookAndFeel (true)
    {
        // The icons and colours are chosen before any controller or editor exists.
        Lirado::Appearance::selectIconSet (false);
        Lirado::Appearance::applyColourScheme (0, lookAndFeel);
        lirado::test::openTestSong (model);
        // Opening the song may leave steps in the shared history. Clearing it means that an undo
        // in a test can reach only what happened after this point.
        undo.clearUndoHistory();
    }

    ~Host() override
    {
        // Running jobs are told to stop and are waited for, up to 10 s, before the controllers go.
        // The controllers are deleted here by hand because the engine, the window and the format
        // managers are declared after them and would otherwise be destroyed first.
        pool.removeAllJobs (true, 10000);
        controllers.clear();
        // Makes sure that the default look and feel no longer refers to this host's member, which
        // is about to be destroyed.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    Model::Model& getModel() override { return model; }
    juce::ThreadPool& getThreadPool() override { return pool; }
    juce::OwnedArray<Lirado::ControllerBase>& getControllers() override { return controllers; }
    juce::AudioFormatManager& getAudioFormatManager() override { return formats; }
    juce::AudioFormatManager& getReaderFormatManager() override { return formats; }
    void addListener (Listener*) override {}
    void removeListener (Listener*) override {}
    juce::Component& getMainWindowComponent() override { return mainWindow; }
    juce::ApplicationCommandManager& getCommandManager() override { return commands; }
    void showMessage (const juce::String&, const juce::String&, const juce::String&) override {}
    // The callback is dropped without being called, so whatever waits for an answer does not go
    // on.
    void showQuestion (const juce::String&, const juce::String&, velmora::Function<void (bool)>, const juce::String&, const juce::String&) override {}
    void showWarning (const juce::String&, const juce::String&) override {}
    void showWarningQuestion (const juce::String&, const juce::String&, velmora::Function<void (bool)>, const juce::String&,
                              const juce::String&) override {}
    void showErrorMessage (const juce::String&) override {}
    juce::UndoManager& getUndoManager() override { return undo; }
    Lirado::ControllerEngine& getControllerEngine() override { return engine; }

    // Stands in for the audio side: position changes are ignored and the device manager is merely
    // default-constructed.
    struct SilentEngine : Lirado::ControllerEngine
    {
        void setPosition (RT) override {}
        juce::AudioDeviceManager& getDeviceManager() override { return devices; }
        juce::AudioDeviceManager devices;
    };

    // The declaration order is also the lifetime order. The look and feel outlives the window that
    // is declared further down, and the undo manager comes before the model, which is given its
    // address.
    velmora::RobotoTypefaceLookAndFeel lookAndFeel;
    juce::UndoManager undo;
    Model::Model model { &undo };
    // With one thread the jobs run one after the other.
    juce::ThreadPool pool { 1 };
    juce::OwnedArray<Lirado::ControllerBase> controllers;
    juce::AudioFormatManager formats;
    juce::Component mainWindow;
    juce::ApplicationCommandManager commands;
    SilentEngine engine;
};

struct ChordEditorWithController : ::testing::Test
{
    ChordEditorWithController()
    {
        Lirado::installEnglishTranslations();
        host.model.getSettings().autoPrelistenWhileChordEditing = false;
        // The array owns the controllers. The pointer kept for the chord controller only borrows,
        // and stays valid until the host clears the array.
        host.controllers.add (new Lirado::EditController (host));
        host.controllers.add (new Lirado::SynthController (host));
        controller = new Lirado::ChordEditController (host);
        host.controllers.add (controller);
        adapter = std::make_unique<CE::ChordEditControllerAdapter> (*controller);

        auto& window = host.mainWindow;
        window.setBounds (0, 0, 1920, 1080);
        // A component counts as showing only once it is on the desktop and visible. The wait is
        // limited to 2 s and its result is not checked here.
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        lirado::test::pumpMessagesUntil ([&window] { return window.isShowing(); }, 2000);
    }

    ~ChordEditorWithController() override
    {
        // Takes things down from the outside in: the overlay uses the adapter and the adapter
        // refers to the controller. The host is declared first and is thus destroyed last, so the
        // controller is still alive here.
        token.hide (false, true);
        controller->stopEditing();
        adapter.reset();
        host.mainWindow.removeFromDesktop();
    }

    Model::File& file() { return host.model.getFile(); }

    /** The chords as "time:text", earliest first. */
    juce::String describeChords()
    {
        // One string for the whole list lets a single comparison notice a changed time, a changed
        // chord, or one too many or too few.
        juce::StringArray texts;
        for (auto* chord : file().analysis.chords)
            texts.add (juce::String (chord->timestamp.get().inSeconds()) + ":"
                       + velmora::getChordText (chord->chord.get(), velmora::shortChordText));
        return texts.joinIntoString (" ");
    }

    CE::Editor& openEditor()
    {
        // The controller must already be editing or creating a chord, as both tests arrange. No
        // lane exists here, so fixed rectangles stand for it: a 64 x 32 box inside a band 44 px
        // high at y = 500.
        CE::EditorOptions options;
        options.getChordBounds = [] { return juce::Rectangle<int> (600, 500, 64, 32); };
        options.getChordLaneBounds = [] { return juce::Rectangle<int> (0, 500, 1920, 44); };
        options.keepOverlay = [] (const velmora::OverlayPlacer::HideToken&) {};
        // The token is kept in the fixture so that the destructor can hide the overlay. The
        // returned editor belongs to that overlay and must not be used after it has gone.
        token = CE::show (host, *adapter, options);
        auto* overlay = dynamic_cast<CE::Overlay*> (token.getOverlay());
        if (overlay == nullptr)
            throw std::runtime_error ("no overlay");
        return overlay->getEditor();
    }

    /** Opens the selector and clicks the root `root`, then the type `type`. */
    static void choose (CE::Editor& editor, const juce::String& root, const juce::String& type)
    {
        // triggerClick only posts the click, so this waits for it. JUCE calls onClick after the
        // button's listeners, so once the flag is set the editor has handled the click. The
        // callback refers to a local variable and is therefore removed before returning.
        const auto clickOn = [] (juce::Button& button) {
            bool clicked = false;
            button.onClick = [&clicked] { clicked = true; };
            button.triggerClick();
            lirado::test::pumpMessagesUntil ([&clicked] { return clicked; }, 2000);
            button.onClick = nullptr;
        };

        // A selector that is already open is left as it is, so the function can be called
        // repeatedly on one editor.
        if (! editor.getSelector().isVisible())
        {
            editor.getSelectorButton().triggerClick();
            lirado::test::pumpMessagesUntil ([&editor] { return editor.getSelector().isVisible(); }, 2000);
        }

        auto& selector = editor.getSelector();
        for (auto& button : selector.getRootButtons())
            if (button->getButtonText() == root)
                clickOn (*button);
        // Both groups are searched by text. A text that matches nothing clicks nothing and raises
        // no error here; the caller's checks on the chord have to notice it.
        for (auto* buttons : { &selector.getTriadButtons(), &selector.getExtendedButtons() })
            for (auto& button : *buttons)
                if (button->getButtonText() == type)
                    clickOn (*button);
    }

    Host host;
    Lirado::ChordEditController* controller = nullptr;
    std::unique_ptr<CE::ChordEditControllerAdapter> adapter;
    velmora::OverlayPlacer::HideToken token;
};

TEST_F (ChordEditorWithController, ChoosingARootAndTypeChangesTheModelAndUndoRestoresIt)
{
    // The text of the whole song is kept as well as that of the one chord, so the undo checks also
    // notice changes to other chords.
    const auto before = describeChords();
    auto* chord = file().analysis.chords[1];
    const auto time = juce::String (chord->timestamp.get().inSeconds());
    const auto opening = velmora::getChordText (chord->chord.get(), velmora::shortChordText);
    const MT::Chord bbMin7 (MT::PitchClass::BFlat, MT::ChordType::minorSeventh);

    controller->editChord (*chord);
    auto& editor = openEditor();
    choose (editor, "Bb", "min7");
    EXPECT_EQ (chord->chord.get(), bbMin7);
    EXPECT_EQ (editor.getSelectorButton().getButtonText(), "Bb min7");

    // The editor's Undo takes the choice back.
    editor.flushUndoRefresh();
    ASSERT_TRUE (editor.getUndoButton().isVisible());
    // Calling the listener method directly handles the click before the next line, with no message
    // loop turn.
    editor.buttonClicked (&editor.getUndoButton());
    EXPECT_EQ (velmora::getChordText (chord->chord.get(), velmora::shortChordText), opening);
    EXPECT_EQ (describeChords(), before);

    // Chosen again and closed: one step of the shared history restores the song.
    choose (editor, "Bb", "min7");
    editor.buttonClicked (&editor.getCloseButton());
    EXPECT_FALSE (controller->isEditing());
    EXPECT_TRUE (describeChords().contains (time + ":" + velmora::getChordText (bbMin7, velmora::shortChordText)));
    // Root and type were two clicks, yet a single undo must take back both.
    ASSERT_TRUE (host.undo.undo());
    EXPECT_EQ (describeChords(), before);
}

TEST_F (ChordEditorWithController, CreateInsertsTheChosenChordAndUndoRemovesIt)
{
    const auto before = describeChords();
    const auto count = file().analysis.chords.size();
    // Half the sum of the two times is their midpoint, so the new chord must sort in as index 2,
    // between its neighbours.
    const auto time = RT ((file().analysis.chords[1]->timestamp.get() + file().analysis.chords[2]->timestamp.get()).inSeconds() * 0.5);

    controller->createChord (MT::Chord (MT::PitchClass::C, MT::ChordType::major), time);
    auto& editor = openEditor();
    EXPECT_TRUE (editor.getCreateButton().isVisible());
    // The editor starts from C major and Eb major is chosen, so the check after Create tells the
    // choice from the proposal.
    choose (editor, "Eb", "maj");
    EXPECT_EQ (describeChords(), before) << "nothing is written before Create";

    editor.buttonClicked (&editor.getCreateButton());
    EXPECT_FALSE (controller->isEditing());
    ASSERT_EQ (file().analysis.chords.size(), count + 1);
    EXPECT_EQ (file().analysis.chords[2]->timestamp.get(), time);
    EXPECT_EQ (file().analysis.chords[2]->chord.get(), MT::Chord (MT::PitchClass::EFlat, MT::ChordType::major));

    // The insertion has to be a single step: after one undo the list is the same as before the
    // editor was opened.
    ASSERT_TRUE (host.undo.undo());
    EXPECT_EQ (describeChords(), before);
}
} // namespace
