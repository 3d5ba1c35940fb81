// Library items written and read back, and rows written by another connection read as items.

#include "LibraryTestSupport.h"

#include "library/InternalLibrary.h"
#include "library/LibraryTables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace
{
using velmora::Lirado::InternalLibrary;
using velmora::Lirado::LibraryItem;
using namespace lirado::test;

class LibraryDatabaseItems : public ::testing::Test
{
protected:
    // The order of these members matters: the file is derived from the folder and the library
    // opens the file. They are destroyed in reverse, so the library closes before its folder is
    // deleted.
    TemporaryFolder folder;
    juce::File file = folder.getChildFile ("Lirado.library");
    InternalLibrary library { file };

    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can take
    // an open library for granted.
    void SetUp() override { ASSERT_TRUE (library.isOpen()) << library.getStatus().message; }

    // Stores a row through a second connection: id "raw" and the given text (or NULL) per column.
    void insertRawRow (const juce::String& column, const std::optional<juce::String>& value)
    {
        // SQLite can bind values but not column names, so the column is joined into the statement
        // and must be a literal from the tests. The other columns are not named and stay NULL.
        RawDatabase database (file);
        sqlite3_stmt* statement = nullptr;
        const juce::String sql = "INSERT INTO library (id, " + column + ") VALUES ('raw', ?1);";
        ASSERT_EQ (sqlite3_prepare_v2 (database.get(), sql.toRawUTF8(), -1, &statement, nullptr), SQLITE_OK);
        if (value.has_value())
            sqlite3_bind_text (statement, 1, value->toRawUTF8(), -1, SQLITE_TRANSIENT);
        else
            sqlite3_bind_null (statement, 1);
        EXPECT_EQ (sqlite3_step (statement), SQLITE_DONE);
        // The statement has to be finalized before the connection is closed, as SQLite refuses to
        // close a connection with statements pending.
        sqlite3_finalize (statement);
    }

    // Gives the text as it lies in the table, before the library interprets it. A missing row
    // gives no value, which compares unequal to an empty string.
    std::optional<juce::String> storedText (const juce::String& id, const juce::String& column)
    {
        return RawDatabase (file).queryText ("SELECT " + column + " FROM library WHERE id = ?1;", { id });
    }
};

// Compares field by field so that a failure names the field. Callers pass the item after saving
// it, because saveItem fills in the id of a new item.
void expectSameItem (const LibraryItem& actual, const LibraryItem& expected)
{
    EXPECT_EQ (actual.id, expected.id);
    EXPECT_EQ (actual.providerName, expected.providerName);
    EXPECT_EQ (actual.sourceType, expected.sourceType);
    EXPECT_EQ (actual.originalURLs, expected.originalURLs);
    EXPECT_EQ (actual.fileChecksum, expected.fileChecksum);
    EXPECT_EQ (actual.artist, expected.artist);
    EXPECT_EQ (actual.album, expected.album);
    EXPECT_EQ (actual.title, expected.title);
    EXPECT_TRUE (haveSameBytes (actual.cover, expected.cover));
    EXPECT_EQ (actual.tempo, expected.tempo);
    EXPECT_EQ (actual.key, expected.key);
    EXPECT_EQ (actual.bookmarks, expected.bookmarks);
    EXPECT_EQ (actual.lastOpened, expected.lastOpened);
    EXPECT_EQ (actual.matches, expected.matches);
}

// Every field gets a value that could be damaged on the way: quotes, a semicolon in the title,
// letters outside ASCII. The URLs contain no semicolon, since that separates list entries. The id
// stays empty, so each save of a fresh copy makes a new row.
LibraryItem makeFullItem()
{
    LibraryItem item;
    item.sourceType = LibraryItem::localFile;
    item.originalURLs = { "file:///home/user/Music/song%20one.mp3", "https://example.org/a?b=c&d=e" };
    item.fileChecksum = "0123456789abcdef0123456789abcdef";
    item.artist = juce::String::fromUTF8 ("Sigur R\xc3\xb3s");
    item.album = "Takk...";
    item.title = "It's \"quoted\"; with 'apostrophes'";
    const char png[] = "\x89PNG\r\n\x1a\n\0\0binary\0bytes";
    // The length is given explicitly because the data contains zero bytes, at which a string
    // function would stop. The 1 taken off is the terminating zero of the literal.
    item.cover = juce::MemoryBlock (png, sizeof (png) - 1);
    item.tempo = "123.5";
    item.key = "F#|min";
    // The empty third entry must survive: it is stored as two semicolons in a row and must not be
    // dropped when the text is split.
    item.bookmarks = { "Intro", "Verse 1", "", "Chorus" };
    item.lastOpened = juce::Time (1623938585250); // 2021-06-17T14:03:05.250Z
    return item;
}

TEST_F (LibraryDatabaseItems, FullAndEmptyItemsComeBackUnchanged)
{
    // Each item is taken by value, because the elements of the list are const and saveItem has to
    // write the new id into the item.
    for (auto item : { makeFullItem(), LibraryItem() })
    {
        library.saveItem (item);
        ASSERT_FALSE (item.id.isEmpty());
        expectSameItem (library.getItemById (item.id), item);
    }
}

TEST_F (LibraryDatabaseItems, EmptyFieldsAreStoredAsEmptyTextAndAnEmptyCoverAsNull)
{
    LibraryItem item;
    library.saveItem (item);

    RawDatabase database (file);
    EXPECT_EQ (database.queryText ("SELECT typeof(cover) FROM library WHERE id = ?1;", { item.id }), juce::String ("null"));
    // The list leaves out cover, which is checked above as NULL, and lastOpened. The comparison
    // with an empty string also rules out NULL, which storedText would give as no value.
    for (const char* column : { "sourceType", "originalURLs", "fileChecksum", "artist", "album", "title", "tempo", "key", "bookmarks" })
        EXPECT_EQ (storedText (item.id, column), juce::String()) << column;

    auto full = makeFullItem();
    library.saveItem (full);
    EXPECT_EQ (database.queryText ("SELECT typeof(cover) FROM library WHERE id = ?1;", { full.id }), juce::String ("blob"));
    EXPECT_EQ (storedText (full.id, "sourceType"), juce::String ("localFile"));
    EXPECT_EQ (storedText (full.id, "bookmarks"), juce::String ("Intro;Verse 1;;Chorus"));
}

// One column's stored text, or NULL if there is no value, and the check that the item read from it
// has to pass.
struct RawValueCase
{
    const char* column;
    std::optional<juce::String> stored;
    std::function<void (const LibraryItem&)> check;
};

TEST_F (LibraryDatabaseItems, StoredTextsReadAsFields)
{
    // The source type is matched with its exact case, and its number is not accepted as text.
    // Quotes keep a semicolon from splitting a URL but stay in the value. Offsets are subtracted:
    // 14:03:05.250+02:00 lies 7,200,000 ms before the same clock time in UTC, and -02:30 lies
    // 9,000,000 ms after it. A time without an offset counts as UTC, and unreadable text gives
    // time 0.
    const std::vector<RawValueCase> cases {
        { "artist", std::nullopt, [] (const LibraryItem& item) { EXPECT_EQ (item.artist, ""); } },
        { "cover", std::nullopt, [] (const LibraryItem& item) { EXPECT_TRUE (item.cover.isEmpty()); } },
        { "sourceType", std::nullopt, [] (const LibraryItem& item) { EXPECT_EQ (item.sourceType, 0); } },
        { "sourceType", juce::String ("localFile"), [] (const LibraryItem& item) { EXPECT_EQ (item.sourceType, 1); } },
        { "sourceType", juce::String ("LocalFile"), [] (const LibraryItem& item) { EXPECT_EQ (item.sourceType, 0); } },
        { "sourceType", juce::String ("1"), [] (const LibraryItem& item) { EXPECT_EQ (item.sourceType, 0); } },
        { "originalURLs", std::nullopt, [] (const LibraryItem& item) { EXPECT_TRUE (item.originalURLs.isEmpty()); } },
        { "originalURLs", juce::String ("file:///a;b.mp3"),
          [] (const LibraryItem& item) { EXPECT_EQ (item.originalURLs, juce::StringArray ({ "file:///a", "b.mp3" })); } },
        { "originalURLs", juce::String ("\"file:///a;b.mp3\";c"),
          [] (const LibraryItem& item)
          { EXPECT_EQ (item.originalURLs, juce::StringArray ({ "\"file:///a;b.mp3\"", "c" })); } },
        { "bookmarks", juce::String (";"), [] (const LibraryItem& item) { EXPECT_EQ (item.bookmarks, juce::StringArray ({ "", "" })); } },
        { "lastOpened", juce::String ("2021-06-17T14:03:05.250+02:00"),
          [] (const LibraryItem& item) { EXPECT_EQ (item.lastOpened.toMilliseconds(), 1623931385250); } },
        { "lastOpened", juce::String ("2021-06-17T14:03:05.250-02:30"),
          [] (const LibraryItem& item) { EXPECT_EQ (item.lastOpened.toMilliseconds(), 1623947585250); } },
        { "lastOpened", juce::String ("20210617T140305Z"),
          [] (const LibraryItem& item) { EXPECT_EQ (item.lastOpened.toMilliseconds(), 1623938585000); } },
        { "lastOpened", juce::String ("2021-06-17T14:03:05"),
          [] (const LibraryItem& item) { EXPECT_EQ (item.lastOpened.toMilliseconds(), 1623938585000); } },
        { "lastOpened", juce::String ("last Tuesday"), [] (const LibraryItem& item) { EXPECT_EQ (item.lastOpened.toMilliseconds(), 0); } },
        { "lastOpened", std::nullopt, [] (const LibraryItem& item) { EXPECT_EQ (item.lastOpened.toMilliseconds(), 0); } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (std::string (testCase.column) + " = " + testCase.stored.value_or ("NULL").toStdString());
        // The rows share the id "raw", which is the primary key, so the previous one has to go
        // before the next can be inserted.
        ASSERT_EQ (RawDatabase (file).execute ("DELETE FROM library;"), SQLITE_OK);
        insertRawRow (testCase.column, testCase.stored);
        const auto item = library.getItemById ("raw");
        // An assertion inside insertRawRow ends only that helper. This one stops the test if the
        // row is missing, so an empty item cannot satisfy the checks that expect empty fields.
        ASSERT_EQ (item.id, "raw");
        testCase.check (item);
    }
}

TEST_F (LibraryDatabaseItems, TextThatIsNotUtf8ReadsAsEmpty)
{
    {
        RawDatabase database (file);
        // The CAST turns the bytes into text without checking them. The last byte, E2, announces a
        // three-byte UTF-8 character, but nothing follows it. The second column shows that one
        // unreadable field does not spoil the rest of the row.
        ASSERT_EQ (database.execute ("INSERT INTO library (id, title, artist) VALUES ('raw', CAST(X'4C6FE2' AS TEXT), 'fine');"), SQLITE_OK);
    }
    const auto item = library.getItemById ("raw");
    EXPECT_EQ (item.title, "");
    EXPECT_EQ (item.artist, "fine");
}

TEST_F (LibraryDatabaseItems, UrlWithSemicolonComesBackAsTwoValues)
{
    auto item = makeFullItem();
    // Saving joins the entries with semicolons and adds no quotes, so one entry with a semicolon
    // is read back as two. The test pins this storage format.
    item.originalURLs = { "file:///music/a;b.mp3" };
    library.saveItem (item);
    EXPECT_EQ (library.getItemById (item.id).originalURLs, juce::StringArray ({ "file:///music/a", "b.mp3" }));
}

// Runs `body` with the process's local time zone set to `zone`, then restores the previous one.
template <typename Body>
void withTimeZone (const char* zone, Body&& body)
{
    const char* previous = std::getenv ("TZ");
    // The text is copied because the pointer from getenv may become invalid with the setenv below.
    // An unset TZ is remembered as no value, since setting it to an empty string later would not
    // be the same.
    const std::optional<std::string> saved = previous != nullptr ? std::optional<std::string> (previous) : std::nullopt;
    setenv ("TZ", zone, 1);
    // The C library takes over a changed TZ when tzset is called, which is why it is needed both
    // after setting and after restoring the variable.
    tzset();
    body();
    if (saved.has_value())
        setenv ("TZ", saved->c_str(), 1);
    else
        unsetenv ("TZ");
    tzset();
}

TEST_F (LibraryDatabaseItems, LastOpenedIsStoredAsLocalTimeWithItsOffset)
{
    struct ZoneCase
    {
        // POSIX rules count hours west of Greenwich as positive, so the sign is the reverse of the
        // one in the stored text: "IST-5:30" means +05:30, and 14:03 UTC becomes 19:33. "XST+0:30"
        // checks that the minus survives when the hour part is zero.
        const char* zone;
        const char* expectedText;
    };
    // 2021-06-17T14:03:05.250Z in zones given as POSIX rules (no time-zone database needed).
    const ZoneCase cases[] = {
        { "UTC0", "2021-06-17T14:03:05.250Z" },
        { "CEST-2", "2021-06-17T16:03:05.250+02:00" },
        { "IST-5:30", "2021-06-17T19:33:05.250+05:30" },
        { "NST+3:30", "2021-06-17T10:33:05.250-03:30" },
        { "XST+0:30", "2021-06-17T13:33:05.250-00:30" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.zone);
        withTimeZone (testCase.zone,
                      [&]
                      {
                          // The item is new in each round, so every zone writes its own row.
                          // Written and read in the same zone, the text has to give back the same
                          // instant to the millisecond.
                          auto item = makeFullItem();
                          library.saveItem (item);
                          EXPECT_EQ (storedText (item.id, "lastOpened"), juce::String (testCase.expectedText));
                          EXPECT_EQ (library.getItemById (item.id).lastOpened, item.lastOpened);
                      });
    }

    // Before 1970 the milliseconds still count forwards within the second.
    withTimeZone ("UTC0", [] { EXPECT_EQ (velmora::Lirado::LibraryTables::formatTime (juce::Time (-750)), "1969-12-31T23:59:59.250Z"); });
}

TEST_F (LibraryDatabaseItems, SaveGivesANewIdOnceAndUpdatesTheSameRowAfterwards)
{
    LibraryItem item;
    item.title = "first";
    library.saveItem (item);

    EXPECT_EQ (item.id.length(), 32);
    EXPECT_TRUE (item.id.containsOnly ("0123456789abcdef")) << item.id;
    // In the form without dashes, the thirteenth of the 32 digits holds the UUID version.
    EXPECT_EQ (item.id[12], '4') << "a version-4 UUID";
    EXPECT_EQ (RawDatabase (file).countRows ("library"), 1);

    // A copy, because saveItem can write to the item: comparing the item's id with itself would
    // prove nothing.
    const auto firstId = item.id;
    item.title = "second";
    library.saveItem (item);
    EXPECT_EQ (item.id, firstId);
    EXPECT_EQ (RawDatabase (file).countRows ("library"), 1);
    EXPECT_EQ (library.getItemById (firstId).title, "second");

    // The id given for a new item is the one written.
    LibraryItem other;
    // A default-constructed Uuid is a new random one, so it cannot already be in the table.
    const juce::Uuid chosen;
    library.saveItem (other, chosen);
    EXPECT_EQ (other.id, chosen.toString());
    EXPECT_EQ (RawDatabase (file).countRows ("library"), 2);
}

TEST_F (LibraryDatabaseItems, LookupsFindByIdAndChecksumOrGiveNoItem)
{
    auto item = makeFullItem();
    library.saveItem (item);

    EXPECT_EQ (library.getItemByChecksum (item.fileChecksum).id, item.id);
    EXPECT_TRUE (library.getItemByChecksum ("ffffffffffffffffffffffffffffffff").isEmpty());
    EXPECT_TRUE (library.getItemById ("unknown").isEmpty());
    // Values are bound, never part of the statement.
    EXPECT_TRUE (library.getItemById ("x' OR '1'='1").isEmpty());
    EXPECT_TRUE (library.getItemByChecksum ("' OR 1=1 --").isEmpty());
}

TEST_F (LibraryDatabaseItems, DeleteRemovesOnlyThatRowAndAnUnknownIdChangesNothing)
{
    // Both items have the same content, checksum included, and differ only in the ids they get on
    // saving. Deleting one must therefore go by the id alone.
    auto kept = makeFullItem();
    auto removed = makeFullItem();
    library.saveItem (kept);
    library.saveItem (removed);

    LibraryItem unknown;
    // This id has the usual form but belongs to no row. Together with the quoted condition and the
    // item without an id, it makes three deletions that must remove nothing, and the count of 2
    // covers them all.
    unknown.id = "00000000000000000000000000000000";
    library.deleteItem (unknown);
    LibraryItem injection;
    injection.id = "x' OR '1'='1";
    library.deleteItem (injection);
    library.deleteItem (LibraryItem());
    EXPECT_EQ (RawDatabase (file).countRows ("library"), 2);

    library.deleteItem (removed);
    EXPECT_EQ (RawDatabase (file).countRows ("library"), 1);
    EXPECT_TRUE (library.getItemById (removed.id).isEmpty());
    EXPECT_EQ (library.getItemById (kept.id).id, kept.id);
}
} // namespace
