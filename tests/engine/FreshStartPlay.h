#pragma once

// A play that starts afresh at a loop's start, at a given speed, as a real device plays it: the read-ahead
// has not read the new place yet when the first blocks ask for it (the disk answers after a few blocks).
// Renders the metronome alone and the song alone (a 120 bpm click track) block by block, and measures the
// metronome, the published play position and the first loop pass against the clicks heard. Shared by the
// engine's test and the sync benchmark. Blocks of 256 frames (5.8 ms): a pass that ends inside a block
// begins again with the next block, so the next pass's first click comes up to a block after the loop's
// length.

#include "GatedReaderFactory.h"
#include "TestSignals.h"
#include "engine/EngineProcessor.h"
#include "engine/FaderProcessor.h"
#include "engine/FilePlayerProcessor.h"
#include "engine/FocusProcessor.h"
#include "engine/MetronomeClicks.h"
#include "model/Model.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace velmora::Lirado::test
{
/** How the play comes to start afresh at the loop's start. */
enum class FreshStart
{
    drawnLoop,           // the song plays elsewhere; the loop is drawn
    undoneLoopChange,    // the loop plays, is moved, and the move is undone
    metronomeSwitchedOn, // the metronome is switched on while stopped, then Play
    songJustOpened,      // a song is opened and played at once
    countIn              // Play with a bar of count-in before the loop
};

inline const char* describe (FreshStart start)
{
    switch (start)
    {
        case FreshStart::drawnLoop: return "DrawnLoop";
        case FreshStart::undoneLoopChange: return "UndoneLoopChange";
        case FreshStart::metronomeSwitchedOn: return "MetronomeSwitchedOn";
        case FreshStart::songJustOpened: return "SongJustOpened";
        case FreshStart::countIn: return "CountIn";
    }

    return "";
}

/** What one fresh start sounded like, in seconds of output unless said otherwise. */
struct FreshStartMeasures
{
    bool complete = false;      // every onset needed was found
    std::string problem;        // what was missing, when not complete
    int countInNotesHeard = 0;  // metronome notes before the first song click
    int countInNotesWanted = 0; // the count-in's notes
    double firstNoteMinusFirstClick = 0.0; // the loop's first metronome note minus the first song click
    double largestNoteOffset = 0.0;        // over the first pass, metronome note minus song click, largest magnitude
    double largestPositionOffset = 0.0;    // over the first pass's clicks, published position minus the click's place, as heard
    double firstPass = 0.0;                // from the first click to the next pass's first click
    double loopAsHeard = 0.0;              // the loop's length at the speed
    double firstClickAfterStart = 0.0;     // from the start to the first song click
    std::string songOnsets, metronomeOnsets;
};

class FreshStartPlay
{
public:
    static constexpr double sampleRate = 44100.0; // the processing rate
    static constexpr int blockSize = 256;
    static constexpr double songSeconds = 20.0;
    static constexpr double beatSeconds = 0.5; // the click track's 120 bpm
    static constexpr int limiterLookAheadFrames = 441;
    // Blocks rendered after the start while the disk has not answered the read-ahead yet.
    static constexpr int blocksBeforeTheDiskAnswers = 8;

    /** The click track as a file at `songRate` Hz (played at 44.1 kHz: another rate is interpolated). */
    explicit FreshStartPlay (double songRate = sampleRate)
        : clicks (lirado::test::makeClickTrack (60.0 / beatSeconds, songRate, static_cast<std::size_t> (songSeconds * songRate), 32, 0.5f)),
          wav (songRate, static_cast<int> (clicks.size()), [this] (int i) { return clicks[static_cast<std::size_t> (i)]; },
               [this] (int i) { return clicks[static_cast<std::size_t> (i)]; }),
          factory (wav.file),
          openedSong (wav.file)
    {
        // The song's model: eighth-note beats every 0.25 s in 4/4, its first downbeat at 0 s.
        auto& file = model.getFile();
        file.length = juce::RelativeTime (songSeconds);
        file.analysis.tempo = Model::Tempo (60.0 / beatSeconds);

        for (int i = 0; i < static_cast<int> (songSeconds / beatSeconds * 2.0); ++i)
            file.analysis.beats.addBeat (juce::RelativeTime (0.5 * beatSeconds * i), i % 8);

        file.updateGrids();
        file.engineState.isMetronomeEnabled = true;
        file.engineState.numPrerollBars = 1;
        file.engineState.loopBounds = loop;
        file.viewState.zoomBounds = loop;
        countIn = Metronome::computePreroll (file).length;
    }

    static juce::Range<juce::RelativeTime> seconds (double start, double end) { return { juce::RelativeTime (start), juce::RelativeTime (end) }; }

    /** Plays `start` at `speed` twice (metronome alone, song alone) and measures it. */
    FreshStartMeasures measure (FreshStart start, double speed)
    {
        const auto metronome = play (start, speed, true);
        const auto song = play (start, speed, false);
        const double stretch = 1.0 / speed;
        const int beatsPerLoop = static_cast<int> (std::lround (loop.getLength().inSeconds() / beatSeconds));

        FreshStartMeasures result;
        const auto songOnsets = song.findOnsets();
        const auto metronomeOnsets = metronome.findOnsets();
        result.songOnsets = describeOnsets (songOnsets);
        result.metronomeOnsets = describeOnsets (metronomeOnsets);
        result.countInNotesWanted = start == FreshStart::countIn ? 4 : 0;
        result.loopAsHeard = loop.getLength().inSeconds() * stretch;

        if (songOnsets.size() < static_cast<std::size_t> (beatsPerLoop + 1))
        {
            result.problem = "too few song clicks";
            return result;
        }

        const auto firstClick = songOnsets.front();
        result.firstClickAfterStart = toSeconds (firstClick);
        result.countInNotesHeard = static_cast<int> (std::count_if (metronomeOnsets.begin(), metronomeOnsets.end(), [&] (std::size_t onset)
                                                                    { return onset + static_cast<std::size_t> (0.05 * sampleRate) < firstClick; }));

        if (metronomeOnsets.size() < static_cast<std::size_t> (result.countInNotesWanted + beatsPerLoop))
        {
            result.problem = "too few metronome notes";
            return result;
        }

        for (int i = 0; i < beatsPerLoop; ++i)
        {
            const auto click = songOnsets[static_cast<std::size_t> (i)];
            const auto note = metronomeOnsets[static_cast<std::size_t> (result.countInNotesWanted + i)];
            const double noteOffset = toSeconds (note) - toSeconds (click);

            if (i == 0)
                result.firstNoteMinusFirstClick = noteOffset;

            if (std::abs (noteOffset) > std::abs (result.largestNoteOffset))
                result.largestNoteOffset = noteOffset;

            const auto published = song.publishedTimeAt (click);

            if (! published)
            {
                result.problem = "no position published at a click";
                return result;
            }

            const double positionOffset = (*published - (loop.getStart().inSeconds() + i * beatSeconds)) * stretch;

            if (std::abs (positionOffset) > std::abs (result.largestPositionOffset))
                result.largestPositionOffset = positionOffset;
        }

        result.firstPass = toSeconds (songOnsets[static_cast<std::size_t> (beatsPerLoop)]) - toSeconds (firstClick);
        result.complete = true;
        return result;
    }

    const juce::Range<juce::RelativeTime> loop = seconds (8.0, 10.0);
    const juce::Range<juce::RelativeTime> otherLoop = seconds (14.0, 16.0);
    const juce::Range<juce::RelativeTime> wholeSong = seconds (0.0, songSeconds);
    std::vector<float> clicks;
    TemporaryWav wav;
    GatedReaderFactory factory;    // the song
    GatedReaderFactory openedSong; // the same audio, as the next song opened
    juce::UndoManager undo;
    Model::Model model { &undo };
    juce::RelativeTime countIn;

private:
    /** The left output channel from the start on and the published play position at the end of each block. */
    struct Render
    {
        std::vector<float> output;
        std::vector<double> blockEndTimes;
        int latencyInFrames = 0;
        double stretch = 1.0;

        /** The play position published for the output frame `frame`, or nothing before the first block's audio. */
        [[nodiscard]] std::optional<double> publishedTimeAt (std::size_t frame) const
        {
            if (frame < static_cast<std::size_t> (latencyInFrames))
                return std::nullopt;

            const auto source = frame - static_cast<std::size_t> (latencyInFrames);
            const auto block = source / blockSize;

            if (block >= blockEndTimes.size())
                return std::nullopt;

            const auto framesToBlockEnd = static_cast<double> (blockSize - static_cast<int> (source % blockSize));
            return blockEndTimes[block] - framesToBlockEnd / (sampleRate * stretch);
        }

        [[nodiscard]] std::vector<std::size_t> findOnsets() const
        {
            return lirado::test::findOnsets (output, 0.01f, static_cast<std::size_t> (0.2 * sampleRate));
        }

        void renderBlocks (EngineProcessor& graph, int numBlocks)
        {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;

            for (int k = 0; k < numBlocks; ++k)
            {
                block.clear();
                midi.clear();
                graph.processBlock (block, midi);
                output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
                const auto position = graph.getFilePlayer().getPosition();
                blockEndTimes.push_back (position ? position->getTimeInSeconds().orFallback (0.0) : 0.0);
            }
        }
    };

    static int blocksFor (double secondsToRender) { return static_cast<int> (std::ceil (secondsToRender * sampleRate / blockSize)); }
    static double toSeconds (std::size_t frames) { return static_cast<double> (frames) / sampleRate; }

    static std::string describeOnsets (const std::vector<std::size_t>& onsets)
    {
        std::string text;

        for (const auto onset : onsets)
            text += juce::String (toSeconds (onset), 4).toStdString() + " ";

        return text;
    }

    /** Plays the start once: the metronome alone (the song muted) or the song alone; what it rendered from
        the start on. */
    Render play (FreshStart start, double speed, bool metronomePart)
    {
        const double stretch = 1.0 / speed;
        EngineProcessor graph;
        graph.setNonRealtime (true);
        graph.setAudioSource (&factory);
        graph.prepareToPlay (sampleRate, blockSize);
        graph.getFilePlayer().getStretchFactorParameter() = static_cast<float> (stretch);
        const auto metronomeClicks = Metronome::createClicks (model.getFile());
        graph.setMetronomeClicks (metronomeClicks.clicks, metronomeClicks.beatLevel);
        graph.setMetronomeResolution (2);
        graph.setMetronomeEnabled (metronomePart && start != FreshStart::metronomeSwitchedOn);
        graph.getFileFader().getMuteParameter() = metronomePart;

        Render result;
        result.stretch = stretch;
        result.latencyInFrames = graph.getLatencySamples() + graph.getFocus().getAudibleLatencySamples() + limiterLookAheadFrames;

        // What comes before: rendered as offline rendering does, waiting for the disk.
        result.renderBlocks (graph, blocksFor (0.3));
        const auto playElsewhere = [&] (juce::Range<juce::RelativeTime> range, juce::RelativeTime from)
        {
            graph.setPlayRange (range, true, juce::RelativeTime(), false);
            graph.setStartPosition (from);
            graph.setPlaying (true);
            result.renderBlocks (graph, blocksFor (0.6));
        };

        switch (start)
        {
            case FreshStart::drawnLoop:
                playElsewhere (wholeSong, juce::RelativeTime (1.0));
                break;
            case FreshStart::undoneLoopChange:
                playElsewhere (loop, loop.getStart());
                graph.setPlayRange (otherLoop, true, juce::RelativeTime(), false);
                result.renderBlocks (graph, blocksFor (0.6));
                break;
            case FreshStart::metronomeSwitchedOn:
                playElsewhere (wholeSong, juce::RelativeTime (1.0));
                graph.setPlaying (false);
                graph.setPlayRange (loop, true, juce::RelativeTime(), false);
                result.renderBlocks (graph, blocksFor (0.1));
                break;
            case FreshStart::songJustOpened:
                graph.setAudioSource (nullptr);
                result.renderBlocks (graph, blocksFor (0.1));
                break;
            case FreshStart::countIn:
                graph.setPlayRange (loop, true, countIn, false);
                break;
        }

        // From here on the graph renders as on a real device, and the disk answers late.
        auto& startedSong = start == FreshStart::songJustOpened ? openedSong : factory;
        startedSong.close();
        graph.setNonRealtime (false);
        const auto startBlock = result.blockEndTimes.size();

        switch (start)
        {
            case FreshStart::drawnLoop:
            case FreshStart::undoneLoopChange:
                graph.setPlayRange (loop, true, juce::RelativeTime(), false);
                break;
            case FreshStart::metronomeSwitchedOn:
                graph.setMetronomeEnabled (metronomePart);
                graph.setPreroll (juce::RelativeTime(), false);
                graph.setPlaying (true);
                break;
            case FreshStart::songJustOpened:
                graph.setAudioSource (&openedSong);
                graph.setPlayRange (loop, true, juce::RelativeTime(), false);
                graph.setPlaying (true);
                break;
            case FreshStart::countIn:
                graph.setPlaying (true);
                break;
        }

        result.renderBlocks (graph, blocksBeforeTheDiskAnswers);
        startedSong.open();

        // The rest waits for the disk, so that only the start depends on it.
        graph.setNonRealtime (true);
        const double countInSeconds = start == FreshStart::countIn ? countIn.inSeconds() : 0.0;
        result.renderBlocks (graph, blocksFor ((countInSeconds + loop.getLength().inSeconds() + beatSeconds) * stretch + 2.0));
        graph.setPlaying (false);

        result.output.erase (result.output.begin(), result.output.begin() + static_cast<std::ptrdiff_t> (startBlock * blockSize));
        result.blockEndTimes.erase (result.blockEndTimes.begin(), result.blockEndTimes.begin() + static_cast<std::ptrdiff_t> (startBlock));
        return result;
    }
};
} // namespace velmora::Lirado::test
