#pragma once

#include "library/LibraryProvider.h"
#include "library/SqliteHelpers.h"
#include "model/LibraryItemSummary.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace velmora::Lirado
{
/** The song library database: one SQLite file (`Lirado.library`) with the item table "library"
    and the key/value table "Lirado", which holds the schema version. Opens or creates the file,
    checks and upgrades its schema, reads, writes and deletes items, and answers text searches on a
    thread of its own. The application's one library provider, named "internal".

    Lookups, saves and deletes run on the calling thread (the message thread or pool jobs). All
    threads share one connection, opened in serialised mode. A search keeps a shared reference to
    the connection it started with, so `setFile` and destruction never close a connection under a
    running search: the last search to finish closes it. */
class InternalLibrary : public LibraryProvider
{
public:
    /** The open state of the library. */
    enum class Status
    {
        ok = 0,             ///< open and up to date
        error = 1,          ///< the file could not be opened or read (message: the failed step's text)
        missingVersion = 2, ///< not a library database, or it holds no valid version
        tooNew = 3,         ///< written by a newer version of the program
        mustBeUpdated = 4,  ///< older schema: the connection stays open for `update`
        updateFailed = 5,   ///< an upgrade failed
        closed = 6,         ///< no file
        inUse = 7           ///< another program holds a lock on the file that did not end within the busy time-out
    };

    /** The state and the English message kept beside it. */
    struct StatusAndMessage
    {
        Status status = Status::closed;
        juce::String message;
    };

    /** How long a statement waits for a lock that another connection holds before it fails. */
    static constexpr int busyTimeoutMs = 1000;

    /** Opens (or creates) the library `file`. An empty file leaves the library closed. Blocks while
        the file is opened, created or checked. [message thread] */
    explicit InternalLibrary (const juce::File& file);

    /** Closes the connection, unless searches still run on it (the last of them closes it). */
    ~InternalLibrary() override;

    /** "internal". [any thread] */
    juce::String getName() const override;

    /** Finds the items in which every word of `query` occurs in artist, album, title or a bookmark
        label (the engine's LIKE: ASCII letters without regard to case, "%" and "_" act as
        wildcards), and sets their `matches` bits; no words finds every item with `matches` 0. Reads
        on a new thread, then posts each item and finally `onFinished` to the message thread. Stops
        delivering when `token` reads cancelled; `onFinished` comes in every case, also when the
        library is not open or the search fails. [message thread] */
    void search (const LibrarySearchQuery& query, CancellationToken token, ItemCallback onItem,
                 FinishedCallback onFinished) override;

    /** Receives one page of found summaries. [message thread] */
    using SummaryPageCallback = std::function<void (std::vector<LibraryItemSummary>)>;

    /** Number of summaries in the first page of `searchSummaries` (a screen of cards and more). */
    static constexpr size_t firstPageSize = 128;
    /** Most summaries in any later page. */
    static constexpr size_t pageSize = 4096;

    /** The search of `search` for what a song card shows: the same rows, but only id, title,
        artist, album, `lastOpened` and `matches` are read (never the cover), in `query.order`.
        Reads on a new thread, stopping early when `token` reads cancelled; then posts the
        summaries in pages, `firstPageSize` first, each page only once the one before has been
        delivered (or after a second), so that the message thread never holds more than one page;
        finally `onFinished`, which comes in every case. The token is released after
        `onFinished` has been posted. [message thread] */
    void searchSummaries (const LibrarySearchQuery& query, CancellationToken token, SummaryPageCallback onPage,
                          FinishedCallback onFinished);

    /** The open state and its message; (`closed`, empty) without a file. [any thread] */
    StatusAndMessage getStatus() const;

    /** True when the state is `ok`. [any thread] */
    bool isOpen() const;

    /** True when the file did not exist when it was opened, so that this open created it. [any thread] */
    bool wasCreated() const;

    /** Upgrades a database in state `mustBeUpdated`, one schema step per transaction (the step and
        its version write are committed together). Returns true when the state is `ok` afterwards.
        [message thread] */
    bool update();

    /** Opens `file` as the constructor does, then lets go of the previous connection; an empty file
        closes the library. Blocks as the constructor does. [message thread, or the library's writer;
        one call at a time] */
    void setFile (const juce::File& file);

    /** The library file; empty when closed. [any thread] */
    juce::File getFile() const;

    /** The item with this id; an item with empty id when there is none or the library is not
        open. [any thread] */
    LibraryItem getItemById (const juce::String& id) const;

    /** As above; when the row could not be read (the table lacks a column, the database is locked
        or damaged), `failure` says why, so that a failed read is not taken for a missing row. A
        library that is not open is a failure with code `SQLITE_MISUSE`. [any thread] */
    LibraryItem getItemById (const juce::String& id, SqliteHelpers::Failure& failure) const;

    /** What stops the item table "library" from being read and written as this program does: a
        table or a column that is missing, named ("table library has no column tempo"). Empty when
        the table has every column, or when the library is not open. [any thread] */
    juce::String describeLayoutFault() const;

    /** The first item whose audio checksum is `checksum`; an item with empty id when there is none
        or the library is not open. [any thread] */
    LibraryItem getItemByChecksum (const juce::String& checksum) const;

    /** The items that list `location` (a URL text as stored) among their `originalURLs`; none when
        the library is not open. [any thread; reads every row's locations] */
    std::vector<LibraryItem> getItemsWithLocation (const juce::String& location) const;

    /** Writes `item`, inserting it or replacing the row with its id. An item with empty id first
        gets `newId` as 32 lower-case hexadecimal digits. Returns true when the row was written;
        false when the library is not open or the write failed (a lock held by another connection
        is waited for up to `busyTimeoutMs` first). [any thread] */
    bool saveItem (LibraryItem& item, const juce::Uuid& newId = juce::Uuid());

    /** Why the latest `saveItem` that failed on the calling thread failed: the engine's code and
        text (`SQLITE_MISUSE` when the library was not open). [any thread] */
    static SqliteHelpers::Failure getLastSaveFailureOnThisThread();

    /** Caps the database file at the size it has now, as a full disk would: later writes that need
        more room fail with `SQLITE_FULL`. Until the file is opened again. [for tests] */
    void limitToCurrentSizeForTests();

    /** Deletes the row of `item`'s id; an unknown id, or a library that is not open, changes
        nothing. [any thread] */
    void deleteItem (const LibraryItem& item);

    /** The schema version this program writes (the highest migration step plus one). [any thread] */
    static int getCurrentVersion();

private:
    struct Session;

    std::shared_ptr<Session> getOpenSession() const;
    LibraryItem findFirstItem (const char* condition, const juce::String& value, SqliteHelpers::Failure* failure = nullptr) const;
    void replaceSession (std::shared_ptr<Session> newSession);

    mutable std::mutex lock; // guards `session` (the pointer) and the state copies below
    std::shared_ptr<Session> session;
};
} // namespace velmora::Lirado
