// Runs the whole first analysis of a song on one audio file, as the program does when a song is opened,
// and prints the record it delivers, for tools/eval.
//   lirado_analysis_eval <audio file> [--profile] [--cancel-when-finishing]
//   lirado_analysis_eval -h | --help      prints this usage (exit code 0; a wrong command line prints it
//                                         with exit code 2)
// The song's reader factory prepares the working copy first (a WAV file is its own; any other format
// JUCE reads is decoded into a temporary folder), then analyzeAudioFile runs on a thread pool and this
// program's main thread serves as the message thread. A file that the program would not open as a song
// (missing, sample rate, channels, a header its file does not bear out, no room for its working copy)
// fails before anything runs, with the one line "status failed <the program's message>" (exit code 1).
// Otherwise prints "name value" lines: "status ok" (or
// "status failed <message>", exit code 1), "tempo", "key <chroma 0..11> <1 minor, 0 major>" (or
// "key none"), "tuning" (Hz), "level" (linear gain), "beatsPerBar", "beat <seconds> <index in bar>",
// "section <seconds> <index> <label>", "chord <seconds> <mir_eval label>", "intermediate <child type>",
// "durationSeconds", then "wallSeconds", "cpuSeconds" (user + system) and "peakMemoryBytes" (peak
// resident set) of the whole process. With --profile also "processorCpuSeconds <name> <seconds>" and
// "processorFinishedSeconds <name> <seconds since the job started>" for each processor,
// "finishStepCpuSeconds OstinelIf::Analyse <seconds>" (the bar analysis within the beats processor's finish
// step), "jobEndSeconds", "jobCpuSeconds" (every thread's processor time while the job ran: the processors
// with the threads they start, the reading and the waits), "workingCopySeconds" and "workingCopyCpuSeconds"
// (preparing the working copy, before the job). With --cancel-when-finishing the run is cancelled as soon as the finish steps begin;
// nothing is delivered ("status cancelled") and "tokenReleasedAfterCancelSeconds" says how long the job
// kept its token after the cancellation.

#include "dsp/framework/WaveformContainer.h"
#include "kit/CancellationTokenSource.h"
#include "kit/EnglishTranslations.h"
#include "library/LocalAudioFormatReaderFactory.h"
#include "library/SongRefusal.h"
#include "processors/BeatsSectionsAndChordsProcessor.h"
#include "processors/InitialAnalyzer.h"
#include "processors/PlausibleLength.h"
#include "processors/SongAudioLimits.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// More lines for comparing builds: after "cpuSeconds" also "userCpuSeconds", "systemCpuSeconds", "pageFaults"
// (minor + major) and "contextSwitches" (voluntary + involuntary). "peakMemoryBytes" is this program's own
// peak (VmHWM of /proc/self/status): getrusage's maximum resident set also counts what the launching
// process held before exec. Each "intermediate" line carries the child's stored size in bytes and an FNV-1a
// hash of it; "spectrogramHash" and "waveform <points> <gain> <hash>" fingerprint the other two results,
// so two builds' records can be compared bit for bit.

namespace
{
using Clock = std::chrono::steady_clock;
namespace InitialAnalyzer = velmora::Lirado::InitialAnalyzer;
using Processor = InitialAnalyzer::JobHooks::Processor;

double cpuSecondsOf (clockid_t clock)
{
    timespec now {};
    clock_gettime (clock, &now);
    return static_cast<double> (now.tv_sec) + 1e-9 * static_cast<double> (now.tv_nsec);
}

double threadCpuSeconds() { return cpuSecondsOf (CLOCK_THREAD_CPUTIME_ID); }

/** Processor time of every thread of this program so far. */
double processCpuSeconds() { return cpuSecondsOf (CLOCK_PROCESS_CPUTIME_ID); }

struct ProcessorFigures
{
    double cpuSeconds = 0.0;
    double finishedSeconds = -1.0;
};

/** Collects the figures of the measured processors. [any thread] */
struct Profile
{
    Clock::time_point jobStart;
    std::mutex lock;
    std::map<std::string, ProcessorFigures> figures;
    double jobEndSeconds = -1.0;
    double jobStartCpuSeconds = 0.0, jobEndCpuSeconds = -1.0;

    double secondsSinceStart() const { return std::chrono::duration<double> (Clock::now() - jobStart).count(); }
};

/** Measures the CPU time of the processor it wraps and when its finish step ends. */
class MeasuredProcessor : public Processor
{
public:
    MeasuredProcessor (std::unique_ptr<Processor> innerToUse, std::string nameToUse, Profile& profileToUse)
        : inner (std::move (innerToUse)), name (std::move (nameToUse)), profile (profileToUse)
    {
    }

    ~MeasuredProcessor() override
    {
        const std::lock_guard<std::mutex> scope (profile.lock);
        auto& entry = profile.figures[name];
        entry.cpuSeconds = cpuSeconds;
        entry.finishedSeconds = finishedSeconds;
    }

    void process (const juce::AudioBuffer<float>& block) override
    {
        const auto before = threadCpuSeconds();
        inner->process (block);
        cpuSeconds += threadCpuSeconds() - before;
    }

    void finish() override
    {
        const auto before = threadCpuSeconds();
        inner->finish();
        cpuSeconds += threadCpuSeconds() - before;
        finishedSeconds = profile.secondsSinceStart();
    }

private:
    std::unique_ptr<Processor> inner;
    std::string name;
    Profile& profile;
    double cpuSeconds = 0.0;
    double finishedSeconds = -1.0;
};

/** Counts and FNV-1a-hashes the bytes written to it, keeping none. */
class HashingOutputStream : public juce::OutputStream
{
public:
    std::uint64_t hash = 14695981039346656037ull;

    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return size; }

    bool write (const void* data, size_t numBytes) override
    {
        for (size_t i = 0; i < numBytes; ++i)
            hash = (hash ^ static_cast<const std::uint8_t*> (data)[i]) * 1099511628211ull;
        size += static_cast<juce::int64> (numBytes);
        return true;
    }

private:
    juce::int64 size = 0;
};

std::string mirEvalLabel (const velmora::MusicTheory::Chord& chord)
{
    static constexpr std::array<const char*, 12> roots { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const auto root = chord.getRoot();
    if (root == velmora::MusicTheory::PitchClass::none)
        return "N";
    return std::string (roots[static_cast<std::size_t> (root.getChromaIndex())]) + ":" + chord.getType().getName();
}

double secondsOf (const timeval& t)
{
    return static_cast<double> (t.tv_sec) + 1e-6 * static_cast<double> (t.tv_usec);
}

/** This program's own peak resident set in bytes (VmHWM), or -1 when /proc does not tell. */
long long peakMemoryBytes()
{
    if (auto* status = std::fopen ("/proc/self/status", "r"))
    {
        char line[256];
        long long kilobytes = -1;
        while (std::fgets (line, sizeof (line), status) != nullptr)
            if (std::sscanf (line, "VmHWM: %lld kB", &kilobytes) == 1)
                break;
        std::fclose (status);
        return kilobytes < 0 ? -1 : kilobytes * 1024;
    }
    return -1;
}

/** The record of a song that the program does not open: one "status failed" line with the program's
    message, its lines joined by spaces. */
void printFailure (const juce::String& message)
{
    std::printf ("status failed %s\n", message.replace ("\n", " ").toRawUTF8());
}

void printResult (const InitialAnalyzer::AnalysisResult& result, double durationSeconds)
{
    const auto& analysis = result.beatsSectionsAndChords;
    std::printf ("tempo %.6f\n", analysis.tempo.getBpm());
    const auto& key = result.tuningAndKey.key;
    if (key.getTonic() == velmora::MusicTheory::PitchClass::none)
        std::printf ("key none\n");
    else
        std::printf ("key %d %d\n", key.getTonic().getChromaIndex(), key.getType() == velmora::MusicTheory::KeyType::minor ? 1 : 0);
    std::printf ("tuning %.4f\nlevel %.9f\nbeatsPerBar %d\n", result.tuningAndKey.tuningFrequency.getHz(), result.level.getGain(),
                 analysis.beatsPerBar);
    for (const auto& [time, index] : analysis.beats)
        std::printf ("beat %.6f %d\n", time.inSeconds(), index);
    for (const auto& [time, section] : analysis.sections)
        std::printf ("section %.6f %d %s\n", time.inSeconds(), section.index, section.label.toRawUTF8());
    for (const auto& [time, chord] : analysis.chords)
        std::printf ("chord %.6f %s\n", time.inSeconds(), mirEvalLabel (chord).c_str());
    for (const auto& child : result.intermediateResults)
    {
        // A fingerprint of the stored state, so that two builds' records can be compared bit for bit.
        // Hashed as it is written: a long song's state is over a hundred megabytes, and a copy of it here
        // would count in this program's peak memory.
        HashingOutputStream stored;
        child.writeToStream (stored);
        std::printf ("intermediate %s %lld %016llx\n", child.getType().toString().toRawUTF8(),
                     static_cast<long long> (stored.getPosition()), static_cast<unsigned long long> (stored.hash));
    }
    std::uint64_t runningHash = 14695981039346656037ull;
    const auto mix = [&runningHash] (const void* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            runningHash = (runningHash ^ static_cast<const std::uint8_t*> (data)[i]) * 1099511628211ull;
    };
    for (const auto& frame : result.spectrogram)
    {
        const auto start = frame.start.inSeconds();
        mix (&start, sizeof (start));
        mix (frame.frequencies.data(), frame.frequencies.size() * sizeof (float));
        mix (frame.magnitudes.data(), frame.magnitudes.size() * sizeof (float));
    }
    std::printf ("spectrogramHash %016llx\n", static_cast<unsigned long long> (runningHash));
    if (result.waveform.container != nullptr)
    {
        runningHash = 14695981039346656037ull;
        const auto& waveform = result.waveform.container->getImpl();
        for (int i = 0; i < waveform.getNumWaveformSamples(); ++i)
            for (int c = 0; c < waveform.getNumChannels(); ++c)
            {
                const auto record = waveform.getSample (i, c);
                const float values[] = { record.amplitude.getLow(), record.amplitude.getHigh(), record.color.red, record.color.green,
                                         record.color.blue };
                mix (values, sizeof (values));
            }
        std::printf ("waveform %d %.9g %016llx\n", waveform.getNumWaveformSamples(), static_cast<double> (result.waveform.gain),
                     static_cast<unsigned long long> (runningHash));
    }
    std::printf ("spectrogramFrames %d\ndurationSeconds %.6f\n", static_cast<int> (result.spectrogram.size()), durationSeconds);
}
} // namespace

int main (int argc, char** argv)
{
    const auto started = Clock::now();
    constexpr auto usageText = "usage: lirado_analysis_eval <audio file> [--profile] [--cancel-when-finishing]\n"
                           "       lirado_analysis_eval -h | --help\n";
    bool profiling = false;
    bool cancelWhenFinishing = false;
    const char* fileArgument = nullptr;
    bool wrongCommandLine = argc < 2;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument (argv[i]);
        if (argument == "-h" || argument == "--help")
        {
            std::fputs (usageText, stdout);
            return 0;
        }
        profiling = profiling || argument == "--profile";
        cancelWhenFinishing = cancelWhenFinishing || argument == "--cancel-when-finishing";
        if (argument == "--profile" || argument == "--cancel-when-finishing")
            continue;
        // The file comes first; an option this program does not know is no file name ("./-x" names one).
        if (i != 1 || argument.empty() || argument[0] == '-')
            wrongCommandLine = true;
        else
            fileArgument = argv[i];
    }
    if (wrongCommandLine || fileArgument == nullptr)
    {
        std::fputs (usageText, stderr);
        return 2;
    }
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (fileArgument));

    juce::ScopedJuceInitialiser_GUI juce;
    velmora::Lirado::installEnglishTranslations();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto workFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("lirado_analysis_eval_" + juce::String (static_cast<int> (getpid())));
    velmora::Lirado::LocalAudioFormatReaderFactory factory (formats, juce::URL (file), workFolder);

    // The program refuses such a song before it prepares or analyses anything; so does this program,
    // with the message the program shows.
    {
        using velmora::Lirado::SongAudioLimits;
        const auto original = factory.createOriginalReader();
        const auto verdict = original != nullptr ? SongAudioLimits::check (*original) : SongAudioLimits::Verdict::refused;
        if (verdict != SongAudioLimits::Verdict::accepted)
        {
            printFailure (velmora::Lirado::makeSongRefusedMessage (verdict, juce::URL (file)));
            return 1;
        }
    }

    int exitCode = 0;
    {
        velmora::CancellationTokenSource source;
        const auto preparing = Clock::now();
        const auto preparingCpu = processCpuSeconds();
        const auto prepared = factory.prepareWorkingCopyNow (source.getToken());
        const auto workingCopySeconds = std::chrono::duration<double> (Clock::now() - preparing).count();
        const auto workingCopyCpuSeconds = processCpuSeconds() - preparingCpu;
        // A song whose working copy cannot be made is not opened by the program: nothing is measured.
        if (prepared.failed())
        {
            printFailure (prepared.getErrorMessage());
            workFolder.deleteRecursively();
            return 1;
        }

        // The length the analysis reads, not the one the header claims.
        double durationSeconds = 0.0;
        if (auto reader = factory.createWorkingCopyReader(); reader != nullptr && reader->sampleRate > 0.0 && reader->input != nullptr)
            durationSeconds = static_cast<double> (std::max<juce::int64> (0, velmora::Lirado::findPlausibleLengthInSamples (*reader, *reader->input)))
                              / reader->sampleRate;

        juce::ThreadPool pool (1);
        std::optional<InitialAnalyzer::AnalysisResult> delivered;
        auto onFinished = [&delivered] (InitialAnalyzer::AnalysisResult&& result) { delivered.emplace (std::move (result)); };

        Profile profile;
        profile.jobStart = Clock::now();
        profile.jobStartCpuSeconds = processCpuSeconds();
        std::atomic<double> cancelledAtSeconds { -1.0 };
        if (profiling || cancelWhenFinishing)
        {
            InitialAnalyzer::JobHooks hooks;
            if (profiling)
                hooks.wrapProcessor = [&profile] (std::unique_ptr<Processor> processor, const juce::String& name) -> std::unique_ptr<Processor>
                { return std::make_unique<MeasuredProcessor> (std::move (processor), name.toStdString(), profile); };
            if (cancelWhenFinishing)
                hooks.onFinishing = [&source, &profile, &cancelledAtSeconds]
                {
                    cancelledAtSeconds = profile.secondsSinceStart();
                    source.cancel();
                };
            pool.addJob ([&factory, &profile, token = source.getToken(), onFinished, hooks]() mutable
                         {
                             velmora::Lirado::runFileAnalysisJob (factory, std::move (token), onFinished, hooks);
                             profile.jobEndSeconds = profile.secondsSinceStart();
                             profile.jobEndCpuSeconds = processCpuSeconds();
                         });
        }
        else
        {
            velmora::Lirado::analyzeAudioFile (pool, factory, source.getToken(), onFinished);
        }

        // The job waits until its delivery has run here, so it ends after it.
        auto* messageManager = juce::MessageManager::getInstance();
        double tokenReleasedSeconds = -1.0;
        while (pool.getNumJobs() > 0)
        {
            messageManager->runDispatchLoopUntil (5);
            if (cancelWhenFinishing && cancelledAtSeconds.load() >= 0.0 && tokenReleasedSeconds < 0.0)
            {
                // As the file controller's closing step does: wait for the token here, without
                // pumping; the watchdog is the time limit.
                if (! source.waitUntilTokensReleased (600000))
                {
                    std::printf ("status failed the job kept its token for 600 s after the cancellation\n");
                    std::fflush (stdout);
                    std::_Exit (1);
                }
                tokenReleasedSeconds = profile.secondsSinceStart();
            }
        }

        if (cancelWhenFinishing)
            std::printf ("cancelledAtSeconds %.6f\ntokenReleasedAfterCancelSeconds %.6f\n", cancelledAtSeconds.load(),
                         tokenReleasedSeconds - cancelledAtSeconds.load());

        if (! delivered.has_value())
        {
            std::printf (cancelWhenFinishing ? "status cancelled\n" : "status failed nothing was delivered\n");
            exitCode = cancelWhenFinishing ? 0 : 1;
        }
        else
        {
            const auto& result = *delivered;
            if (result.status.wasOk())
                std::printf ("status ok\n");
            else
                std::printf ("status failed %s\n", result.status.getErrorMessage().toRawUTF8());
            exitCode = result.status.wasOk() ? 0 : 1;
            printResult (result, durationSeconds);
        }

        if (profiling)
        {
            for (const auto& [name, figures] : profile.figures)
                std::printf ("processorCpuSeconds %s %.6f\n", name.c_str(), figures.cpuSeconds);
            for (const auto& [name, figures] : profile.figures)
                std::printf ("processorFinishedSeconds %s %.6f\n", name.c_str(), figures.finishedSeconds);
            std::printf ("finishStepCpuSeconds OstinelIf::Analyse %.6f\n",
                         velmora::Lirado::BeatsSectionsAndChordsProcessor::getBarAnalysisCpuSeconds());
            std::printf ("jobEndSeconds %.6f\njobCpuSeconds %.6f\nworkingCopySeconds %.6f\nworkingCopyCpuSeconds %.6f\n",
                         profile.jobEndSeconds, profile.jobEndCpuSeconds - profile.jobStartCpuSeconds, workingCopySeconds,
                         workingCopyCpuSeconds);
        }
    }

    workFolder.deleteRecursively();
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    std::printf ("wallSeconds %.6f\ncpuSeconds %.6f\nuserCpuSeconds %.6f\nsystemCpuSeconds %.6f\npageFaults %ld\ncontextSwitches %ld\n"
                 "peakMemoryBytes %lld\n",
                 std::chrono::duration<double> (Clock::now() - started).count(), secondsOf (usage.ru_utime) + secondsOf (usage.ru_stime),
                 secondsOf (usage.ru_utime), secondsOf (usage.ru_stime), usage.ru_minflt + usage.ru_majflt, usage.ru_nvcsw + usage.ru_nivcsw,
                 peakMemoryBytes());
    return exitCode;
}
