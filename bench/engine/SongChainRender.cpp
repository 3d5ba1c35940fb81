// Plays a WAV file once through the song chain (file player, focus, limiter) and writes the result as a
// 24-bit WAV file without the chain's latency, as the audio-loop exporter does.
//
//   song_chain_render <in.wav> <out.wav> [--stretch S] [--semitones N] [--focus LO HI LEFT RIGHT]

#include "SongChain.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace velmora::Lirado;

// Returns 2 so that main can end with `return usage()`; failures to read or write a file return 1
// instead.
int usage()
{
    std::fprintf (stderr, "usage: song_chain_render <in.wav> <out.wav> [--stretch S] [--semitones N] "
                          "[--focus LO HI LEFT RIGHT]\n");
    return 2;
}

// Accepts `text` only if strtod consumes all of it: "1.5x" stops at the x, an empty string
// consumes nothing, and "inf" or "nan" fail the finite check. `value` is overwritten even on
// failure.
bool parseDouble (const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod (text, &end);
    return end != text && *end == '\0' && std::isfinite (value);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return usage();

    // getChildFile resolves a relative path against the working directory and takes an absolute
    // one as it is.
    const juce::File input = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    double stretch = 1.0, semitones = 0.0;
    bool focusSet = false;
    double focusValues[4] = { 0.0, 20000.0, -1.0, 1.0 };

    for (int i = 3; i < argc; ++i)
    {
        const std::string option = argv[i];

        // The range check is part of the condition, so a bad value falls through to usage() like
        // an unknown option.
        if (option == "--stretch" && i + 1 < argc && parseDouble (argv[i + 1], stretch) && stretch >= 0.1 && stretch <= 10.0)
            ++i;
        else if (option == "--semitones" && i + 1 < argc && parseDouble (argv[i + 1], semitones) && std::abs (semitones) <= 24.0)
            ++i;
        else if (option == "--focus" && i + 4 < argc && parseDouble (argv[i + 1], focusValues[0])
                 && parseDouble (argv[i + 2], focusValues[1]) && parseDouble (argv[i + 3], focusValues[2])
                 && parseDouble (argv[i + 4], focusValues[3]))
        {
            focusSet = true;
            i += 4;
        }
        else
            return usage();
    }

    bench::WavFileReaderFactory factory (input);
    const auto reader = factory.createWorkingCopyReader();

    // The rate is a divisor below, and an empty file leaves nothing to play.
    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->lengthInSamples <= 0)
    {
        std::fprintf (stderr, "cannot read %s as a WAV file\n", argv[1]);
        return 1;
    }

    const double sampleRate = reader->sampleRate;
    const double lengthInSeconds = static_cast<double> (reader->lengthInSamples) / sampleRate;
    constexpr int blockSize = 512;

    bench::SongChain chain (factory, sampleRate, blockSize);
    chain.player.setNonRealtime (true); // offline: wait for the read-ahead instead of playing silence
    chain.player.getStretchFactorParameter() = static_cast<float> (stretch);
    // Semitones become a frequency ratio: 12 gives 2.0, -12 gives 0.5.
    chain.player.getPitchFactorParameter() = static_cast<float> (std::pow (2.0, semitones / 12.0));

    if (focusSet)
    {
        // LO, HI, LEFT, RIGHT go to the fourth, third, first and second parameter; the getters'
        // numbering does not follow the command line.
        chain.focus.getFourthSeparationParameter() = static_cast<float> (focusValues[0]);
        chain.focus.getThirdSeparationParameter() = static_cast<float> (focusValues[1]);
        chain.focus.getFirstSeparationParameter() = static_cast<float> (focusValues[2]);
        chain.focus.getSecondSeparationParameter() = static_cast<float> (focusValues[3]);
    }

    // The render loop below ends through isPlaying() turning false, so the range must not repeat.
    chain.player.setLooping (false);
    chain.player.setLoopRange (juce::RelativeTime (0.0), juce::RelativeTime (lengthInSeconds));
    chain.player.setPlaying (true);

    // A JUCE file stream appends to an existing file, so old contents have to go first.
    output.deleteFile();
    auto stream = output.createOutputStream();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream == nullptr ? nullptr : format.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));

    if (writer == nullptr)
    {
        std::fprintf (stderr, "cannot write %s\n", argv[2]);
        return 1;
    }

    (void) stream.release(); // the writer owns it now

    // Played frames: every block until the player stops (its last block included); then the chain's
    // latency is flushed with silence and dropped from the start.
    juce::AudioBuffer<float> block (2, blockSize);
    std::int64_t played = 0, processed = 0, written = 0;
    // Upper bound in case the player never stops: 60 s at stretch 2 and 44100 Hz gives 130 s, or
    // 5733000 frames.
    const auto maxFrames = static_cast<std::int64_t> ((lengthInSeconds * stretch + 10.0) * sampleRate);

    while (processed < maxFrames)
    {
        // Read before process(), so the block in which the player stops still counts as played.
        const bool playing = chain.player.isPlaying();

        if (! playing && processed >= played + chain.latencyInFrames)
            break;

        chain.process (block);

        if (playing)
            played += blockSize;

        // The part of this block inside the output, which spans processed frames from latency to
        // latency + played. With latency 1000, block one gives start 1000, end 512 and writes
        // nothing; block two writes 488 to 512. If played stops at 5120, the block at 5632 ends at
        // 488, for 5120 frames in total.
        const auto start = std::max<std::int64_t> (0, chain.latencyInFrames - processed);
        const auto end = std::min<std::int64_t> (blockSize, played + chain.latencyInFrames - processed);
        processed += blockSize;

        if (end > start)
        {
            writer->writeFromAudioSampleBuffer (block, static_cast<int> (start), static_cast<int> (end - start));
            written += end - start;
        }
    }

    // Destroying the writer completes the WAV header and closes the file before the frame count is
    // printed.
    writer.reset();
    std::printf ("%lld\n", static_cast<long long> (written));
    return 0;
}
