/*
 * Checks how a command template and a song path become a program's arguments, and what is opened
 * instead when that program or the desktop opener fails. The splitting is tested on its own first;
 * the other tests start real processes. Copies of one recorder program stand in for both the
 * chosen application and "xdg-open", and their runs add records to one file. The tests pump
 * messages until the expected number of records is there, then compare the arguments, so the
 * counts must follow the runs made since that file was last deleted.
 */
#include "app/OutsideApplications.h"

#include "MessagePump.h"
#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using lirado::test::readArgvRecords;
using lirado::test::ScopedEnvironmentVariable;
using Arguments = std::vector<std::string>;

Arguments toVector (const juce::StringArray& array)
{
    Arguments result;

    for (const auto& s : array)
        result.push_back (s.toStdString());

    return result;
}

/** A scratch folder with a copy of the argument recorder under a name with a blank, a fake
    "xdg-open" on a PATH of its own, and the record file the programs write. */
class OutsideApplicationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("lirado open test " + juce::String (::getpid()));
        folder.deleteRecursively();
        ASSERT_TRUE (folder.getChildFile ("bin").createDirectory());

        // Both the folder and the program have a blank in their names, so a template split at the
        // wrong blank would not find the program.
        program = folder.getChildFile ("My Apps").getChildFile ("open er");
        ASSERT_TRUE (program.getParentDirectory().createDirectory());
        ASSERT_TRUE (lirado::test::getArgvRecorderProgram().copyFileTo (program));
        ASSERT_TRUE (program.setExecutePermission (true));

        const auto opener = folder.getChildFile ("bin").getChildFile ("xdg-open");
        ASSERT_TRUE (lirado::test::getArgvRecorderProgram().copyFileTo (opener));
        ASSERT_TRUE (opener.setExecutePermission (true));

        recordFile = folder.getChildFile ("argv.record");
        record = std::make_unique<ScopedEnvironmentVariable> ("LIRADO_ARGV_RECORD", recordFile.getFullPathName());
        // PATH holds nothing but the fake opener's folder, so a lookup there cannot reach the
        // desktop's real "xdg-open".
        path = std::make_unique<ScopedEnvironmentVariable> ("PATH", folder.getChildFile ("bin").getFullPathName());
    }

    void TearDown() override
    {
        path.reset();
        record.reset();
        folder.deleteRecursively();
    }

    // Returns whatever has been recorded when the time runs out, perhaps fewer than `count`, so
    // callers check the size before they index. Pumping rather than sleeping lets message-driven
    // steps, such as a second try after a failed opener, go on meanwhile.
    std::vector<Arguments> waitForRecords (size_t count)
    {
        lirado::test::pumpMessagesUntil ([&] { return readArgvRecords (recordFile).size() >= count; }, 10000);
        return readArgvRecords (recordFile);
    }

    juce::File folder, program, recordFile;
    std::unique_ptr<ScopedEnvironmentVariable> record, path;
};

// A file name as song tags make them: blanks, double quotes, a percent sign, non-ASCII letters.
const juce::String songPath = juce::CharPointer_UTF8 ("/tmp/My \"Best\" Songs/Caf\xc3\xa9 100%s \xe2\x99\xab.mid");
} // namespace

TEST (OpenWithApplicationArgumentsTest, TemplateIsSplitBeforeThePathGoesIn)
{
    const std::string p = songPath.toStdString();
    // The path has blanks, quotes and a "%s" of its own, so filling it in before splitting would
    // break it into several arguments, and filling twice would change it. A template without "%s"
    // gets the path as an added last argument. "/opt/My App/app", with neither quotes nor "%s", is
    // taken whole as the program.
    const struct
    {
        const char* commandTemplate;
        Arguments expected;
    } cases[] = {
        { "\"/opt/My App/app\" \"%s\"", { "/opt/My App/app", p } },
        { "\"/opt/My App/app\" %s", { "/opt/My App/app", p } },
        { "/usr/bin/app", { "/usr/bin/app", p } },
        { "\"/opt/My App/app\"", { "/opt/My App/app", p } },
        { "/opt/My App/app", { "/opt/My App/app", p } },
        { "app --in %s --out %s", { "app", "--in", p, "--out", p } },
        { "app --file=%s", { "app", "--file=" + p } },
        { "app --file=\"%s\"", { "app", "--file=" + p } },
        { "app\t-x\n%s", { "app", "-x", p } },
        { "  app   %s  ", { "app", p } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (toVector (velmora::makeOpenWithApplicationArguments (c.commandTemplate, songPath)), c.expected)
            << c.commandTemplate;
}

TEST_F (OutsideApplicationsTest, ProgramReceivesThePathAsOneArgument)
{
    const auto programPath = program.getFullPathName();
    const std::string p = songPath.toStdString();
    const struct
    {
        juce::String commandTemplate;
        Arguments expected;
    } cases[] = {
        { "\"" + programPath + "\" \"%s\"", { programPath.toStdString(), p } },
        { "\"" + programPath + "\" %s", { programPath.toStdString(), p } },
        { programPath, { programPath.toStdString(), p } },
        { "\"" + programPath + "\" --a=%s %s", { programPath.toStdString(), "--a=" + p, p } },
    };

    // The record file is not cleared between cases: the first case waits for 1 record, the fourth
    // for 4, and the newest is the last.
    size_t expectedRecords = 0;

    for (const auto& c : cases)
    {
        auto process = velmora::openFileWithApplication (c.commandTemplate, songPath);
        ASSERT_NE (process, nullptr) << c.commandTemplate;
        EXPECT_TRUE (process->waitForProcessToFinish (10000));

        const auto records = waitForRecords (++expectedRecords);
        ASSERT_EQ (records.size(), expectedRecords);
        EXPECT_EQ (records.back(), c.expected) << c.commandTemplate;
    }
}

TEST_F (OutsideApplicationsTest, MissingProgramOrEmptyTemplateFallsBackToTheDesktopOpener)
{
    // Nothing to run in two ways, empty and only blanks, then a full path that does not exist and
    // a bare name that is not on the PATH.
    const juce::String templates[] = { "", "   ", "\"" + folder.getChildFile ("no such program").getFullPathName() + "\" %s",
                                       "no-such-program-anywhere %s" };
    size_t expectedRecords = 0;

    for (const auto& commandTemplate : templates)
    {
        // A null result means that no process of the chosen application was started; the record
        // shows that the opener got the path instead.
        EXPECT_EQ (velmora::openFileWithApplication (commandTemplate, songPath), nullptr) << commandTemplate;
        const auto records = waitForRecords (++expectedRecords);
        ASSERT_EQ (records.size(), expectedRecords) << commandTemplate;
        EXPECT_EQ (records.back(), (Arguments { "xdg-open", songPath.toStdString() })) << commandTemplate;
    }
}

TEST_F (OutsideApplicationsTest, OpenerFailureOpensTheFolderInstead)
{
    // The exit code holds for both runs of the opener, so the try with the folder fails too; it is
    // recorded all the same. The song file is never created, and its folder is worked out from the
    // path alone.
    const ScopedEnvironmentVariable failing ("LIRADO_ARGV_RECORDER_EXIT_CODE", "3");
    velmora::openFileWithSystemDialog (songPath);

    const auto records = waitForRecords (2);
    ASSERT_EQ (records.size(), 2u);
    EXPECT_EQ (records[0], (Arguments { "xdg-open", songPath.toStdString() }));
    EXPECT_EQ (records[1], (Arguments { "xdg-open", juce::File (songPath).getParentDirectory().getFullPathName().toStdString() }));
}

TEST_F (OutsideApplicationsTest, TheCallerHearsWhenNeitherTheFileNorItsFolderOpened)
{
    struct Case
    {
        const char* name;
        const char* exitCode; // of the fake opener; null: no opener on the PATH
        bool expectedNothingOpened;
    };
    for (const auto& c : { Case { "opener succeeds", "0", false }, Case { "opener fails for both", "3", true },
                           Case { "no opener", nullptr, true } })
    {
        SCOPED_TRACE (c.name);
        // Each case counts its records from zero.
        recordFile.deleteFile();
        const ScopedEnvironmentVariable exitCode ("LIRADO_ARGV_RECORDER_EXIT_CODE", c.exitCode != nullptr ? c.exitCode : "0");
        // Declared outside the `if` so that the changed PATH lasts for the whole case. "My Apps"
        // holds only "open er", so no "xdg-open" is found there.
        std::unique_ptr<ScopedEnvironmentVariable> emptyPath;
        if (c.exitCode == nullptr)
            emptyPath = std::make_unique<ScopedEnvironmentVariable> ("PATH", folder.getChildFile ("My Apps").getFullPathName());

        // Both ways add to the same record file, so the second waits for the sum. An opener that
        // succeeds runs once each time, giving 1 and then 2 records; one that fails runs for the
        // file and for the folder, giving 2 and then 4.
        for (const bool throughApplication : { false, true })
        {
            int told = 0;
            if (throughApplication)
                velmora::openFileWithApplication ("no-such-program-anywhere %s", songPath, [&told] { ++told; });
            else
                velmora::openFileWithSystemDialog (songPath, [&told] { ++told; });

            // The fake opener ends at once; its end is seen within a few timer turns.
            if (c.exitCode != nullptr)
                waitForRecords (throughApplication ? (c.expectedNothingOpened ? 4u : 2u) : (c.expectedNothingOpened ? 2u : 1u));
            // An expected call ends the wait as soon as it comes. Where none is expected, the full
            // 500 ms pass, to give a wrong call time to show up.
            lirado::test::pumpMessagesUntil ([&told] { return told > 0; }, c.expectedNothingOpened ? 10000 : 500);
            // One failed request is told once, though two attempts, the file and its folder,
            // failed.
            EXPECT_EQ (told, c.expectedNothingOpened ? 1 : 0) << (throughApplication ? "through a missing program" : "straight");
        }
    }
}
