#include "engine/PluginScanner.h"

#include "engine/ScannerChildProcess.h"
#include "model/UnfinishedWork.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <sys/stat.h>

namespace velmora
{
//==============================================================================
juce::File PluginScannerSettings::getScannerProgram() const
{
    if (scannerProgram != juce::File())
        return scannerProgram;

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("Sondex");
}

int PluginScannerSettings::getNumberOfParallelExaminations() const
{
    const int processors = processorCount > 0 ? processorCount : juce::SystemStats::getNumCpus();
    return juce::jlimit (1, 4, processors);
}

juce::File PluginScannerSettings::getTemporaryFolder() const
{
    if (temporaryFolder != juce::File())
        return temporaryFolder;

    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

//==============================================================================
class PluginScanner::Notifier : public std::enable_shared_from_this<Notifier>
{
public:
    using Call = std::function<void (Listener&)>;

    void add (Listener* listener)
    {
        const juce::ScopedLock lock (listenersLock);

        if (listener != nullptr && ! detached)
            listeners.addIfNotAlreadyThere (listener);
    }

    void remove (Listener* listener)
    {
        const juce::ScopedLock lock (listenersLock);
        listeners.removeFirstMatchingValue (listener);
    }

    /** Posts `call` to the message thread, where it reaches every listener. [any thread] */
    void post (Call call)
    {
        juce::MessageManager::callAsync ([self = shared_from_this(), call = std::move (call)]
                                         { self->deliver (call); });
    }

    /** From now on delivers nothing. Waits for a delivery under way on another thread. */
    void detach()
    {
        const juce::ScopedLock lock (listenersLock);
        detached = true;
        listeners.clear();
    }

private:
    // Last registered first. The count is read again before every call, so that a listener may remove
    // itself (or the scanner may go) during its own call.
    void deliver (const Call& call)
    {
        const juce::ScopedLock lock (listenersLock);

        for (int i = listeners.size(); --i >= 0;)
        {
            if (detached)
                return;

            i = juce::jmin (i, listeners.size() - 1);

            if (i < 0)
                return;

            call (*listeners.getUnchecked (i));
        }
    }

    // Re-entrant: a listener may add or remove listeners during a delivery.
    juce::CriticalSection listenersLock;
    juce::Array<Listener*> listeners;
    bool detached = false;
};

//==============================================================================
namespace
{
constexpr auto scanJobName = "Plugin scanning";
constexpr auto resultFileName = "result.xml";

/** A private folder (mode 0700) in the temporary folder for one examination's result file, deleted
    with whatever the child left in it. It is noted before it is made, so that a start after a crash
    removes it (Lirado::Model::UnfinishedWork). */
class PrivateResultFolder
{
public:
    explicit PrivateResultFolder (const juce::File& parent)
    {
        // As mkdtemp does, but with the name chosen first, so that the note can name it.
        static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        juce::Random random;

        for (int attempt = 0; attempt < 100; ++attempt)
        {
            juce::String name (Lirado::Model::UnfinishedWork::examinationFolderPrefix);

            for (int i = 0; i < 6; ++i)
                name << letters[random.nextInt ((int) sizeof (letters) - 1)];

            const auto candidate = parent.getChildFile (name);
            noted.emplace (Lirado::Model::UnfinishedWork::Kind::examinationIn, candidate);

            if (::mkdir (candidate.getFullPathName().toRawUTF8(), 0700) == 0)
            {
                folder = candidate;
                return;
            }

            noted.reset();

            if (errno != EEXIST)
                return;
        }
    }

    ~PrivateResultFolder()
    {
        // The note stays for a later start while the folder could not go.
        if (folder == juce::File() || folder.deleteRecursively() || ! folder.exists())
            noted.reset();
    }

    PrivateResultFolder (const PrivateResultFolder&) = delete;
    PrivateResultFolder& operator= (const PrivateResultFolder&) = delete;

    bool exists() const { return folder != juce::File(); }
    juce::File getResultFile() const { return folder.getChildFile (resultFileName); }

private:
    std::optional<Lirado::Model::UnfinishedWork::Scope> noted;
    juce::File folder;
};

std::unique_ptr<juce::KnownPluginList> listedAsFailed (const juce::String& fileOrIdentifier)
{
    auto list = std::make_unique<juce::KnownPluginList>();
    list->addToBlacklist (fileOrIdentifier);
    return list;
}

/** Runs `function` when it goes out of scope, also when an exception leaves the scope. */
template <typename Function>
class OnScopeExit
{
public:
    explicit OnScopeExit (Function f) : function (std::move (f)) {}
    ~OnScopeExit() { function(); }

    OnScopeExit (const OnScopeExit&) = delete;
    OnScopeExit& operator= (const OnScopeExit&) = delete;

private:
    Function function;
};

} // namespace

//==============================================================================
/** What both kinds of scan job share: the notifications around the scan, on every way out. */
class ScanJob : public juce::ThreadPoolJob
{
public:
    ScanJob (juce::KnownPluginList& targetList, PluginScanner& owner)
        : juce::ThreadPoolJob (scanJobName), target (targetList), scanner (owner)
    {
    }

    // A job removed from the pool before it ran still tells its listeners that the scan is over, so
    // that code waiting for `scanFinished` does not wait forever.
    ~ScanJob() override
    {
        if (! hasRun)
        {
            const auto& notifier = scanner.getNotifier();
            notifier->post ([] (PluginScanner::Listener& listener) { listener.scanStarted(); });
            notifier->post ([] (PluginScanner::Listener& listener) { listener.scanFinished(); });
        }
    }

    JobStatus runJob() override
    {
        hasRun = true;
        const auto& notifier = scanner.getNotifier();
        notifier->post ([] (PluginScanner::Listener& listener) { listener.scanStarted(); });

        try
        {
            scanFilesInParallel (target, collectFiles(), [this] { return shouldExit(); }, scanner);
        }
        catch (...)
        {
            // A scan that went wrong still ends with scanFinished below; an exception must not leave a
            // pool thread.
        }

        notifier->post ([] (PluginScanner::Listener& listener) { listener.scanFinished(); });
        return jobHasFinished;
    }

protected:
    virtual PluginFileList collectFiles() = 0;

private:
    juce::KnownPluginList& target;
    PluginScanner& scanner;
    bool hasRun = false;
};

/** Scans the plug-ins that a format manager finds in a search path. */
class ScanSearchPathJob final : public ScanJob
{
public:
    ScanSearchPathJob (juce::KnownPluginList& targetList, juce::AudioPluginFormatManager& manager,
                       const juce::FileSearchPath& path, const juce::String& pattern, PluginScanner& owner)
        : ScanJob (targetList, owner), formatManager (manager), searchPath (path), filePattern (pattern)
    {
    }

private:
    PluginFileList collectFiles() override { return collectPluginFiles (searchPath, filePattern, formatManager); }

    juce::AudioPluginFormatManager& formatManager;
    const juce::FileSearchPath searchPath;
    const juce::String filePattern;
};

/** Scans a given list of plug-in files. */
class SondexFilesJob final : public ScanJob
{
public:
    SondexFilesJob (juce::KnownPluginList& targetList, PluginFileList fileList, PluginScanner& owner)
        : ScanJob (targetList, owner), files (std::move (fileList))
    {
    }

private:
    PluginFileList collectFiles() override { return files; }

    const PluginFileList files;
};

//==============================================================================
PluginScanner::PluginScanner (PluginScannerSettings scannerSettings)
    : settings (std::move (scannerSettings)), notifier (std::make_shared<Notifier>())
{
}

PluginScanner::~PluginScanner()
{
    cancel();
    notifier->detach();
}

void PluginScanner::addListener (Listener* listener) { notifier->add (listener); }

void PluginScanner::removeListener (Listener* listener) { notifier->remove (listener); }

void PluginScanner::scanSearchPath (juce::KnownPluginList& target, juce::AudioPluginFormatManager& formatManager,
                                    const juce::FileSearchPath& searchPath, const juce::String& filePattern)
{
    pool.addJob (new ScanSearchPathJob (target, formatManager, searchPath, filePattern, *this), true);
}

void PluginScanner::scanFiles (juce::KnownPluginList& target, const PluginFileList& files)
{
    pool.addJob (new SondexFilesJob (target, files, *this), true);
}

void PluginScanner::cancel() { pool.removeAllJobs (true, INT_MAX); }

//==============================================================================
namespace
{
/** The real path of `file` with every link resolved; empty when it cannot be resolved. */
std::string getRealPath (const juce::File& file)
{
    std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (file.getFullPathName().toRawUTF8(), nullptr), &std::free);
    return resolved != nullptr ? std::string (resolved.get()) : std::string();
}

/** What `format` finds in the folders of `searchPath` and their sub-folders, in the order of a
    format's own recursive search: a file or folder the format may take is listed and not entered,
    any other folder is entered. Unlike the formats' own search, each real folder is entered once
    (a link back to a folder above does not loop) and no deeper than `maxPluginFolderDepth`. */
juce::StringArray searchPluginFolders (juce::AudioPluginFormat& format, const juce::FileSearchPath& searchPath)
{
    juce::StringArray found;
    std::set<std::string> visited;

    std::function<void (const juce::File&, int)> walk = [&] (const juce::File& folder, int depth)
    {
        const auto real = getRealPath (folder);

        if (real.empty() || ! visited.insert (real).second)
            return;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto& child = entry.getFile();

            if (format.fileMightContainThisPluginType (child.getFullPathName()))
                found.addIfNotAlreadyThere (child.getFullPathName());
            else if (entry.isDirectory() && depth < maxPluginFolderDepth)
                walk (child, depth + 1);
        }
    };

    for (int i = 0; i < searchPath.getNumPaths(); ++i)
        walk (searchPath[i], 0);

    return found;
}

/** True for the formats that name their plug-ins by file and find them by walking folders. */
bool isFileBasedFormat (const juce::AudioPluginFormat& format)
{
    const auto name = format.getName();
    return name == "VST" || name == "VST3" || name == "LADSPA";
}
} // namespace

PluginFileList collectPluginFiles (const juce::FileSearchPath& searchPath, const juce::String& filePattern,
                                   juce::AudioPluginFormatManager& formatManager)
{
    PluginFileList found;

    for (auto* format : formatManager.getFormats())
    {
        const auto identifiers = isFileBasedFormat (*format) ? searchPluginFolders (*format, searchPath)
                                                             : format->searchPathsForPlugins (searchPath, true, true);

        for (const auto& identifier : identifiers)
            found.push_back ({ identifier, format });
    }

    // A bundle's module belongs to the bundle's format. On Linux the VST format takes every shared
    // library it meets, also the module inside a VST3 bundle, which is no VST plug-in: examining it
    // again would only load it once more in a child process. Such a file is left to the bundle's format.
    std::vector<std::pair<juce::AudioPluginFormat*, juce::File>> bundles;

    for (const auto& file : found)
        if (juce::File::isAbsolutePath (file.fileOrIdentifier))
            if (const juce::File bundle (file.fileOrIdentifier); bundle.isDirectory())
                bundles.emplace_back (file.format, bundle);

    const auto insideAnotherFormatsBundle = [&bundles] (const PluginFile& file)
    {
        if (! juce::File::isAbsolutePath (file.fileOrIdentifier))
            return false;

        const juce::File path (file.fileOrIdentifier);

        return std::any_of (bundles.begin(), bundles.end(), [&] (const auto& bundle)
                            { return bundle.first != file.format && path.isAChildOf (bundle.second); });
    };

    PluginFileList files;

    for (const auto& file : found)
    {
        if (insideAnotherFormatsBundle (file))
            continue;

        if (filePattern.isNotEmpty())
        {
            auto name = file.format->getNameOfPluginFromIdentifier (file.fileOrIdentifier);

            if (juce::File::isAbsolutePath (name))
                name = juce::File (name).getFileName();

            if (! name.matchesWildcard (filePattern, true))
                continue;
        }

        files.push_back (file);
    }

    return files;
}

bool runScannerProcess (const juce::String& formatName, const juce::String& fileOrIdentifier,
                        const juce::File& resultFile, const ShouldCancelFunction& shouldCancel,
                        const PluginScannerSettings& settings)
{
    // Each option is one item of the argument vector: names with spaces or quotes reach the child as
    // they are.
    const juce::StringArray arguments { settings.getScannerProgram().getFullPathName(),
                                        "--formatName=" + formatName,
                                        "--pluginFileOrIdentifier=" + fileOrIdentifier,
                                        "--resultXmlFile=" + resultFile.getFullPathName(),
                                        // The child ends itself a little after our wait would end.
                                        "--timeLimitMs=" + juce::String (juce::jmax (1, settings.timeOutMs) + 1000) };

    // Its destructor kills a child that has not ended by the time we stop waiting.
    ScannerChildProcess child;

    if (! child.start (arguments))
        return true;

    const int pollIntervalMs = juce::jmax (1, settings.pollIntervalMs);

    for (int allowanceMs = settings.timeOutMs; allowanceMs > 0; allowanceMs -= pollIntervalMs)
    {
        if (shouldCancel != nullptr && shouldCancel())
            return false;

        if (child.waitForExit (juce::jmin (pollIntervalMs, allowanceMs)))
            return true;
    }

    return true;
}

std::unique_ptr<juce::KnownPluginList> scanOnePluginFile (const juce::String& formatName,
                                                          const juce::String& fileOrIdentifier,
                                                          const ShouldCancelFunction& shouldCancel,
                                                          const PluginScannerSettings& settings)
{
    auto result = listedAsFailed (fileOrIdentifier);
    const PrivateResultFolder folder (settings.getTemporaryFolder());

    if (! folder.exists())
        return result;

    const auto resultFile = folder.getResultFile();

    if (runScannerProcess (formatName, fileOrIdentifier, resultFile, shouldCancel, settings)
        && resultFile.getSize() > 0)
    {
        auto fresh = std::make_unique<juce::KnownPluginList>();

        if (auto root = juce::XmlDocument (resultFile).getDocumentElement())
            fresh->recreateFromXml (*root);

        result = std::move (fresh);
    }

    return result;
}

void scanFilesInParallel (juce::KnownPluginList& target, const PluginFileList& files,
                          const ShouldCancelFunction& shouldCancel, PluginScanner& scanner)
{
    using Listener = PluginScanner::Listener;

    std::atomic<int> remaining { (int) files.size() };
    juce::WaitableEvent allEnded (true);
    juce::CriticalSection resultsLock;
    juce::OwnedArray<juce::KnownPluginList> results;
    const auto settings = scanner.getSettings();
    const auto notifier = scanner.getNotifier();

    if (files.empty())
        allEnded.signal();

    {
        juce::ThreadPool innerPool (settings.getNumberOfParallelExaminations());

        for (const auto& file : files)
        {
            auto task = [&, formatName = file.format != nullptr ? file.format->getName() : juce::String(),
                         fileOrIdentifier = file.fileOrIdentifier]
            {
                const OnScopeExit countDown ([&]
                                             {
                                                 if (--remaining == 0)
                                                     allEnded.signal();
                                             });

                if (shouldCancel != nullptr && shouldCancel())
                    return;

                notifier->post ([fileOrIdentifier] (Listener& listener)
                                { listener.pluginScanStarted (fileOrIdentifier); });

                std::unique_ptr<juce::KnownPluginList> result;

                try
                {
                    result = scanOnePluginFile (formatName, fileOrIdentifier, shouldCancel, settings);
                }
                catch (...)
                {
                    result = listedAsFailed (fileOrIdentifier);
                }

                if (shouldCancel != nullptr && shouldCancel())
                {
                    notifier->post ([fileOrIdentifier] (Listener& listener)
                                    { listener.pluginScanned (fileOrIdentifier, {}, PluginScanStatus::cancelled); });
                    return;
                }

                const auto types = result->getTypes();
                const bool found = ! types.isEmpty() && result->getBlacklistedFiles().isEmpty();
                const auto description = found ? types.getFirst() : juce::PluginDescription();
                const int status = found ? PluginScanStatus::found : PluginScanStatus::failed;

                notifier->post ([fileOrIdentifier, description, status] (Listener& listener)
                                { listener.pluginScanned (fileOrIdentifier, description, status); });

                const juce::ScopedLock lock (resultsLock);
                results.add (result.release());
            };

            innerPool.addJob (std::function<void()> (std::move (task)));
        }

        allEnded.wait (-1);
        innerPool.removeAllJobs (false, INT_MAX);
    }

    // In the order in which the files finished.
    for (auto* result : results)
    {
        for (const auto& type : result->getTypes())
            target.addType (type);

        for (const auto& failedFile : result->getBlacklistedFiles())
            target.addToBlacklist (failedFile);
    }
}

} // namespace velmora
