#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora
{
/** The status that `PluginScanner::Listener::pluginScanned` reports for one plug-in file. */
struct PluginScanStatus
{
    enum : int
    {
        failed = 0,    ///< no usable result: nothing found, the scanner crashed or timed out, unreadable result
        cancelled = 1, ///< the scan was cancelled while this file was being examined
        found = 2      ///< at least one plug-in type came back and nothing was listed as failed
    };
};

/** One plug-in file (or identifier) with the format that found it; the format belongs to the caller's
    `juce::AudioPluginFormatManager`. */
struct PluginFile
{
    juce::String fileOrIdentifier;
    juce::AudioPluginFormat* format = nullptr;
};

/** The plug-in files of one scan, in the order in which they are examined. */
using PluginFileList = std::vector<PluginFile>;

/** How the scanner runs its scanner program. The defaults are the program's; tests shorten them. */
struct PluginScannerSettings
{
    /** The scanner program; empty: "Sondex" in the folder of the running executable. */
    juce::File scannerProgram;

    /** How long one examination may take before it counts as failed, in milliseconds. */
    int timeOutMs = 30000;

    /** How often a waiting examination looks for cancellation, in milliseconds. */
    int pollIntervalMs = 100;

    /** The number of processors; min(this, 4) examinations run at the same time. 0: the machine's. */
    int processorCount = 0;

    /** The folder in which each examination gets a private folder for its result file; empty: the
        system's temporary folder. */
    juce::File temporaryFolder;

    /** The scanner program to start: scannerProgram, or Sondex beside the running executable. */
    juce::File getScannerProgram() const;

    /** The number of examinations that run at the same time: min(processors, 4), at least 1. */
    int getNumberOfParallelExaminations() const;

    /** temporaryFolder, or the system's temporary folder. */
    juce::File getTemporaryFolder() const;
};

/** A function that says whether the scan should stop. [any thread] */
using ShouldCancelFunction = std::function<bool()>;

/** Examines audio plug-in files without loading any plug-in into this process.

    For every plug-in file the scanner program (Sondex) runs as a child process and writes what it found
    into a private temporary result file, which is read back into a `juce::KnownPluginList`. Up to
    min(processors, 4) files are examined at the same time. A file whose examination brings back no result
    (the child crashed, hung, or could not start) ends on the failed-files list of the target list, so a
    plug-in that takes the scan down never becomes usable. A child that has not ended when the scan stops
    waiting for it (time-out or cancellation) is killed.

    Scans run on the scanner's own thread pool, one job per scan. The listeners are told on the message
    thread, in posting order: `scanStarted`, each file's `pluginScanStarted` and `pluginScanned`, and
    `scanFinished` once and last. Listeners are called last-registered first, so the code that starts a
    scan registers its `Lirado::ScanFinishedListener` first and waits on it before it reads the target
    and destroys the scanner. Notifications still in flight when the scanner is destroyed are dropped.

    Not copyable. */
class PluginScanner
{
public:
    /** Told about the progress of a scan. [message thread] Every operation does nothing by default. */
    class Listener
    {
    public:
        /** A scan has started. */
        virtual void scanStarted() {}

        /** The examination of one file is about to start. */
        virtual void pluginScanStarted (juce::String /*fileOrIdentifier*/) {}

        /** The result for one file: the first plug-in type found when `status` is
            `PluginScanStatus::found`, else an empty description. */
        virtual void pluginScanned (juce::String /*fileOrIdentifier*/, juce::PluginDescription /*description*/,
                                    int /*status*/)
        {
        }

        /** The whole scan is over and its results are in the target list. */
        virtual void scanFinished() {}

    protected:
        ~Listener() = default;
    };

    /** A scanner with its own pool of one thread per processor. [any thread] */
    explicit PluginScanner (PluginScannerSettings settings = {});

    /** Stops a running scan (as `cancel` does) and drops its notifications not yet delivered. */
    ~PluginScanner();

    PluginScanner (const PluginScanner&) = delete;
    PluginScanner& operator= (const PluginScanner&) = delete;

    /** Appends a listener; null and a listener already present are ignored. The listener must outlive
        the scanner or remove itself. [message thread, or the starting thread before the scan starts] */
    void addListener (Listener* listener);

    /** Removes the listener if present; allowed inside a notification. [message thread] */
    void removeListener (Listener* listener);

    /** Starts a scan of every plug-in that the manager's formats find in `searchPath` whose name matches
        the wildcard `filePattern` (ignoring case; empty: every plug-in), and merges the results into
        `target`. Returns at once. `target` and `formatManager` must outlive the scan. [any thread] */
    void scanSearchPath (juce::KnownPluginList& target, juce::AudioPluginFormatManager& formatManager,
                         const juce::FileSearchPath& searchPath, const juce::String& filePattern);

    /** Starts a scan of `files` (copied) and merges the results into `target`. Returns at once. `target`
        and the files' formats must outlive the scan. [any thread] */
    void scanFiles (juce::KnownPluginList& target, const PluginFileList& files);

    /** Asks the running scan to stop and waits until it has ended: files under examination report
        `cancelled` and their children are killed, files not started report nothing, and `scanFinished`
        follows. A scan that had not started yet still reports `scanStarted` and `scanFinished`. Blocks
        for about one poll interval. [any thread but a scan's own] */
    void cancel();

    /** The settings this scanner runs with. [any thread] */
    const PluginScannerSettings& getSettings() const noexcept { return settings; }

    /** Delivers notifications to the listeners on the message thread, and drops them once the scanner
        is gone. Internal: shared by the scanner and its jobs. */
    class Notifier;

    /** The notifier of this scanner's listeners. Internal. [any thread] */
    const std::shared_ptr<Notifier>& getNotifier() const noexcept { return notifier; }

private:
    const PluginScannerSettings settings;
    const std::shared_ptr<Notifier> notifier;
    juce::ThreadPool pool;
};

/** How deep below a folder of the search path a plug-in is looked for. */
inline constexpr int maxPluginFolderDepth = 12;

/** Every plug-in that the manager's formats find in `searchPath` (recursively: each real folder once,
    however many links lead to it, at most `maxPluginFolderDepth` deep), in format order and then
    in the order each format returns them, with the format that found it; a file found by two formats is
    listed twice, but a file inside a bundle that another format found (the module of a VST3 bundle, which
    the VST format also takes) is left to that format. With a non-empty `filePattern`, only the plug-ins
    whose name (the file name with its extension where the format names a plug-in by its path) matches the
    wildcard, ignoring case.
    Reads the file system. [any thread] */
PluginFileList collectPluginFiles (const juce::FileSearchPath& searchPath, const juce::String& filePattern,
                                   juce::AudioPluginFormatManager& formatManager);

/** Runs the scanner program once for one file, writing into `resultFile`: waits for it in steps of the
    poll interval up to the time-out, and kills it if it still runs when the wait ends. A program that
    cannot be started counts as ended at once.
    @returns false when `shouldCancel` returned true, else true (also after a time-out).
    Blocks the calling thread. [any thread but the message thread] */
bool runScannerProcess (const juce::String& formatName, const juce::String& fileOrIdentifier,
                        const juce::File& resultFile, const ShouldCancelFunction& shouldCancel,
                        const PluginScannerSettings& settings = {});

/** Examines one file in a child process and returns what it found. The file stays on the list's
    failed-files list unless the child wrote a non-empty result in time; a result that is not a plug-in
    list gives a list with neither types nor failed files. No result file is left behind.
    Blocks the calling thread. [any thread but the message thread] */
std::unique_ptr<juce::KnownPluginList> scanOnePluginFile (const juce::String& formatName,
                                                          const juce::String& fileOrIdentifier,
                                                          const ShouldCancelFunction& shouldCancel,
                                                          const PluginScannerSettings& settings = {});

/** Examines every file of `files` on min(processors, 4) threads, tells `scanner`'s listeners about each
    file, and merges the results into `target` in the order in which the files finished: every type found
    (replacing a type that target already holds), then every failed file. Target's other entries remain.
    Files not started when `shouldCancel` turns true are skipped.
    Blocks the calling thread until every file has ended. [a scan job's thread] */
void scanFilesInParallel (juce::KnownPluginList& target, const PluginFileList& files,
                          const ShouldCancelFunction& shouldCancel, PluginScanner& scanner);

} // namespace velmora
