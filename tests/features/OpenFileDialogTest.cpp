// The open-file command's own dialog (the one used when no desktop dialog program is): the
// application's key commands reach it while it holds the focus, and a quit request closes it. Every
// other file dialog of the program (the exports' save dialogs, the preferences' folder and program
// choosers, the search for a moved song file) takes its keys the same way.
#include "UniqueTemporaryFolder.h"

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

/** Acts in the dialog from inside its modal state, as a user at the keyboard, through the dialog
    window's peer: types `text` as soon as the window has the keyboard (no click), or puts the focus
    into the file field (as a click does) and presses Escape, or presses Ctrl+Q. Gives up (and closes
    the dialog itself) when a step has not come about 10 s after the dialog showed or the keys went. */
class DialogUser : private juce::Timer
{
public:
    enum class Action
    {
        type,
        escapeFromTheField,
        quit
    };

    DialogUser (Action actionToTake, juce::String textToType) : action (actionToTake), text (std::move (textToType)) { startTimer (20); }
    ~DialogUser() override { stopTimer(); }

    bool shown = false, pressed = false, gaveUp = false;
    juce::String fieldText;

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
        auto* field = dialog != nullptr && dialog->isShowing() && dialog->getPeer() != nullptr ? findField (*dialog) : nullptr;
        if (field == nullptr)
            return;

        const auto now = juce::Time::getMillisecondCounter();
        if (! shown)
        {
            shown = true;
            since = now;
        }

        if (now - since > 10000)
        {
            gaveUp = true;
            dialog->exitModalState (0);
            return;
        }

        if (pressed)
            return;

        auto* peer = dialog->getPeer();
        switch (action)
        {
            case Action::type:
                if (! peer->isFocused())
                    return;
                for (auto character : text)
                    peer->handleKeyPress (juce::KeyPress ((int) character, juce::ModifierKeys(), character));
                fieldText = field->getText();
                pressed = true;
                dialog->exitModalState (0);
                return;

            case Action::escapeFromTheField:
                if (! field->hasKeyboardFocus (false))
                {
                    field->grabKeyboardFocus();
                    return;
                }
                peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
                break;

            case Action::quit:
                peer->handleKeyPress (juce::KeyPress ('q', juce::ModifierKeys::ctrlModifier, 0));
                break;
        }

        pressed = true;
        since = now;
    }

    const Action action;
    const juce::String text;
    juce::uint32 since = 0;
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
    const std::pair<DialogUser::Action, const char*> actions[] {
        { DialogUser::Action::type, "typing" },
        { DialogUser::Action::escapeFromTheField, "Escape" },
        { DialogUser::Action::quit, "Ctrl+Q" },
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
            DialogUser user (action, "take-2");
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
            EXPECT_FALSE (user.gaveUp) << (action == DialogUser::Action::type ? "the dialog's window never had the keyboard" : "the dialog stayed open");
            EXPECT_FALSE (chosen.has_value()) << chosen->getFullPathName();

            if (action == DialogUser::Action::type)
                EXPECT_EQ (user.fieldText, "take-2");
            else if (action == DialogUser::Action::escapeFromTheField)
                EXPECT_TRUE (user.pressed) << "the file field never had the focus";
            else
                EXPECT_EQ (context.quits, quits + 1);
        }
    }

    folder.deleteRecursively();
}
