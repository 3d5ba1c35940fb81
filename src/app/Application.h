#pragma once

#include "controllers/ControllerBase.h"
#include "engine/EngineHost.h"
#include "features/FeatureHost.h"
#include "kit/ApplicationContext.h"
#include "kit/Function.h"
#include "kit/ProductInfo.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::Lirado
{
class Engine;

namespace Model
{
class Model;
}

namespace Views
{
class MainWindow;
class TopBar;
} // namespace Views

/** Lirado's application object: owns every long-lived object of the program (model, undo history,
    format managers, thread pool, engine, main window, top bar, controllers, features), fixes the
    order in which they are built, started and destroyed, and hands them out to everyone else.
    Everything here is used on the message thread, except `getThreadPool` (any thread). */
class Application : public juce::JUCEApplication,
                    public FeatureHost,
                    public EngineHost
{
public:
    /** Told about the application's life (see `velmora::ApplicationContext::Listener`). */
    using Listener = velmora::ApplicationContext::Listener;

    /** The program's name, "Lirado". */
    static constexpr const char* name = velmora::ProductInfo::productName;
    /** The program's version, "1.2.2". */
    static constexpr const char* version = velmora::ProductInfo::version;

    /** Builds every member in its fixed order (nothing is initialised yet). [message thread; allocates] */
    Application();
    /** Shuts down first when still initialised, then destroys the members in reverse order. */
    ~Application() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    /** True only when this process was started with the parameter "--restart". */
    bool moreThanOneInstanceAllowed() override;
    /** Loads the settings, builds controllers, engine, window, top bar and features, starts the
        start-up sequence and tells the listeners. */
    void initialise (const juce::String& commandLine) override;
    /** Saves project and settings and deletes features and controllers; only after a complete
        initialise, once. */
    void shutdown() override;
    /** Opens the first usable file or address of another start's command line. */
    void anotherInstanceStarted (const juce::String& commandLine) override;
    /** Hides the kept overlays, tells the listeners once, drains the pool and ends the message loop. */
    void systemRequestedQuit() override;

    /** Writes the settings, starts a new process of this program with "--restart" and quits. */
    void restart() override;

    /** The program's own parameters (the command line without the program path). Tests replace it.
        [any thread] */
    virtual juce::StringArray getProgramParameters() const;

    /** True from the first quit request on. [any thread] */
    bool isQuitRequested() const noexcept;

    //==============================================================================
    /** The document model. */
    Model::Model& getModel() override;
    /** The main window. */
    Views::MainWindow& getMainWindow();
    /** The main window, as the target of full-window overlays. */
    juce::Component& getMainWindowComponent() override;
    /** The top bar. */
    Views::TopBar& getTopBar();
    /** The audio engine (and its audio-device manager). */
    Engine& getEngine();
    /** The one worker pool of the application. [any thread] */
    juce::ThreadPool& getThreadPool() override;
    /** The application command manager. */
    juce::ApplicationCommandManager& getCommandManager() override;
    /** The controllers, in creation order (empty before initialise and after shutdown). */
    juce::OwnedArray<ControllerBase>& getControllers() override;
    /** The features, in creation order (empty before initialise and after shutdown). */
    juce::OwnedArray<FeatureBase>& getFeatures() override;
    /** Shows `component` below the top bar (see MainWindow::setContent). */
    void setMainWindowContent (juce::Component* component) override;
    /** What the main window shows below the top bar, or null. */
    juce::Component* getMainWindowContent() override;
    /** Keeps an overlay's token in the main window. */
    void keepOverlay (const velmora::OverlayPlacer::HideToken& token) override;
    /** The top bar on the screen. */
    juce::Rectangle<int> getTopBarScreenBounds() override;
    /** Hides the main window's kept overlays and shows the help mode's tooltip overlay over it. */
    velmora::OverlayPlacer::HideToken showTooltipOverlay (bool automaticTooltipsOnly) override;
    /** The format manager that recognises and chooses audio files. */
    juce::AudioFormatManager& getAudioFormatManager() override;
    /** The format manager that creates readers. */
    juce::AudioFormatManager& getReaderFormatManager() override;
    /** The shared undo history of the model. */
    juce::UndoManager& getUndoManager() override;
    /** The audio engine, as the controllers call it. */
    ControllerEngine& getControllerEngine() override;
    /** The engine's audio-device manager. */
    juce::AudioDeviceManager& getAudioDeviceManager() override;
    /** A reader factory of a local file through the reader format manager; null for other addresses. */
    std::unique_ptr<AudioFormatReaderFactory> createLocalReaderFactory (const juce::URL& location) override;
    /** Opens the main window's main menu. */
    void showMainMenu() override;
    /** Shows the project sidebar through the main view feature. */
    void showProjectSidebar() override;
    /** Empties the main view's loop-view slot for `content` none (the loop-view features install
        their own contents as the view state says). */
    void setLoopViewContent (Model::ViewState::LoopViewContent content) override;
    /** Applies the settings' colour theme to the default look-and-feel and repaints the main window. */
    void applyColourTheme() override;
    /** Shows the preferences with the plug-in group through the preferences feature. */
    void showPluginSettings() override;

    using ControllerHost::getController;
    using FeatureHost::getFeature;

    /** Registers `listener` (ignored when null or already registered). */
    void addListener (Listener* listener) override;
    /** Removes the first occurrence of `listener` (ignored when absent). */
    void removeListener (Listener* listener) override;

    //==============================================================================
    // Message boxes over the main window; they return at once. Texts are already translated; an empty
    // button text means the box's default text.

    /** Plain message with one button. */
    void showMessage (const juce::String& title, const juce::String& message, const juce::String& okText = {}) override;
    /** Question with Cancel and OK; `callback` gets true for OK. An empty callback is never called. */
    void showQuestion (const juce::String& title, const juce::String& message, Function<void (bool)> callback,
                       const juce::String& okText = {}, const juce::String& cancelText = {}) override;
    /** Warning with one button. */
    void showWarning (const juce::String& title, const juce::String& message) override;
    /** Warning question with Cancel and OK; `callback` as in showQuestion. */
    void showWarningQuestion (const juce::String& title, const juce::String& message, Function<void (bool)> callback,
                              const juce::String& okText = {}, const juce::String& cancelText = {}) override;
    /** Error with one button, titled with the translation of "errorError". */
    void showErrorMessage (const juce::String& message) override;
    /** Question with Cancel, the second answer and the first (Return), in that order: `callback` gets
        1, 2 or 0 (Cancel, Escape). An empty callback is never called. */
    void showChoice (const juce::String& title, const juce::String& message, Function<void (int)> callback,
                     const juce::String& firstText, const juce::String& secondText, const juce::String& cancelText = {}) override;
    /** A warning that the audio device cannot play, whose "Audio settings" button opens the
        preferences scrolled to the audio settings; shown once until it is answered or taken back.
        While the preferences' audio page is on screen, that page says it instead. */
    void reportUnusableAudioDevice() override;
    /** Takes back the warning of reportUnusableAudioDevice, standing or waiting, unanswered (other boxes
        stay), or the audio page's line that said so. */
    void audioDevicePlaysAgain() override;

    //==============================================================================
    // Opening and exporting songs (OpenSongServices.cpp).

    /** Shows the loading overlay, whose cancel goes to the file controller. */
    void showLoadingOverlay() override;
    /** Shows a progress overlay without a cancel action. */
    velmora::OverlayPlacer::HideToken showProgressOverlay (const juce::String& text) override;
    /** Replaces the text of the progress overlay of `token`, while it is shown. */
    void setProgressOverlayText (const velmora::OverlayPlacer::HideToken& token, const juce::String& text) override;
    /** Notes the call until the plug-in controller stores the live-input plug-in's state. */
    void storeLiveInputPluginState() override;

    /** The token that the process started by a restart under way shows to be taken for this program's
        own restart (see ProgramLock); empty when no restart is under way. */
    juce::String getRestartToken() const;

    /** Called by the start-up sequence once its own open (the demo project, the command-line file or
        the last song) has ended, or once it stops without one: the files handed over by later starts
        until then open now, one after the other in the order given, each once the open before it has
        ended. Later files open at once. [message thread] */
    void openFilesHandedOverDuringTheStart();

    class Impl;

protected:
    /** Ends the message loop (the framework's quit). Tests that run their own loop replace it. */
    virtual void quitMessageLoop();

    /** Starts this program's executable again with "--restart" and the restart's token (see
        `getRestartToken`); true when started. Tests replace it. */
    virtual bool startRestartedProcess();

    /** Ends the process at once, when shutdown could not stop a background job (settings and project
        are saved by then): destroying what the job uses would crash. Tests replace it. */
    virtual void endProcessWithJobsRunning();

private:
    std::unique_ptr<Impl> impl;
    bool unusableDeviceReportShown = false;

    JUCE_DECLARE_NON_COPYABLE (Application)
};
} // namespace velmora::Lirado
