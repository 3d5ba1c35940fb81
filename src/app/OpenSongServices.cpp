// What the file controller and the project packages need of the application: the loading and progress
// overlays, the live-input plug-in's state and the demo project of a replaced library.
#include "app/Application.h"

#include "app/DemoProjectInstall.h"
#include "app/StartupSequence.h"

#include "controllers/FileController.h"
#include "plugins/PluginController.h"
#include "overlays/LoadingOverlay.h"
#include "overlays/ProgressOverlay.h"

namespace velmora::Lirado
{
void Application::showLoadingOverlay()
{
    LoadingOverlay::show (*this, [this]
                          {
                              if (auto* files = getController<FileController>())
                                  files->cancelLoading();
                          });
}

velmora::OverlayPlacer::HideToken Application::showProgressOverlay (const juce::String& text)
{
    return ProgressOverlay::show (*this, text);
}

void Application::storeLiveInputPluginState()
{
    if (auto* plugins = getController<PluginController>())
        plugins->storePluginStateInModel();
}

void Application::loadDemoProjectIntoLibrary()
{
    // The import waits on the message thread between its steps, so it runs on the pool.
    getThreadPool().addJob ([this]
                            {
                                installDemoProject (true);
                                loadDemoProject (*this);
                            });
}
} // namespace velmora::Lirado
