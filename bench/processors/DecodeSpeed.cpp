// Decode speed of decodeToWavFile against sox and ffmpeg, run in one go on the same files.
//
// Renders five minutes of stereo test music (chords of harmonic tones with a noise rhythm, 44.1 kHz),
// encodes it as FLAC, Ogg Vorbis and MP3 with ffmpeg, then decodes each file to WAV three times with
// each decoder: ours in this process (reader opened and file written, as the working copy is made),
// sox and ffmpeg as child processes. Prints the best time of each and our time divided by each peer's.
// Needs ffmpeg and sox (with MP3 support) on the PATH.
//   decode_speed [FOLDER]    work in FOLDER (default: a new temporary folder, removed afterwards)

#include "processors/DecodeToWavFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <random>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int lengthInSeconds = 300;
constexpr int numRuns = 3;

bool writeRender (const juce::File& target)
{
    const int numFrames = static_cast<int> (sampleRate) * lengthInSeconds;
    juce::AudioBuffer<float> buffer (2, numFrames);
    buffer.clear();

    std::mt19937 random (20261215u);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const double rootsHz[] = { 110.0, 146.83, 164.81, 98.0 };
    const double chordRatios[] = { 1.0, 1.25, 1.5, 2.0 };
    constexpr double twoPi = 6.283185307179586;

    for (int i = 0; i < numFrames; ++i)
    {
        const double t = i / sampleRate;
        const double root = rootsHz[static_cast<int> (t / 2.0) % 4];
        double left = 0.0, right = 0.0;
        for (int n = 0; n < 4; ++n)
            for (int harmonic = 1; harmonic <= 4; ++harmonic)
            {
                const double value = std::sin (twoPi * root * chordRatios[n] * harmonic * t) / (harmonic * 10.0);
                (n % 2 == 0 ? left : right) += value;
                (n % 2 == 0 ? right : left) += 0.5 * value;
            }

        const double beatPhase = std::fmod (t, 0.25);
        const double hit = beatPhase < 0.03 ? 0.3 * (1.0 - beatPhase / 0.03) : 0.0;
        buffer.setSample (0, i, static_cast<float> (left + hit * noise (random)));
        buffer.setSample (1, i, static_cast<float> (right + hit * noise (random)));
    }

    target.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (target);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, numFrames);
}

bool runProgram (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    if (! process.start (arguments, 0))
        return false;
    process.waitForProcessToFinish (-1);
    return process.getExitCode() == 0;
}

/** Best wall-clock time in milliseconds of numRuns runs of `work`; infinity when a run fails. */
double bestOf (const std::function<bool()>& work)
{
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < numRuns; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        if (! work())
            return std::numeric_limits<double>::infinity();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min (best, elapsed.count());
    }
    return best;
}
} // namespace

int main (int argc, char* argv[])
{
    const bool ownFolder = argc < 2;
    const auto folder = ownFolder ? juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("lirado-decode-speed", "")
                                  : juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();

    const auto render = folder.getChildFile ("render.wav");
    if (! writeRender (render))
    {
        std::fprintf (stderr, "could not write the render\n");
        return 1;
    }

    struct Format
    {
        const char* name;
        const char* extension;
        juce::StringArray encoderOptions;
    };
    const Format formats[] = {
        { "FLAC", "flac", { "-c:a", "flac" } },
        { "Ogg Vorbis", "ogg", { "-c:a", "libvorbis", "-q:a", "5" } },
        { "MP3", "mp3", { "-c:a", "libmp3lame", "-b:a", "192k" } },
    };

    juce::AudioFormatManager formatManager;
    formatManager.registerBasicFormats();
    std::printf ("%-11s %10s %10s %10s %10s %12s\n", "format", "ours ms", "sox ms", "ffmpeg ms", "ours/sox", "ours/ffmpeg");

    int status = 0;
    for (const auto& format : formats)
    {
        const auto encoded = folder.getChildFile (juce::String ("render.") + format.extension);
        juce::StringArray encode { "ffmpeg", "-v", "error", "-y", "-i", render.getFullPathName() };
        encode.addArray (format.encoderOptions);
        encode.add (encoded.getFullPathName());
        if (! runProgram (encode))
        {
            std::fprintf (stderr, "ffmpeg could not encode %s\n", format.name);
            status = 1;
            continue;
        }

        const auto ours = folder.getChildFile ("ours.wav");
        const auto bySox = folder.getChildFile ("sox.wav");
        const auto byFfmpeg = folder.getChildFile ("ffmpeg.wav");

        const double oursMs = bestOf ([&] {
            std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (encoded));
            return velmora::Lirado::decodeToWavFile (reader.get(), encoded, ours, {}).wasOk();
        });
        const double soxMs = bestOf ([&] { return runProgram ({ "sox", encoded.getFullPathName(), bySox.getFullPathName() }); });
        const double ffmpegMs = bestOf ([&] {
            return runProgram ({ "ffmpeg", "-v", "error", "-y", "-i", encoded.getFullPathName(), byFfmpeg.getFullPathName() });
        });

        std::printf ("%-11s %10.1f %10.1f %10.1f %10.3f %12.3f\n", format.name, oursMs, soxMs, ffmpegMs, oursMs / soxMs, oursMs / ffmpegMs);
        std::fflush (stdout);
    }

    if (ownFolder)
        folder.deleteRecursively();

    return status;
}
