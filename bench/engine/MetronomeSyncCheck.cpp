// Plays a 120 bpm click track through the playback graph at another tempo with the metronome on (quarter
// notes) and one bar of count-in before an 8 s loop, renders song and metronome separately (offline, 44.1 kHz,
// 512-frame blocks) and measures how far each metronome onset lies from the song click it belongs to.
//
// Then the fresh starts at a 2 s loop's start as a real device plays them (the disk answers the read-ahead
// four blocks after the start): a drawn loop, an undone loop change, the metronome switched on, a song just
// opened and a bar of count-in, each at speeds 1, 3/4, 1/2 and 1/4. For each: the loop's first metronome note
// minus the first song click, the largest metronome offset and the largest offset of the published play
// position (as heard) over the first pass, the first pass against the loop's length, and the time from the
// start to the first click (the count-in included); a line "goal <name> <measured> <limit> <met|missed>" for each figure that must stay within
// 10 ms. Any missed goal makes the program exit with 1.
//
//   metronome_sync_check [tempo]   (tempo in bpm, 5 to 300, default 90)

#include "FakeReaderFactory.h"
#include "FreshStartPlay.h"
#include "TestSignals.h"
#include "engine/EngineProcessor.h"
#include "engine/FaderProcessor.h"
#include "engine/FilePlayerProcessor.h"
#include "engine/MetronomeClicks.h"
#include "engine/PlaybackMapping.h"
#include "model/Model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace velmora::Lirado;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr double songBpm = 120.0;
constexpr double songSeconds = 24.0;
constexpr double loopStart = 8.0;
constexpr double loopEnd = 16.0;

/** Output frames where the signal first rises above `threshold` after 0.15 s below it. */
std::vector<std::size_t> findOnsets (const std::vector<float>& samples, float threshold)
{
    return lirado::test::findOnsets (samples, threshold, static_cast<std::size_t> (0.15 * sampleRate));
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser; // the graph's timers and updates need a message thread
    const double tempo = argc > 1 ? std::clamp (std::atof (argv[1]), 5.0, 300.0) : 90.0;
    const double stretch = PlaybackMapping::getStretchFactor (songBpm, tempo);

    // The song: a click every beat, and its beat grid (eighth-note beats, 4/4, first downbeat at 0 s).
    const auto clicks = lirado::test::makeClickTrack (songBpm, sampleRate, static_cast<std::size_t> (songSeconds * sampleRate), 32, 0.5f);
    const test::TemporaryWav wav (sampleRate, static_cast<int> (clicks.size()), [&] (int i) { return clicks[static_cast<std::size_t> (i)]; },
                                  [&] (int i) { return clicks[static_cast<std::size_t> (i)]; });
    test::FakeReaderFactory factory (wav.file);

    juce::UndoManager undo;
    Model::Model model (&undo);
    auto& document = model.getFile();
    document.length = juce::RelativeTime (songSeconds);
    document.analysis.tempo = Model::Tempo (songBpm);

    for (int i = 0; i < static_cast<int> (songSeconds * songBpm / 60.0 * 2.0); ++i)
        document.analysis.beats.addBeat (juce::RelativeTime (i * 30.0 / songBpm), i % 8);

    document.updateGrids();
    const juce::Range<juce::RelativeTime> loop { juce::RelativeTime (loopStart), juce::RelativeTime (loopEnd) };
    document.engineState.isMetronomeEnabled = true;
    document.engineState.numPrerollBars = 1;
    document.engineState.loopBounds = loop;
    document.viewState.zoomBounds = loop;

    const auto metronomeClicks = Metronome::createClicks (document);
    const auto preroll = Metronome::computePreroll (document);
    const double playStart = loopStart - preroll.length.inSeconds();
    const double seconds = (loopEnd - playStart) * stretch + 0.3;

    // Render 0: metronome alone; render 1: song alone.
    std::vector<float> outputs[2];
    int latencyInFrames = 0;

    for (int part = 0; part < 2; ++part)
    {
        EngineProcessor graph;
        graph.setNonRealtime (true);
        graph.setAudioSource (&factory);
        graph.prepareToPlay (sampleRate, blockSize);
        graph.getFilePlayer().getStretchFactorParameter() = static_cast<float> (stretch);
        graph.setMetronomeClicks (metronomeClicks.clicks, metronomeClicks.beatLevel);
        graph.setMetronomeResolution (2);
        graph.setMetronomeEnabled (part == 0);
        graph.getFileFader().getMuteParameter() = part == 0;
        graph.setPlayRange (loop, false, preroll.length, preroll.repeat);
        graph.setPlaying (true);
        latencyInFrames = graph.getLatencySamples();

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const int numBlocks = static_cast<int> (std::ceil (seconds * sampleRate / blockSize));

        for (int k = 0; k < numBlocks; ++k)
        {
            block.clear();
            graph.processBlock (block, midi);
            outputs[part].insert (outputs[part].end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        }

        graph.releaseResources();
    }

    const auto metronomeOnsets = findOnsets (outputs[0], 0.005f);
    const auto songOnsets = findOnsets (outputs[1], 0.005f);

    std::printf ("tempo %.1f bpm (song %.0f bpm, stretch %.4f), 1 bar of count-in before the loop %.1f-%.1f s, graph latency %d frames\n",
                 tempo, songBpm, stretch, loopStart, loopEnd, latencyInFrames);
    std::printf ("count-in start: song time %.4f s (count-in %.4f s of song time, %.4f s heard)\n", playStart,
                 preroll.length.inSeconds(), preroll.length.inSeconds() * stretch);
    std::printf ("metronome onsets: %zu, song onsets: %zu\n", metronomeOnsets.size(), songOnsets.size());

    if (songOnsets.empty() || metronomeOnsets.empty())
    {
        std::printf ("no onsets found\n");
        return 1;
    }

    // Every song click has a metronome click; the count-in's metronome clicks come before the first one.
    double maxOffsetMs = 0.0;
    double sumOffsetMs = 0.0;
    int numCountInClicks = 0;

    for (const auto onset : metronomeOnsets)
        if (onset + static_cast<std::size_t> (0.05 * sampleRate) < songOnsets.front())
            ++numCountInClicks;

    for (const auto songOnset : songOnsets)
    {
        const auto nearest = *std::min_element (metronomeOnsets.begin(), metronomeOnsets.end(), [&] (auto a, auto b)
        {
            return std::abs (static_cast<double> (a) - static_cast<double> (songOnset))
                   < std::abs (static_cast<double> (b) - static_cast<double> (songOnset));
        });
        const double offsetMs = 1000.0 * (static_cast<double> (nearest) - static_cast<double> (songOnset)) / sampleRate;
        maxOffsetMs = std::max (maxOffsetMs, std::abs (offsetMs));
        sumOffsetMs += offsetMs;
    }

    std::printf ("count-in clicks heard before the song: %d (first metronome onset at %.4f s of output, first song click at %.4f s)\n",
                 numCountInClicks, metronomeOnsets.front() / sampleRate, songOnsets.front() / sampleRate);
    std::printf ("mean metronome offset ms: %+.2f (metronome later when positive)\n", sumOffsetMs / static_cast<double> (songOnsets.size()));
    std::printf ("max metronome offset ms: %.2f\n", maxOffsetMs);

    // Fresh starts as a real device plays them.
    std::printf ("\nfresh starts at the loop's start, the disk answering %d blocks late (ms; positive: later than the song click)\n",
                 test::FreshStartPlay::blocksBeforeTheDiskAnswers);
    std::printf ("  %-20s %5s %11s %11s %11s %10s %10s %11s\n", "start", "speed", "first note", "worst note", "position", "first pass",
                 "loop", "first click");
    bool goalsMissed = false;
    const auto goal = [&goalsMissed] (const std::string& name, double measuredMs, double limitMs)
    {
        const bool met = std::abs (measuredMs) <= limitMs;
        goalsMissed = goalsMissed || ! met;
        std::printf ("    goal %-48s %9.2f %6.2f %s\n", name.c_str(), measuredMs, limitMs, met ? "met" : "missed");
    };

    for (const auto start : { test::FreshStart::drawnLoop, test::FreshStart::undoneLoopChange, test::FreshStart::metronomeSwitchedOn,
                              test::FreshStart::songJustOpened, test::FreshStart::countIn })
    {
        for (const double speed : { 1.0, 0.75, 0.5, 0.25 })
        {
            test::FreshStartPlay play;
            const auto heard = play.measure (start, speed);
            const std::string name = std::string (test::describe (start)) + "-" + std::to_string (static_cast<int> (speed * 100.0));

            if (! heard.complete)
            {
                std::printf ("  %-20s %5.2f %s\n", test::describe (start), speed, heard.problem.c_str());
                goalsMissed = true;
                continue;
            }

            std::printf ("  %-20s %5.2f %+11.2f %+11.2f %+11.2f %10.2f %10.2f %11.2f\n", test::describe (start), speed,
                         1000.0 * heard.firstNoteMinusFirstClick, 1000.0 * heard.largestNoteOffset, 1000.0 * heard.largestPositionOffset,
                         1000.0 * heard.firstPass, 1000.0 * heard.loopAsHeard, 1000.0 * heard.firstClickAfterStart);
            goal (name + "-first-note-ms", 1000.0 * heard.firstNoteMinusFirstClick, 10.0);
            goal (name + "-position-ms", 1000.0 * heard.largestPositionOffset, 10.0);
            goal (name + "-first-pass-minus-loop-ms", 1000.0 * (heard.firstPass - heard.loopAsHeard), 10.0);
        }
    }

    return goalsMissed ? 1 : 0;
}
