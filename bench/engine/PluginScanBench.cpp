// Scans every VST3 bundle of a folder (by default Debian's zam-plugins in /usr/lib/vst3) with the real
// Sondex, once as one scan whose files run in parallel children and once one file per scan, and prints
// both times, the plug-in types found each way, every file's time and the speed-up against the best that
// the parallel slots allow. A warm-up scan first brings the bundles into the file cache.
//
// Usage: plugin_scan_bench [--sondex=PATH] [--folder=PATH] [--pattern=WILDCARD]

#include "engine/PluginScanner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
using namespace velmora;

struct Options
{
    juce::File sondex { SONDEX_EXECUTABLE };
    juce::File folder { "/usr/lib/vst3" };
    juce::String pattern { "Za*.vst3" };
};

Options parseOptions (int argc, char* argv[])
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument.startsWith ("--sondex="))
            options.sondex = juce::File (argument.fromFirstOccurrenceOf ("=", false, false));
        else if (argument.startsWith ("--folder="))
            options.folder = juce::File (argument.fromFirstOccurrenceOf ("=", false, false));
        else if (argument.startsWith ("--pattern="))
            options.pattern = argument.fromFirstOccurrenceOf ("=", false, false);
        else
            std::fprintf (stderr, "ignored argument '%s'\n", argv[i]);
    }

    return options;
}

class FinishFlag : public PluginScanner::Listener
{
public:
    void scanFinished() override { finished = true; }
    bool finished = false;
};

/** Runs one scan of `files` on this (message) thread's loop. @returns the seconds it took. */
double scan (const PluginScannerSettings& settings, const PluginFileList& files, juce::KnownPluginList& target)
{
    PluginScanner scanner (settings);
    FinishFlag flag;
    scanner.addListener (&flag);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    scanner.scanFiles (target, files);

    while (! flag.finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    scanner.removeListener (&flag);
    return seconds;
}

/** How long the files take when each starts, in list order, on the first slot to come free, at the
    time it took alone. */
double listOrderSeconds (const std::vector<double>& fileSeconds, int slots)
{
    std::vector<double> slotFreeAt ((size_t) slots, 0.0);

    for (const double seconds : fileSeconds)
        *std::min_element (slotFreeAt.begin(), slotFreeAt.end()) += seconds;

    return *std::max_element (slotFreeAt.begin(), slotFreeAt.end());
}

} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto options = parseOptions (argc, argv);

    juce::VST3PluginFormat vst3;
    PluginFileList files;
    juce::Array<juce::File> bundles;

    for (const auto& entry : juce::RangedDirectoryIterator (options.folder, false, options.pattern, juce::File::findDirectories))
        bundles.add (entry.getFile());

    bundles.sort();

    for (const auto& bundle : bundles)
        files.push_back ({ bundle.getFullPathName(), &vst3 });

    if (files.empty())
    {
        std::fprintf (stderr, "no bundle matches %s in %s\n", options.pattern.toRawUTF8(),
                      options.folder.getFullPathName().toRawUTF8());
        return 1;
    }

    PluginScannerSettings settings;
    settings.scannerProgram = options.sondex;
    const int slots = settings.getNumberOfParallelExaminations();

    std::printf ("bundles: %d in %s, parallel slots: %d\n", (int) files.size(),
                 options.folder.getFullPathName().toRawUTF8(), slots);

    {
        juce::KnownPluginList warmUp;
        scan (settings, files, warmUp);
    }

    juce::KnownPluginList parallelTarget;
    const double parallelSeconds = scan (settings, files, parallelTarget);

    juce::KnownPluginList oneByOneTarget;
    double oneByOneSeconds = 0.0, longestSeconds = 0.0;
    std::vector<double> fileSeconds;

    std::printf ("\n%-40s %10s\n", "file", "seconds");

    for (const auto& file : files)
    {
        const double seconds = scan (settings, { file }, oneByOneTarget);
        oneByOneSeconds += seconds;
        longestSeconds = juce::jmax (longestSeconds, seconds);
        fileSeconds.push_back (seconds);
        std::printf ("%-40s %10.3f\n", juce::File (file.fileOrIdentifier).getFileName().toRawUTF8(), seconds);
    }

    const bool sameTypes = parallelTarget.getNumTypes() == oneByOneTarget.getNumTypes()
                           && parallelTarget.getBlacklistedFiles().isEmpty()
                           && oneByOneTarget.getBlacklistedFiles().isEmpty();
    const double ratio = oneByOneSeconds / parallelSeconds;
    const double bestRatio = oneByOneSeconds / juce::jmax (longestSeconds, oneByOneSeconds / slots);

    std::printf ("\nparallel:    %8.3f s, %d plug-ins found, %d failed\n", parallelSeconds, parallelTarget.getNumTypes(),
                 parallelTarget.getBlacklistedFiles().size());
    std::printf ("one by one:  %8.3f s, %d plug-ins found, %d failed\n", oneByOneSeconds, oneByOneTarget.getNumTypes(),
                 oneByOneTarget.getBlacklistedFiles().size());
    std::printf ("found:       %s\n", sameTypes ? "all, equal" : "DIFFERENT");
    std::printf ("ratio:       %8.2f\n", ratio);
    std::printf ("best ratio:  %8.2f (total / max(longest file %.3f s, total / %d slots))\n", bestRatio, longestSeconds,
                 slots);
    std::printf ("of best:     %8.2f (goal 0.75)\n", ratio / bestRatio);
    std::printf ("list order:  %8.2f (the files' own times handed to the slots in list order)\n",
                 oneByOneSeconds / listOrderSeconds (fileSeconds, slots));

    return sameTypes ? 0 : 1;
}
