#include "app/StartupSequence.h"

#include "app/DemoProjectInstall.h"

#include "app/ApplicationImpl.h"
#include "app/Overlays/NewVersionOverlay.h"
#include "app/Overlays/WelcomeOverlay.h"
#include "app/Overlays/WhatsNewOverlay.h"
#include "controllers/FileController.h"
#include "controllers/LibraryController.h"
#include "model/LibraryItem.h"
#include "plugins/PluginController.h"
#include "controllers/AudioDeviceController.h"
#include "features/CommandIds.h"
#include "kit/MessageThread.h"
#include "overlays/AmplitubeScanResultOverlay.h"
#include "overlays/AudioSettingsOverlays.h"
#include "overlays/MessageOverlay.h"
#include "overlays/ProgressOverlay.h"

#include <atomic>
#include <memory>

namespace velmora::Lirado
{
namespace
{
/** Learns of a quit request while the sequence runs. */
class StartupQuitWatcher : public Application::Listener
{
public:
    void applicationQuitRequested() override { quitRequested = true; }

    std::atomic<bool> quitRequested { false };
};

/** Posts `step` to the message thread and waits until it signals the event it is given. A step that
    reaches the message thread after a quit request is skipped: the overlays it would show are no
    longer hidden by the quit, and waiting for them would keep the application from ending. */
void runAndWait (Application& app, const std::function<void (std::shared_ptr<juce::WaitableEvent>)>& step)
{
    auto done = std::make_shared<juce::WaitableEvent>();
    const bool posted = juce::MessageManager::callAsync ([&app, step, done]
                                                         {
                                                             if (app.isQuitRequested())
                                                                 done->signal();
                                                             else
                                                                 step (done);
                                                         });
    if (posted)
        done->wait (-1);
}

/** Shows a message box of `kind` with `title`, `message` and OK over the whole main window and waits
    until it is closed: the start-up's overlays come one at a time. */
void showMessageAndWait (Application& app, int kind, const juce::String& title, const juce::String& message)
{
    runAndWait (app, [&app, kind, title, message] (std::shared_ptr<juce::WaitableEvent> done)
                {
                    MessageOverlay::Options box;
                    box.kind = kind;
                    box.title = title;
                    box.message = message;
                    box.callback = [] (velmora::OverlayPlacer::HideToken token, int) { token.hide (true); };
                    app.getMainWindow().keepOverlay (FullWindowOverlay::showFullWindow (
                        app, std::make_unique<MessageOverlay> (app, std::move (box)), [done] { done->signal(); }));
                });
}

/** Shows `overlay` over the whole main window, keeps its token and waits until it is hidden. */
void runOverlayStep (Application& app, std::function<std::unique_ptr<juce::Component>()> makeOverlay)
{
    runAndWait (app, [&app, makeOverlay] (std::shared_ptr<juce::WaitableEvent> done)
                {
                    auto& window = app.getMainWindow();
                    velmora::OverlayPlacer::Options options;
                    options.mode = velmora::OverlayPlacer::modal;
                    // The overlay covers the whole window content.
                    options.placement = [] (const juce::Component& target)
                    { return velmora::OverlayPlacer::Coordinates::inTarget (target.getLocalBounds()); };
                    options.onHidden = [done] { done->signal(); };

                    const auto token = velmora::OverlayPlacer::show (makeOverlay(), window, std::move (options));

                    if (token.getOverlay() == nullptr)
                        done->signal();
                    else
                        window.keepOverlay (token);
                });
}

/** Waits until the open posted before has shown its song, failed or been dropped, so that its loading
    overlay and messages come and go before the next overlay of the sequence shows: one at a time. Returns
    early on a quit request. */
void waitWhileAnOpenIsGoing (Application& app, const std::function<bool()>& shouldStop)
{
    auto ended = std::make_shared<juce::WaitableEvent>();
    callOnMessageThreadAndWait ([&app, ended]
                                {
                                    if (auto* files = app.getController<FileController>())
                                        files->callWhenNoOpenIsGoing ([ended] { ended->signal(); });
                                    else
                                        ended->signal();
                                });

    // Wakes now and then to see a quit request, which does not end an open the user has yet to answer.
    while (! ended->wait (100))
        if (shouldStop())
            return;
}

void runSteps (Application& app, bool firstStart, const juce::String& settingsNotice, const juce::String& unfinishedOpen,
               const std::function<bool()>& shouldStop)
{
    if (shouldStop())
        return;

    // Damaged settings were reset: said first, as every later step (an audio device not found, a
    // library in another place) may follow from it.
    if (settingsNotice.isNotEmpty())
    {
        showMessageAndWait (app, MessageOverlay::warningKind, juce::translate ("msgSettingsDamagedTitle"), settingsNotice);

        if (shouldStop())
            return;
    }

    // Audio devices: listing them opens a client of a running sound server, and so does making the device,
    // which takes a while; both are done here and the message thread only opens the device.
    std::optional<ControllerEngine::ExpectedAudioDevice> expected;
    callOnMessageThreadAndWait ([&]
                                {
                                    if (auto* devices = app.getController<AudioDeviceController>())
                                        expected = devices->getExpectedFirstDevice (firstStart);
                                });
    app.getControllerEngine().listAudioDeviceTypesAhead (expected);

    if (shouldStop())
        return;

    juce::Result audioResult = juce::Result::ok();
    callOnMessageThreadAndWait ([&]
                                {
                                    if (auto* devices = app.getController<AudioDeviceController>())
                                        audioResult = firstStart ? devices->proposeInitialAudioDevices() : devices->initialiseAudioDevices();
                                });

    if (audioResult.failed() && ! firstStart)
    {
        if (shouldStop())
            return;

        const auto error = audioResult.getErrorMessage();
        runOverlayStep (app, [&app, error] { return std::make_unique<ChangeAudioSettingsOverlay> (app, error); });
    }

    // What's new.
    bool showWhatsNew = false;
    callOnMessageThreadAndWait ([&] { showWhatsNew = app.getModel().getSettings().showWhatsNewScreenOnStartup.get(); });

    if (showWhatsNew)
    {
        if (shouldStop())
            return;

        runAndWait (app, [&app] (std::shared_ptr<juce::WaitableEvent> done) { WhatsNewOverlay::show (app, [done] { done->signal(); }); });
    }

    // The amplifier search, when no input plug-in has been chosen.
    bool searchAmplitube = false;
    bool alreadyKnown = false;
    callOnMessageThreadAndWait ([&]
                                {
                                    const auto& settings = app.getModel().getSettings();
                                    searchAmplitube = settings.searchForAmplitubeOnStartup.get() && ! settings.defaultPluginDescription.get().hasValue();
                                    alreadyKnown = searchAmplitube && findLiveInputPlugin (app).has_value();
                                });

    if (searchAmplitube && ! alreadyKnown)
    {
        if (shouldStop())
            return;

        AmplitubeScanResult result;

        if (auto* plugins = app.getController<PluginController>())
            result = plugins->scanForAmplitube();

        if (shouldStop())
            return;

        runAndWait (app, [&app, result] (std::shared_ptr<juce::WaitableEvent> done)
                    {
                        app.getMainWindow().keepOverlay (AmplitubeScanResultOverlay::show (app, result, [done] { done->signal(); },
                                                                                           &StartupOverlayParts::openWebLink));
                    });
    }

    // The song library.
    if (shouldStop())
        return;

    auto libraryOpened = std::make_shared<std::atomic<bool>> (false);
    runAndWait (app, [&app, libraryOpened] (std::shared_ptr<juce::WaitableEvent> done)
                {
                    auto* library = app.getController<LibraryController>();

                    if (library == nullptr)
                    {
                        done->signal();
                        return;
                    }

                    library->openLibrary ([libraryOpened, done] (bool opened)
                                          {
                                              *libraryOpened = opened;
                                              done->signal();
                                          });
                });

    if (! libraryOpened->load() || shouldStop())
        return;

    // The main view.
    juce::MessageManager::callAsync ([&app] { app.getCommandManager().invokeDirectly (CommandUtils::showMainView, true); });

    bool showWelcome = true;

    if (firstStart)
    {
        if (shouldStop())
            return;

        runOverlayStep (app, [&app] { return std::make_unique<InitialAudioSettingsOverlay> (app); });

        if (shouldStop())
            return;

        // A fresh machine has no demo project yet: the program carries one.
        juce::String notInstalled;
        installDemoProject (true, &notInstalled);
        loadDemoProject (app, notInstalled);

        if (shouldStop())
            return;

        // A song named on the command line opens after the demo project, on a first start too.
        if (openCommandLineFile (app))
            waitWhileAnOpenIsGoing (app, shouldStop);

        callOnMessageThreadAndWait ([&app] { app.openFilesHandedOverDuringTheStart(); });
    }
    else
    {
        bool libraryCreated = false;
        callOnMessageThreadAndWait ([&]
                                    {
                                        if (auto* library = app.getController<LibraryController>())
                                            libraryCreated = library->wasLibraryCreated();
                                    });

        if (libraryCreated)
        {
            if (shouldStop())
                return;

            loadDemoProject (app);
        }

        if (shouldStop())
            return;

        if (openCommandLineFile (app))
        {
            waitWhileAnOpenIsGoing (app, shouldStop);
        }
        else
        {
            callOnMessageThreadAndWait ([&app, &unfinishedOpen]
                                        {
                                            if (auto* files = app.getController<FileController>())
                                                files->reopenLastSong (unfinishedOpen);
                                        });
        }

        // Files handed over meanwhile open once this open has ended (the sequence does not wait for it).
        callOnMessageThreadAndWait ([&app] { app.openFilesHandedOverDuringTheStart(); });

        if (shouldStop())
            return;

        callOnMessageThreadAndWait ([&] { showWelcome = app.getModel().getSettings().showWelcomeScreenOnStartup.get(); });
    }

    if (shouldStop())
        return;

    juce::MessageManager::callAsync ([&app, showWelcome]
                                     {
                                         if (app.isQuitRequested())
                                             return;

                                         if (showWelcome)
                                             WelcomeOverlay::show (app);
                                         else
                                             NewVersionOverlay::showIfNewer (app);
                                     });
}
} // namespace

void startStartupSequence (Application& application, bool firstStart, const juce::String& settingsNotice)
{
    application.getThreadPool().addJob ([&application, firstStart, settingsNotice] { runStartupSequence (application, firstStart, settingsNotice); });
}

void runStartupSequence (Application& app, bool firstStart, const juce::String& settingsNotice)
{
    // Owned here but released only once it is surely unregistered: should the message thread be gone
    // before that, the application might still call it.
    auto watcher = std::make_unique<StartupQuitWatcher>();
    auto* watcherPointer = watcher.get();
    const auto shouldStop = [&app, watcherPointer] { return watcherPointer->quitRequested.load() || app.isQuitRequested(); };

    // What the last session left in the opening record, read before any open of this one (the demo
    // project's, a file handed over) can write it.
    const auto unfinishedOpen = FileController::readUnfinishedOpen();

    try
    {
        callOnMessageThreadAndWait ([&] { app.addListener (watcherPointer); });
        runSteps (app, firstStart, settingsNotice, unfinishedOpen, shouldStop);
    }
    catch (const std::exception& e)
    {
        juce::Logger::writeToLog ("start-up sequence ended early: " + juce::String (e.what()));
    }

    try
    {
        // A sequence that stopped before its own open lets the files handed over meanwhile open all the same.
        callOnMessageThreadAndWait ([&] { app.openFilesHandedOverDuringTheStart(); });
        callOnMessageThreadAndWait ([&] { app.removeListener (watcherPointer); });
    }
    catch (...)
    {
        watcher.release();
    }
}

juce::File getDemoProjectFolder()
{
    return Model::Settings::getApplicationDataDirectory().getChildFile ("Demo project");
}

std::optional<juce::PluginDescription> findLiveInputPlugin (Application& application)
{
    if (auto* plugins = application.getController<PluginController>())
        for (const auto& description : plugins->getKnownPluginList().getTypes())
            if (description.createIdentifierString().containsIgnoreCase ("amplitube"))
                return description;

    return std::nullopt;
}

bool openCommandLineFile (Application& application)
{
    const auto url = Application::Impl::chooseFileToOpen (application.getProgramParameters());

    if (! url.has_value())
        return false;

    juce::MessageManager::callAsync ([&application, chosen = *url]
                                     {
                                         if (auto* files = application.getController<FileController>())
                                             files->openFile (chosen);
                                     });
    return true;
}

void loadDemoProject (Application& app, const juce::String& notInstalled)
{
    velmora::OverlayPlacer::HideToken progress;
    runAndWait (app, [&app, &progress] (std::shared_ptr<juce::WaitableEvent> done)
                {
                    progress = ProgressOverlay::show (app, TRANS ("labelLoadingDemoProject"));
                    done->signal();
                });

    const auto projects = getDemoProjectFolder().findChildFiles (juce::File::findFiles, false, "*.Lirado");
    auto imported = std::make_shared<LibraryItem>();
    // Why a demo was not imported, where the user can mend it (a disk too full to unpack it).
    auto notImported = std::make_shared<juce::StringArray>();

    if (notInstalled.isNotEmpty())
        notImported->add (notInstalled);

    for (const auto& project : projects)
    {
        runAndWait (app, [&app, project, imported, notImported] (std::shared_ptr<juce::WaitableEvent> done)
                    {
                        auto* library = app.getController<LibraryController>();

                        if (library == nullptr)
                        {
                            done->signal();
                            return;
                        }

                        library->importProject (project,
                                                [project, imported, notImported, done] (LibraryItem item, const juce::String& whyNotImported)
                                                {
                                                    *imported = item;

                                                    if (whyNotImported.isNotEmpty())
                                                        notImported->add (juce::translate ("errorCouldNotImportProject") + "\n"
                                                                          + project.getFullPathName() + "\n" + whyNotImported);

                                                    done->signal();
                                                },
                                                LibraryController::useExisting);
                    });
    }

    callOnMessageThreadAndWait ([&progress] { progress.hide (true); });

    // Told before the sequence goes on, which waits until the box is closed: the start-up overlays
    // come one at a time.
    for (const auto& message : *notImported)
        showMessageAndWait (app, MessageOverlay::errorKind, juce::translate ("errorError"), message);

    if (imported->id.isEmpty())
        return;

    FileController* files = nullptr;
    callOnMessageThreadAndWait ([&]
                                {
                                    files = app.getController<FileController>();

                                    if (files != nullptr)
                                        files->openLibraryItem (*imported);
                                });

    if (files != nullptr)
        waitWhileAnOpenIsGoing (app, [&app] { return app.isQuitRequested(); });
}
} // namespace velmora::Lirado
