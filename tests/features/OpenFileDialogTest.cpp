// The open-file command's own dialog (the one used when no desktop dialog program is): the
// application's key commands reach it while it holds the focus, and a quit request closes it. Every
// other file dialog of the program (the exports' save dialogs, the preferences' folder and program
// choosers, the search for a moved song file) takes its keys the same way.
#include "UniqueTemporaryFolder.h"

#include "FileDialogUser.h"
#include "MessagePump.h"

#include "features/mainview/OpenFileDialog.h"
#include "kit/FileDialog.h"
#include "model/Model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace
{
using lirado::test::FileDialogUser;
using velmora::Lirado::Features::MainView::OpenFileDialog;

/** An application with listeners and the quit command on Ctrl+Q, as the real one has: performing
    quit tells the listeners that a quit was asked for. */
class QuittingContext : public velmora::ApplicationContext,
                        private juce::ApplicationCommandTarget
{
public:
    QuittingContext()
    {
        commandManager.registerAllCommandsForTarget (this);
        commandManager.setFirstCommandTarget (this);
    }

    ~QuittingContext() override { commandManager.setFirstCommandTarget (nullptr); }

    void addListener (Listener* listener) override { listeners.push_back (listener); }
    void removeListener (Listener* listener) override { listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end()); }
    juce::Component& getMainWindowComponent() override { return mainWindow; }
    velmora::Lirado::Model::Model& getModel() override { return model; }
    juce::ApplicationCommandManager& getCommandManager() override { return commandManager; }

    int quits = 0;

private:
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.add (juce::StandardApplicationCommandIDs::quit); }

    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Quit", "Quits the application", "Application", 0);
        info.addDefaultKeypress ('q', juce::ModifierKeys::commandModifier);
    }

    bool perform (const InvocationInfo&) override
    {
        ++quits;
        for (auto* listener : std::vector<Listener*> (listeners))
            listener->applicationQuitRequested();
        return true;
    }

    juce::UndoManager undoManager;
    velmora::Lirado::Model::Model model { &undoManager };
    juce::ApplicationCommandManager commandManager;
    juce::Component mainWindow;
    std::vector<Listener*> listeners;
};

/** Runs inside the dialog's modal loop: once the dialog is up, presses `key` on its window (through
    the window's peer, as a key from the X server arrives); gives up and closes the dialog itself
    when it is still up `boundMs` after the press. */
struct KeyPresser : juce::Timer
{
    explicit KeyPresser (juce::KeyPress keyToPress) : key (keyToPress) { startTimer (20); }
    ~KeyPresser() override { stopTimer(); }

    void timerCallback() override
    {
        auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());

        if (dialog == nullptr || dialog->getPeer() == nullptr)
            return;

        if (! pressed)
        {
            pressed = true;
            pressedAtMs = juce::Time::getMillisecondCounter();
            dialog->getPeer()->handleKeyPress (key);
        }
        else if (juce::Time::getMillisecondCounter() - pressedAtMs > boundMs)
        {
            gaveUp = true;
            dialog->exitModalState (0);
        }
    }

    static constexpr juce::uint32 boundMs = 10000;
    const juce::KeyPress key;
    bool pressed = false;
    bool gaveUp = false;
    juce::uint32 pressedAtMs = 0;
};
} // namespace

TEST (OpenFileDialog, CtrlQPressedInTheDialogQuitsAndTheQuitRequestClosesIt)
{
    QuittingContext context;
    const auto folder = lirado::test::createUniqueTemporaryFolder ("lirado-open-dialog");
    ASSERT_TRUE (folder.getChildFile ("song.wav").create());

    KeyPresser presser (juce::KeyPress ('q', juce::ModifierKeys::ctrlModifier, 0));
    const auto chosen = OpenFileDialog::choose (context, "Open a song", folder, "*.wav;*.Lirado", false);

    EXPECT_TRUE (presser.pressed);
    EXPECT_FALSE (presser.gaveUp) << "the dialog was still up after Ctrl+Q";
    EXPECT_EQ (context.quits, 1);
    EXPECT_FALSE (chosen.has_value()) << "a dialog closed by a quit chose nothing";
    folder.deleteRecursively();
}

// Every kind of the program's file dialogs, shown as its callers show it (waiting, or launched and
// answered later): what is typed before any click stands in the file field, Escape from the file field
// closes the dialog unanswered, and Ctrl+Q quits and closes it unanswered.
TEST (FileDialogKeys, EveryDialogTakesItsOwnKeysKeyboard)
{
    using velmora::FileDialog;
    QuittingContext context;
    const auto folder = lirado::test::createUniqueTemporaryFolder ("lirado-file-dialogs");
    ASSERT_TRUE (folder.getChildFile ("song.wav").create());
    ASSERT_TRUE (folder.getChildFile ("library").createDirectory());

    struct Case
    {
        const char* name;
        FileDialog::Kind kind;
        bool launched;
        juce::File start;
        const char* patterns;
    };
    const Case cases[] {
        { "open (Ctrl+O, the preferences' program choosers)", FileDialog::Kind::openFile, false, folder, "*.wav" },
        { "save (every export)", FileDialog::Kind::saveFile, false, folder.getChildFile ("song bars 1 to 4.wav"), "*.wav" },
        { "folder (library folder, plug-in folders)", FileDialog::Kind::chooseFolder, false, folder, "" },
        { "launched open (a moved song file)", FileDialog::Kind::openFile, true, folder, "*.wav" },
    };
    const std::pair<FileDialogUser::Action, const char*> actions[] {
        { FileDialogUser::Action::type, "typing" },
        { FileDialogUser::Action::escapeFromTheField, "Escape" },
        { FileDialogUser::Action::quit, "Ctrl+Q" },
    };

    for (const auto& c : cases)
    {
        for (const auto& [action, actionName] : actions)
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + actionName);
            FileDialog::Request request;
            request.kind = c.kind;
            request.title = c.name;
            request.start = c.start;
            request.patterns = c.patterns;
            request.preferDesktopDialog = false;

            const auto quits = context.quits;
            FileDialogUser user (action, "take-2");
            std::optional<juce::File> chosen;

            if (c.launched)
            {
                bool closed = false;
                const auto dialog = FileDialog::launch (context, request, [&] (std::optional<juce::File> choice) {
                    closed = true;
                    chosen = choice;
                });
                EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return closed; }, 30000)) << "the dialog never closed";
            }
            else
            {
                chosen = FileDialog::choose (context, request);
            }

            ASSERT_TRUE (user.shown) << "no dialog";
            EXPECT_FALSE (user.gaveUp) << (action == FileDialogUser::Action::type ? "the dialog's window never had the keyboard" : "the dialog stayed open");
            EXPECT_FALSE (chosen.has_value()) << chosen->getFullPathName();

            if (action == FileDialogUser::Action::type)
                EXPECT_EQ (user.fieldText, "take-2");
            else if (action == FileDialogUser::Action::escapeFromTheField)
                EXPECT_TRUE (user.pressed) << "the file field never had the focus";
            else
                EXPECT_EQ (context.quits, quits + 1);
        }
    }

    folder.deleteRecursively();
}
