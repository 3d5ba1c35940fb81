/*
 * Adapts the engine, the views and the overlays to the interface through which the plug-in window
 * controller reaches them. Window and setup page are made anew on request and handed to the
 * caller, while the editor stays the engine's and is only passed on. Load and remove notifications
 * both end in one stored callback, which does not say which of the two happened.
 */
#include "app/Views/PluginWindowParts.h"

#include "app/Application.h"
#include "app/Views/PluginWindow.h"
#include "engine/Engine.h"
#include "overlays/SelectPluginOverlay.h"

namespace velmora::Lirado
{
namespace
{
class ApplicationPluginWindowParts : public PluginWindowController::Parts,
                                     private Engine::Listener
{
public:
    explicit ApplicationPluginWindowParts (Application& applicationToUse) : application (applicationToUse) {}

    ~ApplicationPluginWindowParts() override
    {
        // The engine holds a plain pointer to this listener, so it must still exist here and be
        // told to drop it.
        if (watching)
            application.getEngine().removeListener (this);
    }

    std::unique_ptr<PluginWindowController::Window> createWindow() override
    {
        return std::make_unique<Views::PluginWindow> (application);
    }

    std::unique_ptr<juce::Component> createSetupPage (std::function<void()> onFinished) override
    {
        return std::make_unique<SelectPluginOverlay> (application, std::move (onFinished));
    }

    juce::Component::SafePointer<juce::Component> getPluginEditor() override { return application.getEngine().getPluginEditor(); }

    void deletePluginEditor() override { application.getEngine().deletePluginEditor(); }

    void watchPluginChanges (std::function<void()> onChange) override
    {
        onPluginChange = std::move (onChange);

        // A second call only swaps the callback; adding the listener is left to the first.
        if (! watching)
        {
            application.getEngine().addListener (this);
            watching = true;
        }
    }

private:
    void pluginLoaded() override { tell(); }
    void pluginUnloaded() override { tell(); }

    void tell()
    {
        if (onPluginChange)
            onPluginChange();
    }

    Application& application;
    std::function<void()> onPluginChange;
    bool watching = false;
};
} // namespace

std::unique_ptr<PluginWindowController::Parts> createPluginWindowParts (Application& application)
{
    return std::make_unique<ApplicationPluginWindowParts> (application);
}
} // namespace velmora::Lirado
