// What the file controller and the project packages need of the application: the loading and progress
// overlays and the live-input plug-in's state.
#include "app/Application.h"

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

void Application::setProgressOverlayText (const velmora::OverlayPlacer::HideToken& token, const juce::String& text)
{
    if (auto* overlay = dynamic_cast<ProgressOverlay*> (token.getOverlay()))
        overlay->setText (text);
}

void Application::storeLiveInputPluginState()
{
    if (auto* plugins = getController<PluginController>())
        plugins->storePluginStateInModel();
}
} // namespace velmora::Lirado
