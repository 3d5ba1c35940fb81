// Latencies of the playback graph as an audio device plays it: a juce::AudioProcessorPlayer on a stand-in
// device (44.1 kHz, stereo out) whose callback this program calls block by block, at blocks of 128 and 512
// frames. The graph renders offline (it waits for the song's audio instead of playing silence), so the
// figures are those of the processing, not of the disk or of a sound card's buffers.
//
// Prints, in ms: play and seek to the first sound (focus off and on), a tempo step to the first changed
// sound, a MIDI note-on while stopped (queued through the player's message collector in real time) to the
// synthesiser's sound (focus off and on), and the gap between the audible play position the graph reports
// (what the engine writes into the model) and the song time heard at that moment. The stand-in device
// reports 256 frames of output latency: a frame is heard that long after its callback.
//
//   latency_check

#include "FakeReaderFactory.h"
#include "TestSignals.h"
#include "engine/EngineProcessor.h"
#include "engine/FilePlayerProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace
{
using namespace velmora::Lirado;

constexpr double sampleRate = 44100.0;
constexpr int deviceOutputLatency = 256;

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
    Rig (test::FakeReaderFactory& factory, int blockSizeToUse, bool focusEnabled) : device (blockSizeToUse), blockSize (blockSizeToUse)
    {
        graph.setNonRealtime (true);
        graph.setAudioSource (&factory);
        graph.setFocusEnabled (focusEnabled);
        graph.setPlayRange ({ juce::RelativeTime (0.0), juce::RelativeTime (songEnd) }, true, juce::RelativeTime(), false);
        player.setProcessor (&graph);
        player.audioDeviceAboutToStart (&device);
        left.resize (static_cast<std::size_t> (blockSize));
        right.resize (static_cast<std::size_t> (blockSize));
        // A focus switched on takes effect after its warm-up: let it settle as a listener's would have.
        run (blocksFor (0.3));
        output.clear();
        positions.clear();
    }

    ~Rig()
    {
        player.audioDeviceStopped();
        player.setProcessor (nullptr);
    }

    /** Runs `numBlocks` device callbacks, keeping the output and the play position after each. */
    void run (int numBlocks)
    {
        for (int k = 0; k < numBlocks; ++k)
        {
            float* outputs[2] = { left.data(), right.data() };
            player.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, blockSize, {});
            output.insert (output.end(), left.begin(), left.end());
            const auto position = graph.getAudiblePosition (device.getOutputLatencyInSamples());
            positions.push_back (position ? position->inSeconds() : 0.0);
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
    std::vector<double> positions;
};

double toMs (std::size_t frames) { return 1000.0 * static_cast<double> (frames) / sampleRate; }

void printDelay (const char* what, std::size_t from, std::optional<std::size_t> sound)
{
    if (sound)
        std::printf ("  %-44s %8.2f ms\n", what, toMs (*sound - from));
    else
        std::printf ("  %-44s no sound\n", what);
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

    // Play position against what is heard: the clicks, heard deviceOutputLatency frames after their output
    // frames. The position read after a callback is shown until the next one; the frame heard halfway through
    // that time is the block's middle frame less the device's latency.
    for (const bool focus : { false, true })
    {
        Rig clicks (factory, blockSize, focus);
        clicks.graph.setStartPosition (juce::RelativeTime (clicksStart + 0.25));
        clicks.graph.setPlaying (true);
        clicks.run (clicks.blocksFor (3.0));
        double sumMs = 0.0, maxMs = 0.0;
        int count = 0;
        const auto block = static_cast<std::size_t> (blockSize);

        for (auto from = clicks.firstSound (0); from; from = clicks.firstSound (*from + static_cast<std::size_t> (0.3 * sampleRate)))
        {
            const auto shownBlock = (*from + deviceOutputLatency) / block;

            if (shownBlock >= clicks.positions.size())
                break;

            const double heardFrame = static_cast<double> (shownBlock * block) + blockSize / 2.0 - deviceOutputLatency;
            const double afterClick = (heardFrame - static_cast<double> (*from)) / sampleRate;
            const double shown = clicks.positions[shownBlock];
            // The click heard is the one nearest to the position shown (the gap is well below 0.25 s).
            const double clickSeconds = clicksStart + 0.5 * std::round ((shown - afterClick - clicksStart) / 0.5);
            const double gapMs = 1000.0 * (shown - (clickSeconds + afterClick));
            sumMs += gapMs;
            maxMs = std::max (maxMs, std::abs (gapMs));
            ++count;
        }

        std::printf ("  %-44s %+8.2f ms mean, %.2f ms largest (%d clicks; positive: the position runs ahead)\n",
                     focus ? "play position minus song time heard, focus on" : "play position minus song time heard",
                     count > 0 ? sumMs / count : 0.0, maxMs, count);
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

    return 0;
}
