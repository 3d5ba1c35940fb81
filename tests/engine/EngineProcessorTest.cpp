#include "engine/EngineProcessor.h"

#include "AllocationGuard.h"
#include "FakeReaderFactory.h"
#include "MessagePump.h"
#include "TestSignals.h"
#include "engine/FaderProcessor.h"
#include "engine/FilePlayerProcessor.h"
#include "engine/MetronomeClicks.h"
#include "model/Model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace velmora::Lirado
{
namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr double songSeconds = 16.0;
constexpr int limiterLookAheadFrames = 441; // 0.01 s, not reported to the graph

/** A 16 s stereo WAV of clicks at 120 bpm (one every 0.5 s from 0 s). */
class ClickTrackSong
{
public:
    ClickTrackSong()
        : clicks (lirado::test::makeClickTrack (120.0, sampleRate, static_cast<std::size_t> (songSeconds * sampleRate), 32, 0.5f)),
          wav (sampleRate, static_cast<int> (clicks.size()), [this] (int i) { return clicks[static_cast<std::size_t> (i)]; },
               [this] (int i) { return clicks[static_cast<std::size_t> (i)]; }),
          factory (wav.file)
    {
    }

    std::vector<float> clicks;
    test::TemporaryWav wav;
    test::FakeReaderFactory factory;
};

/** What a render produced: the left output channel and the play head's song time after each block. */
struct Render
{
    std::vector<float> output;
    std::vector<double> blockEndTimes;
    int latencyInFrames = 0;

    /** The song time heard at output frame `frame` (stretch 1), or nothing before the first block's audio. */
    [[nodiscard]] std::optional<double> songTimeAt (std::size_t frame) const
    {
        if (frame < static_cast<std::size_t> (latencyInFrames))
            return std::nullopt;

        const auto source = frame - static_cast<std::size_t> (latencyInFrames);
        const auto block = source / blockSize;

        if (block >= blockEndTimes.size())
            return std::nullopt;

        return blockEndTimes[block] - static_cast<double> (blockSize - static_cast<int> (source % blockSize)) / sampleRate;
    }

    /** Frames where the output first rises above `threshold` after at least 0.2 s below it. */
    [[nodiscard]] std::vector<std::size_t> findOnsets (float threshold = 0.01f) const
    {
        return lirado::test::findOnsets (output, threshold, static_cast<std::size_t> (0.2 * sampleRate));
    }

    [[nodiscard]] float peak (std::size_t start, std::size_t end) const
    {
        float result = 0.0f;

        for (std::size_t i = start; i < std::min (end, output.size()); ++i)
            result = std::max (result, std::abs (output[i]));

        return result;
    }
};

/** Renders `numBlocks` blocks; `midiForBlock` may fill each block's MIDI input. */
Render render (EngineProcessor& graph, int numBlocks, const std::function<void (int, juce::MidiBuffer&)>& midiForBlock = {})
{
    Render result;
    // The delay heard when the render starts: a focus switched on is heard once its warm-up has passed.
    result.latencyInFrames = graph.getLatencySamples() + graph.getFocus().getAudibleLatencySamples() + limiterLookAheadFrames;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int k = 0; k < numBlocks; ++k)
    {
        block.clear();
        midi.clear();

        if (midiForBlock)
            midiForBlock (k, midi);

        graph.processBlock (block, midi);
        result.output.insert (result.output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        const auto position = graph.getFilePlayer().getPosition();
        result.blockEndTimes.push_back (position ? position->getTimeInSeconds().orFallback (0.0) : 0.0);
    }

    return result;
}

int blocksFor (double seconds) { return static_cast<int> (std::ceil (seconds * sampleRate / blockSize)); }

/** Renders 0.3 s stopped, as a device does before anyone presses play: the limiter's envelope settles (with
    no delay before it, its start would shape the first onset) and a focus switched on is heard. */
void settle (EngineProcessor& graph) { (void) render (graph, blocksFor (0.3)); }

/** A 16 s song model at 120 bpm in 4/4 with its first downbeat at 0 s: eighth-note beats every 0.25 s. */
class SongModel
{
public:
    SongModel()
    {
        auto& file = model.getFile();
        file.length = juce::RelativeTime (songSeconds);
        file.analysis.tempo = Model::Tempo (120.0);

        for (int i = 0; i < static_cast<int> (songSeconds * 4.0); ++i)
            file.analysis.beats.addBeat (juce::RelativeTime (0.25 * i), i % 8);

        file.updateGrids();
    }

    /** Metronome on with one pre-roll bar, the loop equal to the visible range. */
    PrerollInfo setLoopWithCountIn (juce::Range<juce::RelativeTime> loop, bool repeat)
    {
        auto& file = model.getFile();
        file.engineState.isMetronomeEnabled = true;
        file.engineState.numPrerollBars = 1;
        file.engineState.repeatPreroll = repeat;
        file.engineState.loopBounds = loop;
        file.viewState.zoomBounds = loop;
        return Metronome::computePreroll (file);
    }

    juce::UndoManager undo;
    Model::Model model { &undo };
};

juce::Range<juce::RelativeTime> range (double startSeconds, double endSeconds)
{
    return { juce::RelativeTime (startSeconds), juce::RelativeTime (endSeconds) };
}

class EngineProcessorTest : public ::testing::Test
{
protected:
    /** Prepares `graph` offline with the click track as its song. */
    void prepare (EngineProcessor& graph)
    {
        graph.setNonRealtime (true);
        graph.setAudioSource (&song.factory);
        graph.prepareToPlay (sampleRate, blockSize);
    }

    /** Metronome clicks of the model at resolution 2 (quarters). */
    void setQuarterClicks (EngineProcessor& graph)
    {
        const auto clicks = Metronome::createClicks (songModel.model.getFile());
        graph.setMetronomeClicks (clicks.clicks, clicks.beatLevel);
        graph.setMetronomeResolution (2);
    }

    ClickTrackSong song;
    SongModel songModel;
};

std::string describe (const Render& render, const std::vector<std::size_t>& onsets)
{
    std::string text;

    for (const auto onset : onsets)
    {
        const auto time = render.songTimeAt (onset);
        text += juce::String (onset / sampleRate, 3).toStdString() + "s->" + (time ? juce::String (*time, 3).toStdString() : "?") + " ";
    }

    return text;
}

TEST_F (EngineProcessorTest, CountInPlaysMetronomeBeforeTheLoopAndTheSongOnlyInsideIt)
{
    const std::vector<double> countIn { 2.0, 2.5, 3.0, 3.5 };
    const std::vector<double> loop { 4.0, 4.5, 5.0, 5.5, 6.0, 6.5, 7.0, 7.5 };

    for (const bool repeat : { false, true })
    {
        SCOPED_TRACE (repeat ? "repeat" : "once");
        const auto preroll = songModel.setLoopWithCountIn (range (4.0, 8.0), repeat);
        ASSERT_NEAR (preroll.length.inSeconds(), 2.001, 1.0e-9);
        ASSERT_EQ (preroll.repeat, repeat);

        // Two renders of the same playback: the metronome alone and the song alone.
        Render renders[2];

        for (int part = 0; part < 2; ++part)
        {
            EngineProcessor graph;
            prepare (graph);
            setQuarterClicks (graph);
            graph.setMetronomeEnabled (part == 0);
            graph.getFileFader().getMuteParameter() = part == 0;
            graph.setPauseAfterLoop (juce::RelativeTime (0.5));
            graph.setPlayRange (range (4.0, 8.0), true, preroll.length, preroll.repeat);
            settle (graph);
            graph.setPlaying (true);

            const auto start = graph.getFilePlayer().getPosition();
            ASSERT_TRUE (start.hasValue());
            EXPECT_NEAR (*start->getTimeInSeconds(), 1.999, 1.0e-9);

            // Two passes: count-in and loop, the pause, and the second pass.
            renders[part] = render (graph, blocksFor (2.001 + 4.0 + 0.5 + (repeat ? 6.001 : 4.0) + 0.3));
        }

        const auto& metronome = renders[0];
        const auto& songOnly = renders[1];

        // The metronome: the count-in, the loop, then (with repeat) the count-in again.
        std::vector<double> expected = countIn;
        expected.insert (expected.end(), loop.begin(), loop.end());

        if (repeat)
            expected.insert (expected.end(), countIn.begin(), countIn.end());

        expected.insert (expected.end(), loop.begin(), loop.end());

        const auto metronomeOnsets = metronome.findOnsets();
        ASSERT_EQ (metronomeOnsets.size(), expected.size()) << describe (metronome, metronomeOnsets);

        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            const auto time = metronome.songTimeAt (metronomeOnsets[i]);
            ASSERT_TRUE (time.has_value());
            EXPECT_NEAR (*time, expected[i], 0.005) << "metronome onset " << i << ": " << describe (metronome, metronomeOnsets);
        }

        // The song: silent in the count-in, then its clicks from 4 s on in every pass.
        const auto songOnsets = songOnly.findOnsets();
        ASSERT_EQ (songOnsets.size(), 2 * loop.size()) << describe (songOnly, songOnsets);
        EXPECT_LT (songOnly.peak (0, songOnsets.front() - static_cast<std::size_t> (0.005 * sampleRate)), 1.0e-4f);

        for (std::size_t i = 0; i < songOnsets.size(); ++i)
        {
            const auto time = songOnly.songTimeAt (songOnsets[i]);
            ASSERT_TRUE (time.has_value());
            EXPECT_NEAR (*time, loop[i % loop.size()], 0.005) << "song onset " << i << ": " << describe (songOnly, songOnsets);
        }

        // No metronome after the range end: the pause (the play head held at 8 s) is silent.
        std::size_t pauseFrames = 0;

        for (std::size_t k = 1; k < metronome.blockEndTimes.size(); ++k)
        {
            if (metronome.blockEndTimes[k - 1] < 8.0 || metronome.blockEndTimes[k] < 8.0)
                continue;

            const auto first = k * blockSize + static_cast<std::size_t> (metronome.latencyInFrames);
            pauseFrames += blockSize;
            EXPECT_LT (metronome.peak (first, first + blockSize), 1.0e-4f) << "block " << k;
        }

        EXPECT_GT (pauseFrames, static_cast<std::size_t> (0.3 * sampleRate));
    }
}

TEST_F (EngineProcessorTest, TheSongSoundsExactlyInsideThePlayRange)
{
    // A steady tone: every frame of the range should sound, none before it (count-in) nor after it.
    const auto tone = lirado::test::makeSine (441.0, sampleRate, static_cast<std::size_t> (songSeconds * sampleRate), 0.5f);
    test::TemporaryWav wav (sampleRate, static_cast<int> (tone.size()), [&] (int i) { return tone[static_cast<std::size_t> (i)]; },
                            [&] (int i) { return tone[static_cast<std::size_t> (i)]; });
    test::FakeReaderFactory factory (wav.file);

    for (const bool focusEnabled : { false, true })
    {
        SCOPED_TRACE (focusEnabled ? "focus on" : "focus off");
        EngineProcessor graph;
        graph.setNonRealtime (true);
        graph.setAudioSource (&factory);
        graph.setFocusEnabled (focusEnabled);
        graph.prepareToPlay (sampleRate, blockSize);
        graph.setPlayRange (range (4.0, 6.0), true, juce::RelativeTime (1.0), false);
        settle (graph);
        graph.setPlaying (true);
        const auto result = render (graph, blocksFor (1.0 + 2.0 + 2.0 + 0.2));

        // Windows of 5 ms by the song time heard in their middle.
        const auto window = static_cast<std::size_t> (0.005 * sampleRate);
        int soundingBefore = 0, silentInside = 0;

        for (std::size_t start = 0; start + window <= result.output.size(); start += window)
        {
            const auto time = result.songTimeAt (start + window / 2);

            if (! time)
                continue;

            const float level = result.peak (start, start + window);

            if (*time < 3.99 && level > 1.0e-3f)
                ++soundingBefore;
            else if (*time > 4.02 && *time < 5.98 && level < 0.1f)
                ++silentInside;
        }

        EXPECT_EQ (soundingBefore, 0);
        EXPECT_EQ (silentInside, 0);
    }
}

TEST_F (EngineProcessorTest, SwitchingTheFocusWhilePlayingCrossfadesAndMovesTheShownPositionOnce)
{
    // A steady tone: a click at a switch would be a step far above the tone's own steps.
    const auto tone = lirado::test::makeSine (440.0, sampleRate, static_cast<std::size_t> (songSeconds * sampleRate), 0.5f);
    test::TemporaryWav wav (sampleRate, static_cast<int> (tone.size()), [&] (int i) { return tone[static_cast<std::size_t> (i)]; },
                            [&] (int i) { return tone[static_cast<std::size_t> (i)]; });
    test::FakeReaderFactory factory (wav.file);
    EngineProcessor graph;
    graph.setNonRealtime (true);
    graph.setAudioSource (&factory);
    graph.prepareToPlay (sampleRate, blockSize);
    graph.setPlayRange (range (0.0, songSeconds), true, juce::RelativeTime(), false);
    graph.setStartPosition (juce::RelativeTime (1.0));
    graph.setPlaying (true);

    std::vector<float> output;
    std::vector<double> shown, rendered;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto play = [&] (double seconds)
    {
        for (int k = 0; k < blocksFor (seconds); ++k)
        {
            block.clear();
            graph.processBlock (block, midi);
            output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
            shown.push_back (graph.getAudiblePosition (0).value_or (juce::RelativeTime()).inSeconds());
            rendered.push_back (graph.getFilePlayer().getPosition()->getTimeInSeconds().orFallback (0.0));
        }
    };

    play (1.0);
    const auto switchedOnAt = shown.size();
    graph.setFocusEnabled (true);
    play (1.0);
    const int focusLatency = graph.getFocus().getSeparationLatencySamples();
    EXPECT_EQ (graph.getOutputLatencyInFrames(), focusLatency + limiterLookAheadFrames);
    const auto switchedOffAt = shown.size();
    graph.setFocusEnabled (false);
    play (1.0);
    EXPECT_EQ (graph.getOutputLatencyInFrames(), limiterLookAheadFrames);

    // The tone's own largest step, measured where it plays steadily before the first switch.
    const auto steadyFrom = static_cast<std::size_t> (0.5 * sampleRate);
    const auto largestStep = [&] (std::size_t from, std::size_t to)
    {
        float largest = 0.0f;

        for (std::size_t i = from + 1; i < to; ++i)
            largest = std::max (largest, std::abs (output[i] - output[i - 1]));

        return largest;
    };
    const float toneStep = largestStep (steadyFrom, switchedOnAt * blockSize);
    ASSERT_GT (toneStep, 0.01f);
    // A crossfade between two phases of one tone bends its phase a little: at 440 Hz and a 1024-frame fade the
    // step grows by at most 0.2 %. A click would add at least the tone's amplitude.
    EXPECT_LE (largestStep (switchedOnAt * blockSize, switchedOffAt * blockSize), toneStep * 1.005f);
    EXPECT_LE (largestStep (switchedOffAt * blockSize, output.size()), toneStep * 1.005f);

    // The song plays on without a jump; the shown position moves back once by the focus's delay when the
    // separation comes in, and forward once by it when it goes.
    const double blockSeconds = blockSize / sampleRate;
    const double latencySeconds = focusLatency / sampleRate;

    for (std::size_t k = 1; k < rendered.size(); ++k)
        EXPECT_NEAR (rendered[k] - rendered[k - 1], blockSeconds, 1.0e-6) << "block " << k;

    const auto findSteps = [&] (std::size_t from, std::size_t to)
    {
        std::vector<double> steps;

        for (std::size_t k = std::max<std::size_t> (from, 1); k < to; ++k)
            if (const double step = shown[k] - shown[k - 1] - blockSeconds; std::abs (step) > 1.0e-6)
                steps.push_back (step);

        return steps;
    };

    const auto onSteps = findSteps (switchedOnAt, switchedOffAt);
    ASSERT_EQ (onSteps.size(), 1u);
    EXPECT_LT (onSteps[0], 0.0);
    EXPECT_LE (std::abs (onSteps[0]), latencySeconds + 1.0e-6);

    const auto offSteps = findSteps (switchedOffAt, shown.size());
    ASSERT_EQ (offSteps.size(), 1u);
    EXPECT_GT (offSteps[0], 0.0);
    EXPECT_LE (offSteps[0], latencySeconds + 1.0e-6);
    EXPECT_TRUE (findSteps (static_cast<std::size_t> (blocksFor (0.1)), switchedOnAt).empty());
}

TEST_F (EngineProcessorTest, WithTheFocusOnTheMetronomeFollowsTheSongAndHandPlayedNotesSoundAtOnceWhileStopped)
{
    // Playing: the metronome's clicks (delayed to match) against the song's clicks (through the separation).
    Render renders[2];

    for (int part = 0; part < 2; ++part)
    {
        EngineProcessor graph;
        prepare (graph);
        setQuarterClicks (graph);
        graph.setFocusEnabled (true);
        graph.setMetronomeEnabled (part == 0);
        graph.getFileFader().getMuteParameter() = part == 0;
        graph.setPlayRange (range (4.0, 6.0), false, juce::RelativeTime(), false);
        settle (graph);
        graph.setPlaying (true);
        renders[part] = render (graph, blocksFor (2.5));
    }

    const auto metronomeOnsets = renders[0].findOnsets();
    const auto songOnsets = renders[1].findOnsets();
    ASSERT_EQ (songOnsets.size(), 4u) << describe (renders[1], songOnsets);
    ASSERT_EQ (metronomeOnsets.size(), 4u) << describe (renders[0], metronomeOnsets);

    for (std::size_t i = 0; i < songOnsets.size(); ++i)
        EXPECT_NEAR (static_cast<double> (metronomeOnsets[i]), static_cast<double> (songOnsets[i]), 0.005 * sampleRate) << i;

    // Stopped: a note-on at the start of a block sounds within that block and the limiter's look-ahead.
    EngineProcessor graph;
    prepare (graph);
    graph.setFocusEnabled (true);
    graph.setPlayRange (range (0.0, songSeconds), true, juce::RelativeTime(), false);
    graph.setStartPosition (juce::RelativeTime (1.0));
    settle (graph);
    const int noteBlock = blocksFor (0.25);
    const auto notes = render (graph, blocksFor (0.5), [&] (int k, juce::MidiBuffer& midi)
    {
        if (k == noteBlock)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, 1.0f), 0);
    });
    const auto onsets = notes.findOnsets (0.005f);
    ASSERT_FALSE (onsets.empty());
    const auto noteFrame = static_cast<std::size_t> (noteBlock * blockSize);
    EXPECT_GE (onsets.front(), noteFrame);
    EXPECT_LE (onsets.front(), noteFrame + static_cast<std::size_t> (blockSize + limiterLookAheadFrames));
}

TEST_F (EngineProcessorTest, TheShownPositionStaysUntilTheNewPlaceIsHeard)
{
    EngineProcessor graph;
    prepare (graph);
    graph.setPlayRange (range (0.0, songSeconds), true, juce::RelativeTime(), false);
    graph.setStartPosition (juce::RelativeTime (1.0));
    graph.setPlaying (true);
    (void) render (graph, blocksFor (0.5));
    graph.setPlaying (false);
    (void) render (graph, blocksFor (0.5));
    const auto stoppedAt = graph.getAudiblePosition (256);
    ASSERT_TRUE (stoppedAt.has_value());
    EXPECT_NEAR (stoppedAt->inSeconds(), 1.5, 0.02);

    // Started elsewhere: from the first block on the start is shown (never where it stopped), and it moves
    // on once the first block is heard.
    graph.setStartPosition (juce::RelativeTime (5.0));
    graph.setPlaying (true);
    const int heardAfterBlocks = (limiterLookAheadFrames + 256 + blockSize / 2) / blockSize + 1;

    for (int k = 0; k < heardAfterBlocks + 2; ++k)
    {
        (void) render (graph, 1);
        const auto shown = graph.getAudiblePosition (256);
        ASSERT_TRUE (shown.has_value());
        EXPECT_GE (shown->inSeconds(), 5.0) << "block " << k;
        EXPECT_LT (shown->inSeconds(), 5.0 + (k + 1) * blockSize / sampleRate) << "block " << k;

        if (k > heardAfterBlocks)
        {
            EXPECT_GT (shown->inSeconds(), 5.0) << "block " << k;
        }
    }
}

TEST_F (EngineProcessorTest, AfterASpeedChangeMetronomeAndSongStayTogether)
{
    // Half speed set after the clicks: the sequence players and the metronome's sequence follow it.
    Render renders[2];

    for (int part = 0; part < 2; ++part)
    {
        EngineProcessor graph;
        prepare (graph);
        setQuarterClicks (graph);
        graph.getFilePlayer().getStretchFactorParameter() = 2.0f;
        graph.setMetronomeEnabled (part == 0);
        graph.getFileFader().getMuteParameter() = part == 0;
        graph.setPlayRange (range (4.0, 6.0), false, juce::RelativeTime(), false);
        settle (graph);
        graph.setPlaying (true);
        renders[part] = render (graph, blocksFor (4.3));
    }

    const auto metronomeOnsets = renders[0].findOnsets();
    const auto songOnsets = renders[1].findOnsets();
    ASSERT_EQ (songOnsets.size(), 4u) << describe (renders[1], songOnsets);
    ASSERT_EQ (metronomeOnsets.size(), 4u) << describe (renders[0], metronomeOnsets);

    for (std::size_t i = 0; i < songOnsets.size(); ++i)
    {
        EXPECT_NEAR (static_cast<double> (metronomeOnsets[i]), static_cast<double> (songOnsets[i]), 0.005 * sampleRate) << i;

        if (i > 0)
        {
            EXPECT_NEAR (static_cast<double> (songOnsets[i] - songOnsets[i - 1]) / sampleRate, 1.0, 0.005) << i;
        }
    }
}

TEST_F (EngineProcessorTest, ANewRangeWhilePlayingKeepsThePositionOnlyInsideIt)
{
    EngineProcessor graph;
    prepare (graph);
    graph.setPlayRange (range (0.0, 10.0), true, juce::RelativeTime(), false);
    graph.setPlaying (true);
    (void) render (graph, blocksFor (1.0));

    const auto now = [&] { return *graph.getFilePlayer().getPosition()->getTimeInSeconds(); };
    const double before = now();
    ASSERT_NEAR (before, 1.0, 0.02);

    graph.setPlayRange (range (0.5, 10.0), true, juce::RelativeTime(), false);
    EXPECT_DOUBLE_EQ (now(), before);

    graph.setPlayRange (range (2.0, 10.0), true, juce::RelativeTime(), false);
    EXPECT_DOUBLE_EQ (now(), 2.0);

    // setPosition limits to the range.
    graph.setPosition (juce::RelativeTime (12.0));
    EXPECT_DOUBLE_EQ (now(), 10.0);
    graph.setPosition (juce::RelativeTime (1.0));
    EXPECT_DOUBLE_EQ (now(), 2.0);
}

TEST_F (EngineProcessorTest, SoundingNotesAreReportedOnTheMessageThread)
{
    EngineProcessor graph;
    prepare (graph);
    int reports = 0;
    graph.onNoteStatesChanged = [&] { ++reports; };

    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (3, 64, 0.8f), 0.1);
    notes.addEvent (juce::MidiMessage::noteOff (3, 64), 5.0);
    graph.setNoteSequence (notes);
    graph.setPlayRange (range (0.0, 10.0), true, juce::RelativeTime(), false);
    graph.setPlaying (true);
    (void) render (graph, blocksFor (0.5));

    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return reports > 0; }, 2000));
    std::array<std::uint8_t, MidiSequencePlayer::noteTableSize> states {};
    graph.copyNoteStates (states);
    EXPECT_EQ (states[2 * 128 + 64], 1);
    EXPECT_EQ (std::count (states.begin(), states.end(), std::uint8_t { 1 }), 1);
}

TEST_F (EngineProcessorTest, MovingTheStartPositionAwayDropsTheCountIn)
{
    const auto preroll = songModel.setLoopWithCountIn (range (4.0, 8.0), false);
    EngineProcessor graph;
    prepare (graph);
    int changes = 0;
    graph.onStartPositionAtLoopStartChanged = [&] { ++changes; };
    graph.setPlayRange (range (4.0, 8.0), true, preroll.length, preroll.repeat);
    EXPECT_TRUE (graph.isStartPositionAtLoopStart());
    EXPECT_EQ (changes, 0);

    const auto playStart = [&]
    {
        graph.setPlaying (true);
        const auto position = graph.getFilePlayer().getPosition();
        graph.setPlaying (false);
        return position ? *position->getTimeInSeconds() : -1.0;
    };

    EXPECT_NEAR (playStart(), 1.999, 1.0e-9);

    graph.setStartPosition (juce::RelativeTime (5.0));
    EXPECT_EQ (changes, 1);
    EXPECT_FALSE (graph.isStartPositionAtLoopStart());
    EXPECT_DOUBLE_EQ (playStart(), 5.0);

    graph.setStartPosition (juce::RelativeTime (5.0));
    EXPECT_EQ (changes, 1);

    graph.setStartPosition (juce::RelativeTime (4.0));
    EXPECT_EQ (changes, 2);
    EXPECT_NEAR (playStart(), 1.999, 1.0e-9);

    // A start position outside the range is limited to it.
    graph.setStartPosition (juce::RelativeTime (12.0));
    EXPECT_EQ (changes, 3);
    EXPECT_DOUBLE_EQ (playStart(), 8.0);
}

TEST_F (EngineProcessorTest, ARangeWithoutTheStartPositionMovesItToTheRangeStart)
{
    EngineProcessor graph;
    int changes = 0;
    graph.onStartPositionAtLoopStartChanged = [&] { ++changes; };

    graph.setPlayRange (range (4.0, 8.0), true, juce::RelativeTime(), false);
    EXPECT_TRUE (graph.isStartPositionAtLoopStart());
    EXPECT_EQ (changes, 0);

    graph.setStartPosition (juce::RelativeTime (6.0));
    EXPECT_EQ (changes, 1);

    // Still inside: the start position stays.
    graph.setPlayRange (range (5.0, 9.0), true, juce::RelativeTime(), false);
    EXPECT_FALSE (graph.isStartPositionAtLoopStart());
    EXPECT_EQ (changes, 1);

    // Outside: it moves to the new start.
    graph.setPlayRange (range (7.0, 9.0), true, juce::RelativeTime(), false);
    EXPECT_TRUE (graph.isStartPositionAtLoopStart());
    EXPECT_EQ (changes, 2);

    // The range end belongs to the next range, not this one.
    graph.setStartPosition (juce::RelativeTime (8.0));
    graph.setPlayRange (range (2.0, 8.0), true, juce::RelativeTime(), false);
    EXPECT_TRUE (graph.isStartPositionAtLoopStart());
}

TEST_F (EngineProcessorTest, ScrubbingMutesTheMetronome)
{
    EngineProcessor graph;
    auto& mute = graph.getMetronomeFader().getMuteParameter();
    EXPECT_TRUE (mute.get());

    graph.setMetronomeEnabled (true);
    EXPECT_FALSE (mute.get());
    graph.setScrubbing (true);
    EXPECT_TRUE (mute.get());
    graph.setPlaying (true);
    EXPECT_TRUE (mute.get());
    graph.setScrubbing (false);
    EXPECT_FALSE (mute.get());
    graph.setMetronomeEnabled (false);
    EXPECT_TRUE (mute.get());
}

TEST_F (EngineProcessorTest, MidiChannelTwoPlaysOnlyTheChordPreview)
{
    struct Case
    {
        const char* name;
        int channel;
        // Which faders are closed.
        bool noteFaderClosed, chordGroupFaderClosed, chordsDisabled;
        bool expectSound;
    };

    const Case cases[] = {
        { "channel 2", 2, false, false, false, true },
        { "channel 2, note fader closed", 2, true, false, false, true },
        { "channel 2, chord group fader closed", 2, false, true, false, false },
        { "channel 2, chords disabled", 2, false, false, true, true },
        { "channel 1", 1, false, false, false, true },
        { "channel 1, note fader closed", 1, true, false, false, false },
        { "channel 1, chord group fader closed", 1, false, true, false, true },
        { "channel 16, note fader closed", 16, true, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineProcessor graph;
        prepare (graph);
        graph.setPlayRange (range (0.0, 10.0), true, juce::RelativeTime(), false);
        graph.getNoteFader().getGainParameter() = c.noteFaderClosed ? 0.0f : 1.0f;
        graph.getChordGroupFader().getGainParameter() = c.chordGroupFaderClosed ? 0.0f : 1.0f;
        graph.setChordsEnabled (! c.chordsDisabled);

        const auto result = render (graph, blocksFor (0.3), [&] (int k, juce::MidiBuffer& midi)
        {
            if (k == 2)
                midi.addEvent (juce::MidiMessage::noteOn (c.channel, 69, 1.0f), 0);
        });

        const float level = result.peak (0, result.output.size());

        if (c.expectSound)
            EXPECT_GT (level, 0.05f);
        else
            EXPECT_LT (level, 1.0e-4f);
    }
}

TEST_F (EngineProcessorTest, PlaybackFinishedRunsOnceOnTheMessageThread)
{
    // The end of a range played without looping.
    {
        EngineProcessor graph;
        prepare (graph);
        int calls = 0;
        graph.onPlaybackFinished = [&]
        {
            EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
            ++calls;
        };
        graph.setPlayRange (range (1.0, 1.5), false, juce::RelativeTime(), false);
        graph.setPlaying (true);
        (void) render (graph, blocksFor (1.0));
        EXPECT_FALSE (graph.isPlaying());
        EXPECT_FALSE (graph.getFilePlayer().isPlaying());
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return calls > 0; }, 2000));
        lirado::test::pumpMessagesFor (100);
        EXPECT_EQ (calls, 1);
    }

    // Releasing the graph.
    {
        EngineProcessor graph;
        prepare (graph);
        int calls = 0;
        graph.onPlaybackFinished = [&] { ++calls; };
        graph.setPlayRange (range (1.0, 5.0), true, juce::RelativeTime(), false);
        graph.setPlaying (true);
        (void) render (graph, 4);
        graph.releaseResources();
        EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return calls > 0; }, 2000));
        lirado::test::pumpMessagesFor (100);
        EXPECT_EQ (calls, 1);

        // Prepared again, it plays again (the output and MIDI input nodes come back).
        graph.prepareToPlay (sampleRate, blockSize);
        graph.setPlaying (true);
        const auto result = render (graph, blocksFor (1.0));
        EXPECT_GT (result.peak (0, result.output.size()), 0.05f);
    }
}

TEST_F (EngineProcessorTest, ADeviceThatStartsAgainAsItWasFindsTheNodesPrepared)
{
    // A device stops under the playing graph and starts again; preparing every node again is what made the
    // return of a sound server hold the window. Other settings prepare the nodes anew.
    struct Case
    {
        const char* name;
        double sampleRateAgain;
        int blockSizeAgain;
        bool preparedAlready;
    };

    const Case cases[] = {
        { "same rate and block size", sampleRate, blockSize, true },
        { "another rate", 48000.0, blockSize, false },
        { "another block size", sampleRate, blockSize / 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineProcessor graph;
        prepare (graph);
        graph.setPlayRange (range (0.0, 8.0), true, juce::RelativeTime(), false);
        graph.setPlaying (true);
        (void) render (graph, 4);
        graph.releaseResources();

        lirado::test::AllocationGuard allocations;
        graph.prepareToPlay (c.sampleRateAgain, c.blockSizeAgain);

        if (c.preparedAlready)
        {
            EXPECT_EQ (allocations.getAllocationCount(), 0u);
        }

        // Either way it plays the song again, at the device's block size.
        graph.setPlaying (true);
        juce::AudioBuffer<float> block (2, c.blockSizeAgain);
        juce::MidiBuffer midi;
        float peak = 0.0f;

        for (int k = 0; k < static_cast<int> (c.sampleRateAgain) / c.blockSizeAgain; ++k)
        {
            block.clear();
            graph.processBlock (block, midi);
            peak = std::max (peak, block.getMagnitude (0, 0, c.blockSizeAgain));
        }

        EXPECT_GT (peak, 0.05f);
        EXPECT_GT (graph.getFilePlayer().getPosition()->getTimeInSeconds().orFallback (0.0), 0.5);
    }
}

TEST_F (EngineProcessorTest, ASwitchToAnotherRateLeavesTheTimeStretchEnginesToTheBackground)
{
    // A device type switch that changes the rate prepares every node again on the message thread; the file
    // player's engines (the costly part) are made in the background, and the song plays once they are in.
    // The device opened first gets its engines at once: Play moves the song on from the first block.
    EngineProcessor graph;
    graph.getFilePlayer().setPreparesInBackground (true);
    prepare (graph);
    EXPECT_FALSE (graph.getFilePlayer().isPreparingInBackground());
    graph.setPlayRange (range (0.0, 8.0), true, juce::RelativeTime(), false);
    graph.setPlaying (true);
    (void) render (graph, 4);
    EXPECT_NEAR (graph.getFilePlayer().getPosition()->getTimeInSeconds().orFallback (0.0), 4.0 * blockSize / sampleRate, 1.0e-6);
    graph.releaseResources();

    constexpr double otherRate = 48000.0;
    graph.prepareToPlay (otherRate, blockSize);
    EXPECT_TRUE (graph.getFilePlayer().isPreparingInBackground());
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! graph.getFilePlayer().isPreparingInBackground(); }));

    graph.setPlaying (true);
    const auto played = render (graph, static_cast<int> (otherRate) / blockSize);
    EXPECT_GT (played.peak (0, played.output.size()), 0.05f);
    EXPECT_GT (graph.getFilePlayer().getPosition()->getTimeInSeconds().orFallback (0.0), 0.5);
}

TEST_F (EngineProcessorTest, NodeParametersAreReExportedUnderTheirNodesNames)
{
    EngineProcessor graph;
    std::vector<juce::String> names;

    for (auto* parameter : graph.getParameters())
        names.push_back (parameter->getName (1000));

    for (const char* expected : { "FileFader|Gain", "FileFader|Mute", "MetronomeFader|Gain", "MetronomeFader|Mute",
                                  "MetronomeSynth|TuningFrequency", "MetronomeSynth|Harmonics", "FilePlayer|StretchFactor",
                                  "FilePlayer|PitchFactor", "Focus|FrequenceRangeLow", "Focus|FrequenceRangeHigh",
                                  "Focus|AzimuthRangeLeft", "Focus|AzimuthRangeRight", "Focus|InvertSelection", "Fader|Gain",
                                  "Synth|TuningFrequency" })
        EXPECT_NE (std::find (names.begin(), names.end(), juce::String (expected)), names.end()) << expected;

    for (const auto& name : names)
        EXPECT_FALSE (name.containsChar (' ')) << name;

    // Five faders and four synthesisers (two parameters each), file player (2), focus (5).
    EXPECT_EQ (names.size(), std::size_t { 5 * 2 + 4 * 2 + 2 + 5 });

    // A proxy reads and writes its node's parameter.
    auto* gain = graph.getParameters()[static_cast<int> (std::find (names.begin(), names.end(), juce::String ("FileFader|Gain")) - names.begin())];
    gain->setValue (0.25f);
    EXPECT_FLOAT_EQ (graph.getFileFader().getGainParameter().get(), 0.25f);
    graph.getFileFader().getGainParameter() = 0.75f;
    EXPECT_FLOAT_EQ (gain->getValue(), 0.75f);
    EXPECT_FLOAT_EQ (gain->getDefaultValue(), 1.0f);
    EXPECT_EQ (gain->getName (4), "File");
}

TEST_F (EngineProcessorTest, ProcessingDoesNotAllocate)
{
    EngineProcessor graph;
    prepare (graph);
    graph.setMetronomeEnabled (true);
    setQuarterClicks (graph);
    juce::MidiMessageSequence notes;

    for (int i = 0; i < 8; ++i)
    {
        notes.addEvent (juce::MidiMessage::noteOn (1, 60 + i, 0.8f), 0.25 * i);
        notes.addEvent (juce::MidiMessage::noteOff (1, 60 + i), 0.25 * i + 0.2);
    }

    graph.setNoteSequence (notes);
    graph.setPlayRange (range (0.0, 1.0), true, juce::RelativeTime(), false);
    graph.setPlaying (true);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    graph.processBlock (block, midi);

    const auto process = [&] (int numBlocks)
    {
        for (int k = 0; k < numBlocks; ++k)
        {
            block.clear();
            graph.processBlock (block, midi);
        }
    };

    // Across a loop wrap.
    EXPECT_NO_ALLOCATION (process (blocksFor (1.5)));

    // A seek.
    graph.setPosition (juce::RelativeTime (0.5));
    EXPECT_NO_ALLOCATION (process (4));

    // A new sequence.
    graph.setNoteSequence (notes);
    EXPECT_NO_ALLOCATION (process (4));

    // The focus switched on (reset, warm-up, crossfade) and off again, and the position shown meanwhile.
    graph.setFocusEnabled (true);
    EXPECT_NO_ALLOCATION (process (blocksFor (0.3)));
    EXPECT_NO_ALLOCATION ((void) graph.getAudiblePosition (256));
    graph.setFocusEnabled (false);
    EXPECT_NO_ALLOCATION (process (blocksFor (0.1)));

    // MIDI input.
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (2, 64, 0.9f), 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, 0.9f), 20);
    EXPECT_NO_ALLOCATION (process (1));
    midi.clear();

    // The end of the range without looping, and its report.
    graph.setPlayRange (range (0.0, 0.5), false, juce::RelativeTime(), false);
    graph.setPlaying (true);
    EXPECT_NO_ALLOCATION (process (blocksFor (1.0)));
    EXPECT_FALSE (graph.isPlaying());
}

//==============================================================================
/** One count-in: a meter, how many bars, how fast the song plays and where the loop starts. */
struct CountInCase
{
    const char* name;
    int numerator, denominator;
    int numBars;
    /** Playback speed: 1 is the song's own tempo. */
    double speed;
};

void PrintTo (const CountInCase& c, std::ostream* out) { *out << c.name; }

/** A 16 s song at 120 bpm whose eighth-note beats (every 0.25 s from 0 s, a downbeat at 0 s) make bars
    of `signature`, rendered with only its metronome sounding: the first eighth of every bar clicks on
    note 72, every other beat of the meter on note 60. */
class CountInIsOneBarInEveryMeter : public ::testing::TestWithParam<CountInCase>
{
protected:
    static constexpr double eighthSeconds = 0.25;

    CountInIsOneBarInEveryMeter()
    {
        const auto& c = GetParam();
        signature = MusicTheory::TimeSignature (c.numerator, MusicTheory::NoteValue (1.0f / static_cast<float> (c.denominator)));
        eighthsPerBar = MusicTheory::getNumEighthNotesInBar (signature);

        auto& file = model.getFile();
        file.length = juce::RelativeTime (songSeconds);
        file.analysis.tempo = Model::Tempo (120.0);
        file.analysis.timeSignature = signature;

        for (int i = 0; i < static_cast<int> (songSeconds / eighthSeconds); ++i)
            file.analysis.beats.addBeat (juce::RelativeTime (eighthSeconds * i), i % eighthsPerBar);

        file.updateGrids();
    }

    double barSeconds() const { return eighthsPerBar * eighthSeconds; }

    /** Clicks per bar at the meter's beat: quarters, or every eighth for a meter counted in eighths. */
    int clicksPerBar() const { return signature.getDenominator() == 8 ? eighthsPerBar : eighthsPerBar / 2; }

    /** Plays the loop from `loopStart` (one bar long, shown as the view) with the count-in on, and
        renders until the loop's first click has sounded. */
    Render renderCountIn (double loopStart, double& countInSeconds)
    {
        const auto& c = GetParam();
        auto& file = model.getFile();
        const auto loop = range (loopStart, loopStart + barSeconds());
        file.engineState.isMetronomeEnabled = true;
        file.engineState.numPrerollBars = c.numBars;
        file.engineState.loopBounds = loop;
        file.viewState.zoomBounds = loop;
        const auto preroll = Metronome::computePreroll (file);
        countInSeconds = preroll.length.inSeconds();

        EngineProcessor graph;
        graph.setNonRealtime (true);
        graph.setAudioSource (&song.factory);
        graph.prepareToPlay (sampleRate, blockSize);
        const auto clicks = Metronome::createClicks (file);
        graph.setMetronomeClicks (clicks.clicks, clicks.beatLevel);
        graph.setMetronomeResolution (clicks.beatLevel);
        graph.getFilePlayer().getStretchFactorParameter() = static_cast<float> (1.0 / c.speed);
        graph.setMetronomeEnabled (true);
        graph.getFileFader().getMuteParameter() = true;
        graph.setPlayRange (loop, true, preroll.length, preroll.repeat);
        settle (graph);
        graph.setPlaying (true);
        return render (graph, blocksFor (countInSeconds / c.speed + 0.4));
    }

    ClickTrackSong song;
    juce::UndoManager undo;
    Model::Model model { &undo };
    MusicTheory::TimeSignature signature = MusicTheory::TimeSignature::fourFour;
    int eighthsPerBar = 8;
};

TEST_P (CountInIsOneBarInEveryMeter, ThatManyBarsOfTheMeterStartingOnADownbeat)
{
    const auto& c = GetParam();
    const auto firstBar = 4 * barSeconds();
    // A loop on bar 5's line, and one starting a quarter (two eighths) into that bar.
    const struct
    {
        const char* where;
        double loopStart;
        /** Where the count-in's first click belongs: that many bars before the loop's bar line, or
            before the next bar line for a loop starting inside a bar. */
        double countInStart;
    } starts[] = {
        { "on a bar line", firstBar, firstBar - c.numBars * barSeconds() },
        { "inside a bar", firstBar + 2 * eighthSeconds, firstBar + barSeconds() - c.numBars * barSeconds() },
    };

    for (const auto& start : starts)
    {
        SCOPED_TRACE (start.where);
        double countInSeconds = 0.0;
        const auto heard = renderCountIn (start.loopStart, countInSeconds);
        EXPECT_NEAR (countInSeconds, start.loopStart - start.countInStart + 0.001, 1.0e-9);

        // A click lasts well under the shortest gap between clicks (an eighth at full speed).
        const auto onsets = lirado::test::findOnsets (heard.output, 0.01f, static_cast<std::size_t> (0.06 * sampleRate));
        const auto beatSeconds = barSeconds() / clicksPerBar();
        const auto countInClicks = static_cast<std::size_t> (std::lround ((start.loopStart - start.countInStart) / beatSeconds));
        ASSERT_GT (onsets.size(), countInClicks) << describe (heard, onsets);

        // The first click sounds when playing starts (1 ms of count-in before it), none before it.
        const auto playStartFrame = static_cast<double> (heard.latencyInFrames);
        const auto firstFrame = static_cast<double> (onsets.front());
        EXPECT_NEAR ((firstFrame - playStartFrame) / sampleRate, 0.001 / c.speed, 0.005) << describe (heard, onsets);

        // Where the loop starts in the output: the frame at which the play head passes its start.
        std::optional<double> loopFrame;

        for (std::size_t k = 1; k < heard.blockEndTimes.size() && ! loopFrame.has_value(); ++k)
        {
            const auto before = heard.blockEndTimes[k - 1], after = heard.blockEndTimes[k];

            if (before < start.loopStart && after >= start.loopStart)
                loopFrame = static_cast<double> (heard.latencyInFrames) + blockSize * (static_cast<double> (k) + (start.loopStart - before) / (after - before));
        }

        ASSERT_TRUE (loopFrame.has_value());

        // Every beat of the count-in, then the loop's own first click where the loop starts: the
        // count-in is exactly the bars asked for, heard at the playback speed.
        for (std::size_t i = 1; i <= countInClicks; ++i)
        {
            const auto heardSeconds = static_cast<double> (onsets[i] - onsets.front()) / sampleRate;
            EXPECT_NEAR (heardSeconds, static_cast<double> (i) * beatSeconds / c.speed, 0.005) << "click " << i << ": " << describe (heard, onsets);
        }

        EXPECT_NEAR ((static_cast<double> (onsets[countInClicks]) - *loopFrame) / sampleRate, 0.0, 0.005)
            << "the loop's first click is not the one after " << countInClicks << " count-in clicks: " << describe (heard, onsets);
        EXPECT_NEAR ((*loopFrame - firstFrame) / sampleRate, (start.loopStart - start.countInStart) / c.speed, 0.005);

        // The accent: a downbeat sounds note 72 (523 Hz), every other beat note 60 (262 Hz).
        for (std::size_t i = 0; i < countInClicks; ++i)
        {
            const auto onset = static_cast<std::ptrdiff_t> (onsets[i]);
            const std::vector<float> click (heard.output.begin() + onset, heard.output.begin() + onset + static_cast<std::ptrdiff_t> (0.015 * sampleRate));
            const auto frequency = lirado::test::measureFrequencyByZeroCrossings (click, sampleRate);
            const auto songTime = start.countInStart + static_cast<double> (i) * beatSeconds;
            const auto isDownbeat = std::abs (std::remainder (songTime, barSeconds())) < 1.0e-6;
            EXPECT_NEAR (frequency, isDownbeat ? 523.25 : 261.63, 15.0) << "click " << i << (isDownbeat ? " (downbeat)" : "");

            if (i == 0)
            {
                EXPECT_TRUE (isDownbeat);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EngineProcessor, CountInIsOneBarInEveryMeter,
                          ::testing::Values (CountInCase { "FourFourOneBar", 4, 4, 1, 1.0 }, CountInCase { "FourFourTwoBars", 4, 4, 2, 1.0 },
                                             CountInCase { "FourFourOneBarHalfSpeed", 4, 4, 1, 0.5 },
                                             CountInCase { "FourFourTwoBarsHalfSpeed", 4, 4, 2, 0.5 },
                                             CountInCase { "ThreeFourOneBar", 3, 4, 1, 1.0 }, CountInCase { "ThreeFourTwoBars", 3, 4, 2, 1.0 },
                                             CountInCase { "ThreeFourOneBarHalfSpeed", 3, 4, 1, 0.5 },
                                             CountInCase { "ThreeFourTwoBarsHalfSpeed", 3, 4, 2, 0.5 },
                                             CountInCase { "SixEightOneBar", 6, 8, 1, 1.0 }, CountInCase { "SixEightTwoBars", 6, 8, 2, 1.0 },
                                             CountInCase { "SixEightOneBarHalfSpeed", 6, 8, 1, 0.5 },
                                             CountInCase { "SixEightTwoBarsHalfSpeed", 6, 8, 2, 0.5 },
                                             CountInCase { "FiveFourOneBar", 5, 4, 1, 1.0 }, CountInCase { "FiveFourTwoBars", 5, 4, 2, 1.0 },
                                             CountInCase { "FiveFourOneBarHalfSpeed", 5, 4, 1, 0.5 },
                                             CountInCase { "FiveFourTwoBarsHalfSpeed", 5, 4, 2, 0.5 }),
                          [] (const ::testing::TestParamInfo<CountInCase>& tested) { return std::string (tested.param.name); });
} // namespace
} // namespace velmora::Lirado
