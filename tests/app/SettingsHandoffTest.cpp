/*
 * Checks that a restart writes the settings first and starts the new process only if that write
 * succeeded. The first two tests pass in callbacks that merely record their calls, so order and
 * results can be compared without touching a disk or a process. The later tests run real programs
 * through startProcess and wait for them to end before they look at the files those left behind.
 */
#include "app/SettingsHandoff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/wait.h>

namespace
{
using velmora::Lirado::SettingsHandoff;
using Result = SettingsHandoff::Result;

TEST (SettingsHandoff, StartsTheNewProcessOnlyAfterASuccessfulWrite)
{
    const struct
    {
        bool writeSucceeds, startSucceeds;
        Result result;
        std::vector<std::string> calls;
        bool handedOver;
    } cases[] = {
        { true, true, Result::restarted, { "write", "start" }, true },
        { false, true, Result::writeFailed, { "write" }, false },
        { true, false, Result::startFailed, { "write", "start" }, false },
    };

    for (const auto& c : cases)
    {
        // Each row needs a fresh object, because one that has handed over does not run its
        // callbacks again.
        SettingsHandoff handoff;
        std::vector<std::string> calls;
        const auto result = handoff.restart (
            [&] {
                calls.push_back ("write");
                return c.writeSucceeds;
            },
            [&] {
                calls.push_back ("start");
                return c.startSucceeds;
            });

        EXPECT_EQ (result, c.result);
        EXPECT_EQ (calls, c.calls);
        EXPECT_EQ (handoff.hasHandedOver(), c.handedOver);
    }
}

TEST (SettingsHandoff, ASecondRestartWritesAndStartsNothing)
{
    SettingsHandoff handoff;
    int writes = 0, starts = 0;
    // Counts the call and reports success in one expression, since the incremented count is above
    // 0.
    const auto write = [&] { return ++writes > 0; };
    const auto start = [&] { return ++starts > 0; };

    ASSERT_EQ (handoff.restart (write, start), Result::restarted);
    // The repeated call still answers restarted although neither callback runs, so callers cannot
    // tell it from the first by the result.
    EXPECT_EQ (handoff.restart (write, start), Result::restarted);
    EXPECT_EQ (writes, 1);
    EXPECT_EQ (starts, 1);
    EXPECT_TRUE (handoff.hasHandedOver());
}

TEST (SettingsHandoff, NewProcessFindsTheCompleteFile)
{
    // createTempFile only picks an unused name, so the folder has to be created separately.
    const auto folder = juce::File::createTempFile ("handoff");
    ASSERT_TRUE (folder.createDirectory());
    // Blanks and quotes in the paths reach the new process unchanged: no shell is involved.
    const auto settings = folder.getChildFile ("it's a \"settings\" file.settings");
    const auto seenByNewProcess = folder.getChildFile ("seen by the new process");
    // 14 characters repeated 20000 times make 280000, so a copy taken from a half-written file
    // would differ in length.
    const juce::String content = juce::String::repeatedString ("user settings;", 20000);

    SettingsHandoff handoff;
    pid_t child = -1;
    const auto result = handoff.restart ([&] { return settings.replaceWithText (content); },
                                         [&] {
                                             // The stand-in new process copies what it finds at its start.
                                             child = SettingsHandoff::startProcess (juce::File ("/bin/cp"),
                                                                                    { settings.getFullPathName(),
                                                                                      seenByNewProcess.getFullPathName() });
                                             return child > 0;
                                         });
    ASSERT_EQ (result, Result::restarted);

    int status = 0;
    // The copy runs alongside the test; its output is complete only once the child has ended.
    // Waiting also reaps the child.
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    EXPECT_EQ (seenByNewProcess.loadFileAsString(), content);
    EXPECT_TRUE (handoff.hasHandedOver());

    folder.deleteRecursively();
}

TEST (SettingsHandoff, TheNewProcessGetsTheVariablesHandedToItAndTheRestInherited)
{
    const auto folder = juce::File::createTempFile ("handoff");
    ASSERT_TRUE (folder.createDirectory());
    const auto seen = folder.getChildFile ("environment");

    ::setenv ("LIRADO_HANDOFF_INHERITED", "kept", 1);
    ::setenv ("LIRADO_HANDOFF_REPLACED", "old", 1);
    // The shell takes the first argument after the command string as $0, so the output path
    // arrives as an argument and needs no escaping inside the script.
    const auto child = SettingsHandoff::startProcess (
        juce::File ("/bin/sh"), { "-c", "env > \"$0\"", seen.getFullPathName() },
        { "LIRADO_HANDOFF_REPLACED=new value", "LIRADO_HANDOFF_ADDED=a=b" });
    ::unsetenv ("LIRADO_HANDOFF_INHERITED");
    ::unsetenv ("LIRADO_HANDOFF_REPLACED");
    // waitpid would take -1 as "any child", so a failed start has to end the test here.
    ASSERT_GT (child, 0);

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    juce::StringArray lines;
    lines.addLines (seen.loadFileAsString());
    EXPECT_TRUE (lines.contains ("LIRADO_HANDOFF_INHERITED=kept"));
    EXPECT_TRUE (lines.contains ("LIRADO_HANDOFF_REPLACED=new value"));
    EXPECT_FALSE (lines.contains ("LIRADO_HANDOFF_REPLACED=old")) << "each name once, with the value handed over";
    // Only the first equals sign separates name and value, so the value here is "a=b".
    EXPECT_TRUE (lines.contains ("LIRADO_HANDOFF_ADDED=a=b"));

    folder.deleteRecursively();
}

TEST (SettingsHandoff, MissingExecutableIsNotStarted)
{
    // A program that cannot be run is reported by the call itself, which lets a start callback
    // testing for child > 0 return false.
    EXPECT_EQ (SettingsHandoff::startProcess (juce::File ("/nonexistent/Lirado"), { "--restart" }), -1);
}
} // namespace
