#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado::Model
{
class Model;
}

namespace velmora
{
/** What libraries below the application frame use of the application object: its life-cycle
    listeners, the main window that full-window overlays cover, the document model and the command
    manager. The application implements it
    and hands itself out as this interface. Everything here runs on the message thread. */
class ApplicationContext
{
public:
    /** Told about the application's life, last registered first. Every operation does nothing by
        default. */
    class Listener
    {
    public:
        /** Sent once, at the end of initialise. [message thread] */
        virtual void applicationInitialised() {}
        /** Sent at most once, the first time quitting is requested (or at the start of shutdown).
            Stop background work and close what must not outlive the request. [message thread] */
        virtual void applicationQuitRequested() {}
        /** Sent once during shutdown, after the project is saved and before the settings are written
            and the features and controllers are deleted. [message thread] */
        virtual void applicationShuttingDown() {}

    protected:
        ~Listener() = default;
    };

    virtual ~ApplicationContext() = default;

    /** Registers `listener` (ignored when null or already registered). A listener may remove itself
        (or be deleted) while it is being told. [message thread] */
    virtual void addListener (Listener* listener) = 0;
    /** Removes the first occurrence of `listener` (ignored when absent). [message thread] */
    virtual void removeListener (Listener* listener) = 0;

    /** The application's main window: the target of full-window overlays, which cover its content.
        [message thread] */
    virtual juce::Component& getMainWindowComponent() = 0;

    /** The document model that views read and listen to. [message thread] */
    virtual Lirado::Model::Model& getModel() = 0;

    /** The application command manager: buttons bound to a command id invoke it through this.
        [message thread] */
    virtual juce::ApplicationCommandManager& getCommandManager() = 0;
};
} // namespace velmora
