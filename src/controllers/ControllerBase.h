#pragma once

#include "controllers/ControllerHost.h"

namespace velmora::Lirado
{
/** Base of every controller: holds the application (as the controllers see it) and its model.
    [message thread] */
class ControllerBase
{
public:
    /** Remembers the application and its model. */
    explicit ControllerBase (ControllerHost& host);
    virtual ~ControllerBase();

    ControllerBase (const ControllerBase&) = delete;
    ControllerBase& operator= (const ControllerBase&) = delete;

protected:
    ControllerHost& app;
    Model::Model& model;
};
} // namespace velmora::Lirado
