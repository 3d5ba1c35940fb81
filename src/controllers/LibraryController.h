#pragma once

#include "controllers/AutoSaveManager.h"
#include "controllers/ControllerBase.h"
#include "library/InternalLibrary.h"
#include "library/LibraryProviderList.h"
#include "library/LibraryWriter.h"
#include "library/ProjectPackage.h"
#include "model/LibraryItem.h"
#include "model/ModelPropertyListener.h"
#include "model/ViewState.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace velmora::Lirado
{
/** The application's controller of the song library: owns the database and the folder with one
    data folder per song, reports the library's state at start-up, deletes songs, stores the open
    song as a library item with its project document, and carries the auto-save.

    Every project document and row goes through the library's one writer: a save captures a copy of
    the document and the row on the message thread and the writer writes them in order on its own
    thread, documents atomically and the row after them. Deleting an item and filing a package over
    it happen after a save of it being written has ended, without the window waiting for it;
    switching or moving the library and quitting wait for the writer where it concerns them.
    [message thread, except the writer's work] */
class LibraryController : public ControllerBase,
                          private velmora::ModelPropertyListener,
                          private Model::ViewState::Listener
{
public:
    /** Opens the library in the folder of the setting `libraryDirectory`. A folder that does not
        exist is created only when it is the default folder; any other missing folder, and a recovered
        one (Model::Settings::isLibraryDirectoryRecovered) that is out of reach (isOutOfReach), leaves
        the library closed (reported by `openLibrary`). */
    explicit LibraryController (ControllerHost& host);
    ~LibraryController() override;

    /** Reports the library's state to the user (questions and errors) and calls `onOpened` with
        `isLibraryOpen`, at once or after the user's answer. Empties the work folder "Temp" (only
        at start-up: nothing is open yet), removes temporary files that an interrupted write left
        in the item folders, lists item folders without a row, and, at the first call, removes the
        hidden temporary packages of exports cut short in the last export folder. */
    void openLibrary (std::function<void (bool)> onOpened);

    /** What loads the program's demo project into the library once a damaged library has been
        replaced by an empty one (the program runs its start-up's demo-project step on a pool job).
        None by default. [message thread] */
    void setDemoProjectLoader (std::function<void()> loader) { demoProjectLoader = std::move (loader); }
    /** True when the library's state is ok. */
    bool isLibraryOpen() const;
    /** True when this start created the database file. */
    bool wasLibraryCreated() const;

    /** The item with `id`, as the newest save left it (also when the writer has not yet written
        its row); an empty item when there is none or the library is closed. */
    LibraryItem getItem (const juce::String& id) const;
    /** The item whose audio checksum is `checksum`, queued saves included; empty when none. */
    LibraryItem getItemByChecksum (const juce::String& checksum) const;
    /** The item of the local file at `url` by the checksum of its contents; an empty item when the
        file is not local, cannot be read or is unknown. */
    LibraryItem getItemForFile (const juce::URL& url) const;
    /** Adds `location` to the locations of the item with `checksum` when that is `item`; true then. */
    bool relinkItem (LibraryItem& item, const juce::URL& location, const juce::String& checksum);

    /** Makes the file at `location`, whose contents have the MD5 checksum `checksum`, the audio of item
        `itemId`: the user keeps the song's corrections for a file that changed since the song was
        analysed from it (its tags rewritten, mostly). The item's checksum becomes `checksum` and it
        lists `location`; its row goes through the writer. False (nothing changes) when there is no
        such item or the checksum is empty. [message thread] */
    bool adoptChangedAudio (const juce::String& itemId, const juce::URL& location, const juce::String& checksum);

    /** Takes `location` off the locations of item `itemId` (its row goes through the writer): the
        file there holds other audio now, and the item's audio counts as missing there, as a moved
        file's does. Nothing happens when the item does not list it. [message thread] */
    void forgetLocation (const juce::String& itemId, const juce::URL& location);

    /** <library folder>/data/<id>; no folder unless the id is 32 lower-case hexadecimal digits. */
    juce::File getItemFolder (const LibraryItem& item) const;
    /** The item folder's project document; no file without an item folder. */
    juce::File getProjectDocumentFile (const LibraryItem& item) const;
    /** The item folder's stored audio copy ("audio.*"); no file when there is none. */
    juce::File getStoredAudioFile (const LibraryItem& item) const;

    /** Runs the library's search for the words of `text`, delivering what a song card shows in
        `order`; pages of results arrive on the message thread (`InternalLibrary::searchSummaries`). */
    void search (const juce::String& text, LibraryItemSummary::Order order, CancellationToken token,
                 InternalLibrary::SummaryPageCallback onPage);

    /** Deletes `item` (after the user's confirmation unless `withoutConfirmation`): closes it first
        when it is the open song, tells the view state, and has the writer remove its folder and row after the saves asked for
        before (a save of it being written ends first); never waits for it. Until then the item is looked up and searched as if it were gone. */
    void deleteLibraryItem (const LibraryItem& item, bool withoutConfirmation);

    /** Moves or switches the library to `newFolder` after asking the user: "Change & move" copies
        the library there (the settings name the new folder before the old one is deleted),
        "Change" saves the open song, closes it and opens (or creates) the library in the new
        folder; Cancel (and Escape) changes nothing. A file, a non-empty folder without a library, or
        a folder inside the current one is refused. */
    void changeLibraryDirectory (const juce::File& newFolder);

    /** Saves the open song into the library: captures its row and a copy of its project document
        and hands them to the writer. Returns false when the document could not be captured or the
        library is not open. A write that fails later keeps the previous document and row; the song's
        title is marked "not saved" and the user is told once for each run of failures of a song. A
        written save of the song that is still open makes it the setting `lastOpenedProjectLibraryId`,
        the song the next start reopens. */
    bool saveCurrentProject();

    /** True when the open song's document has changed since it was last handed to the writer or read
        from the library. [message thread] */
    bool hasDocumentChangedSinceSaved() const;

    /** The save of the auto-save: as `saveCurrentProject`, and the work copy of the document in the
        temporary folder as well. */
    void autoSaveProject();

    /** Tells that the open song's document was just read from the library's document of item
        `itemId`: until the document changes, a save of it writes only its row. [message thread] */
    void documentReadFromLibrary (const juce::String& itemId);

    /** The auto-save of this library. */
    AutoSaveManager& getAutoSaveManager() noexcept { return *autoSave; }

    /** The database. */
    InternalLibrary& getLibrary() noexcept { return *library; }

    /** Waits up to `timeoutMs` for the pending background writes. True when none is pending.
        [any thread; for the shutdown and tests] */
    bool waitForPendingWrites (int timeoutMs);

    /** The writer of this library's documents and rows. */
    LibraryWriter& getWriter() noexcept { return *writer; }

    /** The item folders of this library that have no row: songs whose first save was cut short
        after the folder was written. [message thread] */
    juce::Array<juce::File> findOrphanFolders() const;

    /** True when `id` is 32 lower-case hexadecimal digits. [any thread] */
    static bool isValidItemId (const juce::String& id);

    /** True when the library in `folder` cannot be reached: the folder is missing, or the record of
        the library's place (Model::Settings::getLibraryLocationRecordFile) names it while it holds
        neither the library's database nor its songs' folders, as the empty folder that a disk not
        mounted leaves where it is mounted. A folder that never held a library is not out of reach,
        nor is the default folder, which is made when missing. [any thread; reads the disk] */
    static bool isOutOfReach (const juce::File& folder);

    //==============================================================================
    /** What a rebuild of the song list did. */
    struct RebuildOutcome
    {
        /** The rows put back, as written. */
        juce::Array<LibraryItem> restored;
        /** The item folders that hold something of a song but were not put back: no project
            document that reads, or a row that could not be written. */
        juce::Array<juce::File> notRestored;
    };

    /** Puts back a row for every item folder without one that holds a song (`findOrphanFolders`,
        imports cut short and empty folders left out). The row takes what the folder's project
        document carries: title, artist, album, cover, tempo, key and bookmark labels, and the time
        the document was written as its date; with an audio copy in the folder, the copy's checksum
        and a local source. The folders are listed here; the documents and audio copies are read on
        the pool under a progress overlay that counts the folders, and the rows go through the
        writer. When all are written, the user is told how many songs came back and which folders
        did not, and `onFinished` gets the outcome. A damaged document is counted, never fatal.
        [message thread] */
    void rebuildFromItemFolders (std::function<void (const RebuildOutcome&)> onFinished = {});

    /** The cover art `art` (any image format) as the row keeps it: a 150 x 150 PNG; empty when it
        does not decode. [any thread; allocates] */
    static juce::MemoryBlock makeCoverThumbnail (const juce::MemoryBlock& art);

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

    /** What an import delivers: the item filed, or an item with empty id when the package was refused
        or could not be filed. `whyNotImported` then says why when the user can mend it (a disk too
        full for unpacking the package, named with the free space the import needs), and is empty
        otherwise. The text is translated and has no leading or trailing line break. */
    using ImportCallback = std::function<void (LibraryItem item, const juce::String& whyNotImported)>;

    /** `importProjectPackage` without a preset id. */
    void importProject (const juce::File& package, ImportCallback onImported, int mode);

    /** `importProjectPackage` with `presetId` for the new item and mode `useExisting`; `onImported`
        gets the item alone. */
    void importProjectWithId (const juce::File& package, const juce::String& presetId, std::function<void (LibraryItem)> onImported);

    /** Unpacks and checks `package` in the work folder "Temp/ImportedProject" and files it as a
        library item: a new one (with `presetId` when given, which also skips the checksum look-up)
        or, by `mode`, the existing item with the package's checksum. `onImported` gets the item,
        or an item with empty id (and perhaps why, see `ImportCallback`) when the package was
        refused or could not be filed. A refused package changes nothing in the library. A filed
        item's row takes the title, artist and album
        of the package's document and the time of filing as its date (an existing item kept by
        `useExisting` gets them only when its row has neither title nor date). A new item's files
        are gathered in a temporary folder that is renamed into place before its row is written; an
        existing item's document is replaced by a rename. The package is unpacked and hashed on the
        pool; the filing and `onImported` follow on the message thread. Imports run one after
        another in the order asked; a declined question delivers nothing. [message thread] */
    void importProjectPackage (const juce::File& package, std::optional<juce::String> presetId, int mode, ImportCallback onImported);

    /** True while an import is unpacking, filing or waiting for the user, or queued. [message thread; for tests] */
    bool isImporting() const noexcept { return importRunning || ! pendingImports.empty(); }

    /** True from the start of a library move (changeLibraryDirectory, answered "Change & move") until
        the library is open in its new folder or the move has failed, and while the library of a
        folder the setting names anew ("Change") is being opened. [message thread] */
    bool isMovingLibrary() const noexcept { return movingLibrary || librariesOpening > 0; }

    /** True from the start of a library move until it has ended as a whole: the move failed, or the
        library is open in its new folder and the old folder has been deleted (or could not be).
        A restart waits for this: the new process reads the library folder from the settings.
        [message thread] */
    bool isLibraryMoveUnderWay() const noexcept { return libraryMoveUnderWay; }

    /** Settles a library move at the quit, once the pool has drained: a copy that the settings do not
        name yet is removed again from the new folder and the old library reopened (the song asked to
        be saved meanwhile is saved there); a move the settings already name has its old folder
        deleted. A copy still running is left to the next start, which its note tells. [message thread] */
    void settleLibraryMoveAtQuit();

    /** The import work folder, <application data folder>/Temp/ImportedProject. [any thread] */
    static juce::File getImportFolder();
    /** Lies in a new item's folder from the moment an import moves it into place until its row is
        written: a folder that still holds it at start-up is an import cut short, not a song to rescue. */
    static constexpr const char* unfinishedImportMarker = ".importing";

    /** True when `folder` is there but what it holds cannot be found out: it cannot be listed, or its
        entries cannot be looked at (no permission to enter it, a disk error). Such a folder is never
        taken for an empty one. [any thread] */
    static bool cannotBeRead (const juce::File& folder);

private:

    bool saveProject (bool isAutoSave);
    /** Why a save failed, for the user's message. */
    enum class SaveFailure
    {
        documentNotWritten,
        diskFull,
        rowNotWritten,       ///< for another reason than those below; the engine's text tells it
        databaseInUse,       ///< another connection holds a lock on the database
        databaseFull,        ///< the database's volume (or its size limit) is full
        databaseLayout,      ///< the item table lacks a column or is missing
        libraryClosed
    };

    /** The failure of a row that `database` did not write on this thread, with the text that names
        the cause (the engine's, or the table and column missing). [the thread that tried] */
    static std::pair<SaveFailure, juce::String> whyRowFailed (const InternalLibrary& database);

    /** Files the unpacked `document` (and `audio`) into the item's `folder` and writes its row. A copy
        that could not be written (a full disk) gives `failure`, when given, the folder in quotes and
        the system's reason. [the writer's thread] */
    static bool fileImportedProject (InternalLibrary& database, LibraryItem& item, bool isNewItem, const juce::File& folder,
                                     const juce::File& document, const juce::File& audio, juce::String* failure = nullptr);
    void startNextImport();
    void endImport();
    void startImport (const juce::File& package, std::optional<juce::String> presetId, int mode, ImportCallback onImported);
    /** Has the writer remove an import's work folder, and starts the next import once it is gone.
        [message thread] */
    void removeWorkFolderAndEndImport (const juce::File& workFolder);
    void fileUnpackedImport (const ProjectPackage::Contents& contents, const juce::File& workFolder, std::optional<juce::String> presetId,
                             int mode, ImportCallback onImported);
    /** Tells the user that the song `title` (library item `itemId`, empty when it has none yet) was
        not saved, once per item until one of its saves works again. For the open song
        (`isOpenSong`) the title is marked "not saved". [message thread] */
    void reportSaveFailure (const juce::String& title, const juce::String& itemId, SaveFailure reason, bool isOpenSong,
                            const juce::String& detail = {});
    /** `diskFull` when the volume of `folder` has too little room for `bytes`. [any thread] */
    static SaveFailure whyDocumentFailed (const juce::File& folder, size_t bytes);
    void reportOrphanFolders();
    /** True when `folder`, an item folder without a row, holds something of a song: a project
        document or an audio copy, and no mark of an import cut short; also when what it holds
        cannot be read (a folder the user may not enter), which is never taken for empty. [any thread] */
    static bool holdsASong (const juce::File& folder);
    /** Tells the user that the damaged database was set aside as `aside` and a new library created,
        and offers to rebuild the song list when item folders hold songs. */
    void reportLibraryReplaced (const juce::File& aside);
    /** Hands the rebuilt `rows` to the writer and, once written, tells the user what came back and
        what did not (`unreadable` and the rows not written), hides `progress` and calls `onFinished`. */
    void writeRebuiltRows (const std::vector<LibraryItem>& rows, const juce::Array<juce::File>& unreadable,
                           const velmora::OverlayPlacer::HideToken& progress, std::function<void (const RebuildOutcome&)> onFinished);
    void removeTemporaryFolderContents();
    void showCorruptLibraryQuestion();
    void removeInterruptedWrites();
    void removeInterruptedExports();
    struct LibraryMove;
    /** How the pool's part of a move ended. */
    struct MoveOutcome
    {
        bool placed = false;  ///< the checked copy lies in the new folder
        bool stopped = false; ///< the quit stopped the copy; the note stays for the next start
        juce::String failure; ///< what the user is told when neither
    };

    void moveLibrary (const juce::File& newFolder);
    void copyLibraryTo (std::shared_ptr<velmora::OverlayPlacer::HideToken> overlay);
    /** Copies the library into the move's staging folder, checked file by file, and renames the copy
        into the new folder; refuses before anything is written when the disk lacks the room. Stops
        when `shouldStop` says so (a quit). [pool] */
    static MoveOutcome copyAndPlace (LibraryMove& move, const std::function<bool()>& shouldStop);
    /** Ends a move: a copy that failed reopens the old library and tells the user the new folder and
        the reason; a copy in place is named in the settings, and the old folder is then deleted. */
    void finishLibraryMove (std::shared_ptr<LibraryMove> move, std::shared_ptr<velmora::OverlayPlacer::HideToken> overlay, const MoveOutcome& outcome);
    /** Goes on with a placed copy once the writer has written the settings naming the new folder
        (`settingsWritten`) or failed to (`settingsFailure` says why): opens the new library and
        deletes the old folder, or undoes the move. [message thread] */
    void commitLibraryMove (std::shared_ptr<LibraryMove> move, std::shared_ptr<velmora::OverlayPlacer::HideToken> overlay, bool settingsWritten,
                            const juce::String& settingsFailure);
    /** Deletes the old folder of a move whose new folder the settings name, then the move's notes;
        once only, from whichever asks first (the pool after the move, or the quit). True when the
        old folder is gone. [any thread] */
    static bool deleteOldFolder (LibraryMove& move);
    /** Removes the copy of a move that is undone from the new folder (the folder too when the move
        made it), the note there last, then the note in the old folder. True when nothing of the copy
        is left; otherwise the old folder's note stays, for the next start to remove the rest. [pool] */
    static bool removeCopy (LibraryMove& move);
    /** Has the writer open the library in the folder the settings now name (after the saves queued
        before, which belong to the library being left) and record its place; saves asked for
        meanwhile wait as during a move. Once it is open, `libraryOpened` follows on the message
        thread; the progress overlay with the text of `progressKey` (none when null) shows while the
        wait is noticeable. [message thread] */
    void libraryFolderChanged (const char* progressKey);
    /** Tells the user when the library `libraryFolderChanged` opened does not open, and ends the move
        (the saves asked for meanwhile are made). Nothing when the quit has settled it already. */
    void libraryOpened();
    /** Reads the note of a move that an earlier run left in the library folder, finishes or undoes
        what that move left and tells the user which. [message thread, before the library opens] */
    void settleInterruptedMove();
    void endLibraryMove();
    /** Calls `then` on the message thread once every save queued so far is written, waiting on the
        pool; the progress overlay with the text of `progressKey` (none when null) shows after
        `overlayAfterMs` (at once when not positive) until then. */
    void afterQueuedWrites (const char* progressKey, int overlayAfterMs, std::function<void()> then);
    juce::File getLibraryDirectory() const;
    juce::File getLibraryFile() const;

    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void selectedLibraryItemChanged() override;

    std::unique_ptr<InternalLibrary> library;
    LibraryProviderList providers;
    std::unique_ptr<AutoSaveManager> autoSave;
    std::unique_ptr<LibraryWriter> writer; // after `library`, which it writes rows into
    bool missingFolder = false;

    /** Notices every change of the open song's stored tree. */
    struct DocumentChanges : juce::ValueTree::Listener
    {
        explicit DocumentChanges (juce::ValueTree fileTree) : tree (std::move (fileTree)) { tree.addListener (this); }
        ~DocumentChanges() override { tree.removeListener (this); }

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { changed = true; }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { changed = true; }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { changed = true; }
        void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { changed = true; }

        juce::ValueTree tree;
        bool changed = true;
    };

    std::unique_ptr<DocumentChanges> documentChanges;
    /** The imports asked for while another runs, in order. */
    std::deque<std::function<void()>> pendingImports;
    bool importRunning = false;
    /** The item whose stored document holds the open song's document as it is, while
        `documentChanges` saw no change; empty when there is none. */
    juce::String documentStoredFor;
    /** Items deleted whose removal the writer has not yet made: looked up as if they were gone. */
    std::set<juce::String> itemsGoing;
    /** Items whose failed save the user was told of, until one of their saves works. */
    std::set<juce::String> itemsToldNotSaved;
    bool exportsSwept = false;
    bool movingLibrary = false;
    /** The setting of the library folder changes for a move's settings file only: no library opens. */
    bool namingMovedLibrary = false;
    bool libraryMoveUnderWay = false;
    /** The move under way, shared with its jobs on the pool; null when none is. */
    std::shared_ptr<LibraryMove> libraryMove;
    /** Libraries that `libraryFolderChanged` asked the writer to open and whose `libraryOpened` has
        not come yet. */
    int librariesOpening = 0;
    /** A save was asked for while the library moved or opened: it is made once that ends. */
    bool saveAfterMove = false;
    /** Set when the controller goes: a running rebuild stops reading. */
    std::shared_ptr<std::atomic<bool>> rebuildStopped = std::make_shared<std::atomic<bool>> (false);
    std::function<void()> demoProjectLoader;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LibraryController)
};
} // namespace velmora::Lirado
