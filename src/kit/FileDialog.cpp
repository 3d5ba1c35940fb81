#include "kit/FileDialog.h"

namespace velmora
{
namespace
{
/** Ends the dialog's modal state, unanswered, when the application is asked to quit or shuts down. */
class QuitWatcher : private ApplicationContext::Listener
{
public:
    QuitWatcher (ApplicationContext& applicationToWatch, juce::Component& dialogToClose)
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

    ApplicationContext& application;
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

/** The keys that reach the dialog's window itself: of the application's key commands only quitting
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

/** Gives the file name field the keyboard focus once the dialog's window has it, so that a typed
    name or path stands there. Escape in the field closes the dialog unanswered, as it does elsewhere
    in it; in an open dialog, Return on the path of an existing file opens that file at once. */
class FileNameFieldFocus : private juce::Timer
{
public:
    FileNameFieldFocus (juce::FileChooserDialogBox& dialogToUse, juce::FileBrowserComponent& browserToUse, juce::TextEditor* fieldToUse,
                        bool opensFiles)
        : dialog (dialogToUse), browser (browserToUse), field (fieldToUse)
    {
        if (field == nullptr)
            return;

        // JUCE's own Return moves into the folder of a typed path and keeps only the name: it stays
        // for what is not an existing file, and in the save and folder dialogs.
        if (opensFiles)
        {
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
        }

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

int browserFlags (FileDialog::Kind kind)
{
    using Browser = juce::FileBrowserComponent;

    switch (kind)
    {
        case FileDialog::Kind::saveFile: return Browser::saveMode | Browser::canSelectFiles | Browser::warnAboutOverwriting;
        case FileDialog::Kind::chooseFolder: return Browser::openMode | Browser::canSelectDirectories;
        case FileDialog::Kind::openFile: break;
    }

    return Browser::openMode | Browser::canSelectFiles;
}

juce::String filePatterns (const FileDialog::Request& request)
{
    if (request.kind == FileDialog::Kind::chooseFolder)
        return {};

    return request.patterns.isEmpty() ? juce::String ("*") : request.patterns;
}

/** The dialog in JUCE's own file browser. */
class OwnDialog : public FileDialog
{
public:
    OwnDialog (ApplicationContext& application, const FileDialog::Request& request)
        : filter (filePatterns (request), request.kind == Kind::chooseFolder ? "*" : "", request.title),
          browser (browserFlags (request.kind), request.start, &filter, nullptr),
          keys (application.getCommandManager(), findFileNameField (browser)),
          dialog (request.title, {}, browser, request.kind == Kind::saveFile, browser.findColour (juce::AlertWindow::backgroundColourId), nullptr),
          watcher (application, dialog),
          focus (dialog, browser, findFileNameField (browser), request.kind == Kind::openFile)
    {
        dialog.addKeyListener (&keys);
    }

    ~OwnDialog() override
    {
        dialog.removeKeyListener (&keys);

        // Without an answer: the callback goes with this object.
        onClosed = nullptr;

        if (dialog.isCurrentlyModal (false))
            dialog.exitModalState (0);
    }

    std::optional<juce::File> runModally()
    {
        return choiceOf (dialog.show());
    }

    void launch (std::function<void (std::optional<juce::File>)> onClosedToCall)
    {
        onClosed = std::move (onClosedToCall);
        dialog.centreWithDefaultSize (nullptr);
        dialog.enterModalState (true, juce::ModalCallbackFunction::create ([safeThis = juce::WeakReference<OwnDialog> (this)] (int result)
                                                                           {
                                                                               if (safeThis == nullptr)
                                                                                   return;

                                                                               safeThis->dialog.setVisible (false);

                                                                               if (auto call = std::exchange (safeThis->onClosed, nullptr))
                                                                                   call (safeThis->choiceOf (result != 0));
                                                                           }),
                                false);
    }

private:
    std::optional<juce::File> choiceOf (bool confirmed) const
    {
        if (! confirmed)
            return std::nullopt;

        const auto chosen = browser.getSelectedFile (0);

        if (chosen == juce::File())
            return std::nullopt;

        return chosen;
    }

    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
    // Before the dialog, which holds it until it goes.
    DialogKeys keys;
    juce::FileChooserDialogBox dialog;
    QuitWatcher watcher;
    FileNameFieldFocus focus;
    std::function<void (std::optional<juce::File>)> onClosed;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OwnDialog)
};

/** The desktop's dialog program: it runs as a program of its own, so its keys never reach this one. */
class DesktopDialog : public FileDialog
{
public:
    explicit DesktopDialog (const FileDialog::Request& request)
        : kind (request.kind),
          chooser (request.title, request.start, filePatterns (request), true, false, nullptr)
    {
    }

    std::optional<juce::File> runModally()
    {
        bool confirmed = false;

        switch (kind)
        {
            case Kind::openFile: confirmed = chooser.browseForFileToOpen(); break;
            case Kind::saveFile: confirmed = chooser.browseForFileToSave (true); break;
            case Kind::chooseFolder: confirmed = chooser.browseForDirectory(); break;
        }

        if (! confirmed || chooser.getResult() == juce::File())
            return std::nullopt;

        return chooser.getResult();
    }

    void launch (std::function<void (std::optional<juce::File>)> onClosed)
    {
        chooser.launchAsync (browserFlags (kind), [onClosed = std::move (onClosed)] (const juce::FileChooser& finished)
                             {
                                 const auto chosen = finished.getResult();
                                 onClosed (chosen == juce::File() ? std::nullopt : std::optional<juce::File> (chosen));
                             });
    }

private:
    Kind kind;
    juce::FileChooser chooser;
};

bool usesDesktopDialog (const FileDialog::Request& request)
{
    return request.preferDesktopDialog && juce::FileChooser::isPlatformDialogAvailable();
}
} // namespace

std::optional<juce::File> FileDialog::choose (ApplicationContext& application, const Request& request)
{
    if (usesDesktopDialog (request))
        return DesktopDialog (request).runModally();

    return OwnDialog (application, request).runModally();
}

std::unique_ptr<FileDialog> FileDialog::launch (ApplicationContext& application, const Request& request,
                                                std::function<void (std::optional<juce::File>)> onClosed)
{
    if (usesDesktopDialog (request))
    {
        auto dialog = std::make_unique<DesktopDialog> (request);
        dialog->launch (std::move (onClosed));
        return dialog;
    }

    auto dialog = std::make_unique<OwnDialog> (application, request);
    dialog->launch (std::move (onClosed));
    return dialog;
}
} // namespace velmora
