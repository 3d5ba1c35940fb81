#include "app/StandIns/Controllers.h"

#include "app/Application.h"
#include "app/Appearance/ColourScheme.h"
#include "app/StandIns/StandInLog.h"
#include "app/Views/MainWindow.h"
#include "model/Model.h"

namespace velmora::Lirado
{
StandInController::StandInController (Application& application)
    : ControllerBase (application),
      frame (application)
{
}

//==============================================================================
void FileController::openFile (const juce::URL& url)
{
    StandIns::log ("FileController::openFile " + url.toString (false));
}

void FileController::openLibraryItem (const LibraryItem& item)
{
    StandIns::log ("FileController::openLibraryItem " + item.id);
}

void FileController::waitUntilIdle()
{
    StandIns::log ("FileController::waitUntilIdle");
}

//==============================================================================
ViewStateController::ViewStateController (Application& application)
    : StandInController (application)
{
    if (auto* lookAndFeel = dynamic_cast<juce::LookAndFeel_V4*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        Appearance::applyColourScheme ((int) model.getSettings().colourTheme.get(), *lookAndFeel);

    frame.getMainWindow().repaint();
    listenTo (model.getFile().viewState.isMainMenuShowing);
}

void ViewStateController::markStopPosition (juce::RelativeTime position)
{
    auto& file = model.getFile();
    file.engineState.startPosition = position;
    file.viewState.selectedLoopBounds = velmora::Optional<juce::Range<juce::RelativeTime>> (juce::Range<juce::RelativeTime> (position, position));
}

void ViewStateController::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    if (model.getFile().viewState.isMainMenuShowing.get())
        frame.getMainWindow().showMainMenu();
}

//==============================================================================
void importProjectStandIn (const juce::File& projectFile, std::function<void (LibraryItem)> onImported, int mode)
{
    const auto id = projectFile.getFileNameWithoutExtension();
    StandIns::log ("LibraryController::importProject " + id + " " + juce::String (mode));
    onImported ({ id });
}

//==============================================================================
AmplitubeScanResult PluginController::scanForAmplitube()
{
    StandIns::log ("PluginController::scanForAmplitube");
    return {};
}
} // namespace velmora::Lirado
