// Latencies of the playback graph as an audio device plays it: a juce::AudioProcessorPlayer on a stand-in
// device (44.1 kHz, stereo out) whose callback this program calls block by block, at blocks of 128 and 512
// frames. The graph renders offline (it waits for the song's audio instead of playing silence), so the
// figures are those of the processing, not of the disk or of a sound card's buffers.
//
// Prints, in ms: play and seek to the first sound (focus off and on), a tempo step to the first changed
// sound, a MIDI note-on while stopped (queued through the player's message collector in real time) to the
// synthesiser's sound (focus off and on), and the gap between the play position drawn and the song time
// heard at that moment. The stand-in device reports 256 frames of output latency: a frame is heard that
// long after its callback.
//
// The drawn position: the stand-in device asks for a block every block's length of its own time (the
// graph's block clock reads that time), and at each frame of a 60 Hz display a play cursor (the main
// view's, 1 ms a pixel) is placed with that frame's time and read back. The song time heard at that
// moment comes from the rendered output: a frame leaves the device at its place in the stream plus the
// device's latency, and the clicks found in the output (one every 0.5 s of song, the first at 25.5 s)
// give the song time of the frames around them. Each block size and focus setting ends with two goal
// lines, "goal <name> <measured> <limit> <met|missed>": the mean gap within +-5 ms and the largest within
// one 60 Hz frame; no click found is "missed" too, and any missed goal makes the program exit with 1.
//
// The same gap, with the same goals, right after a fresh start at a loop's start (on the clicks) whose audio
// the disk hands the read-ahead only four blocks after the start, as on a real device (the graph renders in
// real time until then), at speeds 1, 3/4, 1/2 and 1/4; counted from the first click heard on.
//
//   latency_check

#include "FakeReaderFactory.h"
#include "GatedReaderFactory.h"
#include "TestSignals.h"
#include "engine/EngineProcessor.h"
#include "engine/FilePlayerProcessor.h"
#include "features/mainview/PlayCursorLayer.h"
#include "kit/ApplicationContext.h"
#include "model/Model.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace
{
using namespace velmora::Lirado;

constexpr double sampleRate = 44100.0;
constexpr int deviceOutputLatency = 256;
constexpr double displayFrameMs = 1000.0 / 60.0;
// After a fresh start, the blocks rendered before the disk hands the read-ahead its first audio.
constexpr int blocksBeforeTheDiskAnswers = 4;

// The stand-in device's own time, which the graphs time their blocks by.
double deviceClockMs = 0.0;
double readDeviceClock() noexcept { return deviceClockMs; }

// The song: silence (0-5 s), a 440 Hz tone (5-15 s), seeded noise (15-25 s), clicks at 120 bpm (25-35 s).
constexpr double toneStart = 5.0, noiseStart = 15.0, clicksStart = 25.0, songEnd = 35.0;

std::vector<float> makeSong()
{
    const auto length = static_cast<std::size_t> (songEnd * sampleRate);
    std::vector<float> song (length, 0.0f);
    const auto at = [] (double seconds) { return static_cast<std::size_t> (seconds * sampleRate); };
    const auto tone = lirado::test::makeSine (440.0, sampleRate, at (noiseStart) - at (toneStart), 0.5f);
    const auto noise = lirado::test::makeNoise (53, at (clicksStart) - at (noiseStart), 0.3f);
    const auto clicks = lirado::test::makeClickTrack (120.0, sampleRate, length - at (clicksStart), 32, 0.5f);
    std::copy (tone.begin(), tone.end(), song.begin() + static_cast<std::ptrdiff_t> (at (toneStart)));
    std::copy (noise.begin(), noise.end(), song.begin() + static_cast<std::ptrdiff_t> (at (noiseStart)));
    std::copy (clicks.begin(), clicks.end(), song.begin() + static_cast<std::ptrdiff_t> (at (clicksStart)));
    return song;
}

/** Tells the player the rate, block size and channels; plays nothing itself. */
class StandInDevice final : public juce::AudioIODevice
{
public:
    explicit StandInDevice (int blockSizeToUse) : juce::AudioIODevice ("Offline", "Offline"), blockSize (blockSizeToUse) {}

    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return juce::BigInteger (3); }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return deviceOutputLatency; }
    int getInputLatencyInSamples() override { return 0; }

private:
    const int blockSize;
};

/** One graph on one player, driven block by block. */
struct Rig
{
    Rig (AudioFormatReaderFactory& factory, int blockSizeToUse, bool focusEnabled) : device (blockSizeToUse), blockSize (blockSizeToUse)
    {
        graph.setNonRealtime (true);
        graph.setMillisecondClock (&readDeviceClock);
        graph.setAudioSource (&factory);
        graph.setFocusEnabled (focusEnabled);
        graph.setPlayRange ({ juce::RelativeTime (0.0), juce::RelativeTime (songEnd) }, true, juce::RelativeTime(), false);
        player.setProcessor (&graph);
        player.audioDeviceAboutToStart (&device);
        left.resize (static_cast<std::size_t> (blockSize));
        right.resize (static_cast<std::size_t> (blockSize));
        // A focus switched on takes effect after its warm-up: let it settle as a listener's would have.
        run (blocksFor (0.3));
        outputStart = callbacks * static_cast<std::size_t> (blockSize);
        output.clear();
    }

    ~Rig()
    {
        player.audioDeviceStopped();
        player.setProcessor (nullptr);
    }

    /** The stand-in device's time when it asks for the block that starts at `streamFrame`, in ms. */
    double askedAtMs (std::size_t streamFrame) const { return 1000.0 * static_cast<double> (streamFrame) / sampleRate; }

    /** Runs `numBlocks` device callbacks, each at its time on the device's clock, keeping the output;
        `betweenBlocks` runs after each with the time the next block will be asked for. */
    void run (int numBlocks, const std::function<void (double nextBlockMs)>& betweenBlocks = {})
    {
        for (int k = 0; k < numBlocks; ++k)
        {
            deviceClockMs = askedAtMs (callbacks * static_cast<std::size_t> (blockSize));
            float* outputs[2] = { left.data(), right.data() };
            player.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, blockSize, {});
            output.insert (output.end(), left.begin(), left.end());
            ++callbacks;

            if (betweenBlocks)
                betweenBlocks (askedAtMs (callbacks * static_cast<std::size_t> (blockSize)));
        }
    }

    int blocksFor (double seconds) const { return static_cast<int> (std::ceil (seconds * sampleRate / blockSize)); }
    std::size_t frames() const { return output.size(); }

    /** First frame from `from` on whose magnitude exceeds `threshold`. */
    std::optional<std::size_t> firstSound (std::size_t from, float threshold = 0.01f) const
    {
        for (std::size_t i = from; i < output.size(); ++i)
            if (std::abs (output[i]) > threshold)
                return i;

        return std::nullopt;
    }

    EngineProcessor graph;
    juce::AudioProcessorPlayer player;
    StandInDevice device;
    const int blockSize;
    std::vector<float> left, right, output;
    std::size_t callbacks = 0;
    std::size_t outputStart = 0; // the stream frame of output[0]
};

/** What the main view's play cursor uses of the application: a model. */
struct CursorContext : velmora::ApplicationContext
{
    void addListener (Listener*) override {}
    void removeListener (Listener*) override {}
    juce::Component& getMainWindowComponent() override { return window; }
    Model::Model& getModel() override { return model; }
    juce::ApplicationCommandManager& getCommandManager() override { return commands; }

    juce::UndoManager undo;
    Model::Model model { &undo };
    juce::ApplicationCommandManager commands;
    juce::Component window;
};

/** The graph's audible position as the engine hands it to the views, for the stand-in device. */
struct GraphClock : Model::PlayClock
{
    explicit GraphClock (const Rig& rigToRead) : rig (rigToRead) {}

    std::optional<juce::RelativeTime> getAudiblePositionAt (double millisecondCounter) const override
    {
        return rig.graph.getAudiblePositionAt (millisecondCounter, deviceOutputLatency);
    }

    const Rig& rig;
};

bool goalsMissed = false;

void printGoal (const juce::String& name, std::optional<double> measured, double limit)
{
    const bool met = measured.has_value() && std::abs (*measured) <= limit;
    goalsMissed = goalsMissed || ! met;
    std::printf ("  goal %-44s %10s %8.2f %s\n", name.toRawUTF8(), measured ? juce::String (*measured, 2).toRawUTF8() : "no figure", limit,
                 met ? "met" : "missed");
}

double toMs (std::size_t frames) { return 1000.0 * static_cast<double> (frames) / sampleRate; }

void printDelay (const char* what, std::size_t from, std::optional<std::size_t> sound)
{
    if (sound)
        std::printf ("  %-44s %8.2f ms\n", what, toMs (*sound - from));
    else
        std::printf ("  %-44s no sound\n", what);
}

/** The drawn position minus the song time heard, over the frames of a 60 Hz display. */
struct Gap
{
    double sumMs = 0.0, largestMs = 0.0;
    int count = 0;
    std::size_t clicks = 0, framesDrawn = 0;
};

/** Plays `seconds` of output after `start` with the main view's play cursor placed at each frame of a 60 Hz
    display and read back, then compares each drawn position with the song time heard at that moment: a
    frame leaves the device at its place in the stream plus the device's latency, and the clicks found in
    the output (the first at song time `firstClick`, one every 0.5 s of song, heard `stretch` times as far
    apart) give the song time of the frames around them. With `fromFirstClick` only the frames from the
    first click heard on count (before it nothing of the song is heard). `afterBlock` runs after each block
    with its index. */
Gap drawnMinusHeard (Rig& clicks, double stretch, double seconds, double firstClick, bool fromFirstClick, const std::function<void()>& start,
                     const std::function<void (int)>& afterBlock = {})
{
    CursorContext context;
    GraphClock clock (clicks);
    auto& engineState = context.model.getFile().engineState;
    engineState.setPlayClock (&clock);
    engineState.setPlaying (true);
    Features::MainView::PlayCursorLayer cursor (context);
    cursor.setBounds (0, 0, static_cast<int> (songEnd * 1000.0), 20);
    cursor.setTimeRange ({ juce::RelativeTime (0.0), juce::RelativeTime (songEnd) });

    struct Drawn
    {
        double atMs, seconds;
    };
    std::vector<Drawn> drawn;
    double nextFrameMs = clicks.askedAtMs (clicks.outputStart);
    const auto startFrame = clicks.frames();
    int block = 0;

    start();
    clicks.run (clicks.blocksFor (seconds), [&] (double nextBlockMs)
                {
                    if (afterBlock)
                        afterBlock (block);

                    ++block;

                    // The frames of the display until the device asks for the next block.
                    for (; nextFrameMs < nextBlockMs; nextFrameMs += displayFrameMs)
                    {
                        cursor.updateCursorAt (nextFrameMs);
                        if (const auto time = cursor.getCursorTime())
                            drawn.push_back ({ nextFrameMs, time->inSeconds() });
                    }
                });
    engineState.setPlayClock (nullptr);

    // The clicks heard, in stream frames, with their song times.
    const auto clickSpacing = static_cast<std::size_t> (0.3 * stretch * sampleRate);
    std::vector<std::pair<double, double>> heardClicks;
    for (auto from = clicks.firstSound (startFrame); from; from = clicks.firstSound (*from + clickSpacing))
        heardClicks.push_back ({ static_cast<double> (clicks.outputStart + *from), firstClick + 0.5 * static_cast<double> (heardClicks.size()) });

    Gap gap;
    gap.clicks = heardClicks.size();
    gap.framesDrawn = drawn.size();

    for (const auto& frame : drawn)
    {
        // The stream frame leaving the device at the frame's time, and the click nearest to it.
        const double heardFrame = frame.atMs * sampleRate / 1000.0 - deviceOutputLatency;
        const auto nearest = std::min_element (heardClicks.begin(), heardClicks.end(), [heardFrame] (const auto& a, const auto& b)
                                               { return std::abs (a.first - heardFrame) < std::abs (b.first - heardFrame); });
        if (nearest == heardClicks.end() || std::abs (nearest->first - heardFrame) > 0.25 * stretch * sampleRate)
            continue;

        if (fromFirstClick && heardFrame < heardClicks.front().first)
            continue;

        const double heardSeconds = nearest->second + (heardFrame - nearest->first) / (sampleRate * stretch);
        const double gapMs = 1000.0 * (frame.seconds - heardSeconds);
        gap.sumMs += gapMs;
        gap.largestMs = std::max (gap.largestMs, std::abs (gapMs));
        ++gap.count;
    }

    return gap;
}

/** Prints a gap with its two goals: the mean within +-5 ms, the largest within one 60 Hz frame. */
void printGap (const char* what, const Gap& gap, const juce::String& suffix)
{
    if (gap.count > 0)
        std::printf ("  %-44s %+8.2f ms mean, %.2f ms largest (%zu clicks, %d frames drawn; positive: the cursor runs ahead)\n", what,
                     gap.sumMs / gap.count, gap.largestMs, gap.clicks, gap.count);
    else
        std::printf ("  %-44s no figure (%zu clicks found, %zu frames drawn)\n", what, gap.clicks, gap.framesDrawn);

    const bool measured = gap.count > 0 && gap.clicks > 0;
    printGoal ("drawn-minus-heard-mean-ms" + suffix, measured ? std::optional<double> (gap.sumMs / gap.count) : std::nullopt, 5.0);
    printGoal ("drawn-minus-heard-largest-ms" + suffix, measured ? std::optional<double> (gap.largestMs) : std::nullopt, displayFrameMs);
}

void measure (test::FakeReaderFactory& factory, int blockSize)
{
    std::printf ("blocks of %d frames (%.2f ms)\n", blockSize, toMs (static_cast<std::size_t> (blockSize)));

    for (const bool focus : { false, true })
    {
        // Play: from the tone, after a few stopped blocks.
        Rig play (factory, blockSize, focus);
        play.graph.setStartPosition (juce::RelativeTime (toneStart + 1.0));
        play.run (8);
        const auto playFrom = play.frames();
        play.graph.setPlaying (true);
        play.run (play.blocksFor (0.5));

        if (focus)
            std::printf ("  graph latency reported %d frames; focus delay while on %d frames = %.2f ms; limiter look-ahead 441 frames = 10.00 ms\n",
                         play.graph.getLatencySamples(), play.graph.getFocus().getSeparationLatencySamples(),
                         toMs (static_cast<std::size_t> (play.graph.getFocus().getSeparationLatencySamples())));

        printDelay (focus ? "play to first sound, focus on" : "play to first sound, focus off", playFrom, play.firstSound (playFrom));

        // Seek: from the silence into the tone while playing.
        Rig seek (factory, blockSize, focus);
        seek.graph.setStartPosition (juce::RelativeTime (1.0));
        seek.graph.setPlaying (true);
        seek.run (seek.blocksFor (0.5));
        const auto seekFrom = seek.frames();
        seek.graph.setPosition (juce::RelativeTime (toneStart + 1.0));
        seek.run (seek.blocksFor (0.5));
        printDelay (focus ? "seek to first sound, focus on" : "seek to first sound, focus off", seekFrom, seek.firstSound (seekFrom));
    }

    // Tempo step: half speed in the noise, against the same playback without the step.
    {
        Rig stepped (factory, blockSize, false), steady (factory, blockSize, false);

        for (auto* rig : { &stepped, &steady })
        {
            rig->graph.setStartPosition (juce::RelativeTime (noiseStart + 1.0));
            rig->graph.setPlaying (true);
            rig->run (rig->blocksFor (0.5));
        }

        const auto stepFrom = stepped.frames();
        stepped.graph.getFilePlayer().getStretchFactorParameter() = 2.0f;
        stepped.run (stepped.blocksFor (0.5));
        steady.run (steady.blocksFor (0.5));
        std::optional<std::size_t> changed;

        for (std::size_t i = stepFrom; i < stepped.frames() && ! changed; ++i)
            if (std::abs (stepped.output[i] - steady.output[i]) > 0.01f)
                changed = i;

        printDelay ("tempo step to first changed sound", stepFrom, changed);
    }

    // MIDI note-on through the player's collector, queued in real time between two callbacks, while stopped.
    for (const bool focus : { false, true })
    {
        Rig midi (factory, blockSize, focus);
        midi.graph.setStartPosition (juce::RelativeTime (1.0));
        const double blockMs = toMs (static_cast<std::size_t> (blockSize));
        double sumMs = 0.0, maxMs = 0.0;
        int count = 0;

        for (const double fraction : { 0.1, 0.3, 0.5, 0.7, 0.9 })
        {
            // Settle the collector's clock on real-time callbacks first.
            for (int k = 0; k < 4; ++k)
            {
                const double due = juce::Time::getMillisecondCounterHiRes() + blockMs;
                midi.run (1);
                juce::Time::waitForMillisecondCounter (static_cast<juce::uint32> (std::ceil (due)));
            }

            const double callbackTime = juce::Time::getMillisecondCounterHiRes();
            midi.run (1);
            juce::Time::waitForMillisecondCounter (static_cast<juce::uint32> (std::ceil (callbackTime + fraction * blockMs)));
            auto message = juce::MidiMessage::noteOn (1, 69, 1.0f);
            const double queuedAt = juce::Time::getMillisecondCounterHiRes();
            message.setTimeStamp (queuedAt * 0.001);
            midi.player.getMidiMessageCollector().addMessageToQueue (message);
            juce::Time::waitForMillisecondCounter (static_cast<juce::uint32> (std::ceil (callbackTime + blockMs)));
            const double nextCallbackAt = juce::Time::getMillisecondCounterHiRes();
            const auto blockStart = midi.frames();
            midi.run (midi.blocksFor (0.2));

            if (const auto sound = midi.firstSound (blockStart, 0.005f))
            {
                // Heard when the block that holds it plays: its callback's time plus its place in the block.
                const double delayMs = (nextCallbackAt - queuedAt) + toMs (*sound - blockStart);
                sumMs += delayMs;
                maxMs = std::max (maxMs, delayMs);
                ++count;
            }

            midi.player.getMidiMessageCollector().addMessageToQueue (juce::MidiMessage::noteOff (1, 69).withTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001));
            midi.run (midi.blocksFor (0.3));
        }

        const char* what = focus ? "MIDI note-on to sound, stopped, focus on" : "MIDI note-on to sound, stopped";

        if (count > 0)
            std::printf ("  %-44s %8.2f ms mean, %.2f ms max (%d notes)\n", what, sumMs / count, maxMs, count);
        else
            std::printf ("  %-44s no sound\n", what);
    }

    // The drawn position against the song heard, at each frame of a 60 Hz display.
    for (const bool focus : { false, true })
    {
        Rig clicks (factory, blockSize, focus);
        const auto gap = drawnMinusHeard (clicks, 1.0, 3.0, clicksStart + 0.5, false, [&]
                                          {
                                              clicks.graph.setStartPosition (juce::RelativeTime (clicksStart + 0.25));
                                              clicks.graph.setPlaying (true);
                                          });
        const char* what = focus ? "drawn position minus song time heard, focus on" : "drawn position minus song time heard";
        printGap (what, gap, juce::String (focus ? "-focus-on-" : "-") + juce::String (blockSize));
    }
}

/** The drawn position against the song heard right after a fresh start at a loop's start whose audio the
    disk hands the read-ahead only after the first blocks, as on a real device, at every speed. */
void measureFreshStarts (test::GatedReaderFactory& factory, int blockSize)
{
    std::printf ("blocks of %d frames, fresh start at the loop's start, the disk answering %d blocks late\n", blockSize, blocksBeforeTheDiskAnswers);

    for (const double speed : { 1.0, 0.75, 0.5, 0.25 })
    {
        const double stretch = 1.0 / speed;
        Rig clicks (factory, blockSize, false);
        clicks.graph.getFilePlayer().getStretchFactorParameter() = static_cast<float> (stretch);
        const auto gap = drawnMinusHeard (clicks, stretch, 3.0 * stretch, clicksStart, true, [&]
                                          {
                                              factory.close();
                                              clicks.graph.setNonRealtime (false);
                                              clicks.graph.setPlayRange ({ juce::RelativeTime (clicksStart), juce::RelativeTime (clicksStart + 4.0) }, true,
                                                                         juce::RelativeTime(), false);
                                              clicks.graph.setPlaying (true);
                                          },
                                          [&] (int block)
                                          {
                                              if (block + 1 == blocksBeforeTheDiskAnswers)
                                              {
                                                  factory.open();
                                                  clicks.graph.setNonRealtime (true);
                                              }
                                          });
        const auto what = "drawn minus heard after a fresh start, speed " + juce::String (speed, 2);
        printGap (what.toRawUTF8(), gap, "-fresh-start-speed-" + juce::String (juce::roundToInt (speed * 100.0)) + "-" + juce::String (blockSize));
    }
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser; // the graph's timers and updates need a message thread
    const auto song = makeSong();
    const test::TemporaryWav wav (sampleRate, static_cast<int> (song.size()), [&] (int i) { return song[static_cast<std::size_t> (i)]; },
                                  [&] (int i) { return song[static_cast<std::size_t> (i)]; });
    test::FakeReaderFactory factory (wav.file);

    for (const int blockSize : { 128, 512 })
        measure (factory, blockSize);

    test::GatedReaderFactory gated (wav.file);

    for (const int blockSize : { 128, 512 })
        measureFreshStarts (gated, blockSize);

    return goalsMissed ? 1 : 0;
}
