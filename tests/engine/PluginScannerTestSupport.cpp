/*
 * Shared support for the plug-in scanner tests. A fixture creates a private folder per test,
 * points the scanner settings at it, and afterwards checks for leftover files and child processes.
 * The listener appends each callback to one event list, which the counting methods query and the
 * scan helper polls while it pumps messages. Free functions build inputs (bundles, descriptions,
 * list XML) and measure side effects through /proc and a run log.
 */
#include "PluginScannerTestSupport.h"

#include "MessagePump.h"

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace velmora::test
{
namespace
{
// Must be called directly inside the callback, because the thread check describes whichever thread
// runs this function. Events that carry no status keep -1.
ScanEvent makeEvent (ScanEvent::Kind kind, const juce::String& file = {}, const juce::PluginDescription& description = {},
                     int status = -1)
{
    return { kind, file, description, status, juce::MessageManager::existsAndIsCurrentThread() };
}
} // namespace

void RecordingListener::scanStarted() { events.push_back (makeEvent (ScanEvent::Kind::scanStarted)); }

void RecordingListener::pluginScanStarted (juce::String fileOrIdentifier)
{
    events.push_back (makeEvent (ScanEvent::Kind::pluginScanStarted, fileOrIdentifier));
}

void RecordingListener::pluginScanned (juce::String fileOrIdentifier, juce::PluginDescription description, int status)
{
    events.push_back (makeEvent (ScanEvent::Kind::pluginScanned, fileOrIdentifier, description, status));
}

void RecordingListener::scanFinished()
{
    events.push_back (makeEvent (ScanEvent::Kind::scanFinished));

    // The event is stored first, so the callback already sees this scanFinished in the list, and
    // events of a scan it starts come after it.
    if (onScanFinished != nullptr)
        onScanFinished();
}

int RecordingListener::count (ScanEvent::Kind kind) const
{
    return (int) std::count_if (events.begin(), events.end(), [kind] (const auto& e) { return e.kind == kind; });
}

int RecordingListener::count (ScanEvent::Kind kind, const juce::String& fileOrIdentifier) const
{
    return (int) std::count_if (events.begin(), events.end(), [&] (const auto& e)
                                { return e.kind == kind && e.fileOrIdentifier == fileOrIdentifier; });
}

std::vector<ScanEvent> RecordingListener::scannedEvents (const juce::String& fileOrIdentifier) const
{
    std::vector<ScanEvent> found;

    for (const auto& e : events)
        if (e.kind == ScanEvent::Kind::pluginScanned && e.fileOrIdentifier == fileOrIdentifier)
            found.push_back (e);

    return found;
}

// Scans /proc, where each process has a folder named by its number, and keeps those whose parent
// field equals our own id.
std::vector<int> childProcesses()
{
    std::vector<int> children;
    const auto self = (int) ::getpid();

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto name = entry.getFile().getFileName();

        if (! name.containsOnly ("0123456789"))
            continue;

        // "pid (command) state ppid ...": the command may hold spaces and parentheses.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        // Cutting at the last ")" leaves the state as field 0 and the parent as field 1: "812 (my
        // (odd) app) S 77 ..." becomes "S 77 ...", giving parent 77.
        const auto afterCommand = stat.fromLastOccurrenceOf (")", false, false).trim();
        const auto fields = juce::StringArray::fromTokens (afterCommand, " ", "");

        // A process may end between the listing and the read. Its text is then empty, there are
        // too few fields, and it is skipped.
        if (fields.size() >= 2 && fields[1].getIntValue() == self)
            children.push_back (name.getIntValue());
    }

    return children;
}

void copyBundleAs (const juce::File& bundle, const juce::File& destination)
{
    // A failed ASSERT only returns from this function, so the caller's test continues unless it
    // checks for fatal failures.
    ASSERT_TRUE (bundle.copyDirectoryTo (destination)) << bundle.getFullPathName();

    const auto libraryFolder = destination.getChildFile ("Contents/x86_64-linux");
    const auto library = libraryFolder.getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    // Copying A.vst3 to B.vst3 brings along A.so, which becomes B.so here.
    ASSERT_TRUE (library.moveFileTo (libraryFolder.getChildFile (destination.getFileNameWithoutExtension() + ".so")));
}

// Keeps a running count in log order: start, start, end, start, end, end gives 1, 2, 1, 2, 1, 0,
// so the result is 2. Other lines are ignored, and an empty log gives 0.
int largestNumberOfOverlappingRuns (const juce::File& runsLog)
{
    juce::StringArray lines;
    runsLog.readLines (lines);
    int running = 0, largest = 0;

    for (const auto& line : lines)
    {
        if (line.startsWith ("start "))
            largest = juce::jmax (largest, ++running);
        else if (line.startsWith ("end "))
            --running;
    }

    return largest;
}

juce::String pluginListXml (const juce::Array<juce::PluginDescription>& types)
{
    juce::KnownPluginList list;

    // Descriptions with the same file and ids count as duplicates and end up as one entry.
    for (const auto& type : types)
        list.addType (type);

    return list.createXml()->toString();
}

juce::PluginDescription makeDescription (const juce::File& file, int uniqueId, const juce::String& name,
                                         const juce::String& version)
{
    juce::PluginDescription description;
    description.name = name;
    description.descriptiveName = name;
    description.pluginFormatName = "VST3";
    description.category = "Fx";
    description.manufacturerName = "Velmora Test";
    description.version = version;
    description.fileOrIdentifier = file.getFullPathName();
    description.uniqueId = uniqueId;
    description.deprecatedUid = uniqueId;
    description.numInputChannels = 2;
    description.numOutputChannels = 2;
    return description;
}

void PluginScannerTestBase::SetUp()
{
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getNonexistentChildFile ("lirado-scanner-test-" + juce::String (::getpid()), {}, false);
    pluginFolder = folder.getChildFile ("plugins");
    resultFolder = folder.getChildFile ("results");
    ASSERT_TRUE (pluginFolder.createDirectory());
    ASSERT_TRUE (resultFolder.createDirectory());

    settings.scannerProgram = juce::File (SONDEX_EXECUTABLE);
    settings.temporaryFolder = resultFolder;
    settings.processorCount = 4;
}

void PluginScannerTestBase::TearDown()
{
    EXPECT_TRUE (childProcesses().empty()) << "a scanner process was left running";

    juce::StringArray leftOver;

    for (const auto& entry : juce::RangedDirectoryIterator (resultFolder, true, "*", juce::File::findFilesAndDirectories))
        leftOver.add (entry.getFile().getFullPathName());

    // The check has to come before the folder is deleted, which would remove the evidence.
    EXPECT_TRUE (leftOver.isEmpty()) << "left in the temporary folder: " << leftOver.joinIntoString (", ");

    folder.deleteRecursively();
}

// The listener must not hold a scanFinished from an earlier scan, since the wait counts all its
// events and would end at once.
double PluginScannerTestBase::runScan (PluginScanner& scanner, RecordingListener& listener,
                                       const std::function<void()>& start, int boundMs)
{
    // Registered before the start so that notifications sent during start() are recorded too.
    scanner.addListener (&listener);
    const auto startedMs = juce::Time::getMillisecondCounterHiRes();
    start();
    const bool finished = lirado::test::pumpMessagesUntil (
        [&] { return listener.count (ScanEvent::Kind::scanFinished) > 0; }, boundMs);
    // Taken before the extra 20 ms of pumping, which therefore doesn't count as scan time.
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - startedMs;
    EXPECT_TRUE (finished) << "the scan did not finish within " << boundMs << " ms";

    // Anything posted after scanFinished would arrive now.
    lirado::test::pumpMessagesFor (20);
    scanner.removeListener (&listener);
    return elapsedMs;
}

juce::File PluginScannerTestBase::writePluginFile (const juce::String& name, const juce::String& content)
{
    auto file = pluginFolder.getChildFile (name);
    EXPECT_TRUE (file.replaceWithText (content));
    return file;
}

} // namespace velmora::test
