#pragma once

#include "library/InternalLibrary.h"

#include <juce_core/juce_core.h>
#include <sqlite3.h>

#include <optional>
#include <utility>
#include <vector>

namespace lirado::test
{
/** A new empty folder under the system's temporary folder, deleted with everything in it. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File getChildFile (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

/** A second, plain connection to a database file, used to prepare fixtures and to check what the
    library wrote independently of the library's own code. */
class RawDatabase
{
public:
    explicit RawDatabase (const juce::File& file, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ~RawDatabase();

    RawDatabase (const RawDatabase&) = delete;
    RawDatabase& operator= (const RawDatabase&) = delete;

    /** Runs fixed statements; returns the engine's code. */
    int execute (const char* sql);

    /** The first column of the first row of `sql` as text, with `parameters` bound as texts;
        nullopt when there is no row or the value is NULL. */
    std::optional<juce::String> queryText (const juce::String& sql, const juce::StringArray& parameters = {});

    /** Number of rows of a table. */
    int countRows (const juce::String& table);

    /** Name and declared type of every column of `table`, in order, from the engine's own table
        description. */
    std::vector<std::pair<juce::String, juce::String>> getColumns (const juce::String& table);

    sqlite3* get() const noexcept { return handle; }

private:
    sqlite3* handle = nullptr;
};

/** True when both blocks hold the same bytes. (Comparing two empty blocks with == hands null
    pointers to memcmp.) */
bool haveSameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b);

/** Number of file descriptors of this process that refer to `file`. */
int countOpenHandles (const juce::File& file);

/** Writes a database with only the key/value table; the version row holds `version`, or is
    missing when `version` is nullopt. */
void writeVersionFixture (const juce::File& file, const std::optional<juce::String>& version);

/** Writes `items` (giving new ids to those without) through a second connection in one
    transaction, with the library's own table description: fast fixtures of many rows. */
void addItemsInOneTransaction (const juce::File& file, std::vector<velmora::Lirado::LibraryItem>& items);

/** The name of a state, for messages. */
const char* toString (velmora::Lirado::InternalLibrary::Status status);
} // namespace lirado::test
