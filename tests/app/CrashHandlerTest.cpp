/*
 * Lets forked children install the crash handler and then die on purpose, and checks from the
 * parent what they leave behind. A child sets annotations on both sides of the installation and
 * crashes; the parent reaps it, then reads the argument record of the started program and the dump
 * in the Pending folder. Keys, their order and their values are compared with figures the parent
 * works out itself on the same machine. The second test runs the same child while it is being
 * traced, and expects an untouched folder and no record.
 */
#include "app/CrashHandler.h"

#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <regex>

#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using lirado::test::pollUntil;
using lirado::test::readArgvRecords;

enum class CrashKind
{
    nullPointerWrite,
    abort
};

// Ends the process by SIGABRT through abort() or by SIGSEGV through a write to address 0.
[[noreturn]] void crash (CrashKind kind)
{
    if (kind == CrashKind::abort)
        std::abort();

    // Read through volatile so the compiler cannot see the null pointer and replace the fault by a trap.
    volatile std::uintptr_t address = 0;
    *reinterpret_cast<volatile int*> (address) = 1;
    // Reached only if the write did not fault. The child then exits normally, which fails the
    // parent's WIFSIGNALED check, and _Exit skips the exit handlers copied from the test process
    // by fork.
    std::_Exit (98);
}

/** Runs in the forked child: never returns into the test framework. */
[[noreturn]] void runCrashingChild (CrashKind kind, const juce::File& crashReportsFolder, const juce::File& recordFile)
{
    // Soft and hard limit are both 0, so the deliberate crash leaves no core file behind.
    const rlimit noCoreFiles { 0, 0 };
    ::setrlimit (RLIMIT_CORE, &noCoreFiles);
    ::setenv ("LIRADO_ARGV_RECORD", recordFile.getFullPathName().toRawUTF8(), 1);

    using velmora::Lirado::setCrashAnnotation;
    // These four come before the installation, and the parent expects them first in the list, in
    // this order. They cover plain text, inner quotes, an empty var and a number.
    setCrashAnnotation ("prod", "Lirado");
    setCrashAnnotation ("quoted", "say \"hi\" now");
    setCrashAnnotation ("empty", juce::var());
    setCrashAnnotation ("number", 27672);
    velmora::Lirado::installCrashHandler (crashReportsFolder);
    // Differs from "prod" only in case. The parent expects no second key: "prod" keeps its
    // spelling and first place and takes the new value.
    setCrashAnnotation ("PROD", "Lirado 2");
    setCrashAnnotation ("audioDeviceName", "");
    // The parent expects this text to be gone, replaced by a percentage taken at the crash, with
    // the key standing near the end of the list.
    setCrashAnnotation ("cpuUsed", "set too early");

    crash (kind);
}

// Cuts `--annotation=key="value"` into key and value. The key stops at the first '=', while the
// value runs greedily to the last quote, so `--annotation=quoted="say "hi" now"` gives `quoted`
// and `say "hi" now`. Other text comes back as a "<malformed: ...>" key, which makes the key
// comparison fail and show the argument.
std::pair<std::string, std::string> splitAnnotation (const std::string& argument)
{
    static const std::regex form ("--annotation=([^=]*)=\"(.*)\"");
    std::smatch match;

    if (! std::regex_match (argument, match, form))
        return { "<malformed: " + argument + ">", {} };

    return { match[1], match[2] };
}

// The kernel gives MemTotal in units of 1024 bytes, so the shift by 10 makes megabytes, rounded
// down: 16384000 kB becomes 16000. The number parsing stops at the unit behind the digits. Without
// such a line the result is 0.
std::uint64_t readMemTotalMegabytes()
{
    const auto lines = juce::StringArray::fromLines (juce::File ("/proc/meminfo").loadFileAsString());

    for (const auto& line : lines)
        if (line.startsWith ("MemTotal:"))
            return static_cast<std::uint64_t> (line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue()) >> 10;

    return 0;
}

// One way to crash, with the signal that must end the child and the text that must stand in the
// dump.
struct CrashCase
{
    CrashKind kind;
    int expectedSignal;
    const char* signalLine;
};
} // namespace

TEST (CrashHandlerTest, CrashWritesDumpAndStartsReportProgramWithAnnotations)
{
    const CrashCase cases[] = { { CrashKind::nullPointerWrite, SIGSEGV, "signal: 11 SIGSEGV" },
                                { CrashKind::abort, SIGABRT, "signal: 6 SIGABRT" } };

    // Checked first, since without the recorder the wait for its record could only run into the
    // timeout.
    ASSERT_TRUE (lirado::test::getArgvRecorderProgram().existsAsFile());

    for (const auto& crashCase : cases)
    {
        SCOPED_TRACE (crashCase.signalLine);

        // Blanks and a double quote in the folder: the folder argument must still arrive as one, unchanged.
        const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("lirado crash \"test\" "
                                                                             + juce::String (::getpid()) + " " + juce::String (crashCase.expectedSignal));
        base.deleteRecursively();
        const auto crashReportsFolder = base.getChildFile ("Crash Reports");
        const auto pendingFolder = crashReportsFolder.getChildFile ("Pending");
        ASSERT_TRUE (pendingFolder.createDirectory());
        const auto staleDump = pendingFolder.getChildFile ("left-from-last-run.dmp");
        ASSERT_TRUE (staleDump.replaceWithText ("old"));
        const auto recordFile = base.getChildFile ("argv.record");

        // Taken before the fork, and its counterpart after the child has ended, so the crash time
        // and the child's whole life lie between the two.
        const auto timeBefore = juce::Time::getCurrentTime();
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);

        if (child == 0)
            runCrashingChild (crashCase.kind, crashReportsFolder, recordFile);

        int status = 0;
        // With WNOHANG waitpid returns 0 while the child runs and its pid once it has ended. That
        // one success also reaps the child and fills in the status, so it must not be waited for
        // again.
        const bool ended = pollUntil ([&] { return ::waitpid (child, &status, WNOHANG) == child; }, 20000);

        if (! ended)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, &status, 0);
            FAIL() << "the crashing child did not end";
        }

        const auto timeAfter = juce::Time::getCurrentTime();
        ASSERT_TRUE (WIFSIGNALED (status));
        EXPECT_EQ (WTERMSIG (status), crashCase.expectedSignal);

        // The end of the child does not tell whether the started program has written its record
        // yet, so the record is polled for separately.
        ASSERT_TRUE (pollUntil ([&] { return readArgvRecords (recordFile).size() == 1; }, 20000));
        const auto arguments = readArgvRecords (recordFile).front();

        ASSERT_GE (arguments.size(), 2u);
        EXPECT_EQ (arguments[0], lirado::test::getArgvRecorderProgram().getFullPathName().toStdString());
        // The outer quotes are part of the argument, and the quotes within the folder name are
        // expected unescaped.
        EXPECT_EQ (arguments[1], "--dir=\"" + crashReportsFolder.getFullPathName().toStdString() + "\"");

        // The vector keeps order and duplicates, both of which the map loses; a key passed twice
        // therefore shows up in the comparison of the keys.
        std::vector<std::string> keys;
        std::map<std::string, std::string> values;

        for (size_t i = 2; i < arguments.size(); ++i)
        {
            const auto [key, value] = splitAnnotation (arguments[i]);
            keys.push_back (key);
            values[key] = value;
        }

        const std::vector<std::string> expectedKeys { "prod", "quoted", "empty", "number", "os", "cpu", "memory", "JUCE",
                                                      "is64Bit", "audioDeviceName", "processUptime", "crashTime",
                                                      "totalVirtualMem", "virtualMemUsed", "virtualMemUsedByMe",
                                                      "totalPhysMem", "physMemUsed", "physMemUsedByMe", "cpuUsed",
                                                      "cpuUsedByMe" };
        EXPECT_EQ (keys, expectedKeys);

        EXPECT_EQ (values["prod"], "Lirado 2");
        EXPECT_EQ (values["quoted"], "say \"hi\" now");
        EXPECT_EQ (values["empty"], "");
        EXPECT_EQ (values["number"], "27672");
        EXPECT_EQ (values["os"], juce::SystemStats::getOperatingSystemName().toStdString());
        EXPECT_EQ (values["cpu"], juce::SystemStats::getCpuModel().toStdString());
        EXPECT_EQ (values["memory"], std::to_string (juce::SystemStats::getMemorySizeInMegabytes()) + " MB");
        EXPECT_EQ (values["JUCE"], juce::SystemStats::getJUCEVersion().toStdString());
        EXPECT_EQ (values["is64Bit"], "true");
        EXPECT_EQ (values["audioDeviceName"], "");

        const std::regex seconds ("([0-9]+) sec"), megabytes ("[0-9]+ MB"), percent ("([0-9]+(\\.[0-9]+)?) %");
        // A match holds iterators into the string it was made from. The strings matched with it
        // live in the map, so its groups can still be read afterwards.
        std::smatch match;
        ASSERT_TRUE (std::regex_match (values["processUptime"], match, seconds)) << values["processUptime"];
        // The child cannot have lived longer than the measured span; one second is allowed for
        // rounding.
        EXPECT_LE (std::stoll (match[1]), (timeAfter - timeBefore).inSeconds() + 1);

        const auto crashTime = juce::Time::fromISO8601 (values["crashTime"]);
        EXPECT_TRUE (std::regex_match (values["crashTime"],
                                       std::regex ("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}(Z|[+-][0-9]{2}:[0-9]{2})")))
            << values["crashTime"];
        EXPECT_GE (crashTime.toMilliseconds(), timeBefore.toMilliseconds() - 1);
        EXPECT_LE (crashTime.toMilliseconds(), timeAfter.toMilliseconds() + 1);

        for (const char* key : { "totalVirtualMem", "virtualMemUsed", "virtualMemUsedByMe", "totalPhysMem", "physMemUsed",
                                 "physMemUsedByMe" })
            EXPECT_TRUE (std::regex_match (values[key], megabytes)) << key << ": " << values[key];

        // The total is fixed and can be compared exactly. The used amounts change from moment to
        // moment, so only their form is checked.
        EXPECT_EQ (values["totalPhysMem"], std::to_string (readMemTotalMegabytes()) + " MB");
        EXPECT_NE (values["physMemUsedByMe"], "0 MB");

        for (const char* key : { "cpuUsed", "cpuUsedByMe" })
        {
            ASSERT_TRUE (std::regex_match (values[key], match, percent)) << key << ": " << values[key];
            EXPECT_LE (std::stod (match[1]), 100.0) << key;
        }

        // The stale dump went at installation; the crash left exactly one new dump.
        EXPECT_FALSE (staleDump.exists());
        const auto dumps = pendingFolder.findChildFiles (juce::File::findFiles, false, "*.dmp");
        // Must hold before the first element is read below.
        ASSERT_EQ (dumps.size(), 1);
        const auto dump = dumps[0].loadFileAsString();
        EXPECT_TRUE (dump.contains (crashCase.signalLine)) << dump.substring (0, 200);
        EXPECT_TRUE (dump.contains ("\nregisters:\n"));
        EXPECT_TRUE (dump.contains ("\nbacktrace:\n"));
        // The line breaks on both sides make sure that the annotation fills a line of its own.
        EXPECT_TRUE (dump.contains ("\n--annotation=prod=\"Lirado 2\"\n"));
        EXPECT_TRUE (dump.contains ("\n--annotation=cpuUsedByMe=\""));
        EXPECT_TRUE (dump.contains ("\nmemory map:\n"));
        EXPECT_GT (dump.fromFirstOccurrenceOf ("\nbacktrace:\n", false, false)
                       .upToFirstOccurrenceOf ("\nannotations:\n", false, false).length(), 0);

        base.deleteRecursively();
    }
}

TEST (CrashHandlerTest, UnderADebuggerNothingIsInstalled)
{
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("lirado crash debugger test " + juce::String (::getpid()));
    base.deleteRecursively();
    const auto crashReportsFolder = base.getChildFile ("Crash Reports");
    const auto staleDump = crashReportsFolder.getChildFile ("Pending").getChildFile ("left-from-last-run.dmp");
    ASSERT_TRUE (staleDump.getParentDirectory().createDirectory());
    ASSERT_TRUE (staleDump.replaceWithText ("old"));
    const auto recordFile = base.getChildFile ("argv.record");

    // The test process stands in for the debugger: the child asks to be traced by it.
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);

    // The child must be traced before it installs the handler, as the tracing is what should keep
    // the installation from happening. Status 77 tells the parent that tracing was refused.
    if (child == 0)
    {
        if (::ptrace (PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            std::_Exit (77);

        runCrashingChild (CrashKind::nullPointerWrite, crashReportsFolder, recordFile);
    }

    // Let every signal through to the child until it ends.
    int status = 0;
    // A traced child stops at a signal instead of receiving it, and waitpid reports the stop. The
    // signal is handed back with PTRACE_CONT and polling goes on: the fault first shows as a stop
    // with SIGSEGV, and once that is delivered, as the end of the child by SIGSEGV.
    const bool ended = pollUntil ([&]
                                  {
                                      if (::waitpid (child, &status, WNOHANG) != child)
                                          return false;

                                      if (! WIFSTOPPED (status))
                                          return true;

                                      ::ptrace (PTRACE_CONT, child, nullptr, reinterpret_cast<void*> (static_cast<std::intptr_t> (WSTOPSIG (status))));
                                      return false;
                                  },
                                  20000);

    if (! ended)
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, &status, 0);
        FAIL() << "the traced child did not end";
    }

    // Has to come before the check for a signal, which a normal exit with 77 would fail.
    if (WIFEXITED (status) && WEXITSTATUS (status) == 77)
    {
        base.deleteRecursively();
        GTEST_SKIP() << "tracing is not permitted here";
    }

    ASSERT_TRUE (WIFSIGNALED (status));
    EXPECT_EQ (WTERMSIG (status), SIGSEGV);
    // The old dump still there means no installation cleared the folder, a count of one means no
    // new dump, and the missing record means the report program did not run.
    EXPECT_TRUE (staleDump.existsAsFile());
    EXPECT_EQ (crashReportsFolder.getChildFile ("Pending").getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_FALSE (recordFile.exists());

    base.deleteRecursively();
}
