// Sondex as its caller sees it: the built program run as a child process on real plug-ins and on test
// plug-ins that misbehave while they are created.

#include "SondexProcess.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::Sondex::Test
{
namespace
{

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Plug-in XML as Lirado reads it back: the known-plug-ins list filled from the parsed document.
std::vector<juce::PluginDescription> readPluginList (const std::string& xmlText)
{
    auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (xmlText.data(), (int) xmlText.size()));

    // Text that does not parse and a document with another root both give an empty list, so a
    // caller that expects one plug-in fails on its size check.
    if (xml == nullptr || ! xml->hasTagName ("KNOWNPLUGINS"))
        return {};

    juce::KnownPluginList list;
    list.recreateFromXml (*xml);

    std::vector<juce::PluginDescription> types;

    for (const auto& type : list.getTypes())
        types.push_back (type);

    return types;
}

// A file that does not exist gives an empty string, not an error. readPluginList turns that into
// an empty list, so a missing result shows up in the size checks.
std::string readWholeFile (const fs::path& file)
{
    std::ifstream stream (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
}

// "a\r\nb" passes and "a\nb" does not; a line feed at index 0 fails too, as nothing can precede
// it. Text without any line feed passes, so this says nothing about whether there is content.
bool everyLineEndIsCrLf (const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;

    return true;
}

// Removes the attribute that records the time of the scan, so that two scans of one file compare equal.
std::string withoutScanTime (std::string xmlText)
{
    const std::string attribute = "infoUpdateTime=\"";

    // The value goes and the name stays: infoUpdateTime="5f3a" becomes infoUpdateTime="". Moving
    // start past the opening quote keeps the next search from finding the same attribute again,
    // which would never end.
    for (auto start = xmlText.find (attribute); start != std::string::npos; start = xmlText.find (attribute, start))
    {
        start += attribute.size();
        xmlText.erase (start, xmlText.find ('"', start) - start);
    }

    return xmlText;
}

// Option and value form a single argument joined by "="; the command-line test expects the form
// with two arguments to be rejected.
std::string formatOption (const std::string& name) { return "--formatName=" + name; }
std::string pluginOption (const std::string& path) { return "--pluginFileOrIdentifier=" + path; }
std::string resultOption (const fs::path& path) { return "--resultXmlFile=" + path.string(); }

// Gives each test an empty folder of its own, while one JUCE initialiser is created before the
// first test of the suite and destroyed after the last.
class SondexTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { juceInitialiser.reset(); }

    void SetUp() override
    {
        // The process id separates test programs running at the same time, and the counter
        // separates tests within one program: the third test of process 4211 gets
        // "sondex-test-4211-3".
        static int testNumber = 0;
        folder = fs::temp_directory_path() / ("sondex-test-" + std::to_string (::getpid()) + "-"
                                              + std::to_string (++testNumber));
        fs::create_directories (folder);
    }

    void TearDown() override
    {
        // The overload with an error code does not throw, so a folder that cannot be removed
        // leaves the test's verdict alone.
        std::error_code ignored;
        fs::remove_all (folder, ignored);
    }

    fs::path folder;

private:
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
};

//==============================================================================
// The command line

struct CommandLineCase
{
    const char* name;
    std::vector<std::string> arguments;
    // Compared with the whole of standard error, so extra lines or another order of the messages
    // fail the case.
    std::string expectedErrors;
    // False leaves out the result option that the test otherwise appends; without this switch the
    // case with no arguments would still pass one.
    bool withResultFile = true;
};

// A rejected command line has to show in four places: exit code 1, the exact messages, an empty
// standard output and no result file. When both options are missing, both messages are expected,
// format first.
TEST_F (SondexTest, RejectsIncompleteOrUnsupportedCommandLinesWithExitCodeOne)
{
    const std::string gain = SONDEX_GAIN_FIXTURE;

    const std::vector<CommandLineCase> cases {
        { "no arguments at all", {}, "No --formatName given\nNo --pluginFileOrIdentifier given\n", false },
        { "format only", { formatOption ("VST3") }, "No --pluginFileOrIdentifier given\n" },
        { "plug-in only", { pluginOption (gain) }, "No --formatName given\n" },
        { "empty values", { "--formatName=", "--pluginFileOrIdentifier=" },
          "No --formatName given\nNo --pluginFileOrIdentifier given\n" },
        { "format option and value as two arguments", { "--formatName", "VST3", pluginOption (gain) },
          "No --formatName given\n" },
        { "plug-in option and value as two arguments", { formatOption ("VST3"), "--pluginFileOrIdentifier", gain },
          "No --pluginFileOrIdentifier given\n" },
        { "format name in lower case", { formatOption ("vst3"), pluginOption (gain) }, "Unsupported format 'vst3'\n" },
        { "format this build does not host", { formatOption ("AudioUnit"), pluginOption (gain) },
          "Unsupported format 'AudioUnit'\n" },
       #if ! JUCE_PLUGINHOST_VST
        { "VST without VST2 hosting", { formatOption ("VST"), pluginOption (gain) }, "Unsupported format 'VST'\n" },
       #endif
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        // One path serves all cases, which works because none of them may create the file; a case
        // that did would make the later ones fail as well.
        const auto resultFile = folder / "result.xml";
        auto arguments = testCase.arguments;

        if (testCase.withResultFile)
            arguments.push_back (resultOption (resultFile));

        const auto run = SondexRun::run (arguments);

        ASSERT_TRUE (run.ended);
        EXPECT_TRUE (run.exitedNormally);
        EXPECT_EQ (1, run.exitCode);
        EXPECT_EQ (testCase.expectedErrors, run.standardError);
        EXPECT_EQ ("", run.standardOutput);
        EXPECT_FALSE (fs::exists (resultFile)) << "nothing is scanned, so nothing is written";
    }
}

TEST_F (SondexTest, OptionsMayComeInAnyOrderAmongOtherArguments)
{
    // "stray", "-x" and "--verbose" stand between the real options; exit code 0 and one plug-in in
    // the result show that they neither stop the scan nor shift the options around them.
    const auto resultFile = folder / "result.xml";
    const auto run = SondexRun::run ({ "stray", resultOption (resultFile), "-x", pluginOption (SONDEX_GAIN_FIXTURE),
                                       "--verbose", formatOption ("VST3") });

    EXPECT_EQ (0, run.exitCode) << run.standardError;
    EXPECT_EQ (1u, readPluginList (readWholeFile (resultFile)).size());
}

//==============================================================================
// Scanning the test plug-ins

struct FixtureCase
{
    // One test plug-in and what the scan must report for it. The bundle path is also the expected
    // fileOrIdentifier, so it has to come back exactly as it was passed.
    const char* bundle;
    const char* name;
    bool isInstrument;
    int numInputs, numOutputs;
    const char* category;
};

TEST_F (SondexTest, DescribesEachTestPluginWithTheSettingsItWasBuiltWith)
{
    // The values the fixtures' build gives them: an effect with stereo buses, a synth with a stereo output.
    const std::vector<FixtureCase> cases {
        { SONDEX_GAIN_FIXTURE, "SondexGainFixture", false, 2, 2, "Fx" },
        { SONDEX_INSTRUMENT_FIXTURE, "SondexInstrumentFixture", true, 0, 2, "Instrument|Synth" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        const auto resultFile = folder / (std::string (testCase.name) + ".xml");
        const auto run = SondexRun::run ({ formatOption ("VST3"), pluginOption (testCase.bundle), resultOption (resultFile) });

        ASSERT_TRUE (run.ended);
        EXPECT_EQ (0, run.exitCode) << run.standardError;

        const auto types = readPluginList (readWholeFile (resultFile));
        // This has to be a fatal check: front() on an empty vector is undefined behaviour. It
        // leaves the whole test, so the remaining cases do not run after a failure here.
        ASSERT_EQ (1u, types.size());
        const auto& type = types.front();
        EXPECT_EQ (testCase.name, type.name);
        EXPECT_EQ ("VST3", type.pluginFormatName);
        EXPECT_EQ (testCase.bundle, type.fileOrIdentifier);
        EXPECT_EQ ("Velmora Test", type.manufacturerName);
        EXPECT_EQ ("1.0.0", type.version);
        EXPECT_EQ (testCase.isInstrument, type.isInstrument);
        EXPECT_EQ (testCase.numInputs, type.numInputChannels);
        EXPECT_EQ (testCase.numOutputs, type.numOutputChannels);
        EXPECT_EQ (testCase.category, type.category);
    }
}

// Scans the same plug-in twice, once with a result file and once without, and expects the same
// document by either way. With a file given, standard output has to stay empty.
TEST_F (SondexTest, WritesTheSameTextToAFileAndToStandardOutput)
{
    const auto resultFile = folder / "result.xml";
    const auto toFile = SondexRun::run ({ formatOption ("VST3"), pluginOption (SONDEX_GAIN_FIXTURE), resultOption (resultFile) });
    const auto toOutput = SondexRun::run ({ formatOption ("VST3"), pluginOption (SONDEX_GAIN_FIXTURE) });

    EXPECT_EQ (0, toFile.exitCode);
    EXPECT_EQ (0, toOutput.exitCode);
    EXPECT_EQ ("", toFile.standardOutput);

    const auto fileText = readWholeFile (resultFile);
    // The two scans run one after the other and can record different times, so that value is
    // blanked on both sides before the comparison.
    EXPECT_EQ (withoutScanTime (toOutput.standardOutput), withoutScanTime (fileText));

    // JUCE's default XML text: its declaration first, no byte-order mark, CR LF line ends.
    EXPECT_EQ (0u, fileText.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0));
    EXPECT_TRUE (everyLineEndIsCrLf (fileText));
    EXPECT_NE (std::string::npos, fileText.find ("<KNOWNPLUGINS>"));
}

//==============================================================================
// Real plug-ins

std::vector<fs::path> findZamBundles()
{
    std::vector<fs::path> bundles;
    std::error_code error;

    // With the error code, a folder that does not exist yields no entries instead of an exception,
    // and the caller reports the empty list. "ZamComp.vst3" is taken; "ZamComp.so" and
    // "Other.vst3" are not.
    for (const auto& entry : fs::directory_iterator ("/usr/lib/vst3", error))
        if (entry.path().extension() == ".vst3" && entry.path().filename().string().rfind ("Za", 0) == 0)
            bundles.push_back (entry.path());

    // Directory order is unspecified; sorting makes the cases run in the same order each time.
    std::sort (bundles.begin(), bundles.end());
    return bundles;
}

TEST_F (SondexTest, DescribesEveryInstalledZamPlugin)
{
    const auto bundles = findZamBundles();
    // An empty list would let the loop below pass without checking anything, so absent plug-ins
    // fail the test rather than skip it.
    ASSERT_FALSE (bundles.empty()) << "zam-plugins is not installed (scripts/packages.txt lists it)";

    for (const auto& bundle : bundles)
    {
        SCOPED_TRACE (bundle.string());
        const auto resultFile = folder / (bundle.stem().string() + ".xml");
        const auto run = SondexRun::run ({ formatOption ("VST3"), pluginOption (bundle.string()), resultOption (resultFile) });

        ASSERT_TRUE (run.ended);
        EXPECT_EQ (0, run.exitCode) << run.standardError;
        EXPECT_EQ ("", run.standardOutput);

        const auto text = readWholeFile (resultFile);
        EXPECT_TRUE (everyLineEndIsCrLf (text));

        const auto types = readPluginList (text);
        ASSERT_EQ (1u, types.size()) << text;
        const auto& type = types.front();

        // Each bundle holds one plug-in named like the bundle; the category says mono or stereo, and the
        // channel counts, which come from the plug-in's buses, must agree with it.
        EXPECT_EQ (bundle.stem().string(), type.name);
        EXPECT_EQ ("VST3", type.pluginFormatName);
        EXPECT_EQ (bundle.string(), type.fileOrIdentifier);
        EXPECT_EQ ("Damien Zammit", type.manufacturerName);
        EXPECT_FALSE (type.isInstrument);
        EXPECT_TRUE (type.category.startsWith ("Fx|"));
        // "Fx|Dynamics|Stereo" gives 2 and "Fx|Dynamics|Mono" gives 1. Any other ending counts as
        // mono too, so a stereo plug-in without the suffix fails on its channel counts.
        const int expectedChannels = type.category.endsWith ("|Stereo") ? 2 : 1;
        EXPECT_EQ (expectedChannels, type.numInputChannels) << type.category;
        EXPECT_EQ (expectedChannels, type.numOutputChannels) << type.category;
        // Zero is the value a PluginDescription starts with, so it would mean that the scan never
        // filled in the id.
        EXPECT_NE (0, type.uniqueId);
    }
}

#if JUCE_PLUGINHOST_VST
TEST_F (SondexTest, DescribesARealVst2Plugin)
{
    const fs::path plugin = "/usr/lib/lxvst/DragonflyRoomReverb-vst.so";
    // Without this check a missing plug-in would look like a failed scan further down.
    ASSERT_TRUE (fs::exists (plugin)) << "dragonfly-reverb-vst is not installed (scripts/packages.txt lists it)";

    const auto resultFile = folder / "result.xml";
    const auto run = SondexRun::run ({ formatOption ("VST"), pluginOption (plugin.string()), resultOption (resultFile) });

    EXPECT_EQ (0, run.exitCode) << run.standardError;
    const auto types = readPluginList (readWholeFile (resultFile));
    ASSERT_EQ (1u, types.size());
    EXPECT_EQ ("VST", types.front().pluginFormatName);
    EXPECT_EQ (plugin.string(), types.front().fileOrIdentifier);
    EXPECT_EQ (2, types.front().numInputChannels);
    EXPECT_EQ (2, types.front().numOutputChannels);
}
#endif

//==============================================================================
// Files that hold no plug-in, and where the result goes

TEST_F (SondexTest, EachKindOfFileWithoutAPluginHasItsOwnExitCode)
{
    // The paths go from nothing at all to a loadable library: a wrong extension, a bundle folder
    // without content, a plain file named like a module, a FIFO, and a shared object without a
    // plug-in. The exit code rises with how far the scan gets: 3 for a missing path, 4 for
    // something that is no module, 5 for a library that loads but offers no plug-in.
    const auto textFile = folder / "notes.txt";
    std::ofstream (textFile) << "not a plug-in\n";
    const auto fakeBundle = folder / "Empty.vst3";
    fs::create_directories (fakeBundle);
    const auto fakeModule = folder / "Fake.vst3";
    std::ofstream (fakeModule) << "not a shared object\n";
    // Opening a FIFO waits for a writer that never comes.
    const auto fifo = folder / "Pipe.vst3";
    ASSERT_EQ (0, ::mkfifo (fifo.c_str(), 0600));
    // A shared library that loads but is no plug-in.
    const auto library = folder / "NoPlugin.vst3";
    fs::copy_file ("/lib/x86_64-linux-gnu/libz.so.1", library);

    struct Case
    {
        fs::path path;
        int exitCode;
        bool writesEmptyList;
    };

    // Each still writes the empty list that callers read; the exit code tells them why.
    const Case cases[] = {
        { folder / "missing.vst3", 3, true },
        { textFile, 4, true },
        { fakeBundle, 4, true },
        { fakeModule, 4, true },
        { fifo, 4, true },
        { library, 5, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path.string());
        const auto resultFile = folder / "result.xml";
        // All cases share this path, so a list left by the previous case would satisfy the
        // existence check for a run that wrote nothing. Removing a file that is not there is no
        // error.
        fs::remove (resultFile);

        const auto run = SondexRun::run ({ formatOption ("VST3"), pluginOption (c.path.string()), resultOption (resultFile) });

        ASSERT_TRUE (run.ended);
        EXPECT_EQ (c.exitCode, run.exitCode) << run.standardError;
        EXPECT_EQ (c.writesEmptyList, fs::exists (resultFile));

        if (c.writesEmptyList)
        {
            const auto text = readWholeFile (resultFile);
            // Parsed here instead of through readPluginList, which returns an empty vector both
            // for a valid empty list and for broken text. This test has to tell the two apart.
            auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (text.data(), (int) text.size()));
            ASSERT_NE (nullptr, xml) << text;
            EXPECT_TRUE (xml->hasTagName ("KNOWNPLUGINS"));
            EXPECT_EQ (0, xml->getNumChildElements());
        }
    }
}

TEST_F (SondexTest, EndsItselfWhenTheTimeLimitPassesWhateverThePluginDoes)
{
    // The limit of 1000 ms lies far below the 30 s that SondexRun::run waits by default, so ended
    // can be true only if Sondex stopped without the kill from this side. A normal exit with code
    // 6 then tells the time limit from a crash, and no result file may exist, unlike for files
    // without a plug-in, which get an empty list.
    const auto resultFile = folder / "result.xml";
    const auto run = SondexRun::run ({ formatOption ("VST3"), pluginOption (SONDEX_HANG_FIXTURE), resultOption (resultFile), "--timeLimitMs=1000" });

    ASSERT_TRUE (run.ended) << "still running at the test's bound";
    EXPECT_TRUE (run.exitedNormally);
    EXPECT_EQ (6, run.exitCode) << run.standardError;
    EXPECT_FALSE (fs::exists (resultFile));
}

TEST_F (SondexTest, WritesTheResultWhereverItsPathLeads)
{
    // The escapes are the UTF-8 bytes of two accented letters, spelled out so that the name does
    // not depend on the encoding of the source.
    const auto nonAsciiFolder = folder / "Ergebnisse \xc3\xbc\xc3\xa9";
    fs::create_directories (nonAsciiFolder);
    const auto existing = folder / "existing.xml";
    // Much longer than a list with one plug-in. Writing over the start of the file without cutting
    // it would leave a tail of x, which the search for "xxx" below finds.
    std::ofstream (existing) << std::string (100000, 'x');

    struct PathCase
    {
        // The argument is what Sondex receives, and expectedFile is where the test looks. They
        // name the same path except in the relative case, where "relative.xml" must end up in the
        // child's working folder.
        const char* name;
        std::string argument;
        fs::path expectedFile;
    };

    const std::vector<PathCase> cases {
        { "absolute path", (folder / "absolute.xml").string(), folder / "absolute.xml" },
        { "relative to the working folder", "relative.xml", folder / "relative.xml" },
        { "folder name with non-ASCII letters", (nonAsciiFolder / "result.xml").string(), nonAsciiFolder / "result.xml" },
        { "existing, longer file", existing.string(), existing },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        // The bound is the default one, given here because the working folder comes after it in
        // the parameter list. Passing the folder is what makes the relative case resolve there.
        const auto run = SondexRun::run ({ formatOption ("VST3"), pluginOption (SONDEX_GAIN_FIXTURE),
                                           "--resultXmlFile=" + testCase.argument }, 30s, folder);

        EXPECT_EQ (0, run.exitCode) << run.standardError;
        const auto text = readWholeFile (testCase.expectedFile);
        EXPECT_EQ (1u, readPluginList (text).size()) << text.substr (0, 200);
        EXPECT_EQ (std::string::npos, text.find ("xxx")) << "the old content is replaced, not appended to";
    }

    // The text went to a hidden sibling first; none is left behind.
    for (const auto& entry : fs::directory_iterator (folder))
        EXPECT_NE ('.', entry.path().filename().string().front()) << entry.path();
}

TEST_F (SondexTest, ShortWriteFailsTheWriteOfTheScanResult)
{
    // Sondex's writes into the result's folder taken as a disk short of room takes them: part of each
    // block, then some bytes more and nothing. The result is then complete, or Sondex exits with 2 naming
    // the file and the cause, and the result written before stays as it was.
    const auto resultFile = folder / "result.xml";
    const std::vector<std::string> arguments { formatOption ("VST3"), pluginOption (SONDEX_GAIN_FIXTURE), resultOption (resultFile) };
    // A run under normal conditions first: it gives the size that the budgets are measured
    // against, and the earlier result that a failed write must leave untouched.
    const auto withRoom = SondexRun::run (arguments);
    ASSERT_EQ (0, withRoom.exitCode) << withRoom.standardError;
    ASSERT_EQ (1u, readPluginList (readWholeFile (resultFile)).size());
    // Signed, because it is compared with budgets that can be -1.
    const auto size = (long long) readWholeFile (resultFile).size();

    const struct
    {
        // A budget below zero or of at least the full size expects success, anything between
        // expects failure. For a result of 900 bytes, the budgets are -1, 0, 100, 450, 899 and
        // 4996: the first and the last must succeed, and 899 fails for a single missing byte.
        long long part, budget;
    } disks[] = { { 100, -1 }, { 1 << 20, 0 }, { 1 << 20, 100 }, { 333, size / 2 }, { 1 << 20, size - 1 }, { 100, size + 4096 } };

    for (const auto& disk : disks)
    {
        SCOPED_TRACE ("part " + std::to_string (disk.part) + ", budget " + std::to_string (disk.budget));
        // Read anew for each disk, since a successful round replaces the file and the next failing
        // one has to keep that newer text.
        const auto before = readWholeFile (resultFile);
        ::setenv ("LIRADO_SHORT_WRITES", (folder.string() + "|" + std::to_string (disk.part) + "|" + std::to_string (disk.budget)).c_str(), 1);
        ::setenv ("LD_PRELOAD", SHORT_WRITES_PRELOAD, 1);
        // The child gets both variables through the environment handed to posix_spawn. LD_PRELOAD
        // takes effect when a program starts, so this test program keeps its own writes. Both are
        // removed before the first ASSERT, which could otherwise leave the test with them still
        // set for later runs.
        const auto run = SondexRun::run (arguments);
        ::unsetenv ("LD_PRELOAD");
        ::unsetenv ("LIRADO_SHORT_WRITES");

        ASSERT_TRUE (run.ended);
        const auto text = readWholeFile (resultFile);

        if (disk.budget < 0 || disk.budget >= size)
        {
            EXPECT_EQ (0, run.exitCode) << run.standardError;
            EXPECT_EQ (1u, readPluginList (text).size()) << text.substr (0, 200);
            // Lengths are compared instead of the text, because the new scan can carry another
            // time.
            EXPECT_EQ (text.size(), before.size());
        }
        else
        {
            EXPECT_EQ (2, run.exitCode) << run.standardError;
            EXPECT_NE (std::string::npos, run.standardError.find ("Could not write '" + resultFile.string() + "': " + std::strerror (ENOSPC)))
                << run.standardError;
            // Here the text must match byte for byte, scan time included: even a complete result
            // from the new scan would count as a failure.
            EXPECT_EQ (text, before) << "the earlier result was not kept";
        }

        // A name with a leading dot would be the temporary sibling, which has to be gone after a
        // failed write as well as after a successful one.
        for (const auto& entry : fs::directory_iterator (folder))
            EXPECT_NE ('.', entry.path().filename().string().front()) << entry.path();
    }
}

TEST_F (SondexTest, ExitsWithTwoWhenTheResultCannotBeWritten)
{
    const auto existingFolder = folder / "a folder";
    fs::create_directories (existingFolder);

    // Three different obstacles: the parent folder does not exist, the path itself is a folder,
    // and /proc does not let new files be created.
    const std::vector<fs::path> unwritable {
        folder / "missing folder" / "result.xml",
        existingFolder,
        "/proc/sondex-result.xml",
    };

    for (const auto& resultFile : unwritable)
    {
        SCOPED_TRACE (resultFile.string());
        const auto run = SondexRun::run ({ formatOption ("VST3"), pluginOption (SONDEX_GAIN_FIXTURE), resultOption (resultFile) });

        ASSERT_TRUE (run.ended);
        EXPECT_TRUE (run.exitedNormally);
        EXPECT_EQ (2, run.exitCode);
        EXPECT_NE (std::string::npos, run.standardError.find ("Could not write")) << run.standardError;
        // Existence would be the wrong question, since the second path is a folder that is there
        // before and after the run.
        EXPECT_FALSE (fs::is_regular_file (resultFile));
    }

    // The folder is kept as it was, and no temporary sibling is left behind.
    ASSERT_TRUE (fs::is_directory (existingFolder));
    EXPECT_TRUE (fs::is_empty (existingFolder));
    // The one entry is "a folder". A second one would be a leftover temporary file, or "missing
    // folder" created on the way.
    EXPECT_EQ (1, std::distance (fs::directory_iterator (folder), fs::directory_iterator()));
}

//==============================================================================
// Plug-ins that misbehave while they are created

TEST_F (SondexTest, APluginThatCrashesTakesOnlySondexDownAndLeavesNoResult)
{
    const auto resultFile = folder / "result.xml";
    const auto run = SondexRun::run ({ formatOption ("VST3"), pluginOption (SONDEX_CRASH_FIXTURE), resultOption (resultFile) });

    ASSERT_TRUE (run.ended);
    EXPECT_FALSE (run.exitedNormally && run.exitCode == 0);
    // The signal has to reach the wait status. Were it caught and turned into an exit code,
    // terminatingSignal would be 0 here.
    EXPECT_EQ (SIGSEGV, run.terminatingSignal);
    EXPECT_FALSE (fs::exists (resultFile));
}

TEST_F (SondexTest, APluginThatHangsKeepsSondexRunningWithoutAResult)
{
    const auto resultFile = folder / "result.xml";
    // SondexProcess is used directly because the test has to look at the child while it still
    // runs, which SondexRun::run does not allow. No time limit is passed on this command line.
    SondexProcess process ({ formatOption ("VST3"), pluginOption (SONDEX_HANG_FIXTURE), resultOption (resultFile) },
                           SondexProcess::Output::captured);

    // Waiting for the fixture's message first makes the next wait measure the hang and not the
    // start-up. The search covers all text collected so far, so a message that arrives in two
    // reads is still found.
    ASSERT_TRUE (process.waitUntil ([&] { return process.standardError().find ("fixture: hanging now") != std::string::npos; }, 30s))
        << "the plug-in was never created: " << process.describeEnding() << "\n" << process.standardError();

    // False is the wanted answer: the child is still there after 1.5 s.
    EXPECT_FALSE (process.waitForExit (1500ms)) << process.describeEnding();
    EXPECT_FALSE (fs::exists (resultFile));

    process.kill();
    // kill just sends the signal; this wait reaps the child, and before that terminatingSignal
    // would return 0.
    ASSERT_TRUE (process.waitForExit (10s));
    EXPECT_EQ (SIGKILL, process.terminatingSignal());
}

TEST_F (SondexTest, APluginThatFloodsStandardOutputCannotBlockTheScan)
{
    // Lirado's way: standard output and error share one pipe, and nobody reads it.
    const auto resultFile = folder / "result.xml";
    // A pipe holds a limited amount and then blocks whoever writes to it. If the plug-in's flood
    // went into this one, Sondex would stand still until the 30 s below are over.
    SondexProcess process ({ formatOption ("VST3"), pluginOption (SONDEX_FLOOD_FIXTURE), resultOption (resultFile) },
                           SondexProcess::Output::unreadPipe);

    ASSERT_TRUE (process.waitForExit (30s)) << "Sondex blocked on its output";
    EXPECT_EQ (0, process.exitCode()) << process.describeEnding();

    // Exit code 0 alone would not show that the scan got its result, so the file is read and the
    // plug-in's name checked.
    const auto types = readPluginList (readWholeFile (resultFile));
    ASSERT_EQ (1u, types.size());
    EXPECT_EQ ("SondexFloodFixture", types.front().name);
}

TEST_F (SondexTest, WhatAPluginPrintsDoesNotMixWithTheXmlOnStandardOutput)
{
    const auto run = SondexRun::run ({ formatOption ("VST3"), pluginOption (SONDEX_FLOOD_FIXTURE) });

    EXPECT_EQ (0, run.exitCode) << run.standardError;
    // Anything printed ahead of the XML would move the declaration away from position 0. Text
    // further in is caught by the search for "####" or by the parse that must still find one
    // plug-in.
    EXPECT_EQ (0u, run.standardOutput.rfind ("<?xml", 0)) << run.standardOutput.substr (0, 200);
    EXPECT_EQ (std::string::npos, run.standardOutput.find ("####"));
    EXPECT_EQ (1u, readPluginList (run.standardOutput).size());
}

} // namespace
} // namespace velmora::Sondex::Test
