#include "app/Application.h"

#include "app/ApplicationImpl.h"
#include "appearance/ColourScheme.h"
#include "appearance/Icons.h"
#include "app/CrashHandler.h"
#include "app/DynamicContent.h"
#include "app/ExportOutside.h"
#include "controllers/ControllerBase.h"
#include "controllers/FileController.h"
#include "controllers/LibraryController.h"
#include "controllers/SectionController.h"
#include "controllers/ViewStateController.h"
#include "plugins/PluginController.h"
#include "app/Views/PluginWindowParts.h"
#include "controllers/AudioDeviceController.h"
#include "controllers/BookmarkController.h"
#include "controllers/ChordEditController.h"
#include "controllers/EditController.h"
#include "controllers/EngineStateController.h"
#include "controllers/ExportController.h"
#include "controllers/FocusController.h"
#include "controllers/PluginWindowController.h"
#include "controllers/SettingsController.h"
#include "features/mainview/Feature.h"
#include "features/viewfeatures/ViewFeatures.h"
#include "features/help/TooltipOverlay.h"
#include "app/Overlays/WelcomeOverlay.h"
#include "controllers/SpectrogramController.h"
#include "controllers/SynthController.h"
#include "library/LocalAudioFormatReaderFactory.h"
#include "overlays/MessageOverlay.h"
#include "overlays/PluginScanningProgressOverlay.h"
#include "overlays/preferences/PreferencesView.h"
#include "app/DemoProjectInstall.h"
#include "app/StartupSequence.h"
#include "app/Views/MainWindowContent.h"
#include "features/CommandIds.h"

#include <cstdlib>

namespace velmora::Lirado
{
namespace
{
constexpr int crashAnnotationRevision = velmora::ProductInfo::buildNumber;

/** One enclosing pair of quotes removed: a leading and a trailing double or single quote. */
juce::String unquote (juce::String text)
{
    if (text.startsWithChar ('"') || text.startsWithChar ('\''))
        text = text.substring (1);

    if (text.endsWithChar ('"') || text.endsWithChar ('\''))
        text = text.dropLastCharacters (1);

    return text;
}

/** A scheme: letters, digits, "+", "-" or "." followed by "://". */
bool hasScheme (const juce::String& text)
{
    const auto end = text.indexOf ("://");

    if (end <= 0)
        return false;

    return text.substring (0, end).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
}

/** True for a parameter that names a local path: not empty, no address and no option ("--restart"). */
bool namesLocalFile (const juce::String& text)
{
    return text.isNotEmpty() && ! text.startsWith ("--") && ! hasScheme (text);
}
} // namespace

//==============================================================================
Application::Impl::CommandStatusChangedTriggerer::CommandStatusChangedTriggerer (Model::Model& modelToWatch,
                                                                                juce::ApplicationCommandManager& manager)
    : model (modelToWatch),
      commandManager (manager)
{
    auto& file = model.getFile();
    listenTo (file.viewState.loopViewContent);
    listenTo (file.viewState.zoomBounds);
    // A loop drawn in the view is the loop the bookmark star means.
    listenTo (file.viewState.selectedLoopBounds);
    listenTo (file.viewState.zoomStepSize);
    listenTo (file.viewState.isInFullscreenMode);
    listenTo (file.engineState.isMetronomeEnabled);
    listenTo (file.analysis.timeSignature);
    file.viewState.addListener (this);
}

Application::Impl::CommandStatusChangedTriggerer::~CommandStatusChangedTriggerer()
{
    model.getFile().viewState.removeListener (this);
}

void Application::Impl::CommandStatusChangedTriggerer::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    commandManager.commandStatusChanged();
}

void Application::Impl::CommandStatusChangedTriggerer::selectedLibraryItemChanged()
{
    commandManager.commandStatusChanged();
}

//==============================================================================
Application::Impl::AudioDeviceSettingsListener::AudioDeviceSettingsListener (juce::AudioDeviceManager& manager)
    : deviceManager (manager)
{
}

Application::Impl::AudioDeviceSettingsListener::~AudioDeviceSettingsListener()
{
    deviceManager.removeChangeListener (this);
}

void Application::Impl::AudioDeviceSettingsListener::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto* device = deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
    {
        for (const auto* key : { "audioDeviceType", "audioDeviceName", "audioDeviceBitDepth", "audioDeviceBufferSize",
                                 "audioDeviceSampleRate", "audioDeviceNumInputChannels", "audioDeviceNumOutputChannels" })
            setCrashAnnotation (key, juce::String());

        return;
    }

    setCrashAnnotation ("audioDeviceType", device->getTypeName());
    setCrashAnnotation ("audioDeviceName", device->getName());
    setCrashAnnotation ("audioDeviceBitDepth", device->getCurrentBitDepth());
    setCrashAnnotation ("audioDeviceBufferSize", device->getCurrentBufferSizeSamples());
    setCrashAnnotation ("audioDeviceSampleRate", juce::String (device->getCurrentSampleRate()));
    setCrashAnnotation ("audioDeviceNumInputChannels", device->getActiveInputChannels().countNumberOfSetBits());
    setCrashAnnotation ("audioDeviceNumOutputChannels", device->getActiveOutputChannels().countNumberOfSetBits());
}

//==============================================================================
Application::Impl::Impl (Application& owner)
    : app (owner),
      undoManager (std::make_unique<juce::UndoManager> (30000, 30)),
      model (undoManager.get()),
      commandStatusTriggerer (model, *this),
      threadPool (juce::SystemStats::getNumCpus()),
      audioDeviceSettingsListener (engine.getDeviceManager())
{
    readerFormatManager.registerBasicFormats();

    setCrashAnnotation ("prodId", DynamicContent::productId);
    setCrashAnnotation ("prod", Application::name);
    setCrashAnnotation ("ver", Application::version);
    setCrashAnnotation ("prodSvnRevision", crashAnnotationRevision);

    audioDeviceSettingsListener.changeListenerCallback (nullptr);
    engine.getDeviceManager().addChangeListener (&audioDeviceSettingsListener);

    audioFormatManager.registerBasicFormats();
    registerAllCommandsForTarget (&app);
}

Application::Impl::~Impl()
{
    *lifetime = nullptr;
    // The members go in reverse order; features and controllers still present are deleted by their
    // arrays, the last created first.
}

void Application::Impl::notifyListeners (void (Listener::*operation)())
{
    // Last registered first; the index is clamped before each call so that a listener may remove
    // itself without another one being skipped.
    for (int i = listeners.size(); --i >= 0;)
    {
        i = juce::jmin (i, listeners.size() - 1);

        if (i < 0)
            break;

        (listeners.getUnchecked (i)->*operation)();
    }
}

void Application::Impl::notifyQuitRequestedOnce()
{
    if (quitNotified)
        return;

    notifyListeners (&Listener::applicationQuitRequested);
    quitNotified = true;
}

bool Application::Impl::drainThreadPool()
{
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (;;)
    {
        if (threadPool.removeAllJobs (true, 100))
            return true;

        if (juce::Time::getMillisecondCounterHiRes() - start >= drainLimitMs)
            return false;

        // Jobs waiting for the message thread can finish meanwhile.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    }
}

void Application::Impl::addFeature (FeatureBase* feature)
{
    if (feature == nullptr)
        return;

    features.add (feature);

    if (auto* target = feature->getCommandTarget())
        registerAllCommandsForTarget (target);
}

juce::ApplicationCommandTarget* Application::Impl::getFirstCommandTarget (juce::CommandID commandID)
{
    for (auto* feature : features)
    {
        auto* target = feature->getCommandTarget();

        if (target == nullptr)
            continue;

        juce::Array<juce::CommandID> offered;
        target->getAllCommands (offered);

        if (offered.contains (commandID))
            return target;
    }

    return juce::ApplicationCommandManager::getFirstCommandTarget (commandID);
}

std::optional<juce::URL> Application::Impl::chooseFileToOpen (const juce::StringArray& tokens)
{
    for (const auto& token : tokens)
    {
        const auto text = unquote (token);

        if (hasScheme (text))
            return juce::URL (text);

        if (! namesLocalFile (text))
            continue;

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (text);

        if (file.existsAsFile())
            return juce::URL (file);
    }

    // Without a usable token, the first that names a path is opened all the same (one that is not
    // there, a folder, one out of reach), so that the user hears why it does not open.
    for (const auto& token : tokens)
        if (const auto text = unquote (token); namesLocalFile (text))
            return juce::URL (juce::File::getCurrentWorkingDirectory().getChildFile (text));

    return std::nullopt;
}

juce::StringArray Application::Impl::makeFilePathsAbsolute (const juce::StringArray& tokens)
{
    juce::StringArray absolute;

    for (const auto& token : tokens)
    {
        const auto text = unquote (token);
        absolute.add (namesLocalFile (text) ? juce::File::getCurrentWorkingDirectory().getChildFile (text).getFullPathName() : token);
    }

    return absolute;
}

bool Application::Impl::openFiles (const juce::StringArray& tokens)
{
    const auto url = chooseFileToOpen (tokens);

    if (! url.has_value())
        return false;

    // A file handed over while the start opens its own song would replace that open, or be replaced
    // by it: it waits, and files handed over meanwhile open in the order given.
    if (! startOpenEnded || openingHandedOverFiles)
    {
        handedOverDuringTheStart.push_back (*url);
        return true;
    }

    if (auto* fileController = app.getController<FileController>())
        fileController->openFile (*url);

    return true;
}

void Application::Impl::openFilesHandedOverDuringTheStart()
{
    if (startOpenEndAwaited)
        return;

    startOpenEndAwaited = true;
    const auto release = [self = lifetime]
    {
        // Posted: an open also ends when the program ends, which must open nothing more.
        juce::MessageManager::callAsync ([self]
                                         {
                                             if (*self == nullptr)
                                                 return;

                                             (*self)->startOpenEnded = true;
                                             (*self)->openNextHandedOverFile();
                                         });
    };

    if (auto* files = app.getController<FileController>())
        files->callWhenNoOpenIsGoing (release);
    else
        release();
}

void Application::Impl::openNextHandedOverFile()
{
    auto* files = app.getController<FileController>();

    if (handedOverDuringTheStart.empty() || files == nullptr || quitRequested.load() || quitNotified)
    {
        handedOverDuringTheStart.clear();
        openingHandedOverFiles = false;
        return;
    }

    openingHandedOverFiles = true;
    const auto url = handedOverDuringTheStart.front();
    handedOverDuringTheStart.pop_front();
    files->openFile (url);

    // Each waits until the one before it has shown its song, been refused or been dropped; posted, as
    // an open also ends when the program ends, which must open nothing more.
    files->callWhenNoOpenIsGoing ([self = lifetime]
                                  {
                                      juce::MessageManager::callAsync ([self]
                                                                       {
                                                                           if (*self != nullptr)
                                                                               (*self)->openNextHandedOverFile();
                                                                       });
                                  });
}

bool Application::Impl::isOwnRestart()
{
    const char* shown = std::getenv (ProgramLock::restartTokenVariable);
    const juce::String token (shown != nullptr ? shown : "");
    // Not handed on to the processes this one starts.
    ::unsetenv (ProgramLock::restartTokenVariable);

    return app.getProgramParameters().contains ("--restart")
           && ProgramLock::holdsRestartToken (ProgramLock::getDefaultFolder(), token);
}

void Application::Impl::initialise()
{
    // A "--restart" typed by hand is an ordinary start: only the program's own restart shows the
    // token its old process wrote, and only such a start waits for the old one instead of handing
    // its command line over.
    const bool restarted = isOwnRestart();

    if (! restarted)
    {
        switch (handOverToRunningInstance())
        {
            case InstanceChannel::Outcome::forwarded:
                // The running instance opens our parameters; this process ends without building anything.
                instanceChannel.reset();
                app.quitMessageLoop();
                return;
            case InstanceChannel::Outcome::tooLarge:
                endWithoutStarting ("Lirado is already running. The files named here are too many, or their names too long, "
                                    "to be handed to it: open fewer at a time.");
                return;
            case InstanceChannel::Outcome::refused:
                endWithoutStarting ("Lirado is already running, but it did not take the files named here. Open them in Lirado.");
                return;
            case InstanceChannel::Outcome::listening:
            case InstanceChannel::Outcome::failed:
                break;
        }
    }

    // Nothing of the data folder (the settings, the library's record, the work folder) is touched
    // before this process holds it; while another program of this user holds it, this one ends.
    programLock = std::make_unique<ProgramLock> (ProgramLock::getDefaultFolder());

    if (programLock->tryToTake())
        initialiseHoldingTheLock (restarted);
    else if (programLock->getFailure().isNotEmpty())
        endWithoutStarting ("Lirado cannot make sure that no other Lirado uses its settings folder, so it does not start.\n\""
                            + ProgramLock::getDefaultFolder().getFullPathName() + "\"\n" + programLock->getFailure());
    else if (restarted)
        waitForTheOldProcess (juce::Time::getMillisecondCounterHiRes());
    else
        endWithoutStarting ("Lirado is already running.");
}

void Application::Impl::waitForTheOldProcess (double startMs)
{
    if (programLock->tryToTake())
    {
        initialiseHoldingTheLock (true);
        return;
    }

    if (programLock->getFailure().isNotEmpty())
    {
        endWithoutStarting ("Lirado cannot make sure that no other Lirado uses its settings folder, so it does not start.\n\""
                            + ProgramLock::getDefaultFolder().getFullPathName() + "\"\n" + programLock->getFailure());
        return;
    }

    if (juce::Time::getMillisecondCounterHiRes() - startMs >= restartLockWaitMs)
    {
        endWithoutStarting ("Lirado is already running.");
        return;
    }

    juce::Timer::callAfterDelay (50, [self = lifetime, startMs]
                                 {
                                     if (*self != nullptr)
                                         (*self)->waitForTheOldProcess (startMs);
                                 });
}

void Application::Impl::endWithoutStarting (const juce::String& message)
{
    instanceChannel.reset();
    programLock.reset();
    juce::Logger::writeToLog (message);
    app.setApplicationReturnValue (1);

    if (const auto reportFile = velmora::ShownComponentsReport::getRequestedFile(); reportFile != juce::File())
        componentsReport = std::make_unique<velmora::ShownComponentsReport> (reportFile);

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (Application::name)
                                      .withMessage (message)
                                      .withButton ("OK"),
                                  [self = lifetime] (int)
                                  {
                                      if (*self == nullptr)
                                          return;

                                      (*self)->componentsReport.reset();
                                      (*self)->app.quitMessageLoop();
                                  });
}

void Application::Impl::initialiseHoldingTheLock (bool restarted)
{
    installCrashHandler (Model::Settings::getApplicationDataDirectory().getChildFile ("Crash Reports"));

    // A restarted process takes the channel over once its old process has let it go.
    if (restarted)
    {
        const auto socketPath = InstanceChannel::findSocketPath();

        if (! socketPath.empty())
        {
            instanceChannel = std::make_unique<InstanceChannel> (socketPath);
            instanceChannel->startAfterRestart ([this] (const juce::StringArray& tokens) { openFiles (tokens); });
        }
    }

    // SIGTERM asks the program to end soon. When the message thread has not handled it within 4.5 s
    // (it waits on something that never comes), nothing else would end the program: it is cut short.
    // Every save replaces its file only when whole, so the cut loses only what was not written yet.
    terminationWatcher = std::make_unique<TerminationSignalWatcher> ([this] { app.systemRequestedQuit(); }, 4500);

    if (velmora::MessageThreadStallMeter::isRequested())
        stallMeter = std::make_unique<velmora::MessageThreadStallMeter>();

    if (const auto reportFile = velmora::ShownComponentsReport::getRequestedFile(); reportFile != juce::File())
        componentsReport = std::make_unique<velmora::ShownComponentsReport> (reportFile);

    bool firstStart = true;
    juce::String damagedSettingsNotice;
    SettingsController::loadSettings (app, firstStart, &damagedSettingsNotice);
    Appearance::selectIconSet (model.getSettings().colourTheme.get() == Model::Settings::ColourTheme::dark);

    controllers.add (new SettingsController (app));
    controllers.add (new FileController (app));
    controllers.add (new EngineStateController (app));
    controllers.add (new ExportController (app, createExportOutside (app)));
    controllers.add (new ViewStateController (app));
    controllers.add (new SpectrogramController (app));
    controllers.add (new EditController (app));
    controllers.add (new SynthController (app));
    controllers.add (new FocusController (app));
    controllers.add (new BookmarkController (app));
    controllers.add (new SectionController (app));
    {
        auto* library = new LibraryController (app);
        // A damaged library replaced by an empty one gets the demo project, as a first start does;
        // the import waits on the message thread between its steps, so it runs on the pool.
        library->setDemoProjectLoader ([this]
                                       {
                                           app.getThreadPool().addJob ([this]
                                                                       {
                                                                           juce::String notInstalled;
                                                                           installDemoProject (true, &notInstalled);
                                                                           loadDemoProject (app, notInstalled);
                                                                       });
                                       });
        controllers.add (library);
    }
    PluginController::Options pluginOptions;
    pluginOptions.showScanProgress = [this] (PluginScanner& scanner, const juce::String& title)
    { return showPluginScanProgress (app, scanner, title); };
    controllers.add (new PluginController (app, std::move (pluginOptions)));
    controllers.add (new PluginWindowController (app, createPluginWindowParts (app)));
    controllers.add (new ChordEditController (app));
    controllers.add (new AudioDeviceController (app));
    lastProjectSettingsWriter = std::make_unique<LastProjectSettingsWriter> (app);

    engine.initialise (app);

    mainWindow.initialise (app);
    topBar.initialise (app);

    addFeature (new Features::MainView::Feature (app));
    addFeature (new Features::WaveformView::Feature (app));
    addFeature (new Features::PianoRollView::Feature (app));
    addFeature (new Features::FocusView::Feature (app));
    addFeature (new Features::LibraryView::Feature (app));
    addFeature (new Features::Preferences::Feature (app));
    addFeature (new Features::HelpOverlays::Feature (app));

    for (auto* feature : features)
        feature->initialise();

    if (auto* settingsController = app.getController<SettingsController>())
        settingsController->restoreKeyMappings();

    startStartupSequence (app, firstStart, damagedSettingsNotice);

    initialised = true;
    notifyListeners (&Listener::applicationInitialised);

    // Window events that came while starting (a close request, say) are handled once the loop runs,
    // and any read into Xlib's queue later on.
    windowEventWatch = std::make_unique<WindowEventQueueWatch>();
    keyEventModifiers = std::make_unique<KeyEventModifiers>();
}

void Application::Impl::shutdown()
{
    if (! initialised)
        return;

    juce::Logger::writeToLog ("exiting application");
    terminationWatcher.reset();

    if (stallMeter != nullptr)
    {
        juce::Logger::writeToLog (stallMeter->describe());
        stallMeter.reset();
    }

    componentsReport.reset();

    if (instanceChannel != nullptr)
        instanceChannel->stop();

    notifyQuitRequestedOnce();

    // A library move the quit interrupted is finished or undone before the settings are written.
    // The closing song was saved while the window still answered, unless the end came another way
    // or it changed since.
    if (auto* library = app.getController<LibraryController>())
    {
        library->settleLibraryMoveAtQuit();

        if (! closingSongSaveAsked || library->hasDocumentChangedSinceSaved())
            library->saveCurrentProject();
    }

    notifyListeners (&Listener::applicationShuttingDown);

    // After a restart the settings controller writes nothing: the new process owns the file. The
    // settings the quit wrote are not written again.
    if (auto* settingsController = app.getController<SettingsController>())
        settingsController->saveSettingsIfChangedSinceTheQuit();

    while (! features.isEmpty())
        features.remove (0);

    lastProjectSettingsWriter.reset();

    while (! controllers.isEmpty())
        controllers.remove (0);

    if (! drainThreadPool())
    {
        juce::Logger::writeToLog ("a background job did not stop within 10 s; ending without cleaning up");
        app.endProcessWithJobsRunning();
    }

    initialised = false;

    // Everything is written: a restarted process waiting for the data folder may go on.
    programLock.reset();
}

void Application::Impl::systemRequestedQuit()
{
    // Set before the overlays are hidden: a start-up step that was waiting for one of them resumes
    // at once and must already see the request.
    const bool alreadyRequested = quitRequested.exchange (true);
    mainWindow.hideOverlays (false, true);
    notifyQuitRequestedOnce();

    // A second request while the pool drains changes nothing.
    if (alreadyRequested)
        return;

    // The closing song is saved now, while the window answers: the drain waits for the write and
    // says so when it takes a moment.
    if (auto* library = app.getController<LibraryController>())
    {
        closingSongSaveAsked = true;
        library->saveCurrentProject();
    }

    drainThenQuit (juce::Time::getMillisecondCounterHiRes());
}

void Application::Impl::drainThenQuit (double startMs)
{
    // Runs from the message loop rather than in a nested one: JUCE 7's Linux event loop loses its
    // place when dispatching is nested inside a message callback, and the quit message would then
    // wait for the next outside event.
    // Running jobs are asked to stop and looked at again shortly, so that the loop keeps answering
    // (the window repaints, the progress overlay shows) while they end.
    const bool empty = threadPool.removeAllJobs (true, 5);
    // The saves asked for so far (the closing song's and the plug-in presets' among them) are written
    // before the window goes, so that the user sees the wait instead of a window that no longer answers.
    auto* library = app.getController<LibraryController>();
    auto* plugins = app.getController<PluginController>();
    const bool written = (library == nullptr || library->waitForPendingWrites (0)) && (plugins == nullptr || plugins->waitForPendingPresetWrites (0));
    const auto waitedMs = juce::Time::getMillisecondCounterHiRes() - startMs;
    const bool drainGoesOn = ! empty && waitedMs < drainLimitMs;

    // The settings are written once, after the songs: the answers of their saves (one names the song
    // the next start opens) reach this thread first, as they were posted before the writer fell idle.
    // The write runs off this thread; the window answers meanwhile.
    if (! drainGoesOn && written && ! quitSettingsWriteAsked)
    {
        quitSettingsWriteAsked = true;
        juce::MessageManager::callAsync ([self = lifetime]
                                         {
                                             if (*self == nullptr)
                                                 return;

                                             auto& impl = **self;

                                             if (auto* settingsController = impl.app.getController<SettingsController>())
                                                 settingsController->saveSettingsBeforeQuitInBackground (
                                                     [self] (const juce::String& notTold)
                                                     {
                                                         if (*self != nullptr)
                                                             (*self)->quitSettingsNotSaved = notTold;
                                                     });
                                             else
                                                 impl.quitSettingsNotSaved = juce::String();
                                         });
    }

    const bool settingsWritten = quitSettingsNotSaved.has_value();

    if (drainGoesOn || ! written || ! settingsWritten)
    {
        if (waitedMs >= 300.0 && ! quitProgressShown)
        {
            quitProgressShown = true;
            const bool saving = ! written || (quitSettingsWriteAsked && ! settingsWritten);
            quitProgress = app.showProgressOverlay (juce::translate (saving ? "msgSavingBeforeQuit" : "msgFinishingBeforeQuit"));
        }

        juce::Timer::callAfterDelay (drainGoesOn ? 20 : 50, [self = lifetime, startMs]
                                     {
                                         if (*self != nullptr)
                                             (*self)->drainThenQuit (startMs);
                                     });
        return;
    }

    if (! empty)
        juce::Logger::writeToLog ("a background job is still running at quit");

    quitProgress.hide (false, true);

    // Settings that cannot be written are said while the window is still there (the write at
    // shutdown would only log it): the program ends once the user has answered.
    {
        if (const auto notSaved = *quitSettingsNotSaved; notSaved.isNotEmpty())
        {
            MessageOverlay::Options box;
            box.kind = MessageOverlay::errorKind;
            box.title = TRANS ("errorError");
            box.buttons = MessageOverlay::okButton;
            box.message = notSaved;
            box.callback = [self = lifetime] (velmora::OverlayPlacer::HideToken token, int)
            {
                token.hide (true);

                if (*self != nullptr)
                    (*self)->app.quitMessageLoop();
            };
            MessageOverlay::show (app, std::move (box));
            return;
        }
    }

    app.quitMessageLoop();
}

void Application::Impl::restart()
{
    // A library move names its new folder in the settings only once the copy is complete, and then
    // deletes the old folder: a process started meanwhile would open the old one. Every way to a
    // restart (the command, a changed colour theme) comes through here and is refused until then.
    if (auto* library = app.getController<LibraryController>();
        library != nullptr && library->isLibraryMoveUnderWay() && ! settingsHandoff.hasHandedOver())
    {
        juce::Logger::writeToLog ("restart: refused while the song library moves");
        app.showMessage (juce::translate ("labelChangeLibraryDirectoryTitle"), juce::translate ("msgNoRestartWhileLibraryMoves"));
        return;
    }

    // The new process must find the settings in the file, so the window waits while they are
    // written (seconds on a slow disk): it says so, drawn before the wait begins. The quit that follows
    // a restart goes on under the same words.
    const auto waiting = settingsHandoff.hasHandedOver() ? velmora::OverlayPlacer::HideToken()
                                                          : app.showProgressOverlay (juce::translate ("msgSavingBeforeQuit"));

    if (auto* peer = mainWindow.getPeer())
        peer->performAnyPendingRepaintsNow();

    const auto result = settingsHandoff.restart (
        [this]
        {
            auto* settingsController = app.getController<SettingsController>();
            return settingsController != nullptr && settingsController->saveSettings();
        },
        [this]
        {
            // The new process shows this token to be taken for the restart, and waits until this
            // process has let the data folder go.
            restartToken = programLock != nullptr ? programLock->beginRestart() : juce::String();

            if (restartToken.isEmpty())
            {
                juce::Logger::writeToLog ("restart: the restart's token could not be written");
                return false;
            }

            if (app.startRestartedProcess())
                return true;

            programLock->endRestart();
            restartToken.clear();
            return false;
        });

    if (result == SettingsHandoff::Result::restarted)
    {
        // Whatever changes from here to the end (a song closing, the preferences being left) stays
        // out of the file the new process now owns.
        if (auto* settingsController = app.getController<SettingsController>())
            settingsController->stopWritingSettings();

        // The new process takes the single-instance socket over as soon as it is free.
        if (instanceChannel != nullptr)
            instanceChannel->stop();

        systemRequestedQuit();
    }
    else
    {
        waiting.hide (false, true);
        juce::Logger::writeToLog (result == SettingsHandoff::Result::writeFailed ? "restart: the settings could not be written"
                                                                                 : "restart: the new process could not be started");
    }
}

InstanceChannel::Outcome Application::Impl::handOverToRunningInstance()
{
    const auto socketPath = InstanceChannel::findSocketPath();

    if (socketPath.empty())
        return InstanceChannel::Outcome::failed;

    instanceChannel = std::make_unique<InstanceChannel> (socketPath);
    const auto onTokens = [this] (const juce::StringArray& tokens) { openFiles (tokens); };

    // The running instance has a working folder of its own: a relative path names a file here.
    return instanceChannel->start (makeFilePathsAbsolute (app.getProgramParameters()), onTokens);
}

//==============================================================================
Application::Application()
    : impl (std::make_unique<Impl> (*this))
{
}

Application::~Application()
{
    if (impl->initialised)
        impl->shutdown();

    // The members are destroyed by the pointer's own destructor, which keeps `impl` valid meanwhile:
    // members that are destroyed late may still reach their siblings through the accessors.
}

const juce::String Application::getApplicationName() { return name; }
const juce::String Application::getApplicationVersion() { return version; }

bool Application::moreThanOneInstanceAllowed()
{
    // The framework's own lock would end a second start silently on Linux: the instance channel
    // decides instead, in initialise.
    return true;
}

void Application::initialise (const juce::String&) { impl->initialise(); }
void Application::shutdown() { impl->shutdown(); }

void Application::anotherInstanceStarted (const juce::String& commandLine)
{
    juce::StringArray tokens;
    tokens.addTokens (commandLine, " \t\r\n", "\"'");
    tokens.removeEmptyStrings();
    impl->openFiles (tokens);
}

void Application::openFilesHandedOverDuringTheStart() { impl->openFilesHandedOverDuringTheStart(); }
void Application::systemRequestedQuit() { impl->systemRequestedQuit(); }
void Application::restart() { impl->restart(); }
juce::StringArray Application::getProgramParameters() const
{
    return juce::JUCEApplicationBase::getCommandLineParameterArray();
}

bool Application::isQuitRequested() const noexcept { return impl->quitRequested.load(); }

void Application::quitMessageLoop()
{
    quit();
}

bool Application::startRestartedProcess()
{
    return SettingsHandoff::startRestartedInstance (impl->restartToken);
}

juce::String Application::getRestartToken() const
{
    return impl->restartToken;
}

void Application::endProcessWithJobsRunning()
{
    std::_Exit (0);
}

//==============================================================================
Model::Model& Application::getModel() { return impl->model; }
Views::MainWindow& Application::getMainWindow() { return impl->mainWindow; }
juce::Component& Application::getMainWindowComponent() { return impl->mainWindow; }
Views::TopBar& Application::getTopBar() { return impl->topBar; }
Engine& Application::getEngine() { return impl->engine; }
juce::ThreadPool& Application::getThreadPool() { return impl->threadPool; }
juce::ApplicationCommandManager& Application::getCommandManager() { return *impl; }
juce::OwnedArray<ControllerBase>& Application::getControllers() { return impl->controllers; }
juce::OwnedArray<FeatureBase>& Application::getFeatures() { return impl->features; }
juce::AudioFormatManager& Application::getAudioFormatManager() { return impl->audioFormatManager; }
juce::AudioFormatManager& Application::getReaderFormatManager() { return impl->readerFormatManager; }
juce::UndoManager& Application::getUndoManager() { return *impl->undoManager; }
ControllerEngine& Application::getControllerEngine() { return impl->engine; }

juce::AudioDeviceManager& Application::getAudioDeviceManager() { return impl->engine.getDeviceManager(); }

std::unique_ptr<AudioFormatReaderFactory> Application::createLocalReaderFactory (const juce::URL& location)
{
    return LocalAudioFormatReaderFactory::create (impl->readerFormatManager, location);
}

void Application::showMainMenu()
{
    getMainWindow().showMainMenu();
}

void Application::setMainWindowContent (juce::Component* component) { getMainWindow().setContent (component); }
juce::Component* Application::getMainWindowContent()
{
    auto* content = getMainWindow().getMainWindowContent();
    return content != nullptr ? content->getContent() : nullptr;
}

void Application::keepOverlay (const velmora::OverlayPlacer::HideToken& token) { getMainWindow().keepOverlay (token); }
juce::Rectangle<int> Application::getTopBarScreenBounds() { return getTopBar().getScreenBounds(); }

velmora::OverlayPlacer::HideToken Application::showTooltipOverlay (bool automaticTooltipsOnly)
{
    Features::HelpOverlays::TooltipOverlayServices services;
    services.hideWindowOverlays = [this] { getMainWindow().hideOverlays (false, true); };
    services.showWelcomeOverlay = [this] { WelcomeOverlay::show (*this); };
    return Features::HelpOverlays::showTooltipOverlay (*this, automaticTooltipsOnly, std::move (services));
}

void Application::showProjectSidebar()
{
    if (auto* mainView = getFeature<Features::MainView::Feature>())
        mainView->showProjectSidebar();
}

void Application::setLoopViewContent (Model::ViewState::LoopViewContent content)
{
    if (content == Model::ViewState::LoopViewContent::none)
        if (auto* mainView = getFeature<Features::MainView::Feature>())
            mainView->setLoopViewContent (nullptr);
}

void Application::showPluginSettings()
{
    if (auto* preferences = getFeature<Features::Preferences::Feature>())
        preferences->showPluginSettings();
}

void Application::applyColourTheme()
{
    if (auto* lookAndFeel = dynamic_cast<juce::LookAndFeel_V4*> (&juce::LookAndFeel::getDefaultLookAndFeel()))
        Appearance::applyColourScheme ((int) impl->model.getSettings().colourTheme.get(), *lookAndFeel);

    getMainWindow().repaint();
}

void Application::addListener (Listener* listener)
{
    if (listener != nullptr)
        impl->listeners.addIfNotAlreadyThere (listener);
}

void Application::removeListener (Listener* listener)
{
    impl->listeners.removeFirstMatchingValue (listener);
}

//==============================================================================
namespace
{
MessageOverlay::Options makeBox (int kind, const juce::String& title, int buttons, const juce::String& message,
                                 const juce::String& okText, const juce::String& cancelText, Function<void (bool)> callback)
{
    MessageOverlay::Options options;
    options.kind = kind;
    options.title = title;
    options.buttons = buttons;
    options.message = message;
    options.okText = okText;
    options.cancelText = cancelText;
    options.callback = [callback = std::make_shared<Function<void (bool)>> (std::move (callback))] (velmora::OverlayPlacer::HideToken token, int button)
    {
        token.hide (true);

        // A box asked without a callback simply closes.
        if (*callback)
            (*callback) (button == MessageOverlay::okButton);
    };
    return options;
}
} // namespace

void Application::showMessage (const juce::String& title, const juce::String& message, const juce::String& okText)
{
    MessageOverlay::show (*this, makeBox (0, title, MessageOverlay::okButton, message, okText, {}, {}));
}

void Application::showQuestion (const juce::String& title, const juce::String& message, Function<void (bool)> callback,
                                const juce::String& okText, const juce::String& cancelText)
{
    MessageOverlay::show (*this, makeBox (1, title, MessageOverlay::okButton | MessageOverlay::cancelButton, message, okText, cancelText,
                                          std::move (callback)));
}

void Application::showWarning (const juce::String& title, const juce::String& message)
{
    MessageOverlay::show (*this, makeBox (2, title, MessageOverlay::okButton, message, {}, {}, {}));
}

void Application::showWarningQuestion (const juce::String& title, const juce::String& message, Function<void (bool)> callback,
                                       const juce::String& okText, const juce::String& cancelText)
{
    MessageOverlay::show (*this, makeBox (2, title, MessageOverlay::okButton | MessageOverlay::cancelButton, message, okText, cancelText,
                                          std::move (callback)));
}

void Application::showErrorMessage (const juce::String& message)
{
    MessageOverlay::show (*this, makeBox (3, TRANS ("errorError"), MessageOverlay::okButton, message, {}, {}, {}));
}

void Application::showChoice (const juce::String& title, const juce::String& message, Function<void (int)> callback,
                              const juce::String& firstText, const juce::String& secondText, const juce::String& cancelText)
{
    MessageOverlay::Options options;
    options.kind = MessageOverlay::questionKind;
    options.title = title;
    options.buttons = MessageOverlay::okButton | MessageOverlay::cancelButton | MessageOverlay::otherButton;
    options.message = message;
    options.okText = firstText;
    options.otherText = secondText;
    options.cancelText = cancelText;
    options.callback = [callback = std::make_shared<Function<void (int)>> (std::move (callback))] (velmora::OverlayPlacer::HideToken token, int button)
    {
        token.hide (true);

        // A box asked without a callback simply closes.
        if (*callback)
            (*callback) (button == MessageOverlay::okButton ? 1 : button == MessageOverlay::otherButton ? 2 : 0);
    };
    MessageOverlay::show (*this, std::move (options));
}

namespace
{
/** Names the box of an unusable device, so that the device's return takes back that box alone. */
const char* const unusableDeviceBoxTag = "unusableAudioDevice";

/** The preferences' audio page while it is on screen within the preferences' viewport, else null. */
Features::Preferences::AudioSettings* findAudioSettingsOnScreen (Features::Preferences::Feature* preferences)
{
    auto* view = preferences != nullptr ? preferences->getView() : nullptr;
    auto* content = view != nullptr ? view->getContent() : nullptr;
    auto* viewport = view != nullptr ? view->getViewport() : nullptr;

    if (content == nullptr || viewport == nullptr)
        return nullptr;

    auto& page = content->getAudioSettings();
    return page.isShowing() && page.getBounds().intersects (viewport->getViewArea()) ? &page : nullptr;
}
} // namespace

void Application::reportUnusableAudioDevice()
{
    // Each failed play would otherwise stack another box over the first.
    if (unusableDeviceReportShown)
        return;

    // The user is at the audio settings already (switching devices, say): the page says it where the
    // devices are chosen, and a box would only hide them.
    if (auto* page = findAudioSettingsOnScreen (getFeature<Features::Preferences::Feature>()))
    {
        page->setDeviceReportedUnusable (true);
        return;
    }

    unusableDeviceReportShown = true;
    auto box = makeBox (2, TRANS ("msgAudioSetupProblem"), MessageOverlay::okButton | MessageOverlay::cancelButton, TRANS ("msgCheckAudioSetup"),
                        TRANS ("labelAudioSettings"), TRANS ("labelClose"),
                        [this] (bool openSettings)
                        {
                            unusableDeviceReportShown = false;

                            if (! openSettings)
                                return;

                            // The audio group lies below the others: shown scrolled to it.
                            if (auto* preferences = getFeature<Features::Preferences::Feature>())
                                preferences->showAudioSettings();
                            else
                                getCommandManager().invokeDirectly (CommandUtils::showPreferencesView, true);
                        });
    box.tag = unusableDeviceBoxTag;
    MessageOverlay::show (*this, std::move (box));
}

void Application::audioDevicePlaysAgain()
{
    if (auto* preferences = getFeature<Features::Preferences::Feature>(); preferences != nullptr && preferences->getView()->getContent() != nullptr)
        preferences->getView()->getContent()->getAudioSettings().setDeviceReportedUnusable (false);

    // Only the device's own box goes: any other still waits for the user's answer.
    MessageOverlay::withdraw (*this, unusableDeviceBoxTag);
    unusableDeviceReportShown = false;
}
} // namespace velmora::Lirado
