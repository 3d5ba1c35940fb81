#pragma once

#include "engine/PluginScanner.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace velmora::test
{
/** One notification as a listener received it. */
struct ScanEvent
{
    enum class Kind
    {
        scanStarted,
        pluginScanStarted,
        pluginScanned,
        scanFinished
    };

    Kind kind;
    juce::String fileOrIdentifier;
    juce::PluginDescription description;
    int status = -1;
    bool onMessageThread = false;
};

/** Records every notification; optionally runs `onScanFinished` inside its scanFinished. */
class RecordingListener : public PluginScanner::Listener
{
public:
    void scanStarted() override;
    void pluginScanStarted (juce::String fileOrIdentifier) override;
    void pluginScanned (juce::String fileOrIdentifier, juce::PluginDescription description, int status) override;
    void scanFinished() override;

    int count (ScanEvent::Kind kind) const;
    int count (ScanEvent::Kind kind, const juce::String& fileOrIdentifier) const;
    std::vector<ScanEvent> scannedEvents (const juce::String& fileOrIdentifier) const;

    std::vector<ScanEvent> events;
    std::function<void()> onScanFinished;
};

/** The ids of the processes whose parent is this process, zombies included. */
std::vector<int> childProcesses();

/** Copies a VST3 bundle to `destination` (a folder ending in .vst3), renaming the library inside to
    match, as a bundle of that name holds it. */
void copyBundleAs (const juce::File& bundle, const juce::File& destination);

/** The largest number of fake scanner runs that overlapped, from the start and end lines of its log. */
int largestNumberOfOverlappingRuns (const juce::File& runsLog);

/** A known-plug-ins XML document text holding `types`. */
juce::String pluginListXml (const juce::Array<juce::PluginDescription>& types);

/** A plug-in description of a VST3 effect in `file` with the given id and name. */
juce::PluginDescription makeDescription (const juce::File& file, int uniqueId, const juce::String& name,
                                         const juce::String& version = "1.0");

/** Base of the scanner tests: a private folder for plug-in files and one for result files, settings
    that point at the built Sondex and that folder, and checks after each test that no result file and
    no child process was left behind. [message thread] */
class PluginScannerTestBase : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Runs a scan started by `start` with `listener` registered, pumping messages until its
        scanFinished (at most `boundMs`). @returns the time the scan took, in milliseconds. */
    double runScan (PluginScanner& scanner, RecordingListener& listener, const std::function<void()>& start,
                    int boundMs = 60000);

    /** A file in the plug-in folder holding `content`. */
    juce::File writePluginFile (const juce::String& name, const juce::String& content);

    juce::File folder, pluginFolder, resultFolder;
    PluginScannerSettings settings;
};

} // namespace velmora::test
