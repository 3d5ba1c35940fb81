// The out-of-process plug-in scanner with the real Sondex on the test plug-ins, and with a fake Sondex
// that logs its runs and reports what a test wrote into the "plug-in" file.

#include "PluginScannerTestSupport.h"

#include "MessagePump.h"
#include "engine/ScanFinishedListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>

namespace velmora::test
{
namespace
{
using Kind = ScanEvent::Kind;

// The build passes these paths in as macros; they have to be absolute, as juce::File requires.
const juce::File gainFixture { SONDEX_GAIN_FIXTURE };
const juce::File instrumentFixture { SONDEX_INSTRUMENT_FIXTURE };
const juce::File crashFixture { SONDEX_CRASH_FIXTURE };
const juce::File hangFixture { SONDEX_HANG_FIXTURE };
const juce::File floodFixture { SONDEX_FLOOD_FIXTURE };
const juce::File errorFloodFixture { SONDEX_ERROR_FLOOD_FIXTURE };
const juce::File fakeSondex { FAKE_SONDEX_PROGRAM };

// Compares the path as an exact string, so the description has to carry the spelling that the
// caller passes in. One match is enough when a file holds several types.
bool holdsTypeFrom (const juce::KnownPluginList& list, const juce::String& fileOrIdentifier)
{
    for (const auto& type : list.getTypes())
        if (type.fileOrIdentifier == fileOrIdentifier)
            return true;

    return false;
}

/** The events of one listener in the order the scanner promises: scanStarted first, every file's
    pluginScanStarted before its pluginScanned, scanFinished once and last, all on the message thread. */
void expectWellOrdered (const std::vector<ScanEvent>& events)
{
    // A fatal assertion leaves just this function, not the calling test. It is needed because
    // front() and back() below are undefined on an empty vector.
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.front().kind, Kind::scanStarted);
    EXPECT_EQ (events.back().kind, Kind::scanFinished);

    int started = 0, finished = 0;
    // Works as a multiset of files started but not yet scanned: a path started twice is in it
    // twice, and each pluginScanned takes one entry out.
    juce::StringArray running;

    for (const auto& event : events)
    {
        EXPECT_TRUE (event.onMessageThread);

        switch (event.kind)
        {
            case Kind::scanStarted: ++started; break;
            case Kind::scanFinished: ++finished; break;
            case Kind::pluginScanStarted: running.add (event.fileOrIdentifier); break;
            case Kind::pluginScanned:
                // A file listed twice has two pairs.
                EXPECT_TRUE (running.contains (event.fileOrIdentifier))
                    << "pluginScanned before pluginScanStarted: " << event.fileOrIdentifier;
                // After a failed expectation the index is -1, which StringArray::remove ignores,
                // so the loop can go on.
                running.remove (running.indexOf (event.fileOrIdentifier));
                break;
        }
    }

    EXPECT_EQ (started, 1);
    EXPECT_EQ (finished, 1);
}

// Keeps the order of the files and repeated paths, on which the cancellation test relies. The
// entries point to the format without owning it, so the format has to outlive the scan.
PluginFileList vst3Files (juce::AudioPluginFormat& format, const juce::Array<juce::File>& files)
{
    PluginFileList list;

    for (const auto& file : files)
        list.push_back ({ file.getFullPathName(), &format });

    return list;
}

class PluginScannerSondex : public PluginScannerTestBase
{
protected:
    juce::VST3PluginFormat vst3;
};

class PluginScannerFake : public PluginScannerTestBase
{
protected:
    void SetUp() override
    {
        PluginScannerTestBase::SetUp();
        settings.scannerProgram = fakeSondex;
    }

    /** A plug-in file that reports one type named after it. */
    juce::File pluginReportingItself (const juce::String& name, int uniqueId)
    {
        const auto file = pluginFolder.getChildFile (name);
        return writePluginFile (name, pluginListXml ({ makeDescription (file, uniqueId, name) }));
    }

    juce::File runsLog() const { return pluginFolder.getChildFile ("runs.log"); }

    juce::VST3PluginFormat vst3;
};

//==============================================================================
struct SondexCase
{
    const char* what;
    juce::File file;
    int status;
    // Kept apart from status because a failure need not be listed: the crashing plug-in enters the
    // target's blacklist, while the text file fails without an entry.
    bool listedAsFailed;
    const char* name; // of the reported description; empty when none
};

// All six files go through one scan, so a plug-in that crashes or floods its output has to leave
// the results of the others intact.
TEST_F (PluginScannerSondex, TestPluginsGiveTheirStatusTypesAndFailedFiles)
{
    const auto textFile = writePluginFile ("x.vst3", "not a plug-in\n");

    const std::vector<SondexCase> cases {
        { "gain", gainFixture, PluginScanStatus::found, false, "SondexGainFixture" },
        { "instrument", instrumentFixture, PluginScanStatus::found, false, "SondexInstrumentFixture" },
        { "crashing", crashFixture, PluginScanStatus::failed, true, "" },
        { "flooding standard output", floodFixture, PluginScanStatus::found, false, "SondexFloodFixture" },
        { "flooding standard error", errorFloodFixture, PluginScanStatus::found, false, "SondexErrorFloodFixture" },
        { "text file", textFile, PluginScanStatus::failed, false, "" },
    };

    // Long enough that a child stalled on its own output would be noticed as a time-out, not as a
    // slow pass.
    settings.timeOutMs = 20000;
    PluginScanner scanner (settings);
    juce::KnownPluginList target;
    RecordingListener listener;

    juce::Array<juce::File> files;

    for (const auto& c : cases)
        files.add (c.file);

    const auto elapsedMs = runScan (scanner, listener, [&] { scanner.scanFiles (target, vst3Files (vst3, files)); });

    expectWellOrdered (listener.events);
    // Half of 20000 ms is 10 s; a single child stalled until its time-out would push the whole
    // scan past 20 s.
    EXPECT_LT (elapsedMs, settings.timeOutMs / 2) << "a file waited for the time-out";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto path = c.file.getFullPathName();
        const auto scanned = listener.scannedEvents (path);
        ASSERT_EQ (scanned.size(), 1u);
        EXPECT_EQ (listener.count (Kind::pluginScanStarted, path), 1);
        EXPECT_EQ (scanned[0].status, c.status);
        EXPECT_EQ (scanned[0].description.name, juce::String (c.name));
        EXPECT_EQ (holdsTypeFrom (target, path), c.status == PluginScanStatus::found);
        EXPECT_EQ (target.getBlacklistedFiles().contains (path), c.listedAsFailed);
    }

    EXPECT_EQ (target.getNumTypes(), 4);
}

// One hanging child holds the scan open until its limit, so the scan as a whole takes at least
// timeOutMs, while the healthy files listed after it still have to deliver their types.
TEST_F (PluginScannerSondex, HangingPluginTimesOutIsListedAndKilledWhileTheOthersAreFound)
{
    // Short, yet long enough for the healthy plug-ins on a machine busy with other tests: at 1 s, the
    // gain plug-in's examination alone sometimes took longer.
    settings.timeOutMs = 3000;
    PluginScanner scanner (settings);
    juce::KnownPluginList target;
    RecordingListener listener;

    const auto elapsedMs = runScan (scanner, listener, [&]
                                    { scanner.scanFiles (target, vst3Files (vst3, { hangFixture, gainFixture, instrumentFixture })); });

    expectWellOrdered (listener.events);
    EXPECT_GE (elapsedMs, settings.timeOutMs);

    const auto hung = listener.scannedEvents (hangFixture.getFullPathName());
    ASSERT_EQ (hung.size(), 1u);
    EXPECT_EQ (hung[0].status, PluginScanStatus::failed);
    EXPECT_TRUE (hung[0].description.name.isEmpty());
    // Comparing the whole list, instead of just looking for the path, also catches a healthy
    // plug-in that was listed by mistake.
    EXPECT_EQ (target.getBlacklistedFiles(), juce::StringArray (hangFixture.getFullPathName()));

    for (const auto& other : { gainFixture, instrumentFixture })
    {
        const auto scanned = listener.scannedEvents (other.getFullPathName());
        ASSERT_EQ (scanned.size(), 1u);
        EXPECT_EQ (scanned[0].status, PluginScanStatus::found);
        EXPECT_TRUE (holdsTypeFrom (target, other.getFullPathName()));
    }

    // The base class checks that no Sondex is left running.
}

// When the program cannot be started, each file is reported as failed and blacklisted, the healthy
// ones included, in contrast to the text file above, which fails unlisted. The scan still sends
// its full sequence of events and must not sit out the time limit.
TEST_F (PluginScannerSondex, MissingScannerProgramFailsEveryFileAtOnce)
{
    settings.scannerProgram = folder.getChildFile ("no such program");
    settings.timeOutMs = 20000;
    PluginScanner scanner (settings);
    juce::KnownPluginList target;
    RecordingListener listener;
    const juce::Array<juce::File> files { gainFixture, crashFixture, instrumentFixture };

    const auto elapsedMs = runScan (scanner, listener, [&] { scanner.scanFiles (target, vst3Files (vst3, files)); });

    expectWellOrdered (listener.events);
    EXPECT_LT (elapsedMs, settings.timeOutMs / 2) << "waited for a program that never started";
    EXPECT_EQ (target.getNumTypes(), 0);

    for (const auto& file : files)
    {
        const auto scanned = listener.scannedEvents (file.getFullPathName());
        ASSERT_EQ (scanned.size(), 1u);
        EXPECT_EQ (scanned[0].status, PluginScanStatus::failed);
        EXPECT_TRUE (target.getBlacklistedFiles().contains (file.getFullPathName()));
    }
}

// Drives the scan by hand instead of through runScan, because the cancellation has to fall into
// the middle: after one result is in, while four children run and one file still waits.
TEST_F (PluginScannerSondex, CancelWhileHangingFilesRunKeepsEarlierResultsAndSkipsLaterFiles)
{
    // Longer than the 30 s allowed for reaching the wanted state, so that no hanging child ends
    // through its time-out and frees a slot before the cancellation.
    settings.timeOutMs = 60000;
    PluginScanner scanner (settings);
    juce::KnownPluginList target;
    RecordingListener listener;
    scanner.addListener (&listener);

    // Four slots: the gain plug-in and three hanging ones start; the gain plug-in ends and the fourth
    // hanging one takes its slot; the instrument waits for a slot that never frees.
    const auto hang = hangFixture.getFullPathName();
    scanner.scanFiles (target, vst3Files (vst3, { gainFixture, hangFixture, hangFixture, hangFixture, hangFixture,
                                                  instrumentFixture }));

    // Each condition has its part: the gain result shows that a slot was freed, the four starts
    // that the last hanging file took it, and the process count that the children really exist.
    const bool hanging = lirado::test::pumpMessagesUntil (
        [&]
        {
            return listener.scannedEvents (gainFixture.getFullPathName()).size() == 1
                   && listener.count (Kind::pluginScanStarted, hang) == 4 && childProcesses().size() == 4;
        },
        30000);
    ASSERT_TRUE (hanging);

    scanner.cancel();
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return listener.count (Kind::scanFinished) > 0; }, 10000));
    // Gives a surplus notification the chance to arrive while the listener is still registered, so
    // that expectWellOrdered would count a second scanFinished.
    lirado::test::pumpMessagesFor (20);
    scanner.removeListener (&listener);

    expectWellOrdered (listener.events);

    const auto hung = listener.scannedEvents (hang);
    ASSERT_EQ (hung.size(), 4u);

    for (const auto& event : hung)
    {
        EXPECT_EQ (event.status, PluginScanStatus::cancelled);
        EXPECT_TRUE (event.description.name.isEmpty());
    }

    // A file that never got a slot sends no events at all, neither a start nor a cancelled result.
    EXPECT_EQ (listener.count (Kind::pluginScanStarted, instrumentFixture.getFullPathName()), 0);
    EXPECT_EQ (listener.count (Kind::pluginScanned, instrumentFixture.getFullPathName()), 0);

    // The gain plug-in finished before the cancellation: its result is merged all the same. Cancelled
    // files contribute nothing, not even a failed-file entry.
    EXPECT_EQ (target.getNumTypes(), 1);
    EXPECT_TRUE (holdsTypeFrom (target, gainFixture.getFullPathName()));
    EXPECT_TRUE (target.getBlacklistedFiles().isEmpty());
}

struct PatternCase
{
    const char* pattern;
    juce::StringArray kept;
};

TEST_F (PluginScannerSondex, FilePatternChoosesThePluginsOfTheSearchPath)
{
    // The copies hold the same plug-in under different paths, and KnownPluginList tells types
    // apart by file as well as by id, so each copy counts as a type of its own.
    // "NotAmpliTube.vst3" contains the word without starting with it, which shows that amplitube*
    // has to match from the beginning of the name.
    const juce::StringArray bundles { "AmpliTube 5.vst3", "amplitube.vst3", "Gain Copy.vst3", "NotAmpliTube.vst3" };

    for (const auto& name : bundles)
        copyBundleAs (gainFixture, pluginFolder.getChildFile (name));

    const std::vector<PatternCase> cases { { "amplitube*", { "AmpliTube 5.vst3", "amplitube.vst3" } }, { "", bundles } };

    juce::AudioPluginFormatManager formatManager;
    formatManager.addFormat (new juce::VST3PluginFormat());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pattern);
        PluginScanner scanner (settings);
        juce::KnownPluginList target;
        RecordingListener listener;

        runScan (scanner, listener, [&]
                 { scanner.scanSearchPath (target, formatManager, juce::FileSearchPath (pluginFolder.getFullPathName()), c.pattern); });

        expectWellOrdered (listener.events);
        EXPECT_EQ (listener.count (Kind::pluginScanStarted), c.kept.size());
        EXPECT_EQ (target.getNumTypes(), c.kept.size());

        for (const auto& name : bundles)
        {
            const auto path = pluginFolder.getChildFile (name).getFullPathName();
            const bool kept = c.kept.contains (name);
            EXPECT_EQ (listener.count (Kind::pluginScanStarted, path), kept ? 1 : 0) << name;
            EXPECT_EQ (holdsTypeFrom (target, path), kept) << name;
        }
    }
}

// Target and listener live outside the inner block, so they are still valid when the scanner is
// destroyed at its end with a child running.
TEST_F (PluginScannerSondex, DestroyingTheScannerDuringAScanKillsItsChildrenAndDropsItsNotifications)
{
    settings.timeOutMs = 60000;
    juce::KnownPluginList target;
    RecordingListener listener;

    {
        PluginScanner scanner (settings);
        scanner.addListener (&listener);
        scanner.scanFiles (target, vst3Files (vst3, { hangFixture }));
        // Without this wait the scanner could be gone before it had launched a child, and the test
        // would show nothing about running ones.
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([] { return childProcesses().size() == 1; }, 30000));
    }

    // Counted after the destructor, so events sent up to then are allowed. The pumping afterwards
    // would deliver a notification still waiting in the message queue, which must no longer reach
    // the listener.
    const auto eventsAtDestruction = listener.events.size();
    lirado::test::pumpMessagesFor (50);
    EXPECT_EQ (listener.events.size(), eventsAtDestruction);
    EXPECT_EQ (target.getNumTypes(), 0);
}

TEST_F (PluginScannerSondex, InstalledPluginsAreFoundThroughEachFormatOfTheManager)
{
    const juce::File vst2Plugin ("/usr/lib/vst/ZamComp-vst.so");
    const juce::File vst3Plugin ("/usr/lib/vst3/ZamComp.vst3");

    // The first plug-in is a single shared library and the second a bundle directory, hence the
    // two different checks. With either one absent the test is skipped, not failed.
    if (! vst2Plugin.existsAsFile() || ! vst3Plugin.isDirectory())
        GTEST_SKIP() << "zam-plugins is not installed";

    juce::AudioPluginFormatManager formatManager;
    formatManager.addDefaultFormats();
    PluginFileList files;

    for (auto* format : formatManager.getFormats())
    {
        if (format->getName() == "VST")
            files.push_back ({ vst2Plugin.getFullPathName(), format });
        else if (format->getName() == "VST3")
            files.push_back ({ vst3Plugin.getFullPathName(), format });
    }

    // addDefaultFormats adds just the formats compiled into JUCE, so this stops the test if the
    // build lacks one of the two.
    ASSERT_EQ (files.size(), 2u);

    PluginScanner scanner (settings);
    juce::KnownPluginList target;
    RecordingListener listener;
    runScan (scanner, listener, [&] { scanner.scanFiles (target, files); });

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.fileOrIdentifier);
        const auto scanned = listener.scannedEvents (file.fileOrIdentifier);
        ASSERT_EQ (scanned.size(), 1u);
        EXPECT_EQ (scanned[0].status, PluginScanStatus::found);
        EXPECT_EQ (scanned[0].description.pluginFormatName, file.format->getName());
        EXPECT_TRUE (scanned[0].description.name.startsWith ("ZamComp")) << scanned[0].description.name;
    }

    EXPECT_EQ (target.getNumTypes(), 2);
}

//==============================================================================
TEST_F (PluginScannerFake, OneFileWithTwoTypesReportsTheFirstAndAddsBoth)
{
    const auto file = pluginFolder.getChildFile ("Double.vst3");
    const juce::Array<juce::PluginDescription> types { makeDescription (file, 1, "First"),
                                                       makeDescription (file, 2, "Second") };
    writePluginFile ("Double.vst3", pluginListXml (types));

    // The list's first type, as the scanner reads the result back.
    juce::KnownPluginList readBack;
    readBack.recreateFromXml (*juce::parseXML (pluginListXml (types)));
    // The expectation comes from a KnownPluginList and not from the first element of types,
    // because the list class settles the order of its entries itself.
    const auto expectedFirst = readBack.getTypes().getFirst();

    // The target's own entries stay; a type it already holds is replaced by the scanned one.
    const auto other = makeDescription (pluginFolder.getChildFile ("Other.vst3"), 7, "Other");
    // Has the same file and id as the scanned "First", so the list treats both as one type; the
    // older version 0.9 makes the replacement visible.
    const auto stale = makeDescription (file, 1, "First", "0.9");
    juce::KnownPluginList target;
    target.addType (other);
    target.addType (stale);
    target.addToBlacklist ("/somewhere/Broken.vst3");

    PluginScanner scanner (settings);
    RecordingListener listener;
    runScan (scanner, listener, [&] { scanner.scanFiles (target, vst3Files (vst3, { file })); });

    expectWellOrdered (listener.events);
    const auto scanned = listener.scannedEvents (file.getFullPathName());
    ASSERT_EQ (scanned.size(), 1u);
    EXPECT_EQ (scanned[0].status, PluginScanStatus::found);
    EXPECT_TRUE (scanned[0].description.isDuplicateOf (expectedFirst));
    EXPECT_EQ (scanned[0].description.name, expectedFirst.name);

    // Two types before the scan plus two scanned ones, minus the one replaced: 2 + 2 - 1 = 3.
    EXPECT_EQ (target.getNumTypes(), 3);
    ASSERT_NE (target.getTypeForFile (other.fileOrIdentifier), nullptr);

    for (const auto& type : types)
    {
        const auto held = target.getTypeForIdentifierString (type.createIdentifierString());
        ASSERT_NE (held, nullptr) << type.name;
        EXPECT_EQ (held->name, type.name);
        EXPECT_EQ (held->version, "1.0");
    }

    EXPECT_EQ (target.getBlacklistedFiles(), juce::StringArray ("/somewhere/Broken.vst3"));
}

struct ParallelCase
{
    int processors;
    int expectedParallelRuns;
};

TEST_F (PluginScannerFake, RunsAtMostMinOfProcessorsAndFourChildrenAtOnce)
{
    for (const auto& c : { ParallelCase { 8, 4 }, ParallelCase { 1, 1 }, ParallelCase { 3, 3 } })
    {
        SCOPED_TRACE ("processors " + juce::String (c.processors));
        // The cases share the folder, so the log is cleared first; otherwise the four overlapping
        // runs of the first case would still count in the case that allows just one.
        runsLog().deleteFile();
        pluginFolder.getChildFile ("parallel-runs").replaceWithText (juce::String (c.expectedParallelRuns));

        juce::Array<juce::File> files;

        // Eight files are more than the limit in each case; with 8 processors, a scanner without
        // the cap of four could run all eight together.
        for (int i = 0; i < 8; ++i)
            files.add (pluginReportingItself ("Plug-in " + juce::String (i) + ".vst3", 100 + i));

        settings.processorCount = c.processors;
        PluginScanner scanner (settings);
        juce::KnownPluginList target;
        RecordingListener listener;
        runScan (scanner, listener, [&] { scanner.scanFiles (target, vst3Files (vst3, files)); });

        EXPECT_EQ (largestNumberOfOverlappingRuns (runsLog()), c.expectedParallelRuns);
        EXPECT_EQ (target.getNumTypes(), 8);
        EXPECT_EQ (listener.count (Kind::pluginScanned), 8);
    }
}

// Spaces, quotes, a dollar sign and a semicolon would be split or expanded by a shell or by simply
// joining the command line; the path has to arrive in the child unchanged.
TEST_F (PluginScannerFake, PassesEachOptionAsOneArgumentWhateverTheFileName)
{
    const auto file = pluginReportingItself ("My \"quoted\" $HOME 'plug-in' ; x.vst3", 5);
    PluginScanner scanner (settings);
    juce::KnownPluginList target;
    RecordingListener listener;
    runScan (scanner, listener, [&] { scanner.scanFiles (target, vst3Files (vst3, { file })); });

    juce::StringArray lines;
    runsLog().readLines (lines);
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 2);
    // The 4 is the number of arguments the child received; a path broken at its spaces would raise
    // it.
    EXPECT_EQ (lines[0], "start 4|VST3|" + file.getFullPathName()) << "format, file, result and time limit";
    EXPECT_TRUE (holdsTypeFrom (target, file.getFullPathName()));
}

// With no files, scanStarted and scanFinished still have to arrive, so that a caller waiting for
// the end is not left waiting.
TEST_F (PluginScannerFake, EmptyListStartsAndFinishesAndLeavesTheTargetAlone)
{
    juce::KnownPluginList target;
    target.addType (makeDescription (pluginFolder.getChildFile ("Kept.vst3"), 3, "Kept"));
    target.addToBlacklist ("/somewhere/Broken.vst3");
    // The XML form of the list holds the types and the blacklist, so one string comparison covers
    // both.
    const auto before = target.createXml()->toString();

    PluginScanner scanner (settings);
    RecordingListener listener;
    runScan (scanner, listener, [&] { scanner.scanFiles (target, {}); });

    ASSERT_EQ (listener.events.size(), 2u);
    EXPECT_EQ (listener.events[0].kind, Kind::scanStarted);
    EXPECT_EQ (listener.events[1].kind, Kind::scanFinished);
    EXPECT_EQ (target.createXml()->toString(), before);
    EXPECT_FALSE (runsLog().exists());
}

TEST_F (PluginScannerFake, NotificationsArriveInOrderAndAListenerMayRemoveItselfWhenTold)
{
    juce::Array<juce::File> files;

    // Indices 2 and 5 become files without content, so the fake has no type to report for them:
    // they have to end as failed and blacklisted, the other four as found.
    for (int i = 0; i < 6; ++i)
        files.add (i % 3 == 2 ? writePluginFile ("Dead " + juce::String (i) + ".vst3", {})
                              : pluginReportingItself ("Live " + juce::String (i) + ".vst3", 200 + i));

    PluginScanner scanner (settings);
    juce::KnownPluginList target;
    // leaving is registered between the other two, so a scanner that lost its place when a
    // listener removes itself during the call would skip or repeat a neighbour.
    RecordingListener first, leaving, last;
    leaving.onScanFinished = [&] { scanner.removeListener (&leaving); };
    scanner.addListener (&first);
    scanner.addListener (&leaving);

    runScan (scanner, last, [&] { scanner.scanFiles (target, vst3Files (vst3, files)); });
    scanner.removeListener (&first);

    for (const auto* listener : { &first, &leaving, &last })
    {
        expectWellOrdered (listener->events);
        EXPECT_EQ (listener->count (Kind::pluginScanned), files.size());
    }

    EXPECT_EQ (first.events.size(), last.events.size());

    for (int i = 0; i < files.size(); ++i)
    {
        const auto scanned = last.scannedEvents (files[i].getFullPathName());
        ASSERT_EQ (scanned.size(), 1u);
        EXPECT_EQ (scanned[0].status, i % 3 == 2 ? PluginScanStatus::failed : PluginScanStatus::found);
        EXPECT_EQ (target.getBlacklistedFiles().contains (files[i].getFullPathName()), i % 3 == 2);
    }
}

// scanFiles returns without waiting for the scan, so the cancellation comes straight after the
// start. How many files still get a child depends on timing, which is why just the order of the
// events is checked and not their results.
TEST_F (PluginScannerFake, CancelBeforeTheScanRunsStillFinishesOnce)
{
    juce::Array<juce::File> files;

    for (int i = 0; i < 3; ++i)
        files.add (pluginReportingItself ("Plug-in " + juce::String (i) + ".vst3", 300 + i));

    PluginScanner scanner (settings);
    juce::KnownPluginList target;
    RecordingListener listener;
    runScan (scanner, listener, [&]
             {
                 scanner.scanFiles (target, vst3Files (vst3, files));
                 scanner.cancel();
             });

    expectWellOrdered (listener.events);
}

// Notifications arrive on the message thread, which here is the test's own thread. The scan is
// therefore started from a worker, which may block while the test thread keeps pumping messages;
// blocking the message thread itself would hold back the very notification awaited.
TEST_F (PluginScannerFake, StartingThreadWaitsOnScanFinishedListenerAndReadsTheResult)
{
    juce::Array<juce::File> files;

    for (int i = 0; i < 3; ++i)
        files.add (pluginReportingItself ("Plug-in " + juce::String (i) + ".vst3", 400 + i));

    RecordingListener progress;
    std::atomic<bool> done { false }, finishedInTime { false };
    std::atomic<int> typesFound { -1 }, progressFinishedFirst { -1 };

    // The way the rescan uses the scanner: on a worker, with the waiting listener registered first.
    juce::Thread::launch ([&]
                          {
                              juce::KnownPluginList target;
                              {
                                  PluginScanner scanner (settings);
                                  Lirado::ScanFinishedListener finished;
                                  scanner.addListener (&finished);
                                  scanner.addListener (&progress);
                                  scanner.scanFiles (target, vst3Files (vst3, files));
                                  finishedInTime = finished.waitForScanFinished (30000);
                                  // progress was registered after the waiting listener, yet it
                                  // must already have its scanFinished when the wait returns,
                                  // because the worker destroys the scanner right afterwards.
                                  progressFinishedFirst = progress.count (Kind::scanFinished);
                              }
                              typesFound = target.getNumTypes();
                              // Set last, since the test thread reads the other results as soon as
                              // it sees this flag.
                              done = true;
                          });

    // The 40 s exceed the worker's own 30 s wait, so a worker whose wait runs out can still set
    // done before the test ends and the locals it captured by reference go away.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return done.load(); }, 40000));
    EXPECT_TRUE (finishedInTime);
    EXPECT_EQ (progressFinishedFirst, 1);
    EXPECT_EQ (typesFound, 3);
    expectWellOrdered (progress.events);
}

//==============================================================================
struct CollectCase
{
    const char* pattern;
    juce::StringArray vst, vst3; // relative to the search folder
};

TEST_F (PluginScannerFake, CollectPluginFilesMatchesNamesPerFormatIgnoringCase)
{
    // Bundles are directories with the module below Contents, and one of them sits in a subfolder
    // to require a recursive search. Nothing is written into the files, so names alone decide what
    // is collected.
    for (const auto* bundle : { "AmpliTube 5.vst3", "Other.vst3", "sub/AMPLITUBE deep.vst3" })
        ASSERT_TRUE (pluginFolder.getChildFile (bundle).getChildFile ("Contents/x86_64-linux").createDirectory());

    pluginFolder.getChildFile ("AmpliTube 5.vst3/Contents/x86_64-linux/AmpliTube 5.so").create();
    pluginFolder.getChildFile ("amplitube.so").create();
    // Matches amplitube* by name but has an extension that neither format takes, so it must not
    // turn up in any row.
    pluginFolder.getChildFile ("amplitube.txt").create();

    const std::vector<CollectCase> cases {
        // The module inside a VST3 bundle is the bundle's: the VST format does not list it.
        { "", { "amplitube.so" }, { "AmpliTube 5.vst3", "Other.vst3", "sub/AMPLITUBE deep.vst3" } },
        { "amplitube*", { "amplitube.so" }, { "AmpliTube 5.vst3", "sub/AMPLITUBE deep.vst3" } },
        { "*.vst3", {}, { "AmpliTube 5.vst3", "Other.vst3", "sub/AMPLITUBE deep.vst3" } },
        { "nothing*", {}, {} },
    };

    juce::AudioPluginFormatManager formatManager;
    formatManager.addDefaultFormats();
    const juce::FileSearchPath searchPath (pluginFolder.getFullPathName());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pattern);
        const auto files = collectPluginFiles (searchPath, c.pattern, formatManager);

        // Grouped by format, in the manager's order.
        int formatIndex = 0;
        std::map<juce::String, juce::StringArray> found;

        for (const auto& file : files)
        {
            // The index only moves forward. If a file of an earlier format follows one of a later
            // format, its format is no longer found, the index reaches the end and the assertion
            // below fails.
            while (formatIndex < formatManager.getNumFormats() && formatManager.getFormat (formatIndex) != file.format)
                ++formatIndex;

            ASSERT_LT (formatIndex, formatManager.getNumFormats()) << "formats out of order";
            found[file.format->getName()].add (juce::File (file.fileOrIdentifier).getRelativePathFrom (pluginFolder));
        }

        for (const auto& [formatName, expected] : { std::pair { "VST", c.vst }, std::pair { "VST3", c.vst3 } })
        {
            auto actual = found[formatName];
            // The order within a format is not part of the check, so both sides are sorted,
            // ignoring case.
            actual.sort (true);
            auto sortedExpected = expected;
            sortedExpected.sort (true);
            EXPECT_EQ (actual, sortedExpected) << formatName;
        }
    }
}

TEST_F (PluginScannerFake, LinkLoopsInPluginFoldersAreWalkedOnceAndTheDepthIsBounded)
{
    // A link back up in each folder (two per level in the second case) and a plug-in inside the loop.
    const auto loop = pluginFolder.getChildFile ("loop");
    ASSERT_TRUE (loop.getChildFile ("a").createDirectory());
    loop.getChildFile ("a/amplitube.so").create();
    // The link at loop/a/up points back to loop, so loop/a/up/a/up/a and so on are all valid paths
    // to the folder with the same plug-in.
    ASSERT_TRUE (loop.createSymbolicLink (loop.getChildFile ("a/up"), true));

    juce::File deep = pluginFolder.getChildFile ("deep");
    // Goes three folders deeper than maxPluginFolderDepth, so buried.so lies beyond the bound and
    // has to be missing from the results below.
    for (int i = 0; i < maxPluginFolderDepth + 3; ++i)
        deep = deep.getChildFile ("d");
    ASSERT_TRUE (deep.createDirectory());
    deep.getChildFile ("buried.so").create();

    juce::AudioPluginFormatManager formatManager;
    formatManager.addDefaultFormats();
    const juce::FileSearchPath searchPath (pluginFolder.getFullPathName());

    const auto vstFiles = [&]
    {
        juce::StringArray names;
        for (const auto& file : collectPluginFiles (searchPath, {}, formatManager))
            if (file.format->getName() == "VST")
                names.add (juce::File (file.fileOrIdentifier).getRelativePathFrom (pluginFolder));
        return names;
    };

    EXPECT_EQ (vstFiles(), juce::StringArray ("loop/a/amplitube.so")) << "once, not once per way round the loop";

    // Two links per level: the formats' own walk never ends here.
    ASSERT_TRUE (loop.createSymbolicLink (loop.getChildFile ("a/up2"), true));
    // up and up2 lead to loop and self leads to a, so the number of paths multiplies at each
    // level; a bound on the depth alone would still leave a great many to walk.
    ASSERT_TRUE (loop.getChildFile ("a").createSymbolicLink (loop.getChildFile ("a/self"), true));
    EXPECT_EQ (vstFiles(), juce::StringArray ("loop/a/amplitube.so"));
}

} // namespace
} // namespace velmora::test
