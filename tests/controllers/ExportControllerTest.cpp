// The export controller: proposed names, the lead sheet with a fake ChordPro program, the MIDI export
// of the loop's notes and the project export without a library item.
#include "ControllerTestSupport.h"
#include "ExportTestSupport.h"

#include "MessagePump.h"
#include "TestSong.h"
#include "UniqueTemporaryFolder.h"
#include "controllers/ExportController.h"
#include "kit/EnglishTranslations.h"
#include "library/LocalAudioFormatReaderFactory.h"
#include "model/Model.h"

#include <csignal>
#include <cstdlib>

namespace controllers_test
{
namespace
{
namespace Model = velmora::Lirado::Model;
namespace MT = velmora::MusicTheory;
using velmora::Lirado::ExportController;
using Format = Model::LeadsheetExportSettings::Format;

/** A temporary home, the test song open and an export controller with a fake outside. */
class ExportControllerFixture : public ::testing::Test
{
protected:
    ExportControllerFixture()
    {
        // The tests compare whole English messages, so the mappings must be in place before
        // anything is exported.
        velmora::Lirado::installEnglishTranslations();
        home = lirado::test::createUniqueTemporaryFolder ("lirado-export");
        // Kept for the destructor, because HOME belongs to the whole process and later tests need
        // the old value. JUCE on Linux takes the user's home folder from it, so it is redirected
        // before the song and the controller are set up.
        previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        out = home.getChildFile ("out");
        out.createDirectory();
        lirado::test::openTestSong (host.model);
        // The exported file names are built from this title, which is why so many tests expect
        // names beginning with "Blue".
        document().metadata.trackName = "Blue";
        auto fake = std::make_unique<FakeExportOutside>();
        // The raw pointer has to be taken before the move below hands the fake to the controller.
        // From then on the fake lives as long as the controller does.
        outside = fake.get();
        controller = new ExportController (host, std::move (fake));
        host.controllers.add (controller);
    }

    ~ExportControllerFixture() override
    {
        // The order matters: running jobs are interrupted and given up to 10 s to end, then the
        // controllers go, and the home folder is deleted last, when nothing should be writing into
        // it.
        host.pool.removeAllJobs (true, 10000);
        host.controllers.clear();
        // The mappings are global to JUCE, so they are removed here instead of leaking into the
        // next test.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    Model::File& document() { return host.model.getFile(); }
    Model::Settings& settings() { return host.model.getSettings(); }

    // Picks the error boxes out of all that were shown, in order. An empty result does not mean
    // that nothing was shown, since messages and warnings are left out.
    juce::StringArray errors() const
    {
        juce::StringArray found;
        for (const auto& box : host.boxes)
            if (box.kind == "error")
                found.add (box.message);
        return found;
    }

    /** A ChordPro stand-in: a shell script that records its arguments, one a line, into "argv.txt"
        beside itself and then runs `body` ($pdf is the path after "--output=", $cho the last argument). */
    juce::File writeChordProScript (const juce::String& body)
    {
        const auto script = home.getChildFile ("bin").getChildFile ("chordpro");
        script.getParentDirectory().createDirectory();
        juce::String text;
        // The record is emptied at the start of each run, so it holds the last run only. $0 is
        // written first, which makes the program's own path the first entry. The prefix
        // "--output=" is cut from the first argument to get the PDF path.
        text << "#!/bin/sh\n"
             << "record=\"" << script.getSiblingFile ("argv.txt").getFullPathName() << "\"\n"
             << ": > \"$record\"\n"
             << "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\" >> \"$record\"; done\n"
             << "pdf=\"${1#--output=}\"\n"
             << "cho=\"$2\"\n"
             << body << "\n";
        // The line ending is given because JUCE's default is a carriage return plus line feed, and
        // with that the system would look for an interpreter named "/bin/sh" plus a carriage
        // return.
        script.replaceWithText (text, false, false, "\n");
        // A file written as text is not executable, and without this the program could not be
        // started.
        script.setExecutePermission (true);
        settings().chordProApp = script.getFullPathName();
        return script;
    }

    // One entry for each argument, so a path with spaces stays whole. Empty arguments are dropped,
    // and the list is empty when the script has not run.
    juce::StringArray recordedArguments() const
    {
        juce::StringArray lines;
        lines.addLines (home.getChildFile ("bin").getChildFile ("argv.txt").loadFileAsString());
        lines.removeEmptyStrings (false);
        return lines;
    }

    // The converter's input and its output share one path apart from the extension; either of them
    // still being there counts as a leftover.
    bool workFilesRemain() const
    {
        const auto cho = ExportController::getChordProWorkFile();
        return cho.exists() || cho.withFileExtension (".pdf").exists();
    }

    /** True once process `pid` has ended (gone or a zombie); a killed process takes a moment to go. */
    static bool waitUntilGone (int pid)
    {
        return lirado::test::pumpMessagesUntil (
            [pid]
            {
                // The state letter follows the process name, which stands in parentheses and may
                // itself contain spaces or parentheses, hence the cut after the last one: "4711
                // (sleep) S 1" gives "S 1". A missing file reads as empty text, which means the
                // process is gone.
                const auto state = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString().fromLastOccurrenceOf (")", false, false).trim();
                return state.isEmpty() || state.startsWith ("Z") || state.startsWith ("X");
            },
            5000);
    }

    /** Pumps until an error box or an opening has come, or the conversion job is done. */
    bool waitForConversion()
    {
        // Both parts are needed: the job has ended, and an error or an opening has arrived on the
        // message thread. A successful export that is not to be opened gives neither, so this
        // would time out; such tests wait for a message box instead.
        return lirado::test::pumpMessagesUntil ([this]
                                                { return controller->waitForJobs (0) && (! errors().isEmpty() || ! outside->openings.empty()); },
                                                10000);
    }

    juce::File home, out;
    juce::String previousHome;
    FakeHost host;
    // Owned by the controller, so it must not be used after host.controllers.clear().
    FakeExportOutside* outside = nullptr;
    // Owned by the host's list. Clearing the list destroys it and leaves this pointer dangling
    // unless the test resets it.
    ExportController* controller = nullptr;
};

//==============================================================================
struct NameCase
{
    const char* title;
    // In the table below, 1 adds the bars of the loop to the name and 0 stands for the whole song
    // without bars.
    int scope;
    // In semitones: C major with 2 is named Dmaj and A minor with 2 is named Bmin. With 0 the name
    // carries no key.
    int transpose;
    MT::Key key;
    double loopStartSeconds, loopEndSeconds;
    const char* extension;
    // Goes directly after the title and before the bars, as in "Blue chords bar 5.mid"; empty adds
    // nothing.
    const char* suffix;
    const char* expected;
};

class ExportControllerNames : public ExportControllerFixture,
                              public ::testing::WithParamInterface<NameCase>
{
};

TEST_P (ExportControllerNames, ProposesTheTitleScopeKeyAndExtension)
{
    const auto& c = GetParam();
    document().metadata.trackName = c.title;
    document().engineState.transpose = c.transpose;
    document().analysis.key = c.key;
    // The loop is set for every case, also where the scope is the whole song, so those rows show
    // that it is ignored there.
    document().viewState.zoomBounds = { juce::RelativeTime (c.loopStartSeconds), juce::RelativeTime (c.loopEndSeconds) };

    EXPECT_EQ (controller->makeExportFileName (c.scope, c.extension, c.suffix), c.expected);
}

// The test song's bars are 2 s long from 0 s: bar 5 begins at 8 s and bar 9 at 16 s.
const MT::Key cMajor { MT::PitchClass::C, MT::KeyType::major };
const MT::Key aMinor { MT::PitchClass::A, MT::KeyType::minor };

// A loop from 8 to 16 s covers bars 5 to 8, as the bar that begins exactly at its end is not
// counted; 8.5 to 9.5 s lies within bar 5 and gives the singular form. A title is cut at its dot,
// "Mr. Blue" to "Mr", and of one with slashes only the last part stays.
INSTANTIATE_TEST_SUITE_P (
    Table, ExportControllerNames,
    ::testing::Values (NameCase { "Blue", 1, 2, cMajor, 8.0, 16.0, ".mid", "", "Blue bars 5 to 8 Dmaj.mid" },
                       NameCase { "Blue", 0, 0, cMajor, 8.0, 16.0, ".txt", "", "Blue.txt" },
                       NameCase { "Mr. Blue", 0, 0, cMajor, 8.0, 16.0, ".txt", "", "Mr.txt" },
                       NameCase { "Blue", 0, 0, cMajor, 8.0, 16.0, ".mid", "chords", "Blue chords.mid" },
                       NameCase { "Blue", 1, 0, cMajor, 8.5, 9.5, ".mid", "chords", "Blue chords bar 5.mid" },
                       NameCase { "Blue", 0, 2, aMinor, 8.0, 16.0, ".cho", "", "Blue Bmin.cho" },
                       NameCase { "a/b/Blue", 0, 0, cMajor, 8.0, 16.0, ".txt", "", "Blue.txt" }));

TEST_F (ExportControllerFixture, NamesASongWithoutTitleAfterItsAudioFile)
{
    document().metadata.trackName = juce::String();
    // The file is never created; its name alone is enough here. The extension is replaced, so "My
    // Song.flac" becomes "My Song.txt".
    const auto audio = home.getChildFile ("My Song.flac");
    document().setReaderFactory (std::make_unique<velmora::Lirado::LocalAudioFormatReaderFactory> (host.formats, juce::URL (audio),
                                                                                                   home.getChildFile ("Temp")));

    EXPECT_EQ (controller->makeExportFileName (0, ".txt", {}), "My Song.txt");
}

//==============================================================================
TEST_F (ExportControllerFixture, PdfRunsChordProWithExactlyThreeArgumentsAndCleansUp)
{
    // The fake PDF is a header line followed by the ChordPro input, so the finished target shows
    // which text the program was given.
    const auto script = writeChordProScript ("{ echo '%PDF-1.4'; cat \"$cho\"; } > \"$pdf\"");
    const auto target = out.getChildFile ("Blue.pdf");
    // The answer of the save dialog is queued before the export asks for it. With no answer
    // queued, the dialog counts as cancelled.
    outside->answers.push_back (target);

    controller->exportLeadSheet (0, { Format::chordProAndConvert, true });
    ASSERT_TRUE (waitForConversion());

    ASSERT_EQ (outside->dialogs.size(), 1u);
    EXPECT_EQ (outside->dialogs[0].pattern, "*.pdf");
    EXPECT_EQ (outside->dialogs[0].initialFile.getFileName(), "Blue.pdf");
    EXPECT_EQ (outside->dialogs[0].title, "Please select the file you want to save to...");

    const auto cho = ExportController::getChordProWorkFile();
    // The comparison covers the whole list, with the script's own path first, so an extra, missing
    // or reordered argument fails it.
    EXPECT_EQ (recordedArguments(), (juce::StringArray { script.getFullPathName(), "--output=" + cho.withFileExtension (".pdf").getFullPathName(),
                                                          cho.getFullPathName() }));
    EXPECT_TRUE (errors().isEmpty()) << errors().joinIntoString ("\n");
    EXPECT_TRUE (target.loadFileAsString().startsWith ("%PDF-1.4"));
    EXPECT_TRUE (target.loadFileAsString().contains ("{title")) << "the PDF was made from the song's ChordPro file";
    EXPECT_FALSE (workFilesRemain());
    // The program was usable, so the format is stored as it was asked for; with an unusable
    // program plain ChordPro is stored instead.
    EXPECT_EQ (settings().lastLeadsheetExportSettings.get().format, Format::chordProAndConvert);
    EXPECT_EQ (settings().lastExportDirectory.get(), out);
    ASSERT_EQ (outside->openings.size(), 1u);
    EXPECT_EQ (outside->openings[0].how, "associated");
    EXPECT_EQ (outside->openings[0].file, target);
    // The pattern ".*" matches names that begin with a dot, the form a temporary file beside the
    // target would have.
    EXPECT_TRUE (out.findChildFiles (juce::File::findFiles, false, ".*").isEmpty()) << "no temporary file beside the target";
}

struct UnusableChordProCase
{
    // The value of the chordProApp setting. None of these can convert: either it is empty or it
    // names the ChordPro program that has a window.
    const char* program;
    const char* expectedOpening;
};

class ExportControllerUnusableChordPro : public ExportControllerFixture,
                                         public ::testing::WithParamInterface<UnusableChordProCase>
{
};

// A PDF is requested, but without a converter the export falls back to a ChordPro file, and the
// dialog's pattern, the written file and the stored format all follow. No program runs, so the
// results are checked without waiting.
TEST_P (ExportControllerUnusableChordPro, WritesAChordProFileAndStoresTheFormat)
{
    settings().chordProApp = GetParam().program;
    EXPECT_FALSE (controller->canConvertToPdf());
    const auto target = out.getChildFile ("Blue.cho");
    outside->answers.push_back (target);

    controller->exportLeadSheet (1, { Format::chordProAndConvert, true });

    ASSERT_EQ (outside->dialogs.size(), 1u);
    EXPECT_EQ (outside->dialogs[0].pattern, "*.cho");
    EXPECT_TRUE (outside->dialogs[0].initialFile.getFileName().startsWith ("Blue bars "));
    EXPECT_TRUE (target.loadFileAsString().contains ("{title"));
    EXPECT_EQ (settings().lastLeadsheetExportSettings.get().format, Format::chordPro);
    ASSERT_EQ (outside->openings.size(), 1u);
    EXPECT_EQ (outside->openings[0].how, GetParam().expectedOpening);
    EXPECT_EQ (outside->openings[0].file, target);
    EXPECT_TRUE (errors().isEmpty());
}

// With no program set, the system is asked how to open the file; the windowed program is asked to
// open it itself. The row with backslashes and capitals shows that it is recognised in a Windows
// path and regardless of case.
INSTANTIATE_TEST_SUITE_P (Programs, ExportControllerUnusableChordPro,
                          ::testing::Values (UnusableChordProCase { "", "systemDialog" },
                                             UnusableChordProCase { "C:\\Programs\\ChordPro\\WXCHORDPRO.EXE", "application" },
                                             UnusableChordProCase { "/usr/bin/wxchordpro", "application" }));

TEST_F (ExportControllerFixture, ChordProWithoutPdfFailsAndLeavesNoWorkFiles)
{
    // The script reports success but writes no PDF, so the exit code alone must not count as a
    // finished conversion.
    writeChordProScript ("exit 0");
    const auto target = out.getChildFile ("Blue.pdf");
    // An earlier export in the same place has to survive the failure, because the target is
    // replaced only by a PDF that exists.
    target.replaceWithText ("earlier");
    outside->answers.push_back (target);

    controller->exportLeadSheet (0, { Format::chordProAndConvert, true });
    ASSERT_TRUE (waitForConversion());

    EXPECT_EQ (errors(), juce::StringArray { "Could not export lead sheet." });
    EXPECT_FALSE (workFilesRemain());
    EXPECT_EQ (target.loadFileAsString(), "earlier");
    EXPECT_TRUE (outside->openings.empty());
}

TEST_F (ExportControllerFixture, HangingChordProIsKilledAtTheLimit)
{
    const auto pidFile = home.getChildFile ("sleeper.pid");
    // The shell starts the sleep in the background, notes its process number and waits for it.
    // Killing only the shell would leave the sleep running, so the number recorded is that of the
    // child.
    writeChordProScript ("sleep 30 & echo $! > \"" + pidFile.getFullPathName() + "\"; wait");
    // Far below the 30 s of the sleep, and the wait further down gives up after 10 s, so only the
    // limit can bring the error in time.
    controller->setChordProTimeLimit (300);
    outside->answers.push_back (out.getChildFile ("Blue.pdf"));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    controller->exportLeadSheet (0, { Format::chordProAndConvert, false });
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0) << "the message thread does not wait for the program";
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! errors().isEmpty(); }, 10000));

    EXPECT_EQ (errors(), juce::StringArray { "Could not export lead sheet." });
    EXPECT_FALSE (workFilesRemain());
    EXPECT_FALSE (out.getChildFile ("Blue.pdf").exists());

    // What the program started itself went with it.
    const auto pid = pidFile.loadFileAsString().trim().getIntValue();
    // A missing or empty file reads as 0, and a look-up of process 0 would find nothing and pass
    // as gone, so the number is checked first.
    ASSERT_GT (pid, 0);
    EXPECT_TRUE (waitUntilGone (pid));
}

TEST_F (ExportControllerFixture, DestroyingTheControllerKillsARunningChordPro)
{
    const auto pidFile = home.getChildFile ("sleeper.pid");
    writeChordProScript ("sleep 30 & echo $! > \"" + pidFile.getFullPathName() + "\"; wait");
    outside->answers.push_back (out.getChildFile ("Blue.pdf"));
    controller->exportLeadSheet (0, { Format::chordProAndConvert, false });
    // Waits until the child has written its number, so that the controller is destroyed while the
    // program is really running and not before it was started.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&pidFile] { return pidFile.loadFileAsString().trim().getIntValue() > 0; }));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    host.controllers.clear(); // as at quitting
    // The sleep would take 30 s, so a quick return shows that the destructor ends the program and
    // does not wait for it.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 5000.0);
    // Gives late messages the chance to arrive; without this the check for no boxes below would
    // prove nothing.
    lirado::test::pumpMessagesFor (50);

    EXPECT_TRUE (waitUntilGone (pidFile.loadFileAsString().trim().getIntValue()));
    EXPECT_FALSE (workFilesRemain());
    EXPECT_TRUE (host.boxes.empty()) << "nothing is reported for a controller that is gone";
}

TEST_F (ExportControllerFixture, CancelledDialogWritesAndStoresNothing)
{
    // Differs from the folder used elsewhere, so the dialog's start folder can be seen to come
    // from the setting, and an unwanted change of the setting would show.
    settings().lastExportDirectory = home;
    const auto before = settings().lastLeadsheetExportSettings.get();

    // No answer was queued, which the fake dialog treats as a cancel.
    controller->exportLeadSheet (0, { Format::plainText, false });

    EXPECT_EQ (outside->dialogs.size(), 1u);
    EXPECT_EQ (outside->dialogs[0].initialFile, home.getChildFile ("Blue.txt"));
    EXPECT_EQ (settings().lastExportDirectory.get(), home);
    EXPECT_EQ (settings().lastLeadsheetExportSettings.get(), before);
    EXPECT_TRUE (out.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
    EXPECT_TRUE (host.boxes.empty());
}

TEST_F (ExportControllerFixture, PlainTextOpensThroughTheSystemOpenerOnlyWhenAsked)
{
    const auto target = out.getChildFile ("Blue.txt");

    for (const bool open : { false, true })
    {
        // Both passes write to the same file, so the second also replaces an existing one. The
        // openings are counted after both, which means that the single one must come from the
        // second pass.
        outside->answers.push_back (target);
        controller->exportLeadSheet (0, { Format::plainText, open });
    }

    EXPECT_TRUE (target.existsAsFile());
    ASSERT_EQ (outside->openings.size(), 1u);
    EXPECT_EQ (outside->openings[0].how, "associated");
    // The choice to open is stored together with the format, and the last export wins.
    EXPECT_EQ (settings().lastLeadsheetExportSettings.get(), (Model::LeadsheetExportSettings { Format::plainText, true }));
}

//==============================================================================
TEST_F (ExportControllerFixture, LoopNotesLandInExportedMidiFilesAndOpenWithTheMidiApp)
{
    document().metadata.trackName = "Blue";
    document().viewState.zoomBounds = { juce::RelativeTime (8.0), juce::RelativeTime (16.0) };
    // At 9 s and 1 s long, the note lies inside the loop of 8 to 16 s, so the loop has something
    // to export.
    document().analysis.notes.addNote (juce::RelativeTime (9.0), MT::Pitch (MT::PitchClass::E, 4), juce::RelativeTime (1.0), false);
    settings().defaultMidiApp = "/usr/bin/some-midi-app --open %s";

    controller->exportLoopNotesToMidiAndOpen();

    const auto expected = Model::Settings::getApplicationDataDirectory().getChildFile ("Exported MIDI files").getChildFile ("Blue bars 5 to 8.mid");
    EXPECT_TRUE (expected.existsAsFile());
    // Every standard MIDI file begins with the chunk name "MThd".
    EXPECT_TRUE (expected.loadFileAsString().startsWith ("MThd"));
    ASSERT_EQ (outside->openings.size(), 1u);
    EXPECT_EQ (outside->openings[0].how, "application");
    // The command reaches the opener as it stands in the settings, with %s still unfilled; the
    // file is passed beside it.
    EXPECT_EQ (outside->openings[0].command, "/usr/bin/some-midi-app --open %s");
    EXPECT_EQ (outside->openings[0].file, expected);
    // The file goes to a fixed folder under a proposed name, so the user is not asked where to
    // save.
    EXPECT_TRUE (outside->dialogs.empty());
}

TEST_F (ExportControllerFixture, ProjectWithoutLibraryItemFailsInItsCallback)
{
    // A list instead of one value, so a callback that came twice would be noticed. It is read
    // without pumping, so the failure has to be reported before exportProject returns.
    std::vector<juce::String> results;
    controller->exportProject (out.getChildFile ("Blue.Lirado"),
                               [&results] (juce::Result result) { results.push_back (result.failed() ? result.getErrorMessage() : "ok"); });

    EXPECT_EQ (results, std::vector<juce::String> { "Could not export project." });
    EXPECT_FALSE (out.getChildFile ("Blue.Lirado").exists());
}

//==============================================================================
/** The messages that tell of a finished export, each as the path it names. */
std::vector<juce::String> finishedExports (const FakeHost& host)
{
    std::vector<juce::String> paths;
    // The path is what stands between the first and the last quotation mark, so a path that
    // contains quotation marks stays whole. A message without any gives an empty entry, which no
    // expected path equals.
    for (const auto& box : host.boxes)
        if (box.kind == "message" && box.title == "Export finished")
            paths.push_back (box.message.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false));
    return paths;
}

TEST_F (ExportControllerFixture, EveryFinishedExportSaysWhereItsFileWent)
{
    struct Case
    {
        const char* name;
        Format format;
    };
    for (const auto& c : { Case { "Blue.txt", Format::plainText }, Case { "Blue.cho", Format::chordPro } })
    {
        SCOPED_TRACE (c.name);
        host.boxes.clear();
        const auto target = out.getChildFile (c.name);
        outside->answers.push_back (target);
        controller->exportLeadSheet (0, { c.format, false });
        EXPECT_TRUE (target.existsAsFile());
        // Comparing whole lists also shows that the message came exactly once.
        EXPECT_EQ (finishedExports (host), std::vector<juce::String> { target.getFullPathName() });
        EXPECT_TRUE (errors().isEmpty());
    }

    // The PDF once the ChordPro program has made it.
    host.boxes.clear();
    writeChordProScript ("{ echo '%PDF-1.4'; cat \"$cho\"; } > \"$pdf\"");
    const auto pdf = out.getChildFile ("Blue.pdf");
    outside->answers.push_back (pdf);
    controller->exportLeadSheet (0, { Format::chordProAndConvert, false });
    // Waits for a box of any kind, because an export that is not to be opened gives
    // waitForConversion() no opening to see.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return controller->waitForJobs (0) && ! host.boxes.empty(); }, 10000));
    EXPECT_EQ (finishedExports (host), std::vector<juce::String> { pdf.getFullPathName() });

    // The loop's notes written for opening.
    host.boxes.clear();
    document().analysis.notes.addNote (juce::RelativeTime (9.0), MT::Pitch (MT::PitchClass::E, 4), juce::RelativeTime (1.0), false);
    controller->exportLoopNotesToMidiAndOpen();
    ASSERT_EQ (finishedExports (host).size(), 1u);
    EXPECT_TRUE (finishedExports (host)[0].endsWith (".mid"));

    // A failed or refused export says nothing of the kind.
    host.boxes.clear();
    // Blue.txt was written as a file in the loop above, so nothing can be created inside it. This
    // makes the write fail even for the superuser, whom file permissions would not stop.
    outside->answers.push_back (out.getChildFile ("Blue.txt").getChildFile ("inside a file.txt"));
    controller->exportLeadSheet (0, { Format::plainText, false });
    EXPECT_TRUE (finishedExports (host).empty());
    EXPECT_EQ (errors().size(), 1);
}

// The fake only records an opening together with its callback. The test then calls that callback
// itself, as the opener would when no program took the file, and reads the warning that results.
TEST_F (ExportControllerFixture, OpenAfterExportSaysSoWhenNothingCouldOpenTheFile)
{
    struct Case
    {
        const char* name;
        Format format;
        const char* chordProApp;
        const char* expectedOpening;
        const char* expectedWords;
    };
    const Case cases[] = {
        { "Blue.cho", Format::chordPro, "", "systemDialog", "no ChordPro program is installed" },
        { "Blue.cho", Format::chordPro, "/usr/bin/wxchordpro", "application", "no program could open it" },
        { "Blue.txt", Format::plainText, "", "associated", "no program to open it is installed" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + c.chordProApp);
        host.boxes.clear();
        outside->openings.clear();
        settings().chordProApp = c.chordProApp;
        const auto target = out.getChildFile (c.name);
        outside->answers.push_back (target);
        controller->exportLeadSheet (0, { c.format, true });

        ASSERT_EQ (outside->openings.size(), 1u);
        EXPECT_EQ (outside->openings[0].how, c.expectedOpening);
        ASSERT_TRUE (outside->openings[0].onNothingOpened != nullptr) << "the opener can report that nothing opened";
        // Drops what the export itself has shown, so that the one box expected below can only come
        // from the callback.
        host.boxes.clear();
        outside->openings[0].onNothingOpened();

        ASSERT_EQ (host.boxes.size(), 1u);
        EXPECT_EQ (host.boxes[0].kind, "warning");
        EXPECT_EQ (host.boxes[0].title, "Open after export");
        EXPECT_TRUE (host.boxes[0].message.contains (c.expectedWords)) << host.boxes[0].message;
        EXPECT_TRUE (host.boxes[0].message.contains (target.getFullPathName())) << host.boxes[0].message;
    }

    // A late answer for a controller that has gone shows nothing.
    outside->answers.push_back (out.getChildFile ("Blue.txt"));
    controller->exportLeadSheet (0, { Format::plainText, true });
    // Copied out first, because the recorded openings belong to the fake, which is destroyed
    // together with the controller two steps on.
    auto late = outside->openings.back().onNothingOpened;
    host.controllers.clear();
    controller = nullptr;
    host.boxes.clear();
    // The callback outlives its controller here, so it has to notice that the controller is gone
    // instead of using it.
    late();
    EXPECT_TRUE (host.boxes.empty());
}

// A lead sheet exported with "Open after export" that nothing opens: without a ChordPro program set the
// message says there is none and where to choose one; with one set (a program with a window, which is
// asked to open the file, or one that only converts, when the system is asked) it says only what
// happened: nothing could open the file.
TEST_F (ExportControllerFixture, OpenAfterExportSaysWhatHappenedWithAndWithoutAChordProProgram)
{
    struct Case
    {
        const char* chordProApp;
        const char* expectedOpening;
        const char* expectedMessage;
    };
    // The % stands for the path of the target. The last row has a program that converts but has no
    // window: the system is asked to open the file, as with no program, yet the message must not
    // claim that none is installed.
    const Case cases[] = {
        { "", "systemDialog", "The lead sheet could not be opened: no ChordPro program is installed.\nYou can choose one under Settings, "
                              "Default apps. The file was saved as:\n\"%\"" },
        { "/usr/bin/wxchordpro", "application", "The lead sheet could not be opened: no program could open it.\nThe file was saved as:\n\"%\"" },
        { "/usr/bin/chordpro", "systemDialog", "The lead sheet could not be opened: no program could open it.\nThe file was saved as:\n\"%\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("ChordPro program \"") + c.chordProApp + "\"");
        host.boxes.clear();
        outside->openings.clear();
        settings().chordProApp = c.chordProApp;
        const auto target = out.getChildFile ("Blue.cho");
        outside->answers.push_back (target);
        controller->exportLeadSheet (0, { Format::chordPro, true });

        ASSERT_EQ (outside->openings.size(), 1u);
        EXPECT_EQ (outside->openings[0].how, c.expectedOpening);
        ASSERT_TRUE (outside->openings[0].onNothingOpened != nullptr);
        host.boxes.clear();
        outside->openings[0].onNothingOpened();

        ASSERT_EQ (host.boxes.size(), 1u);
        EXPECT_EQ (host.boxes[0].kind, "warning");
        EXPECT_EQ (host.boxes[0].title, "Open after export");
        // The whole text is compared, so any extra hint in the message fails the case too, such as
        // the advice to choose a program when one is already set.
        EXPECT_EQ (host.boxes[0].message, juce::String (c.expectedMessage).replace ("%", target.getFullPathName()));

        // With a program set, nothing says that none is installed.
        if (juce::String (c.chordProApp).isNotEmpty())
        {
            EXPECT_FALSE (host.boxes[0].message.contains ("no ChordPro program is installed")) << host.boxes[0].message;
        }
    }
}

TEST_F (ExportControllerFixture, ExportFolderFallsBackToHomeWhenMissing)
{
    // This folder is never created, as if the last export folder had been deleted since. The
    // expected fallback is the temporary home, because HOME points there during the test.
    settings().lastExportDirectory = home.getChildFile ("gone");
    EXPECT_EQ (controller->getExportStartFolder(), juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    settings().lastExportDirectory = out;
    EXPECT_EQ (controller->getExportStartFolder(), out);
}
} // namespace
} // namespace controllers_test
