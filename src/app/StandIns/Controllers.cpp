#include "app/StandIns/Controllers.h"

#include "app/Application.h"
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

juce::Result AudioDeviceController::initialiseAudioDevices()
{
    StandIns::log ("AudioDeviceController::initialiseAudioDevices");
    return StandIns::getBehaviour().audioDevices;
}
} // namespace velmora::Lirado
