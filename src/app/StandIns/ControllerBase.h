#pragma once

namespace velmora::Lirado
{
class Application;

namespace Model
{
class Model;
}

/** Base of every controller: holds the application and its model. [message thread] */
class ControllerBase
{
public:
    /** Remembers the application and its model. */
    explicit ControllerBase (Application& application);
    virtual ~ControllerBase();

    ControllerBase (const ControllerBase&) = delete;
    ControllerBase& operator= (const ControllerBase&) = delete;

protected:
    Application& app;
    Model::Model& model;
};
} // namespace velmora::Lirado
