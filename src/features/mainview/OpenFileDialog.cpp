#include "features/mainview/OpenFileDialog.h"

namespace velmora::Lirado::Features::MainView
{
namespace
{
/** Ends the dialog's modal loop, unanswered, when the application is asked to quit or shuts down. */
class QuitWatcher : private velmora::ApplicationContext::Listener
{
public:
    QuitWatcher (velmora::ApplicationContext& applicationToWatch, juce::Component& dialogToClose)
        : application (applicationToWatch), dialog (dialogToClose)
    {
        application.addListener (this);
    }

    ~QuitWatcher() { application.removeListener (this); }

private:
    void applicationQuitRequested() override { close(); }
    void applicationShuttingDown() override { close(); }

    void close()
    {
        if (dialog.isCurrentlyModal (false))
            dialog.exitModalState (0);
    }

    velmora::ApplicationContext& application;
    juce::Component& dialog;
};

/** The browser's file name field, or null. */
juce::TextEditor* findFileNameField (juce::FileBrowserComponent& browser)
{
    for (auto* child : browser.getChildren())
        if (auto* field = dynamic_cast<juce::TextEditor*> (child); field != nullptr && ! field->isReadOnly())
            return field;

    return nullptr;
}

/** The keys that reach the dialog itself: of the application's key commands only quitting (Ctrl+Q)
    answers there, and none other reaches the window behind; a typed character that the file name
    field did not get (it came before the field had the focus) goes to the field. */
class DialogKeys : public juce::KeyListener
{
public:
    DialogKeys (juce::ApplicationCommandManager& commandManagerToUse, juce::TextEditor* fieldToUse)
        : commandManager (commandManagerToUse), field (fieldToUse)
    {
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        auto* mappings = commandManager.getKeyMappings();

        if (mappings != nullptr && mappings->findCommandForKeyPress (key) == juce::StandardApplicationCommandIDs::quit)
            return commandManager.invokeDirectly (juce::StandardApplicationCommandIDs::quit, false);

        const auto modifiers = key.getModifiers();

        if (field == nullptr || field->hasKeyboardFocus (false) || key.getTextCharacter() < ' ' || modifiers.isCtrlDown() || modifiers.isAltDown())
            return false;

        field->grabKeyboardFocus();
        return field->keyPressed (key);
    }

private:
    juce::ApplicationCommandManager& commandManager;
    juce::TextEditor* field;
};

/** Gives the file name field the keyboard focus once the dialog is on screen, so that a typed path
    stands there; Return on a path of an existing file opens that file at once, Escape closes the
    dialog unanswered. */
class FileNameFieldFocus : private juce::Timer
{
public:
    FileNameFieldFocus (juce::FileChooserDialogBox& dialogToUse, juce::FileBrowserComponent& browserToUse)
        : dialog (dialogToUse), browser (browserToUse), field (findFileNameField (browserToUse))
    {
        if (field == nullptr)
            return;

        // JUCE's own Return moves into the folder of a typed path and keeps only the name: it stays
        // for what is not an existing file (a folder, a name to look for).
        field->onReturnKey = [this, ownReturn = field->onReturnKey]
        {
            const auto typed = field->getText().trim().unquoted();
            const auto file = browser.getRoot().getChildFile (typed);

            if (typed.isNotEmpty() && file.existsAsFile())
            {
                browser.setRoot (file.getParentDirectory());
                field->setText (file.getFileName(), true);

                if (dialog.isCurrentlyModal (false))
                    dialog.exitModalState (1);

                return;
            }

            if (ownReturn)
                ownReturn();
        };

        // The field takes Escape for itself: it closes the dialog, as it does elsewhere in it.
        field->onEscapeKey = [this]
        {
            if (dialog.isCurrentlyModal (false))
                dialog.exitModalState (0);
        };

        startTimer (20);
    }

    ~FileNameFieldFocus() override { stopTimer(); }

private:
    void timerCallback() override
    {
        if (field->hasKeyboardFocus (false))
        {
            stopTimer();
            return;
        }

        if (field->isShowing() && dialog.getPeer() != nullptr && dialog.getPeer()->isFocused())
            field->grabKeyboardFocus();
    }

    juce::FileChooserDialogBox& dialog;
    juce::FileBrowserComponent& browser;
    juce::TextEditor* field;
};

std::optional<juce::File> chooseWithDesktopDialog (const juce::String& title, const juce::File& startFolder, const juce::String& patterns)
{
    juce::FileChooser chooser (title, startFolder, patterns, true, false, nullptr);

    if (! chooser.browseForFileToOpen())
        return std::nullopt;

    return chooser.getResult();
}
} // namespace

std::optional<juce::File> OpenFileDialog::choose (velmora::ApplicationContext& application, const juce::String& title,
                                                  const juce::File& startFolder, const juce::String& patterns, bool preferDesktopDialog)
{
    // The desktop's dialog runs as a program of its own: the main window keeps answering meanwhile.
    if (preferDesktopDialog && juce::FileChooser::isPlatformDialogAvailable())
        return chooseWithDesktopDialog (title, startFolder, patterns);

    juce::WildcardFileFilter filter (patterns, "*", title);
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, startFolder,
                                        &filter, nullptr);
    // Declared before the dialog, which holds it until it goes.
    DialogKeys keys (application.getCommandManager(), findFileNameField (browser));
    juce::FileChooserDialogBox dialog (title, {}, browser, false, browser.findColour (juce::AlertWindow::backgroundColourId), nullptr);

    // The dialog is modal and holds the keyboard focus: Ctrl+Q pressed there quits as in the main
    // window, while every other key stays with the dialog.
    dialog.addKeyListener (&keys);
    const QuitWatcher watcher (application, dialog);
    const FileNameFieldFocus focus (dialog, browser);

    const auto shown = dialog.show();
    dialog.removeKeyListener (&keys);

    if (! shown)
        return std::nullopt;

    const auto chosen = browser.getSelectedFile (0);

    if (chosen == juce::File())
        return std::nullopt;

    return chosen;
}
} // namespace velmora::Lirado::Features::MainView
