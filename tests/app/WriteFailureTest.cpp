// Failures to write or read that the system refuses: the settings, a song handed to the running program,
// the exports (project, lead sheet, audio loop, MIDI) and the library's move and save, each into or from
// a folder the test makes unwritable or closed. Every one is told in an error box that keeps its usual
// first line and names the file or folder and the system's reason, and nothing saved before changes.
//
// The superuser passes permission bits: run as root, the test's thread (and the threads it starts)
// becomes an ordinary user while it runs, so that it meets the folders as an ordinary user does, with
// the system's own "Permission denied".
#include "ExportTestSupport.h"
#include "OpenSongTestSupport.h"
#include "OrdinaryUser.h"

#include "app/ApplicationImpl.h"
#include "controllers/ExportController.h"
#include "controllers/SettingsController.h"
#include "engine/AudioLoopExporter.h"
#include "features/CommandIds.h"
#include "features/mainview/ExportActions.h"
#include "model/AudioFormatReaderFactory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>

#include <sys/stat.h>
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
    }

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

    const struct
    {
        const char* name;
        /** Makes the case's folder unwritable or closed. */
        std::function<void()> closeFolder;
        /** What the user does. */
        std::function<void()> act;
        /** The first line of the message, as it was before. */
        juce::String firstLine;
        /** The file or folder the message names. */
        juce::File named;
        /** What was saved before and stays as it was: every file below it. */
        juce::File kept;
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
              host.answers.push_back (true); // "Change and move"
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
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host.boxes.clear();
        const auto before = checksumsBelow (c.kept);
        ASSERT_FALSE (before.empty());

        c.closeFolder();
        c.act();
        const auto said = lirado::test::pumpMessagesUntil ([this] { return ! errors().isEmpty(); }, 10000);
        ASSERT_TRUE (library->waitForPendingWrites (10000));
        lirado::test::pumpMessagesFor (100);
        restore();

        // Every case is tried, the silent ones too.
        const auto shown = errors();
        EXPECT_TRUE (said) << "nothing was said";
        EXPECT_EQ (shown.size(), said ? 1 : 0) << shown.joinIntoString ("\n---\n");

        if (! shown.isEmpty())
        {
            const auto& message = shown[0];
            EXPECT_EQ (juce::StringArray::fromLines (message)[0], c.firstLine) << message;
            EXPECT_TRUE (message.contains (c.named.getFullPathName())) << message;
            EXPECT_TRUE (message.endsWith ("\n" + denied)) << message;
        }

        EXPECT_EQ (checksumsBelow (c.kept), before);
        EXPECT_EQ (host.model.getSettings().libraryDirectory.get(), libraryFolder);
        EXPECT_EQ (document().libraryId.get(), songId) << "the open song stays";
    }
}
TEST_F (WriteFailure, WriteFailureNamesItsCauseWhenALibraryMoveCannotNameItsNewFolder)
{
    // The songs are copied, but the settings that would name the new folder cannot be written: the
    // user is told, and the old folder, which the next start still reads, stays whole.
    const auto settingsFile = Model::Settings::getSettingsFile();
    const auto itemFolder = library->getItemFolder (library->getItem (document().libraryId.get()));
    const auto keptSongs = checksumsBelow (itemFolder);
    const auto keptSettings = checksumsBelow (settingsFile);
    ASSERT_FALSE (keptSongs.empty());

    close (settingsFile.getParentDirectory(), 0555);
    host.answers.push_back (true); // "Change and move"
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
    EXPECT_TRUE (shown[0].endsWith ("\n" + juce::String (std::strerror (EACCES)))) << shown[0];
    EXPECT_EQ (checksumsBelow (itemFolder), keptSongs);
    EXPECT_EQ (checksumsBelow (settingsFile), keptSettings);
}
} // namespace
} // namespace controllers_test
