#pragma once

#include "controllers/ControllerBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velmora::Lirado
{
/** Decides from three model properties whether the plug-in window exists (view state
    `isPluginWindowShown`), whether it shows the plug-in's editor or the plug-in setup page (view state
    `pluginWindowShowsSettings`) and whether it is collapsed to its header and toolbar (settings
    `isPluginWindowCollapsed`). Everyone else only sets these properties; the controller reacts.

    The window and the setup page belong to the layers above the controllers, and the editor to the
    engine: the controller reaches them through `Parts`, which the application implements. It owns the
    window and the setup page; the editor stays the engine's, and the window refers to it weakly.
    [message thread] */
class PluginWindowController : public ControllerBase
{
public:
    /** The plug-in window as the controller drives it. */
    class Window
    {
    public:
        virtual ~Window() = default;

        /** Shows `content` (not owned, may be null) below the toolbar. */
        virtual void setContent (juce::Component* content) = 0;
        /** Shows only the header and the toolbar while `shouldBeCollapsed`. */
        virtual void setCollapsed (bool shouldBeCollapsed) = 0;
        /** The window on the desktop. */
        virtual juce::Component& getComponent() = 0;
    };

    /** What the controller needs beyond the model: the window, the setup page and the engine's editor of
        the live-input plug-in. */
    class Parts
    {
    public:
        virtual ~Parts() = default;

        /** A new plug-in window, already on the desktop but not yet visible. */
        virtual std::unique_ptr<Window> createWindow() = 0;
        /** A new setup page that calls `onFinished` when the user is done with it. The page must call it
            from a message of its own (posted), never from inside a callback that goes on afterwards:
            the call may delete the page. */
        virtual std::unique_ptr<juce::Component> createSetupPage (std::function<void()> onFinished) = 0;
        /** The plug-in's editor, created when needed; empty without a plug-in or without an editor. */
        virtual juce::Component::SafePointer<juce::Component> getPluginEditor() = 0;
        /** Deletes the plug-in's editor, if there is one. */
        virtual void deletePluginEditor() = 0;
        /** From now on calls `onChange` whenever the engine loads or removes the plug-in, until the parts
            are destroyed. Called once, after the application's initialisation. */
        virtual void watchPluginChanges (std::function<void()> onChange) = 0;
    };

    /** Registers with the application; reacts to the properties only after its initialisation. */
    PluginWindowController (ControllerHost& host, std::unique_ptr<Parts> parts);
    /** Deletes window, editor and setup page. */
    ~PluginWindowController() override;

    /** The window while it exists, else null. */
    Window* getWindow() const noexcept;
    /** The setup page while the window shows it, else null. */
    juce::Component* getSetupPage() const noexcept;

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace velmora::Lirado
