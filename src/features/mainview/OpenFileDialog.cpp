#include "features/mainview/OpenFileDialog.h"

#include "features/CommandUtils.h"

#include <optional>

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

    // Declared before the dialog, which holds it until it goes.
    std::optional<CommandUtils::CommandKeyListener> keys;
    juce::WildcardFileFilter filter (patterns, "*", title);
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, startFolder,
                                        &filter, nullptr);
    juce::FileChooserDialogBox dialog (title, {}, browser, false, browser.findColour (juce::AlertWindow::backgroundColourId), nullptr);

    // The dialog is modal and holds the keyboard focus: without the application's key mappings a
    // key command pressed there (Ctrl+Q above all) would reach nothing.
    if (auto* mappings = application.getCommandManager().getKeyMappings())
        dialog.addKeyListener (&keys.emplace (*mappings));
    const QuitWatcher watcher (application, dialog);

    if (! dialog.show())
        return std::nullopt;

    const auto chosen = browser.getSelectedFile (0);

    if (chosen == juce::File())
        return std::nullopt;

    return chosen;
}
} // namespace velmora::Lirado::Features::MainView
