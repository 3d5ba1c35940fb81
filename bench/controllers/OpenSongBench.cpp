// The file controller opening songs as the program does, with the real analysis, in a temporary library:
// for each length and format, the time from the open to the load state "opening" (working copy ready)
// and to "opened" (analysis applied and the song's save requested), then until that save is written,
// the reopen of the stored project, and the
// longest stall of the message thread (a 10 ms timer's largest lateness). `sox FILE -n` decodes the same
// file in the same run for comparison.
//
//   open_song_bench [MINUTES...] [--only wav|flac|mp3]
//                                    lengths in minutes (default: 4); each as WAV, FLAC and MP3 (lame),
//                                    or only in the one format named
//
// Prints one line per file: format, minutes, ms to opening, ms to opened, ms reopen, ms from opened
// until the first save was written (the reopen starts after it), the worst stall
// of the new song's open and of the reopen in ms, sox decode ms, and the two ratios against sox; then
// the message thread's largest processor time between two timer ticks of the open and of the reopen
// (the stall's own work, which a busy machine stretches into the longer wall-clock stall), and the
// 99th percentile of the timer's lateness during the open and the reopen; then the wall time that
// `lirado_analysis_eval` reports for the same file (its own decode and the whole first analysis) and the
// new song's goal, 0.5 s + sox + that wall time, to set beside ms to opened; last, the ms of the library's
// open of the stored song, its file untouched, and again after a change of the file's status alone (the
// file is then read for its checksum). A step that did not end
// within its limit prints "timed-out" in place of its figures (and of the ratios built on them), a
// failed analysis evaluation "failed", and the bench then exits with 1 after the last file.

#include "controllers/ControllerEngine.h"
#include "controllers/FileController.h"
#include "controllers/LibraryController.h"
#include "kit/EnglishTranslations.h"
#include "model/Model.h"

#include "BenchTiming.h"
#include "SyntheticSong.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

namespace
{
using namespace velmora::Lirado;
using Clock = std::chrono::steady_clock;
using lirado::bench::millisecondsSince;
using lirado::bench::threadCpuMilliseconds;

/** The application as the controllers see it, without a window; every message box is printed. */
class BenchHost : public ControllerHost
{
public:
    BenchHost() { formats.registerBasicFormats(); }
    ~BenchHost() override
    {
        pool.removeAllJobs (true, 60000);
        controllers.clear();
    }

    Model::Model& getModel() override { return model; }
    juce::ThreadPool& getThreadPool() override { return pool; }
    juce::OwnedArray<ControllerBase>& getControllers() override { return controllers; }
    juce::AudioFormatManager& getAudioFormatManager() override { return formats; }
    juce::AudioFormatManager& getReaderFormatManager() override { return formats; }
    void addListener (Listener*) override {}
    void removeListener (Listener*) override {}
    juce::Component& getMainWindowComponent() override { return window; }
    juce::ApplicationCommandManager& getCommandManager() override { return commands; }
    void showMessage (const juce::String&, const juce::String& message, const juce::String&) override { report (message); }
    void showQuestion (const juce::String&, const juce::String& message, velmora::Function<void (bool)> callback, const juce::String&,
                       const juce::String&) override
    {
        report (message);
        if (callback)
            callback (true);
    }
    void showWarning (const juce::String&, const juce::String& message) override { report (message); }
    void showWarningQuestion (const juce::String&, const juce::String& message, velmora::Function<void (bool)> callback,
                              const juce::String&, const juce::String&) override
    {
        report (message);
        if (callback)
            callback (true);
    }
    void showErrorMessage (const juce::String& message) override { report (message); }

    static void report (const juce::String& message) { std::fprintf (stderr, "message: %s\n", message.toRawUTF8()); }

    /** No engine plays here: positions are dropped. */
    struct SilentEngine : ControllerEngine
    {
        void setPosition (juce::RelativeTime) override {}
        juce::AudioDeviceManager& getDeviceManager() override { return devices; }
        juce::AudioDeviceManager devices;
    };

    juce::UndoManager& getUndoManager() override { return undo; }
    ControllerEngine& getControllerEngine() override { return engine; }

    SilentEngine engine;
    juce::UndoManager undo;
    Model::Model model { &undo };
    juce::ThreadPool pool { juce::jmax (2, juce::SystemStats::getNumCpus()) };
    juce::OwnedArray<ControllerBase> controllers;
    juce::AudioFormatManager formats;
    juce::Component window;
    juce::ApplicationCommandManager commands;
};

/** The largest lateness of a 10 ms timer on the message thread, and the largest processor time the
    message thread spent between two of its ticks. */
class StallMeter : private juce::Timer
{
public:
    StallMeter()
    {
        last = Clock::now();
        lastCpu = threadCpuMilliseconds();
        startTimer (10);
    }
    ~StallMeter() override { stopTimer(); }

    double worstMs = 0.0;
    double worstBusyMs = 0.0;

    /** The 99th percentile of the lateness of the ticks so far. */
    double getP99Ms() const
    {
        if (latenesses.empty())
            return 0.0;

        auto sorted = latenesses;
        std::sort (sorted.begin(), sorted.end());
        return sorted[std::min (sorted.size() - 1, (size_t) std::ceil (0.99 * (double) sorted.size()) - 1)];
    }

private:
    void timerCallback() override
    {
        const auto cpu = threadCpuMilliseconds();
        const auto lateness = millisecondsSince (last) - 10.0;
        latenesses.push_back (std::max (0.0, lateness));
        worstMs = std::max (worstMs, lateness);
        worstBusyMs = std::max (worstBusyMs, cpu - lastCpu);
        last = Clock::now();
        lastCpu = cpu;
    }

    Clock::time_point last;
    double lastCpu = 0.0;
    std::vector<double> latenesses;
};

/** Pumps the message loop until `done` or `timeoutMs`. */
bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto start = Clock::now();

    while (! done())
    {
        if (millisecondsSince (start) > timeoutMs)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

bool runProgram (const juce::StringArray& arguments, int timeoutMs)
{
    juce::ChildProcess process;
    return process.start (arguments, 0) && process.waitForProcessToFinish (timeoutMs) && process.getExitCode() == 0;
}

/** The wall time that `lirado_analysis_eval` reports for the whole first analysis of `song`, its own
    decode included, in ms; -1 when it fails. */
double analysisEvalMilliseconds (const juce::File& song)
{
    juce::ChildProcess process;

    if (! process.start (juce::StringArray { LIRADO_ANALYSIS_EVAL, song.getFullPathName() }))
        return -1;

    for (const auto& line : juce::StringArray::fromLines (process.readAllProcessOutput()))
        if (line.startsWith ("wallSeconds "))
            return 1000.0 * line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();

    return -1;
}

struct Figures
{
    double toOpening = -1, toOpened = -1, saved = -1, reopen = -1, openStall = -1, reopenStall = -1, sox = -1, eval = -1, openBusy = -1, reopenBusy = -1;
    double openP99 = -1, reopenP99 = -1;
    double libraryOpen = -1, libraryOpenStatusChanged = -1;
};

Figures measure (const juce::File& song, const juce::File& home)
{
    Figures figures;
    BenchHost host;
    host.model.getSettings().libraryDirectory = home.getChildFile ("Library");
    host.model.getSettings().storeOriginalAudioFileInLibrary = false;
    home.getChildFile ("Library").createDirectory();
    auto* library = new LibraryController (host);
    host.controllers.add (library);
    library->openLibrary ([] (bool) {});
    auto* files = new FileController (host);
    host.controllers.add (files);
    auto& document = host.model.getFile();

    {
        StallMeter stalls;
        const auto start = Clock::now();
        files->openFile (juce::URL (song));

        if (pumpUntil ([&] { return document.getLoadState() == Model::File::State::opening || document.isReady(); }, 600000))
            figures.toOpening = millisecondsSince (start);

        if (pumpUntil ([&] { return document.isReady() && document.viewState.getSelectedLibraryItem().id.isNotEmpty(); }, 1800000))
            figures.toOpened = millisecondsSince (start);

        figures.openStall = stalls.worstMs;
        figures.openBusy = stalls.worstBusyMs;
        figures.openP99 = stalls.getP99Ms();

        // The reopen is of a stored song: its first save is written before it starts.
        const auto savedStart = Clock::now();

        if (library->waitForPendingWrites (600000))
            figures.saved = millisecondsSince (savedStart);
    }

    {
        StallMeter stalls;
        const auto start = Clock::now();
        int closings = 0;
        struct Counter : Model::File::Listener
        {
            explicit Counter (int& c) : count (c) {}
            void fileClosed() override { ++count; }
            int& count;
        } counter (closings);
        document.addListener (&counter);
        files->openFile (juce::URL (song));

        if (pumpUntil ([&] { return closings > 0 && document.isReady() && document.viewState.getSelectedLibraryItem().id.isNotEmpty(); }, 600000))
            figures.reopen = millisecondsSince (start);

        document.removeListener (&counter);
        figures.reopenStall = stalls.worstMs;
        figures.reopenBusy = stalls.worstBusyMs;
        figures.reopenP99 = stalls.getP99Ms();
    }

    // The library's open of the stored song: with its file untouched since the song recorded it (a look
    // at its size and times), and after a change of the file's status alone (as a move or new
    // permissions make), which has the file read again for its checksum.
    for (auto* figure : { &figures.libraryOpen, &figures.libraryOpenStatusChanged })
    {
        if (figure == &figures.libraryOpenStatusChanged)
            ::chmod (song.getFullPathName().toRawUTF8(), 0644);

        if (! library->waitForPendingWrites (600000))
            break;

        int closings = 0;
        struct Counter : Model::File::Listener
        {
            explicit Counter (int& c) : count (c) {}
            void fileClosed() override { ++count; }
            int& count;
        } counter (closings);
        const auto item = library->getItem (document.libraryId.get());
        document.addListener (&counter);
        const auto start = Clock::now();
        files->openLibraryItem (item);

        if (pumpUntil ([&] { return closings > 0 && document.isReady() && document.viewState.getSelectedLibraryItem().id.isNotEmpty(); }, 600000))
            *figure = millisecondsSince (start);

        document.removeListener (&counter);
    }

    const auto soxStart = Clock::now();

    if (runProgram ({ "sox", song.getFullPathName(), "-n" }, 600000))
        figures.sox = millisecondsSince (soxStart);

    figures.eval = analysisEvalMilliseconds (song);

    return figures;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    installEnglishTranslations();
    juce::Array<double> lengths;
    juce::String only;

    for (int i = 1; i < argc; ++i)
    {
        if (juce::String (argv[i]) == "--only")
        {
            if (i + 1 == argc)
            {
                std::fprintf (stderr, "usage: open_song_bench [MINUTES...] [--only wav|flac|mp3]\n--only needs a format\n");
                return 2;
            }
            only = "." + juce::String (argv[++i]);
        }
        else
            lengths.add (std::atof (argv[i]));
    }

    if (lengths.isEmpty())
        lengths.add (4.0);

    const auto root = juce::File::createTempFile ("open_song_bench");
    root.createDirectory();
    ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
    std::printf ("format minutes toOpeningMs toOpenedMs reopenMs savedMs openStallMs reopenStallMs soxMs opened/sox reopen/sox openBusyMs reopenBusyMs openP99Ms reopenP99Ms evalMs newSongGoalMs libraryOpenMs libraryOpenStatusChangedMs\n");

    bool unfinished = false;

    for (const auto minutes : lengths)
    {
        const auto wav = root.getChildFile ("music" + juce::String (minutes) + ".wav");
        const auto flac = wav.withFileExtension ("flac");
        const auto mp3 = wav.withFileExtension ("mp3");

        const auto wanted = [&only] (const juce::File& song) { return only.isEmpty() || song.getFileExtension() == only; };

        if (! lirado::bench::writeSyntheticSong (wav, minutes) || (wanted (flac) && ! lirado::bench::writeSyntheticSong (flac, minutes)))
            return 1;

        const auto haveMp3 = wanted (mp3) && runProgram ({ "lame", "--quiet", wav.getFullPathName(), mp3.getFullPathName() }, 1800000);

        for (const auto& song : { wav, flac, mp3 })
        {
            if (! wanted (song) || (song == mp3 && ! haveMp3))
                continue;

            const auto home = root.getChildFile ("home-" + song.getFileName());
            const auto f = measure (song, home);

            // Without its peer a row has no ratio to show.
            if (f.sox < 0)
            {
                std::fprintf (stderr, "sox could not decode %s (MP3 needs its libsox-fmt-mp3 format)\n", song.getFileName().toRawUTF8());
                root.deleteRecursively();
                return 1;
            }

            // A figure left at -1 is a step that never ended: so are the ratios and the goal built on it.
            const auto fixed = [] (double value, int decimals)
            { return decimals == 0 ? juce::String (juce::roundToInt (value)) : juce::String (value, decimals); };
            const auto figure = [&fixed] (double value, int decimals)
            { return value < 0 ? juce::String ("timed-out") : fixed (value, decimals); };
            const auto ratio = [] (double value, double peer)
            { return value < 0 ? juce::String ("timed-out") : juce::String (value / peer, 2); };
            const juce::StringArray row { song.getFileExtension(), fixed (minutes, 1), figure (f.toOpening, 0), figure (f.toOpened, 0),
                                          figure (f.reopen, 0), figure (f.saved, 0), fixed (f.openStall, 1), fixed (f.reopenStall, 1),
                                          fixed (f.sox, 0), ratio (f.toOpened, f.sox), ratio (f.reopen, f.sox), fixed (f.openBusy, 1),
                                          fixed (f.reopenBusy, 1), fixed (f.openP99, 1), fixed (f.reopenP99, 1),
                                          f.eval < 0 ? juce::String ("failed") : fixed (f.eval, 0),
                                          f.eval < 0 ? juce::String ("failed") : fixed (500.0 + f.sox + f.eval, 0),
                                          figure (f.libraryOpen, 0), figure (f.libraryOpenStatusChanged, 0) };
            std::printf ("%s\n", row.joinIntoString (" ").toRawUTF8());
            std::fflush (stdout);

            for (const auto value : { f.toOpening, f.toOpened, f.reopen, f.saved, f.eval, f.libraryOpen, f.libraryOpenStatusChanged })
                unfinished = unfinished || value < 0;
        }
    }

    root.deleteRecursively();

    if (unfinished)
        std::printf ("unfinished: a step above timed out or the analysis evaluation failed\n");

    return unfinished ? 1 : 0;
}
