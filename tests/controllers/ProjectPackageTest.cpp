// Project packages: export and import into a fresh library, the question for a known song, a disk
// too small for the unpacking told by the room it needs, an imported song whose working copy does not fit
// the disk told alike (and kept), and hostile packages refused with the library untouched and nothing
// written outside the work folder.
#include "DamagedPackages.h"
#include "ExportTestSupport.h"
#include "NamedPipe.h"
#include "OpenSongTestSupport.h"
#include "UniqueTemporaryFolder.h"

#include "controllers/ExportController.h"

#include "library/ProjectPackage.h"
#include "model/AnalysisIdentifiers.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/DocumentIdentifiers.h"
#include "model/Identifiers.h"
#include "model/StoredDocumentCheck.h"
#include "model/StoredTreeReader.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace controllers_test
{
namespace
{
namespace ProjectPackage = velmora::Lirado::ProjectPackage;
using velmora::Lirado::AudioFormatReaderFactory;

/** Every file under `folder` with its bytes' MD5, by relative path. */
juce::StringPairArray snapshot (const juce::File& folder, const juce::File& skip = {})
{
    juce::StringPairArray found;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
    {
        const auto& file = entry.getFile();

        if (skip != juce::File() && (file == skip || file.isAChildOf (skip)))
            continue;

        found.set (file.getRelativePathFrom (folder), file.isDirectory() ? juce::String ("folder") : AudioFormatReaderFactory::getChecksumOfFile (file));
    }

    return found;
}

/** The bytes of a ZIP archive with `entries` (name, content), deflated. */
juce::MemoryBlock makeZip (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries)
{
    juce::ZipFile::Builder builder;

    for (const auto& [name, content] : entries)
        builder.addEntry (new juce::MemoryInputStream (content, true), 9, name, juce::Time::getCurrentTime());

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

/** The offset of the central-directory header of entry `index` in `zip`; -1 when there is none. */
int findCentralHeader (const juce::MemoryBlock& zip, int index)
{
    const auto* bytes = static_cast<const unsigned char*> (zip.getData());

    for (size_t i = 0; i + 4 <= zip.getSize(); ++i)
        if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2 && index-- == 0)
            return (int) i;

    return -1;
}

void patchInt (juce::MemoryBlock& zip, int offset, juce::uint32 value)
{
    auto* bytes = static_cast<unsigned char*> (zip.getData()) + offset;

    for (int i = 0; i < 4; ++i)
        bytes[i] = (unsigned char) ((value >> (8 * i)) & 0xff);
}

/** Writes `lengthInSamples` of stereo noise from `seed` into `file` as 16-bit WAV at 44.1 kHz: audio
    that does not shrink in a ZIP archive. */
bool writeNoise (const juce::File& file, int lengthInSamples, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> noise (2, lengthInSamples);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (channel, i, random.nextFloat() - 0.5f);

    auto out = file.createOutputStream();
    if (out == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (out.get(), 44100.0, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;

    out.release();
    return writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples());
}

juce::MemoryBlock textBlock (const juce::String& text, bool withZero)
{
    juce::MemoryBlock block (text.toRawUTF8(), text.getNumBytesAsUTF8());

    if (withZero)
        block.append ("", 1);

    return block;
}

class ProjectPackageTest : public OpenSongFixture
{
protected:
    /** Opens a new song and returns its item, with its audio copy stored in the library. */
    LibraryItem openSong()
    {
        host.model.getSettings().storeOriginalAudioFileInLibrary = true;
        song = songs.getChildFile ("Packed.wav");
        EXPECT_TRUE (writeSong (song, 44100.0, 2.0));
        files->openFile (juce::URL (song));
        EXPECT_TRUE (waitUntilReady());
        EXPECT_TRUE (library->waitForPendingWrites (10000));
        return library->getItem (document().libraryId.get());
    }

    /** Exports `item` into `target` and waits for the result. */
    juce::Result exportAndWait (const LibraryItem& item, const juce::File& target)
    {
        auto result = std::make_shared<std::optional<juce::Result>>();
        library->exportProject (item, target, [result] (juce::Result r) { juce::MessageManager::callAsync ([result, r] { *result = r; }); });
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([result] { return result->has_value(); }));
        return result->value_or (juce::Result::fail ("no answer"));
    }

    /** Waits until the imports asked for have been filed, delivered or declined. */
    void waitForImports() { EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! library->isImporting(); })); }

    /** Imports `package` in `mode`; the delivered item, or nullopt when nothing was delivered. */
    std::optional<LibraryItem> importAndWait (const juce::File& package, int mode)
    {
        std::optional<LibraryItem> delivered;
        library->importProject (package, [&delivered] (LibraryItem item, const juce::String&) { delivered = item; }, mode);
        waitForImports();
        return delivered;
    }

    juce::File song;
};

TEST_F (ProjectPackageTest, ExportImportsIntoAFreshLibraryAndAsksForAKnownSong)
{
    start();
    const auto item = openSong();
    ASSERT_TRUE (item.id.isNotEmpty());
    const auto documentBytes = library->getProjectDocumentFile (item).loadFileAsString();

    // Without the audio: exactly the document and a 33-byte checksum.
    host.model.getSettings().exportOriginalAudioFile = false;
    const auto plain = home.getChildFile ("out/Plain.Lirado");
    plain.getParentDirectory().createDirectory();
    ASSERT_TRUE (exportAndWait (item, plain).wasOk());
    {
        juce::ZipFile zip (plain);
        ASSERT_EQ (zip.getNumEntries(), 2);
        EXPECT_EQ (zip.getEntry (0)->filename, "project.vvt");
        EXPECT_EQ (zip.getEntry (1)->filename, "checksum.txt");
        EXPECT_EQ (zip.getEntry (1)->uncompressedSize, 33);
    }

    // With the audio.
    host.model.getSettings().exportOriginalAudioFile = true;
    const auto full = home.getChildFile ("out/Full.Lirado");
    ASSERT_TRUE (exportAndWait (item, full).wasOk());
    EXPECT_NE (juce::ZipFile (full).getEntry ("audio.wav"), nullptr);

    // A failing export keeps the old package: an item without a document.
    const auto before = AudioFormatReaderFactory::getChecksumOfFile (full);
    auto broken = item;
    broken.id = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE (exportAndWait (broken, full).failed());
    EXPECT_EQ (AudioFormatReaderFactory::getChecksumOfFile (full), before);
    // An item with an empty id cannot be exported.
    EXPECT_TRUE (exportAndWait (LibraryItem(), plain).failed());

    // A fresh library (new controllers on another folder) imports it as a new item.
    host.controllers.clear();
    document().clear();
    start (home.getChildFile ("Fresh"), fake.function());
    ASSERT_TRUE (song.deleteFile()); // the audio comes from the package now
    const auto imported = importAndWait (full, LibraryController::askUser);
    ASSERT_TRUE (imported.has_value());
    ASSERT_TRUE (LibraryController::isValidItemId (imported->id));
    EXPECT_EQ (imported->fileChecksum, item.fileChecksum);
    EXPECT_EQ (library->getProjectDocumentFile (*imported).loadFileAsString(), documentBytes);
    EXPECT_TRUE (library->getStoredAudioFile (*imported).existsAsFile());
    EXPECT_FALSE (LibraryController::getImportFolder().exists());

    // Opened through the file controller: the song is there without analysis.
    host.answers.push_back (true);
    files->openFile (juce::URL (plain));
    EXPECT_TRUE (waitUntilReady()) << errors().joinIntoString ("|");
    EXPECT_EQ (document().libraryId.get(), imported->id);
    EXPECT_EQ (fake.calls.load(), 1);

    // The second import asks, naming the project it would overwrite; Cancel delivers nothing, OK the
    // same item.
    document().metadata.artist = "The Harbour Band";
    document().metadata.trackName = "Morning Tide";
    library->saveCurrentProject();
    ASSERT_TRUE (library->waitForPendingWrites (10000));
    ASSERT_EQ (library->getItem (imported->id).title, "Morning Tide");
    host.boxes.clear();
    EXPECT_FALSE (importAndWait (full, LibraryController::askUser).has_value());
    ASSERT_EQ (host.boxes.size(), 1u);
    EXPECT_EQ (host.boxes[0].title, "Overwrite existing project");
    EXPECT_EQ (host.boxes[0].message, "The project\n\"The Harbour Band - Morning Tide\"\nalready exists in the library. Do you want to overwrite it?");
    host.answers.push_back (true);
    const auto again = importAndWait (full, LibraryController::askUser);
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (again->id, imported->id);

    // A preset id always makes a new item with exactly that id.
    const juce::String preset = "00000000000000000000000000000042";
    std::optional<LibraryItem> demo;
    library->importProjectWithId (plain, preset, [&demo] (LibraryItem i) { demo = i; });
    waitForImports();
    ASSERT_TRUE (demo.has_value());
    EXPECT_EQ (demo->id, preset);
    EXPECT_EQ (library->getItem (preset).fileChecksum, item.fileChecksum);
}

TEST_F (ProjectPackageTest, AFiledPackagesRowCarriesItsDocumentsNamesAndTheTimeItWasFiled)
{
    start();
    const auto item = openSong();
    ASSERT_TRUE (item.id.isNotEmpty());
    document().metadata.trackName = "Packed Song";
    document().metadata.artist = "Someone";
    document().metadata.album = "Boxes";
    library->saveCurrentProject();
    ASSERT_TRUE (library->waitForPendingWrites (10000));

    const auto full = home.getChildFile ("out/Full.Lirado");
    const auto plain = home.getChildFile ("out/Plain.Lirado");
    full.getParentDirectory().createDirectory();
    host.model.getSettings().exportOriginalAudioFile = true;
    ASSERT_TRUE (exportAndWait (item, full).wasOk());
    host.model.getSettings().exportOriginalAudioFile = false;
    ASSERT_TRUE (exportAndWait (item, plain).wasOk());

    host.controllers.clear();
    document().clear();
    start (home.getChildFile ("Fresh"), fake.function());

    struct Case
    {
        const char* name;
        juce::File package;
        const char* presetId; // a new item with this id, as the demo project is filed; null: by checksum
        int sourceType;
    };
    const Case cases[] = {
        { "with audio", full, nullptr, LibraryItem::localFile },
        { "without audio, preset id", plain, "00000000000000000000000000000042", LibraryItem::notLocalFile },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = juce::Time::getCurrentTime();
        std::optional<LibraryItem> imported;
        if (c.presetId != nullptr)
        {
            library->importProjectWithId (c.package, c.presetId, [&imported] (LibraryItem i) { imported = i; });
            waitForImports();
        }
        else
            imported = importAndWait (c.package, LibraryController::askUser);
        const auto after = juce::Time::getCurrentTime();
        ASSERT_TRUE (imported.has_value());
        ASSERT_FALSE (imported->isEmpty());

        const auto row = library->getItem (imported->id);
        EXPECT_EQ (row.title, "Packed Song");
        EXPECT_EQ (row.artist, "Someone");
        EXPECT_EQ (row.album, "Boxes");
        EXPECT_EQ (row.sourceType, c.sourceType);
        EXPECT_GE (row.lastOpened.toMilliseconds(), before.toMilliseconds()) << "filed now, not in 1970";
        EXPECT_LE (row.lastOpened.toMilliseconds(), after.toMilliseconds());
    }

    // A row filed bare by an earlier version is described when the package is met again.
    auto bare = library->getItem ("00000000000000000000000000000042");
    bare.title = {};
    bare.artist = {};
    bare.lastOpened = {};
    ASSERT_TRUE (library->getLibrary().saveItem (bare));
    std::optional<LibraryItem> again;
    library->importProjectWithId (plain, "00000000000000000000000000000042", [&again] (LibraryItem i) { again = i; });
    waitForImports();
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (library->getItem (bare.id).title, "Packed Song");
    EXPECT_GT (library->getItem (bare.id).lastOpened.toMilliseconds(), 0);
}

TEST_F (ProjectPackageTest, TheExportedProjectIsAnnouncedWithItsPathOnceWritten)
{
    start();
    const auto item = openSong();
    ASSERT_TRUE (item.id.isNotEmpty());
    auto* exports = new velmora::Lirado::ExportController (host, std::make_unique<FakeExportOutside>());
    host.controllers.add (exports);
    const auto announced = [this]
    {
        juce::StringArray messages;
        for (const auto& box : host.boxes)
            if (box.kind == "message" && box.title == "Export finished")
                messages.add (box.message);
        return messages;
    };

    const auto target = home.getChildFile ("out/Announced.Lirado");
    target.getParentDirectory().createDirectory();
    auto result = std::make_shared<std::optional<juce::Result>>();
    exports->exportProject (target, [result] (juce::Result r) { juce::MessageManager::callAsync ([result, r] { *result = r; }); });
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return result->has_value() && ! announced().isEmpty(); }));
    EXPECT_TRUE (result->value().wasOk());
    ASSERT_EQ (announced().size(), 1);
    EXPECT_TRUE (announced()[0].contains (target.getFullPathName())) << announced()[0];

    // A refused target (the song's own audio) is not announced.
    host.boxes.clear();
    std::optional<juce::Result> refused;
    exports->exportProject (song, [&refused] (juce::Result r) { refused = r; });
    ASSERT_TRUE (refused.has_value());
    EXPECT_TRUE (refused->failed());
    lirado::test::pumpMessagesFor (50);
    EXPECT_TRUE (announced().isEmpty());
}

TEST_F (ProjectPackageTest, AQueuedAutoSaveNeverLandsOverAProjectReplacedByAPackage)
{
    start();
    const auto item = openSong();
    ASSERT_TRUE (item.id.isNotEmpty());
    ASSERT_TRUE (library->waitForPendingWrites (10000));
    host.model.getSettings().exportOriginalAudioFile = false;
    const auto package = home.getChildFile ("out/Before.Lirado");
    package.getParentDirectory().createDirectory();
    ASSERT_TRUE (exportAndWait (item, package).wasOk());
    const auto marksInPackage = document().bookmarks.size();

    // The writer is held on a save of some other document, so that the song's auto-save waits.
    const auto blocker = home.getChildFile ("blocker/project.vvt");
    juce::WaitableEvent entered (true), gate (true);
    library->getWriter().setFaultInjection ([&] (const juce::File& target)
                                            {
                                                if (target == blocker)
                                                {
                                                    entered.signal();
                                                    gate.wait (20000);
                                                }
                                                return false;
                                            });
    velmora::Lirado::LibraryWriter::Save hold;
    hold.itemId = "ffffffffffffffffffffffffffffffff";
    hold.document = document().takeStampedDocument();
    hold.targets.add (blocker);
    library->getWriter().save (std::move (hold));
    ASSERT_TRUE (entered.wait (10000));

    document().bookmarks.addBookmark (juce::RelativeTime (1.5), juce::RelativeTime (0.2), "Edited after the export");
    library->autoSaveProject();
    ASSERT_TRUE (library->getWriter().getPendingRow (item.id).has_value()) << "the auto-save waits behind the held save";

    // The package's filing drops the queued auto-save and takes its turn on the writer's thread.
    std::optional<LibraryItem> imported;
    library->importProject (package, [&imported] (LibraryItem filed, const juce::String&) { imported = filed; },
                            LibraryController::replaceExisting);
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! library->getWriter().getPendingRow (item.id).has_value(); }, 20000))
        << "the queued auto-save was not dropped";
    gate.signal();
    waitForImports();
    ASSERT_TRUE (imported.has_value());
    ASSERT_EQ (imported->id, item.id);
    ASSERT_TRUE (library->waitForPendingWrites (10000));

    juce::FileInputStream in (library->getProjectDocumentFile (item));
    ASSERT_TRUE (in.openedOk());
    const auto read = Model::File::readFromStream (in);
    ASSERT_EQ (read.status, 0);
    EXPECT_EQ (read.tree.getChildWithName ("BOOKMARKS").getNumChildren(), marksInPackage) << "the package's document stays";
}

TEST_F (ProjectPackageTest, APackageFiledOverASongWhileItSavesLandsAfterTheSaveAndTheWindowDoesNotWait)
{
    start();
    const auto item = openSong();
    ASSERT_TRUE (item.id.isNotEmpty());
    host.model.getSettings().exportOriginalAudioFile = false;
    const auto package = home.getChildFile ("out/Before.Lirado");
    package.getParentDirectory().createDirectory();
    ASSERT_TRUE (exportAndWait (item, package).wasOk());
    const auto marksInPackage = document().bookmarks.size();

    // The song's own save is held while it writes its document, as a long song's is for seconds.
    const auto documentFile = library->getProjectDocumentFile (item);
    juce::WaitableEvent entered (true), gate (true);
    std::atomic<bool> saveHeld { false };
    library->getWriter().setFaultInjection ([&] (const juce::File& target)
                                            {
                                                if (target == documentFile)
                                                {
                                                    saveHeld = true;
                                                    entered.signal();
                                                    gate.wait (10000);
                                                    saveHeld = false;
                                                }
                                                return false;
                                            });
    // The edit's auto-save is made at once, so that no later one writes over the filed package.
    document().bookmarks.addBookmark (juce::RelativeTime (1.5), juce::RelativeTime (0.2), "Edited after the export");
    library->getAutoSaveManager().timerCallback();
    ASSERT_TRUE (entered.wait (10000));

    std::optional<LibraryItem> delivered;
    library->importProject (package, [&delivered] (LibraryItem imported, const juce::String&) { delivered = imported; },
                            LibraryController::replaceExisting);

    // Once the unpacking job has handed the package to the message thread, a message posted now comes
    // after the filing's: the window answers it while the save is still held.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return host.pool.getNumJobs() == 0; }));
    bool answered = false;
    juce::MessageManager::callAsync ([&answered] { answered = true; });
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&answered] { return answered; }));
    EXPECT_TRUE (saveHeld.load()) << "the filing waited for the song's save on the message thread";
    EXPECT_FALSE (delivered.has_value()) << "the package is filed only after the save";

    gate.signal();
    waitForImports();
    ASSERT_TRUE (delivered.has_value());
    EXPECT_EQ (delivered->id, item.id);
    ASSERT_TRUE (library->waitForPendingWrites (10000));

    juce::FileInputStream in (documentFile);
    ASSERT_TRUE (in.openedOk());
    const auto read = Model::File::readFromStream (in);
    ASSERT_EQ (read.status, 0);
    EXPECT_EQ (read.tree.getChildWithName ("BOOKMARKS").getNumChildren(), marksInPackage) << "the package's document stays";
}

/** A small tmpfs mounted on `folder` for the scope (with `moreOptions` of the mount, comma-separated,
    when given); `error` says why when it could not be mounted. */
struct ScopedTmpfs
{
    ScopedTmpfs (const juce::File& where, size_t bytes, const juce::String& moreOptions = {}) : folder (where)
    {
        folder.createDirectory();
        auto options = "size=" + juce::String ((juce::int64) bytes);

        if (moreOptions.isNotEmpty())
            options << "," << moreOptions;

        if (::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.toRawUTF8()) == 0)
            mounted = true;
        else
            error = std::strerror (errno);
    }

    ~ScopedTmpfs()
    {
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    juce::File folder;
    bool mounted = false;
    juce::String error;
};

TEST_F (ProjectPackageTest, AFullFileSystemKeepsTheOldPackage)
{
    start();
    // 2 s of stereo noise: its audio does not shrink in the archive (some 350 kB).
    host.model.getSettings().storeOriginalAudioFileInLibrary = true;
    song = songs.getChildFile ("Noise.wav");
    ASSERT_TRUE (writeNoise (song, 88200, 63));
    files->openFile (juce::URL (song));
    ASSERT_TRUE (waitUntilReady());
    const auto item = library->getItem (document().libraryId.get());
    ASSERT_TRUE (item.id.isNotEmpty());

    // 1 MB holds the package without audio (a few kB) and, when nothing else is there, the one with it.
    ScopedTmpfs disk (home.getChildFile ("small"), 1024 * 1024);
    if (! disk.mounted)
        GTEST_SKIP() << "a tmpfs cannot be mounted here (" << disk.error << "); the test needs root in a mount namespace of its own";

    const auto target = disk.folder.getChildFile ("Song.Lirado");
    host.model.getSettings().exportOriginalAudioFile = false;
    ASSERT_TRUE (exportAndWait (item, target).wasOk());
    juce::MemoryBlock oldBytes;
    ASSERT_TRUE (target.loadFileAsData (oldBytes));

    // The package with the audio is some 350 kB; a filler leaves less than that free, down to nothing,
    // so that the disk fills up at the start, in the middle or near the end of the archive.
    host.model.getSettings().exportOriginalAudioFile = true;
    const auto filler = disk.folder.getChildFile ("filler");

    for (const juce::int64 free : { juce::int64 (0), juce::int64 (4096), juce::int64 (64 * 1024), juce::int64 (200 * 1024) })
    {
        struct statvfs before {};
        ASSERT_EQ (::statvfs (disk.folder.getFullPathName().toRawUTF8(), &before), 0);
        const auto available = (juce::int64) before.f_bavail * (juce::int64) before.f_frsize;
        ASSERT_GT (available, free) << free;
        {
            juce::FileOutputStream out (filler);
            ASSERT_TRUE (out.openedOk());
            juce::MemoryBlock block (4096, true);
            for (juce::int64 left = available - free; left > 0; left -= 4096)
                if (! out.write (block.getData(), (size_t) juce::jmin ((juce::int64) 4096, left)))
                    break;
        }

        const auto result = exportAndWait (item, target);
        EXPECT_TRUE (result.failed()) << free;
        // The export's text, then the package and the system's reason.
        EXPECT_EQ (result.getErrorMessage(), juce::translate ("errorCouldNotExportProject") + "\n\"" + target.getFullPathName() + "\"\n"
                                                 + juce::String (std::strerror (ENOSPC)))
            << free;

        juce::MemoryBlock nowBytes;
        ASSERT_TRUE (target.loadFileAsData (nowBytes)) << free;
        EXPECT_TRUE (nowBytes == oldBytes) << free;

        // Only the old package and the filler are there: no temporary file is left.
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (disk.folder, true, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (true);
        EXPECT_EQ (names.joinIntoString ("|"), "filler|Song.Lirado") << free;
        ASSERT_TRUE (filler.deleteFile());
    }

    // The control: with the room back the same export replaces the old package.
    ASSERT_TRUE (exportAndWait (item, target).wasOk());
    EXPECT_NE (juce::ZipFile (target).getEntry ("audio.wav"), nullptr);
    EXPECT_GT (target.getSize(), (juce::int64) oldBytes.getSize());
}

TEST_F (ProjectPackageTest, PackageImportOnAFullDiskSaysSoAndLeavesNothingUnpacked)
{
    start();
    // 20 s of stereo noise: a package of some 3.5 MB, as large as the demo project's.
    host.model.getSettings().storeOriginalAudioFileInLibrary = true;
    song = songs.getChildFile ("Noise.wav");
    ASSERT_TRUE (writeNoise (song, 20 * 44100, 29));
    files->openFile (juce::URL (song));
    ASSERT_TRUE (waitUntilReady());
    const auto item = library->getItem (document().libraryId.get());
    ASSERT_TRUE (item.id.isNotEmpty());
    host.model.getSettings().exportOriginalAudioFile = true;
    const auto package = songs.getChildFile ("Noise.Lirado");
    ASSERT_TRUE (exportAndWait (item, package).wasOk());
    ASSERT_GT (package.getSize(), juce::int64 (3) * 1024 * 1024);

    // The song leaves the library, so that an import that got through would add it again.
    ASSERT_TRUE (library->waitForPendingWrites (10000));
    library->deleteLibraryItem (item, true);
    ASSERT_TRUE (library->waitForPendingWrites (10000));
    ASSERT_TRUE (library->getItemByChecksum (item.fileChecksum).id.isEmpty());

    // The small disk holds the folder the package is unpacked in, as the program's temporary files.
    const auto diskFolder = LibraryController::getImportFolder().getParentDirectory();
    constexpr juce::int64 megabyte = 1024 * 1024;

    /** Opens the package as the user does with a disk of `megabytes` under the unpacking; the error
        shown, empty when none. Nothing may stay on the disk after, whatever the outcome. */
    const auto importOnADiskOf = [&] (juce::int64 megabytes, juce::int64& freeMegabytes) -> juce::String
    {
        ScopedTmpfs disk (diskFolder, (size_t) (megabytes * megabyte));
        if (! disk.mounted)
            return "not mounted: " + disk.error;

        struct statvfs room {};
        EXPECT_EQ (::statvfs (disk.folder.getFullPathName().toRawUTF8(), &room), 0);
        freeMegabytes = (juce::int64) room.f_bavail * (juce::int64) room.f_frsize / megabyte;

        const auto errorsBefore = errors().size();
        files->openFile (juce::URL (package));
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! library->isImporting() && (errors().size() > errorsBefore || document().isReady()); },
                                                      30000));
        EXPECT_TRUE (files->waitUntilIdle());

        for (const auto& entry : juce::RangedDirectoryIterator (disk.folder, true, "*", juce::File::findFilesAndDirectories))
            ADD_FAILURE() << megabytes << " MB: left on the disk: " << entry.getFile().getFullPathName();

        return errors().size() > errorsBefore ? errors()[errorsBefore] : juce::String();
    };

    struct Case
    {
        const char* what;
        juce::int64 megabytes;
    };

    // The figure the message gives for each disk.
    std::vector<juce::int64> needed;

    for (const auto& c : { Case { "a disk with less room than the package", 2 }, Case { "a disk with room for the package alone", 40 } })
    {
        SCOPED_TRACE (c.what);
        const auto before = snapshot (home, diskFolder);
        juce::int64 freeMegabytes = 0;
        const auto message = importOnADiskOf (c.megabytes, freeMegabytes);

        if (message.startsWith ("not mounted"))
            GTEST_SKIP() << "a tmpfs cannot be mounted here (" << message << "); the test needs root in a mount namespace of its own";

        // Why, on which disk, and how much free space the import needs there.
        const auto lines = juce::StringArray::fromLines (message);
        ASSERT_EQ (lines.size(), 4) << message;
        EXPECT_EQ (lines[0], "Could not import project.");
        EXPECT_EQ (lines[1], package.getFullPathName());
        EXPECT_EQ (lines[2], "The disk at \"" + diskFolder.getFullPathName() + "\" is too full.");
        const auto megabytesNeeded = lines[3].fromFirstOccurrenceOf ("needs ", false, false).upToFirstOccurrenceOf (" MB", false, false).getLargeIntValue();
        EXPECT_EQ (lines[3], "The import needs " + juce::String (megabytesNeeded) + " MB of free space on that disk. It has "
                                 + juce::String (freeMegabytes) + " MB free.");
        EXPECT_GT (megabytesNeeded, freeMegabytes);
        needed.push_back (megabytesNeeded);

        // The library is as it was: no row, no folder, no file.
        EXPECT_EQ (snapshot (home, diskFolder), before);
        EXPECT_TRUE (library->getItemByChecksum (item.fileChecksum).id.isEmpty());
    }

    // The figure is the room the import needs: a disk a megabyte smaller refuses the package with the
    // same figure, and a disk of that size takes it.
    ASSERT_EQ (needed.size(), 2u);
    ASSERT_EQ (needed[0], needed[1]);
    juce::int64 freeMegabytes = 0;
    const auto smaller = importOnADiskOf (needed[0] - 1, freeMegabytes);
    EXPECT_TRUE (smaller.contains ("The import needs " + juce::String (needed[0]) + " MB of free space")) << smaller;

    const auto enough = importOnADiskOf (needed[0], freeMegabytes);
    EXPECT_TRUE (enough.isEmpty()) << enough;
    EXPECT_TRUE (waitUntilReady());
    EXPECT_EQ (library->getItemByChecksum (item.fileChecksum).id, document().libraryId.get());
}

TEST_F (ProjectPackageTest, ImportOnAFullDiskSaysWhyWhenNotEvenItsFolderFits)
{
    start();
    host.model.getSettings().exportOriginalAudioFile = true;
    const auto item = openSong();
    ASSERT_TRUE (item.id.isNotEmpty());
    const auto package = songs.getChildFile ("Packed.Lirado");
    ASSERT_TRUE (exportAndWait (item, package).wasOk());

    // The song leaves the library, so that an import that got through would add it again.
    ASSERT_TRUE (library->waitForPendingWrites (10000));
    library->deleteLibraryItem (item, true);
    ASSERT_TRUE (library->waitForPendingWrites (10000));
    ASSERT_TRUE (library->getItemByChecksum (item.fileChecksum).id.isEmpty());

    const auto workFolder = LibraryController::getImportFolder();
    const auto diskFolder = workFolder.getParentDirectory();
    constexpr juce::int64 megabyte = 1024 * 1024;

    struct Case
    {
        const char* what;
        juce::int64 megabytes;
        /** The bytes left free by a filler; -1 for no filler. */
        juce::int64 bytesLeft;
        bool roomForTheImport;
    };

    // A folder takes no room of a tmpfs's blocks, unlike one on ext4 or XFS: each disk has its inodes
    // used up too, so that, as on those, not even the work folder can be made there.
    const Case cases[] = {
        { "a full disk", 2, 0, false },
        { "a disk with one block free", 2, 4096, false },
        { "a disk with room for the import, where no folder can be made", 80, -1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScopedTmpfs disk (diskFolder, (size_t) (c.megabytes * megabyte), "nr_inodes=64");
        if (! disk.mounted)
            GTEST_SKIP() << "a tmpfs cannot be mounted here (" << disk.error << "); the test needs root in a mount namespace of its own";

        if (c.bytesLeft >= 0)
        {
            struct statvfs room {};
            ASSERT_EQ (::statvfs (disk.folder.getFullPathName().toRawUTF8(), &room), 0);
            const auto available = (juce::int64) room.f_bavail * (juce::int64) room.f_frsize;
            juce::FileOutputStream out (disk.folder.getChildFile ("filler"));
            ASSERT_TRUE (out.openedOk());
            juce::MemoryBlock block (4096, true);
            for (juce::int64 left = available - c.bytesLeft; left > 0; left -= 4096)
                ASSERT_TRUE (out.write (block.getData(), (size_t) juce::jmin ((juce::int64) 4096, left)));
            out.flush();
            ASSERT_TRUE (out.getStatus().wasOk());
        }

        // Empty files until the disk takes no more.
        for (int i = 0; i < 1000; ++i)
            if (disk.folder.getChildFile ("inode " + juce::String (i)).create().failed())
                break;

        ASSERT_NE (::mkdir (workFolder.getFullPathName().toRawUTF8(), 0755), 0) << "the disk still takes a folder";
        ASSERT_EQ (errno, ENOSPC);

        struct statvfs room {};
        ASSERT_EQ (::statvfs (disk.folder.getFullPathName().toRawUTF8(), &room), 0);
        const auto freeMegabytes = (juce::int64) room.f_bavail * (juce::int64) room.f_frsize / megabyte;

        const auto errorsBefore = errors().size();
        files->openFile (juce::URL (package));
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! library->isImporting() && (errors().size() > errorsBefore || document().isReady()); },
                                                      30000));
        ASSERT_GT (errors().size(), errorsBefore);
        const auto message = errors()[errorsBefore];
        const auto lines = juce::StringArray::fromLines (message);
        ASSERT_EQ (lines.size(), 4) << message;
        EXPECT_EQ (lines[0], "Could not import project.");
        EXPECT_EQ (lines[1], package.getFullPathName());

        if (c.roomForTheImport)
        {
            // The folder that could not be made, and the system's reason.
            EXPECT_EQ (lines[2], juce::translate ("errorPackageWorkFolder").replace ("%", workFolder.getFullPathName()));
            EXPECT_EQ (lines[3], juce::String (std::strerror (ENOSPC)));
        }
        else
        {
            // The disk and the room the import needs there, as with a disk that takes the folder.
            EXPECT_EQ (lines[2], "The disk at \"" + diskFolder.getFullPathName() + "\" is too full.");
            EXPECT_TRUE (lines[3].startsWith ("The import needs ")) << lines[3];
            EXPECT_TRUE (lines[3].endsWith (" MB of free space on that disk. It has " + juce::String (freeMegabytes) + " MB free.")) << lines[3];
        }

        EXPECT_FALSE (workFolder.exists());
        EXPECT_TRUE (library->getItemByChecksum (item.fileChecksum).id.isEmpty());
    }
}

TEST_F (ProjectPackageTest, ASongsOpenOnAFullDiskSaysWhatItNeedsKeepsTheSongAndOpensOnceThereIsRoom)
{
    start();
    // 20 s of an Ogg song, in the library with its audio copy, then carried away as a package.
    host.model.getSettings().storeOriginalAudioFileInLibrary = true;
    host.model.getSettings().exportOriginalAudioFile = true;
    song = songs.getChildFile ("Tune.ogg");
    ASSERT_TRUE (writeSong (song, 44100.0, 20.0));
    files->openFile (juce::URL (song));
    ASSERT_TRUE (waitUntilReady());
    const auto checksum = library->getItem (document().libraryId.get()).fileChecksum;
    const auto package = songs.getChildFile ("Tune.Lirado");
    ASSERT_TRUE (exportAndWait (library->getItem (document().libraryId.get()), package).wasOk());
    ASSERT_TRUE (library->waitForPendingWrites (10000));
    library->deleteLibraryItem (library->getItem (document().libraryId.get()), true);
    ASSERT_TRUE (library->waitForPendingWrites (10000));
    ASSERT_TRUE (library->getItemByChecksum (checksum).id.isEmpty());

    // The program's temporary folder, where a compressed song is decoded into its working copy and a
    // package unpacked, lies on a disk of 200 MB of the test's own.
    constexpr juce::int64 megabyte = 1024 * 1024;
    const auto diskFolder = LibraryController::getImportFolder().getParentDirectory();
    ScopedTmpfs disk (diskFolder, (size_t) (200 * megabyte));
    if (! disk.mounted)
        GTEST_SKIP() << "a tmpfs cannot be mounted here (" << disk.error << "); the test needs root in a mount namespace of its own";

    const auto filler = disk.folder.getChildFile ("filler");
    const auto bytesFree = [&]
    {
        struct statvfs room {};
        EXPECT_EQ (::statvfs (disk.folder.getFullPathName().toRawUTF8(), &room), 0);
        return (juce::int64) room.f_bavail * (juce::int64) room.f_frsize;
    };
    /** Fills the disk until `megabytes` are left free. */
    const auto leaveFree = [&] (juce::int64 megabytes)
    {
        filler.deleteFile();
        juce::FileOutputStream out (filler);
        ASSERT_TRUE (out.openedOk());
        juce::MemoryBlock block (1024 * 1024, true);
        for (auto left = bytesFree() - megabytes * megabyte; left > 0; left -= (juce::int64) block.getSize())
            ASSERT_TRUE (out.write (block.getData(), (size_t) juce::jmin ((juce::int64) block.getSize(), left)));
    };

    /** Runs an open with `open` and returns the error it showed (empty when none) once it has ended. */
    const auto errorOf = [&] (std::function<void()> open) -> juce::String
    {
        const auto errorsBefore = errors().size();
        open();
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! library->isImporting() && (errors().size() > errorsBefore || document().isReady()); },
                                                      30000));
        EXPECT_TRUE (files->waitUntilIdle());
        return errors().size() > errorsBefore ? errors()[errorsBefore] : juce::String();
    };

    /** Checks that `message` names the song, the disk and the room that opening it needs and has:
        a working copy of 20 s of 16-bit stereo (3.4 MB) beside the 100 MB an open leaves free needs
        104 MB, more than the disk had free just before the open (`freeBefore`, in bytes). */
    const auto expectRoomTold = [&] (const juce::String& message, const juce::String& path, juce::int64 freeBefore)
    {
        const auto lines = juce::StringArray::fromLines (message);
        ASSERT_EQ (lines.size(), 3) << message;
        EXPECT_EQ (lines[0], "Could not decode file: '" + path + "'");
        EXPECT_EQ (lines[1], "The disk at \"" + disk.folder.getFullPathName() + "\" is too full.");
        const auto needed = lines[2].fromFirstOccurrenceOf ("needs ", false, false).upToFirstOccurrenceOf (" MB", false, false).getLargeIntValue();
        const auto free = lines[2].fromFirstOccurrenceOf ("It has ", false, false).upToFirstOccurrenceOf (" MB", false, false).getLargeIntValue();
        EXPECT_EQ (lines[2], "Opening this song needs " + juce::String (needed) + " MB of free space on that disk. It has " + juce::String (free)
                                 + " MB free.");
        EXPECT_EQ (needed, 104);
        EXPECT_GT (needed, free);
        EXPECT_LE (std::abs (free * megabyte - freeBefore), megabyte) << free << " MB said, " << freeBefore << " bytes free";
        EXPECT_FALSE (message.contains ("The disk is full.")) << message;
    };

    /** The library holds the song: its row, its document and its audio copy. */
    const auto expectSongKept = [&]
    {
        const auto item = library->getItemByChecksum (checksum);
        ASSERT_TRUE (item.id.isNotEmpty());
        EXPECT_TRUE (library->getProjectDocumentFile (item).existsAsFile());
        EXPECT_TRUE (library->getItemFolder (item).getChildFile ("audio.ogg").existsAsFile());
    };

    // The package: its import checks for the room it needs itself (some 65 MB) and gets through on a disk
    // with 80 MB free; its song then does not open, saying why.
    leaveFree (80);
    {
        const auto freeBefore = bytesFree();
        const auto message = errorOf ([&] { files->openFile (juce::URL (package)); });
        const auto item = library->getItemByChecksum (checksum);
        ASSERT_TRUE (item.id.isNotEmpty()) << message;
        expectRoomTold (message, library->getItemFolder (item).getChildFile ("audio.ogg").getFullPathName(), freeBefore);
        expectSongKept();
        EXPECT_FALSE (document().isReady());
    }

    // The song chosen in the library, on disks with 80 MB and 3 MB free.
    for (const juce::int64 megabytes : { 80, 3 })
    {
        SCOPED_TRACE (juce::String (megabytes) + " MB free");
        leaveFree (megabytes);
        const auto item = library->getItemByChecksum (checksum);
        const auto freeBefore = bytesFree();
        expectRoomTold (errorOf ([&] { files->openLibraryItem (item); }), library->getItemFolder (item).getChildFile ("audio.ogg").getFullPathName(),
                        freeBefore);
        expectSongKept();
    }

    // A new song opened from its file: told alike, and nothing of it enters the library.
    {
        const auto other = songs.getChildFile ("Other.flac");
        ASSERT_TRUE (writeSong (other, 44100.0, 20.0));
        const auto freeBefore = bytesFree();
        expectRoomTold (errorOf ([&] { files->openFile (juce::URL (other)); }), other.getFullPathName(), freeBefore);
        EXPECT_TRUE (library->getItemByChecksum (AudioFormatReaderFactory::getChecksumOfFile (other)).id.isEmpty());
        expectSongKept();
    }

    // With the room freed the same song opens.
    ASSERT_TRUE (filler.deleteFile());
    const auto item = library->getItemByChecksum (checksum);
    EXPECT_EQ (errorOf ([&] { files->openLibraryItem (item); }), juce::String());
    EXPECT_TRUE (waitUntilReady());
    EXPECT_EQ (document().libraryId.get(), item.id);
}

TEST_F (ProjectPackageTest, HostilePackagesAreRefusedAndChangeNothing)
{
    start();
    const auto item = openSong();
    ASSERT_TRUE (library->waitForPendingWrites (5000));
    const auto checksum = item.fileChecksum;
    juce::MemoryBlock documentBytes, audioBytes, otherAudio;
    ASSERT_TRUE (library->getProjectDocumentFile (item).loadFileAsData (documentBytes));
    ASSERT_TRUE (song.loadFileAsData (audioBytes));
    const auto other = songs.getChildFile ("Other.wav");
    ASSERT_TRUE (writeSong (other, 44100.0, 1.0));
    ASSERT_TRUE (other.loadFileAsData (otherAudio));

    // The song is deleted from the library so that a package that got through would add a row.
    library->deleteLibraryItem (item, true);
    ASSERT_TRUE (library->getItem (item.id).isEmpty());

    const auto check = textBlock (checksum, true);

    struct Case
    {
        juce::String name;
        std::function<juce::MemoryBlock()> make;
    };

    const std::vector<Case> cases {
        { "parent path", [&] { return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "../x", check } }); } },
        { "absolute path", [&] { return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "/tmp/lirado-x", check } }); } },
        { "folder path", [&] { return makeZip ({ { "sub/project.vvt", documentBytes }, { "checksum.txt", check } }); } },
        { "symbolic link", [&]
          {
              auto zip = makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "audio.wav", textBlock ("/etc/passwd", false) } });
              patchInt (zip, findCentralHeader (zip, 2) + 38, 0xA1FF0000u);
              return zip;
          } },
        { "extra entry escaping its folder", [&] { return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "__MACOSX/../../x", check } }); } },
        { "backslash parent path", [&] { return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "..\\x", check } }); } },
        { "drive path", [&] { return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "C:/x", check } }); } },
        { "repeated entry", [&] { return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "project.vvt", documentBytes } }); } },
        { "zip bomb", [&]
          {
              // Declared as 100 bytes, inflating to 64 MB: the unpacking stops at the count.
              juce::MemoryBlock zeros (64 * 1024 * 1024, true);
              auto zip = makeZip ({ { "project.vvt", zeros }, { "checksum.txt", check } });
              patchInt (zip, findCentralHeader (zip, 0) + 24, 100);
              return zip;
          } },
        { "honest bomb", [&]
          {
              // Declared truthfully, but 96 MB of audio from a package of some 100 KB is no song.
              juce::MemoryBlock zeros (96 * 1024 * 1024, true);
              return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "audio.wav", zeros } });
          } },
        { "truncated", [&]
          {
              auto zip = makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check } });
              zip.setSize (zip.getSize() / 2);
              return zip;
          } },
        { "missing checksum", [&] { return makeZip ({ { "project.vvt", documentBytes } }); } },
        { "non-hex checksum", [&] { return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", textBlock ("zz" + checksum.substring (2), true) } }); } },
        { "upper-case checksum", [&] { return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", textBlock (checksum.toUpperCase(), true) } }); } },
        { "foreign document", [&] { return makeZip ({ { "project.vvt", textBlock ("<FILE/>", false) }, { "checksum.txt", check } }); } },
        { "mismatched audio", [&] { return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "audio.wav", otherAudio } }); } },
        { "audio of no format", [&] { return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "audio.exe", audioBytes } }); } },
    };

    const auto libraryFolder = home.getChildFile ("Library");
    const auto workFolder = LibraryController::getImportFolder();
    const auto package = songs.getChildFile ("Hostile.Lirado");

    for (const auto& c : cases)
    {
        const auto bytes = c.make();
        ASSERT_TRUE (package.replaceWithData (bytes.getData(), bytes.getSize())) << c.name;
        ASSERT_TRUE (library->waitForPendingWrites (10000)) << c.name;
        const auto homeBefore = snapshot (home, workFolder);
        const auto databaseBefore = AudioFormatReaderFactory::getChecksumOfFile (libraryFolder.getChildFile ("Lirado.library"));

        const auto delivered = importAndWait (package, LibraryController::replaceExisting);
        ASSERT_TRUE (delivered.has_value()) << c.name;
        EXPECT_TRUE (delivered->id.isEmpty()) << c.name;
        // The unpacked files are removed by the writer, in its turn.
        ASSERT_TRUE (library->waitForPendingWrites (10000)) << c.name;
        EXPECT_EQ (AudioFormatReaderFactory::getChecksumOfFile (libraryFolder.getChildFile ("Lirado.library")), databaseBefore) << c.name;
        EXPECT_EQ (snapshot (home, workFolder), homeBefore) << c.name;
        EXPECT_FALSE (juce::File ("/tmp/lirado-x").exists()) << c.name;
        EXPECT_FALSE (workFolder.exists()) << c.name << ": a refused package leaves no unpacked file";
    }

    // The control: the same entries, well-formed, are accepted.
    const auto good = makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "audio.wav", audioBytes } });
    ASSERT_TRUE (package.replaceWithData (good.getData(), good.getSize()));
    const auto delivered = importAndWait (package, LibraryController::replaceExisting);
    ASSERT_TRUE (delivered.has_value());
    EXPECT_TRUE (LibraryController::isValidItemId (delivered->id));

    // Re-zipped by another tool: a folder entry, the "__MACOSX" files and a stray file are left
    // packed; the three known entries are taken.
    library->deleteLibraryItem (library->getItem (delivered->id), true);
    const auto rezipped = makeZip ({ { "Song/", {} },
                                     { "__MACOSX/", {} },
                                     { "__MACOSX/._project.vvt", check },
                                     { "project.vvt", documentBytes },
                                     { "notes.txt", check },
                                     { "checksum.txt", check },
                                     { "audio.wav", audioBytes } });
    ASSERT_TRUE (package.replaceWithData (rezipped.getData(), rezipped.getSize()));
    const auto fromRezipped = importAndWait (package, LibraryController::replaceExisting);
    ASSERT_TRUE (fromRezipped.has_value());
    EXPECT_TRUE (LibraryController::isValidItemId (fromRezipped->id));
    EXPECT_EQ (fromRezipped->fileChecksum, checksum);
    for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFilesAndDirectories))
        EXPECT_FALSE (entry.getFile().getFileName().containsIgnoreCase ("MACOSX") || entry.getFile().getFileName() == "notes.txt")
            << entry.getFile().getFullPathName();

    // The checksum entry without its zero byte reads as a whole.
    EXPECT_EQ (ProjectPackage::readChecksum (textBlock (checksum, false)), checksum);
    EXPECT_EQ (ProjectPackage::readChecksum (textBlock (checksum, true)), checksum);
}

// Imports one after another unpack into one work folder, which the writer removes in its turn after an
// import: the next one unpacks only once the folder of the one before is gone, however long the writer
// takes to get to it.
TEST_F (ProjectPackageTest, ImportsOneAfterAnotherEachUnpackWhole)
{
    start();
    const auto item = openSong();
    ASSERT_TRUE (item.id.isNotEmpty());
    host.model.getSettings().exportOriginalAudioFile = true;
    const auto good = home.getChildFile ("out/Good.Lirado");
    ASSERT_TRUE (good.getParentDirectory().createDirectory());
    ASSERT_TRUE (exportAndWait (item, good).wasOk());
    library->deleteLibraryItem (item, true);
    ASSERT_TRUE (library->waitForPendingWrites (10000));
    const auto refused = songs.getChildFile ("Refused.Lirado");
    ASSERT_TRUE (refused.replaceWithText ("a letter, not a package"));

    // The writer is busy (a save on a slow disk) until released.
    std::atomic<bool> released { false };
    library->getWriter().post ([&released]
                               {
                                   while (! released.load())
                                       std::this_thread::sleep_for (std::chrono::milliseconds (1));
                               });

    std::vector<std::pair<LibraryItem, juce::String>> delivered;
    const auto collect = [&delivered] (LibraryItem imported, const juce::String& why) { delivered.emplace_back (imported, why); };
    library->importProject (refused, collect, LibraryController::askUser);
    library->importProject (good, collect, LibraryController::askUser);
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! delivered.empty(); })) << "the refusal was not told";

    // While the refused package's folder waits for its removal, the next package is not unpacked into it.
    const auto unpackedEarly = lirado::test::pumpMessagesUntil ([] { return LibraryController::getImportFolder().getChildFile ("checksum.txt").existsAsFile(); }, 1000);
    released = true;
    EXPECT_FALSE (unpackedEarly) << "the next import unpacked before the folder of the one before was removed";
    waitForImports();

    ASSERT_EQ (delivered.size(), 2u);
    EXPECT_TRUE (delivered[0].first.id.isEmpty());
    EXPECT_TRUE (delivered[1].first.id.isNotEmpty()) << delivered[1].second;
    EXPECT_TRUE (delivered[1].second.isEmpty()) << delivered[1].second;
    EXPECT_TRUE (library->getProjectDocumentFile (delivered[1].first).existsAsFile());
    EXPECT_FALSE (LibraryController::getImportFolder().exists()) << "the work folder is left behind";
}

TEST_F (ProjectPackageTest, PackageRefusalNamesItsCause)
{
    // Every package the import refuses is named with the reason, as a refused song is: "Could not
    // import project.", the package's path and, on a line of its own, what is wrong with it.
    start();
    const auto item = openSong();
    ASSERT_TRUE (library->waitForPendingWrites (5000));
    const auto checksum = item.fileChecksum;
    juce::MemoryBlock documentBytes, audioBytes, otherAudio;
    ASSERT_TRUE (library->getProjectDocumentFile (item).loadFileAsData (documentBytes));
    ASSERT_TRUE (song.loadFileAsData (audioBytes));
    const auto other = songs.getChildFile ("Other.wav");
    ASSERT_TRUE (writeSong (other, 44100.0, 1.0));
    ASSERT_TRUE (other.loadFileAsData (otherAudio));
    library->deleteLibraryItem (item, true);

    const auto check = textBlock (checksum, true);
    const auto text = [] (const char* key, const juce::String& detail = {}) { return juce::translate (key).replace ("%", detail); };
    juce::MemoryBlock bombAudio (96 * 1024 * 1024, true);
    const auto honestBombMegabytes = ((juce::int64) (documentBytes.getSize() + check.getSize() + bombAudio.getSize()) + 1024 * 1024 - 1) / (1024 * 1024);

    struct Case
    {
        juce::String name;
        std::function<juce::MemoryBlock()> make; ///< null: no file at all
        juce::String reason;
    };

    const std::vector<Case> cases {
        { "parent path", [&] { return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "../x", check } }); },
          text ("errorPackageEntryOutside", "../x") },
        { "absolute path", [&] { return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "/tmp/lirado-x", check } }); },
          text ("errorPackageEntryOutside", "/tmp/lirado-x") },
        { "symbolic link",
          [&]
          {
              auto zip = makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "audio.wav", textBlock ("/etc/passwd", false) } });
              patchInt (zip, findCentralHeader (zip, 2) + 38, 0xA1FF0000u);
              return zip;
          },
          text ("errorPackageSymbolicLink", "audio.wav") },
        { "repeated entry", [&] { return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "project.vvt", documentBytes } }); },
          text ("errorPackageEntryTwice", "project.vvt") },
        { "two audio entries",
          [&] { return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "audio.wav", audioBytes }, { "audio.flac", audioBytes } }); },
          text ("errorPackageEntryTwice", "audio.flac") },
        { "zip bomb",
          [&]
          {
              juce::MemoryBlock zeros (64 * 1024 * 1024, true);
              auto zip = makeZip ({ { "project.vvt", zeros }, { "checksum.txt", check } });
              patchInt (zip, findCentralHeader (zip, 0) + 24, 100);
              return zip;
          },
          text ("errorPackageEntrySizeWrong", "project.vvt") },
        { "honest bomb", [&] { return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "audio.wav", bombAudio } }); },
          text ("errorPackageTooLarge", juce::String (honestBombMegabytes)) },
        { "wrong checksum", [&] { return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "audio.wav", otherAudio } }); },
          text ("errorPackageChecksumWrong", "audio.wav") },
        { "missing checksum", [&] { return makeZip ({ { "project.vvt", documentBytes } }); }, text ("errorPackageNoChecksum") },
        { "checksum not hexadecimal", [&] { return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", textBlock ("zz" + checksum.substring (2), true) } }); },
          text ("errorPackageChecksumInvalid") },
        { "no document", [&] { return makeZip ({ { "checksum.txt", check }, { "audio.wav", audioBytes } }); }, text ("errorPackageNoDocument") },
        { "foreign document", [&] { return makeZip ({ { "project.vvt", textBlock ("<FILE/>", false) }, { "checksum.txt", check } }); },
          text ("errorPackageDocumentDamaged") },
        { "audio of no format", [&] { return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "audio.exe", audioBytes } }); },
          text ("errorPackageAudioFormat", "audio.exe") },
        { "audio that is no audio", [&] { return makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check }, { "audio.wav", check } }); },
          text ("errorPackageAudioNotDecodable", "audio.wav") },
        { "not a zip", [&] { return textBlock ("a letter, not a package", false); }, text ("errorPackageNotZip") },
        { "empty", [&] { return juce::MemoryBlock(); }, text ("errorPackageEmpty") },
        { "empty archive", [&] { return makeZip ({}); }, text ("errorPackageHoldsNothing") },
        { "cut short",
          [&]
          {
              auto zip = makeZip ({ { "project.vvt", documentBytes }, { "checksum.txt", check } });
              zip.setSize (zip.getSize() / 2);
              return zip;
          },
          text ("errorPackageCutShort") },
        { "a path that does not exist", nullptr, text ("errorFileNotFound") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host.boxes.clear();
        const auto package = songs.getChildFile ("Refused " + c.name + ".Lirado");

        if (c.make != nullptr)
        {
            // An empty block would delete the file rather than leave it empty.
            const auto bytes = c.make();
            ASSERT_TRUE (bytes.isEmpty() ? package.create().wasOk() : package.replaceWithData (bytes.getData(), bytes.getSize()));
        }

        files->openFile (juce::URL (package));
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! errors().isEmpty() && ! library->isImporting(); }));
        EXPECT_EQ (errors().joinIntoString ("|"), "Could not import project.\n" + package.getFullPathName() + "\n" + c.reason);
    }

    // A folder named as a package cannot be read as one.
    host.boxes.clear();
    const auto folderPackage = songs.getChildFile ("Folder.Lirado");
    ASSERT_TRUE (folderPackage.createDirectory());
    files->openFile (juce::URL (folderPackage));
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! errors().isEmpty() && ! library->isImporting(); }));
    EXPECT_EQ (errors().joinIntoString ("|"), "Could not import project.\n" + folderPackage.getFullPathName() + "\n" + text ("errorFileNotReadable"));
}

TEST (ProjectPackageUnpack, APipeNamedAsAPackageIsRefusedUnopened)
{
    const auto folder = lirado::test::createUniqueTemporaryFolder ("lirado-package-pipe");
    ASSERT_TRUE (folder.isDirectory());
    const auto pipe = folder.getChildFile ("fifo.Lirado");
    const auto workFolder = folder.getChildFile ("ImportedProject");
    ASSERT_TRUE (lirado::test::makeNamedPipe (pipe));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    ProjectPackage::Contents contents;
    contents.ok = true;
    EXPECT_TRUE (lirado::test::finishesWithoutWaitingOn (pipe, [&] { contents = ProjectPackage::unpack (pipe, workFolder, formats); }))
        << "the unpacking opened the pipe and waited for a writer";
    EXPECT_FALSE (contents.ok);
    EXPECT_FALSE (workFolder.exists());
    folder.deleteRecursively();
}

TEST_F (ProjectPackageTest, AClaimedLengthBeyondTheSongsAudioMakesNoRoomForLongerLists)
{
    start();
    const auto item = openSong(); // 2 s
    ASSERT_TRUE (library->waitForPendingWrites (5000));
    juce::ValueTree stored;
    {
        juce::FileInputStream in (library->getProjectDocumentFile (item));
        ASSERT_TRUE (in.openedOk());
        stored = Model::StoredTreeReader::readFromGZIPStream (in, {});
    }
    ASSERT_TRUE (stored.hasType (Model::DocumentIDs::FILE));
    juce::MemoryBlock audioBytes;
    ASSERT_TRUE (song.loadFileAsData (audioBytes));
    const auto check = textBlock (item.fileChecksum, true);

    // A day claimed for the two seconds of audio, and ten times the chords two seconds can hold.
    auto claimingADay = stored.createCopy();
    claimingADay.setProperty (Model::DocumentIDs::length, 86000.0, nullptr);
    auto chords = claimingADay.getChildWithName (Model::AnalysisIDs::ANALYSIS).getChildWithName (Model::AnalysisIDs::CHORDS);
    ASSERT_TRUE (chords.isValid());
    chords.removeAllChildren (nullptr);
    const auto numChords = 10 * Model::StoredDocumentCheck::getMaximumNumItems (2.0);
    for (juce::int64 i = 0; i < numChords; ++i)
        chords.appendChild (juce::ValueTree (Model::AnalysisIDs::CHORD, { { Model::IDs::timestamp, 2.0 * (double) i / (double) numChords } }), nullptr);
    const auto damagedBytes = lirado::test::compressDocument (claimingADay);

    library->deleteLibraryItem (item, true);
    document().clear();
    const auto package = songs.getChildFile ("ClaimingADay.Lirado");

    // With the audio in the package, the package is refused as it is unpacked.
    const auto withAudio = makeZip ({ { "project.vvt", damagedBytes }, { "checksum.txt", check }, { "audio.wav", audioBytes } });
    ASSERT_TRUE (package.replaceWithData (withAudio.getData(), withAudio.getSize()));
    const auto refused = importAndWait (package, LibraryController::replaceExisting);
    ASSERT_TRUE (refused.has_value());
    EXPECT_TRUE (refused->id.isEmpty()) << "a package whose document claims a longer song than its audio";

    // Without it, the package is filed (its audio is unknown until the song opens), and the song is
    // refused when it opens with its audio.
    const auto withoutAudio = makeZip ({ { "project.vvt", damagedBytes }, { "checksum.txt", check } });
    ASSERT_TRUE (package.replaceWithData (withoutAudio.getData(), withoutAudio.getSize()));
    const auto filed = importAndWait (package, LibraryController::replaceExisting);
    ASSERT_TRUE (filed.has_value());
    ASSERT_TRUE (LibraryController::isValidItemId (filed->id));

    const auto errorsBefore = errors().size();
    files->openFile (juce::URL (song));
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return errors().size() > errorsBefore || document().isReady(); }, 30000));
    ASSERT_TRUE (files->waitUntilIdle());
    EXPECT_FALSE (document().isReady());
    EXPECT_EQ (errors().size(), errorsBefore + 1);
    EXPECT_LE (document().analysis.chords.size(), (int) Model::StoredDocumentCheck::getMaximumNumItems (2.0));
}
} // namespace
} // namespace controllers_test
