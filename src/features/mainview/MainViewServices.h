#pragma once

#include "engine/Engine.h"
#include "kit/OverlayPlacer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::Lirado::Features::MainView
{
/** What the play bar and the mixer menu ask of the playback engine. The application connects it to
    its `Engine` with `EngineConnection`; tests serve their own answers. [message thread] */
class MainViewEngine
{
public:
    virtual ~MainViewEngine() = default;

    /** Whether playback starts at the start of the loop (the count-in only applies then). */
    virtual bool isStartPositionAtLoopStart() = 0;
    /** Whether a live-input plug-in is loaded. */
    virtual bool isLiveInputPluginLoaded() = 0;
    /** Registers `listener` for the engine's notifications. */
    virtual void addListener (Engine::Listener* listener) = 0;
    /** Unregisters `listener`. */
    virtual void removeListener (Engine::Listener* listener) = 0;
};

/** `MainViewEngine` over the application's engine (which must outlive it). [message thread] */
class EngineConnection : public MainViewEngine
{
public:
    explicit EngineConnection (Engine& engineToUse) : engine (engineToUse) {}

    bool isStartPositionAtLoopStart() override { return engine.isStartPositionAtLoopStart(); }
    bool isLiveInputPluginLoaded() override { return engine.getPluginDescription().has_value(); }
    void addListener (Engine::Listener* listener) override { engine.addListener (listener); }
    void removeListener (Engine::Listener* listener) override { engine.removeListener (listener); }

private:
    Engine& engine;
};

/** What the main view's window content uses beyond the controller host: whoever creates it connects
    these to the engine, the main window and the focus view feature. [message thread] */
struct MainViewConnections
{
    /** The engine (must outlive the main view); null answers "start at loop start" and "no
        plug-in" and sends no notifications. */
    MainViewEngine* engine = nullptr;

    /** Keeps the token of an overlay (the mixer menu, the play bar's menus) so that the main window
        closes it with its other overlays. May be empty. */
    std::function<void (const velmora::OverlayPlacer::HideToken&)> keepOverlay;

    /** The focus view feature's content component, or null when there is none. May be empty. */
    std::function<juce::Component*()> getFocusViewContent;

    // Callers use these.
    bool callIsStartPositionAtLoopStart() const { return engine == nullptr || engine->isStartPositionAtLoopStart(); }
    bool callIsLiveInputPluginLoaded() const { return engine != nullptr && engine->isLiveInputPluginLoaded(); }
    void callKeepOverlay (const velmora::OverlayPlacer::HideToken& token) const
    {
        if (keepOverlay)
            keepOverlay (token);
    }
    juce::Component* callGetFocusViewContent() const { return getFocusViewContent ? getFocusViewContent() : nullptr; }
};
} // namespace velmora::Lirado::Features::MainView
