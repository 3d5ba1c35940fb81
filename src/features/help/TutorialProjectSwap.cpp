#include "features/help/TutorialProjectSwap.h"

#include "controllers/FileController.h"
#include "controllers/LibraryController.h"
#include "features/FeatureHost.h"
#include "model/Model.h"
#include "model/UndoRecording.h"

#include <optional>

namespace velmora::Lirado::Features::HelpOverlays
{
namespace
{
/** Sets the three settings back and removes the demo item; `reopened` says whether the document is
    the user's project again. */
struct SettingsToRestore
{
    bool chordEnable = false;
    bool liveInputEnable = false;
    velmora::Optional<Model::PluginState> pluginState;
    juce::String previousLibraryId;

    void apply (FeatureHost& host, bool reopened) const
    {
        // Putting back what the tutorial borrowed is no edit: an undo must not take it away again.
        const velmora::ScopedUndoRecording notRecorded (host.getUndoManager(), false);
        auto& model = host.getModel();
        model.getMixer().chordEnable = chordEnable;

        // The plug-in state belongs to the user's song: written only when that song is open again.
        if (reopened && model.getFile().libraryId.get() == previousLibraryId)
            model.getFile().engineState.pluginState = pluginState;

        model.getMixer().liveInputEnable = liveInputEnable;

        if (auto* library = host.getController<LibraryController>())
            if (const auto demo = library->getItem (TutorialProjectSwap::demoLibraryId); demo.id.isNotEmpty())
                library->deleteLibraryItem (demo, true);
    }
};
} // namespace

//==============================================================================
/** Waits, without blocking, for the reopening of the user's project to end, then finishes the
    restore and deletes itself. Quitting or shutting down finishes it at once; a tutorial that
    begins meanwhile takes it over. At most one is waiting at a time. */
class TutorialProjectSwap::PendingRestore final : private velmora::ApplicationContext::Listener,
                                            private Model::File::Listener
{
public:
    static void start (FeatureHost& host, SettingsToRestore settings)
    {
        auto* pending = new PendingRestore (host, std::move (settings));
        pending->openPrevious();
    }

    /** Ends the wait of `host`'s pending restore, if there is one, without applying it, and
        returns what it would have put back. */
    static std::optional<SettingsToRestore> takeOver (FeatureHost& host)
    {
        if (waiting == nullptr || &waiting->host != &host)
            return std::nullopt;

        auto settings = std::move (waiting->settings);
        delete waiting;
        return settings;
    }

private:
    PendingRestore (FeatureHost& hostToUse, SettingsToRestore settingsToUse) : host (hostToUse), settings (std::move (settingsToUse))
    {
        waiting = this;
    }

    ~PendingRestore()
    {
        if (waiting == this)
            waiting = nullptr;

        host.getModel().getFile().removeListener (this);
        host.removeListener (this);
    }

    void openPrevious()
    {
        auto* library = host.getController<LibraryController>();
        auto* files = host.getController<FileController>();
        const auto item = library != nullptr ? library->getItem (settings.previousLibraryId) : LibraryItem();

        if (files == nullptr || item.id.isEmpty())
        {
            finish (false);
            return;
        }

        // The open clears the document at once; what comes after that is this open's outcome. An
        // open that has already failed has left the document without the item's id.
        files->replaceSongWithLibraryItem (item);

        if (host.getModel().getFile().libraryId.get() != item.id)
        {
            finish (false);
            return;
        }

        host.getModel().getFile().addListener (this);
        host.addListener (this);
    }

    void finish (bool reopened)
    {
        settings.apply (host, reopened);
        delete this;
    }

    void fileOpened() override { finish (true); }
    void fileClosed() override { finish (false); }
    void applicationQuitRequested() override { finish (false); }
    void applicationShuttingDown() override { finish (false); }

    /** The restore that is waiting, if any. [message thread] */
    static inline PendingRestore* waiting = nullptr;

    FeatureHost& host;
    SettingsToRestore settings;
};

//==============================================================================
TutorialProjectSwap::TutorialProjectSwap (FeatureHost& hostToUse, juce::File demoPackageToUse)
    : host (hostToUse), demoPackage (std::move (demoPackageToUse))
{
}

TutorialProjectSwap::~TutorialProjectSwap() { restore(); }

void TutorialProjectSwap::begin (std::function<void (LibraryItem)> onImported)
{
    auto& model = host.getModel();
    auto& file = model.getFile();
    auto* library = host.getController<LibraryController>();

    if (library != nullptr && file.isReady())
    {
        host.storeLiveInputPluginState();
        library->saveCurrentProject();
    }

    restoreDue = true;

    // An earlier tutorial's restore still waiting for the user's project holds the user's values,
    // while the mixer still holds the tutorial's: this swap takes them over and puts them back.
    if (auto earlier = PendingRestore::takeOver (host))
    {
        savedLibraryId = earlier->previousLibraryId;
        savedChordEnable = earlier->chordEnable;
        savedLiveInputEnable = earlier->liveInputEnable;
        savedPluginState = earlier->pluginState;
    }
    else
    {
        savedLibraryId = file.libraryId.get();
        savedChordEnable = model.getMixer().chordEnable.get();
        savedLiveInputEnable = model.getMixer().liveInputEnable.get();
        // Taken from the user's song: the restore gives that song its own state back.
        savedPluginState = file.engineState.pluginState.get();
    }

    model.getMixer().chordEnable = false;

    if (library == nullptr)
    {
        onImported ({});
        return;
    }

    if (const auto old = library->getItem (demoLibraryId); old.id.isNotEmpty())
        library->deleteLibraryItem (old, true);

    library->importProjectWithId (demoPackage, demoLibraryId, std::move (onImported));
}

bool TutorialProjectSwap::openDemo (const LibraryItem& item)
{
    auto* files = host.getController<FileController>();

    if (files == nullptr || item.id.isEmpty())
        return false;

    files->replaceSongWithLibraryItem (item);
    return true;
}

bool TutorialProjectSwap::isDemoOpen() const
{
    const auto& file = host.getModel().getFile();
    return file.isReady() && file.libraryId.get() == demoLibraryId;
}

void TutorialProjectSwap::finishDemoSetup()
{
    const velmora::ScopedUndoRecording notRecorded (host.getUndoManager(), false);
    auto& model = host.getModel();
    model.getMixer().liveInputEnable = false;
    model.getFile().engineState.pluginState = velmora::Optional<Model::PluginState> (Model::PluginState (juce::PluginDescription(), juce::MemoryBlock()));
}

void TutorialProjectSwap::forgetPreviousProject() { reopenPreviousProject = false; }

void TutorialProjectSwap::restore()
{
    if (! restoreDue)
        return;

    restoreDue = false;

    SettingsToRestore settings;
    settings.chordEnable = savedChordEnable;
    settings.liveInputEnable = savedLiveInputEnable;
    settings.pluginState = savedPluginState;
    settings.previousLibraryId = savedLibraryId;

    if (reopenPreviousProject && savedLibraryId.isNotEmpty() && savedLibraryId != demoLibraryId)
    {
        PendingRestore::start (host, std::move (settings));
        return;
    }

    auto& file = host.getModel().getFile();

    // A demo song still opening must not finish opening after its item is gone.
    if (reopenPreviousProject && ! file.isReady())
        if (auto* files = host.getController<FileController>())
            files->cancelLoading();

    settings.apply (host, false);

    // Quitting: the next start opens the user's project, as it would have without the tutorial.
    if (! reopenPreviousProject && savedLibraryId.isNotEmpty() && savedLibraryId != demoLibraryId)
        host.getModel().getSettings().lastOpenedProjectLibraryId = savedLibraryId;
}
} // namespace velmora::Lirado::Features::HelpOverlays
