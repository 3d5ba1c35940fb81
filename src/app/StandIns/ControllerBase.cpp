/*
 * Binds a controller to the application and to the model that getModel() returns during
 * construction.
 */
#include "app/StandIns/ControllerBase.h"

#include "app/Application.h"

namespace velmora::Lirado
{
ControllerBase::ControllerBase (Application& application)
    : app (application),
      model (application.getModel())
{
}

ControllerBase::~ControllerBase() = default;
} // namespace velmora::Lirado
