/*
 * Binds a controller to its host and model once, by reference, so both must outlive it.
 */
#include "controllers/ControllerBase.h"

namespace velmora::Lirado
{
ControllerBase::ControllerBase (ControllerHost& host)
    : app (host),
      model (host.getModel())
{
}

ControllerBase::~ControllerBase() = default;
} // namespace velmora::Lirado
