/*
 * Keeps a window and its content in step with three model properties. Property changes arrive in
 * modelPropertyChanged, where updateWindow creates or closes the window and updateContent puts
 * either the setup page or the plug-in's editor into it. The setup page reports back through
 * setupFinished, which only writes properties, so its result takes the same path as any other
 * change. Throughout, the window lets go of a component before that component is deleted.
 */
#include "controllers/PluginWindowController.h"

#include "model/Model.h"
#include "model/ModelPropertyListener.h"

namespace velmora::Lirado
{
class PluginWindowController::Impl : public velmora::ApplicationContext::Listener,
                                     public velmora::ModelPropertyListener
{
public:
    Impl (ControllerHost& hostToUse, std::unique_ptr<Parts> partsToUse)
        : host (hostToUse),
          model (hostToUse.getModel()),
          parts (std::move (partsToUse))
    {
        jassert (parts != nullptr);
        host.addListener (this);
    }

    // closeWindow still uses parts, so it has to run here, before the members are destroyed.
    ~Impl() override
    {
        host.removeListener (this);
        closeWindow();
    }

    // Listening starts only here, so a property change before initialisation reaches no handler.
    void applicationInitialised() override
    {
        listenTo (viewState().isPluginWindowShown, viewState().pluginWindowShowsSettings, model.getSettings().isPluginWindowCollapsed);
        parts->watchPluginChanges ([this] { pluginChanged(); });
    }

    void applicationQuitRequested() override { closeWindow(); }

    void modelPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        if (property == viewState().isPluginWindowShown)
            updateWindow();
        else if (property == model.getSettings().isPluginWindowCollapsed)
        {
            // With no window the change needs no action: updateWindow reads the setting when it
            // creates the next one.
            if (window != nullptr)
                window->setCollapsed (model.getSettings().isPluginWindowCollapsed.get());
        }
        else if (property == viewState().pluginWindowShowsSettings)
            updateContent();
    }

    /** An empty description stands for "no plug-in". */
    bool isPluginChosen()
    {
        const auto stored = model.getFile().engineState.pluginState.get();

        if (! stored.hasValue())
            return false;

        return ! Model::PluginState::isEmpty (stored.getValue().getPluginDescription());
    }

    void updateWindow()
    {
        if (! viewState().isPluginWindowShown.get())
        {
            closeWindow();
            return;
        }

        // May already run updateContent on a window that exists now.
        viewState().pluginWindowShowsSettings = ! isPluginChosen();

        window.reset();
        window = parts->createWindow();
        window->setCollapsed (model.getSettings().isPluginWindowCollapsed.get());
        // Called whether or not the write above changed the property, because the new window has
        // no content yet.
        updateContent();

        auto& component = window->getComponent();
        component.setVisible (true);
        // Centring depends on the component's size, so it follows the content.
        component.setCentrePosition (host.getMainWindowComponent().getScreenBounds().getCentre());
    }

    void updateContent()
    {
        if (window == nullptr)
            return;

        if (viewState().pluginWindowShowsSettings.get())
        {
            // The new page stays in a local until the window shows it. Only then does the
            // assignment delete a previous page, and only then is the editor deleted, so the
            // window is never left pointing at either.
            auto page = parts->createSetupPage ([this] { setupFinished(); });
            window->setContent (page.get());
            setupPage = std::move (page);
            parts->deletePluginEditor();
            // The setup page is never hidden by a collapsed window. A reaction, not a gesture: it stays
            // out of the undo history.
            model.getSettings().isPluginWindowCollapsed = false;
        }
        else
        {
            window->setContent (parts->getPluginEditor().getComponent());
            setupPage.reset();
        }
    }

    void setupFinished()
    {
        // Finishing with a plug-in chosen switches to its editor; finishing without one closes the
        // window. Either write may delete the page that made this call, so nothing here may touch
        // the page afterwards.
        if (isPluginChosen())
            viewState().pluginWindowShowsSettings = false;
        else
            viewState().isPluginWindowShown = false;
    }

    void closeWindow()
    {
        // The window goes first because it may still show the editor or the page.
        window.reset();
        parts->deletePluginEditor();
        setupPage.reset();
    }

    /** The engine deletes the editor when it removes a plug-in: a window showing the editor shows the
        new plug-in's editor, or none, rather than staying blank at the old size. */
    void pluginChanged()
    {
        // While the setup page is up there is no editor to refresh, and updateContent would
        // replace the page the user is working in with a new one.
        if (window != nullptr && ! viewState().pluginWindowShowsSettings.get())
            updateContent();
    }

    Model::ViewState& viewState() { return model.getFile().viewState; }

    ControllerHost& host;
    Model::Model& model;
    std::unique_ptr<Parts> parts;
    std::unique_ptr<Window> window;
    std::unique_ptr<juce::Component> setupPage;
};

PluginWindowController::PluginWindowController (ControllerHost& host, std::unique_ptr<Parts> parts)
    : ControllerBase (host),
      impl (std::make_unique<Impl> (host, std::move (parts)))
{
}

PluginWindowController::~PluginWindowController() = default;

// The pointer is not owned and does not outlast the window, which updateWindow replaces each time
// it opens one.
PluginWindowController::Window* PluginWindowController::getWindow() const noexcept { return impl->window.get(); }

juce::Component* PluginWindowController::getSetupPage() const noexcept { return impl->setupPage.get(); }
} // namespace velmora::Lirado
