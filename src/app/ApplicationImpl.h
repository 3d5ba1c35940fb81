#pragma once

#include "app/Application.h"
#include "appearance/RobotoTypefaceLookAndFeel.h"
#include "app/InstanceChannel.h"
#include "app/KeyEventModifiers.h"
#include "app/ProgramLock.h"
#include "app/LastProjectSettingsWriter.h"
#include "app/SettingsHandoff.h"
#include "app/TerminationSignalWatcher.h"
#include "app/WindowEventWakeUp.h"
#include "engine/Engine.h"
#include "app/Views/MainWindow.h"
#include "app/Views/TopBar.h"
#include "kit/MessageThreadStallMeter.h"
#include "kit/ShownComponentsReport.h"
#include "kit/MouseEventLogger.h"
#include "model/Model.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <deque>
#include <optional>

namespace velmora::Lirado
{
/** The application's private implementation and its command manager. Members are declared in
    construction order. [message thread] */
class Application::Impl : public juce::ApplicationCommandManager
{
public:
    /** Builds every member in order, sets the crash annotations, starts the audio-device annotations
        and registers the application's own commands. The crash hook, which empties a folder of the
        data folder, is installed by `initialise` once the lock is held. */
    explicit Impl (Application& owner);
    ~Impl() override;

    /** See `Application::initialise`: hands the command line to a running program, or takes the
        data folder's lock (a restarted process waits for its old process to let it go) and then
        builds everything (`initialiseHoldingTheLock`). */
    void initialise();
    /** The part of `initialise` that runs once this process holds the data folder's lock. */
    void initialiseHoldingTheLock (bool restarted);
    /** A restarted process tries again for the lock every 50 ms, for at most `restartLockWaitMs`. */
    void waitForTheOldProcess (double startMs);
    /** Says `message` (the log and a box), and ends the program with a non-zero result once the box
        is answered; nothing of the data folder has been touched. */
    void endWithoutStarting (const juce::String& message);
    /** True when this process was started by this program's own restart: "--restart" among the
        parameters, and the token in the environment is the one the running program wrote into its
        data folder. Takes the token out of the environment. */
    bool isOwnRestart();

    /** How long a restarted process waits for the old one to end. */
    static constexpr double restartLockWaitMs = 60000.0;
    /** See `Application::shutdown`. */
    void shutdown();
    /** See `Application::systemRequestedQuit`. */
    void systemRequestedQuit();
    /** See `Application::restart`. */
    void restart();

    /** Opens, through the file controller, the first token that is an address with a scheme or an
        existing file (quotes removed); false when none is usable. Until the start-up's own open has
        ended (see `openFilesHandedOverDuringTheStart`), the file waits, after those handed over
        before it. */
    bool openFiles (const juce::StringArray& tokens);

    /** See `Application::openFilesHandedOverDuringTheStart`. */
    void openFilesHandedOverDuringTheStart();
    /** Opens the first file still waiting, and the next one once its open has ended. */
    void openNextHandedOverFile();

    /** The first token that is an address with a scheme or an existing file that is not a folder
        (relative to the working folder), one pair of enclosing quotes removed; when there is none, the
        first that names a local path at all (not there, a folder, out of reach), whose open then tells
        why. Options ("--restart") name no file. [any thread] */
    static std::optional<juce::URL> chooseFileToOpen (const juce::StringArray& tokens);

    /** `tokens` with every one that names a local path (see chooseFileToOpen) made absolute against
        this process's working folder, for a running instance that has another; addresses and options
        stay as they are. [any thread] */
    static juce::StringArray makeFilePathsAbsolute (const juce::StringArray& tokens);

    /** Takes `feature` over and registers the commands of its command target. */
    void addFeature (FeatureBase* feature);

    /** The first feature target that lists the command, else the framework's default target. */
    juce::ApplicationCommandTarget* getFirstCommandTarget (juce::CommandID commandID) override;

    /** Tells the listeners, the last registered first; safe against removal during the walk. */
    void notifyListeners (void (Listener::*operation)());

    /** Tells the listeners applicationQuitRequested unless that was done already. */
    void notifyQuitRequestedOnce();

    /** The longest time the pool is drained for at quit and at shutdown. */
    static constexpr double drainLimitMs = 10000.0;

    /** Removes the pool's jobs, asking running ones to stop; each attempt waits 100 ms, 300 ms of
        messages run between attempts, and after 10 s in total it gives up. True when empty. Only
        where no message callback is running (shutdown, after the message loop). */
    bool drainThreadPool();

    /** The quit request's drain: one attempt now, further ones from the message loop, then ends
        the message loop once the library's saves are written (after 10 s with a job still
        running, too). A wait of over 300 ms shows a progress overlay. */
    void drainThenQuit (double startMs);

    /** The progress overlay of a long wait at quit. */
    velmora::OverlayPlacer::HideToken quitProgress;
    bool quitProgressShown = false;
    /** True once the quit has asked for the closing song's save (which the end then does not repeat). */
    bool closingSongSaveAsked = false;
    /** True once the quit has asked for the settings to be written. */
    bool quitSettingsWriteAsked = false;
    /** What the quit's write of the settings left to tell (empty when written); none until it ended. */
    std::optional<juce::String> quitSettingsNotSaved;

    /** Watches the properties that command states depend on and asks for a command-status update. */
    class CommandStatusChangedTriggerer : public velmora::ModelPropertyListener,
                                          public Model::ViewState::Listener
    {
    public:
        CommandStatusChangedTriggerer (Model::Model& model, juce::ApplicationCommandManager& commandManager);
        ~CommandStatusChangedTriggerer() override;

        void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
        void selectedLibraryItemChanged() override;

    private:
        Model::Model& model;
        juce::ApplicationCommandManager& commandManager;
    };

    /** Keeps the seven audio-device crash annotations current. */
    class AudioDeviceSettingsListener : public juce::ChangeListener
    {
    public:
        explicit AudioDeviceSettingsListener (juce::AudioDeviceManager& manager);
        ~AudioDeviceSettingsListener() override;

        /** Writes the annotations from the manager's current device (empty values without one). */
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    private:
        juce::AudioDeviceManager& deviceManager;
    };

    Application& app;
    /** Points at this object until it is destroyed, for callbacks that may come later. */
    std::shared_ptr<Impl*> lifetime = std::make_shared<Impl*> (this);
    bool initialised = false;
    bool quitNotified = false;
    /** Set at the first quit request; the start-up sequence reads it from its worker. */
    std::atomic<bool> quitRequested { false };
    juce::Array<Listener*> listeners;
    velmora::MouseEventLogger mouseLogger;
    velmora::RobotoTypefaceLookAndFeel lookAndFeel { true };
    std::unique_ptr<juce::UndoManager> undoManager;
    Model::Model model;
    CommandStatusChangedTriggerer commandStatusTriggerer;
    juce::AudioFormatManager audioFormatManager;
    juce::AudioFormatManager readerFormatManager;
    juce::ThreadPool threadPool;
    Engine engine;
    juce::OwnedArray<ControllerBase> controllers;
    std::unique_ptr<LastProjectSettingsWriter> lastProjectSettingsWriter;
    Views::MainWindow mainWindow;
    Views::TopBar topBar;
    juce::OwnedArray<FeatureBase> features;
    AudioDeviceSettingsListener audioDeviceSettingsListener;

    /** Decides whether shutdown may write the settings after a restart. */
    SettingsHandoff settingsHandoff;
    /** Held from the start (before anything of the data folder is touched) to the end of shutdown. */
    std::unique_ptr<ProgramLock> programLock;
    /** The token of the restart under way, written into the data folder (see ProgramLock). */
    juce::String restartToken;
    /** Receives the command lines of later starts (null when no private socket folder exists). */
    std::unique_ptr<InstanceChannel> instanceChannel;
    /** Turns SIGTERM into a quit request while initialised. */
    std::unique_ptr<TerminationSignalWatcher> terminationWatcher;
    /** Measures the message thread's stalls while initialised, when the environment asks for it
        (`LIRADO_LOG_STALLS`); the shutdown logs them. */
    std::unique_ptr<velmora::MessageThreadStallMeter> stallMeter;
    /** Describes the components on screen while initialised, when the environment names a file for it
        (`LIRADO_REPORT_COMPONENTS`). */
    std::unique_ptr<velmora::ShownComponentsReport> componentsReport;
    /** Hands JUCE the window events Xlib has queued while initialised (events that came while starting, a
        click read in by a repaint). */
    std::unique_ptr<WindowEventQueueWatch> windowEventWatch;
    /** Gives each key press the modifiers the X server says were held (a release taken by the window
        manager leaves none down) while initialised. */
    std::unique_ptr<KeyEventModifiers> keyEventModifiers;

    /** Files handed over before the start-up's own open had ended, in the order given, not yet opened. */
    std::deque<juce::URL> handedOverDuringTheStart;
    /** Set once the start-up sequence has asked for the files handed over to open after its own open. */
    bool startOpenEndAwaited = false;
    /** Set once the start-up's own open has ended. */
    bool startOpenEnded = false;
    /** True while the files handed over during the start open one after the other. */
    bool openingHandedOverFiles = false;

    /** Connects to a running instance and hands it the parameters (`forwarded`: this process must
        end; `refused` or `tooLarge`: it must say so and end), or becomes the instance that later
        starts are handed to (`listening`), or finds no place for the channel (`failed`). */
    InstanceChannel::Outcome handOverToRunningInstance();
};
} // namespace velmora::Lirado
