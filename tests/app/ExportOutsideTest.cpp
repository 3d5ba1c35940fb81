// The export controller with the application's openers: the loop's notes are written into "Exported
// MIDI files" and the MIDI program of the settings is started with the file's path as its one argument.
#include "ControllerTestSupport.h"

#include "MessagePump.h"
#include "PlatformTestSupport.h"
#include "TestSong.h"
#include "UniqueTemporaryFolder.h"
#include "app/ExportOutside.h"
#include "controllers/ExportController.h"
#include "kit/EnglishTranslations.h"
#include "model/Model.h"

#include <cstdlib>

namespace
{
namespace MT = velmora::MusicTheory;

// Runs the export with the application's own openers instead of test doubles and lets a real
// process report what it was started with. Home folder, environment and translations are changed
// for the whole process, so the end of the test puts them back.
TEST (ExportControllerLoopNotesAndOpen, StartsTheMidiProgramWithThePathAsOneArgument)
{
    velmora::Lirado::installEnglishTranslations();
    const auto home = lirado::test::createUniqueTemporaryFolder ("lirado export open");
    const auto previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // A program whose path has a blank: the template names just the program.
    const auto program = home.getChildFile ("My Apps").getChildFile ("midi player");
    ASSERT_TRUE (program.getParentDirectory().createDirectory());
    ASSERT_TRUE (lirado::test::getArgvRecorderProgram().copyFileTo (program));
    ASSERT_TRUE (program.setExecutePermission (true));
    const auto recordFile = home.getChildFile ("argv.record");
    // The started program inherits this variable and so learns where to write its record.
    lirado::test::ScopedEnvironmentVariable record ("LIRADO_ARGV_RECORD", recordFile.getFullPathName());

    {
        controllers_test::FakeHost host;
        lirado::test::openTestSong (host.model);
        auto& document = host.model.getFile();
        document.metadata.trackName = "Blue";
        // With the test song's bars of 2 s, 8 s is the start of bar 5 and 16 s the end of bar 8,
        // hence "bars 5 to 8" in the expected name. The note at 9 s lies inside this loop.
        document.viewState.zoomBounds = { juce::RelativeTime (8.0), juce::RelativeTime (16.0) };
        document.analysis.notes.addNote (juce::RelativeTime (9.0), MT::Pitch (MT::PitchClass::E, 4), juce::RelativeTime (1.0), false);
        host.model.getSettings().defaultMidiApp = program.getFullPathName();
        auto* exports = new velmora::Lirado::ExportController (host, velmora::Lirado::createExportOutside (host));
        host.controllers.add (exports);

        exports->exportLoopNotesToMidiAndOpen();

        const auto expected = velmora::Lirado::Model::Settings::getApplicationDataDirectory()
                                  .getChildFile ("Exported MIDI files")
                                  .getChildFile ("Blue bars 5 to 8.mid");
        EXPECT_TRUE (expected.existsAsFile());
        // The file is there as soon as the export returns, but the program runs as a process of
        // its own and writes its record later, so this has to be waited for.
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! lirado::test::readArgvRecords (recordFile).empty(); }, 10000));
        const auto records = lirado::test::readArgvRecords (recordFile);
        ASSERT_EQ (records.size(), 1u);
        // The record holds the program's path and one argument. The MIDI file's path has several
        // blanks, so any splitting would show up as extra entries.
        EXPECT_EQ (records[0], (std::vector<std::string> { program.getFullPathName().toStdString(), expected.getFullPathName().toStdString() }));
        ASSERT_EQ (host.boxes.size(), 1u) << "no error or warning, only the news that the file is written";
        EXPECT_EQ (host.boxes[0].title, "Export finished");
    }

    // The mappings are shared by the whole process and would otherwise stay in force for the tests
    // that follow.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    home.deleteRecursively();
}
} // namespace
