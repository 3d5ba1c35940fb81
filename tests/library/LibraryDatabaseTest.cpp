// Opening, creating, checking and upgrading the song library database on real files.

#include "LibraryTestSupport.h"

#include "library/InternalLibrary.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using velmora::Lirado::InternalLibrary;
using velmora::Lirado::LibraryItem;
using Status = InternalLibrary::Status;
using namespace lirado::test;

// StoredVersionGivesState compares these three texts character for character, so a change of
// wording in the library has to be repeated here.
constexpr const char* missingVersionText = "Library database does not contain version information!";
constexpr const char* tooNewText = "Library database was written with a newer application version.";
constexpr const char* mustBeUpdatedText = "Library database must be updated.";

// Name and declared type of each column. The vectors are compared whole, so the column order
// counts too. The cover column is declared as text although images go into it: SQLite's text
// affinity leaves a blob as a blob.
const std::vector<std::pair<juce::String, juce::String>> expectedItemColumns {
    { "id", "text PRIMARY KEY" }, { "sourceType", "text" }, { "originalURLs", "text" }, { "fileChecksum", "text" },
    { "artist", "text" },         { "album", "text" },      { "title", "text" },        { "cover", "text" },
    { "tempo", "text" },          { "key", "text" },        { "bookmarks", "text" },    { "lastOpened", "text" },
};

const std::vector<std::pair<juce::String, juce::String>> expectedMetadataColumns { { "key", "text PRIMARY KEY" },
                                                                                   { "value", "text" } };

// Reads through a connection of its own, so the result is what has been committed to the file and
// not what an open library believes. No value means there is no such row; a row with empty text
// gives an empty string, and the version cases below rely on that difference.
std::optional<juce::String> readVersion (const juce::File& file)
{
    RawDatabase database (file);
    return database.queryText ("SELECT value FROM Lirado WHERE key = 'databaseVersion';");
}

// Asks the schema table instead of selecting from the item table, so a missing table is an
// ordinary empty result and not a failed statement.
bool hasItemTable (const juce::File& file)
{
    RawDatabase database (file);
    return database.queryText ("SELECT name FROM sqlite_schema WHERE type = 'table' AND name = 'library';").has_value();
}

// An item operation works only on an open library: a save must land and be found again.
bool itemOperationsWork (InternalLibrary& library)
{
    LibraryItem item;
    item.title = "probe";
    library.saveItem (item);
    // A save that was refused shows either as an id that stayed empty or as a lookup without the
    // title; both give false. The probe row is deleted afterwards, so an open library ends up with
    // the rows it had before.
    const bool found = ! item.id.isEmpty() && library.getItemById (item.id).title == "probe";
    library.deleteItem (item);
    return found;
}

TEST (LibraryDatabaseOpen, MissingFileCreatesFolderBothTablesAndVersionOne)
{
    TemporaryFolder folder;
    // Neither "new" nor "nested" exists yet, so the library has to create two folder levels before
    // the engine can create the file.
    const auto file = folder.getChildFile ("new/nested/Lirado.library");

    {
        InternalLibrary library (file);
        EXPECT_EQ (library.getStatus().status, Status::ok) << library.getStatus().message;
        EXPECT_TRUE (library.getStatus().message.isEmpty());
        EXPECT_TRUE (library.isOpen());
        EXPECT_TRUE (library.wasCreated());
        EXPECT_EQ (library.getName(), "internal");
        EXPECT_TRUE (file.existsAsFile());

        // The second connection looks while the library is still open: tables and version row must
        // already be committed then, not just when the library closes.
        RawDatabase database (file);
        EXPECT_EQ (database.getColumns ("library"), expectedItemColumns);
        EXPECT_EQ (database.getColumns ("Lirado"), expectedMetadataColumns);
        EXPECT_EQ (database.queryText ("SELECT value FROM Lirado WHERE key = 'databaseVersion';"), juce::String ("1"));
        EXPECT_EQ (database.countRows ("Lirado"), 1);
        EXPECT_EQ (database.countRows ("library"), 0);
    }

    // The first library ended with the block above, so this is a true second opening of an
    // existing file, and wasCreated has to turn false.
    InternalLibrary reopened (file);
    EXPECT_EQ (reopened.getStatus().status, Status::ok);
    EXPECT_FALSE (reopened.wasCreated());
}

// One stored version and the state it must lead to. A storedVersion without a value stands for a
// missing row, an empty string for a row whose text is empty.
struct VersionCase
{
    const char* name;
    std::optional<juce::String> storedVersion;
    Status expectedStatus;
    const char* expectedMessage;
};

class LibraryDatabaseVersion : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P (LibraryDatabaseVersion, StoredVersionGivesState)
{
    const auto& testCase = GetParam();
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Lirado.library");
    writeVersionFixture (file, testCase.storedVersion);

    InternalLibrary library (file);
    const auto status = library.getStatus();
    EXPECT_EQ (status.status, testCase.expectedStatus) << toString (status.status) << ": " << status.message;
    EXPECT_EQ (status.message, juce::String (testCase.expectedMessage));
    EXPECT_FALSE (library.wasCreated());

    // A library waiting for its upgrade keeps its connection, because update() is called later on
    // the same object. In the other refused states no handle to the file may remain.
    const bool connectionExpected = testCase.expectedStatus == Status::ok || testCase.expectedStatus == Status::mustBeUpdated;
    EXPECT_EQ (countOpenHandles (file) > 0, connectionExpected);

    if (testCase.expectedStatus != Status::ok)
    {
        EXPECT_FALSE (itemOperationsWork (library));
    }
    // Nothing of a file the library refuses is changed.
    EXPECT_EQ (readVersion (file), testCase.storedVersion);
}

// Versions count as numbers only if they consist of digits: "01" equals 1, while "1a", " 1" and
// "-1" are treated like no version at all. The twenty nines exceed even a 64-bit integer and must
// still come out as too new instead of wrapping round to a small number. The names become part of
// the test names, where GoogleTest accepts no spaces or dashes.
INSTANTIATE_TEST_SUITE_P (
    Fixtures, LibraryDatabaseVersion,
    ::testing::Values (VersionCase { "zero", juce::String ("0"), Status::mustBeUpdated, mustBeUpdatedText },
                       VersionCase { "one", juce::String ("1"), Status::ok, "" },
                       VersionCase { "leadingZero", juce::String ("01"), Status::ok, "" },
                       VersionCase { "two", juce::String ("2"), Status::tooNew, tooNewText },
                       VersionCase { "beyondInt", juce::String ("99999999999999999999"), Status::tooNew, tooNewText },
                       VersionCase { "missingRow", std::nullopt, Status::missingVersion, missingVersionText },
                       VersionCase { "empty", juce::String(), Status::missingVersion, missingVersionText },
                       VersionCase { "trailingLetter", juce::String ("1a"), Status::missingVersion, missingVersionText },
                       VersionCase { "space", juce::String (" 1"), Status::missingVersion, missingVersionText },
                       VersionCase { "negative", juce::String ("-1"), Status::missingVersion, missingVersionText }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (LibraryDatabaseOpen, DatabaseWithoutKeyValueTableHasNoVersion)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Lirado.library");
    {
        // A sound database that belongs to something else. The connection ends with this block, so
        // the handle count at the end of the test sees nothing but what the library left open.
        RawDatabase database (file);
        ASSERT_EQ (database.execute ("CREATE TABLE other (x text);"), SQLITE_OK);
    }

    InternalLibrary library (file);
    EXPECT_EQ (library.getStatus().status, Status::missingVersion);
    EXPECT_EQ (countOpenHandles (file), 0);
}

// Zero bytes means a file that exists but is empty, which is a different case from the missing
// file that the library creates itself.
struct DamagedFileCase
{
    const char* name;
    int numRandomBytes; // -1: a valid library whose header is overwritten
};

class LibraryDatabaseDamagedFile : public ::testing::TestWithParam<DamagedFileCase>
{
};

TEST_P (LibraryDatabaseDamagedFile, GivesMissingVersionAndIsLeftAlone)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Lirado.library");

    if (GetParam().numRandomBytes >= 0)
    {
        // The seed is fixed and the standard defines the generator's sequence, so a failing run
        // can be repeated with the same bytes.
        std::mt19937 random (4711u);
        juce::MemoryBlock bytes (static_cast<size_t> (GetParam().numRandomBytes));
        for (size_t i = 0; i < bytes.getSize(); ++i)
            bytes[i] = static_cast<char> (random() & 0xff);
        // The empty case needs create(), because replaceWithData deletes the file when it gets
        // zero bytes, and a missing file would be set up as a new library.
        ASSERT_TRUE (bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData (bytes.getData(), bytes.getSize()));
    }
    else
    {
        {
            // The inner block closes the library before its file is read and replaced below;
            // otherwise the bytes would change underneath an open connection.
            InternalLibrary library (file);
            ASSERT_TRUE (library.isOpen());
        }
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        // An SQLite file starts with a 16-byte identification string. Exactly these 16 bytes are
        // replaced (the text has 17 characters, so its last letter is dropped) and the rest stays
        // a valid library.
        bytes.copyFrom ("this is no header", 0, 16);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // Comparing the whole content also covers the empty file: SQLite accepts a file of zero length
    // as an empty database, so a library that simply went on would write its tables into it.
    juce::MemoryBlock before;
    file.loadFileAsData (before);

    InternalLibrary library (file);
    EXPECT_EQ (library.getStatus().status, Status::missingVersion) << library.getStatus().message;
    EXPECT_FALSE (library.isOpen());
    EXPECT_FALSE (library.wasCreated());
    EXPECT_EQ (countOpenHandles (file), 0);

    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_TRUE (haveSameBytes (after, before));
}

INSTANTIATE_TEST_SUITE_P (Files, LibraryDatabaseDamagedFile,
                          ::testing::Values (DamagedFileCase { "empty", 0 }, DamagedFileCase { "random100", 100 },
                                             DamagedFileCase { "random4096", 4096 },
                                             DamagedFileCase { "overwrittenHeader", -1 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (LibraryDatabaseOpen, ExclusiveLockOfAnotherConnectionIsAFileInUseNotADamagedFile)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Lirado.library");
    {
        InternalLibrary library (file);
        ASSERT_TRUE (library.isOpen());
    }

    {
        // BEGIN EXCLUSIVE takes the lock at once instead of at the first write, so the library
        // cannot even read the version. The locker is declared first and therefore outlives the
        // library opened below, which meets the lock during its whole life.
        RawDatabase locker (file);
        ASSERT_EQ (locker.execute ("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;"), SQLITE_OK);

        InternalLibrary library (file);
        const auto status = library.getStatus();
        EXPECT_EQ (status.status, Status::inUse) << toString (status.status);
        EXPECT_EQ (status.message, "database is locked");
        EXPECT_FALSE (library.isOpen());
    }

    // Once the lock is gone the same file opens normally: nothing was lost.
    InternalLibrary library (file);
    EXPECT_EQ (library.getStatus().status, Status::ok);
}

TEST (LibraryDatabaseOpen, FolderThatCannotBeCreatedIsAnError)
{
    TemporaryFolder folder;
    // A regular file in place of the parent folder makes creating the folder fail for every user,
    // the superuser included, so no change of permissions is needed here.
    const auto blocker = folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file where the folder should be"));

    InternalLibrary library (blocker.getChildFile ("Lirado.library"));
    EXPECT_EQ (library.getStatus().status, Status::error);
    EXPECT_TRUE (library.getStatus().message.isNotEmpty());
}

// The engine opens a file it may not write for reading only; that is reported at once.
TEST (LibraryDatabaseOpen, FileThatCanOnlyBeReadIsAnError)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Lirado.library");
    {
        InternalLibrary library (file);
        ASSERT_TRUE (library.isOpen());
    }
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0444), 0);
    // The child below runs as another user and needs search permission on the folder to reach the
    // file; without it, opening would fail for a different reason than the missing write
    // permission.
    ASSERT_EQ (chmod (folder.get().getFullPathName().toRawUTF8(), 0755), 0);

    // Returns a bool instead of using expectations, because a failed expectation inside the forked
    // child would never reach the parent's test result. Status and message must both match, so
    // another error does not pass.
    auto openAndReport = [&file]
    {
        InternalLibrary library (file);
        const auto status = library.getStatus();
        return status.status == Status::error && status.message == "attempt to write a readonly database";
    };

    if (geteuid() != 0)
    {
        EXPECT_TRUE (openAndReport());
        return;
    }

    // The superuser may write any file: the check runs in a child that has given that up.
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // The group has to go first: once setuid has given up the superuser's rights, setgid would
        // be refused. If either call fails, the child reports failure and does not test with too
        // many rights.
        const bool reported = setgid (65534) == 0 && setuid (65534) == 0 && openAndReport();
        // _exit leaves without running destructors or exit handlers, so the child neither deletes
        // the folder the parent still uses nor runs the rest of the test program a second time.
        _exit (reported ? 0 : 1);
    }
    int childStatus = 0;
    ASSERT_EQ (waitpid (child, &childStatus, 0), child);
    // Both parts are needed: a child ended by a signal has no exit code to judge, and must count
    // as a failure.
    EXPECT_TRUE (WIFEXITED (childStatus) && WEXITSTATUS (childStatus) == 0);
}

TEST (LibraryDatabaseOpen, EmptyFileClosesTheLibrary)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Lirado.library");
    InternalLibrary library (file);
    ASSERT_TRUE (library.isOpen());

    // A default-constructed File stands for no database. The library then has to drop its
    // connection and end in the closed state, which is not an error and has no message.
    library.setFile ({});
    EXPECT_EQ (library.getStatus().status, Status::closed);
    EXPECT_TRUE (library.getStatus().message.isEmpty());
    EXPECT_EQ (library.getFile(), juce::File());
    EXPECT_EQ (countOpenHandles (file), 0);
    EXPECT_FALSE (itemOperationsWork (library));

    InternalLibrary neverOpened ({});
    EXPECT_EQ (neverOpened.getStatus().status, Status::closed);
}

TEST (LibraryDatabaseOpen, SetFileOpensTheNewFileAndClosesThePrevious)
{
    TemporaryFolder folder;
    const auto first = folder.getChildFile ("first/Lirado.library");
    const auto second = folder.getChildFile ("second/Lirado.library");

    InternalLibrary library (first);
    LibraryItem item;
    item.title = "only in the first";
    library.saveItem (item);

    // The item saved above must not show up in the second library, and must be found again after
    // switching back. wasCreated follows the latest opening: true for the new second file, false
    // for the first one when it is opened again.
    library.setFile (second);
    EXPECT_TRUE (library.isOpen());
    EXPECT_TRUE (library.wasCreated());
    EXPECT_EQ (library.getFile(), second);
    EXPECT_EQ (countOpenHandles (first), 0);
    EXPECT_TRUE (library.getItemById (item.id).isEmpty());

    library.setFile (first);
    EXPECT_FALSE (library.wasCreated());
    EXPECT_EQ (library.getItemById (item.id).title, "only in the first");
}

TEST (LibraryDatabaseUpgrade, VersionZeroIsUpgradedToOne)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Lirado.library");
    writeVersionFixture (file, juce::String ("0"));

    InternalLibrary library (file);
    // Opening alone does not upgrade. The library stays in this state and refuses item operations
    // until update() is called.
    ASSERT_EQ (library.getStatus().status, Status::mustBeUpdated);
    EXPECT_FALSE (itemOperationsWork (library));

    EXPECT_TRUE (library.update());
    EXPECT_EQ (library.getStatus().status, Status::ok);
    EXPECT_TRUE (library.getStatus().message.isEmpty());
    EXPECT_EQ (readVersion (file), juce::String ("1"));
    EXPECT_EQ (RawDatabase (file).getColumns ("library"), expectedItemColumns);
    EXPECT_TRUE (itemOperationsWork (library));

    // A library that is up to date needs nothing more.
    EXPECT_TRUE (library.update());
}

TEST (LibraryDatabaseUpgrade, FailedVersionWriteLeavesADatabaseTheNextUpdateCompletes)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Lirado.library");
    writeVersionFixture (file, juce::String ("0"));
    {
        // The version write of the upgrade fails after the item table was created.
        RawDatabase database (file);
        // The trigger fires on an UPDATE of the Lirado table, so reading the version still works
        // and the library opens as usual. RAISE(ABORT) undoes just the failing statement and
        // leaves the transaction open; undoing the earlier steps is left to the upgrade itself.
        ASSERT_EQ (database.execute ("CREATE TRIGGER injectedFailure BEFORE UPDATE ON Lirado "
                                     "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;"),
                   SQLITE_OK);
    }

    {
        InternalLibrary library (file);
        ASSERT_EQ (library.getStatus().status, Status::mustBeUpdated);
        EXPECT_FALSE (library.update());
        EXPECT_EQ (library.getStatus().status, Status::updateFailed);
        EXPECT_EQ (library.getStatus().message, "Internal error");
        EXPECT_FALSE (itemOperationsWork (library));
    }
    EXPECT_EQ (readVersion (file), juce::String ("0"));
    // Version 0 together with a missing item table shows that the upgrade is all or nothing. A
    // table left behind would mean that its creation had been committed separately from the
    // version.
    EXPECT_FALSE (hasItemTable (file));

    ASSERT_EQ (RawDatabase (file).execute ("DROP TRIGGER injectedFailure;"), SQLITE_OK);
    InternalLibrary library (file);
    ASSERT_EQ (library.getStatus().status, Status::mustBeUpdated);
    EXPECT_TRUE (library.update());
    EXPECT_EQ (readVersion (file), juce::String ("1"));
    EXPECT_TRUE (itemOperationsWork (library));
}

// Registered on every connection the child opens: ends the child in the middle of the version write.
void killSelf (sqlite3_context*, int, sqlite3_value**)
{
    // SIGKILL cannot be caught, so no destructor, rollback or exit handler runs and the database
    // files stay as they are at that moment.
    raise (SIGKILL);
}

int registerKillFunction (sqlite3* database, const char**, const sqlite3_api_routines*)
{
    // SQL functions belong to a single connection, so each new one needs this call. The 0 is the
    // number of arguments and has to match killSelf() in the trigger. The result is passed on,
    // because SQLite takes an error here as a failure to open.
    return sqlite3_create_function (database, "killSelf", 0, SQLITE_UTF8, nullptr, killSelf, nullptr, nullptr);
}

TEST (LibraryDatabaseUpgrade, ChildKilledDuringTheUpgradeLeavesADatabaseTheNextUpdateCompletes)
{
    TemporaryFolder folder;
    const auto file = folder.getChildFile ("Lirado.library");
    // The trigger can be created although this process does not know killSelf: SQLite looks the
    // function up when a statement that fires the trigger is prepared.
    writeVersionFixture (file, juce::String ("0"));
    ASSERT_EQ (RawDatabase (file).execute ("CREATE TRIGGER killDuringUpgrade BEFORE UPDATE ON Lirado BEGIN SELECT killSelf(); END;"),
               SQLITE_OK);

    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // Registered after the fork, so the parent's connections stay unaffected. The cast is
        // needed because SQLite declares the parameter as a function without arguments, yet calls
        // it with the three that registerKillFunction takes.
        sqlite3_auto_extension (reinterpret_cast<void (*)()> (registerKillFunction));
        InternalLibrary library (file);
        const bool updated = library.update();
        // Reached only if the version write did not kill the child. The parent then sees a normal
        // exit, whatever the code, and stops at the WIFSIGNALED check.
        _exit (updated ? 0 : 1);
    }
    int childStatus = 0;
    ASSERT_EQ (waitpid (child, &childStatus, 0), child);
    ASSERT_TRUE (WIFSIGNALED (childStatus)) << "the child was not killed during the upgrade";
    EXPECT_EQ (WTERMSIG (childStatus), SIGKILL);

    // The child left a hot journal; the next connection rolls it back.
    ASSERT_EQ (RawDatabase (file).execute ("DROP TRIGGER killDuringUpgrade;"), SQLITE_OK);
    // The trigger had to be dropped first, since the parent has no killSelf and its own upgrade
    // would fail on it. Version 0 shows that the interrupted transaction left no trace.
    EXPECT_EQ (readVersion (file), juce::String ("0"));

    InternalLibrary library (file);
    ASSERT_EQ (library.getStatus().status, Status::mustBeUpdated);
    EXPECT_TRUE (library.update());
    EXPECT_EQ (readVersion (file), juce::String ("1"));
    EXPECT_TRUE (itemOperationsWork (library));
}
} // namespace
