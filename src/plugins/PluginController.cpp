#include "plugins/PluginController.h"

#include "controllers/BookmarkController.h"
#include "controllers/ControllerEngine.h"
#include "engine/ScanFinishedListener.h"
#include "kit/MessageThread.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"
#include "model/SettingsIdentifiers.h"
#include "model/UndoRecording.h"
#include "plugins/PluginLoadGuard.h"
#include "plugins/PluginSearch.h"

#include <atomic>
#include <mutex>
#include <set>

namespace velmora::Lirado
{
namespace
{
/** How long a freshly loaded plug-in has to run before its load counts as safe. */
constexpr int guardReleaseDelayMs = 1000;

/** Notes which plug-in files a scan examined to the end. [message thread] */
class ExaminedFiles : public PluginScanner::Listener
{
public:
    void pluginScanned (juce::String fileOrIdentifier, juce::PluginDescription, int status) override
    {
        if (status != PluginScanStatus::cancelled)
            files.addIfNotAlreadyThere (fileOrIdentifier);
    }

    juce::StringArray files;
};

/** Waits for the end of a scan, giving up when the message loop stops (which delivers the end). */
/** Waits until the scan has finished; false when it was abandoned, the application is quitting or
    `deadlineMs` (of the millisecond counter; 0 for none) has passed. */
bool waitForScan (ScanFinishedListener& finished, const std::atomic<bool>& abandoned, juce::uint32 deadlineMs = 0)
{
    while (! finished.waitForScanFinished (100))
    {
        if (abandoned.load())
            return false;

        if (deadlineMs != 0 && juce::Time::getMillisecondCounter() >= deadlineMs)
            return false;

        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm == nullptr || mm->hasStopMessageBeenSent())
            return false;
    }

    return true;
}

/** The plug-in's setting carried from the undo of a recorded plug-in change to its redo. The recorded
    write holds the setting the plug-in had when it was chosen (for a new choice, none: its defaults),
    while its knobs reach the document only through writes that are no step of their own. [message thread] */
struct SettingAcrossUndo
{
    /** The plug-in and its state that the undo under way found loaded before it took it away. */
    std::optional<Model::PluginState> takenAway;
    /** What the redo under way gives the plug-in it loads, when that is the same plug-in. */
    std::optional<Model::PluginState> toBringBack;
};

/** The part of a recorded plug-in change that keeps the plug-in's setting for a redo; it changes
    nothing itself. It enters the step while the document's write is made, so it comes before that
    write in the step, which is undone backwards and redone forwards: its undo runs once the write has
    been undone (the controller noted the plug-in's state just before), and its redo before the write
    is redone. [message thread] */
class KeepSettingForRedo : public juce::UndoableAction
{
public:
    explicit KeepSettingForRedo (std::weak_ptr<SettingAcrossUndo> carrierToUse) : carrier (std::move (carrierToUse)) {}

    bool perform() override
    {
        if (auto shared = carrier.lock(); shared != nullptr && kept.has_value())
            shared->toBringBack = kept;

        return true;
    }

    bool undo() override
    {
        if (auto shared = carrier.lock())
        {
            kept = std::move (shared->takenAway);
            shared->takenAway.reset();
        }

        return true;
    }

    // Constant: the history adds and subtracts sizes at different times.
    int getSizeInUnits() override { return 64; }

private:
    std::weak_ptr<SettingAcrossUndo> carrier;
    std::optional<Model::PluginState> kept;
};
} // namespace

//==============================================================================
class PluginController::Impl : private velmora::ModelPropertyListener,
                               private Model::File::Listener,
                               private velmora::ApplicationContext::Listener,
                               private BookmarkController::Listener,
                               private juce::Timer
{
public:
    Impl (ControllerHost& hostToUse, PluginController& ownerToUse, Options optionsToUse)
        : host (hostToUse),
          owner (ownerToUse),
          options (std::move (optionsToUse)),
          formatManager (std::make_shared<juce::AudioPluginFormatManager>()),
          presets (host.getControllerEngine(),
                   options.userPresetsFolder != juce::File() ? options.userPresetsFolder : Model::Settings::getPluginPresetsDirectory(),
                   options.factoryPresetsFolder != juce::File()
                       ? options.factoryPresetsFolder
                       : juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("PluginPresets")),
          guard (options.guardFile != juce::File() ? options.guardFile : PluginLoadGuard::getDefaultFile())
    {
        formatManager->addDefaultFormats();

        if (guard.getBlockedIdentifier().isNotEmpty())
            juce::Logger::writeToLog ("Live-input plugin was loading or running when Lirado ended; not loading it automatically: "
                                      + guard.getBlockedIdentifier());

        restoreKnownPluginList();

        auto& model = host.getModel();
        listenTo (model.getFile().engineState.pluginState);
        model.getFile().addListener (this);
        host.addListener (this);

        auto& settings = model.getSettings();
        if (! model.getValueTree().getChildWithName (Model::SettingsIDs::SETTINGS).hasProperty (Model::SettingsIDs::pluginSearchPath))
            settings.pluginSearchPath = getDefaultPluginSearchPath();
    }

    ~Impl() override
    {
        stopTimer();
        abandonRescans();
        leaveBookmarkController();
        host.getModel().getFile().removeListener (this);
        host.removeListener (this);
    }

    //==============================================================================
    juce::KnownPluginList knownPlugins;

    juce::AudioPluginFormatManager& getFormatManager() { return *formatManager; }
    PluginPresets& getPresets() { return presets; }
    ControllerEngine& engine() { return host.getControllerEngine(); }
    Model::Model& model() { return host.getModel(); }

    void addListener (PluginController::Listener* listener)
    {
        if (listener != nullptr)
            listeners.addIfNotAlreadyThere (listener);
    }

    void removeListener (PluginController::Listener* listener) { listeners.removeFirstMatchingValue (listener); }

    template <typename Call>
    void tellListeners (Call call)
    {
        for (int i = listeners.size(); --i >= 0;)
        {
            if (i >= listeners.size())
                continue;

            call (*listeners.getUnchecked (i));
        }
    }

    void tellPresetsChanged() { tellListeners ([] (auto& l) { l.presetsChanged(); }); }
    void tellCurrentPresetChanged() { tellListeners ([] (auto& l) { l.currentPresetChanged(); }); }

    //==============================================================================
    void restoreKnownPluginList()
    {
        if (auto xml = model().getSettings().knownPluginList.get().createXml())
        {
            knownPlugins.recreateFromXml (*xml);
            knownPlugins.sort (juce::KnownPluginList::sortAlphabetically, true);
        }
    }

    void writeKnownPluginList()
    {
        model().getSettings().knownPluginList = velmora::XmlProperty (knownPlugins.createXml());
    }

    void mergeScanResult (const juce::KnownPluginList& result)
    {
        if (result.getNumTypes() == 0 && result.getBlacklistedFiles().isEmpty())
            return;

        for (const auto& type : result.getTypes())
            knownPlugins.addType (type);
        for (const auto& file : result.getBlacklistedFiles())
            knownPlugins.addToBlacklist (file);

        knownPlugins.sort (juce::KnownPluginList::sortAlphabetically, true);
        writeKnownPluginList();
    }

    juce::FileSearchPath getSearchPath() { return makePluginSearchPath (model().getSettings().pluginSearchPath.get()); }

    //==============================================================================
    void storePluginStateInModel()
    {
        const auto loaded = engine().getPluginDescription();

        // The document's own plug-in is not installed here (or was held back): keep what it stored.
        if (! loaded.has_value() && storedPluginUnavailable)
            return;

        Model::PluginState state;

        if (loaded.has_value())
        {
            juce::MemoryBlock block;
            engine().getPluginState (block);
            state = Model::PluginState (*loaded, block);
        }
        else
        {
            state = Model::PluginState (juce::PluginDescription(), juce::MemoryBlock());
        }

        // Writing down what the plug-in already does is no edit the user could undo, and the plug-in
        // must not be handed its own state back: that would reset its sound and the chosen preset.
        const velmora::ScopedUndoRecording notRecorded (host.getUndoManager(), false);
        const juce::ScopedValueSetter<bool> storing (reactToPluginStateChanges, false);
        model().getFile().engineState.pluginState = velmora::Optional<Model::PluginState> (state);
    }

    juce::String loadPluginState (const Model::PluginState& state)
    {
        juce::String error;
        const auto& description = state.getPluginDescription();
        const auto loaded = engine().getPluginDescription();

        // An empty state asks for the plug-in's own defaults: an instance kept from before (loaded
        // now or removed a moment ago) has the settings of another song or of an earlier choice, and
        // restoring nothing into it would not change them. Only a new instance starts at the defaults.
        const bool atItsDefaults = state.getState().isEmpty();

        if (atItsDefaults || ! loaded.has_value() || ! loaded->isDuplicateOf (description))
        {
            if (atItsDefaults)
            {
                engine().unloadPlugin();
                engine().forgetRemovedPlugin();
            }

            stopTimer();
            guard.arm (description);
            const auto result = engine().loadPlugin (description, *formatManager);
            error = result.wasOk() ? juce::String() : (result.getErrorMessage().isNotEmpty() ? result.getErrorMessage() : juce::String ("Unknown Error"));

            if (error.isEmpty())
                startTimer (guardReleaseDelayMs);
            else
                guard.disarm();
        }

        if (error.isEmpty())
        {
            engine().setPluginState (state.getState());
            presets.reload (description);
            tellPresetsChanged();
        }
        else
        {
            juce::Logger::writeToLog ("Fail to load plugin: " + error);
        }

        return error;
    }

    void removePlugin()
    {
        engine().unloadPlugin();
        presets.clearCurrentPreset();
    }

    /** Makes the engine's plug-in follow the document. `userChange`: the open document's plug-in was
        changed, so the bookmarks' states of the previous plug-in (or of none) are cleared; otherwise
        a project is being opened (its bookmarks' states belong to its own plug-in and stay) and a
        plug-in held back by the load guard is not loaded. */
    void applyModelPluginState (bool userChange)
    {
        const auto stored = model().getFile().engineState.pluginState.get();

        if (stored.hasValue())
        {
            const auto& state = stored.getValue();
            const auto& description = state.getPluginDescription();
            const auto loaded = engine().getPluginDescription();

            // A plug-in coming where there was none replaces the song's plug-in as much as another
            // one does: a bookmark's "no plug-in" would take it away again. A song whose own plug-in
            // could not be loaded has no plug-in to compare with, and its bookmarks keep theirs.
            const bool replacesThePlugin = loaded.has_value() ? ! loaded->isDuplicateOf (description)
                                                              : ! storedPluginUnavailable && ! Model::PluginState::isEmpty (description);

            if (userChange && replacesThePlugin)
            {
                juce::Logger::writeToLog ("Clear plugin states in bookmarks");

                if (auto* bookmarks = host.getController<BookmarkController>())
                    bookmarks->clearPluginStates();
            }

            if (Model::PluginState::isEmpty (description))
            {
                removePlugin();
                storedPluginUnavailable = false;
            }
            else if (! userChange && guard.isBlocked (description))
            {
                juce::Logger::writeToLog ("Not loading plugin " + description.name + ": it was loading or running when Lirado ended");
                removePlugin();
                storedPluginUnavailable = true;
            }
            else
            {
                storedPluginUnavailable = loadPluginState (state).isNotEmpty();
            }

            return;
        }

        storedPluginUnavailable = false;
        const auto fallback = model().getSettings().defaultPluginDescription.get();

        if (fallback.hasValue() && ! Model::PluginState::isEmpty (fallback.getValue()))
        {
            if (! userChange && guard.isBlocked (fallback.getValue()))
            {
                juce::Logger::writeToLog ("Not loading plugin " + fallback.getValue().name + ": it was loading or running when Lirado ended");
                removePlugin();
            }
            else
            {
                loadPluginState (Model::PluginState (fallback.getValue(), juce::MemoryBlock()));
            }
        }
        else
        {
            removePlugin();
        }
    }

    //==============================================================================
    void scanSearchPaths();
    AmplitubeScanResult scanForAmplitube();
    int getNumRunningRescans() const
    {
        const std::scoped_lock lock (runsLock);
        return (int) runs.size();
    }

private:
    struct Rescan;

    velmora::OverlayPlacer::HideToken showScanProgress (PluginScanner& scanner, const juce::String& title)
    {
        if (options.showScanProgress)
            return options.showScanProgress (scanner, title);

        return {};
    }

    void applyRescan (Rescan& run);
    void abandonRescans();

    void modelPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        if (! (property == model().getFile().engineState.pluginState) || ! reactToPluginStateChanges)
            return;

        const juce::ScopedValueSetter<bool> applying (reactToPluginStateChanges, false);
        const bool opened = model().getFile().getLoadState() == Model::File::State::opened;
        auto& undo = host.getUndoManager();

        if (undo.isPerformingUndoRedo())
        {
            noteSettingTakenAway();
            bringBackSettingOfRedo();
        }
        else if (opened && velmora::ScopedUndoRecording::forWrite (&undo) != nullptr)
        {
            // A recorded change by the user: its step keeps what a redo needs.
            undo.perform (new KeepSettingForRedo (settingAcrossUndo));
        }

        settingAcrossUndo->toBringBack.reset();
        applyModelPluginState (opened);
        presets.clearCurrentPreset();
        tellCurrentPresetChanged();
    }

    /** Undoing or redoing: the plug-in loaded now, with its state, is what the step leaves. */
    void noteSettingTakenAway()
    {
        settingAcrossUndo->takenAway.reset();

        if (const auto loaded = engine().getPluginDescription())
        {
            juce::MemoryBlock block;
            engine().getPluginState (block);
            settingAcrossUndo->takenAway = Model::PluginState (*loaded, block);
        }
    }

    /** Redoing a change whose undo took its plug-in away: the document takes that plug-in's setting of
        then in place of the one recorded, outside the history. */
    void bringBackSettingOfRedo()
    {
        const auto& toBringBack = settingAcrossUndo->toBringBack;
        const auto stored = model().getFile().engineState.pluginState.get();

        if (! toBringBack.has_value() || ! stored.hasValue()
            || ! stored.getValue().getPluginDescription().isDuplicateOf (toBringBack->getPluginDescription()))
            return;

        const velmora::ScopedUndoRecording notRecorded (host.getUndoManager(), false);
        model().getFile().engineState.pluginState = velmora::Optional<Model::PluginState> (*toBringBack);
    }

    void loadStateChanged (Model::File::State state) override
    {
        if (state == Model::File::State::opened)
            applyModelPluginState (false);
    }

    void applicationInitialised() override
    {
        if (auto* bookmarks = host.getController<BookmarkController>())
        {
            bookmarks->addListener (this);
            bookmarkController = bookmarks;
        }
    }

    void applicationQuitRequested() override { leaveBookmarkController(); }

    void leaveBookmarkController()
    {
        if (bookmarkController != nullptr)
            bookmarkController->removeListener (this);

        bookmarkController = nullptr;
    }

    void bookmarkAboutToBeLeft (Model::Bookmark&) override { storePluginStateInModel(); }

    void timerCallback() override
    {
        stopTimer();
        guard.disarm();
    }

    ControllerHost& host;
    PluginController& owner;
    Options options;
    std::shared_ptr<juce::AudioPluginFormatManager> formatManager;
    PluginPresets presets;
    PluginLoadGuard guard;
    bool reactToPluginStateChanges = true;
    bool storedPluginUnavailable = false;
    juce::Array<PluginController::Listener*> listeners;
    BookmarkController* bookmarkController = nullptr;
    std::shared_ptr<SettingAcrossUndo> settingAcrossUndo = std::make_shared<SettingAcrossUndo>();

    mutable std::mutex runsLock;
    std::set<std::shared_ptr<Rescan>> runs;
    std::shared_ptr<bool> lifetime = std::make_shared<bool> (true);
};

//==============================================================================
/** One rescan: its scanner, its result and what it examined. Shared by the pool job and the controller,
    so that either may end first. */
struct PluginController::Impl::Rescan
{
    explicit Rescan (const PluginScannerSettings& settings)
        : scanner (std::make_shared<PluginScanner> (settings))
    {
        scanner->addListener (&finished);
        scanner->addListener (&examined);
    }

    ~Rescan()
    {
        scanner->removeListener (&examined);
        scanner->removeListener (&finished);
    }

    std::shared_ptr<PluginScanner> scanner;
    std::shared_ptr<juce::AudioPluginFormatManager> formats;
    juce::FileSearchPath searchPath;
    juce::KnownPluginList result;
    ScanFinishedListener finished;
    ExaminedFiles examined;
    juce::StringArray scannedFiles;
    velmora::OverlayPlacer::HideToken progress;
    std::atomic<bool> abandoned { false };
};

void PluginController::Impl::scanSearchPaths()
{
    auto run = std::make_shared<Rescan> (options.scanner);
    run->formats = formatManager;
    run->searchPath = getSearchPath();
    run->progress = showScanProgress (*run->scanner, {});

    {
        const std::scoped_lock lock (runsLock);
        runs.insert (run);
    }

    std::weak_ptr<bool> alive = lifetime;

    host.getThreadPool().addJob ([this, run, alive]
                                 {
                                     bool ok = false;

                                     try
                                     {
                                         const auto files = collectPluginFiles (run->searchPath, {}, *run->formats);

                                         for (const auto& file : files)
                                             run->scannedFiles.addIfNotAlreadyThere (file.fileOrIdentifier);

                                         run->scanner->scanFiles (run->result, files);

                                         if (waitForScan (run->finished, run->abandoned))
                                         {
                                             removeInstrumentPlugins (run->result);
                                             ok = true;
                                         }
                                     }
                                     catch (const std::exception& e)
                                     {
                                         juce::Logger::writeToLog ("Plugin rescan failed: " + juce::String (e.what()));
                                     }
                                     catch (...)
                                     {
                                         juce::Logger::writeToLog ("Plugin rescan failed");
                                     }

                                     juce::MessageManager::callAsync ([this, run, alive, ok]
                                                                      {
                                                                          if (alive.expired() || run->abandoned.load())
                                                                              return;

                                                                          // A failed rescan keeps the old list, and its progress
                                                                          // display goes now, while the scanner it watches still
                                                                          // exists: a scan that never started tells it nothing.
                                                                          // After a good one the display stays to show that the
                                                                          // scan is over, and the user closes it.
                                                                          if (ok)
                                                                              applyRescan (*run);
                                                                          else
                                                                              run->progress.hide (false, true);

                                                                          const std::scoped_lock lock (runsLock);
                                                                          runs.erase (run);
                                                                      });
                                 });
}

void PluginController::Impl::applyRescan (Rescan& run)
{
    replaceWithRescanResult (knownPlugins, run.result, run.scannedFiles, run.examined.files);
    knownPlugins.sort (juce::KnownPluginList::sortAlphabetically, true);
    writeKnownPluginList();
}

void PluginController::Impl::abandonRescans()
{
    std::set<std::shared_ptr<Rescan>> toAbandon;

    {
        const std::scoped_lock lock (runsLock);
        toAbandon.swap (runs);
    }

    for (const auto& run : toAbandon)
    {
        run->abandoned = true;
        run->scanner->cancel();
        run->progress.hide (false, true);
    }
}

AmplitubeScanResult PluginController::Impl::scanForAmplitube()
{
    AmplitubeScanResult outcome;
    juce::FileSearchPath searchPath;
    // The start-up does not wait on hostile or hanging files: what is not examined by then stays
    // for the next rescan.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) std::max (0, options.amplifierSearchLimitMs.value_or (10000));

    try
    {
        callOnMessageThreadAndWait ([&] { searchPath = getSearchPath(); });
    }
    catch (const MessageThreadUnavailable&)
    {
        return outcome; // quitting before the search began
    }

    auto formats = formatManager;
    auto scanner = std::make_shared<PluginScanner> (options.scanner);
    ScanFinishedListener finished;
    scanner->addListener (&finished);

    const auto files = collectPluginFiles (searchPath, "amplitube*", *formats);

    velmora::OverlayPlacer::HideToken progress;

    try
    {
        callOnMessageThreadAndWait ([&] { progress = showScanProgress (*scanner, TRANS ("labelScanningForAmplitube")); });
    }
    catch (const MessageThreadUnavailable&)
    {
        return outcome;
    }

    juce::KnownPluginList result;
    const std::atomic<bool> abandoned { false };
    scanner->scanFiles (result, files);
    const bool ended = waitForScan (finished, abandoned, deadline);

    if (! ended)
        scanner->cancel();

    removeInstrumentPlugins (result);

    if (result.getNumTypes() > 0)
        outcome.status = AmplitubeScanResult::found;
    else if (! files.empty() && ended)
        outcome.status = AmplitubeScanResult::installationDefect;
    else if (! files.empty() && juce::Time::getMillisecondCounter() >= deadline)
        // Files that were never examined say nothing about the installation.
        outcome.status = AmplitubeScanResult::stoppedAtTimeLimit;

    if (result.getNumTypes() > 0)
        outcome.pluginDescription = result.getTypes().getFirst();

    try
    {
        callOnMessageThreadAndWait ([&]
                                    {
                                        scanner->removeListener (&finished);
                                        mergeScanResult (result);
                                        progress.hide (true);
                                    });
    }
    catch (const MessageThreadUnavailable&)
    {
        // Quitting: nothing to merge into any more.
    }

    return outcome;
}

//==============================================================================
PluginController::PluginController (ControllerHost& host, Options options)
    : ControllerBase (host),
      impl (std::make_unique<Impl> (host, *this, std::move (options)))
{
}

PluginController::~PluginController() = default;

juce::KnownPluginList& PluginController::getKnownPluginList() { return impl->knownPlugins; }
juce::AudioPluginFormatManager& PluginController::getFormatManager() { return impl->getFormatManager(); }
void PluginController::storePluginStateInModel() { impl->storePluginStateInModel(); }
void PluginController::addListener (Listener* listener) { impl->addListener (listener); }
void PluginController::removeListener (Listener* listener) { impl->removeListener (listener); }

void PluginController::buildPresetMenu (juce::PopupMenu& menu)
{
    auto* hostPointer = &app;
    impl->getPresets().buildPresetMenu (menu, [hostPointer] (const juce::Identifier& id)
                                        {
                                            if (auto* controller = hostPointer->getController<PluginController>())
                                                controller->selectPreset (id);
                                        });
}

std::vector<PresetMenuEntry> PluginController::getFactoryPresetEntries() const { return impl->getPresets().getFactoryPresetEntries(); }
std::vector<PresetMenuEntry> PluginController::getUserPresetEntries() const { return impl->getPresets().getUserPresetEntries(); }
PresetMenuEntry PluginController::getPresetEntry (const juce::Identifier& id) const { return impl->getPresets().getPresetEntry (id); }

velmora::Optional<juce::Identifier> PluginController::getCurrentPresetId() const
{
    return velmora::Optional<juce::Identifier> (impl->getPresets().getCurrentPresetId());
}

void PluginController::selectPreset (const juce::Identifier& id)
{
    impl->getPresets().selectPreset (id);
    impl->tellCurrentPresetChanged();
}

velmora::Optional<juce::Identifier> PluginController::savePreset (const juce::String& name)
{
    auto id = impl->getPresets().savePreset (name);
    impl->tellPresetsChanged();
    return id;
}

bool PluginController::renamePreset (const juce::Identifier& id, const juce::String& newName)
{
    if (! impl->getPresets().renamePreset (id, newName))
        return false;

    impl->tellCurrentPresetChanged();
    return true;
}

void PluginController::deletePreset (const juce::Identifier& id)
{
    impl->getPresets().deletePreset (id);
    impl->tellPresetsChanged();
}

PluginPresets& PluginController::getPresets() { return impl->getPresets(); }
bool PluginController::waitForPendingPresetWrites (int timeoutMs) { return impl->getPresets().waitForPendingWrites (timeoutMs); }
juce::FileSearchPath PluginController::getSearchPath() { return impl->getSearchPath(); }
void PluginController::scanSearchPaths() { impl->scanSearchPaths(); }
AmplitubeScanResult PluginController::scanForAmplitube() { return impl->scanForAmplitube(); }
void PluginController::mergeScanResult (const juce::KnownPluginList& result) { impl->mergeScanResult (result); }
int PluginController::getNumRunningRescans() const { return impl->getNumRunningRescans(); }
} // namespace velmora::Lirado
