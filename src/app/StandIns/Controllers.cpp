/*
 * Passes one application to both the controller base and `frame`, so both references name the same
 * object.
 */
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

} // namespace velmora::Lirado
