// Failures to write or read that the system refuses: the settings, a song handed to the running program,
// the exports (project, lead sheet, audio loop, MIDI) and the library's move and save, each into or from
// a folder the test makes unwritable or closed. Every one is told in an error box that keeps its usual
// first line and names the file or folder and the system's reason, and nothing saved before changes.
//
// The superuser passes permission bits: run as root, the test's thread (and the threads it starts)
// becomes an ordinary user while it runs, so that it meets the folders as an ordinary user does, with
// the system's own "Permission denied".
#include "ExportTestSupport.h"
#include "MountedDisk.h"
#include "OpenSongTestSupport.h"
#include "OrdinaryUser.h"
#include "ShortWrites.h"

#include "app/ApplicationImpl.h"
#include "app/DemoProjectInstall.h"
#include "app/StartupSequence.h"
#include "library/LocalAudioFormatReaderFactory.h"
#include "library/ProjectPackage.h"
#include "processors/DecodeToWavFile.h"
#include "controllers/ExportController.h"
#include "controllers/SettingsController.h"
#include "engine/AudioLoopExporter.h"
#include "features/CommandIds.h"
#include "features/mainview/ExportActions.h"
#include "model/AtomicFileWriter.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/Mixer.h"
#include "model/SettingsIdentifiers.h"
#include "model/StateIdentifiers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace controllers_test
{
namespace
{
using velmora::Lirado::AudioLoopExporter;
using velmora::Lirado::AudioLoopExportSettings;
using velmora::Lirado::ExportController;
using velmora::Lirado::SettingsController;
using velmora::Lirado::Features::MainView::ExportActions;
namespace Ids = velmora::Lirado::CommandUtils;

/** The MD5 of every file below `folder` (or of `folder` itself when it is a file), by path. */
std::map<juce::String, juce::String> checksumsBelow (const juce::File& folder)
{
    std::map<juce::String, juce::String> sums;
    const auto add = [&sums] (const juce::File& file)
    { sums[file.getFullPathName()] = velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (juce::URL (file)); };

    if (folder.existsAsFile())
        add (folder);
    else
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            add (file);

    return sums;
}

/** A song opened into the library (its document, row and audio copy written), with the real settings
    controller, export controller and export commands, and an engine whose audio-loop export renders
    with the real exporter. The thread is an ordinary user before anything (the home, the threads) is
    made. */
class WriteFailure : private lirado::test::OrdinaryUser,
                     public OpenSongFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (isOrdinary()) << "the test runs as root and could not become an ordinary user";
        host.model.getSettings().storeOriginalAudioFileInLibrary = true;
        start();
        song = songs.getChildFile ("Blue.wav");
        ASSERT_TRUE (writeSong (song, 44100.0, 4.0));
        files->openFile (juce::URL (song));
        ASSERT_TRUE (waitUntilReady());
        ASSERT_TRUE (library->waitForPendingWrites (10000));

        settingsController = new SettingsController (host);
        host.controllers.add (settingsController);
        ASSERT_TRUE (settingsController->saveSettings()) << "the settings are saved once while they can be";

        auto fakeOutside = std::make_unique<FakeExportOutside>();
        outside = fakeOutside.get();
        exports = new ExportController (host, std::move (fakeOutside));
        host.controllers.add (exports);
        actions = std::make_unique<ExportActions> (host);

        document().engineState.loopBounds = { juce::RelativeTime (1.0), juce::RelativeTime (1.5) };
        auto* model = &host.model;
        host.engine.onExportAudioLoop = [model] (const juce::File& target, velmora::CancellationToken token)
        {
            AudioLoopExporter exporter;
            return exporter.run ([model]
                                 {
                                     AudioLoopExportSettings settings;
                                     settings.readDocument (*model);
                                     return settings;
                                 },
                                 target, std::move (token));
        };

        // The folder every export goes into, with a file of each kind already saved there.
        closed = home.getChildFile ("read-only");
        ASSERT_TRUE (closed.createDirectory());

        for (const auto* name : { "Blue.Lirado", "Blue.cho", "Blue.txt", "Blue.pdf", "Blue bars 1 to 2.wav", "Blue chords.mid" })
            ASSERT_TRUE (closed.getChildFile (name).replaceWithText (juce::String ("saved before: ") + name));

        // The probe: a folder without write permission refuses this thread, as it refuses an ordinary user.
        ASSERT_TRUE (setMode (closed, 0555));
        ASSERT_FALSE (closed.getChildFile ("probe").create().wasOk()) << "the test could not make a folder unwritable";
        ASSERT_TRUE (setMode (closed, 0755));
    }

    void TearDown() override
    {
        // Whatever a failed case left closed is opened again, so that the home can be deleted.
        for (const auto& [folder, mode] : restoreModes)
            setMode (folder, mode);

        host.pool.removeAllJobs (true, 10000);
        actions.reset();
        unmountDisks();
    }

    /** Mounts a disk of `megabytes` over `folder` (until unmountDisks); false when mounting is refused. */
    bool mountDisk (const juce::File& folder, int megabytes)
    {
        // Made by the ordinary user: what lies below the disk stays the user's.
        folder.createDirectory();
        std::unique_ptr<lirado::test::MountedDisk> disk;
        asSuperuser ([&] { disk = std::make_unique<lirado::test::MountedDisk> (folder, megabytes); });
        const auto mounted = disk->mounted;
        disks.push_back (std::move (disk));
        return mounted;
    }

    /** Unmounts every disk mounted, the last first. */
    void unmountDisks()
    {
        asSuperuser ([this]
                     {
                         while (! disks.empty())
                             disks.pop_back();
                     });
    }

    /** Fills the disk mounted over `folder` until `bytesLeft` bytes (whole pages) are free on it. */
    static bool fillLeaving (const juce::File& folder, juce::int64 bytesLeft)
    {
        struct statvfs room {};

        if (::statvfs (folder.getFullPathName().toRawUTF8(), &room) != 0)
            return false;

        auto toWrite = (juce::int64) room.f_bavail * (juce::int64) room.f_frsize - bytesLeft;
        juce::FileOutputStream out (folder.getChildFile ("filler"));
        juce::HeapBlock<char> block (65536, true);

        while (toWrite > 0 && out.openedOk())
        {
            const auto count = (size_t) std::min<juce::int64> (toWrite, 65536);

            if (! out.write (block.getData(), count))
                return false;

            toWrite -= (juce::int64) count;
        }

        out.flush();
        return out.getStatus().wasOk();
    }

    /** Fills the disk mounted over `folder` until nothing is free. */
    static bool fill (const juce::File& folder) { return fillLeaving (folder, 0); }

    static bool setMode (const juce::File& file, mode_t mode) { return ::chmod (file.getFullPathName().toRawUTF8(), mode) == 0; }

    /** Takes the permissions of `folder` to `mode` until `restore` is called (or the test ends). */
    void close (const juce::File& folder, mode_t mode)
    {
        struct stat info {};
        ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &info), 0) << folder.getFullPathName();
        restoreModes.emplace_back (folder, info.st_mode & 07777);
        ASSERT_TRUE (setMode (folder, mode)) << folder.getFullPathName();
    }

    /** Gives every closed folder its permissions back, the last closed first. */
    void restore()
    {
        for (auto it = restoreModes.rbegin(); it != restoreModes.rend(); ++it)
            setMode (it->first, it->second);

        restoreModes.clear();
    }

    juce::File song, closed;
    SettingsController* settingsController = nullptr;
    FakeExportOutside* outside = nullptr;
    ExportController* exports = nullptr;
    std::unique_ptr<ExportActions> actions;
    std::vector<std::pair<juce::File, mode_t>> restoreModes;
    std::vector<std::unique_ptr<lirado::test::MountedDisk>> disks;
};

TEST_F (WriteFailure, WriteFailureNamesItsCause)
{
    const auto denied = juce::String (std::strerror (EACCES));
    const auto settingsFile = Model::Settings::getSettingsFile();
    const auto libraryFolder = host.model.getSettings().libraryDirectory.get();
    const auto itemFolder = library->getItemFolder (library->getItem (document().libraryId.get()));
    const auto songId = document().libraryId.get();

    const auto closedSong = songs.getChildFile ("closed").getChildFile ("Green.wav");
    ASSERT_TRUE (writeSong (closedSong, 44100.0, 2.0));

    const auto full = home.getChildFile ("full");
    const auto noRoom = juce::String (std::strerror (ENOSPC));
    const auto package = home.getChildFile ("Blue sent.Lirado");

    /** Mounts a small disk over `folder` with the files named written first, and fills it. */
    const auto fullDiskWith = [this] (const juce::File& folder, const std::map<juce::String, juce::MemoryBlock>& contents)
    {
        ASSERT_TRUE (mountDisk (folder, 1)) << "mounting a disk was refused";

        for (const auto& [name, data] : contents)
            ASSERT_TRUE (folder.getChildFile (name).replaceWithData (data.getData(), data.getSize()));

        ASSERT_TRUE (fill (folder));
    };
    /** The song's folder on a full disk, holding its document (saved first, as it stands, with a
        title of its own) but not its audio copy. */
    const auto songFolderOnAFullDisk = [&]
    {
        document().metadata.trackName = "Blue Song";
        library->saveCurrentProject();
        ASSERT_TRUE (library->waitForPendingWrites (10000));
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! document().notSaved.get(); }, 10000));
        host.boxes.clear();
        juce::MemoryBlock stored;
        ASSERT_TRUE (itemFolder.getChildFile ("project.vvt").loadFileAsData (stored));
        fullDiskWith (itemFolder, { { "project.vvt", stored } });
    };
    const auto saved = [] (const char* name)
    {
        const auto text = juce::String ("saved before: ") + name;
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    };

    // The package that is imported later: the song as it was saved.
    {
        const auto item = library->getItem (songId);
        const auto copies = itemFolder.findChildFiles (juce::File::findFiles, false, "audio.*");
        ASSERT_EQ (copies.size(), 1);
        juce::String failure;
        ASSERT_TRUE (velmora::Lirado::ProjectPackage::write (itemFolder.getChildFile ("project.vvt"), item.fileChecksum, copies[0], package, &failure))
            << failure;
    }
    const auto audioCopy = itemFolder.findChildFiles (juce::File::findFiles, false, "audio.*")[0];

    const struct
    {
        const char* name;
        /** Makes the case's folder unwritable or closed, or its disk full. */
        std::function<void()> prepare;
        /** What the user does. */
        std::function<void()> act;
        /** The first line of the message, as it was before. */
        juce::String firstLine;
        /** The file or folder the message names. */
        juce::File named;
        /** What was saved before and stays as it was: every file below it. */
        juce::File kept;
        /** The last line of the message: the system's reason. */
        juce::String cause = juce::String (std::strerror (EACCES));
        /** The song the message names, where it is about one. */
        juce::String song = {};
        /** The kind of box. */
        juce::String kind = "error";
        /** The library folder the settings name afterwards; the one from before when none. */
        juce::File libraryAfter = {};
    } cases[] = {
        { "the settings, when the preferences are left",
          [&] { close (settingsFile.getParentDirectory(), 0555); },
          [&]
          {
              auto& follow = host.model.getSettings().followPlayCursorOnStepSizeChange;
              follow = ! follow.get();
              document().viewState.mainWindowContent = Model::ViewState::MainWindowContent::preferencesView;
              document().viewState.mainWindowContent = Model::ViewState::MainWindowContent::mainView;
          },
          "Your settings could not be saved: changes made to them will not be kept unless a later save works. The settings file:",
          settingsFile, settingsFile },
        { "a song handed over from a folder that cannot be entered",
          [&] { close (closedSong.getParentDirectory(), 0600); },
          [&]
          {
              const auto chosen = velmora::Lirado::Application::Impl::chooseFileToOpen (juce::StringArray (closedSong.getFullPathName()));
              ASSERT_TRUE (chosen.has_value()) << "the handed-over path is dropped without a word";
              files->openFile (*chosen);
          },
          "Could not open file: " + closedSong.getFullPathName(), closedSong, itemFolder },
        { "the project export",
          [&] { close (closed, 0555); },
          [&]
          {
              outside->answers.push_back (closed.getChildFile ("Blue.Lirado"));
              actions->perform (Ids::exportProject);
          },
          "Could not export project.", closed.getChildFile ("Blue.Lirado"), closed },
        { "the ChordPro lead-sheet export",
          [&] { close (closed, 0555); },
          [&]
          {
              outside->answers.push_back (closed.getChildFile ("Blue.cho"));
              exports->exportLeadSheet (0, { Model::LeadsheetExportSettings::Format::chordPro, false });
          },
          "Could not export lead sheet.", closed.getChildFile ("Blue.cho"), closed },
        { "the plain-text lead-sheet export",
          [&] { close (closed, 0555); },
          [&]
          {
              outside->answers.push_back (closed.getChildFile ("Blue.txt"));
              exports->exportLeadSheet (0, { Model::LeadsheetExportSettings::Format::plainText, false });
          },
          "Could not export lead sheet.", closed.getChildFile ("Blue.txt"), closed },
        { "the PDF lead-sheet export",
          [&]
          {
              // A ChordPro program that writes the PDF it is asked for; the copy onto the target fails.
              const auto program = home.getChildFile ("bin").getChildFile ("chordpro");
              ASSERT_TRUE (program.getParentDirectory().createDirectory());
              ASSERT_TRUE (program.replaceWithText ("#!/bin/sh\n{ echo '%PDF-1.4'; cat \"$2\"; } > \"${1#--output=}\"\n", false, false, "\n"));
              ASSERT_TRUE (program.setExecutePermission (true));
              host.model.getSettings().chordProApp = program.getFullPathName();
              close (closed, 0555);
          },
          [&]
          {
              outside->answers.push_back (closed.getChildFile ("Blue.pdf"));
              exports->exportLeadSheet (0, { Model::LeadsheetExportSettings::Format::chordProAndConvert, false });
          },
          "Could not export lead sheet.", closed.getChildFile ("Blue.pdf"), closed },
        { "the audio-loop export",
          [&] { close (closed, 0555); },
          [&]
          {
              outside->answers.push_back (closed.getChildFile ("Blue bars 1 to 2.wav"));
              actions->perform (Ids::exportLoop);
          },
          "Could not open file: " + closed.getChildFile ("Blue bars 1 to 2.wav").getFullPathName(), closed.getChildFile ("Blue bars 1 to 2.wav"),
          closed },
        { "the MIDI export (as it already was)",
          [&] { close (closed, 0555); },
          [&]
          {
              outside->answers.push_back (closed.getChildFile ("Blue chords.mid"));
              actions->perform (Ids::exportSongChordsToMidi);
          },
          "Could not open file: " + closed.getChildFile ("Blue chords.mid").getFullPathName(), closed.getChildFile ("Blue chords.mid"), closed },
        { "the library move into a folder that cannot be written",
          [&] { close (closed, 0555); },
          [&]
          {
              host.choices.push_back (1); // "Change & move"
              library->changeLibraryDirectory (closed.getChildFile ("New Library"));
          },
          "Could not move library contents", closed.getChildFile ("New Library"), itemFolder },
        { "the library save into a song folder that cannot be written",
          [&] { close (itemFolder, 0555); },
          [&]
          {
              document().metadata.trackName = "Blue, changed";
              library->saveCurrentProject();
          },
          "\"Blue, changed\" was not saved.", libraryFolder, itemFolder },
        { "the MIDI export onto a full disk",
          [&] { fullDiskWith (full, { { "Blue chords.mid", saved ("Blue chords.mid") } }); },
          [&]
          {
              outside->answers.push_back (full.getChildFile ("Blue chords.mid"));
              actions->perform (Ids::exportSongChordsToMidi);
          },
          "Could not write file: " + full.getChildFile ("Blue chords.mid").getFullPathName(), full.getChildFile ("Blue chords.mid"), full, noRoom },
        { "the ChordPro lead-sheet export onto a full disk",
          [&] { fullDiskWith (full, { { "Blue.cho", saved ("Blue.cho") } }); },
          [&]
          {
              outside->answers.push_back (full.getChildFile ("Blue.cho"));
              exports->exportLeadSheet (0, { Model::LeadsheetExportSettings::Format::chordPro, false });
          },
          "Could not export lead sheet.", full.getChildFile ("Blue.cho"), full, noRoom },
        { "the audio-loop export onto a full disk",
          [&] { fullDiskWith (full, { { "Blue bars 1 to 2.wav", saved ("Blue bars 1 to 2.wav") } }); },
          [&]
          {
              outside->answers.push_back (full.getChildFile ("Blue bars 1 to 2.wav"));
              actions->perform (Ids::exportLoop);
          },
          "Could not open file: " + full.getChildFile ("Blue bars 1 to 2.wav").getFullPathName(), full.getChildFile ("Blue bars 1 to 2.wav"), full,
          juce::translate ("errorDiskFull") },
        { "the project export onto a full disk",
          [&] { fullDiskWith (full, { { "Blue.Lirado", saved ("Blue.Lirado") } }); },
          [&]
          {
              outside->answers.push_back (full.getChildFile ("Blue.Lirado"));
              actions->perform (Ids::exportProject);
          },
          "Could not export project.", full.getChildFile ("Blue.Lirado"), full, noRoom },
        { "the song's audio copy that does not fit into the library",
          songFolderOnAFullDisk,
          [&] { library->saveCurrentProject(); },
          "Could not store the original audio file in the library location.", itemFolder.getChildFile (audioCopy.getFileName()), itemFolder, noRoom,
          "Blue Song", "warning" },
        { "the package import whose song does not fit into the library",
          songFolderOnAFullDisk,
          [&]
          {
              host.answers.push_back (true); // "Overwrite"
              files->openFile (juce::URL (package));
          },
          "Could not import project.", itemFolder, itemFolder, noRoom },
        // Last: the library it switches to stays closed.
        { "the library that cannot be opened",
          [&] { close (closed, 0555); },
          [&]
          {
              host.choices.push_back (2); // "Change" (without moving)
              library->changeLibraryDirectory (closed.getChildFile ("Other Library"));
          },
          "The Lirado library could not be opened:", closed.getChildFile ("Other Library"), itemFolder, denied, {}, "error",
          closed.getChildFile ("Other Library") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host.boxes.clear();
        c.prepare();

        if (HasFatalFailure())
            return;

        // Read once the case's folder is closed or its disk full (a disk hides what lay below it).
        const auto before = checksumsBelow (c.kept);
        ASSERT_FALSE (before.empty());

        const auto boxesOfKind = [this, &c]
        {
            juce::StringArray found;
            for (const auto& box : host.boxes)
                if (box.kind == c.kind)
                    found.add (box.message);
            return found;
        };

        c.act();
        const auto said = lirado::test::pumpMessagesUntil ([&] { return ! boxesOfKind().isEmpty(); }, 10000);
        ASSERT_TRUE (library->waitForPendingWrites (10000));
        lirado::test::pumpMessagesFor (100);
        restore();

        // Every case is tried, the silent ones too.
        const auto shown = boxesOfKind();
        EXPECT_TRUE (said) << "nothing was said";
        EXPECT_EQ (shown.size(), said ? 1 : 0) << shown.joinIntoString ("\n---\n");
        EXPECT_EQ (errors().size(), c.kind == "error" ? shown.size() : 0) << errors().joinIntoString ("\n---\n");

        if (! shown.isEmpty())
        {
            const auto& message = shown[0];
            EXPECT_EQ (juce::StringArray::fromLines (message)[0], c.firstLine) << message;
            EXPECT_TRUE (message.contains (c.named.getFullPathName())) << message;
            EXPECT_TRUE (message.endsWith ("\n" + c.cause)) << message;

            if (c.song.isNotEmpty())
            {
                EXPECT_TRUE (message.contains ("\"" + c.song + "\"")) << message;
            }
        }

        // Checked while the disk is still there: nothing on it changed, no part of a file was left.
        EXPECT_EQ (checksumsBelow (c.kept), before);
        unmountDisks();
        EXPECT_EQ (host.model.getSettings().libraryDirectory.get(), c.libraryAfter != juce::File() ? c.libraryAfter : libraryFolder);

        if (c.libraryAfter == juce::File())
        {
            EXPECT_EQ (document().libraryId.get(), songId) << "the open song stays";
        }
    }
}
/** The bytes of `file`, or an empty block when it is missing. */
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

/** True when `package` unpacks whole with the right checksum and carries exactly `document` and `audio`. */
bool unpacksWhole (const juce::File& package, const juce::File& scratch, const juce::File& document, const juce::File& audio,
                   const juce::String& checksum, juce::AudioFormatManager& formats)
{
    const auto contents = velmora::Lirado::ProjectPackage::unpack (package, scratch, formats);
    const auto whole = contents.ok && contents.checksum == checksum && bytesOf (contents.document) == bytesOf (document)
                       && bytesOf (contents.audio) == bytesOf (audio);
    scratch.deleteRecursively();
    return whole;
}

TEST_F (WriteFailure, ShortWriteFailsTheWriteOfEveryWriter)
{
    // Every writer, its file's folder on a disk that takes only part of each block, then one that takes
    // some bytes more and then nothing: each either puts a complete file in place, or fails with the
    // file and the cause and keeps the file it had written before.
    const auto noRoom = juce::String (std::strerror (ENOSPC));
    const auto diskFull = juce::translate ("errorDiskFull");
    const auto songId = document().libraryId.get();
    const auto itemFolder = library->getItemFolder (library->getItem (songId));
    const auto documentFile = itemFolder.getChildFile ("project.vvt");
    const auto audioCopy = itemFolder.findChildFiles (juce::File::findFiles, false, "audio.*")[0];
    const auto out = home.getChildFile ("out");
    const auto work = home.getChildFile ("work");
    const auto settingsFile = Model::Settings::getSettingsFile();
    ASSERT_TRUE (out.createDirectory());
    ASSERT_TRUE (work.createDirectory());
    host.model.getSettings().exportOriginalAudioFile = true;

    // A ChordPro program that writes the PDF it is asked for, into the program's own work folder.
    const auto program = home.getChildFile ("bin").getChildFile ("chordpro");
    ASSERT_TRUE (program.getParentDirectory().createDirectory());
    ASSERT_TRUE (program.replaceWithText ("#!/bin/sh\n{ echo '%PDF-1.4'; head -c 300000 /dev/zero | tr '\\0' 'x'; cat \"$2\"; } > \"${1#--output=}\"\n", false, false, "\n"));
    ASSERT_TRUE (program.setExecutePermission (true));
    host.model.getSettings().chordProApp = program.getFullPathName();

    const auto flac = songs.getChildFile ("Long.flac");
    ASSERT_TRUE (writeSong (flac, 44100.0, 6.0));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    /** What the user is told by a box after `act`: the error's text, or empty when the write was reported done. */
    const auto toldAfter = [this] (const std::function<void()>& act)
    {
        host.boxes.clear();
        act();
        const auto said = lirado::test::pumpMessagesUntil ([this] { return ! host.boxes.empty(); }, 20000);
        EXPECT_TRUE (said) << "nothing was said";
        EXPECT_TRUE (library->waitForPendingWrites (10000));
        return errors().joinIntoString ("\n");
    };
    const auto exportThrough = [&] (int command, const juce::File& target)
    {
        return toldAfter ([&, command, target]
                          {
                              outside->answers.push_back (target);
                              actions->perform (command);
                          });
    };
    int edits = 0;

    const struct
    {
        const char* name;
        /** The file written. */
        juce::File target;
        /** Writes it; returns what the user is told of a failure, empty when it was written. */
        std::function<juce::String()> write;
        /** True when the file in place is complete. */
        std::function<bool()> whole;
        /** A complete file has the size of the one written with room (the content does not change). */
        bool sameSize = true;
        /** What a failure's message names, where it is not the file: the library a song is saved
            into, the song whose working copy is made. */
        juce::File named = {};
        /** The write replaces the earlier file; else it writes only where there is none. */
        bool replaces = true;
    } writers[] = {
        { "the project package export", out.getChildFile ("Blue.Lirado"),
          [&] { return exportThrough (Ids::exportProject, out.getChildFile ("Blue.Lirado")); },
          [&]
          {
              return unpacksWhole (out.getChildFile ("Blue.Lirado"), home.getChildFile ("unpacked"), documentFile, audioCopy,
                                   library->getItem (songId).fileChecksum, host.formats);
          } },
        { "the song document, saved into the library", documentFile,
          [&]
          {
              const auto before = bytesOf (documentFile);
              document().metadata.trackName = "Blue " + juce::String (++edits).paddedLeft ('0', 4);
              host.boxes.clear();
              library->saveCurrentProject();
              EXPECT_TRUE (library->waitForPendingWrites (10000));
              // Told by a box, or seen in the file.
              EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! errors().isEmpty() || bytesOf (documentFile) != before; }, 10000));
              return errors().joinIntoString ("\n");
          },
          [&]
          {
              juce::FileInputStream in (documentFile);
              const auto read = Model::File::readFromStream (in);
              return read.status == 0;
          },
          false, host.model.getSettings().libraryDirectory.get() },
        { "the song's audio copy stored in the library (as a package import files its song)", audioCopy,
          [&]
          {
              juce::String failure;
              return Model::AtomicFileWriter::copy (song, audioCopy, &failure) ? juce::String() : audioCopy.getFullPathName() + "\n" + failure;
          },
          [&] { return bytesOf (audioCopy) == bytesOf (song); } },
        { "the settings", settingsFile,
          [&]
          {
              auto& follow = host.model.getSettings().followPlayCursorOnStepSizeChange;
              follow = ! follow.get();
              juce::String failure;
              return host.model.getSettings().saveToFile (settingsFile, host.model.getMixer(), &failure)
                         ? juce::String()
                         : settingsFile.getFullPathName() + "\n" + failure;
          },
          [&]
          {
              juce::UndoManager undo;
              Model::Mixer mixer { juce::ValueTree (Model::StateIDs::MIXER), &undo };
              Model::Settings read { juce::ValueTree (Model::SettingsIDs::SETTINGS), &undo };
              return read.loadFromFile (settingsFile, mixer)
                     && read.followPlayCursorOnStepSizeChange.get() == host.model.getSettings().followPlayCursorOnStepSizeChange.get();
          },
          false },
        { "the MIDI export", out.getChildFile ("Blue chords.mid"),
          [&] { return exportThrough (Ids::exportSongChordsToMidi, out.getChildFile ("Blue chords.mid")); },
          [&]
          {
              juce::FileInputStream in (out.getChildFile ("Blue chords.mid"));
              juce::MidiFile midi;
              return midi.readFrom (in) && midi.getNumTracks() > 0;
          } },
        { "the ChordPro lead-sheet export", out.getChildFile ("Blue.cho"),
          [&]
          {
              return toldAfter ([&]
                                {
                                    outside->answers.push_back (out.getChildFile ("Blue.cho"));
                                    exports->exportLeadSheet (0, { Model::LeadsheetExportSettings::Format::chordPro, false });
                                });
          },
          [&] { return out.getChildFile ("Blue.cho").loadFileAsString().contains ("{title:"); } },
        { "the PDF lead-sheet copy", out.getChildFile ("Blue.pdf"),
          [&]
          {
              return toldAfter ([&]
                                {
                                    outside->answers.push_back (out.getChildFile ("Blue.pdf"));
                                    exports->exportLeadSheet (0, { Model::LeadsheetExportSettings::Format::chordProAndConvert, false });
                                });
          },
          [&]
          {
              const auto text = out.getChildFile ("Blue.pdf").loadFileAsString();
              return text.startsWith ("%PDF-1.4\n" + juce::String::repeatedString ("x", 300000)) && text.contains ("{title:");
          } },
        { "the audio-loop export", out.getChildFile ("Blue bars 1 to 2.wav"),
          [&] { return exportThrough (Ids::exportLoop, out.getChildFile ("Blue bars 1 to 2.wav")); },
          [&]
          {
              std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out.getChildFile ("Blue bars 1 to 2.wav")));
              return reader != nullptr && reader->lengthInSamples > 0;
          } },
        { "the working copy of a compressed song", work.getChildFile ("audio.wav"),
          [&]
          {
              // Without the note that names its source, the copy is decoded again.
              velmora::Lirado::LocalAudioFormatReaderFactory::getSourceNoteOf (work.getChildFile ("audio.wav")).deleteFile();
              velmora::Lirado::LocalAudioFormatReaderFactory factory (formats, juce::URL (flac), work);
              return factory.prepareWorkingCopyNow ({}).getErrorMessage();
          },
          [&]
          {
              std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (work.getChildFile ("audio.wav")));
              return reader != nullptr && reader->lengthInSamples == (juce::int64) (6.0 * 44100.0);
          },
          true, flac },
        { "the demo project installed at a first start", velmora::Lirado::getDemoProjectFolder().getChildFile ("demo.Lirado"),
          [&]
          {
              // Written only where there is none.
              velmora::Lirado::getDemoProjectFolder().getChildFile ("demo.Lirado").deleteFile();
              juce::String failure;
              velmora::Lirado::installDemoProject (true, &failure);
              return failure;
          },
          [&] { return velmora::Lirado::ProjectPackage::unpack (velmora::Lirado::getDemoProjectFolder().getChildFile ("demo.Lirado"), home.getChildFile ("unpacked"), host.formats).ok; },
          true, {}, false },
    };

    for (const auto& w : writers)
    {
        SCOPED_TRACE (w.name);
        ASSERT_TRUE (w.target.getParentDirectory().createDirectory());

        // With room, as before.
        const auto withRoom = w.write();
        ASSERT_EQ (withRoom, juce::String()) << "a write with room fails";
        ASSERT_TRUE (w.whole());
        const auto fullSize = w.target.getSize();
        ASSERT_GT (fullSize, 0);

        // A disk that takes part of each block, and ones that take a few bytes more, then nothing.
        const struct
        {
            size_t part;
            juce::int64 budget;
        } shortDisks[] = {
            { 1000, -1 }, { 65536 * 4, 0 }, { 65536 * 4, 4096 }, { 1000, 4096 }, { 65536 * 4, fullSize / 2 }, { 777, fullSize - 1 },
            { 65536 * 4, fullSize + 3 * 65536 },
        };

        for (const auto& disk : shortDisks)
        {
            SCOPED_TRACE ("part " + juce::String ((juce::int64) disk.part) + ", budget " + juce::String (disk.budget));

            // The earlier file: one written with room (a failure is told once until a write works again).
            ASSERT_EQ (w.write(), juce::String());
            const auto before = bytesOf (w.target);
            juce::String told;
            int shortened = 0;
            {
                const lirado::test::ShortWrites shortDisk (w.target.getParentDirectory(), disk.part, disk.budget);
                told = w.write();
                shortened = lirado::test::ShortWrites::getShortenedWrites();
            }
            if (disk.budget >= 0 && disk.budget < fullSize)
            {
                EXPECT_GT (shortened, 0) << "the disk cut no write short";
            }

            if (told.isEmpty())
            {
                EXPECT_TRUE (w.whole()) << "a file cut short was put in place";
                EXPECT_TRUE (! w.sameSize || w.target.getSize() == fullSize) << w.target.getSize() << " bytes of " << fullSize;
                EXPECT_TRUE (! w.sameSize || disk.budget < 0 || disk.budget >= fullSize) << "written with less room than the file needs";
            }
            else
            {
                EXPECT_GE (disk.budget, 0) << "failed where the disk took every byte, in parts: " << told;
                EXPECT_TRUE (told.contains ((w.named != juce::File() ? w.named : w.target).getFullPathName())) << told;
                EXPECT_TRUE (told.contains (noRoom) || told.contains (diskFull)) << told;
                if (w.replaces)
                {
                    EXPECT_TRUE (bytesOf (w.target) == before) << "the earlier file was not kept";
                }
                else
                {
                    EXPECT_FALSE (w.target.exists()) << "a file cut short was put in place";
                }
            }

            // No part of a file is left beside it.
            for (const auto& file : w.target.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*"))
                EXPECT_FALSE (file.getFileName().contains ("_temp") || file.getFileName().contains (".part")) << file.getFullPathName();
        }

        // With room again, it writes as before.
        EXPECT_EQ (w.write(), juce::String());
        EXPECT_TRUE (w.whole());
    }
}
TEST_F (WriteFailure, ShortWriteFailsTheWriteOfAPackageExportAtEveryFillLevel)
{
    // A package export onto a small disk filled to leave 0 to 200 KB free in 4 KB steps (and the steps
    // around the package's own size): it is reported finished only when the package reads back whole,
    // and otherwise it names the file and the full disk and leaves nothing on the disk.
    // A song of noise, which does not compress: its package (some 180 KB) fits some of the levels.
    const auto noise = songs.getChildFile ("Noise.wav");
    {
        juce::Random random (141);
        juce::AudioBuffer<float> samples (2, 45000);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < samples.getNumSamples(); ++i)
                samples.setSample (channel, i, random.nextFloat() - 0.5f);

        auto stream = noise.createOutputStream();
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
    }
    files->openFile (juce::URL (noise));
    ASSERT_TRUE (waitUntilReady());
    ASSERT_TRUE (library->waitForPendingWrites (10000));

    const auto songId = document().libraryId.get();
    const auto itemFolder = library->getItemFolder (library->getItem (songId));
    const auto audioCopy = itemFolder.findChildFiles (juce::File::findFiles, false, "audio.*")[0];
    host.model.getSettings().exportOriginalAudioFile = true;
    const auto disk = home.getChildFile ("small");
    ASSERT_TRUE (mountDisk (disk, 8)) << "mounting a disk was refused";
    const auto target = disk.getChildFile ("Noise.Lirado");

    const auto exportPackage = [&]
    {
        host.boxes.clear();
        outside->answers.push_back (target);
        actions->perform (Ids::exportProject);
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! host.boxes.empty(); }, 20000)) << "nothing was said";
        return host.boxes.empty() ? juce::String ("(nothing)") : errors().joinIntoString ("\n");
    };

    ASSERT_EQ (exportPackage(), juce::String());
    const auto packageSize = target.getSize();
    ASSERT_TRUE (target.deleteFile());

    juce::Array<juce::int64> levels;
    for (juce::int64 free = 0; free <= 200 * 1024; free += 4096)
        levels.add (free);
    for (auto free = (packageSize / 4096 - 4) * 4096; free <= packageSize + 32 * 1024; free += 4096)
        levels.addIfNotAlreadyThere (std::max<juce::int64> (0, free));

    int finished = 0;

    for (const auto free : levels)
    {
        SCOPED_TRACE ("free " + juce::String (free));
        disk.getChildFile ("filler").deleteFile();
        target.deleteFile();
        ASSERT_TRUE (fillLeaving (disk, free));

        const auto told = exportPackage();

        if (told.isEmpty())
        {
            ++finished;
            EXPECT_TRUE (unpacksWhole (target, home.getChildFile ("unpacked"), itemFolder.getChildFile ("project.vvt"), audioCopy,
                                       library->getItem (songId).fileChecksum, host.formats))
                << "reported finished, but the package does not read back whole (" << target.getSize() << " bytes)";
        }
        else
        {
            EXPECT_TRUE (told.contains (target.getFullPathName())) << told;
            EXPECT_TRUE (told.contains (juce::String (std::strerror (ENOSPC)))) << told;
            EXPECT_FALSE (target.exists());
        }

        for (const auto& file : disk.findChildFiles (juce::File::findFiles, false, "*"))
            EXPECT_TRUE (file.getFileName() == "filler" || file == target) << file.getFullPathName();
    }

    std::cout << finished << " of " << levels.size() << " fill levels exported; the package has " << packageSize << " bytes" << std::endl;
    EXPECT_GT (finished, 0);
    EXPECT_LT (finished, levels.size());
}
TEST_F (WriteFailure, WriteFailureNamesItsCauseWhenALibraryMoveCannotNameItsNewFolder)
{
    // The songs are copied, but the settings that would name the new folder cannot be written: the
    // user is told, the move is undone, and the old folder, which the next start still reads, is
    // whole and in use.
    const auto settingsFile = Model::Settings::getSettingsFile();
    const auto itemFolder = library->getItemFolder (library->getItem (document().libraryId.get()));
    const auto keptSongs = checksumsBelow (itemFolder);
    const auto keptSettings = checksumsBelow (settingsFile);
    ASSERT_FALSE (keptSongs.empty());

    close (settingsFile.getParentDirectory(), 0555);
    host.choices.push_back (1); // "Change & move"
    library->changeLibraryDirectory (home.getChildFile ("Moved Library"));
    const auto said = lirado::test::pumpMessagesUntil ([this] { return ! errors().isEmpty(); }, 10000);
    ASSERT_TRUE (library->waitForPendingWrites (10000));
    lirado::test::pumpMessagesFor (100);
    restore();

    const auto shown = errors();
    ASSERT_TRUE (said) << "nothing was said";
    ASSERT_EQ (shown.size(), 1) << shown.joinIntoString ("\n---\n");
    EXPECT_EQ (juce::StringArray::fromLines (shown[0])[0],
               "Your settings could not be saved: changes made to them will not be kept unless a later save works. The settings file:")
        << shown[0];
    EXPECT_TRUE (shown[0].contains (settingsFile.getFullPathName())) << shown[0];
    EXPECT_TRUE (shown[0].contains (settingsFile.getFullPathName() + "\"\n" + juce::String (std::strerror (EACCES)) + "\n\n")) << shown[0];
    // The move is undone, and the message says so: the songs stay where the next start looks.
    EXPECT_TRUE (shown[0].endsWith (juce::translate ("msgLibraryMoveUndoneKept") + "\n\"" + library->getLibrary().getFile().getParentDirectory().getFullPathName() + "\""))
        << shown[0];
    EXPECT_FALSE (home.getChildFile ("Moved Library").exists());
    // The old folder is the library in use again: the save that the move put off is written into it
    // (the song's document), and everything else of the song is as it was.
    const auto nowSongs = checksumsBelow (itemFolder);
    EXPECT_EQ (nowSongs.size(), keptSongs.size());
    for (const auto& [path, sum] : keptSongs)
    {
        ASSERT_EQ (nowSongs.count (path), 1u) << path;
        if (! path.endsWith ("project.vvt"))
        {
            EXPECT_EQ (nowSongs.at (path), sum) << path;
        }
    }
    juce::FileInputStream stored (itemFolder.getChildFile ("project.vvt"));
    EXPECT_EQ (Model::File::readFromStream (stored).status, 0);
    EXPECT_EQ (checksumsBelow (settingsFile), keptSettings);
}
TEST_F (WriteFailure, FullDiskWriteFailureSaysWhyAndLeavesNoPartOfAFile)
{
    // Writes that no box reports by itself: what they give the user to read (the start's notice, the
    // demo import's message, the song's open) names the file and the full disk, and the disk holds
    // what it held before, without a short file.
    const auto settingsFolder = Model::Settings::getSettingsFile().getParentDirectory();
    const auto damaged = Model::Settings::getSettingsFile().getSiblingFile (Model::Settings::getSettingsFile().getFileName() + ".damaged");
    const auto demoFolder = velmora::Lirado::getDemoProjectFolder();
    const auto demo = demoFolder.getChildFile ("demo.Lirado");
    const auto work = home.getChildFile ("work");
    const auto flac = songs.getChildFile ("Long.flac");
    const auto noRoom = juce::String (std::strerror (ENOSPC));

    // The working copy of a compressed song: its decoded size, measured on a disk with room.
    ASSERT_TRUE (writeSong (flac, 44100.0, 10.0));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto decode = [&] (const juce::File& target)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (flac));
        return velmora::Lirado::decodeToWavFile (reader.get(), flac, target, velmora::CancellationToken());
    };
    ASSERT_TRUE (decode (home.getChildFile ("measured.wav")).wasOk());
    const auto decodedBytes = home.getChildFile ("measured.wav").getSize();

    const auto text = [] (const char* value) { return juce::MemoryBlock (value, std::strlen (value)); };

    const struct
    {
        const char* name;
        /** The folder over which a small disk is mounted. */
        juce::File folder;
        /** The files on the disk before it fills, by name. */
        std::map<juce::String, juce::MemoryBlock> files;
        /** The bytes the disk keeps free. */
        juce::int64 bytesLeft;
        /** What the program does; returns what the user is given to read. */
        std::function<juce::String()> act;
        juce::String firstLine;
        /** The file the text names. */
        juce::File named;
    } cases[] = {
        { "the copy of damaged settings kept at the start",
          settingsFolder,
          { { "Lirado.settings", text ("not a settings file") } },
          0,
          [&]
          {
              FakeHost starting;
              bool firstStart = true;
              juce::String notice;
              SettingsController::loadSettings (starting, firstStart, &notice);
              // The lines from where the copy is told.
              return juce::StringArray::fromLines (notice.fromFirstOccurrenceOf ("\n\n", false, false)).joinIntoString ("\n");
          },
          "The damaged file could not be kept as:", damaged },
        { "the demo project written at a first start",
          demoFolder,
          {},
          0,
          [&]
          {
              juce::String failure;
              velmora::Lirado::installDemoProject (true, &failure);
              return failure;
          },
          "Could not import project.", demo },
        { "the working copy of a compressed song whose last block does not fit",
          work,
          {},
          // Room for all of it but the part the stream keeps until its last flush.
          decodedBytes - 12 * 1024,
          [&] { return decode (work.getChildFile ("audio.wav")).getErrorMessage(); },
          "Could not decode file: '" + flac.getFullPathName() + "'", flac },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (mountDisk (c.folder, 4)) << "mounting a disk was refused";

        for (const auto& [name, data] : c.files)
            ASSERT_TRUE (c.folder.getChildFile (name).replaceWithData (data.getData(), data.getSize()));

        ASSERT_TRUE (fillLeaving (c.folder, c.bytesLeft));
        const auto before = checksumsBelow (c.folder);

        const auto said = c.act();
        const auto lines = juce::StringArray::fromLines (said);
        EXPECT_EQ (lines[0], c.firstLine) << said;
        EXPECT_TRUE (said.contains (c.named.getFullPathName())) << said;
        EXPECT_TRUE (lines.contains (noRoom)) << said;

        // What the disk held stays; no short file was left on it.
        EXPECT_EQ (checksumsBelow (c.folder), before);
        unmountDisks();
    }
}
} // namespace
} // namespace controllers_test
