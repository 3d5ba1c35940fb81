// Renders a scale of sixteen notes (60 to 75, one every 0.25 s of song time, each 0.235 s long) through
// the MIDI sequence player, the synthesiser, a fader and a play-bounds masker (bounds 1 s to 3 s), at
// stretch 1 and 2, block by block at 44.1 kHz in blocks of 512 frames, as the engine's note chain plays
// them. It prints each note's measured onset and frequency, the largest pitch error of the notes inside the
// bounds, and the peak of everything more than 100 frames outside the bounds (-200 dBFS stands for digital
// silence). Writes both renders, one
// after the other, to a 24-bit stereo WAV file.
//
// Usage: engine_nodes_render <out.wav>

#include "TestSignals.h"
#include "engine/FaderProcessor.h"
#include "engine/MidiSequencePlayer.h"
#include "engine/PlayBoundsMasker.h"
#include "engine/Synth.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
using namespace velmora::Lirado;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int firstNote = 60;
constexpr int numNotes = 16;
constexpr double noteSpacingSeconds = 0.25;
constexpr double noteLengthSeconds = 0.235;
constexpr double boundsStartSeconds = 1.0;
constexpr double boundsEndSeconds = 3.0;
constexpr double songLengthSeconds = 4.5;
constexpr int framesOutsideIgnored = 100;

// The song time of the block about to be rendered, as the file player would report it.
class SongClock : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSeconds (static_cast<double> (frame) / sampleRate);
        info.setTimeInSamples (frame);
        return info;
    }

    std::int64_t frame = 0;
};

double noteOnSeconds (int index) { return index * noteSpacingSeconds; }

double noteFrequency (int noteNumber) { return 440.0 * std::pow (2.0, (noteNumber - 69) / 12.0); }

struct Render
{
    double stretch = 1.0;
    std::vector<float> left, right;
};

Render renderChain (double stretch)
{
    MidiSequencePlayer player;
    Synth synth;
    FaderProcessor fader;
    PlayBoundsMasker masker;
    SongClock clock;

    for (juce::AudioProcessor* node : std::initializer_list<juce::AudioProcessor*> { &player, &synth, &fader, &masker })
    {
        node->setPlayHead (&clock);
        node->prepareToPlay (sampleRate, blockSize);
    }

    juce::MidiMessageSequence sequence;
    for (int i = 0; i < numNotes; ++i)
    {
        sequence.addEvent (juce::MidiMessage::noteOn (1, firstNote + i, juce::uint8 (100)).withTimeStamp (noteOnSeconds (i)));
        sequence.addEvent (juce::MidiMessage::noteOff (1, firstNote + i).withTimeStamp (noteOnSeconds (i) + noteLengthSeconds));
    }
    player.setSequence (sequence);
    player.setStretchFactor (stretch);
    masker.setStretchFactor (stretch);
    player.seek (juce::RelativeTime (0.0));
    masker.setBounds (juce::RelativeTime (boundsStartSeconds), juce::RelativeTime (boundsEndSeconds));

    Render render;
    render.stretch = stretch;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::AudioBuffer<float> noAudio (0, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);

    // Whole song frames per block at stretch 1 and 2, so the clock does not drift.
    const auto songFramesPerBlock = static_cast<std::int64_t> (blockSize / stretch);
    for (clock.frame = 0; clock.frame < songLengthSeconds * sampleRate; clock.frame += songFramesPerBlock)
    {
        midi.clear();
        block.clear();
        player.processBlock (noAudio, midi);
        synth.processBlock (block, midi);
        fader.processBlock (block, midi);
        masker.processBlock (block, midi);
        render.left.insert (render.left.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        render.right.insert (render.right.end(), block.getReadPointer (1), block.getReadPointer (1) + blockSize);
    }

    return render;
}

double toDecibels (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-10)); }

struct Analysis
{
    double maxPitchErrorCents = 0.0;
    double peakOutside = 0.0;
    int measuredNotes = 0;
};

Analysis analyse (const Render& render)
{
    Analysis analysis;
    const double framesPerSongSecond = render.stretch * sampleRate;
    const auto numFrames = static_cast<std::int64_t> (render.left.size());

    std::printf ("stretch %.1f\n", render.stretch);

    for (int i = 0; i < numNotes; ++i)
    {
        const int noteNumber = firstNote + i;
        // Notes are 15 ms apart and a released note ends within 12 ms (528 frames): the onset is the first
        // sound after the silence that follows the previous note, searched from shortly before the note's
        // song time up to 0.1 s after it.
        const auto searchFrom = std::max<std::int64_t> (0, static_cast<std::int64_t> (noteOnSeconds (i) * framesPerSongSecond) - 100);
        const auto searchTo = std::min<std::int64_t> (numFrames, searchFrom + static_cast<std::int64_t> (0.1 * framesPerSongSecond));
        constexpr int silenceFrames = 64;

        std::int64_t onset = -1;
        int silentRun = searchFrom == 0 ? silenceFrames : 0;
        for (auto f = searchFrom; f < searchTo && onset < 0; ++f)
        {
            if (render.left[static_cast<std::size_t> (f)] == 0.0f)
                ++silentRun;
            else if (silentRun >= silenceFrames)
                onset = f;
            else
                silentRun = 0;
        }

        if (onset < 0)
        {
            std::printf ("  note %d at %.3f s: masked\n", noteNumber, noteOnSeconds (i));
            continue;
        }

        // Measure from after the attack and decay until shortly before the note-off.
        const auto from = onset + static_cast<std::int64_t> (0.06 * framesPerSongSecond);
        const auto to = std::min (numFrames, onset + static_cast<std::int64_t> ((noteLengthSeconds - 0.01) * framesPerSongSecond));
        const std::vector<float> sustain (render.left.begin() + from, render.left.begin() + to);
        const double measuredHz = lirado::test::measureFrequencyByZeroCrossings (sustain, sampleRate);
        const double errorCents = 1200.0 * std::log2 (measuredHz / noteFrequency (noteNumber));
        const double onsetSongSeconds = static_cast<double> (onset) / framesPerSongSecond;

        std::printf ("  note %d at %.3f s: onset %.4f s (song time, %+.1f ms), %.3f Hz (expected %.3f Hz, %+.3f cents)\n",
                     noteNumber, noteOnSeconds (i), onsetSongSeconds, 1000.0 * (onsetSongSeconds - noteOnSeconds (i)),
                     measuredHz, noteFrequency (noteNumber), errorCents);

        const bool inside = noteOnSeconds (i) >= boundsStartSeconds && noteOnSeconds (i) < boundsEndSeconds;
        if (inside)
        {
            analysis.maxPitchErrorCents = std::max (analysis.maxPitchErrorCents, std::abs (errorCents));
            ++analysis.measuredNotes;
        }
    }

    const auto firstInside = static_cast<std::int64_t> (boundsStartSeconds * framesPerSongSecond);
    const auto lastInside = static_cast<std::int64_t> (boundsEndSeconds * framesPerSongSecond);
    for (std::int64_t f = 0; f < numFrames; ++f)
    {
        if (f >= firstInside - framesOutsideIgnored && f < lastInside + framesOutsideIgnored)
            continue;
        const auto index = static_cast<std::size_t> (f);
        analysis.peakOutside = std::max ({ analysis.peakOutside, double (std::abs (render.left[index])),
                                           double (std::abs (render.right[index])) });
    }

    std::printf ("  notes measured inside the bounds: %d\n", analysis.measuredNotes);
    std::printf ("  peak beyond bounds dBFS: %.1f\n", toDecibels (analysis.peakOutside));
    return analysis;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: engine_nodes_render <out.wav>\n");
        return 2;
    }

    // The sequence player reports note changes through a message-thread timer.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    lirado::test::WavData wav;
    wav.sampleRateHz = sampleRate;
    wav.numChannels = 2;

    double maxPitchErrorCents = 0.0;
    double peakOutside = 0.0;
    int measuredNotes = 0;

    for (const double stretch : { 1.0, 2.0 })
    {
        const auto render = renderChain (stretch);
        const auto analysis = analyse (render);
        maxPitchErrorCents = std::max (maxPitchErrorCents, analysis.maxPitchErrorCents);
        peakOutside = std::max (peakOutside, analysis.peakOutside);
        measuredNotes += analysis.measuredNotes;

        for (std::size_t i = 0; i < render.left.size(); ++i)
        {
            wav.interleavedSamples.push_back (render.left[i]);
            wav.interleavedSamples.push_back (render.right[i]);
        }
    }

    if (! lirado::test::writeWavFile (argv[1], wav, 24))
    {
        std::fprintf (stderr, "could not write %s\n", argv[1]);
        return 1;
    }

    std::printf ("wrote %s (%zu frames)\n", argv[1], wav.getNumFrames());
    if (measuredNotes == 0)
        std::printf ("no note was measured inside the bounds\n");
    std::printf ("max pitch error cents: %.3f\n", maxPitchErrorCents);
    std::printf ("peak beyond bounds dBFS: %.1f\n", toDecibels (peakOutside));
    return measuredNotes > 0 ? 0 : 1;
}
