// The library controller on real library folders in a temporary home: opening in each state of the
// database, saving the open song (row, cover, document, audio copy), deleting items.
#include "ControllerTestSupport.h"

#include "MessagePump.h"
#include "MountedDisk.h"
#include "OrdinaryUser.h"
#include "PoolHold.h"
#include "controllers/LibraryController.h"
#include "kit/EnglishTranslations.h"
#include "library/LocalAudioFormatReaderFactory.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/MusicTheoryStoredForms.h"
#include "model/Settings.h"
#include "UniqueTemporaryFolder.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using lirado::test::PoolHold;
using velmora::Lirado::LibraryController;
using velmora::Lirado::LibraryItem;
using velmora::Lirado::LocalAudioFormatReaderFactory;
namespace Model = velmora::Lirado::Model;

namespace
{
void runSql (const juce::File& database, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ (sqlite3_open (database.getFullPathName().toRawUTF8(), &db), SQLITE_OK);
    EXPECT_EQ (sqlite3_exec (db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close (db);
}

void writeWav (const juce::File& file, float frequency)
{
    juce::AudioBuffer<float> buffer (1, 4410);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.3f * std::sin (0.01f * frequency * (float) i));

    file.deleteFile();
    auto out = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.release(), 44100, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** The title in the row `id` of the library database, read by SQLite itself; empty without a row.
    Opened for writing, as the next start opens it: a transaction that a kill cut short is rolled
    back from its journal first. */
juce::String readRowTitle (const juce::File& database, const juce::String& id)
{
    juce::String title;
    sqlite3* db = nullptr;

    if (sqlite3_open_v2 (database.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;

        if (sqlite3_prepare_v2 (db, "SELECT title FROM library WHERE id IS ?1;", -1, &statement, nullptr) == SQLITE_OK)
        {
            sqlite3_bind_text (statement, 1, id.toRawUTF8(), -1, SQLITE_TRANSIENT);

            if (sqlite3_step (statement) == SQLITE_ROW)
                title = juce::String::fromUTF8 ((const char*) sqlite3_column_text (statement, 0));

            sqlite3_finalize (statement);
        }
    }

    sqlite3_close (db);
    return title;
}

juce::MemoryBlock makeCoverPng (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics (image).fillAll (juce::Colours::orange);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

class LibraryControllerTest : public ::testing::Test
{
protected:
    LibraryControllerTest()
    {
        velmora::Lirado::installEnglishTranslations();
        // A child run (below) works in the home its parent gives it.
        childHome = juce::SystemStats::getEnvironmentVariable ("LIRADO_CHILD_HOME", {});
        home = childHome.isNotEmpty() ? juce::File (childHome)
                                      : lirado::test::createUniqueTemporaryFolder ("lirado-library");
        home.createDirectory();
        previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        libraryFolder = home.getChildFile ("Library");
        host.model.getSettings().libraryDirectory = libraryFolder;
        host.model.getSettings().storeOriginalAudioFileInLibrary = true;
        song = home.getChildFile ("songs/Song.wav");
        song.getParentDirectory().createDirectory();
        writeWav (song, 440.0f);
    }

    ~LibraryControllerTest() override
    {
        controller.reset();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);

        if (childHome.isEmpty())
            home.deleteRecursively();
    }

    LibraryController& makeController()
    {
        libraryFolder.createDirectory();
        controller = std::make_unique<LibraryController> (host);
        return *controller;
    }

    /** Puts `file` into the document as an opened song with tempo 120, key C major and two bookmarks. */
    void openSong (const juce::File& file)
    {
        auto& doc = host.model.getFile();
        doc.clear();
        doc.setReaderFactory (std::make_unique<LocalAudioFormatReaderFactory> (host.formats, juce::URL (file), home.getChildFile ("work")));
        doc.metadata.trackName = "Title";
        doc.metadata.artist = "Artist";
        doc.metadata.album = "Album";
        doc.metadata.coverArt = makeCoverPng (300, 200);
        doc.analysis.tempo = Model::Tempo (120.0);
        doc.analysis.key = velmora::MusicTheory::Key (velmora::MusicTheory::PitchClass::C, velmora::MusicTheory::KeyType::major);
        doc.bookmarks.addBookmark (juce::RelativeTime (1.0), juce::RelativeTime (2.0), "Intro");
        doc.bookmarks.addBookmark (juce::RelativeTime (5.0), juce::RelativeTime (2.0), "Solo");
        doc.setLoadState (Model::File::State::opened);
    }

    /** Saves the open song and waits until the library's writer has written it. */
    static bool saveAndWait (LibraryController& library)
    {
        return library.saveCurrentProject() && library.waitForPendingWrites (10000);
    }

    /** Opens `gate` when it goes, waits until the writer is idle and takes its fault injection away.
        A fault injection that holds the writer on events and flags of the test body borrows them:
        declared right after them, this ends the writer's use of them before they go, also when an
        assertion ends the body early (the writer would otherwise wait out its timeout on a dead
        event, in the fixture's teardown). */
    class WriterGateRelease
    {
    public:
        WriterGateRelease (LibraryControllerTest& testToEnd, juce::WaitableEvent& gateToOpen) : test (testToEnd), gate (gateToOpen) {}

        ~WriterGateRelease()
        {
            gate.signal();

            // A test may have let the controller go already, as the quit does.
            if (test.controller != nullptr)
            {
                test.controller->waitForPendingWrites (10000);
                test.controller->getWriter().setFaultInjection ({});
            }
        }

    private:
        LibraryControllerTest& test;
        juce::WaitableEvent& gate;
    };

    int countRows()
    {
        int rows = 0;
        bool done = false;
        controller->getLibrary().search ({}, {}, [&rows] (LibraryItem) { ++rows; }, [&done] { done = true; });
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&done] { return done; }));
        return rows;
    }

    juce::File home, libraryFolder, song;
    juce::String previousHome, childHome;
    controllers_test::FakeHost host;
    std::unique_ptr<LibraryController> controller;
};
} // namespace

TEST_F (LibraryControllerTest, FirstStartCreatesTheLibrarySilently)
{
    auto& library = makeController();
    std::optional<bool> opened;
    library.openLibrary ([&] (bool ok) { opened = ok; });

    ASSERT_TRUE (opened.has_value());
    EXPECT_TRUE (*opened);
    EXPECT_TRUE (library.wasLibraryCreated());
    EXPECT_TRUE (host.boxes.empty());
    EXPECT_TRUE (libraryFolder.getChildFile ("Lirado.library").existsAsFile());
}

TEST_F (LibraryControllerTest, OpeningReportsEachDatabaseState)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> prepare;
        const char* expectedKey;
    };

    const Case cases[] = {
        { "newer version", [] (const juce::File& db)
          { runSql (db, "CREATE TABLE Lirado (key text PRIMARY KEY, value text); INSERT INTO Lirado VALUES ('databaseVersion', '2');"); },
          "errorLibraryTooNew" },
        { "not a database", [] (const juce::File& db) { db.replaceWithText ("this is not a database file, just some text"); },
          nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        controller.reset();
        libraryFolder.deleteRecursively();
        libraryFolder.createDirectory();
        c.prepare (libraryFolder.getChildFile ("Lirado.library"));
        host.boxes.clear();

        std::optional<bool> opened;
        makeController().openLibrary ([&] (bool ok) { opened = ok; });
        ASSERT_TRUE (opened.has_value());
        EXPECT_FALSE (*opened);
        ASSERT_FALSE (host.boxes.empty());

        if (c.expectedKey != nullptr)
        {
            EXPECT_EQ (host.boxes.front().message, juce::translate (c.expectedKey));
        }
    }
}

TEST_F (LibraryControllerTest, ALibraryHeldByAnotherProgramIsReportedInUseAndOpensOnceLetGo)
{
    const auto database = libraryFolder.getChildFile ("Lirado.library");
    makeController().openLibrary ([] (bool) {});
    controller.reset();
    ASSERT_TRUE (database.existsAsFile());

    sqlite3* other = nullptr;
    ASSERT_EQ (sqlite3_open (database.getFullPathName().toRawUTF8(), &other), SQLITE_OK);
    ASSERT_EQ (sqlite3_exec (other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);

    host.boxes.clear();
    std::optional<bool> opened;
    makeController().openLibrary ([&] (bool ok) { opened = ok; });
    EXPECT_EQ (opened, std::optional<bool> (false));
    ASSERT_EQ (host.boxes.size(), 1u);
    EXPECT_EQ (host.boxes[0].kind, "error");
    EXPECT_EQ (host.boxes[0].message, juce::translate ("errorLibraryInUse").replace ("%", libraryFolder.getFullPathName()));

    // Let go: the same library opens, nothing lost, nothing reported.
    sqlite3_exec (other, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close (other);
    controller.reset();
    host.boxes.clear();
    opened.reset();
    makeController().openLibrary ([&] (bool ok) { opened = ok; });
    EXPECT_EQ (opened, std::optional<bool> (true));
    EXPECT_TRUE (host.boxes.empty());
}

TEST_F (LibraryControllerTest, MissingLibraryFolderIsReportedNotCreated)
{
    libraryFolder = home.getChildFile ("unplugged/Library");
    host.model.getSettings().libraryDirectory = libraryFolder;
    controller = std::make_unique<LibraryController> (host);

    std::optional<bool> opened;
    controller->openLibrary ([&] (bool ok) { opened = ok; });
    EXPECT_EQ (opened, std::optional<bool> (false));
    ASSERT_EQ (host.boxes.size(), 1u);
    EXPECT_EQ (host.boxes[0].kind, "error");
    EXPECT_TRUE (host.boxes[0].message.contains (libraryFolder.getFullPathName()));
    EXPECT_FALSE (libraryFolder.exists());
}

TEST_F (LibraryControllerTest, CorruptLibraryCancelKeepsEverythingOkSetsTheDatabaseAside)
{
    for (const bool ok : { false, true })
    {
        SCOPED_TRACE (ok ? "Ok" : "Cancel");
        controller.reset();
        libraryFolder.deleteRecursively();
        libraryFolder.createDirectory();
        const auto db = libraryFolder.getChildFile ("Lirado.library");
        runSql (db, "CREATE TABLE other (x);");
        const auto kept = libraryFolder.getChildFile ("data/0123456789abcdef0123456789abcdef/project.vvt");
        kept.getParentDirectory().createDirectory();
        kept.replaceWithText ("document");
        libraryFolder.getChildFile ("notes.txt").replaceWithText ("the user's own file");
        host.boxes.clear();
        host.answers = { ok };
        host.model.getSettings().lastOpenedProjectLibraryId = "0123456789abcdef0123456789abcdef";

        std::optional<bool> opened;
        int demoProjectLoads = 0;
        auto& library = makeController();
        library.setDemoProjectLoader ([&demoProjectLoads] { ++demoProjectLoads; });
        library.openLibrary ([&] (bool isOpen) { opened = isOpen; });
        EXPECT_EQ (opened, std::optional<bool> (false));
        ASSERT_FALSE (host.boxes.empty());
        EXPECT_EQ (host.boxes[0].title, juce::translate ("errorLibraryIsCorruptTitle"));

        EXPECT_TRUE (kept.existsAsFile());
        EXPECT_TRUE (libraryFolder.getChildFile ("notes.txt").existsAsFile());
        const auto aside = libraryFolder.findChildFiles (juce::File::findFiles, false, "Lirado.library.corrupt-*");

        if (ok)
        {
            EXPECT_TRUE (controller->isLibraryOpen());
            EXPECT_EQ (aside.size(), 1);
            EXPECT_TRUE (host.model.getSettings().lastOpenedProjectLibraryId.get().isEmpty());
            // The kept folder is offered back; "Not now" leaves the library empty.
            EXPECT_TRUE (host.boxes.back().message.startsWith (juce::translate ("msgLibraryWasDeleted"))) << host.boxes.back().message;
            EXPECT_TRUE (host.boxes.back().message.contains (aside.getFirst().getFullPathName())) << host.boxes.back().message;
            EXPECT_EQ (controller->getLibrary().getItemById ("0123456789abcdef0123456789abcdef").id, juce::String());
            EXPECT_EQ (demoProjectLoads, 1) << "the new library gets the demo project";
        }
        else
        {
            EXPECT_FALSE (controller->isLibraryOpen());
            EXPECT_TRUE (aside.isEmpty());
            EXPECT_EQ (host.boxes.size(), 1u);
            EXPECT_EQ (demoProjectLoads, 0);
        }
    }
}

TEST_F (LibraryControllerTest, ADeletedLibraryIsRebuiltFromItsSongFoldersAndADamagedDocumentIsReported)
{
    // Three saved songs, each with its own title and audio.
    auto& library = makeController();
    std::vector<LibraryItem> saved;

    for (int i = 0; i < 3; ++i)
    {
        const auto file = home.getChildFile ("songs/Rebuilt" + juce::String (i) + ".wav");
        writeWav (file, 220.0f * (float) (i + 1));
        openSong (file);
        host.model.getFile().metadata.trackName = "Song " + juce::String (i + 1);
        ASSERT_TRUE (saveAndWait (library));
        saved.push_back (library.getItem (host.model.getFile().libraryId.get()));
        ASSERT_EQ (saved.back().title, "Song " + juce::String (i + 1));
    }

    host.model.getFile().clear();

    // The third song's document loses its second half; then the database is damaged.
    const auto damaged = library.getProjectDocumentFile (saved[2]);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (damaged.loadFileAsData (bytes));
    ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize() / 2));
    controller.reset();
    const auto db = libraryFolder.getChildFile ("Lirado.library");
    ASSERT_TRUE (db.deleteFile());
    runSql (db, "CREATE TABLE other (x);");

    // "Delete library", then "Rebuild list".
    host.boxes.clear();
    host.answers = { true, true };
    int demoProjectLoads = 0;
    std::optional<LibraryController::RebuildOutcome> outcome;
    auto& replaced = makeController();
    replaced.setDemoProjectLoader ([&demoProjectLoads] { ++demoProjectLoads; });
    replaced.openLibrary ([] (bool) {});
    ASSERT_EQ (host.boxes.size(), 2u);
    EXPECT_EQ (host.boxes[1].kind, "question");
    EXPECT_TRUE (host.boxes[1].message.contains ("The folders of 3 songs were not deleted")) << host.boxes[1].message;
    EXPECT_TRUE (host.boxes[1].message.contains (libraryFolder.getChildFile ("data").getFullPathName())) << host.boxes[1].message;
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return host.boxes.size() == 3; }, 10000));

    // Two songs are back with what their rows held; the damaged one is named and left as it was.
    const auto& told = host.boxes[2];
    EXPECT_EQ (told.title, "Rebuild list");
    EXPECT_TRUE (told.message.startsWith ("2 songs were put back into the song list from their folders.")) << told.message;
    EXPECT_TRUE (told.message.contains ("1 song folders could not be read")) << told.message;
    EXPECT_TRUE (told.message.contains (damaged.getParentDirectory().getFullPathName())) << told.message;
    EXPECT_EQ (host.progressTexts.front(), "Rebuilding the song list: 0 / 3 song folders read");
    EXPECT_EQ (host.progressTexts.back(), "Rebuilding the song list: 3 / 3 song folders read");

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (saved[(size_t) i].title);
        const auto& before = saved[(size_t) i];
        const auto row = replaced.getLibrary().getItemById (before.id);
        EXPECT_EQ (row.title, before.title);
        EXPECT_EQ (row.artist, before.artist);
        EXPECT_EQ (row.album, before.album);
        EXPECT_EQ (row.tempo, before.tempo);
        EXPECT_EQ (row.key, before.key);
        EXPECT_EQ (row.bookmarks, before.bookmarks);
        EXPECT_EQ (row.fileChecksum, before.fileChecksum) << "the song's file is known again by its contents";
        const auto cover = juce::ImageFileFormat::loadFrom (row.cover.getData(), row.cover.getSize());
        EXPECT_EQ (cover.getBounds(), juce::Rectangle<int> (150, 150));
        EXPECT_EQ (cover.getPixelAt (75, 75).getARGB(), juce::Colours::orange.getARGB());
        EXPECT_NE (row.lastOpened.toMilliseconds(), 0);
        EXPECT_EQ (replaced.getItemByChecksum (before.fileChecksum).id, before.id);
    }

    EXPECT_TRUE (replaced.getLibrary().getItemById (saved[2].id).isEmpty());
    EXPECT_EQ (damaged.getSize(), (juce::int64) bytes.getSize() / 2);
    EXPECT_EQ (demoProjectLoads, 0) << "the library is not a new one";
}

TEST_F (LibraryControllerTest, SaveFillsTheRowTheCoverAndTheDocument)
{
    auto& library = makeController();
    openSong (song);

    ASSERT_TRUE (saveAndWait (library));
    const auto id = host.model.getFile().libraryId.get();
    ASSERT_TRUE (LibraryController::isValidItemId (id)) << id;
    // The written save reaches the message thread next, and makes the song the one the next start opens.
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return host.model.getSettings().lastOpenedProjectLibraryId.get() == id; }))
        << host.model.getSettings().lastOpenedProjectLibraryId.get();

    const auto item = library.getItem (id);
    EXPECT_EQ (item.title, "Title");
    EXPECT_EQ (item.artist, "Artist");
    EXPECT_EQ (item.album, "Album");
    EXPECT_EQ (item.tempo, "120.0");
    EXPECT_EQ (item.key, "C|maj");
    EXPECT_EQ (item.bookmarks, (juce::StringArray { "Intro", "Solo" }));
    EXPECT_EQ (item.originalURLs, juce::StringArray { juce::URL (song).toString (true) });
    EXPECT_EQ (item.sourceType, LibraryItem::localFile);
    EXPECT_EQ (item.fileChecksum, velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (song));

    const auto cover = juce::ImageFileFormat::loadFrom (item.cover.getData(), item.cover.getSize());
    ASSERT_TRUE (cover.isValid());
    EXPECT_EQ (cover.getWidth(), 150);
    EXPECT_EQ (cover.getHeight(), 150);
    EXPECT_NE (juce::PNGImageFormat().canUnderstand (*std::make_unique<juce::MemoryInputStream> (item.cover, false)), false);

    juce::FileInputStream in (library.getProjectDocumentFile (item));
    ASSERT_TRUE (in.openedOk());
    EXPECT_EQ (Model::File::readFromStream (in).status, 0);

    const auto copy = library.getStoredAudioFile (item);
    EXPECT_EQ (copy.getFileName(), "audio.wav");
    EXPECT_EQ (copy.loadFileAsString(), song.loadFileAsString());

    // The second save keeps the cover and the audio copy.
    host.model.getFile().metadata.coverArt = makeCoverPng (20, 90);
    const auto copyTime = copy.getLastModificationTime();
    ASSERT_TRUE (saveAndWait (library));
    EXPECT_EQ (library.getItem (id).cover, item.cover);
    EXPECT_EQ (copy.getLastModificationTime(), copyTime);
    EXPECT_EQ (countRows(), 1);

    // The same audio opened afresh (no library id yet) finds its item by checksum.
    openSong (song);
    ASSERT_TRUE (host.model.getFile().libraryId.get().isEmpty());
    ASSERT_TRUE (saveAndWait (library));
    EXPECT_EQ (host.model.getFile().libraryId.get(), id);
    EXPECT_EQ (countRows(), 1);
    EXPECT_EQ (library.getItemForFile (juce::URL (song)).id, id);
    EXPECT_TRUE (library.getItemForFile (juce::URL ("http://127.0.0.1:9/x.wav")).isEmpty());

    // No temporary file is left beside the documents.
    EXPECT_TRUE (library.getItemFolder (item).findChildFiles (juce::File::findFiles, false, ".*").isEmpty());
}

TEST_F (LibraryControllerTest, UnreadableAudioGetsAnItemOfItsOwn)
{
    auto& library = makeController();
    const auto folderSong = home.getChildFile ("songs/folder.wav");
    folderSong.createDirectory();
    const auto other = home.getChildFile ("songs/other.wav");
    other.createDirectory();

    openSong (folderSong);
    ASSERT_TRUE (saveAndWait (library));
    const auto first = host.model.getFile().libraryId.get();
    openSong (other);
    ASSERT_TRUE (saveAndWait (library));

    EXPECT_NE (host.model.getFile().libraryId.get(), first);
    EXPECT_TRUE (library.getItem (first).fileChecksum.isEmpty());
    EXPECT_EQ (countRows(), 2);
}

TEST_F (LibraryControllerTest, AutoSaveRefreshesRowWorkCopyAndDocument)
{
    auto& library = makeController();
    openSong (song);
    ASSERT_TRUE (saveAndWait (library));
    const auto id = host.model.getFile().libraryId.get();

    host.model.getFile().bookmarks.addBookmark (juce::RelativeTime (9.0), juce::RelativeTime (1.0), "Outro");
    ASSERT_TRUE (library.getAutoSaveManager().isCounting());
    library.getAutoSaveManager().timerCallback();
    ASSERT_TRUE (library.waitForPendingWrites (10000));

    EXPECT_EQ (library.getItem (id).bookmarks, (juce::StringArray { "Intro", "Solo", "Outro" }));

    for (const auto& document : { Model::Settings::getTempDirectory().getChildFile ("project.vvt"),
                                  library.getProjectDocumentFile (library.getItem (id)) })
    {
        SCOPED_TRACE (document.getFullPathName());
        juce::FileInputStream in (document);
        ASSERT_TRUE (in.openedOk());
        auto read = Model::File::readFromStream (in);
        ASSERT_EQ (read.status, 0);
        EXPECT_EQ (read.tree.getChildWithName ("BOOKMARKS").getNumChildren(), 3) << read.tree.toXmlString();
    }
}

TEST_F (LibraryControllerTest, ASaveOfTheWholeDocumentEndsTheAutoSaveCountdown)
{
    auto& library = makeController();
    auto& countdown = library.getAutoSaveManager();
    auto& doc = host.model.getFile();
    openSong (song);

    // The program sets these as the song finishes opening, before its first save.
    doc.engineState.tempo = Model::Tempo (120.0);
    doc.viewState.loopViewContent = Model::ViewState::LoopViewContent::waveform;
    ASSERT_TRUE (countdown.isCounting());

    // Left running, the countdown would write the document again with no change since, or write
    // whichever song is open by then.
    ASSERT_TRUE (saveAndWait (library));
    EXPECT_FALSE (countdown.isCounting());

    doc.bookmarks.addBookmark (juce::RelativeTime (9.0), juce::RelativeTime (1.0), "Outro");
    EXPECT_TRUE (countdown.isCounting()) << "an edit after the save counts down again";
}

TEST_F (LibraryControllerTest, DeletingTheOpenSongClosesItFirstAndBadIdsDeleteNothing)
{
    auto& library = makeController();
    openSong (song);
    ASSERT_TRUE (saveAndWait (library));
    const auto item = library.getItem (host.model.getFile().libraryId.get());
    const auto folder = library.getItemFolder (item);
    ASSERT_TRUE (folder.isDirectory());

    // Ids that are not 32 lower-case hex digits have no folder, whatever the database says.
    const auto outside = libraryFolder.getChildFile ("precious");
    outside.createDirectory();
    for (auto* bad : { "..", "../precious", "0123456789ABCDEF0123456789ABCDEF", "" })
    {
        LibraryItem badItem;
        badItem.id = bad;
        EXPECT_EQ (library.getItemFolder (badItem), juce::File()) << bad;
        library.deleteLibraryItem (badItem, true);
    }
    EXPECT_TRUE (outside.isDirectory());
    EXPECT_TRUE (libraryFolder.getChildFile ("data").isDirectory());
    EXPECT_TRUE (folder.isDirectory());

    library.deleteLibraryItem (item, true);
    EXPECT_EQ (host.model.getFile().getLoadState(), Model::File::State::closed);
    EXPECT_TRUE (host.model.getFile().libraryId.get().isEmpty());
    EXPECT_TRUE (library.getItem (item.id).isEmpty()) << "gone at once for the program";
    // The writer removes the folder, off the message thread.
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! folder.exists(); }));
    EXPECT_TRUE (library.getItem (item.id).isEmpty());
}

namespace
{
/** A 1 MB tmpfs mounted over `folder` while it exists (root only); `mounted` says whether it worked. */
struct SmallDisk
{
    explicit SmallDisk (const juce::File& where) : folder (where)
    {
        folder.createDirectory();
        juce::ChildProcess mount;
        mounted = mount.start (juce::StringArray { "mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", folder.getFullPathName() })
                  && mount.waitForProcessToFinish (10000) && mount.getExitCode() == 0;
    }

    ~SmallDisk()
    {
        if (mounted)
        {
            juce::ChildProcess unmount;
            if (unmount.start (juce::StringArray { "umount", folder.getFullPathName() }))
                unmount.waitForProcessToFinish (10000);
        }
    }

    /** Fills the disk with one file until writing fails. */
    void fill() const
    {
        juce::FileOutputStream out (folder.getChildFile ("filler"));
        juce::HeapBlock<char> block (4096, true);
        while (out.write (block.getData(), 4096) && out.getStatus().wasOk())
            out.flush();
    }

    juce::File folder;
    bool mounted = false;
};
} // namespace

TEST_F (LibraryControllerTest, FailedSaveKeepsTheOldDocumentMarksTheTitleAndTellsEachSong)
{
    // As root a full disk fails the write (read-only folders do not stop root); otherwise a
    // read-only item folder does.
    const auto asRoot = ::geteuid() == 0;
    std::unique_ptr<SmallDisk> disk;

    if (asRoot)
    {
        disk = std::make_unique<SmallDisk> (home.getChildFile ("small"));
        if (! disk->mounted)
            GTEST_SKIP() << "no tmpfs can be mounted here";
        libraryFolder = disk->folder.getChildFile ("Library");
        host.model.getSettings().libraryDirectory = libraryFolder;
    }

    auto& library = makeController();
    openSong (song);
    ASSERT_TRUE (saveAndWait (library));
    const auto item = library.getItem (host.model.getFile().libraryId.get());
    const auto document = library.getProjectDocumentFile (item);
    juce::MemoryBlock before;
    ASSERT_TRUE (document.loadFileAsData (before));

    if (asRoot)
        disk->fill();
    else
        library.getItemFolder (item).setReadOnly (true);

    for (int i = 0; i < 200; ++i)
        host.model.getFile().bookmarks.addBookmark (juce::RelativeTime (9.0 + i), juce::RelativeTime (1.0), "Outro with a longer label " + juce::String (i));

    // The writer fails off the message thread; the failure reaches the user through the message loop.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE (saveAndWait (library));
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! host.boxes.empty(); }));
    }
    lirado::test::pumpMessagesUntil ([] { return false; }, 100); // lets a late second report arrive

    if (! asRoot)
        library.getItemFolder (item).setReadOnly (false);

    juce::MemoryBlock after;
    ASSERT_TRUE (document.loadFileAsData (after));
    EXPECT_EQ (after, before);
    // Two failures of one song: one box, and the title stays marked until a save works.
    ASSERT_EQ (host.boxes.size(), 1u);
    EXPECT_EQ (host.boxes[0].kind, "error");
    EXPECT_TRUE (host.boxes[0].message.startsWith ("\"Title\" was not saved.\nThe project could not be saved")) << host.boxes[0].message;
    EXPECT_EQ (host.boxes[0].message.contains (juce::translate ("errorDiskFull")), asRoot) << host.boxes[0].message;
    EXPECT_TRUE (host.model.getFile().notSaved.get());
    EXPECT_TRUE (library.getItemFolder (item).findChildFiles (juce::File::findFiles, false, ".*").isEmpty());

    if (asRoot)
    {
        // A new song whose audio copy does not fit: no partial copy is left behind.
        const auto big = home.getChildFile ("songs/big.flac");
        big.replaceWithData (juce::HeapBlock<char> (2 * 1024 * 1024, true).getData(), 2 * 1024 * 1024);
        openSong (big);
        EXPECT_FALSE (host.model.getFile().notSaved.get()) << "a new song starts unmarked";
        saveAndWait (library);
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return host.boxes.size() >= 2; }));
        EXPECT_TRUE (host.model.getFile().notSaved.get());
        ASSERT_EQ (host.boxes.size(), 2u) << "the next song that is not saved is told again";
        EXPECT_TRUE (host.boxes[1].message.startsWith ("\"Title\" was not saved.")) << host.boxes[1].message;

        for (const auto& folder : libraryFolder.getChildFile ("data").findChildFiles (juce::File::findDirectories, false))
        {
            EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false, "audio.*").isEmpty() || folder == library.getItemFolder (item))
                << folder.getFullPathName();
            EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false, ".*").isEmpty()) << folder.getFullPathName();
        }

        // Room again: the next save works and clears the mark; the first song's document is intact.
        host.model.getSettings().storeOriginalAudioFileInLibrary = false;
        disk->folder.getChildFile ("filler").deleteFile();
        EXPECT_TRUE (saveAndWait (library));
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! host.model.getFile().notSaved.get(); }));
        EXPECT_EQ (std::count_if (host.boxes.begin(), host.boxes.end(), [] (const auto& box) { return box.kind == "error"; }), 2);
        juce::MemoryBlock untouched;
        ASSERT_TRUE (document.loadFileAsData (untouched));
        EXPECT_EQ (untouched, before);
    }

    controller.reset();
}

TEST_F (LibraryControllerTest, RowThatCannotBeWrittenIsAFailedSaveAndLeavesNoFolder)
{
    auto& library = makeController();
    const auto data = libraryFolder.getChildFile ("data");

    // Another program holds the database: the save waits out the busy time-out, then fails.
    sqlite3* other = nullptr;
    ASSERT_EQ (sqlite3_open (libraryFolder.getChildFile ("Lirado.library").getFullPathName().toRawUTF8(), &other), SQLITE_OK);
    ASSERT_EQ (sqlite3_exec (other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);

    openSong (song);
    // The writer fails off the message thread; the failure reaches the user through the message loop.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE (saveAndWait (library));
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! host.boxes.empty(); }));
    }
    lirado::test::pumpMessagesUntil ([] { return false; }, 100); // lets a late second report arrive
    ASSERT_EQ (host.boxes.size(), 1u);
    EXPECT_TRUE (host.boxes[0].message.startsWith ("\"Title\" was not saved.")) << host.boxes[0].message;
    EXPECT_TRUE (host.boxes[0].message.contains (juce::translate ("errorLibraryRowNotWritten"))) << host.boxes[0].message;
    EXPECT_TRUE (host.model.getFile().notSaved.get());
    EXPECT_TRUE (data.findChildFiles (juce::File::findFilesAndDirectories, true, "*").isEmpty()) << "no folder without a row";

    // Let go: the next save writes row and document and clears the mark.
    sqlite3_exec (other, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close (other);
    EXPECT_TRUE (saveAndWait (library));
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! host.model.getFile().notSaved.get(); }));
    const auto item = library.getItem (host.model.getFile().libraryId.get());
    EXPECT_FALSE (item.isEmpty());
    EXPECT_TRUE (library.getProjectDocumentFile (item).existsAsFile());
    EXPECT_TRUE (library.findOrphanFolders().isEmpty());

    // A known song whose row cannot be written (a column gone) is a failed save too, told by the
    // column it lacks.
    controller.reset();
    runSql (libraryFolder.getChildFile ("Lirado.library"), "ALTER TABLE library DROP COLUMN tempo;");
    auto& reopened = makeController();
    host.boxes.clear();
    host.model.getFile().notSaved = false;
    EXPECT_TRUE (saveAndWait (reopened));
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! host.boxes.empty(); }));
    ASSERT_EQ (host.boxes.size(), 1u);
    EXPECT_TRUE (host.boxes[0].message.contains (juce::translate ("errorLibraryEntryNotWritten"))) << host.boxes[0].message;
    EXPECT_TRUE (host.boxes[0].message.contains ("table library has no column tempo")) << host.boxes[0].message;
}

TEST_F (LibraryControllerTest, DatabaseMessagesNameTheCause)
{
    // Each way the library database can refuse a song's row, and what the user is told: a table
    // whose layout changed is neither "no entry" for the songs whose rows are there nor another
    // program's doing, a full database says the disk is full, and only a lock held by another
    // connection says that another program may be using it.
    enum class Cause { columnDropped, columnRenamed, full, locked };
    struct Case
    {
        const char* name;
        Cause cause;
        const char* sql;
        juce::String toldAtOpen;
        juce::String toldAtSave;
    };

    const auto inUse = juce::translate ("errorLibraryRowNotWritten");
    const auto diskFull = juce::translate ("errorDiskFull");
    const auto layout = [] (const char* fault) { return juce::translate ("errorLibraryLayout").replace ("%", fault); };
    const auto noEntry = juce::translate ("msgOrphanItemFolders").fromFirstOccurrenceOf ("%", false, false);

    const Case cases[] = {
        { "a column dropped", Cause::columnDropped, "ALTER TABLE library DROP COLUMN tempo;", layout ("table library has no column tempo"),
          layout ("table library has no column tempo") },
        { "a column renamed", Cause::columnRenamed, "ALTER TABLE library RENAME COLUMN artist TO performer;",
          layout ("table library has no column artist"), layout ("table library has no column artist") },
        { "the database full", Cause::full, nullptr, {}, juce::translate ("errorLibraryEntryNotWritten") + "\n" + diskFull },
        { "a lock held by another connection", Cause::locked, nullptr, {}, inUse },
    };

    juce::Random random (112);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        controller.reset();
        host.boxes.clear();
        libraryFolder = home.getChildFile ("Library " + juce::String (c.name));
        host.model.getSettings().libraryDirectory = libraryFolder;
        const auto database = libraryFolder.getChildFile ("Lirado.library");

        // Two songs with their rows and folders.
        makeController().openLibrary ([] (bool) {});
        for (const auto frequency : { 330.0f, 550.0f })
        {
            const auto file = home.getChildFile ("songs/" + juce::String (frequency) + ".wav");
            writeWav (file, frequency);
            openSong (file);
            ASSERT_TRUE (saveAndWait (*controller));
        }
        ASSERT_EQ (libraryFolder.getChildFile ("data").findChildFiles (juce::File::findDirectories, false).size(), 2);
        ASSERT_TRUE (host.boxes.empty());

        if (c.sql != nullptr)
        {
            controller.reset();
            runSql (database, c.sql);
        }

        controller.reset();
        makeController().openLibrary ([] (bool) {});

        for (const auto& box : host.boxes)
            EXPECT_FALSE (box.message.contains (noEntry)) << "the rows are there: " << box.message;
        if (c.toldAtOpen.isEmpty())
            EXPECT_TRUE (host.boxes.empty());
        else
        {
            ASSERT_EQ (host.boxes.size(), 1u);
            EXPECT_TRUE (host.boxes[0].message.contains (c.toldAtOpen)) << host.boxes[0].message;
        }
        EXPECT_TRUE (controller->findOrphanFolders().isEmpty());

        sqlite3* other = nullptr;
        if (c.cause == Cause::locked)
        {
            ASSERT_EQ (sqlite3_open (database.getFullPathName().toRawUTF8(), &other), SQLITE_OK);
            ASSERT_EQ (sqlite3_exec (other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        if (c.cause == Cause::full)
            controller->getLibrary().limitToCurrentSizeForTests();

        // A third song whose row needs room in the database: many bookmarks with long labels.
        host.boxes.clear();
        openSong (song);
        for (int i = 0; i < 400; ++i)
            host.model.getFile().bookmarks.addBookmark (juce::RelativeTime (0.001 * i), juce::RelativeTime (0.001),
                                                        "Bookmark " + juce::String (random.nextInt64()) + juce::String::repeatedString ("x", 64));
        EXPECT_TRUE (saveAndWait (*controller));
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! host.boxes.empty(); }));

        if (other != nullptr)
        {
            sqlite3_exec (other, "ROLLBACK;", nullptr, nullptr, nullptr);
            sqlite3_close (other);
        }

        ASSERT_EQ (host.boxes.size(), 1u);
        const auto& told = host.boxes[0].message;
        EXPECT_TRUE (told.startsWith ("\"Title\" was not saved.")) << told;
        EXPECT_TRUE (told.contains (c.toldAtSave)) << told;
        EXPECT_EQ (told.contains (inUse), c.cause == Cause::locked) << told;
        EXPECT_EQ (told.contains (diskFull), c.cause == Cause::full) << told;
        EXPECT_EQ (told.contains (layout ("").upToFirstOccurrenceOf ("(", false, false)),
                   c.cause == Cause::columnDropped || c.cause == Cause::columnRenamed) << told;
    }

    controller.reset();
}

TEST_F (LibraryControllerTest, SongsOpenedWithTheLibraryClosedAreToldNotSaved)
{
    libraryFolder.createDirectory();
    runSql (libraryFolder.getChildFile ("Lirado.library"), "CREATE TABLE other (x);");
    host.answers = { false }; // Cancel at "library is corrupt"
    auto& library = makeController();
    library.openLibrary ([] (bool) {});
    ASSERT_EQ (host.boxes.size(), 1u);

    openSong (song);
    EXPECT_FALSE (library.saveCurrentProject());
    ASSERT_EQ (host.boxes.size(), 2u);
    EXPECT_TRUE (host.boxes[1].message.contains (juce::translate ("errorLibraryNotOpen"))) << host.boxes[1].message;
    EXPECT_TRUE (host.model.getFile().notSaved.get());
}

TEST_F (LibraryControllerTest, StartEmptiesTheWorkFolderAndListsFoldersWithoutARow)
{
    const auto temp = Model::Settings::getTempDirectory();
    temp.getChildFile ("ImportedProject/audio.wav").create();
    temp.getChildFile ("ImportedProject/audio.wav").replaceWithText ("partly unpacked");
    temp.getChildFile ("workingcopy.wav").replaceWithText ("an earlier run's working copy");

    // One saved song, one folder with a document but no row, one empty folder without a row.
    {
        auto& library = makeController();
        openSong (song);
        ASSERT_TRUE (library.saveCurrentProject());
        controller.reset();
    }

    const auto data = libraryFolder.getChildFile ("data");
    const auto orphan = data.getChildFile ("0123456789abcdef0123456789abcdef");
    orphan.getChildFile ("project.vvt").create();
    const auto empty = data.getChildFile ("fedcba9876543210fedcba9876543210");
    empty.createDirectory();
    host.boxes.clear();

    auto& library = makeController();
    std::optional<bool> opened;
    library.openLibrary ([&] (bool ok) { opened = ok; });
    EXPECT_EQ (opened, std::optional<bool> (true));

    EXPECT_TRUE (temp.findChildFiles (juce::File::findFilesAndDirectories, false, "*").isEmpty());
    EXPECT_FALSE (empty.exists());

    // A finished working copy (its note written after it) stays for the song reopened at start; a
    // copy without its note was cut short and goes.
    const auto workingCopy = temp.getChildFile (velmora::Lirado::StorageNames::workingCopyFile);
    const auto note = LocalAudioFormatReaderFactory::getSourceNoteOf (workingCopy);
    for (const auto withNote : { true, false })
    {
        SCOPED_TRACE (withNote ? "with its note" : "without a note");
        ASSERT_TRUE (workingCopy.replaceWithText ("decoded"));
        ASSERT_TRUE (! withNote || note.replaceWithText ("checksum 1234 1"));
        temp.getChildFile ("leftover.tmp").replaceWithText ("an interrupted write");
        controller.reset();
        makeController().openLibrary ([] (bool) {});
        EXPECT_EQ (workingCopy.existsAsFile(), withNote);
        EXPECT_EQ (note.existsAsFile(), withNote);
        EXPECT_FALSE (temp.getChildFile ("leftover.tmp").exists());
        workingCopy.deleteFile();
        note.deleteFile();
    }
    auto& reopened = *controller;
    EXPECT_TRUE (orphan.getChildFile ("project.vvt").existsAsFile()) << "nothing that may hold work is deleted";
    ASSERT_GE (host.boxes.size(), 1u);
    EXPECT_EQ (host.boxes[0].kind, "warning");
    EXPECT_TRUE (host.boxes[0].message.contains (orphan.getFullPathName())) << host.boxes[0].message;
    EXPECT_EQ (reopened.findOrphanFolders(), juce::Array<juce::File> { orphan });
}

TEST_F (LibraryControllerTest, OpeningRemovesTemporaryFilesOfInterruptedWrites)
{
    const auto itemFolder = libraryFolder.getChildFile ("data/0123456789abcdef0123456789abcdef");
    itemFolder.createDirectory();
    itemFolder.getChildFile (".project_temp1a2b.vvt").replaceWithText ("half");
    itemFolder.getChildFile ("project.vvt").replaceWithText ("whole");
    const auto work = Model::Settings::getTempDirectory();
    work.createDirectory();
    work.getChildFile (".audio_temp99.wav").replaceWithText ("half");
    libraryFolder.getChildFile (".Lirado_temp5e6f.move").replaceWithText ("half");

    // A move's note names its staging folder; a note naming any other folder deletes nothing.
    const auto staging = home.getChildFile (".Elsewhere_temp");
    staging.getChildFile ("data").createDirectory();
    const auto precious = home.getChildFile ("precious");
    precious.getChildFile ("keep.txt").create();
    libraryFolder.getChildFile ("Lirado.move").replaceWithText (staging.getFullPathName());

    makeController().openLibrary ([] (bool) {});
    EXPECT_FALSE (staging.exists());
    EXPECT_FALSE (libraryFolder.getChildFile ("Lirado.move").exists());

    controller.reset();
    libraryFolder.getChildFile ("Lirado.move").replaceWithText (precious.getFullPathName());
    makeController().openLibrary ([] (bool) {});
    EXPECT_TRUE (precious.getChildFile ("keep.txt").existsAsFile());
    EXPECT_FALSE (itemFolder.getChildFile (".project_temp1a2b.vvt").exists());
    EXPECT_FALSE (work.getChildFile (".audio_temp99.wav").exists());
    EXPECT_FALSE (libraryFolder.getChildFile (".Lirado_temp5e6f.move").exists());
    EXPECT_TRUE (itemFolder.getChildFile ("project.vvt").existsAsFile());
}

TEST_F (LibraryControllerTest, StartRemovesHiddenPackagesOfInterruptedExportsOnly)
{
    // An export killed mid-way leaves its hidden temporary package beside the target. The start
    // removes exactly those in the export folder; the user's own files there stay.
    const auto exports = home.getChildFile ("exports");
    exports.createDirectory();
    host.model.getSettings().lastExportDirectory = exports;
    const juce::StringArray interrupted { ".Song_temp1a2b3c4d.Lirado", ".My Song_temp0.Lirado" };
    const juce::StringArray kept { "Song.Lirado", ".Song.Lirado", ".Song_temp.Lirado", ".Song_tempXY.Lirado", ".Song_temp1a2b.wav",
                                   "notes_temp1a2b.Lirado" };
    for (const auto& name : interrupted)
        exports.getChildFile (name).replaceWithText ("half");
    for (const auto& name : kept)
        exports.getChildFile (name).replaceWithText ("the user's");

    auto& library = makeController();
    library.openLibrary ([] (bool) {});
    for (const auto& name : interrupted)
        EXPECT_FALSE (exports.getChildFile (name).exists()) << name;
    for (const auto& name : kept)
        EXPECT_TRUE (exports.getChildFile (name).existsAsFile()) << name;

    // Opening another library later in the same run (an export may be under way by then) sweeps nothing.
    exports.getChildFile (interrupted[0]).replaceWithText ("being written");
    library.openLibrary ([] (bool) {});
    EXPECT_TRUE (exports.getChildFile (interrupted[0]).existsAsFile());
}

//==============================================================================
// Crash safety: this executable runs itself as a child that saves, under strace or killed mid-save.
namespace
{
/** Starts this test executable on the child case `name` with LIRADO_CHILD_HOME = `home`, optionally
    under `prefix` (a tracer). */
bool startChild (juce::ChildProcess& process, const juce::String& name, const juce::File& home, const juce::StringArray& prefix = {},
                 const juce::String& mode = "once")
{
    ::setenv ("LIRADO_CHILD_HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("LIRADO_CHILD_MODE", mode.toRawUTF8(), 1);
    auto arguments = prefix;
    arguments.add (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
    arguments.add ("--gtest_filter=LibraryControllerTest." + name);
    const auto started = process.start (arguments, mode != "once" ? juce::ChildProcess::wantStdOut : 0);
    ::unsetenv ("LIRADO_CHILD_HOME");
    ::unsetenv ("LIRADO_CHILD_MODE");
    return started;
}
} // namespace

TEST_F (LibraryControllerTest, ChildSaves)
{
    if (childHome.isEmpty())
        GTEST_SKIP() << "runs only as the child of the crash-safety tests";

    auto& library = makeController();
    openSong (song);
    const auto loop = juce::SystemStats::getEnvironmentVariable ("LIRADO_CHILD_MODE", {}) == "loop";

    for (int i = 0; i < (loop ? 100000 : 1); ++i)
    {
        // Each save differs from the one before, and the list stays the size of a real song's (a
        // stored list far longer than its song could hold is refused as damaged when read back).
        auto& bookmarks = host.model.getFile().bookmarks;
        if (bookmarks.size() >= 32)
            bookmarks.remove (bookmarks[0]);
        bookmarks.addBookmark (juce::RelativeTime (10.0 + i % 32), juce::RelativeTime (1.0), "Mark " + juce::String (i));
        library.saveCurrentProject();

        // The first document and row are in place before the first report; every later save is
        // queued behind the one being written when the kill comes.
        if (i == 0)
            library.waitForPendingWrites (-1);

        if (loop)
        {
            std::fputs ("<saved>", stdout);
            std::fflush (stdout);
        }
    }
}

TEST_F (LibraryControllerTest, SaveSyncsTheDocumentBeforeTheRenameAndTheFolderAfter)
{
    const auto trace = home.getChildFile ("trace.txt");
    juce::ChildProcess child;
    ASSERT_TRUE (startChild (child, "ChildSaves", home,
                             { "strace", "-f", "-qq", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2", "-o", trace.getFullPathName() }));
    ASSERT_TRUE (child.waitForProcessToFinish (60000));
    ASSERT_EQ (child.getExitCode(), 0u);

    const auto lines = juce::StringArray::fromLines (trace.loadFileAsString());
    int renameLine = -1;
    for (int i = 0; i < lines.size() && renameLine < 0; ++i)
        if (lines[i].contains ("rename") && lines[i].contains ("project.vvt\"") && lines[i].contains ("/data/"))
            renameLine = i;

    ASSERT_GE (renameLine, 1) << trace.loadFileAsString();
    EXPECT_TRUE (lines[renameLine - 1].contains ("fsync")) << "the document is synced right before its rename:\n" << trace.loadFileAsString();
    ASSERT_LT (renameLine + 1, lines.size());
    EXPECT_TRUE (lines[renameLine + 1].contains ("fsync")) << "the folder is synced right after:\n" << trace.loadFileAsString();
}

TEST_F (LibraryControllerTest, KilledWithSavesQueuedTheDocumentAndRowStayReadable)
{
    juce::Random random (51);

    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE (round);
        juce::ChildProcess child;
        ASSERT_TRUE (startChild (child, "ChildSaves", home, {}, "loop"));

        // Let it save a random number of times (it reports each save), then kill it during the next.
        const auto saves = 1 + random.nextInt (20);
        juce::String output;
        char buffer[256];

        while (output.retainCharacters ("<").length() < saves)
        {
            const auto n = child.readProcessOutput (buffer, sizeof (buffer));
            ASSERT_GT (n, 0) << "the child ended before saving " << saves << " times: " << output;
            output += juce::String (buffer, (size_t) n);
            output = output.replace ("<saved>", "<");
        }

        const auto found = libraryFolder.getChildFile ("data").findChildFiles (juce::File::findFiles, true, "project.vvt");
        ASSERT_EQ (found.size(), 1);
        const auto document = found.getFirst();
        child.kill();
        child.waitForProcessToFinish (10000);

        // The row of the item is there and reads, whatever save was queued or being written.
        const auto id = document.getParentDirectory().getFileName();
        EXPECT_EQ (readRowTitle (libraryFolder.getChildFile ("Lirado.library"), id), "Title") << id;

        juce::FileInputStream in (document);
        ASSERT_TRUE (in.openedOk());
        auto read = Model::File::readFromStream (in);
        ASSERT_EQ (read.status, 0);
        const auto marks = read.tree.getChildWithName ("BOOKMARKS").getNumChildren();
        EXPECT_GE (marks, 3);

        // Each round starts afresh from the child's own first save.
        libraryFolder.deleteRecursively();
    }
}

TEST_F (LibraryControllerTest, ChildSavesNewSongsAndMovesTheLibrary)
{
    if (childHome.isEmpty())
        GTEST_SKIP() << "runs only as the child of the crash-safety tests";

    auto& library = makeController();
    const auto moves = juce::SystemStats::getEnvironmentVariable ("LIRADO_CHILD_MODE", {}) == "move";
    const auto report = [] (const char* what)
    {
        std::fputs (what, stdout);
        std::fflush (stdout);
    };

    // Every song is new to the library: each save is the first of its item.
    for (int i = 0; i < (moves ? 3 : 100000); ++i)
    {
        const auto file = home.getChildFile ("songs/Song " + juce::String (i) + ".wav");
        writeWav (file, 200.0f + (float) i);
        openSong (file);
        library.saveCurrentProject();
        library.waitForPendingWrites (-1); // a report counts written items
        report ("<saved>");
    }

    // The library goes back and forth between two folders, every question answered with OK.
    for (int i = 0; moves && i < 100000; ++i)
    {
        host.choices = std::deque<int> (8, 1);
        host.answers = std::deque<bool> (8, true);
        library.changeLibraryDirectory (home.getChildFile (i % 2 == 0 ? "Moved" : "Library"));
        lirado::test::pumpMessagesUntil ([&] { return ! library.isMovingLibrary() && host.pool.getNumJobs() == 0; }, 60000);
        report ("<saved>");
    }
}

TEST_F (LibraryControllerTest, KilledDuringFirstSavesOrAMoveTheNextStartHasEveryItem)
{
    juce::Random random (5151);

    for (const juce::String mode : { "first", "move" })
    {
        for (int round = 0; round < 12; ++round)
        {
            SCOPED_TRACE ((mode + " round " + juce::String (round)).toStdString());
            controller.reset();
            for (auto* name : { "Library", "Moved", "songs", ".config" })
                home.getChildFile (name).deleteRecursively();
            for (const auto& staging : home.findChildFiles (juce::File::findDirectories, false, ".*"))
                staging.deleteRecursively();

            juce::ChildProcess child;
            ASSERT_TRUE (startChild (child, "ChildSavesNewSongsAndMovesTheLibrary", home, {}, mode == "move" ? "move" : "loop"));

            // Wait for a random number of reports (the three first saves come before any move), then a
            // random moment more, and kill it.
            const auto reports = (mode == "move" ? 4 : 1) + random.nextInt (6);
            juce::String output;
            char buffer[256];
            while (output.retainCharacters ("<").length() < reports)
            {
                const auto n = child.readProcessOutput (buffer, sizeof (buffer));
                ASSERT_GT (n, 0) << "the child ended early: " << output;
                output += juce::String (buffer, (size_t) n);
                output = output.replace ("<saved>", "<");
            }
            juce::Thread::sleep (random.nextInt (20));
            child.kill();
            child.waitForProcessToFinish (10000);
            const auto saved = juce::jmin (output.retainCharacters ("<").length(), mode == "move" ? 3 : 1000);

            // The next start reads the library folder from the settings the child left, if any.
            juce::UndoManager undo;
            Model::Model stored (&undo);
            const auto folder = stored.getSettings().loadFromFile (Model::Settings::getSettingsFile(), stored.getMixer())
                                    ? stored.getSettings().libraryDirectory.get()
                                    : home.getChildFile ("Library");
            host.model.getSettings().libraryDirectory = folder;
            libraryFolder = folder;

            bool opened = false;
            makeController().openLibrary ([&opened] (bool ok) { opened = ok; });
            ASSERT_TRUE (opened) << folder.getFullPathName();

            int rows = 0;
            bool done = false;
            controller->getLibrary().search ({}, {}, [&] (LibraryItem item)
            {
                ++rows;
                juce::FileInputStream in (controller->getProjectDocumentFile (item));
                ASSERT_TRUE (in.openedOk()) << item.id;
                EXPECT_EQ (Model::File::readFromStream (in).status, 0) << item.id;
            }, [&done] { done = true; });
            ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&done] { return done; }));
            EXPECT_GE (rows, saved);
            if (mode == "move")
            {
                EXPECT_EQ (rows, 3);
            }

            for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*_temp*"))
                ADD_FAILURE() << "left behind: " << f.getFullPathName();
            for (const auto& f : home.findChildFiles (juce::File::findDirectories, false, ".*_temp*"))
                ADD_FAILURE() << "staging folder left behind: " << f.getFullPathName();
        }
    }
}

TEST_F (LibraryControllerTest, BusyPoolNeverDelaysSavesAndTheNewestDocumentWins)
{
    auto& library = makeController();
    openSong (song);
    ASSERT_TRUE (saveAndWait (library));
    const auto document = library.getProjectDocumentFile (library.getItem (host.model.getFile().libraryId.get()));

    // Every pool thread waits until released.
    PoolHold hold (host.pool);
    ASSERT_TRUE (hold.waitUntilHeld (10000));

    // The writer has a thread of its own: an auto-save and an explicit save are written while every
    // pool thread is busy, in the order they were asked for.
    host.model.getFile().bookmarks.addBookmark (juce::RelativeTime (30.0), juce::RelativeTime (1.0), "older");
    library.getAutoSaveManager().timerCallback();
    host.model.getFile().bookmarks.addBookmark (juce::RelativeTime (31.0), juce::RelativeTime (1.0), "newest");
    ASSERT_TRUE (library.saveCurrentProject());
    EXPECT_TRUE (library.waitForPendingWrites (10000));
    EXPECT_TRUE (hold.release());

    juce::FileInputStream in (document);
    ASSERT_TRUE (in.openedOk());
    const auto read = Model::File::readFromStream (in);
    ASSERT_EQ (read.status, 0);
    EXPECT_EQ (read.tree.getChildWithName ("BOOKMARKS").getNumChildren(), 4) << "the queued older write does not replace the newer document";
}

TEST_F (LibraryControllerTest, ChangingTheLibraryFolder)
{
    struct Case
    {
        const char* name;
        std::function<juce::File (const juce::File& home, const juce::File& library)> prepare;
        std::deque<int> choices;    ///< the question's answers: 1 "Change & move", 2 "Change", 0 Cancel
        std::deque<bool> answers;   ///< the overwrite question's
        const char* firstBoxKind;   ///< nullptr: no box at all
        bool moves;                 ///< the library ends up in the new folder with its item
        bool switches;              ///< the setting names the new folder
    };

    const auto makeLibraryOnly = [] (const juce::File& h, const juce::File&)
    {
        const auto n = h.getChildFile ("libraryOnly");
        n.createDirectory();
        runSql (n.getChildFile ("Lirado.library"), "CREATE TABLE x (y);");
        return n;
    };

    const Case cases[] = {
        { "same folder", [] (const juce::File&, const juce::File& l) { return l; }, {}, {}, nullptr, false, false },
        { "a file", [] (const juce::File& h, const juce::File&) { auto f = h.getChildFile ("plain.txt"); f.replaceWithText ("x"); return f; }, {}, {}, "error", false, false },
        { "non-empty", [] (const juce::File& h, const juce::File&) { auto f = h.getChildFile ("busy"); f.getChildFile ("other.txt").create(); return f; }, {}, {}, "error", false, false },
        { "nested", [] (const juce::File&, const juce::File& l) { return l.getChildFile ("inner"); }, {}, {}, "error", false, false },
        { "empty, move", [] (const juce::File& h, const juce::File&) { auto f = h.getChildFile ("empty"); f.createDirectory(); return f; }, { 1 }, {}, "choice", true, true },
        { "missing, change", [] (const juce::File& h, const juce::File&) { return h.getChildFile ("fresh"); }, { 2 }, {}, "choice", false, true },
        { "empty, cancelled", [] (const juce::File& h, const juce::File&) { auto f = h.getChildFile ("empty"); f.createDirectory(); return f; }, { 0 }, {}, "choice", false, false },
        { "library only, move", makeLibraryOnly, { 1 }, { true }, "choice", true, true },
        { "library only, overwrite cancelled", makeLibraryOnly, { 1 }, { false }, "choice", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        controller.reset();
        for (auto* name : { "Library", "plain.txt", "busy", "empty", "fresh", "libraryOnly" })
            home.getChildFile (name).deleteRecursively();
        libraryFolder = home.getChildFile ("Library");
        host.model.getSettings().libraryDirectory = libraryFolder;

        auto& library = makeController();
        openSong (song);
        ASSERT_TRUE (saveAndWait (library));
        const auto id = host.model.getFile().libraryId.get();
        const auto target = c.prepare (home, libraryFolder);
        host.boxes.clear();
        host.choices = c.choices;
        host.answers = c.answers;

        library.changeLibraryDirectory (target);
        // The saves before a switch are waited for, and a move is made, on the pool.
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! library.isMovingLibrary() && host.pool.getNumJobs() == 0; }));
        lirado::test::pumpMessagesUntil ([] { return false; }, 30);

        if (c.firstBoxKind == nullptr)
            EXPECT_TRUE (host.boxes.empty());
        else
        {
            ASSERT_FALSE (host.boxes.empty());
            EXPECT_EQ (host.boxes[0].kind, c.firstBoxKind);
        }

        const auto setting = host.model.getSettings().libraryDirectory.get();
        EXPECT_EQ (setting, c.switches ? target : libraryFolder);

        if (c.moves)
        {
            EXPECT_TRUE (library.isLibraryOpen());
            EXPECT_EQ (library.getItem (id).id, id);
            EXPECT_TRUE (target.getChildFile ("data").getChildFile (id).getChildFile ("project.vvt").existsAsFile());
            EXPECT_FALSE (libraryFolder.exists()) << "the old folder is deleted after the move";
            EXPECT_EQ (host.model.getFile().libraryId.get(), id) << "the open song stays open";
            EXPECT_TRUE (home.findChildFiles (juce::File::findDirectories, false, ".*_temp*").isEmpty());
        }
        else if (c.switches)
        {
            EXPECT_TRUE (library.isLibraryOpen());
            EXPECT_TRUE (library.getItem (id).isEmpty());
            EXPECT_TRUE (libraryFolder.getChildFile ("data").getChildFile (id).getChildFile ("project.vvt").existsAsFile())
                << "the old library keeps the song";
            EXPECT_EQ (host.model.getFile().getLoadState(), Model::File::State::closed);
        }
        else
        {
            EXPECT_TRUE (libraryFolder.getChildFile ("Lirado.library").existsAsFile());
            EXPECT_EQ (library.getItem (id).id, id);
        }
    }
}

/** The MD5 of every file below `folder`, by path. */
std::map<juce::String, juce::String> checksumsBelow (const juce::File& folder)
{
    std::map<juce::String, juce::String> sums;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        sums[file.getFullPathName()] = velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (juce::URL (file));

    return sums;
}

/** Writes `seconds` of a tone of `frequency` Hz (mono, 16 bit, 44.1 kHz: 88 kB a second). */
void writeLongWav (const juce::File& file, float frequency, double seconds)
{
    juce::AudioBuffer<float> buffer (1, (int) (44100.0 * seconds));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.3f * std::sin (juce::MathConstants<float>::twoPi * frequency * (float) i / 44100.0f));

    file.deleteFile();
    auto out = file.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.release(), 44100, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** The library folder the settings file names; none when it does not read. */
juce::File readSettingsLibraryFolder()
{
    juce::UndoManager undo;
    Model::Model stored (&undo);
    return stored.getSettings().loadFromFile (Model::Settings::getSettingsFile(), stored.getMixer()) ? stored.getSettings().libraryDirectory.get()
                                                                                                      : juce::File();
}

TEST_F (LibraryControllerTest, LibraryMoveWithoutRoomKeepsTheLibrary)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a tmpfs of its own";

    // Three songs with their stored audio copies, 4.6 MB in all, moved onto a disk of the test's own:
    // one too small from the start, one that fills up while the copy is half-way (the copy is held at
    // a pipe in the second song's folder while the test fills the disk, then reads 4 kB more from it),
    // and one with room.
    struct Case
    {
        const char* name;
        int diskMegabytes;
        bool fillWhileHeld;
        bool moves;
        juce::StringArray told; ///< in the error box after the box's first line and the new folder
        bool intoTopFolder = false; ///< the new folder is the disk's own top folder, as a removable disk's is
    };

    const Case cases[] = {
        { "no room from the start: refused", 4, false, false, { "The disk at", "Moving the library needs", "MB of free space on that disk. It has" } },
        { "no room in the disk's top folder: refused", 4, false, false, { "The disk at", "Moving the library needs" }, true },
        { "the disk fills half-way: fails", 40, true, false, { "No space left on device" } },
        { "room: moves", 40, false, true, {} },
        { "room in the disk's top folder: moves", 40, false, true, {}, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        controller.reset();
        home.getChildFile ("Library").deleteRecursively();
        libraryFolder = home.getChildFile ("Library");
        host.model.getSettings().libraryDirectory = libraryFolder;
        lirado::test::MountedDisk disk (home.getChildFile ("small"), c.diskMegabytes);
        if (! disk.mounted)
            GTEST_SKIP() << "no tmpfs can be mounted here";

        auto& library = makeController();
        juce::StringArray ids;
        for (int i = 0; i < 3; ++i)
        {
            const auto file = home.getChildFile ("songs/Long " + juce::String (i) + ".wav");
            writeLongWav (file, 220.0f + 110.0f * (float) i, 17.0);
            openSong (file);
            ASSERT_TRUE (saveAndWait (library));
            ids.add (host.model.getFile().libraryId.get());
            ASSERT_TRUE (library.getStoredAudioFile (library.getItem (ids[i])).existsAsFile());
        }
        // No song is open: a move first saves the open one, which would change its row before the copy.
        host.model.getFile().clear();
        ASSERT_TRUE (library.waitForPendingWrites (10000));
        ASSERT_TRUE (host.model.getSettings().saveToFile (Model::Settings::getSettingsFile(), host.model.getMixer()));
        ASSERT_TRUE (Model::Settings::recordLibraryLocation (libraryFolder));
        const auto before = checksumsBelow (libraryFolder);
        const auto target = c.intoTopFolder ? disk.folder : disk.folder.getChildFile ("Moved Library");

        const auto pipe = libraryFolder.getChildFile ("data").getChildFile (ids[1]).getChildFile ("held");
        if (c.fillWhileHeld)
        {
            ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
        }

        host.boxes.clear();
        host.choices = { 1 }; // "Change & move"
        library.changeLibraryDirectory (target);

        if (c.fillWhileHeld)
        {
            // The copy has opened the pipe once its writing end opens without waiting.
            int held = -1;
            ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return (held = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK)) >= 0; }, 20000))
                << "the copy never reached the pipe";
            disk.fill();
            char block[4096] {};
            EXPECT_EQ (::write (held, block, sizeof (block)), (ssize_t) sizeof (block));
            ::close (held);
        }

        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! library.isLibraryMoveUnderWay() && host.pool.getNumJobs() == 0; }, 30000));
        ASSERT_TRUE (library.waitForPendingWrites (10000));
        pipe.deleteFile();

        const auto kept = c.moves ? target : libraryFolder;
        EXPECT_EQ (host.model.getSettings().libraryDirectory.get(), kept);
        EXPECT_EQ (readSettingsLibraryFolder(), kept);
        EXPECT_EQ (juce::File (Model::Settings::getLibraryLocationRecordFile().loadFileAsString().trim()), kept);
        EXPECT_TRUE (library.isLibraryOpen());
        for (const auto& id : ids)
        {
            EXPECT_EQ (library.getItem (id).id, id);
            EXPECT_TRUE (library.getStoredAudioFile (library.getItem (id)).existsAsFile()) << id;
            EXPECT_TRUE (kept.getChildFile ("data").getChildFile (id).getChildFile ("project.vvt").existsAsFile()) << id;
        }
        EXPECT_TRUE (disk.folder.findChildFiles (juce::File::findDirectories, true, ".*_temp*").isEmpty()) << "a staging folder is left";
        EXPECT_TRUE (home.findChildFiles (juce::File::findDirectories, false, ".*_temp*").isEmpty()) << "a staging folder is left";

        if (c.moves)
        {
            EXPECT_EQ (host.boxes.size(), 1u) << "the question, and no failure";
            EXPECT_FALSE (libraryFolder.exists()) << "the old folder is deleted after the move";
            EXPECT_FALSE (target.getChildFile ("Lirado.move").exists());
            continue;
        }

        EXPECT_EQ (host.boxes.size(), 2u) << "the question and the failure";
        if (host.boxes.size() == 2)
        {
            const auto& told = host.boxes[1];
            EXPECT_EQ (told.kind, "error");
            EXPECT_TRUE (told.message.startsWith ("Could not move library contents\n\"" + target.getFullPathName() + "\"")) << told.message;
            for (const auto& part : c.told)
                EXPECT_TRUE (told.message.contains (part)) << told.message;
        }
        EXPECT_EQ (checksumsBelow (libraryFolder), before) << "every file of the old library stays as it was";
        EXPECT_TRUE (! target.exists() || target.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0) << "something was left in the new folder";
    }
}

/** Runs `mount` or `umount` with `arguments`; true when it worked. */
bool runMount (const char* program, const juce::StringArray& arguments)
{
    juce::StringArray command { program };
    command.addArray (arguments);
    juce::ChildProcess process;
    return process.start (command) && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

TEST_F (LibraryControllerTest, OldFolderThatCannotGoIsNoFailure)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a tmpfs of its own";

    // The library lies in a disk's top folder, which is where the disk is mounted: the move empties
    // it, and that it cannot itself be removed is no failure to tell.
    controller.reset();
    lirado::test::MountedDisk disk (home.getChildFile ("disk"), 40);
    if (! disk.mounted)
        GTEST_SKIP() << "no tmpfs can be mounted here";

    libraryFolder = disk.folder;
    host.model.getSettings().libraryDirectory = libraryFolder;
    auto& library = makeController();
    openSong (song);
    ASSERT_TRUE (saveAndWait (library));
    const auto id = host.model.getFile().libraryId.get();
    host.model.getFile().clear();
    ASSERT_TRUE (library.waitForPendingWrites (10000));

    const auto target = home.getChildFile ("Moved");
    host.boxes.clear();
    host.choices = { 1 }; // "Change & move"
    library.changeLibraryDirectory (target);
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! library.isLibraryMoveUnderWay() && host.pool.getNumJobs() == 0; }, 30000));
    lirado::test::pumpMessagesFor (30);

    EXPECT_EQ (host.model.getSettings().libraryDirectory.get(), target);
    EXPECT_EQ (readSettingsLibraryFolder(), target);
    EXPECT_TRUE (library.isLibraryOpen());
    EXPECT_EQ (library.getItem (id).id, id);
    ASSERT_EQ (host.boxes.size(), 1u) << "the question, and no failure: " << (host.boxes.size() > 1 ? host.boxes[1].message : juce::String());
    EXPECT_TRUE (disk.folder.isDirectory()) << "the disk's top folder stays";
    EXPECT_TRUE (disk.folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no).isEmpty())
        << "something of the old library is left";

    // Nothing is left for the next start to tell.
    controller.reset();
    host.boxes.clear();
    libraryFolder = target;
    makeController().openLibrary ([] (bool) {});
    EXPECT_TRUE (host.boxes.empty());
    EXPECT_EQ (controller->getItem (id).id, id);
}

TEST_F (LibraryControllerTest, InterruptedWorkLeavesNothingBehindWhenAMovesDiskGoesHalfWay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a tmpfs of its own";

    // The move goes onto a disk of the test's own; half-way through the copy (held at a pipe in the
    // second song's folder) the disk becomes unreachable: an empty read-only file system covers the
    // place it is mounted at, as a pulled disk's place is left. The staging copy stays on the disk,
    // out of reach. Once the disk is back (uncovered), a start removes it.
    controller.reset();
    lirado::test::MountedDisk disk (home.getChildFile ("disk"), 40);
    if (! disk.mounted)
        GTEST_SKIP() << "no tmpfs can be mounted here";

    auto& library = makeController();
    juce::StringArray ids;
    for (int i = 0; i < 3; ++i)
    {
        const auto file = home.getChildFile ("songs/Long " + juce::String (i) + ".wav");
        writeLongWav (file, 220.0f + 110.0f * (float) i, 5.0);
        openSong (file);
        ASSERT_TRUE (saveAndWait (library));
        ids.add (host.model.getFile().libraryId.get());
    }
    host.model.getFile().clear();
    ASSERT_TRUE (library.waitForPendingWrites (10000));
    ASSERT_TRUE (host.model.getSettings().saveToFile (Model::Settings::getSettingsFile(), host.model.getMixer()));
    const auto before = checksumsBelow (libraryFolder);

    const auto pipe = libraryFolder.getChildFile ("data").getChildFile (ids[1]).getChildFile ("held");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto target = disk.folder.getChildFile ("Moved Library");
    host.boxes.clear();
    host.choices = { 1 }; // "Change & move"
    library.changeLibraryDirectory (target);

    int held = -1;
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return (held = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK)) >= 0; }, 20000))
        << "the copy never reached the pipe";
    const auto staging = disk.folder.findChildFiles (juce::File::findDirectories, false, ".*_temp*");
    ASSERT_EQ (staging.size(), 1) << "the copy has no staging folder on the disk";
    bool covered = runMount ("mount", { "-t", "tmpfs", "-o", "ro,size=1m", "tmpfs", disk.folder.getFullPathName() });
    const juce::ScopeGuard uncover { [&] { if (covered) runMount ("umount", { disk.folder.getFullPathName() }); } };
    ::close (held);
    ASSERT_TRUE (covered) << "the disk could not be covered";

    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! library.isLibraryMoveUnderWay() && host.pool.getNumJobs() == 0; }, 30000));
    ASSERT_TRUE (library.waitForPendingWrites (10000));
    pipe.deleteFile();

    // The move failed and said so; the old library is whole and in use.
    ASSERT_EQ (host.boxes.size(), 2u);
    EXPECT_TRUE (host.boxes[1].message.startsWith ("Could not move library contents")) << host.boxes[1].message;
    EXPECT_EQ (host.model.getSettings().libraryDirectory.get(), libraryFolder);
    const auto after = checksumsBelow (libraryFolder);
    for (const auto& [path, sum] : before)
        EXPECT_EQ (after.count (path) == 1 ? after.at (path) : juce::String(), sum) << path;

    // The next start, with the disk still away: the songs are there, nothing is told.
    controller.reset();
    host.boxes.clear();
    makeController().openLibrary ([] (bool) {});
    EXPECT_TRUE (host.boxes.empty());
    for (const auto& id : ids)
        EXPECT_EQ (controller->getItem (id).id, id);

    // The disk comes back with the staging copy on it; the next start removes it.
    ASSERT_TRUE (runMount ("umount", { disk.folder.getFullPathName() }));
    covered = false;
    EXPECT_TRUE (staging[0].isDirectory()) << "the disk came back without the staging copy";
    controller.reset();
    makeController().openLibrary ([] (bool) {});
    EXPECT_TRUE (host.boxes.empty());
    EXPECT_TRUE (disk.folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no).isEmpty())
        << "something of the move is left on the disk";
    for (const auto& id : ids)
        EXPECT_EQ (controller->getItem (id).id, id);
}

/** The library controller as an ordinary user meets it: the superuser writes into a folder without
    write permission. */
class LibraryControllerAsOrdinaryUser : private lirado::test::OrdinaryUser,
                                        public LibraryControllerTest
{
protected:
    void SetUp() override { ASSERT_TRUE (isOrdinary()) << "the test runs as root and could not become an ordinary user"; }
};

TEST_F (LibraryControllerAsOrdinaryUser, MoveWithUnwritableSettingsKeepsEveryEdit)
{
    // The settings folder (which holds the record of the library's place too) cannot be written: the
    // move cannot be named for the next start, so the library the program goes on writing into must
    // be the one the next start opens. Into a folder the move makes, and into an empty one of the user's.
    for (const bool targetExists : { false, true })
    {
        SCOPED_TRACE (targetExists ? "an empty folder of the user's" : "a folder the move makes");
        controller.reset();
        const auto oldFolder = home.getChildFile ("Library");
        const auto target = home.getChildFile ("Moved");
        oldFolder.deleteRecursively();
        target.deleteRecursively();
        if (targetExists)
        {
            ASSERT_TRUE (target.createDirectory());
        }
        libraryFolder = oldFolder;
        host.model.getSettings().libraryDirectory = oldFolder;

        auto& library = makeController();
        openSong (song);
        ASSERT_TRUE (saveAndWait (library));
        const auto itemId = host.model.getFile().libraryId.get();
        ASSERT_TRUE (host.model.getSettings().saveToFile (Model::Settings::getSettingsFile(), host.model.getMixer()));
        ASSERT_TRUE (Model::Settings::recordLibraryLocation (oldFolder));

        const auto settingsFolder = Model::Settings::getApplicationDataDirectory().getFullPathName();
        ASSERT_EQ (::chmod (settingsFolder.toRawUTF8(), 0555), 0);
        const juce::ScopeGuard writable { [&settingsFolder] { ::chmod (settingsFolder.toRawUTF8(), 0755); } };

        host.boxes.clear();
        host.choices = { 1 }; // "Change & move"
        library.changeLibraryDirectory (target);
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! library.isLibraryMoveUnderWay() && host.pool.getNumJobs() == 0; }, 30000));
        lirado::test::pumpMessagesFor (30);

        // Told: the settings, why, that the move is undone, and where the songs are.
        ASSERT_EQ (host.boxes.size(), 2u);
        const auto told = host.boxes[1].message;
        EXPECT_EQ (host.boxes[1].kind, "error");
        EXPECT_TRUE (told.startsWith (juce::translate ("errorSettingsNotSaved") + "\n\"" + Model::Settings::getSettingsFile().getFullPathName() + "\"\n"
                                      + juce::String (std::strerror (EACCES))))
            << told;
        EXPECT_TRUE (told.contains (juce::translate ("msgLibraryMoveNotNamed") + "\n\"" + target.getFullPathName() + "\"")) << told;
        EXPECT_TRUE (told.contains (juce::translate ("msgLibraryMoveUndoneKept") + "\n\"" + oldFolder.getFullPathName() + "\"")) << told;
        EXPECT_EQ (host.model.getSettings().libraryDirectory.get(), oldFolder);
        EXPECT_TRUE (library.isLibraryOpen());

        // A bookmark and a correction of the key, saved.
        host.model.getFile().bookmarks.addBookmark (juce::RelativeTime (0.05), juce::RelativeTime (0.02), "After the move");
        const velmora::MusicTheory::Key corrected (velmora::MusicTheory::PitchClass::D, velmora::MusicTheory::KeyType::minor);
        host.model.getFile().analysis.key = corrected;
        ASSERT_TRUE (saveAndWait (library));

        // The quit; the folder is made writable again, and the next start reads what it always reads.
        controller.reset();
        ::chmod (settingsFolder.toRawUTF8(), 0755);
        const auto named = readSettingsLibraryFolder();
        EXPECT_EQ (named, oldFolder);
        EXPECT_EQ (juce::File (Model::Settings::getLibraryLocationRecordFile().loadFileAsString().trim()), named);
        libraryFolder = named;
        host.model.getSettings().libraryDirectory = named;
        host.boxes.clear();
        bool opened = false;
        makeController().openLibrary ([&opened] (bool ok) { opened = ok; });
        ASSERT_TRUE (opened);
        EXPECT_TRUE (host.boxes.empty()) << host.boxes[0].message;

        const auto item = controller->getItem (itemId);
        ASSERT_EQ (item.id, itemId);
        EXPECT_TRUE (item.bookmarks.contains ("After the move")) << item.bookmarks.joinIntoString ("|");
        EXPECT_EQ (item.key, velmora::StoredForm<velmora::MusicTheory::Key>::toVar (corrected).toString());
        juce::FileInputStream in (controller->getProjectDocumentFile (item));
        const auto stored = Model::File::readFromStream (in).tree.toXmlString();
        EXPECT_TRUE (stored.contains ("After the move"));
        EXPECT_TRUE (stored.contains (velmora::StoredForm<velmora::MusicTheory::Key>::toVar (corrected).toString()));

        // No orphan copy anywhere: the folder of the user's stays, empty.
        EXPECT_EQ (target.isDirectory(), targetExists);
        EXPECT_TRUE (target.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty()) << "the other folder holds a copy";
        EXPECT_TRUE (home.findChildFiles (juce::File::findDirectories, false, ".*_temp*").isEmpty()) << "a staging folder is left";
        EXPECT_FALSE (oldFolder.getChildFile ("Lirado.move").exists());
    }
}

TEST_F (LibraryControllerAsOrdinaryUser, UnreadableFolderIsNamedNeverEmptiedByARebuild)
{
    // Four saved songs; three of their folders are then closed to the user in each way a folder can
    // be: neither listed nor entered, entered but not listed, listed but not entered.
    auto& library = makeController();
    std::vector<LibraryItem> saved;

    for (int i = 0; i < 4; ++i)
    {
        const auto file = home.getChildFile ("songs/Closed" + juce::String (i) + ".wav");
        writeWav (file, 220.0f * (float) (i + 1));
        openSong (file);
        host.model.getFile().metadata.trackName = "Song " + juce::String (i + 1);
        ASSERT_TRUE (saveAndWait (library));
        saved.push_back (library.getItem (host.model.getFile().libraryId.get()));
        ASSERT_FALSE (saved.back().isEmpty());
    }

    host.model.getFile().clear();
    controller.reset();
    const auto db = libraryFolder.getChildFile ("Lirado.library");
    ASSERT_TRUE (db.deleteFile());
    runSql (db, "CREATE TABLE other (x);");

    const auto data = libraryFolder.getChildFile ("data");
    const std::pair<size_t, mode_t> closed[] = { { 1, 0000 }, { 2, 0300 }, { 3, 0600 } };
    const juce::ScopeGuard reopened { [&]
                                      {
                                          for (const auto& [index, mode] : closed)
                                              ::chmod (data.getChildFile (saved[index].id).getFullPathName().toRawUTF8(), 0700);
                                      } };
    for (const auto& [index, mode] : closed)
        ASSERT_EQ (::chmod (data.getChildFile (saved[index].id).getFullPathName().toRawUTF8(), mode), 0);

    // "Delete library", then "Rebuild list".
    host.boxes.clear();
    host.answers = { true, true };
    auto& replaced = makeController();
    replaced.openLibrary ([] (bool) {});
    ASSERT_EQ (host.boxes.size(), 2u);
    EXPECT_TRUE (host.boxes[1].message.contains ("The folders of 4 songs were not deleted")) << host.boxes[1].message;
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return host.boxes.size() == 3; }, 10000));

    // The readable song is back; each closed folder is counted and named, and left as it was.
    const auto& told = host.boxes[2].message;
    EXPECT_TRUE (told.startsWith ("1 songs were put back into the song list from their folders.")) << told;
    EXPECT_TRUE (told.contains ("3 song folders could not be read")) << told;
    EXPECT_EQ (host.progressTexts.back(), "Rebuilding the song list: 4 / 4 song folders read");
    EXPECT_EQ (replaced.getLibrary().getItemById (saved[0].id).title, "Song 1");

    for (const auto& [index, mode] : closed)
    {
        const auto folder = data.getChildFile (saved[index].id);
        SCOPED_TRACE ("mode " + juce::String::formatted ("%04o", (unsigned) mode));
        EXPECT_TRUE (told.contains ("\n" + folder.getFullPathName())) << told;
        EXPECT_TRUE (replaced.getLibrary().getItemById (saved[index].id).isEmpty());
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
        EXPECT_TRUE (folder.getChildFile ("project.vvt").existsAsFile());
        EXPECT_TRUE (folder.getChildFile ("audio.wav").existsAsFile());
    }
}

TEST_F (LibraryControllerAsOrdinaryUser, UnreadableFolderIsNamedNeverEmptiedAtTheStart)
{
    makeController().openLibrary ([] (bool) {});
    controller.reset();

    // Two folders without a row that the user may not read: one holds a song's document, the other
    // happens to be empty, which nobody who cannot read it can know.
    const auto data = libraryFolder.getChildFile ("data");
    const auto holding = data.getChildFile ("0123456789abcdef0123456789abcdef");
    const auto empty = data.getChildFile ("fedcba9876543210fedcba9876543210");
    ASSERT_TRUE (holding.createDirectory());
    ASSERT_TRUE (holding.getChildFile ("project.vvt").replaceWithText ("document"));
    ASSERT_TRUE (empty.createDirectory());
    const juce::ScopeGuard reopened { [&]
                                      {
                                          for (const auto& folder : { holding, empty })
                                              ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
                                      } };
    for (const auto& folder : { holding, empty })
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0000), 0);

    host.boxes.clear();
    std::optional<bool> opened;
    makeController().openLibrary ([&] (bool ok) { opened = ok; });
    EXPECT_EQ (opened, std::optional<bool> (true));

    // Both stay as they were, and both are named as folders without an entry.
    EXPECT_TRUE (holding.isDirectory());
    EXPECT_TRUE (empty.isDirectory());
    ASSERT_EQ (host.boxes.size(), 1u);
    EXPECT_EQ (host.boxes[0].kind, "warning");
    EXPECT_TRUE (host.boxes[0].message.startsWith ("2 song folders in the library have no entry")) << host.boxes[0].message;
    EXPECT_TRUE (host.boxes[0].message.contains ("\n" + holding.getFullPathName())) << host.boxes[0].message;
    EXPECT_TRUE (host.boxes[0].message.contains ("\n" + empty.getFullPathName())) << host.boxes[0].message;
    ::chmod (holding.getFullPathName().toRawUTF8(), 0700);
    EXPECT_EQ (holding.getChildFile ("project.vvt").loadFileAsString(), "document");
}

TEST_F (LibraryControllerTest, QuitDuringALibraryMoveLeavesOneLibraryWhateverTheNextStartFinds)
{
    // What a move that a quit (or a kill) cut short leaves, as the next start finds it: the note in
    // the old folder names the staging folder, the old and the new folder, and the copy carries the
    // same note. The next start keeps exactly one library, the one the settings name, and says what
    // became of the move.
    struct Case
    {
        const char* name;
        bool staged;       ///< a half-made copy lies in the staging folder
        bool placed;       ///< the whole copy lies in the new folder
        bool settingsNew;  ///< the settings name the new folder
        const char* told;  ///< the key of the message's first line
    };

    const Case cases[] = {
        { "stopped while copying", true, false, false, "msgLibraryMoveUndone" },
        { "stopped before copying", false, false, false, "msgLibraryMoveUndone" },
        { "copied, the settings never named it", false, true, false, "msgLibraryMoveUndone" },
        { "named in the settings, the old folder left", false, true, true, "msgLibraryMoveFinished" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        controller.reset();
        const auto oldFolder = home.getChildFile ("Library");
        const auto newFolder = home.getChildFile ("Moved");
        const auto staging = home.getChildFile (".Moved_temp");
        for (const auto& folder : { oldFolder, newFolder, staging })
            folder.deleteRecursively();
        libraryFolder = oldFolder;
        host.model.getSettings().libraryDirectory = oldFolder;

        auto& library = makeController();
        openSong (song);
        ASSERT_TRUE (saveAndWait (library));
        const auto id = host.model.getFile().libraryId.get();
        controller.reset();

        const auto note = juce::String (staging.getFullPathName() + "\n" + oldFolder.getFullPathName() + "\n" + newFolder.getFullPathName() + "\n");
        ASSERT_TRUE (oldFolder.getChildFile ("Lirado.move").replaceWithText (note));
        if (c.staged)
        {
            ASSERT_TRUE (oldFolder.getChildFile ("data").copyDirectoryTo (staging.getChildFile ("data")));
        }
        if (c.placed)
        {
            ASSERT_TRUE (oldFolder.copyDirectoryTo (newFolder));
        }

        const auto kept = c.settingsNew ? newFolder : oldFolder;
        const auto other = c.settingsNew ? oldFolder : newFolder;
        libraryFolder = kept;
        host.model.getSettings().libraryDirectory = kept;
        host.boxes.clear();
        bool opened = false;
        makeController().openLibrary ([&opened] (bool ok) { opened = ok; });
        ASSERT_TRUE (opened);

        EXPECT_EQ (controller->getItem (id).id, id);
        EXPECT_TRUE (kept.getChildFile ("data").getChildFile (id).getChildFile ("project.vvt").existsAsFile());
        EXPECT_FALSE (kept.getChildFile ("Lirado.move").exists());
        EXPECT_FALSE (staging.exists());
        EXPECT_TRUE (other.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty()) << "the other folder holds a copy";

        ASSERT_EQ (host.boxes.size(), 1u);
        EXPECT_EQ (host.boxes[0].kind, "message");
        EXPECT_TRUE (host.boxes[0].message.startsWith (juce::translate (c.told))) << host.boxes[0].message;
        EXPECT_TRUE (host.boxes[0].message.contains ("\"" + kept.getFullPathName() + "\"")) << host.boxes[0].message;

        // Told once: the start after it finds nothing left of the move.
        controller.reset();
        host.boxes.clear();
        makeController().openLibrary ([] (bool) {});
        EXPECT_TRUE (host.boxes.empty());
    }
}

TEST_F (LibraryControllerTest, QuitDuringALibraryMoveLeavesOneLibraryWhenItComesAfterTheCopy)
{
    // The quit comes once the copy lies in the new folder: before the message thread has named it in
    // the settings, or after that but before the pool has deleted the old folder. The quit settles
    // the move (as the application's shutdown does once the pool has drained), leaving one library.
    for (const bool named : { false, true })
    {
        SCOPED_TRACE (named ? "the settings name the copy" : "the settings never named the copy");
        controller.reset();
        const auto oldFolder = home.getChildFile ("Library");
        const auto newFolder = home.getChildFile ("Moved");
        oldFolder.deleteRecursively();
        newFolder.deleteRecursively();
        libraryFolder = oldFolder;
        host.model.getSettings().libraryDirectory = oldFolder;

        auto& library = makeController();
        openSong (song);
        ASSERT_TRUE (saveAndWait (library));
        const auto id = host.model.getFile().libraryId.get();
        ASSERT_TRUE (host.model.getSettings().saveToFile (Model::Settings::getSettingsFile(), host.model.getMixer()));

        // The copy is held at a pipe in the song's folder until the test closes its writing end.
        const auto pipe = oldFolder.getChildFile ("data").getChildFile (id).getChildFile ("held");
        ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
        host.boxes.clear();
        host.choices = { 1 }; // "Change & move"
        library.changeLibraryDirectory (newFolder);
        int held = -1;
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return (held = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK)) >= 0; }, 20000))
            << "the copy never reached the pipe";

        // From here no message is delivered until the quit: the copy ends once let go, and with every
        // pool thread then held behind it, the message that would name the new folder waits in the queue.
        auto hold = std::make_unique<PoolHold> (host.pool);
        ::close (held);
        ASSERT_TRUE (hold->waitUntilHeld (20000));
        ASSERT_TRUE (newFolder.getChildFile ("Lirado.library").existsAsFile()) << "the copy is in place";
        pipe.deleteFile();
        newFolder.getChildFile ("data").getChildFile (id).getChildFile ("held").deleteFile();

        if (named)
        {
            // The old folder's deletion waits behind the held threads.
            ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return host.model.getSettings().libraryDirectory.get() == newFolder; }, 10000));
        }

        library.settleLibraryMoveAtQuit();
        const auto kept = named ? newFolder : oldFolder;
        const auto other = named ? oldFolder : newFolder;
        EXPECT_EQ (readSettingsLibraryFolder(), kept);
        EXPECT_TRUE (library.isLibraryOpen());
        EXPECT_EQ (library.getItem (id).id, id);
        EXPECT_TRUE (kept.getChildFile ("data").getChildFile (id).getChildFile ("project.vvt").existsAsFile());
        EXPECT_TRUE (other.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty()) << "the other folder holds a copy";
        EXPECT_TRUE (hold->release());
        hold.reset();
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return host.pool.getNumJobs() == 0; }, 10000));
        lirado::test::pumpMessagesFor (30);
        EXPECT_EQ (host.boxes.size(), 1u) << "no failure is told";

        // The next start tells of a move that the settings do not name; one they name has ended.
        controller.reset();
        host.boxes.clear();
        libraryFolder = kept;
        host.model.getSettings().libraryDirectory = kept;
        makeController().openLibrary ([] (bool) {});
        if (named)
            EXPECT_TRUE (host.boxes.empty());
        else
        {
            ASSERT_EQ (host.boxes.size(), 1u);
            EXPECT_TRUE (host.boxes[0].message.startsWith (juce::translate ("msgLibraryMoveUndone"))) << host.boxes[0].message;
        }
        EXPECT_EQ (controller->getItem (id).id, id);
        EXPECT_FALSE (kept.getChildFile ("Lirado.move").exists());
    }
}

TEST_F (LibraryControllerTest, AMoveRunsOffTheMessageThreadUnderItsOverlayAndASaveAskedMeanwhileLandsInTheNewFolder)
{
    auto& library = makeController();
    openSong (song);
    ASSERT_TRUE (saveAndWait (library));
    const auto id = host.model.getFile().libraryId.get();
    const auto target = home.getChildFile ("Moved");

    // Every pool thread waits until released: the move can only wait for the pool.
    PoolHold hold (host.pool);
    ASSERT_TRUE (hold.waitUntilHeld (10000));

    host.choices = { 1 }; // "Change & move"
    host.progressTexts.clear();
    library.changeLibraryDirectory (target);
    EXPECT_TRUE (library.isMovingLibrary());
    EXPECT_EQ (host.progressTexts, (std::vector<juce::String> { juce::translate ("msgMovingLibrary") }));

    // A save asked for meanwhile is neither lost nor reported as failed.
    host.model.getFile().metadata.trackName = "Renamed while moving";
    EXPECT_TRUE (library.saveCurrentProject());
    lirado::test::pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_TRUE (library.isMovingLibrary()) << "the move waits for the pool, not the message thread";
    EXPECT_TRUE (host.boxes.size() == 1) << "no message but the question";

    EXPECT_TRUE (hold.release());
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! library.isMovingLibrary() && host.pool.getNumJobs() == 0; }));
    ASSERT_TRUE (library.waitForPendingWrites (10000));
    lirado::test::pumpMessagesUntil ([] { return false; }, 30);

    EXPECT_EQ (host.model.getSettings().libraryDirectory.get(), target);
    EXPECT_TRUE (library.isLibraryOpen());
    EXPECT_EQ (library.getItem (id).title, "Renamed while moving");
    EXPECT_FALSE (home.getChildFile ("Library").exists());
    EXPECT_EQ (host.boxes.size(), 1u) << "no failure was reported";
}

TEST_F (LibraryControllerTest, SwitchingStoredCopiesOffDeletesThemOnlyWhenConfirmed)
{
    auto& library = makeController();
    openSong (song);
    ASSERT_TRUE (saveAndWait (library));
    const auto item = library.getItem (host.model.getFile().libraryId.get());
    ASSERT_TRUE (library.getStoredAudioFile (item).existsAsFile());

    for (const bool ok : { false, true })
    {
        SCOPED_TRACE (ok ? "Delete copies" : "Keep copies");
        host.model.getSettings().storeOriginalAudioFileInLibrary = true;
        host.answers = { ok };
        host.boxes.clear();
        host.model.getSettings().storeOriginalAudioFileInLibrary = false;
        ASSERT_EQ (host.boxes.size(), 1u);
        if (ok) // Cancel starts no search at all
            lirado::test::pumpMessagesUntil ([&] { return ! library.getStoredAudioFile (item).exists(); });
        EXPECT_EQ (library.getStoredAudioFile (item).exists(), ! ok);
        EXPECT_TRUE (library.getProjectDocumentFile (item).existsAsFile());
    }
}

TEST_F (LibraryControllerTest, RelinkAddsTheNewLocationOnlyForTheMatchingItem)
{
    auto& library = makeController();
    openSong (song);
    ASSERT_TRUE (saveAndWait (library));
    auto item = library.getItem (host.model.getFile().libraryId.get());
    const juce::URL moved (home.getChildFile ("moved/Song.wav"));

    LibraryItem stranger;
    stranger.id = "ffffffffffffffffffffffffffffffff";
    EXPECT_FALSE (library.relinkItem (stranger, moved, item.fileChecksum));
    EXPECT_FALSE (library.relinkItem (item, moved, "00000000000000000000000000000000"));
    EXPECT_FALSE (library.relinkItem (item, moved, {}));

    ASSERT_TRUE (library.relinkItem (item, moved, item.fileChecksum));
    ASSERT_TRUE (library.relinkItem (item, moved, item.fileChecksum));
    const juce::StringArray expected { juce::URL (song).toString (true), moved.toString (true) };
    EXPECT_EQ (item.originalURLs, expected);
    EXPECT_EQ (library.getItem (item.id).originalURLs, expected);
}

TEST_F (LibraryControllerTest, AutoSaveFailureOnAFullDiskIsShownOnce)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a tmpfs of its own";

    SmallDisk disk (home.getChildFile ("small"));
    if (! disk.mounted)
        GTEST_SKIP() << "no tmpfs can be mounted here";

    libraryFolder = disk.folder.getChildFile ("Library");
    host.model.getSettings().libraryDirectory = libraryFolder;
    auto& library = makeController();
    openSong (song);
    ASSERT_TRUE (saveAndWait (library));
    disk.fill();

    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 100; ++i)
            host.model.getFile().bookmarks.addBookmark (juce::RelativeTime (50.0 + round * 100 + i), juce::RelativeTime (1.0),
                                                        "Auto-saved mark with a label long enough to need space " + juce::String (i));
        library.getAutoSaveManager().timerCallback();
        ASSERT_TRUE (library.waitForPendingWrites (10000));
    }

    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! host.boxes.empty(); }));
    lirado::test::pumpMessagesUntil ([] { return false; }, 100); // lets late reports arrive
    ASSERT_EQ (host.boxes.size(), 1u) << "the failures of one song fold into one box and the title's mark";
    EXPECT_EQ (host.boxes[0].kind, "error");
    EXPECT_TRUE (host.model.getFile().notSaved.get());
    controller.reset();
}

TEST_F (LibraryControllerTest, QuittingWithSavesQueuedWritesThemAll)
{
    auto& library = makeController();

    // The writer is held on its first document until the songs below are all queued.
    juce::WaitableEvent gate (true);
    const WriterGateRelease gateRelease (*this, gate);
    library.getWriter().setFaultInjection ([&gate] (const juce::File&)
                                           {
                                               gate.wait (20000);
                                               return false;
                                           });
    juce::StringArray ids;

    for (int i = 0; i < 5; ++i)
    {
        const auto file = home.getChildFile ("songs/Queued " + juce::String (i) + ".wav");
        writeWav (file, 300.0f + 10.0f * (float) i);
        openSong (file);
        ASSERT_TRUE (library.saveCurrentProject());
        ids.add (host.model.getFile().libraryId.get());
        EXPECT_EQ (library.getItem (ids[i]).title, "Title") << "a queued row reads as saved";
    }

    EXPECT_FALSE (library.waitForPendingWrites (0));
    gate.signal();
    controller.reset(); // as the quit does

    for (const auto& id : ids)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (readRowTitle (libraryFolder.getChildFile ("Lirado.library"), id), "Title");
        juce::FileInputStream in (libraryFolder.getChildFile ("data").getChildFile (id).getChildFile ("project.vvt"));
        ASSERT_TRUE (in.openedOk());
        EXPECT_EQ (Model::File::readFromStream (in).status, 0);
    }
}

TEST_F (LibraryControllerTest, AWriterFaultIsShownAndKeepsTheEarlierDocumentAndRow)
{
    auto& library = makeController();
    openSong (song);
    ASSERT_TRUE (saveAndWait (library));
    const auto id = host.model.getFile().libraryId.get();
    const auto document = library.getProjectDocumentFile (library.getItem (id));
    juce::MemoryBlock before;
    ASSERT_TRUE (document.loadFileAsData (before));

    // The disk fills up midway through the document: its temporary file is written in part.
    library.getWriter().setFaultInjection ([] (const juce::File&) { return true; });
    host.model.getFile().bookmarks.addBookmark (juce::RelativeTime (9.0), juce::RelativeTime (1.0), "Lost");
    host.model.getFile().metadata.trackName = "Renamed";
    ASSERT_TRUE (saveAndWait (library));
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! host.boxes.empty(); }));

    EXPECT_EQ (host.boxes[0].kind, "error");
    EXPECT_TRUE (host.boxes[0].message.startsWith ("\"Renamed\" was not saved.\nThe project could not be saved")) << host.boxes[0].message;
    juce::MemoryBlock after;
    ASSERT_TRUE (document.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (readRowTitle (libraryFolder.getChildFile ("Lirado.library"), id), "Title") << "the row is written only after its document";
    EXPECT_TRUE (library.getItemFolder (library.getItem (id)).findChildFiles (juce::File::findFiles, false, ".*").isEmpty());

    // Once there is room again, the next save writes both.
    library.getWriter().setFaultInjection ({});
    ASSERT_TRUE (saveAndWait (library));
    EXPECT_EQ (readRowTitle (libraryFolder.getChildFile ("Lirado.library"), id), "Renamed");
    juce::FileInputStream in (document);
    ASSERT_TRUE (in.openedOk());
    EXPECT_EQ (Model::File::readFromStream (in).tree.getChildWithName ("BOOKMARKS").getNumChildren(), 3);
}

TEST_F (LibraryControllerTest, DeletingAnItemDropsItsQueuedSaves)
{
    auto& library = makeController();
    openSong (song);
    ASSERT_TRUE (saveAndWait (library));
    const auto item = library.getItem (host.model.getFile().libraryId.get());

    // The writer is held on another song's save, so that the item's next save stays queued.
    juce::WaitableEvent entered (true), gate (true);
    std::atomic<bool> holding { false };
    const WriterGateRelease gateRelease (*this, gate);
    library.getWriter().setFaultInjection ([&] (const juce::File&)
                                           {
                                               if (! holding.exchange (true))
                                               {
                                                   entered.signal();
                                                   gate.wait (20000);
                                               }
                                               return false;
                                           });
    const auto other = home.getChildFile ("songs/Other.wav");
    writeWav (other, 660.0f);
    openSong (other);
    ASSERT_TRUE (library.saveCurrentProject());
    ASSERT_TRUE (entered.wait (10000));

    openSong (song);
    ASSERT_TRUE (library.saveCurrentProject());
    ASSERT_EQ (host.model.getFile().libraryId.get(), item.id);
    library.deleteLibraryItem (item, true);
    gate.signal();
    ASSERT_TRUE (library.waitForPendingWrites (10000));

    EXPECT_FALSE (library.getItemFolder (item).exists()) << "the queued save does not bring the folder back";
    EXPECT_TRUE (readRowTitle (libraryFolder.getChildFile ("Lirado.library"), item.id).isEmpty());
    EXPECT_TRUE (library.getItem (item.id).isEmpty());
}

TEST_F (LibraryControllerTest, DeleteWhileSavingReturnsAtOnceAndTheWriterRemovesTheItemWhenTheSaveEnds)
{
    auto& library = makeController();
    openSong (song);
    ASSERT_TRUE (saveAndWait (library));
    const auto item = library.getItem (host.model.getFile().libraryId.get());
    ASSERT_FALSE (item.isEmpty());
    const auto folder = library.getItemFolder (item);
    const auto document = library.getProjectDocumentFile (item);
    ASSERT_TRUE (document.existsAsFile());

    // The song's next save is held while it writes its document, as a long song's is for seconds.
    juce::WaitableEvent entered (true), gate (true);
    std::atomic<bool> saveHeld { false };
    const WriterGateRelease gateRelease (*this, gate);
    library.getWriter().setFaultInjection ([&] (const juce::File& target)
                                           {
                                               if (target == document)
                                               {
                                                   saveHeld = true;
                                                   entered.signal();
                                                   gate.wait (10000);
                                                   saveHeld = false;
                                               }
                                               return false;
                                           });
    host.model.getFile().bookmarks.addBookmark (juce::RelativeTime (8.0), juce::RelativeTime (1.0), "Bridge");
    ASSERT_TRUE (library.saveCurrentProject());
    ASSERT_TRUE (entered.wait (10000));

    library.deleteLibraryItem (item, true);
    EXPECT_TRUE (saveHeld.load()) << "the delete waited for the song's save";
    EXPECT_EQ (host.model.getFile().getLoadState(), Model::File::State::closed);
    EXPECT_TRUE (library.getItem (item.id).isEmpty());
    EXPECT_TRUE (library.getItemByChecksum (item.fileChecksum).isEmpty());

    // Nor does a search show it again while its row is still there.
    std::vector<juce::String> found;
    bool searched = false;
    library.search ({}, {}, {}, [&] (std::vector<velmora::Lirado::LibraryItemSummary> page)
                    {
                        for (const auto& summary : page)
                            found.push_back (summary.id);
                        searched = true;
                    });
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&searched] { return searched; }));
    EXPECT_TRUE (found.empty());

    gate.signal();
    ASSERT_TRUE (library.waitForPendingWrites (10000));

    EXPECT_FALSE (folder.exists()) << "nothing of the song stays on the disk";
    EXPECT_TRUE (readRowTitle (libraryFolder.getChildFile ("Lirado.library"), item.id).isEmpty());
    EXPECT_EQ (countRows(), 0); // pumps the messages the save's end posted
    EXPECT_TRUE (library.getItem (item.id).isEmpty());
    EXPECT_TRUE (host.boxes.empty()) << "the dropped save is not told as failed";
    EXPECT_NE (host.model.getSettings().lastOpenedProjectLibraryId.get(), item.id);
}
