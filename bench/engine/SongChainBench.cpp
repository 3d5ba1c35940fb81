// Cost per 512-frame block of the song chain (file player, focus, limiter) at 44.1 kHz on generated stereo
// music, against Rubber Band (R2 engine, real-time mode, one thread) stretching the same material in the
// same run. Prints mean and 99.9th percentile per block as a share of the block's 11.6 ms budget, and the
// file player's own mean and 99.9th percentile, the latter also in the thread's CPU time (which the
// machine's other work, preempting this thread, does not lengthen). A last
// row runs the whole playback graph (all four chains, focus and metronome on, notes and chords playing)
// and prints how far its mean lies above the chain alone at the same settings, the two run block for block
// and timed in the thread's CPU time, so that other work on the machine does not tilt the comparison.
//
// With --trace it runs the two rows at stretch 0.5 only and lists each one's longest file-player blocks: the
// block's wall and CPU time, the page faults and involuntary context switches during it, and the song time
// after it (a block just after a wrap shows the range's start), to tell costly work from a busy machine.
//
//   song_chain_bench [--seconds S] [--trace]   (S: seconds of material, default 20)

#include "SongChain.h"
#include "engine/EngineProcessor.h"
#include "engine/MetronomeClicks.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/resource.h>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

namespace
{
using namespace velmora::Lirado;
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr double blockBudgetSeconds = blockSize / sampleRate;

/** Seeded stereo "music": panned chords of harmonic tones, a bass line, kick and hi-hat. */
juce::AudioBuffer<float> makeMusic (double seconds)
{
    const int numFrames = static_cast<int> (seconds * sampleRate);
    juce::AudioBuffer<float> music (2, numFrames);
    music.clear();
    std::mt19937 random (5252);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const double chordRoots[] = { 220.0, 174.6, 261.6, 196.0 };
    const double beatSeconds = 0.5;

    for (int i = 0; i < numFrames; ++i)
    {
        const double t = i / sampleRate;
        const int bar = static_cast<int> (t / 2.0) % 4;
        const double root = chordRoots[bar];
        float left = 0.0f, right = 0.0f;

        for (const double ratio : { 1.0, 1.26, 1.5 })
        {
            const double pan = ratio == 1.26 ? -0.6 : (ratio == 1.5 ? 0.6 : 0.0);
            float tone = 0.0f;

            for (int partial = 1; partial <= 8; ++partial)
                tone += static_cast<float> (std::sin (2.0 * M_PI * root * ratio * partial * t) / partial);

            left += 0.05f * tone * static_cast<float> (std::cos ((pan + 1.0) * M_PI / 4.0));
            right += 0.05f * tone * static_cast<float> (std::sin ((pan + 1.0) * M_PI / 4.0));
        }

        const float bass = 0.15f * static_cast<float> (std::sin (2.0 * M_PI * root / 2.0 * t));
        const double sinceBeat = std::fmod (t, beatSeconds);
        const float kick = 0.4f * static_cast<float> (std::sin (2.0 * M_PI * 60.0 * sinceBeat) * std::exp (-sinceBeat * 25.0));
        const double sinceHat = std::fmod (t + 0.25, beatSeconds);
        const float hat = 0.08f * noise (random) * static_cast<float> (std::exp (-sinceHat * 60.0));
        music.setSample (0, i, left + bass + kick + 0.7f * hat);
        music.setSample (1, i, right + bass + kick + 1.0f * hat);
    }

    return music;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream == nullptr ? nullptr : format.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));

    if (writer == nullptr)
        return false;

    (void) stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** Drops the file's pages from the page cache, so the next reads go to the disk. */
void dropFromPageCache (const juce::File& file)
{
    const int descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);

    if (descriptor < 0)
        return;

    (void) ::fdatasync (descriptor);
    (void) ::posix_fadvise (descriptor, 0, 0, POSIX_FADV_DONTNEED);
    ::close (descriptor);
}

struct Figures
{
    double meanPercent = 0.0;
    double p999Percent = 0.0;
    double secondsPerOutputFrame = 0.0;
    double playerMeanPercent = 0.0; // the chain's nodes alone
    double playerP999Percent = 0.0;
    double playerP999CpuPercent = 0.0; // in the thread's CPU time, which preemptions do not reach
    double focusMeanPercent = 0.0;
    double limiterMeanPercent = 0.0;
    int passesStartedAhead = 0; // passes the file player's standby engine started before their wrap
};

Figures summarise (std::vector<double>& blockSeconds)
{
    Figures figures;
    double total = 0.0;

    for (const double s : blockSeconds)
        total += s;

    std::sort (blockSeconds.begin(), blockSeconds.end());
    const auto index = std::min (blockSeconds.size() - 1, static_cast<std::size_t> (0.999 * static_cast<double> (blockSeconds.size())));
    figures.meanPercent = 100.0 * total / static_cast<double> (blockSeconds.size()) / blockBudgetSeconds;
    figures.p999Percent = 100.0 * blockSeconds[index] / blockBudgetSeconds;
    figures.secondsPerOutputFrame = total / (static_cast<double> (blockSeconds.size()) * blockSize);
    return figures;
}

/** One file-player block for --trace: its index, wall and thread CPU time, what the thread met meanwhile
    (page faults, involuntary switches) and the song time after it. */
struct BlockTrace
{
    int index = 0;
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;
    long minorFaults = 0;
    long majorFaults = 0;
    long involuntarySwitches = 0;
    double songSeconds = 0.0;
};

/** CPU time of the calling thread: the comparison of graph and chain should not depend on what else runs. */
double threadCpuSeconds() noexcept
{
    timespec now {};
    (void) ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

/** The chain over the whole file, looping, for `numBlocks` blocks. */
Figures runChain (const juce::File& file, double lengthInSeconds, float stretch, double semitones, int numBlocks,
                  bool dropCacheFirst, std::vector<BlockTrace>* trace = nullptr)
{
    bench::WavFileReaderFactory factory (file);

    if (dropCacheFirst)
        dropFromPageCache (file);

    bench::SongChain chain (factory, sampleRate, blockSize);
    chain.player.getStretchFactorParameter() = stretch;
    chain.player.getPitchFactorParameter() = static_cast<float> (std::pow (2.0, semitones / 12.0));
    chain.focus.getFourthSeparationParameter() = 150.0f;
    chain.focus.getThirdSeparationParameter() = 5000.0f;
    chain.focus.getFirstSeparationParameter() = -0.5f;
    chain.focus.getSecondSeparationParameter() = 0.5f;
    chain.player.setLoopRange (juce::RelativeTime (0.0), juce::RelativeTime (lengthInSeconds));
    chain.player.setPlaying (true);

    juce::AudioBuffer<float> block (2, blockSize);
    std::vector<double> blockSeconds;
    blockSeconds.reserve (static_cast<std::size_t> (numBlocks));

    double nodeSeconds[3] = {};
    std::vector<double> playerSeconds, playerCpuSeconds;
    playerSeconds.reserve (static_cast<std::size_t> (numBlocks));
    playerCpuSeconds.reserve (static_cast<std::size_t> (numBlocks));

    for (int i = 0; i < numBlocks; ++i)
    {
        rusage usageBefore {};

        if (trace != nullptr)
            (void) ::getrusage (RUSAGE_THREAD, &usageBefore);

        const double cpuBefore = threadCpuSeconds();
        const auto start = Clock::now();
        block.clear();
        chain.player.processBlock (block, chain.midi);
        const auto afterPlayer = Clock::now();
        const double cpu = threadCpuSeconds() - cpuBefore;
        playerCpuSeconds.push_back (cpu);

        if (trace != nullptr)
        {
            rusage usageAfter {};
            (void) ::getrusage (RUSAGE_THREAD, &usageAfter);
            const auto position = chain.player.getPosition();
            trace->push_back ({ i, std::chrono::duration<double> (afterPlayer - start).count(), cpu,
                                usageAfter.ru_minflt - usageBefore.ru_minflt, usageAfter.ru_majflt - usageBefore.ru_majflt,
                                usageAfter.ru_nivcsw - usageBefore.ru_nivcsw,
                                position.hasValue() ? position->getTimeInSeconds().orFallback (0.0) : 0.0 });
        }

        chain.focus.processBlock (block, chain.midi);
        const auto afterFocus = Clock::now();
        chain.limiter.processBlock (block, chain.midi);
        const auto end = Clock::now();
        blockSeconds.push_back (std::chrono::duration<double> (end - start).count());
        nodeSeconds[0] += std::chrono::duration<double> (afterPlayer - start).count();
        playerSeconds.push_back (std::chrono::duration<double> (afterPlayer - start).count());
        nodeSeconds[1] += std::chrono::duration<double> (afterFocus - afterPlayer).count();
        nodeSeconds[2] += std::chrono::duration<double> (end - afterFocus).count();
    }

    auto figures = summarise (blockSeconds);
    const double perBlock = 100.0 / (numBlocks * blockBudgetSeconds);
    figures.playerMeanPercent = nodeSeconds[0] * perBlock;
    figures.playerP999Percent = summarise (playerSeconds).p999Percent;
    figures.playerP999CpuPercent = summarise (playerCpuSeconds).p999Percent;
    figures.focusMeanPercent = nodeSeconds[1] * perBlock;
    figures.limiterMeanPercent = nodeSeconds[2] * perBlock;
    figures.passesStartedAhead = chain.player.getPassesStartedAhead();
    return figures;
}

/** The whole playback graph over the file, looping, for `numBlocks` blocks: focus on with the chain's band,
    metronome on at eighths, a three-note chord every half second on the note and on the chord chain. */
std::pair<Figures, Figures> runGraphAndChain (const juce::File& file, double lengthInSeconds, float stretch, double semitones,
                                              int numBlocks)
{
    bench::WavFileReaderFactory factory (file);

    // The chain alone, run block for block beside the graph so that both see the same machine load.
    bench::SongChain chain (factory, sampleRate, blockSize);
    chain.player.getStretchFactorParameter() = stretch;
    chain.player.getPitchFactorParameter() = static_cast<float> (std::pow (2.0, semitones / 12.0));
    chain.focus.getFourthSeparationParameter() = 150.0f;
    chain.focus.getThirdSeparationParameter() = 5000.0f;
    chain.focus.getFirstSeparationParameter() = -0.5f;
    chain.focus.getSecondSeparationParameter() = 0.5f;
    chain.player.setLoopRange (juce::RelativeTime (0.0), juce::RelativeTime (lengthInSeconds));
    chain.player.setPlaying (true);

    EngineProcessor graph;
    graph.setAudioSource (&factory);
    graph.prepareToPlay (sampleRate, blockSize);

    graph.getFilePlayer().getStretchFactorParameter() = stretch;
    graph.getFilePlayer().getPitchFactorParameter() = static_cast<float> (std::pow (2.0, semitones / 12.0));
    graph.setFocusEnabled (true);
    auto& focus = graph.getFocus();
    focus.getFourthSeparationParameter() = 150.0f;
    focus.getThirdSeparationParameter() = 5000.0f;
    focus.getFirstSeparationParameter() = -0.5f;
    focus.getSecondSeparationParameter() = 0.5f;

    // A thirty-second grid at 120 bpm in 4/4: 32 candidates per 2 s bar.
    std::vector<MetronomeClick> clicks;

    for (int i = 0; i * 0.0625 < lengthInSeconds; ++i)
        clicks.push_back ({ juce::RelativeTime (i * 0.0625), Metronome::getLevelOfBarPosition (i % 32) });

    graph.setMetronomeClicks (clicks, 2);
    graph.setMetronomeResolution (3);
    graph.setMetronomeEnabled (true);

    juce::MidiMessageSequence notes, chords;

    for (int i = 0; i * 0.5 < lengthInSeconds; ++i)
    {
        for (const int interval : { 0, 4, 7 })
        {
            const int note = 60 + (i % 4) * 2 + interval;
            notes.addEvent (juce::MidiMessage::noteOn (1, note + 12, 0.8f), i * 0.5);
            notes.addEvent (juce::MidiMessage::noteOff (1, note + 12), i * 0.5 + 0.4);
            chords.addEvent (juce::MidiMessage::noteOn (1, note, 0.6f), i * 0.5);
            chords.addEvent (juce::MidiMessage::noteOff (1, note), i * 0.5 + 0.45);
        }
    }

    graph.setNoteSequence (notes);
    graph.getChordSequencePlayer().setSequence (chords);
    graph.setPlayRange ({ juce::RelativeTime (0.0), juce::RelativeTime (lengthInSeconds) }, true, juce::RelativeTime(), false);
    graph.setPlaying (true);

    juce::AudioBuffer<float> block (2, blockSize), chainBlock (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<double> graphSeconds, chainSeconds;
    graphSeconds.reserve (static_cast<std::size_t> (numBlocks));
    chainSeconds.reserve (static_cast<std::size_t> (numBlocks));

    for (int i = 0; i < numBlocks; ++i)
    {
        const auto start = threadCpuSeconds();
        block.clear();
        graph.processBlock (block, midi);
        const auto afterGraph = threadCpuSeconds();
        chain.process (chainBlock);
        const auto end = threadCpuSeconds();
        graphSeconds.push_back (afterGraph - start);
        chainSeconds.push_back (end - afterGraph);
    }

    graph.releaseResources();
    return { summarise (graphSeconds), summarise (chainSeconds) };
}

/** Rubber Band (R2, real-time, one thread) producing output in 512-frame steps from the same material. */
Figures runRubberBand (const juce::AudioBuffer<float>& music, double stretch, double semitones, int numBlocks)
{
    using RubberBand::RubberBandStretcher;
    const RubberBandStretcher::Options options = RubberBandStretcher::OptionProcessRealTime
                                                 | RubberBandStretcher::OptionThreadingNever
                                                 | RubberBandStretcher::OptionEngineFaster;
    RubberBandStretcher stretcher (static_cast<std::size_t> (sampleRate), 2, options, stretch, std::pow (2.0, semitones / 12.0));
    stretcher.setMaxProcessSize (8192);

    std::vector<float> inLeft (8192), inRight (8192), outLeft (blockSize), outRight (blockSize);
    float* in[2] = { inLeft.data(), inRight.data() };
    float* out[2] = { outLeft.data(), outRight.data() };
    std::vector<double> blockSeconds;
    blockSeconds.reserve (static_cast<std::size_t> (numBlocks));
    int readPosition = 0;

    for (int i = 0; i < numBlocks; ++i)
    {
        const auto start = Clock::now();

        while (stretcher.available() < blockSize)
        {
            const int needed = std::clamp (static_cast<int> (stretcher.getSamplesRequired()), 1, 8192);

            for (int j = 0; j < needed; ++j)
            {
                const int frame = (readPosition + j) % music.getNumSamples();
                inLeft[static_cast<std::size_t> (j)] = music.getSample (0, frame);
                inRight[static_cast<std::size_t> (j)] = music.getSample (1, frame);
            }

            readPosition = (readPosition + needed) % music.getNumSamples();
            stretcher.process (in, static_cast<std::size_t> (needed), false);
        }

        (void) stretcher.retrieve (out, blockSize);
        blockSeconds.push_back (std::chrono::duration<double> (Clock::now() - start).count());
    }

    return summarise (blockSeconds);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser; // the graph's timers and updates need a message thread
    double seconds = 20.0;

    bool tracing = false;

    for (int i = 1; i < argc; ++i)
    {
        if (std::string (argv[i]) == "--seconds" && i + 1 < argc)
            seconds = std::clamp (std::atof (argv[++i]), 2.0, 600.0);
        else if (std::string (argv[i]) == "--trace")
            tracing = true;
    }

    const auto music = makeMusic (seconds);
    const juce::File file = juce::File::createTempFile (".wav");

    if (! writeWav (file, music))
    {
        std::fprintf (stderr, "cannot write the material\n");
        return 1;
    }

    const int numBlocks = 4000; // enough blocks for a 99.9th percentile

    if (tracing)
    {
        for (const double semitones : { 0.0, 3.0 })
        {
            std::vector<BlockTrace> trace;
            trace.reserve (numBlocks);
            const auto figures = runChain (file, seconds, 0.5f, semitones, numBlocks, false, &trace);
            std::printf ("stretch 0.5 %+g semitones: player mean %.2f %%, 99.9th %.2f %% (in CPU time %.2f %%), %d passes "
                         "started ahead of their wrap; longest player blocks:\n",
                         semitones, figures.playerMeanPercent, figures.playerP999Percent, figures.playerP999CpuPercent,
                         figures.passesStartedAhead);
            std::printf ("%6s %9s %9s %6s %6s %6s %9s\n", "block", "wall %", "cpu %", "minflt", "majflt", "nivcsw", "song s");
            std::sort (trace.begin(), trace.end(), [] (const auto& a, const auto& b) { return a.wallSeconds > b.wallSeconds; });

            for (std::size_t i = 0; i < 16 && i < trace.size(); ++i)
            {
                const auto& t = trace[i];
                std::printf ("%6d %9.2f %9.2f %6ld %6ld %6ld %9.3f\n", t.index, 100.0 * t.wallSeconds / blockBudgetSeconds,
                             100.0 * t.cpuSeconds / blockBudgetSeconds, t.minorFaults, t.majorFaults, t.involuntarySwitches,
                             t.songSeconds);
            }
        }

        file.deleteFile();
        return 0;
    }
    std::printf ("song chain: file player -> focus -> limiter, %d-frame blocks at %.0f Hz (budget %.2f ms), %.0f s of "
                 "generated stereo music, %d blocks per row; Rubber Band %s R2 real-time\n",
                 blockSize, sampleRate, 1000.0 * blockBudgetSeconds, seconds, numBlocks, RUBBERBAND_VERSION);
    std::printf ("%-34s %8s %10s %10s %12s   %-36s %16s %s\n", "row", "mean %", "99.9th %", "RB mean %", "chain / RB",
                 "mean % of player / focus / limiter", "player 99.9th %", "(in CPU time)");

    struct Row
    {
        const char* name;
        float stretch;
        double semitones;
        bool uncached;
    };

    for (const auto& row : { Row { "stretch 0.5", 0.5f, 0.0, false }, Row { "stretch 0.5, +3 semitones", 0.5f, 3.0, false },
                             Row { "stretch 1.25, +3 semitones", 1.25f, 3.0, false },
                             Row { "stretch 1.25, +3, file not cached", 1.25f, 3.0, true } })
    {
        const auto chain = runChain (file, seconds, row.stretch, row.semitones, numBlocks, row.uncached);
        const auto rubberBand = runRubberBand (music, row.stretch, row.semitones, numBlocks);
        const auto nodes = juce::String::formatted ("%.2f / %.2f / %.2f", chain.playerMeanPercent, chain.focusMeanPercent,
                                                    chain.limiterMeanPercent);
        std::printf ("%-34s %8.2f %10.2f %10.2f %12.2f   %-36s %16.2f %.2f\n", row.name, chain.meanPercent, chain.p999Percent,
                     rubberBand.meanPercent, chain.secondsPerOutputFrame / rubberBand.secondsPerOutputFrame,
                     nodes.toRawUTF8(), chain.playerP999Percent, chain.playerP999CpuPercent);
    }

    {
        // The same settings as the last cached row: the graph against the chain alone, block for block.
        const auto [graph, chain] = runGraphAndChain (file, seconds, 1.25f, 3.0, numBlocks);
        std::printf ("%-34s %8.2f %10.2f   graph - chain alone: %+.2f percentage points (chain %.2f; CPU time)\n",
                     "whole graph, stretch 1.25, +3", graph.meanPercent, graph.p999Percent,
                     graph.meanPercent - chain.meanPercent, chain.meanPercent);
    }

    file.deleteFile();
    return 0;
}
