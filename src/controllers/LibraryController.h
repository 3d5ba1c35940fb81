#pragma once

#include "controllers/AutoSaveManager.h"
#include "controllers/ControllerBase.h"
#include "library/InternalLibrary.h"
#include "library/LibraryProviderList.h"
#include "model/LibraryItem.h"
#include "model/ModelPropertyListener.h"
#include "model/ViewState.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace velmora::Lirado
{
/** The application's controller of the song library: owns the database and the folder with one
    data folder per song, reports the library's state at start-up, deletes songs, stores the open
    song as a library item with its project document, and carries the auto-save.

    Project documents are replaced atomically. A save never makes the message thread wait for a
    pending background write: every write carries a sequence number, and a write older than the
    newest one already in place is dropped. [message thread, except the background writes] */
class LibraryController : public ControllerBase,
                          private velmora::ModelPropertyListener,
                          private Model::ViewState::Listener
{
public:
    /** Opens the library in the folder of the setting `libraryDirectory`. A folder that does not
        exist is created only when it is the default folder; any other missing folder leaves the
        library closed (reported by `openLibrary`). */
    explicit LibraryController (ControllerHost& host);
    ~LibraryController() override;

    /** Reports the library's state to the user (questions and errors) and calls `onOpened` with
        `isLibraryOpen`, at once or after the user's answer. Empties the work folder "Temp" (only
        at start-up: nothing is open yet), removes temporary files that an interrupted write left
        in the item folders, and lists item folders without a row. */
    void openLibrary (std::function<void (bool)> onOpened);
    /** True when the library's state is ok. */
    bool isLibraryOpen() const;
    /** True when this start created the database file. */
    bool wasLibraryCreated() const;

    /** The item with `id`; an empty item when there is none or the library is closed. */
    LibraryItem getItem (const juce::String& id) const;
    /** The item of the local file at `url` by the checksum of its contents; an empty item when the
        file is not local, cannot be read or is unknown. */
    LibraryItem getItemForFile (const juce::URL& url) const;
    /** Adds `location` to the locations of the item with `checksum` when that is `item`; true then. */
    bool relinkItem (LibraryItem& item, const juce::URL& location, const juce::String& checksum);

    /** <library folder>/data/<id>; no folder unless the id is 32 lower-case hexadecimal digits. */
    juce::File getItemFolder (const LibraryItem& item) const;
    /** The item folder's project document; no file without an item folder. */
    juce::File getProjectDocumentFile (const LibraryItem& item) const;
    /** The item folder's stored audio copy ("audio.*"); no file when there is none. */
    juce::File getStoredAudioFile (const LibraryItem& item) const;

    /** Runs the library's search for the words of `text`; results arrive on the message thread. */
    void search (const juce::String& text, CancellationToken token, LibraryProvider::ItemCallback onItem);

    /** Deletes `item` (after the user's confirmation unless `withoutConfirmation`): closes it first
        when it is the open song, then its folder, its row, and tells the view state. */
    void deleteLibraryItem (const LibraryItem& item, bool withoutConfirmation);

    /** Moves or switches the library to `newFolder` after asking the user: "Change & move" copies
        the library there (the settings name the new folder before the old one is deleted),
        "Change" saves the open song, closes it and opens (or creates) the library in the new
        folder. A file, a non-empty folder without a library, or a folder inside the current one is
        refused. */
    void changeLibraryDirectory (const juce::File& newFolder);

    /** Saves the open song into the library now: its row and its project document. Returns false
        when the song was ready but its document or its row could not be written, or the library
        is not open (the previous document stays; the title is marked "not saved" and the user is
        told once for each run of failures of a song). */
    bool saveCurrentProject();

    /** The save of the auto-save: the row at once, the documents on the thread pool. */
    void autoSaveProject();

    /** The auto-save of this library. */
    AutoSaveManager& getAutoSaveManager() noexcept { return *autoSave; }

    /** The database. */
    InternalLibrary& getLibrary() noexcept { return *library; }

    /** Waits up to `timeoutMs` for the pending background writes. True when none is pending.
        [any thread; for the shutdown and tests] */
    bool waitForPendingWrites (int timeoutMs);

    /** The item folders of this library that have no row: songs whose first save was cut short
        after the folder was written. [message thread] */
    juce::Array<juce::File> findOrphanFolders() const;

    /** True when `id` is 32 lower-case hexadecimal digits. [any thread] */
    static bool isValidItemId (const juce::String& id);

    //==============================================================================
    // Project packages: one library item with its document, its audio checksum and optionally its
    // audio, carried to another library.

    /** What an import does when the library already holds an item with the package's checksum. */
    enum ImportMode
    {
        replaceExisting = 0, ///< the package's files replace the item's; the item is delivered
        useExisting = 1,     ///< the item is delivered unchanged
        askUser = 2          ///< the user is asked whether to replace the item; Cancel delivers nothing
    };

    /** Writes the package of `item` into `target` on the thread pool while a progress overlay
        stands; the audio copy goes in when the setting `exportOriginalAudioFile` is on. The
        package is written beside the target and renamed over it when complete. `onFinished` gets
        the result on the pool thread. */
    void exportProject (const LibraryItem& item, const juce::File& target, std::function<void (juce::Result)> onFinished);

    /** `importProjectPackage` without a preset id. */
    void importProject (const juce::File& package, std::function<void (LibraryItem)> onImported, int mode);

    /** `importProjectPackage` with `presetId` for the new item and mode `useExisting`. */
    void importProjectWithId (const juce::File& package, const juce::String& presetId, std::function<void (LibraryItem)> onImported);

    /** Unpacks and checks `package` in the work folder "Temp/ImportedProject" and files it as a
        library item: a new one (with `presetId` when given, which also skips the checksum look-up)
        or, by `mode`, the existing item with the package's checksum. `onImported` gets the item,
        or an item with empty id when the package was refused or could not be filed. A refused
        package changes nothing in the library. A new item's files are gathered in a temporary
        folder that is renamed into place before its row is written; an existing item's document is
        replaced by a rename. Runs on the calling thread except for the user's answer. */
    void importProjectPackage (const juce::File& package, std::optional<juce::String> presetId, int mode,
                               std::function<void (LibraryItem)> onImported);

    /** The import work folder, <application data folder>/Temp/ImportedProject. [any thread] */
    static juce::File getImportFolder();

private:
    struct WriteState;

    bool saveProject (bool isAutoSave);
    /** Why a save failed, for the user's message. */
    enum class SaveFailure
    {
        documentNotWritten,
        diskFull,
        rowNotWritten,
        libraryClosed
    };

    bool fileImportedProject (LibraryItem& item, bool isNewItem, const juce::File& document, const juce::File& audio);
    /** Tells the user that the song `title` was not saved. For the open song (`isOpenSong`) its
        title is marked "not saved" and the box is shown only when it was not marked already.
        [message thread] */
    void reportSaveFailure (const juce::String& title, SaveFailure reason, bool isOpenSong);
    /** `diskFull` when the volume of `folder` has too little room for `bytes`. [any thread] */
    static SaveFailure whyDocumentFailed (const juce::File& folder, size_t bytes);
    void reportOrphanFolders();
    void removeTemporaryFolderContents();
    void showCorruptLibraryQuestion();
    void removeInterruptedWrites();
    void moveLibrary (const juce::File& newFolder);
    juce::File getLibraryDirectory() const;
    juce::File getLibraryFile() const;

    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void selectedLibraryItemChanged() override;

    std::unique_ptr<InternalLibrary> library;
    LibraryProviderList providers;
    std::unique_ptr<AutoSaveManager> autoSave;
    std::shared_ptr<WriteState> writes;
    bool missingFolder = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LibraryController)
};
} // namespace velmora::Lirado
