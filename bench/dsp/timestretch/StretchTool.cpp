// Command-line tool: stretches and pitch-shifts a WAV file with the time-stretch engine, so that results
// can be heard and measured.
//
//   timestretch_tool <in.wav> <out.wav> [--stretch S] [--semitones N | --pitch P] [--mode 0|1] [--block B]
//   timestretch_tool --write-material <folder>
//
// The first form writes a 24-bit WAV of the same rate and channel count, stretch × the input's length.
// The second writes the synthetic test material (speech.wav, drums.wav, piece.wav; 10 s at 44.1 kHz).

#include "EngineRender.h"
#include "TestMaterial.h"

#include "TestSignals.h"
#include "dsp/timestretch/DraltoPrimeV3If.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace
{
// Returns 2 so that a wrong command line can be told from a failed run, which ends with 1.
int usage()
{
    std::fprintf (stderr, "usage: timestretch_tool <in.wav> <out.wav> [--stretch S] [--semitones N | --pitch P] "
                          "[--mode 0|1] [--block FRAMES]\n       timestretch_tool --write-material <folder>\n");
    return 2;
}

// Accepts the text only if all of it is one finite number: "1.5x" fails on the leftover character,
// an empty string because nothing was read, and "inf" or "1e999" on the finite check. value is
// overwritten even when the result is false.
bool parseNumber (const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod (text, &end);
    return end != text && *end == '\0' && std::isfinite (value);
}
// Interleaves the channels, so that in stereo the right sample of frame 3 lands at index 3 * 2 + 1
// = 7. Needs at least one channel, and the first one sets the frame count for all.
bool writePlanar (const std::string& path, const timestretch_bench::Planar& audio, double sampleRateHz)
{
    lirado::test::WavData wav;
    wav.sampleRateHz = sampleRateHz;
    wav.numChannels = static_cast<int> (audio.size());
    const std::size_t frames = audio[0].size();
    wav.interleavedSamples.resize (frames * audio.size());
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t c = 0; c < audio.size(); ++c)
            wav.interleavedSamples[f * audio.size() + c] = audio[c][f];
    return lirado::test::writeWavFile (path, wav, 24);
}

int writeMaterial (const std::string& folder)
{
    constexpr double rate = 44100.0;
    // The chain stops at the first file that can't be written, leaving earlier ones in place. The
    // generators run with their default seeds, so every run makes the same material; speech is
    // mono, the other two are stereo.
    const bool ok = writePlanar (folder + "/speech.wav", timestretch_bench::makeSpeech (rate, 10.0), rate)
                    && writePlanar (folder + "/drums.wav", timestretch_bench::makeDrumLoop (rate, 10.0), rate)
                    && writePlanar (folder + "/piece.wav", timestretch_bench::makePolyphonicPiece (rate, 10.0), rate);
    if (! ok)
        std::fprintf (stderr, "cannot write into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    // Has to come before the general form, which would otherwise take these two arguments as input
    // and output paths.
    if (argc == 3 && std::string (argv[1]) == "--write-material")
        return writeMaterial (argv[2]);
    if (argc < 3)
        return usage();
    const std::string inPath = argv[1], outPath = argv[2];
    // All options are doubles because one parser serves them all; mode and block are cut to whole
    // numbers later. pitch is a frequency ratio, with 1.0 meaning unchanged.
    double stretch = 1.0, pitch = 1.0, mode = 0.0, block = 512.0;
    for (int i = 3; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        double value = 0.0;
        if (! parseNumber (argv[i + 1], value))
            return usage();
        // Semitones become a ratio here: 12 gives 2.0, -12 gives 0.5 and 7 gives about 1.498.
        // --semitones and --pitch set the same variable, so the last one on the command line wins.
        if (option == "--stretch")
            stretch = value;
        else if (option == "--semitones")
            pitch = std::pow (2.0, value / 12.0);
        else if (option == "--pitch")
            pitch = value;
        else if (option == "--mode")
            mode = value;
        else if (option == "--block")
            block = value;
        else
            return usage();
    }
    // The loop reads options in pairs and stops short of a last one without a value; the odd count
    // shows up here.
    if ((argc - 3) % 2 != 0)
        return usage();

    lirado::test::WavData wav;
    // Reading reports failure by throwing. wav is declared outside the block because its rate and
    // channel count are needed to the end.
    try
    {
        wav = lirado::test::readWavFile (inPath);
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "cannot read %s: %s\n", inPath.c_str(), e.what());
        return 1;
    }
    const auto numChannels = static_cast<std::size_t> (wav.numChannels);
    const std::size_t numFrames = wav.getNumFrames();
    timestretch_test::Planar input (numChannels, std::vector<float> (numFrames));
    // The file holds interleaved frames, while the render call takes one vector per channel.
    for (std::size_t f = 0; f < numFrames; ++f)
        for (std::size_t c = 0; c < numChannels; ++c)
            input[c][f] = wav.interleavedSamples[f * numChannels + c];

    CDraltoPrimeV3If* engine = nullptr;
    const int blockSize = static_cast<int> (block);
    const int created = CDraltoPrimeV3If::CreateInstance (engine, blockSize, wav.numChannels,
                                                           static_cast<float> (wav.sampleRateHz), static_cast<int> (mode), 0.1f);
    if (created != 0)
    {
        std::fprintf (stderr, "cannot create the engine: status %d\n", created);
        return 1;
    }
    // Kept apart from pitch so that the closing report can compare the value after the call with
    // the requested one.
    float pitchUsed = static_cast<float> (pitch);
    const int set = engine->SetStretchPitchQFactor (static_cast<float> (stretch), pitchUsed, false);
    if (set != 0)
    {
        std::fprintf (stderr, "stretch %g and pitch %g refused: status %d\n", stretch, pitch, set);
        CDraltoPrimeV3If::DestroyInstance (engine);
        return 1;
    }

    // Rounded to the nearest frame: 441001 frames at a stretch of 1.25 give 551251.25, so 551251
    // are rendered. The same count sizes the output file.
    const auto numOut = static_cast<std::size_t> (std::llround (stretch * static_cast<double> (numFrames)));
    // Only rendering is timed; file access and engine set-up stay outside.
    const auto start = std::chrono::steady_clock::now();
    const auto output = timestretch_test::renderThroughEngine (*engine, input, numOut, blockSize);
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    // Destroyed before the result is checked, so one call serves both the failed and the
    // successful path.
    CDraltoPrimeV3If::DestroyInstance (engine);
    // A channel count other than the input's is how a failed render is recognised, and the check
    // also guards the indexing of output below.
    if (output.size() != numChannels)
    {
        std::fprintf (stderr, "processing failed\n");
        return 1;
    }

    lirado::test::WavData result;
    result.sampleRateHz = wav.sampleRateHz;
    result.numChannels = wav.numChannels;
    result.interleavedSamples.resize (numOut * numChannels);
    for (std::size_t f = 0; f < numOut; ++f)
        for (std::size_t c = 0; c < numChannels; ++c)
            result.interleavedSamples[f * numChannels + c] = output[c][f];
    if (! lirado::test::writeWavFile (outPath, result, 24))
    {
        std::fprintf (stderr, "cannot write %s\n", outPath.c_str());
        return 1;
    }
    // Speed counts output time, not input time: 20 s of rendered audio made in 0.5 s is reported
    // as 40.0 x real time.
    const double audioSeconds = static_cast<double> (numOut) / wav.sampleRateHz;
    // The deviation is in cents, 1200 to the octave, so a used pitch 0.1 % above the requested one
    // prints as about +1.730.
    std::printf ("mode %d: stretch %g, pitch %.6f (requested %.6f, %+.3f cent); %zu -> %zu frames; %.1f x real time\n",
                 static_cast<int> (mode), stretch, static_cast<double> (pitchUsed), pitch,
                 1200.0 * std::log2 (static_cast<double> (pitchUsed) / pitch), numFrames, numOut,
                 seconds > 0.0 ? audioSeconds / seconds : 0.0);
    return 0;
}
