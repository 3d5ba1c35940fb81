/*
 * Records a tutorial request, then clears the main window's overlays.
 */
#include "app/StandIns/Overlays.h"

#include "app/Application.h"
#include "app/StandIns/StandInLog.h"
#include "app/Views/MainWindow.h"

namespace velmora::Lirado
{
void TutorialStandIn::start (Application& application)
{
    // Logged first, so this entry precedes whatever the hiding logs.
    StandIns::log ("Tutorial::start");
    application.getMainWindow().hideOverlays (false, true);
}

} // namespace velmora::Lirado
