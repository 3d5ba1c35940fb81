// A program killed during a package import or export: a helper program files or writes a package in a
// loop and is killed with SIGKILL at varying moments, 50 times. After every kill the library opens without
// a fault, every row has a project document that reads, and an exported package is the old one or a
// complete new one.
#include "ArgumentVector.h"
#include "OpenSongTestSupport.h"
#include "RemovableDisk.h"

#include "library/ProjectPackage.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/Settings.h"
#include "model/UnfinishedWork.h"

#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace controllers_test
{
namespace
{
namespace ProjectPackage = velmora::Lirado::ProjectPackage;

/** The helper program started with its stdout on a pipe; killed and reaped at the end. */
class Helper
{
public:
    explicit Helper (const juce::StringArray& arguments)
    {
        lirado::test::ArgumentVector argv (PACKAGE_CRASH_HELPER, arguments);

        int fds[2];
        if (::pipe (fds) != 0)
            return;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose (&actions, fds[0]);

        if (posix_spawn (&pid, PACKAGE_CRASH_HELPER, &actions, nullptr, argv.get(), environ) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&actions);
        ::close (fds[1]);
        output = fds[0];
    }

    ~Helper()
    {
        kill();
        if (output >= 0)
            ::close (output);
    }

    /** Reads what the helper reports until `line` has come, for at most `timeoutMs`. */
    bool waitForLine (const juce::String& line, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! lines.contains (line))
        {
            const auto now = juce::Time::getMillisecondCounter();
            if (now >= end || ! readFor ((int) (end - now)))
                return false;
        }

        return true;
    }

    /** Takes in what the helper reports during the next `ms` (or until it ends); false when it ended. */
    bool readFor (int ms)
    {
        pollfd fd { output, POLLIN, 0 };
        if (::poll (&fd, 1, ms) <= 0)
            return true;

        char buffer[512];
        const auto count = ::read (output, buffer, sizeof (buffer));
        if (count <= 0)
            return false;

        pending += juce::String::fromUTF8 (buffer, (int) count);
        while (pending.containsChar ('\n'))
        {
            lines.add (pending.upToFirstOccurrenceOf ("\n", false, false));
            pending = pending.fromFirstOccurrenceOf ("\n", false, false);
        }
        return true;
    }

    /** SIGKILL and reap; the exit status, for a helper that had ended by itself. */
    int kill()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            pid = -1;
        }
        return status;
    }

    /** True when an operation had begun and not ended. */
    bool wasWithinAnOperation() const
    {
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].startsWith ("begin") || lines[i].startsWith ("end"))
                return lines[i].startsWith ("begin");
        return false;
    }

    pid_t pid = -1;
    int output = -1;
    int status = 0;
    juce::StringArray lines;
    juce::String pending;
};

/** The ids of the rows of the library database in `folder`. */
juce::StringArray readRowIds (const juce::File& folder)
{
    juce::StringArray ids;
    sqlite3* db = nullptr;

    if (sqlite3_open_v2 (folder.getChildFile ("Lirado.library").getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2 (db, "SELECT id FROM library;", -1, &statement, nullptr) == SQLITE_OK)
        {
            while (sqlite3_step (statement) == SQLITE_ROW)
                ids.add (juce::String::fromUTF8 ((const char*) sqlite3_column_text (statement, 0)));
            sqlite3_finalize (statement);
        }
    }

    sqlite3_close (db);
    return ids;
}

bool documentReads (const juce::File& file)
{
    juce::FileInputStream in (file);
    return in.openedOk() && Model::File::readFromStream (in).status == 0;
}

using PackageCrashTest = OpenSongFixture;

TEST_F (PackageCrashTest, AKilledImportOrExportLeavesEveryRowWithADocument)
{
    // A song of 10 s of stereo noise, so that each operation moves some 1.7 MB.
    start();
    host.model.getSettings().storeOriginalAudioFileInLibrary = true;
    host.model.getSettings().exportOriginalAudioFile = true;
    const auto song = songs.getChildFile ("Noise.wav");
    {
        juce::Random random (5063);
        juce::AudioBuffer<float> noise (2, 441000);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (channel, i, random.nextFloat() - 0.5f);

        auto out = song.createOutputStream();
        ASSERT_NE (out, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (out.get(), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        out.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (noise, 0, noise.getNumSamples()));
    }
    files->openFile (juce::URL (song));
    ASSERT_TRUE (waitUntilReady());
    const auto item = library->getItem (document().libraryId.get());
    ASSERT_TRUE (item.id.isNotEmpty());

    const auto package = songs.getChildFile ("Seed.Lirado");
    {
        std::optional<juce::Result> result;
        library->exportProject (item, package, [&result] (juce::Result r) { juce::MessageManager::callAsync ([&result, r] { result = r; }); });
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&result] { return result.has_value(); }));
        ASSERT_TRUE (result->wasOk());
    }
    ASSERT_TRUE (library->waitForPendingWrites (5000));
    host.pool.removeAllJobs (true, 10000);
    host.controllers.clear();
    document().clear();

    const auto libraryFolder = home.getChildFile ("Library");
    const auto exported = songs.getChildFile ("Out.Lirado");
    const auto scratch = home.getChildFile ("scratch");
    juce::Random random (63);
    int withinAnOperation = 0;

    for (int kill = 0; kill < 50; ++kill)
    {
        const bool importing = kill % 2 == 0;
        Helper helper (importing ? juce::StringArray { "import", libraryFolder.getFullPathName(), package.getFullPathName() }
                                 : juce::StringArray { "export", libraryFolder.getFullPathName(), exported.getFullPathName(), item.id });
        ASSERT_GT (helper.pid, 0);
        ASSERT_TRUE (helper.waitForLine ("ready", 20000)) << kill << " " << helper.lines.joinIntoString ("|");

        // The moment: after the start of operation 0, 1 or 2, and up to 40 ms into it.
        const auto operation = random.nextInt (3);
        ASSERT_TRUE (helper.waitForLine ("begin " + juce::String (operation), 60000)) << kill << " " << helper.lines.joinIntoString ("|");
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) random.nextInt (41);
        while (juce::Time::getMillisecondCounter() < end && helper.readFor ((int) (end - juce::Time::getMillisecondCounter())))
        {
        }

        const auto status = helper.kill();
        ASSERT_TRUE (WIFSIGNALED (status)) << kill << " ended by itself with " << WEXITSTATUS (status);
        while (helper.readFor (0) && helper.pending.isNotEmpty())
        {
        }
        withinAnOperation += helper.wasWithinAnOperation() ? 1 : 0;

        // Every row has a document that reads.
        for (const auto& id : readRowIds (libraryFolder))
            EXPECT_TRUE (documentReads (libraryFolder.getChildFile ("data").getChildFile (id).getChildFile ("project.vvt"))) << kill << " " << id;

        // An exported package is a complete one.
        if (exported.existsAsFile())
        {
            EXPECT_TRUE (ProjectPackage::unpack (exported, scratch, host.formats).ok) << kill;
        }

        // The library opens without a question or an error.
        host.boxes.clear();
        start (libraryFolder, fake.function());
        EXPECT_TRUE (host.boxes.empty()) << kill << " " << host.boxes.front().message;
        EXPECT_EQ (library->getItem (item.id).fileChecksum, item.fileChecksum) << kill;
        host.controllers.clear();
    }

    // Most kills fall inside an operation; the count shows how the moments spread.
    const auto rows = readRowIds (libraryFolder).size();
    std::cout << withinAnOperation << " of 50 kills within an operation; " << rows << " rows" << std::endl;
    RecordProperty ("killsWithinAnOperation", withinAnOperation);
    EXPECT_GE (withinAnOperation, 25);

    // What the kills left behind: staging folders of new items and temporary packages beside the target.
    int leftovers = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (libraryFolder.getChildFile ("data"), false, ".*", juce::File::findDirectories))
        leftovers += entry.getFile().getFileName().contains ("_temp") ? 1 : 0;
    int temporaryPackages = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (songs, false, ".*", juce::File::findFiles))
        temporaryPackages += entry.getFile().getFileName().contains ("temp") ? 1 : 0;
    std::cout << leftovers << " staging folders and " << temporaryPackages << " temporary packages left" << std::endl;
}
/** The hidden files and folders of unfinished work below `folder` (not below hidden folders). */
juce::StringArray findLeftovers (const juce::File& folder)
{
    juce::StringArray found;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto name = entry.getFile().getFileName();

        if (name.startsWithChar ('.') && (name.contains ("_temp") || name.contains (".part")))
            found.add (entry.getFile().getFullPathName());
    }

    return found;
}

TEST_F (PackageCrashTest, InterruptedWorkLeavesNothingBehind)
{
    // The helper program is killed within each kind of work that leaves files outside the program's own
    // work folder: a plug-in examination (its private folder in the temporary folder), and within a write
    // of a package import (its staging folder among the songs' folders), a package export, an audio-loop
    // export and a file export (MIDI, lead sheet) into a folder of the user's. The next start removes
    // what the work left; an export whose folder is away (a disk not mounted) is cleaned up by the first
    // start that finds the folder again.
    start();
    host.model.getSettings().storeOriginalAudioFileInLibrary = true;
    host.model.getSettings().exportOriginalAudioFile = true;
    const auto song = songs.getChildFile ("Blue.wav");
    ASSERT_TRUE (writeSong (song, 44100.0, 4.0));
    files->openFile (juce::URL (song));
    ASSERT_TRUE (waitUntilReady());
    const auto item = library->getItem (document().libraryId.get());
    ASSERT_TRUE (item.id.isNotEmpty());

    const auto package = songs.getChildFile ("Seed.Lirado");
    {
        std::optional<juce::Result> result;
        library->exportProject (item, package, [&result] (juce::Result r) { juce::MessageManager::callAsync ([&result, r] { result = r; }); });
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&result] { return result.has_value(); }));
        ASSERT_TRUE (result->wasOk());
    }
    ASSERT_TRUE (library->waitForPendingWrites (5000));
    host.pool.removeAllJobs (true, 10000);
    host.controllers.clear();
    document().clear();

    const auto libraryFolder = home.getChildFile ("Library");
    const auto userFolder = home.getChildFile ("My exports");
    const auto awayFolder = home.getChildFile ("My exports (away)");
    ASSERT_TRUE (userFolder.createDirectory());
    const auto dataFolder = velmora::Lirado::Model::Settings::getApplicationDataDirectory();
    const auto notes = velmora::Lirado::Model::UnfinishedWork::getNotesFolder();

    const struct
    {
        const char* name;
        juce::StringArray arguments;
        /** The text in the path of the file whose write the helper stalls in. */
        const char* stallAt;
        /** Where the work leaves its hidden file or folder. */
        juce::File folder;
    } works[] = {
        { "a package import", { "import", libraryFolder.getFullPathName(), package.getFullPathName() }, "_temp/", libraryFolder.getChildFile ("data") },
        { "a package export", { "export", libraryFolder.getFullPathName(), userFolder.getChildFile ("Out.Lirado").getFullPathName(), item.id }, "/.Out_temp",
          userFolder },
        { "an audio-loop export", { "loop", libraryFolder.getFullPathName(), userFolder.getChildFile ("Blue bars 1 to 2.wav").getFullPathName() }, ".wav.part",
          userFolder },
        { "a MIDI or lead-sheet export", { "file", libraryFolder.getFullPathName(), userFolder.getChildFile ("Blue chords.mid").getFullPathName() }, "/.Blue chords_temp",
          userFolder },
    };

    // A file of the user's with a name like ours stays.
    const auto usersOwn = userFolder.getChildFile (".notes_temperature.txt");
    ASSERT_TRUE (usersOwn.replaceWithText ("mine"));

    // A plug-in examination: its private folder in the temporary folder, while the scanner program runs.
    {
        SCOPED_TRACE ("a plug-in examination");
        const auto temporary = home.getChildFile ("tmp");
        ASSERT_TRUE (temporary.createDirectory());
        const auto program = home.getChildFile ("bin").getChildFile ("slow-scanner");
        ASSERT_TRUE (program.getParentDirectory().createDirectory());
        // Runs until the program that started it is gone.
        ASSERT_TRUE (program.replaceWithText ("#!/bin/sh\nwhile kill -0 $PPID 2>/dev/null; do sleep 0.1; done\n", false, false, "\n"));
        ASSERT_TRUE (program.setExecutePermission (true));
        const auto examinationFolders = [&] { return temporary.findChildFiles (juce::File::findDirectories, false, "lirado-plugin-scan-*"); };
        {
            Helper helper ({ "examine", libraryFolder.getFullPathName(), program.getFullPathName(), temporary.getFullPathName() });
            ASSERT_GT (helper.pid, 0);
            ASSERT_TRUE (helper.waitForLine ("begin 0", 60000)) << helper.lines.joinIntoString ("|");
            ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! examinationFolders().isEmpty(); }, 20000));
            ASSERT_TRUE (WIFSIGNALED (helper.kill()));
        }

        ASSERT_EQ (examinationFolders().size(), 1) << "the kill left no folder to remove";
        start (libraryFolder, fake.function());
        host.controllers.clear();
        EXPECT_TRUE (examinationFolders().isEmpty());
        EXPECT_TRUE (notes.findChildFiles (juce::File::findFiles, false, "*").isEmpty());
    }

    for (const bool folderAway : { false, true })
    {
        for (const auto& work : works)
        {
            if (folderAway && work.folder != userFolder)
                continue;

            SCOPED_TRACE (juce::String (work.name) + (folderAway ? ", its folder away at the next start" : ""));
            ::setenv ("LIRADO_STALL_WRITES_AT", work.stallAt, 1);
            {
                Helper helper (work.arguments);
                ::unsetenv ("LIRADO_STALL_WRITES_AT");
                ASSERT_GT (helper.pid, 0);
                ASSERT_TRUE (helper.waitForLine ("stalled", 60000)) << helper.lines.joinIntoString ("|");
                const auto status = helper.kill();
                ASSERT_TRUE (WIFSIGNALED (status));
            }

            // The kill came within the work: it left its hidden file or folder.
            auto left = findLeftovers (work.folder);
            left.removeString (usersOwn.getFullPathName());
            ASSERT_FALSE (left.isEmpty()) << "the work left nothing to remove";

            if (folderAway)
            {
                // The disk is away at the next start: nothing is removed and the note stays.
                ASSERT_TRUE (userFolder.moveFileTo (awayFolder));
                start (libraryFolder, fake.function());
                host.controllers.clear();
                EXPECT_FALSE (notes.findChildFiles (juce::File::findFiles, false, "*").isEmpty()) << "the record of the export is gone";
                ASSERT_TRUE (awayFolder.moveFileTo (userFolder));
            }

            start (libraryFolder, fake.function());
            host.controllers.clear();

            EXPECT_EQ (findLeftovers (libraryFolder).joinIntoString ("\n"), juce::String()) << "was: " << left.joinIntoString ("\n");
            EXPECT_EQ (findLeftovers (userFolder).joinIntoString ("\n"), usersOwn.getFullPathName()) << "was: " << left.joinIntoString ("\n");
            EXPECT_EQ (findLeftovers (dataFolder).joinIntoString ("\n"), juce::String());
            EXPECT_TRUE (notes.findChildFiles (juce::File::findFiles, false, "*").isEmpty());
            EXPECT_EQ (usersOwn.loadFileAsString(), "mine");
        }
    }
}
TEST_F (PackageCrashTest, LeftoversOnADiskThatWasAway)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs disks of its own";

    // Exports into the top folder of a disk, killed within their write; the next start runs with the
    // disk unplugged, where only the empty folder it was mounted at is left, and the one after with it
    // back. What the exports left is removed once the disk is found again; the user's own hidden files
    // on it stay.
    start();
    host.model.getSettings().storeOriginalAudioFileInLibrary = true;
    host.model.getSettings().exportOriginalAudioFile = true;
    const auto song = songs.getChildFile ("Blue.wav");
    ASSERT_TRUE (writeSong (song, 44100.0, 4.0));
    files->openFile (juce::URL (song));
    ASSERT_TRUE (waitUntilReady());
    const auto item = library->getItem (document().libraryId.get());
    ASSERT_TRUE (item.id.isNotEmpty());
    ASSERT_TRUE (library->waitForPendingWrites (5000));
    host.pool.removeAllJobs (true, 10000);
    host.controllers.clear();
    document().clear();

    lirado::test::RemovableDisk disk (home.getChildFile ("media/USB"), home.getChildFile (".drives/usb"), 64);
    if (! disk.mounted)
        GTEST_SKIP() << "no disk can be mounted here";

    const auto libraryFolder = home.getChildFile ("Library");
    const auto notes = velmora::Lirado::Model::UnfinishedWork::getNotesFolder();
    const auto usersOwn = disk.folder.getChildFile (".notes_temperature.txt");
    const auto usersPart = disk.folder.getChildFile (".Blue bars 1 to 2.wav.part.txt");

    const struct
    {
        const char* name;
        juce::StringArray arguments;
        /** The text in the path of the file whose write the helper stalls in. */
        const char* stallAt;
    } works[] = {
        { "an audio-loop export", { "loop", libraryFolder.getFullPathName(), disk.folder.getChildFile ("Blue bars 1 to 2.wav").getFullPathName() }, ".wav.part" },
        { "a package export", { "export", libraryFolder.getFullPathName(), disk.folder.getChildFile ("Out.Lirado").getFullPathName(), item.id }, "/.Out_temp" },
        { "a MIDI or lead-sheet export", { "file", libraryFolder.getFullPathName(), disk.folder.getChildFile ("Blue chords.mid").getFullPathName() },
          "/.Blue chords_temp" },
    };

    for (const auto& work : works)
    {
        SCOPED_TRACE (work.name);
        ASSERT_TRUE (disk.bringBack());
        ASSERT_TRUE (usersOwn.replaceWithText ("mine"));
        ASSERT_TRUE (usersPart.replaceWithText ("mine too"));

        ::setenv ("LIRADO_STALL_WRITES_AT", work.stallAt, 1);
        {
            Helper helper (work.arguments);
            ::unsetenv ("LIRADO_STALL_WRITES_AT");
            ASSERT_GT (helper.pid, 0);
            ASSERT_TRUE (helper.waitForLine ("stalled", 60000)) << helper.lines.joinIntoString ("|");
            ASSERT_TRUE (WIFSIGNALED (helper.kill()));
        }

        const juce::StringArray own { usersPart.getFullPathName(), usersOwn.getFullPathName() };
        auto left = findLeftovers (disk.folder);
        for (const auto& path : own)
            left.removeString (path);
        ASSERT_FALSE (left.isEmpty()) << "the work left nothing to remove";

        // The disk is away: its place is an empty folder, and the start keeps the note for later.
        ASSERT_TRUE (disk.takeAway());
        ASSERT_TRUE (disk.folder.isDirectory());
        ASSERT_TRUE (disk.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").isEmpty());
        start (libraryFolder, fake.function());
        host.controllers.clear();
        EXPECT_FALSE (notes.findChildFiles (juce::File::findFiles, false, "*").isEmpty()) << "the record of the export is gone";

        // The disk is back: the next start removes what the export left, and only that.
        ASSERT_TRUE (disk.bringBack());
        ASSERT_EQ (findLeftovers (disk.folder).size(), left.size() + own.size()) << "the disk came back without what the export left";
        start (libraryFolder, fake.function());
        host.controllers.clear();

        auto found = findLeftovers (disk.folder);
        found.sort (false);
        EXPECT_EQ (found.joinIntoString ("\n"), own.joinIntoString ("\n")) << "was: " << left.joinIntoString ("\n");
        EXPECT_TRUE (notes.findChildFiles (juce::File::findFiles, false, "*").isEmpty());
        EXPECT_EQ (usersOwn.loadFileAsString(), "mine");
        EXPECT_EQ (usersPart.loadFileAsString(), "mine too");
    }

    // A note of an earlier version, which names no disk, is acted on where its folder is found.
    const auto target = disk.folder.getChildFile ("Earlier.wav");
    const auto earlierPart = disk.folder.getChildFile (".Earlier.wav.part.tmp");
    ASSERT_TRUE (earlierPart.replaceWithText ("cut short"));
    ASSERT_TRUE (notes.getChildFile ("earlier.work").replaceWithText ("export\n" + target.getFullPathName() + "\n1\n"));
    start (libraryFolder, fake.function());
    host.controllers.clear();
    EXPECT_FALSE (earlierPart.exists());
    EXPECT_TRUE (notes.findChildFiles (juce::File::findFiles, false, "*").isEmpty());
    EXPECT_EQ (usersOwn.loadFileAsString(), "mine");
}
} // namespace
} // namespace controllers_test
