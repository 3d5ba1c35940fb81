#include "library/InternalLibrary.h"

#include "library/LibrarySearchQuery.h"
#include "library/LibraryTables.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace velmora::Lirado
{
namespace
{
using SqliteHelpers::Connection;

constexpr const char* versionKey = "databaseVersion";
constexpr const char* missingVersionMessage = "Library database does not contain version information!";
constexpr const char* tooNewMessage = "Library database was written with a newer application version.";
constexpr const char* mustBeUpdatedMessage = "Library database must be updated.";
constexpr const char* updateFailedMessage = "Internal error";
constexpr const char* versionNotSetMessage = "Could not set database version";

// Schema migrations: the statement that upgrades a database of the key's version by one.
const std::map<int, juce::String>& getMigrations()
{
    static const std::map<int, juce::String> migrations { { 0, LibraryTables::getItemTable().getCreateStatement() } };
    return migrations;
}

// The state of a library that failed with `resultCode` outside its contents: another connection's lock
// is the other program's doing, and goes away with it.
InternalLibrary::Status getStatusOfFailure (int resultCode) noexcept
{
    const int primary = resultCode & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? InternalLibrary::Status::inUse : InternalLibrary::Status::error;
}

// Failures that say something about the file's contents (not a database, damaged, no such table or
// column) as opposed to its circumstances (locked, busy, unreadable, out of memory).
bool isContentFailure (int resultCode) noexcept
{
    switch (resultCode & 0xff)
    {
        case SQLITE_ERROR:
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
        case SQLITE_SCHEMA:
        case SQLITE_MISMATCH:
            return true;
        default:
            return false;
    }
}

bool writeVersion (const Connection& connection, int version)
{
    return SqliteHelpers::upsert (LibraryTables::getMetadataTable(), connection, MetadataItem { versionKey, juce::String (version) });
}

// Runs `body` inside one write transaction; commits when it returns true, else rolls back.
// Returns SQLITE_OK when committed, the engine's code when beginning or committing failed, and
// SQLITE_ABORT when `body` failed.
template <typename Body>
int inTransaction (Connection& connection, Body&& body)
{
    if (const int beginCode = connection.execute ("BEGIN IMMEDIATE;"); beginCode != SQLITE_OK)
        return beginCode;
    int code = SQLITE_ABORT;
    if (body())
    {
        code = connection.execute ("COMMIT;");
        if (code == SQLITE_OK)
            return SQLITE_OK;
    }
    connection.execute ("ROLLBACK;");
    return code;
}

const juce::StringArray& getMatchColumns()
{
    // In the order of their bits in LibraryItem::matches.
    static const juce::StringArray columns { "artist", "album", "title", "bookmarks" };
    return columns;
}

// The SQL function with which a search tests a column: searchContains(text, word) is 1 when `text`
// holds `word` (given with its letter case taken out, foldForSearch), letter case ignored in every
// script and every character taken as itself (no pattern characters); 0 when either is NULL.
constexpr const char* searchContainsFunction = "searchContains";

void searchContains (sqlite3_context* context, int, sqlite3_value** arguments)
{
    const auto* text = reinterpret_cast<const char*> (sqlite3_value_text (arguments[0]));
    const auto textBytes = static_cast<size_t> (sqlite3_value_bytes (arguments[0]));
    const auto* word = reinterpret_cast<const char*> (sqlite3_value_text (arguments[1]));
    const auto wordBytes = static_cast<size_t> (sqlite3_value_bytes (arguments[1]));

    if (text == nullptr || word == nullptr)
        return sqlite3_result_int (context, 0);

    const std::string_view wanted (word, wordBytes);

    // Most texts are ASCII alone: those are searched where they lie, their capitals read as small.
    if (std::all_of (text, text + textBytes, [] (char c) { return static_cast<unsigned char> (c) < 0x80; }))
    {
        const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? static_cast<char> (c + ('a' - 'A')) : c; };
        const std::string_view held (text, textBytes);
        const auto found = std::search (held.begin(), held.end(), wanted.begin(), wanted.end(),
                                        [&lower] (char a, char b) { return lower (a) == b; });
        return sqlite3_result_int (context, found != held.end() || wanted.empty() ? 1 : 0);
    }

    // One buffer per searching thread, grown to the longest text it has read.
    thread_local std::string folded;
    folded.clear();
    appendFoldedForSearch (text, textBytes, folded);
    sqlite3_result_int (context, std::string_view (folded).find (wanted) != std::string_view::npos ? 1 : 0);
}

int registerSearchFunction (const Connection& connection)
{
    return sqlite3_create_function_v2 (connection.get(), searchContainsFunction, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                       nullptr, &searchContains, nullptr, nullptr, nullptr);
}

SqliteHelpers::Query<LibraryItem> makeSearchQuery (const juce::StringArray& words)
{
    SqliteHelpers::Query<LibraryItem> query;
    const auto& columns = getMatchColumns();

    // The words reach the statement only as bound parameters ?1 ... ?n, their letter case taken out
    // as searchContains takes it out of the columns.
    for (const auto& word : words)
        query.parameters.add (juce::String::fromUTF8 (foldForSearch (word).c_str()));

    auto containsTest = [] (const juce::String& column, int k)
    {
        return juce::String (searchContainsFunction) + "(" + column + ",?" + juce::String (k) + ")";
    };

    auto columnTests = [&] (const juce::String& column)
    {
        juce::StringArray tests;
        for (int k = 1; k <= words.size(); ++k)
            tests.add (containsTest (column, k));
        return tests;
    };

    juce::StringArray extraSelect;
    for (const auto& column : columns)
        extraSelect.add ("(" + (words.isEmpty() ? juce::String ("false") : columnTests (column).joinIntoString (" OR ")) + ") AS "
                         + column + "Matches");
    query.extraSelect = extraSelect.joinIntoString (",");

    if (! words.isEmpty())
    {
        juce::StringArray groups;
        for (int k = 1; k <= words.size(); ++k)
        {
            juce::StringArray tests;
            for (const auto& column : columns)
                tests.add (containsTest (column, k));
            groups.add ("(" + tests.joinIntoString (" OR ") + ")");
        }
        query.condition = "WHERE " + groups.joinIntoString (" AND ");
    }

    query.extraFetcher = [] (LibraryItem& item, SqliteHelpers::ColumnFetcher& fetcher)
    {
        for (int bit = 1; bit <= 8; bit <<= 1)
            if (fetcher.readInteger() != 0)
                item.matches |= bit;
    };
    return query;
}

// Both callbacks of one search, shared by the messages that carry them to the message thread, so
// that the caller's callables are also destroyed there.
struct SearchCallbacks
{
    LibraryProvider::ItemCallback onItem;
    LibraryProvider::FinishedCallback onFinished;
};

void postFinished (std::shared_ptr<SearchCallbacks> callbacks)
{
    juce::MessageManager::callAsync (
        [callbacks = std::move (callbacks)]
        {
            if (callbacks->onFinished)
                callbacks->onFinished();
        });
}
} // namespace

//==============================================================================
struct InternalLibrary::Session
{
    juce::File file;
    Connection connection;
    // Read by search threads; written on the message thread.
    std::atomic<Status> status { Status::closed };
    juce::String message; // guarded by InternalLibrary::lock once the session is shared
    int storedVersion = 0;
    bool created = false;

    void setState (Status newStatus, const juce::String& newMessage)
    {
        status = newStatus;
        message = newMessage;
    }

    // Opens `file`: creates its folder and, for a new file, both tables at the current version;
    // then reads and checks the stored version. Leaves the connection open only in the states ok
    // and mustBeUpdated.
    void open (const juce::File& fileToOpen)
    {
        file = fileToOpen;
        setState (Status::ok, {});
        storedVersion = 0;
        created = ! file.existsAsFile();

        openAndCheck();

        if (status != Status::ok && status != Status::mustBeUpdated)
            connection.close();
    }

    void openAndCheck()
    {
        const auto folderResult = file.getParentDirectory().createDirectory();
        if (folderResult.failed())
            return setState (Status::error, folderResult.getErrorMessage());

        const int openCode = connection.open (file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX);
        if (openCode != SQLITE_OK)
            return setState (getStatusOfFailure (openCode), SqliteHelpers::getErrorText (openCode));

        sqlite3_busy_timeout (connection.get(), busyTimeoutMs);

        if (const int functionCode = registerSearchFunction (connection); functionCode != SQLITE_OK)
            return setState (Status::error, SqliteHelpers::getErrorText (functionCode));

        // The engine falls back to reading only when it may not write the file; every later save
        // would then fail unseen, so the start-up reports it instead.
        if (sqlite3_db_readonly (connection.get(), "main") == 1)
            return setState (Status::error, SqliteHelpers::getErrorText (SQLITE_READONLY));

        if (created && ! createTables())
            return;

        readVersion();
    }

    // The first creation is one transaction: a failure or a kill leaves no half-made schema.
    bool createTables()
    {
        Status failedStatus = Status::error;
        juce::String failedMessage;
        const int code = inTransaction (
            connection,
            [&]
            {
                const int createCode = connection.execute ("CREATE TABLE IF NOT EXISTS Lirado (key text PRIMARY KEY, value text);");
                if (createCode != SQLITE_OK)
                {
                    failedMessage = SqliteHelpers::getErrorText (createCode);
                    return false;
                }
                if (! writeVersion (connection, 0))
                {
                    failedMessage = versionNotSetMessage;
                    return false;
                }
                for (int version = 0; version < getCurrentVersion(); ++version)
                {
                    const auto migration = getMigrations().find (version);
                    if (migration == getMigrations().end()
                        || connection.execute (migration->second.toRawUTF8()) != SQLITE_OK
                        || ! writeVersion (connection, version + 1))
                    {
                        failedStatus = Status::updateFailed;
                        failedMessage = updateFailedMessage;
                        return false;
                    }
                }
                return true;
            });

        if (code == SQLITE_OK)
            return true;
        if (failedStatus == Status::error)
            failedStatus = getStatusOfFailure (code);
        setState (failedStatus, failedMessage.isNotEmpty() ? failedMessage : SqliteHelpers::getErrorText (code));
        return false;
    }

    void readVersion()
    {
        SqliteHelpers::Query<MetadataItem> query;
        query.condition = "WHERE key IS ?1";
        query.parameters.add (versionKey);

        std::vector<MetadataItem> rows;
        const auto result = SqliteHelpers::select (LibraryTables::getMetadataTable(), connection, query, rows);
        if (result.resultCode != SQLITE_OK && ! isContentFailure (result.resultCode))
            return setState (getStatusOfFailure (result.resultCode), SqliteHelpers::getErrorText (result.resultCode));

        const juce::String value = rows.empty() ? juce::String() : rows.front().value;
        if (value.isEmpty() || ! value.containsOnly ("0123456789"))
            return setState (Status::missingVersion, missingVersionMessage);

        // Digits beyond what an int holds can only be a newer version.
        const juce::String digits = value.trimCharactersAtStart ("0");
        storedVersion = digits.length() > 9 ? std::numeric_limits<int>::max() : digits.getIntValue();

        if (storedVersion > getCurrentVersion())
            setState (Status::tooNew, tooNewMessage);
        else if (storedVersion < getCurrentVersion())
            setState (Status::mustBeUpdated, mustBeUpdatedMessage);
        else
        {
            // The searches read the few text columns a card shows and the matched ones: an index
            // holding exactly those lets them scan it instead of every row with its cover. It is
            // no part of the versioned schema (an earlier version opens the file as before), and
            // without it the searches read the table, only slower.
            connection.execute ("CREATE INDEX IF NOT EXISTS librarySummaries ON library (title, artist, album, bookmarks, lastOpened, id);");
            setState (Status::ok, {});
        }
    }
};

//==============================================================================
InternalLibrary::InternalLibrary (const juce::File& file)
{
    setFile (file);
}

InternalLibrary::~InternalLibrary()
{
    replaceSession (nullptr);
}

juce::String InternalLibrary::getName() const
{
    return "internal";
}

int InternalLibrary::getCurrentVersion()
{
    return getMigrations().rbegin()->first + 1;
}

InternalLibrary::StatusAndMessage InternalLibrary::getStatus() const
{
    const std::lock_guard<std::mutex> guard (lock);
    if (session == nullptr)
        return {};
    return { session->status.load(), session->message };
}

bool InternalLibrary::isOpen() const
{
    return getStatus().status == Status::ok;
}

bool InternalLibrary::wasCreated() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return session != nullptr && session->created;
}

juce::File InternalLibrary::getFile() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return session != nullptr ? session->file : juce::File();
}

void InternalLibrary::setFile (const juce::File& file)
{
    if (file == juce::File())
    {
        replaceSession (nullptr);
        return;
    }

    // The new connection is opened before the previous one is let go of.
    auto newSession = std::make_shared<Session>();
    newSession->open (file);
    replaceSession (std::move (newSession));
}

void InternalLibrary::replaceSession (std::shared_ptr<Session> newSession)
{
    std::shared_ptr<Session> previous;
    {
        const std::lock_guard<std::mutex> guard (lock);
        previous = std::exchange (session, std::move (newSession));
    }

    if (previous != nullptr)
    {
        // Searches that have not read yet see the library closed; the connection closes when the
        // last search that uses it lets go (here, when none does).
        previous->status = Status::closed;
    }
}

bool InternalLibrary::update()
{
    std::shared_ptr<Session> current;
    {
        const std::lock_guard<std::mutex> guard (lock);
        current = session;
    }
    if (current == nullptr)
        return false;
    if (current->status != Status::mustBeUpdated)
        return current->status == Status::ok;

    // Each step commits together with its version write, so a failure or a kill between steps
    // leaves a database whose version matches its schema.
    while (current->storedVersion < getCurrentVersion())
    {
        const int version = current->storedVersion;
        const auto migration = getMigrations().find (version);
        const bool stepDone = migration != getMigrations().end()
                              && inTransaction (current->connection,
                                                [&]
                                                {
                                                    return current->connection.execute (migration->second.toRawUTF8()) == SQLITE_OK
                                                           && writeVersion (current->connection, version + 1);
                                                })
                                   == SQLITE_OK;
        if (! stepDone)
        {
            const std::lock_guard<std::mutex> guard (lock);
            current->setState (Status::updateFailed, updateFailedMessage);
            return false;
        }
        current->storedVersion = version + 1;
    }

    const std::lock_guard<std::mutex> guard (lock);
    current->setState (Status::ok, {});
    return true;
}

std::shared_ptr<InternalLibrary::Session> InternalLibrary::getOpenSession() const
{
    const std::lock_guard<std::mutex> guard (lock);
    if (session == nullptr || session->status != Status::ok)
        return nullptr;
    return session;
}

LibraryItem InternalLibrary::findFirstItem (const char* condition, const juce::String& value, SqliteHelpers::Failure* failure) const
{
    const auto current = getOpenSession();
    if (current == nullptr)
    {
        if (failure != nullptr)
            *failure = { SQLITE_MISUSE, SqliteHelpers::getErrorText (SQLITE_MISUSE) };
        return {};
    }

    SqliteHelpers::Query<LibraryItem> query;
    query.condition = condition;
    query.parameters.add (value);

    std::vector<LibraryItem> items;
    const auto result = SqliteHelpers::select (LibraryTables::getItemTable(), current->connection, query, items);
    if (failure != nullptr)
        *failure = { result.resultCode, result.errorText };
    return items.empty() ? LibraryItem() : std::move (items.front());
}

LibraryItem InternalLibrary::getItemById (const juce::String& id) const
{
    return findFirstItem ("WHERE id IS ?1", id);
}

LibraryItem InternalLibrary::getItemById (const juce::String& id, SqliteHelpers::Failure& failure) const
{
    return findFirstItem ("WHERE id IS ?1", id, &failure);
}

juce::String InternalLibrary::describeLayoutFault() const
{
    const auto current = getOpenSession();
    if (current == nullptr)
        return {};

    const auto& table = LibraryTables::getItemTable();
    SqliteHelpers::Statement statement (current->connection, "SELECT name FROM pragma_table_info (?1);");
    if (! statement.bindTexts ({ table.name }))
        return {};

    juce::StringArray present;
    while (statement.step() == SQLITE_ROW)
        present.add (SqliteHelpers::ColumnFetcher (statement.get()).readText());

    if (! SqliteHelpers::isSuccess (statement.getResultCode()))
        return {}; // the layout could not be read: whatever failed is told by the read that needs it

    if (present.isEmpty())
        return "no table " + table.name;

    for (const auto& column : table.columns)
        if (! present.contains (column.name, true))
            return "table " + table.name + " has no column " + column.name;

    return {};
}

LibraryItem InternalLibrary::getItemByChecksum (const juce::String& checksum) const
{
    return findFirstItem ("WHERE fileChecksum IS ?1", checksum);
}

std::vector<LibraryItem> InternalLibrary::getItemsWithLocation (const juce::String& location) const
{
    std::vector<LibraryItem> items;
    const auto current = getOpenSession();

    if (current == nullptr || location.isEmpty())
        return items;

    // The text search narrows the rows down; the list itself decides, as one location may be part
    // of another's text.
    SqliteHelpers::Query<LibraryItem> query;
    query.condition = "WHERE instr (originalURLs, ?1) > 0";
    query.parameters.add (location);
    SqliteHelpers::select (LibraryTables::getItemTable(), current->connection, query, items);
    items.erase (std::remove_if (items.begin(), items.end(), [&location] (const LibraryItem& item) { return ! item.originalURLs.contains (location); }),
                 items.end());
    return items;
}

namespace
{
thread_local SqliteHelpers::Failure lastSaveFailure;
}

bool InternalLibrary::saveItem (LibraryItem& item, const juce::Uuid& newId)
{
    const auto current = getOpenSession();
    if (current == nullptr)
    {
        lastSaveFailure = { SQLITE_MISUSE, SqliteHelpers::getErrorText (SQLITE_MISUSE) };
        return false;
    }

    if (item.id.isEmpty())
        item.id = newId.toString().toLowerCase();

    SqliteHelpers::Failure failure;
    if (SqliteHelpers::upsert (LibraryTables::getItemTable(), current->connection, item, &failure))
        return true;

    lastSaveFailure = failure;
    return false;
}

SqliteHelpers::Failure InternalLibrary::getLastSaveFailureOnThisThread()
{
    return lastSaveFailure;
}

void InternalLibrary::limitToCurrentSizeForTests()
{
    // The engine raises a cap below the file's size to its size.
    if (const auto current = getOpenSession())
        current->connection.execute ("PRAGMA max_page_count = 1;");
}

void InternalLibrary::deleteItem (const LibraryItem& item)
{
    const auto current = getOpenSession();
    if (current == nullptr)
        return;

    SqliteHelpers::Statement statement (current->connection, "DELETE FROM library WHERE id IS ?1;");
    if (statement.bindTexts ({ item.id }))
        statement.step();
}

//==============================================================================
void InternalLibrary::search (const LibrarySearchQuery& query, CancellationToken token, ItemCallback onItem,
                              FinishedCallback onFinished)
{
    auto callbacks = std::make_shared<SearchCallbacks>();
    callbacks->onItem = std::move (onItem);
    callbacks->onFinished = std::move (onFinished);

    auto current = getOpenSession();
    if (current == nullptr)
    {
        postFinished (std::move (callbacks));
        return; // the token is released on return
    }

    auto run = [current, words = query.words, token, callbacks]() mutable
    {
        std::vector<LibraryItem> items;
        try
        {
            if (current->status == Status::ok)
                SqliteHelpers::select (LibraryTables::getItemTable(), current->connection, makeSearchQuery (words), items);

            for (auto& item : items)
            {
                if (token.isCancellationRequested())
                    break;
                juce::MessageManager::callAsync (
                    [callbacks, delivered = std::move (item)]() mutable
                    {
                        if (callbacks->onItem)
                            callbacks->onItem (std::move (delivered));
                    });
            }
        }
        catch (...)
        {
            // Out of memory while reading or posting: the search ends with what it delivered.
        }

        // Let go of the connection first (it closes here when the library has moved on), then end
        // the search on the message thread and release the token last.
        items.clear();
        current.reset();
        postFinished (std::move (callbacks));
        token = CancellationToken();
    };

    try
    {
        std::thread (std::move (run)).detach();
    }
    catch (const std::system_error&)
    {
        postFinished (std::move (callbacks));
    }
}
} // namespace velmora::Lirado

namespace velmora::Lirado
{
namespace
{
// Reads the summaries of the rows `query` selects. Stops early, keeping what it read, when the
// token reads cancelled (checked every few rows, so that a cancelling owner waits for one step).
void readSummaries (const SqliteHelpers::Connection& connection, const SqliteHelpers::Query<LibraryItem>& query,
                    const CancellationToken& token, std::vector<LibraryItemSummary>& output)
{
    const auto sql = "SELECT id,artist,album,title,lastOpened," + query.extraSelect + " FROM library "
                     + query.condition + ";";
    SqliteHelpers::Statement statement (connection, sql);
    if (! statement.isValid() || ! statement.bindTexts (query.parameters))
        return;

    for (int row = 0; statement.step() == SQLITE_ROW; ++row)
    {
        if (row % 32 == 0 && token.isCancellationRequested())
            return;

        SqliteHelpers::ColumnFetcher fetcher (statement.get());
        LibraryItemSummary summary;
        summary.id = fetcher.readText();
        summary.artist = fetcher.readText();
        summary.album = fetcher.readText();
        summary.title = fetcher.readText();
        summary.lastOpened = LibraryTables::parseTime (fetcher.readText());
        for (int bit = 1; bit <= 8; bit <<= 1)
            if (fetcher.readInteger() != 0)
                summary.matches |= bit;
        output.push_back (std::move (summary));
    }
}

void sortSummaries (std::vector<LibraryItemSummary>& summaries, LibraryItemSummary::Order order)
{
    using Order = LibraryItemSummary::Order;
    if (order == Order::byTitle)
        std::stable_sort (summaries.begin(), summaries.end(),
                          [] (const LibraryItemSummary& a, const LibraryItemSummary& b) { return a.title.compare (b.title) < 0; });
    else if (order == Order::byLastOpenedFirst)
        std::stable_sort (summaries.begin(), summaries.end(), [] (const LibraryItemSummary& a, const LibraryItemSummary& b)
                          { return a.lastOpened.toMilliseconds() > b.lastOpened.toMilliseconds(); });
}

struct SummaryCallbacks
{
    InternalLibrary::SummaryPageCallback onPage;
    LibraryProvider::FinishedCallback onFinished;
};

void postSummariesFinished (std::shared_ptr<SummaryCallbacks> callbacks)
{
    juce::MessageManager::callAsync (
        [callbacks = std::move (callbacks)]
        {
            if (callbacks->onFinished)
                callbacks->onFinished();
        });
}

// Posts `summaries` in pages, each after the message thread has taken the one before, so that a
// message-loop round never has more than one page to hand on.
void postPages (std::vector<LibraryItemSummary>& summaries, const CancellationToken& token,
                const std::shared_ptr<SummaryCallbacks>& callbacks)
{
    constexpr int longestWaitMs = 1000;
    constexpr int pauseAfterDeliveryMs = 2;
    size_t start = 0;
    while (start < summaries.size() && ! token.isCancellationRequested())
    {
        const size_t size = std::min (start == 0 ? InternalLibrary::firstPageSize : InternalLibrary::pageSize, summaries.size() - start);
        std::vector<LibraryItemSummary> page (std::make_move_iterator (summaries.begin() + (std::ptrdiff_t) start),
                                              std::make_move_iterator (summaries.begin() + (std::ptrdiff_t) (start + size)));
        start += size;

        auto delivered = std::make_shared<juce::WaitableEvent>();
        if (! juce::MessageManager::callAsync (
                [callbacks, delivered, page = std::move (page)]() mutable
                {
                    if (callbacks->onPage)
                        callbacks->onPage (std::move (page));
                    delivered->signal();
                }))
            return;

        // Waits in slices so that a cancelling owner is answered within one slice. After the
        // delivery a short pause lets the message thread finish its round: it hands on every
        // message queued while it works, so a page posted at once would join the same round.
        for (int waited = 0; waited < longestWaitMs && ! token.isCancellationRequested(); waited += 5)
            if (delivered->wait (5))
            {
                juce::Thread::sleep (pauseAfterDeliveryMs);
                break;
            }
    }
}
} // namespace

void InternalLibrary::searchSummaries (const LibrarySearchQuery& query, CancellationToken token, SummaryPageCallback onPage,
                                       FinishedCallback onFinished)
{
    auto callbacks = std::make_shared<SummaryCallbacks>();
    callbacks->onPage = std::move (onPage);
    callbacks->onFinished = std::move (onFinished);

    auto current = getOpenSession();
    if (current == nullptr)
    {
        postSummariesFinished (std::move (callbacks));
        return;
    }

    auto run = [current, words = query.words, order = query.order, token, callbacks]() mutable
    {
        std::vector<LibraryItemSummary> summaries;
        try
        {
            if (current->status == Status::ok)
                readSummaries (current->connection, makeSearchQuery (words), token, summaries);

            // The connection closes here when the library has moved on.
            current.reset();
            if (! token.isCancellationRequested())
            {
                sortSummaries (summaries, order);
                postPages (summaries, token, callbacks);
            }
        }
        catch (...)
        {
            // Out of memory while reading or posting: the search ends with what it delivered.
        }

        summaries.clear();
        current.reset();
        postSummariesFinished (std::move (callbacks));
        token = CancellationToken();
    };

    try
    {
        std::thread (std::move (run)).detach();
    }
    catch (const std::system_error&)
    {
        postSummariesFinished (std::move (callbacks));
    }
}
} // namespace velmora::Lirado
