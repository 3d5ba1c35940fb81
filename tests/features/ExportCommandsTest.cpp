// The main view's export commands, registered in a command target of their own and invoked through the
// command manager: the note check, the proposed names, the remembered folder, the active states, the
// completion of a background export and the lead-sheet overlay.
#include "ControllerTestSupport.h"
#include "ExportTestSupport.h"

#include "MessagePump.h"
#include "TestSong.h"
#include "UniqueTemporaryFolder.h"
#include "controllers/ExportController.h"
#include "features/CommandTable.h"
#include "features/CommandTarget.h"
#include "features/CommandUtils.h"
#include "features/mainview/ExportActions.h"
#include "kit/EnglishTranslations.h"
#include "model/Model.h"
#include "overlays/ExportLeadSheetOverlay.h"

#include <cstdlib>
#include <thread>

namespace
{
namespace Model = velmora::Lirado::Model;
namespace MT = velmora::MusicTheory;
using velmora::Lirado::ExportController;
using velmora::Lirado::ExportLeadSheetOverlay;
using velmora::Lirado::Features::MainView::ExportActions;
namespace Ids = velmora::Lirado::CommandUtils;

/** The host that also notes on which thread each error box was asked for. */
class ThreadNotingHost : public controllers_test::FakeHost
{
public:
    // Notes the thread first and then forwards to FakeHost, so a test can check both the recorded
    // box and the thread it was asked for on.
    void showErrorMessage (const juce::String& message) override
    {
        errorsOnMessageThread.push_back (juce::MessageManager::getInstance()->isThisTheMessageThread());
        FakeHost::showErrorMessage (message);
    }

    std::vector<bool> errorsOnMessageThread;
};

// Holds one song, one controller and one set of actions, with the commands going through a real
// command manager. The export controller's contact with dialogs and opened files is a fake that
// the tests read and feed.
class ExportCommands : public ::testing::Test
{
protected:
    ExportCommands()
    {
        velmora::Lirado::installEnglishTranslations();
        // HOME points into a fresh folder for the length of a test, and the old value is kept for
        // the destructor. The variable belongs to the whole process, so leaving it changed would
        // reach later tests.
        home = lirado::test::createUniqueTemporaryFolder ("lirado-export-commands");
        previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        out = home.getChildFile ("out");
        out.createDirectory();

        lirado::test::openTestSong (host.model);
        // The track name is the stem of each proposed file name, as in "Blue chords.mid".
        host.model.getFile().metadata.trackName = "Blue";
        // The plain pointer has to be taken before the move, because the controller owns the fake
        // afterwards. It stays usable until the destructor clears the controllers.
        auto fake = std::make_unique<controllers_test::FakeExportOutside>();
        outside = fake.get();
        exports = new ExportController (host, std::move (fake));
        host.controllers.add (exports);
        host.window.setSize (1000, 700);

        // Stands in for the window: overlay tokens the actions hand over are collected, so a test
        // can inspect them and the destructor can hide them.
        actions = std::make_unique<ExportActions> (host, [this] (const velmora::OverlayPlacer::HideToken& token) { kept.push_back (token); });

        // Walks the ids as one consecutive range, so the export ids must stay contiguous and each
        // needs a row in the command table: the row pointer is dereferenced without a check.
        for (int id = Ids::exportProject; id <= Ids::exportLoopLeadSheet; ++id)
        {
            const auto* row = Ids::findCommandTableRow (id);
            target.addCommand (std::make_unique<Ids::AppCommand> (
                id, *actions,
                [id, row] (ExportActions& a, juce::ApplicationCommandInfo& info)
                {
                    Ids::setInfoFromTable (*row, info);
                    info.setActive (a.isActive (id));
                },
                [id] (ExportActions& a) { a.perform (id); }));
        }

        host.commands.registerAllCommandsForTarget (&target);
        host.commands.setFirstCommandTarget (&target);
    }

    // Takes things down in order of dependence. Overlays go first, then the manager lets go of the
    // target, which is destroyed before the host. Pool jobs are ended before the actions and
    // controllers they may still use disappear.
    ~ExportCommands() override
    {
        for (auto& token : kept)
            token.hide (false, true);

        host.commands.setFirstCommandTarget (nullptr);
        host.pool.removeAllJobs (true, 10000);
        actions.reset();
        host.controllers.clear();
        // The mappings are global to JUCE, so the English ones installed by the constructor are
        // dropped here.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    // Passing false runs the command synchronously, so its dialogs and boxes can be checked as
    // soon as this returns. The result tells whether a target handled the command.
    bool invoke (int id) { return host.commands.invokeDirectly (id, false); }

    // Asks the target for fresh command info on each call, so the answer follows the model as it
    // is now and not a state cached at registration.
    bool isActive (int id)
    {
        juce::ApplicationCommandInfo info (id);
        target.getCommandInfo (id, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    }

    // The note lasts from 9 to 10 s. That lies inside the zoomed range of 8 to 24 s, so both the
    // song and the loop note exports find something to write.
    void addNote()
    {
        host.model.getFile().analysis.notes.addNote (juce::RelativeTime (9.0), MT::Pitch (MT::PitchClass::E, 4), juce::RelativeTime (1.0), false);
    }

    juce::File home, out;
    juce::String previousHome;
    ThreadNotingHost host;
    controllers_test::FakeExportOutside* outside = nullptr;
    ExportController* exports = nullptr;
    std::unique_ptr<ExportActions> actions;
    velmora::CommandTarget target;
    std::vector<velmora::OverlayPlacer::HideToken> kept;
};

TEST_F (ExportCommands, NoteExportsWithoutNotesAskForNotesAndShowNoDialog)
{
    ASSERT_TRUE (host.model.getFile().analysis.notes.isEmpty());

    for (const auto id : { Ids::exportSongNotesToMidi, Ids::exportLoopNotesToMidi, Ids::exportLoopNotesToMidiAndOpen })
    {
        SCOPED_TRACE (id);
        // Emptied for each command, so the size check counts the boxes of that command alone.
        host.boxes.clear();
        ASSERT_TRUE (invoke (id));

        ASSERT_EQ (host.boxes.size(), 1u);
        EXPECT_EQ (host.boxes[0].kind, "message");
        EXPECT_EQ (host.boxes[0].title, "MIDI export");
        EXPECT_EQ (host.boxes[0].message, "Please draw some notes in the piano roll first.");
    }

    // Checked after the loop, so these cover all three commands, including the one that would open
    // the written file.
    EXPECT_TRUE (outside->dialogs.empty());
    EXPECT_TRUE (outside->openings.empty());
}

TEST_F (ExportCommands, ChordExportsProposeTheSuffixAndTheLoopsBars)
{
    const auto bars = exports->getBarRangeText();
    ASSERT_TRUE (bars.startsWith ("bars "));
    // One answer for two dialogs: the first export gets a file, the second finds no answer left
    // and counts as cancelled.
    outside->answers.push_back (out.getChildFile ("song chords.mid"));

    ASSERT_TRUE (invoke (Ids::exportSongChordsToMidi));
    ASSERT_TRUE (invoke (Ids::exportLoopChordsToMidi));

    ASSERT_EQ (outside->dialogs.size(), 2u);
    EXPECT_EQ (outside->dialogs[0].initialFile.getFileName(), "Blue chords.mid");
    EXPECT_EQ (outside->dialogs[1].initialFile.getFileName(), "Blue chords " + bars + ".mid");

    for (const auto& dialog : outside->dialogs)
    {
        EXPECT_EQ (dialog.pattern, "*.mid");
        EXPECT_EQ (dialog.title, "Please select the file you want to save to...");
    }

    // "MThd" is the chunk that opens a standard MIDI file, so this proves that content was written
    // and not just an empty file created.
    EXPECT_TRUE (out.getChildFile ("song chords.mid").loadFileAsString().startsWith ("MThd"));

    // The written file is announced; the cancelled second dialog says nothing.
    ASSERT_EQ (host.boxes.size(), 1u);
    EXPECT_EQ (host.boxes[0].kind, "message");
    EXPECT_EQ (host.boxes[0].title, "Export finished");
    EXPECT_TRUE (host.boxes[0].message.contains (out.getChildFile ("song chords.mid").getFullPathName())) << host.boxes[0].message;
}

TEST_F (ExportCommands, TheFolderOfOneExportOpensTheNextAndAMissingOneFallsBackToHome)
{
    addNote();
    const auto chosenFolder = out.getChildFile ("chosen");
    // The folder must exist on disk, since a remembered folder that is missing is replaced by the
    // home folder.
    chosenFolder.createDirectory();
    // Only the first export is answered. The other two are cancelled, so the folder they propose
    // can come only from the first one.
    outside->answers.push_back (chosenFolder.getChildFile ("notes.mid"));

    ASSERT_TRUE (invoke (Ids::exportSongNotesToMidi));
    ASSERT_TRUE (invoke (Ids::exportLoop)); // cancelled: the folder stays
    ASSERT_TRUE (invoke (Ids::exportProject));

    ASSERT_EQ (outside->dialogs.size(), 3u);
    EXPECT_EQ (outside->dialogs[0].initialFile.getFileName(), "Blue.mid");
    EXPECT_EQ (outside->dialogs[1].initialFile, chosenFolder.getChildFile ("Blue " + exports->getBarRangeText() + ".wav"));
    EXPECT_EQ (outside->dialogs[1].pattern, "*.wav");
    EXPECT_EQ (outside->dialogs[2].initialFile, chosenFolder.getChildFile ("Blue.Lirado"));
    EXPECT_TRUE (chosenFolder.getChildFile ("notes.mid").existsAsFile());

    // With the remembered folder gone, the fourth dialog has to start somewhere else.
    chosenFolder.deleteRecursively();
    ASSERT_TRUE (invoke (Ids::exportSongChordsToMidi));
    EXPECT_EQ (outside->dialogs.back().initialFile.getParentDirectory(), juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

TEST_F (ExportCommands, EachLoopExportIsNamedForTheBarsItHolds)
{
    // Zoomed on bars 5 to 12 (8 .. 24 s, 2 s a bar) with a temporary loop on bars 7 to 9 playing: the
    // audio holds the loop that plays, the MIDI and lead-sheet files the zoomed range.
    auto& file = host.model.getFile();
    // At 2 s a bar, 8 s is the start of bar 5 and 24 s the end of bar 12. The temporary loop works
    // the same way: 12 s starts bar 7 and 18 s ends bar 9.
    ASSERT_EQ (file.viewState.zoomBounds.get(), juce::Range<juce::RelativeTime> (juce::RelativeTime (8.0), juce::RelativeTime (24.0)));
    file.engineState.loopBounds = { juce::RelativeTime (12.0), juce::RelativeTime (18.0) };
    // Without a note the loop's MIDI export would stop at its message and open no dialog.
    addNote();

    const struct
    {
        int command;
        const char* proposed;
    } cases[] = {
        { Ids::exportLoop, "Blue bars 7 to 9.wav" },
        { Ids::exportLoopNotesToMidi, "Blue bars 5 to 12.mid" },
        { Ids::exportLoopChordsToMidi, "Blue chords bars 5 to 12.mid" },
        { Ids::exportSongChordsToMidi, "Blue chords.mid" },
    };

    for (const auto& c : cases)
    {
        // No answers are queued, so each case ends cancelled after one dialog and writes nothing.
        // Clearing keeps the count per case.
        outside->dialogs.clear();
        ASSERT_TRUE (invoke (c.command)) << c.proposed;
        ASSERT_EQ (outside->dialogs.size(), 1u) << c.proposed;
        EXPECT_EQ (outside->dialogs[0].initialFile.getFileName(), c.proposed);
    }

    // The lead-sheet command opens an overlay instead of a dialog, so the name is asked of the
    // controller directly.
    EXPECT_EQ (exports->makeExportFileName (ExportController::loopScope, ".cho", {}), "Blue bars 5 to 12.cho") << "the loop's lead sheet";
}

TEST_F (ExportCommands, ChordAndLeadSheetCommandsAreActiveBeforeASongIsOpen)
{
    const std::vector<int> needSong { Ids::exportProject, Ids::exportLoop, Ids::exportSongNotesToMidi, Ids::exportLoopNotesToMidi,
                                      Ids::exportLoopNotesToMidiAndOpen };
    const std::vector<int> always { Ids::exportSongChordsToMidi, Ids::exportLoopChordsToMidi, Ids::exportSongLeadSheet, Ids::exportLoopLeadSheet };

    // Checked with the song open first, so the inactive state found below is known to come from
    // closing it.
    for (const auto id : needSong)
        EXPECT_TRUE (isActive (id)) << id;

    host.model.getFile().clear();

    for (const auto id : needSong)
        EXPECT_FALSE (isActive (id)) << id;

    for (const auto id : always)
        EXPECT_TRUE (isActive (id)) << id;
}

TEST_F (ExportCommands, AFailedResultFromAPoolThreadShowsOneErrorOnTheMessageThread)
{
    auto completion = actions->makeCompletion();
    std::atomic<bool> called { false };
    // The job holds its own copy of the completion. The success comes first and must stay silent;
    // only the failure that follows may produce a box.
    host.pool.addJob ([completion, &called]
                      {
                          completion (juce::Result::ok());
                          completion (juce::Result::fail ("Disk on fire."));
                          called = true;
                      });

    // Waits for both conditions: the flag says the job has delivered its two results, the box that
    // the message thread has dealt with the failure.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return called.load() && ! host.boxes.empty(); }));
    // Keeps pumping a little longer, so that a second box, if one were posted, would arrive before
    // the count.
    lirado::test::pumpMessagesFor (50);

    ASSERT_EQ (host.boxes.size(), 1u);
    EXPECT_EQ (host.boxes[0].kind, "error");
    EXPECT_EQ (host.boxes[0].message, "Disk on fire.");
    EXPECT_EQ (host.errorsOnMessageThread, std::vector<bool> { true });
}

TEST_F (ExportCommands, ProjectWithoutLibraryItemReportsThroughItsCallback)
{
    outside->answers.push_back (out.getChildFile ("Blue.Lirado"));

    ASSERT_TRUE (invoke (Ids::exportProject));
    // The failure may arrive after the command has returned, so messages are pumped until a box
    // shows up.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! host.boxes.empty(); }));

    ASSERT_EQ (host.boxes.size(), 1u);
    EXPECT_EQ (host.boxes[0].kind, "error");
    EXPECT_EQ (host.boxes[0].message, "Could not export project.");
    EXPECT_FALSE (out.getChildFile ("Blue.Lirado").exists());
}

TEST_F (ExportCommands, LeadSheetCommandsShowTheOverlayAndHandItsTokenToTheWindow)
{
    for (const auto id : { Ids::exportSongLeadSheet, Ids::exportLoopLeadSheet })
        ASSERT_TRUE (invoke (id));

    // One token per command must have come through the callback given to ExportActions in the
    // fixture.
    ASSERT_EQ (kept.size(), 2u);

    for (const auto& token : kept)
        EXPECT_NE (dynamic_cast<ExportLeadSheetOverlay*> (token.getOverlay()), nullptr);

    EXPECT_TRUE (outside->dialogs.empty()) << "the overlay asks for the file only on Export";
}
} // namespace
