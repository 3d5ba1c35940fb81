/*
 * Helpers that let tests prepare and inspect library databases without going through the library
 * object. RawDatabase talks to SQLite directly, reports its failures as test failures and gives
 * back plain values, while addItemsInOneTransaction uses the library's table description to write
 * many rows quickly. The remaining functions compare bytes, count this process's open handles to a
 * file and name states. The ones that write a database commit their rows and close their
 * connection before they return.
 */
#include "LibraryTestSupport.h"

#include "library/LibraryTables.h"
#include "UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace lirado::test
{
TemporaryFolder::TemporaryFolder()
    : folder (createUniqueTemporaryFolder ("LiradoLibraryTest"))
{
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}

RawDatabase::RawDatabase (const juce::File& file, int flags)
{
    // SQLite usually hands out a handle even when opening fails. It carries the error message and
    // must still be closed. Setting it to null afterwards makes the close in the destructor do
    // nothing.
    if (sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &handle, flags, nullptr) != SQLITE_OK)
    {
        ADD_FAILURE() << "cannot open " << file.getFullPathName() << ": " << sqlite3_errmsg (handle);
        sqlite3_close_v2 (handle);
        handle = nullptr;
    }
}

RawDatabase::~RawDatabase()
{
    sqlite3_close_v2 (handle);
}

int RawDatabase::execute (const char* sql)
{
    return sqlite3_exec (handle, sql, nullptr, nullptr, nullptr);
}

std::optional<juce::String> RawDatabase::queryText (const juce::String& sql, const juce::StringArray& parameters)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2 (handle, sql.toRawUTF8(), -1, &statement, nullptr) != SQLITE_OK)
    {
        ADD_FAILURE() << "cannot prepare " << sql << ": " << sqlite3_errmsg (handle);
        return std::nullopt;
    }
    // SQLite numbers its parameters from 1, so parameters[0] is ?1. SQLITE_TRANSIENT makes it copy
    // the text, which therefore needn't outlive this call.
    for (int k = 0; k < parameters.size(); ++k)
        sqlite3_bind_text (statement, k + 1, parameters[k].toRawUTF8(), -1, SQLITE_TRANSIENT);

    std::optional<juce::String> result;
    // Takes a single step, so further rows are not read. A step that fails gives nullopt just like
    // a missing row, without a test failure.
    if (sqlite3_step (statement) == SQLITE_ROW && sqlite3_column_type (statement, 0) != SQLITE_NULL)
        result = juce::String::fromUTF8 (reinterpret_cast<const char*> (sqlite3_column_text (statement, 0)),
                                         sqlite3_column_bytes (statement, 0));
    sqlite3_finalize (statement);
    return result;
}

int RawDatabase::countRows (const juce::String& table)
{
    // A table name can't be bound as a parameter, so it is joined into the text. If the query
    // can't be prepared the result is -1, which can't be mistaken for an empty table.
    return queryText ("SELECT count(*) FROM " + table + ";").value_or ("-1").getIntValue();
}

std::vector<std::pair<juce::String, juce::String>> RawDatabase::getColumns (const juce::String& table)
{
    std::vector<std::pair<juce::String, juce::String>> columns;
    // Column numbers start at 0 and have no gaps, so the first number without a row marks the end
    // of the table.
    for (int index = 0;; ++index)
    {
        // sqlite3_table_column_metadata needs the names; the table's own description gives them.
        auto name = queryText ("SELECT name FROM pragma_table_info(?1) WHERE cid = " + juce::String (index) + ";", { table });
        if (! name.has_value())
            break;

        const char* declaredType = nullptr;
        const char* collation = nullptr;
        int notNull = 0, primaryKey = 0, autoIncrement = 0;
        if (sqlite3_table_column_metadata (handle, "main", table.toRawUTF8(), name->toRawUTF8(), &declaredType, &collation,
                                           &notNull, &primaryKey, &autoIncrement)
            != SQLITE_OK)
            break;
        // The engine reports declared types in upper case.
        columns.emplace_back (*name, juce::String (declaredType).toLowerCase() + (primaryKey != 0 ? " PRIMARY KEY" : ""));
    }
    return columns;
}

bool haveSameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

int countOpenHandles (const juce::File& file)
{
    // Linux lists the open descriptors of a process as links in this folder. Where the folder
    // can't be opened, the count stays 0.
    const std::string wanted = file.getFullPathName().toStdString();
    int count = 0;
    if (DIR* folder = opendir ("/proc/self/fd"))
    {
        while (const dirent* entry = readdir (folder))
        {
            char target[4096];
            const std::string link = std::string ("/proc/self/fd/") + entry->d_name;
            const ssize_t length = readlink (link.c_str(), target, sizeof (target));
            // readlink adds no closing zero, so the text is built from the returned length.
            // Entries that are not links give -1 and are skipped.
            if (length > 0 && std::string (target, static_cast<size_t> (length)) == wanted)
                ++count;
        }
        closedir (folder);
    }
    return count;
}

void writeVersionFixture (const juce::File& file, const std::optional<juce::String>& version)
{
    RawDatabase database (file);
    ASSERT_EQ (database.execute ("CREATE TABLE Lirado (key text PRIMARY KEY, value text);"), SQLITE_OK);
    if (version.has_value())
    {
        // RETURNING makes the insert produce a row, so queryText can bind the version and also
        // show that the row was written.
        auto inserted = database.queryText ("INSERT INTO Lirado (key, value) VALUES ('databaseVersion', ?1) RETURNING key;", { *version });
        ASSERT_TRUE (inserted.has_value());
    }
}

void addItemsInOneTransaction (const juce::File& file, std::vector<velmora::Lirado::LibraryItem>& items)
{
    velmora::SqliteHelpers::Connection connection;
    // Opened without the flag to create, so the database must already exist.
    ASSERT_EQ (connection.open (file, SQLITE_OPEN_READWRITE), SQLITE_OK);
    ASSERT_EQ (connection.execute ("BEGIN;"), SQLITE_OK);
    for (auto& item : items)
    {
        // The new id is written to the caller's item, so a test can look up its rows afterwards.
        if (item.id.isEmpty())
            item.id = juce::Uuid().toString();
        ASSERT_TRUE (velmora::SqliteHelpers::upsert (velmora::Lirado::LibraryTables::getItemTable(), connection, item));
    }
    ASSERT_EQ (connection.execute ("COMMIT;"), SQLITE_OK);
}

const char* toString (velmora::Lirado::InternalLibrary::Status status)
{
    using Status = velmora::Lirado::InternalLibrary::Status;
    // There is no default case, so compilers that check for this can warn when a state is added
    // without a name. The text after the switch covers values outside the enum.
    switch (status)
    {
        case Status::ok: return "ok";
        case Status::error: return "error";
        case Status::missingVersion: return "missingVersion";
        case Status::tooNew: return "tooNew";
        case Status::mustBeUpdated: return "mustBeUpdated";
        case Status::updateFailed: return "updateFailed";
        case Status::closed: return "closed";
        case Status::inUse: return "inUse";
    }
    return "?";
}
} // namespace lirado::test
