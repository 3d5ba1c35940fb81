/*
 * Describes how library items and key/value metadata map to database columns. Each column pairs a
 * reader, which fills a record's field from a fetched value, with a writer, which binds that field
 * for storing. The two must stay inverses of each other, or rows already stored come back changed.
 * Times pass through formatTime and parseTime, lists through joinList and splitList. The finished
 * tables are built on first request and then shared as constants.
 */
#include "library/LibraryTables.h"

#include <cstdlib>
#include <ctime>

namespace velmora::Lirado::LibraryTables
{
namespace
{
using SqliteHelpers::ColumnBinder;
using SqliteHelpers::ColumnFetcher;

// The stored marker of a local file; with a different text here, rows already written would read
// back as notLocalFile.
constexpr const char* localFileText = "localFile";

// A text column bound to one string member of the record.
template <typename Record>
SqliteHelpers::Column<Record> textColumn (const char* name, juce::String Record::*member, const char* type = "text")
{
    // The member pointer is captured by value, so both lambdas stay valid after this function has
    // returned.
    return { name, type, [member] (Record& record, ColumnFetcher& fetcher) { record.*member = fetcher.readText(); },
             [member] (const Record& record, ColumnBinder& binder) { binder.bindText (record.*member); } };
}

SqliteHelpers::Column<LibraryItem> listColumn (const char* name, juce::StringArray LibraryItem::*member)
{
    return { name, "text",
             [member] (LibraryItem& item, ColumnFetcher& fetcher) { item.*member = splitList (fetcher.readText()); },
             [member] (const LibraryItem& item, ColumnBinder& binder) { binder.bindText (joinList (item.*member)); } };
}

SqliteHelpers::Table<LibraryItem> makeItemTable()
{
    SqliteHelpers::Table<LibraryItem> table;
    table.name = "library";
    // `cover` is bound as a blob although its column is declared text: SQLite's text affinity
    // leaves blobs unconverted.
    table.columns = {
        textColumn ("id", &LibraryItem::id, "text PRIMARY KEY"),
        { "sourceType", "text",
          [] (LibraryItem& item, ColumnFetcher& fetcher)
          {
              // Any text but the marker reads as notLocalFile, which fits the binder below: it
              // writes the marker for local files alone.
              item.sourceType = fetcher.readText() == localFileText ? LibraryItem::localFile : LibraryItem::notLocalFile;
          },
          [] (const LibraryItem& item, ColumnBinder& binder)
          { binder.bindText (item.sourceType == LibraryItem::localFile ? juce::String (localFileText) : juce::String()); } },
        listColumn ("originalURLs", &LibraryItem::originalURLs),
        textColumn ("fileChecksum", &LibraryItem::fileChecksum),
        textColumn ("artist", &LibraryItem::artist),
        textColumn ("album", &LibraryItem::album),
        textColumn ("title", &LibraryItem::title),
        { "cover", "text", [] (LibraryItem& item, ColumnFetcher& fetcher) { item.cover = fetcher.readBlob(); },
          [] (const LibraryItem& item, ColumnBinder& binder) { binder.bindBlob (item.cover); } },
        textColumn ("tempo", &LibraryItem::tempo),
        textColumn ("key", &LibraryItem::key),
        listColumn ("bookmarks", &LibraryItem::bookmarks),
        { "lastOpened", "text",
          [] (LibraryItem& item, ColumnFetcher& fetcher) { item.lastOpened = parseTime (fetcher.readText()); },
          [] (const LibraryItem& item, ColumnBinder& binder) { binder.bindText (formatTime (item.lastOpened)); } },
    };
    return table;
}

SqliteHelpers::Table<MetadataItem> makeMetadataTable()
{
    SqliteHelpers::Table<MetadataItem> table;
    table.name = "Lirado";
    table.columns = { textColumn ("key", &MetadataItem::key, "text PRIMARY KEY"), textColumn ("value", &MetadataItem::value) };
    return table;
}
} // namespace

const SqliteHelpers::Table<LibraryItem>& getItemTable()
{
    // A function-local static is initialised once even when several threads make the first call
    // together, so no lock is needed.
    static const auto table = makeItemTable();
    return table;
}

const SqliteHelpers::Table<MetadataItem>& getMetadataTable()
{
    static const auto table = makeMetadataTable();
    return table;
}

juce::String formatTime (juce::Time time)
{
    // Whole seconds rounded down, so that times before 1970 keep a milliseconds part of 0 to 999.
    const juce::int64 millis = time.toMilliseconds();
    juce::int64 seconds = millis / 1000;
    int milliseconds = static_cast<int> (millis % 1000);
    // Division truncates towards zero, so -1 ms arrives here as 0 s and -1 ms, and leaves as -1 s
    // and 999 ms.
    if (milliseconds < 0)
    {
        milliseconds += 1000;
        --seconds;
    }

    const auto secondsSinceEpoch = static_cast<std::time_t> (seconds);
    std::tm local {};
    if (localtime_r (&secondsSinceEpoch, &local) == nullptr)
        return {};

    // The seconds field is six wide including the point, zero-padded: 5 s and 7 ms give "05.007".
    juce::String text = juce::String::formatted ("%04d-%02d-%02dT%02d:%02d:%06.03f", local.tm_year + 1900, local.tm_mon + 1,
                                                 local.tm_mday, local.tm_hour, local.tm_min,
                                                 local.tm_sec + milliseconds / 1000.0);
    // `tm_gmtoff` is in seconds east of UTC and belongs to the converted moment, so summer and
    // winter times can carry different offsets.
    const long offsetMinutes = local.tm_gmtoff / 60;
    if (offsetMinutes == 0)
        return text + "Z";

    // The sign is written on its own so that offsets of less than an hour west of UTC keep it.
    const long absoluteMinutes = std::labs (offsetMinutes);
    // An offset of -210 minutes gives "-03:30", and 330 gives "+05:30".
    return text
           + juce::String::formatted ("%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', static_cast<int> (absoluteMinutes / 60),
                                      static_cast<int> (absoluteMinutes % 60));
}

juce::Time parseTime (const juce::String& text)
{
    return juce::Time::fromISO8601 (text);
}

juce::String joinList (const juce::StringArray& values)
{
    return values.joinIntoString (";");
}

juce::StringArray splitList (const juce::String& text)
{
    juce::StringArray values;
    // Quotes shield separators and stay in the entry: "a;b";c gives two entries, the first still
    // quoted.
    if (text.isNotEmpty())
        values.addTokens (text, ";", "\"");
    return values;
}
} // namespace velmora::Lirado::LibraryTables
