// Offline export of a 30 s stereo loop (focus on) against the Rubber Band command-line program stretching
// the same loop WAV in the same run, at stretch 0.5 and at stretch 1.25 with +3 semitones. Prints the
// wall-clock time of each, then the ratios (Rubber Band's time over the export's), the smaller one last.
//
//   loop_export_bench [--seconds S] [--rubberband PROGRAM]   (S: loop length, default 30)

#include "FakeReaderFactory.h"
#include "engine/AudioLoopExporter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

namespace
{
using namespace velmora::Lirado;
using Clock = std::chrono::steady_clock;

// Synthesises a loop into a temporary WAV, then has two stretchers work on that same file, one
// after the other, for each setting. The exporter reads it through a reader factory inside this
// process, while the command-line program runs as a child process and gets the file's path. Both
// timing helpers report failure as a negative time, which main turns into a skipped ratio and exit
// status 1. The loop has to be written before the factory is built on it, and the folder is
// deleted once both settings are done.
constexpr double sampleRate = 44100.0;

/** Seeded stereo material: a walking bass, two panned pads of decaying harmonic notes, and noise hits on
    the beats, so that stretching has tones, onsets and a stereo picture to deal with. */
bool writeLoop (const juce::File& file, double seconds)
{
    const int numFrames = static_cast<int> (seconds * sampleRate);
    juce::AudioBuffer<float> audio (2, numFrames);
    audio.clear();
    // The fixed seed repeats the same noise on each run, so times from separate runs with the same
    // standard library refer to the same material.
    std::minstd_rand random (1254);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const double scale[] = { 110.0, 123.5, 130.8, 146.8, 164.8, 174.6, 196.0 };
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;

    for (int i = 0; i < numFrames; ++i)
    {
        const double t = i / sampleRate;
        // A beat lasts 0.4 s: t = 1.0 gives beat 2 with 0.2 s elapsed, and the bass takes
        // scale[6], 196 Hz.
        const int beat = static_cast<int> (t / 0.4);
        const double sinceBeat = t - beat * 0.4;
        // Steps of 3 through seven notes reach every note before repeating (0, 3, 6, 2, 5, 1, 4).
        // The pads move on only every fourth beat.
        const double bass = scale[(beat * 3) % 7];
        const double padLeft = 2.0 * scale[(beat / 4) % 7];
        const double padRight = 3.0 * scale[(beat / 4 + 2) % 7];
        const double decay = std::exp (-sinceBeat * 6.0);

        float left = static_cast<float> (0.3 * decay * std::sin (twoPi * bass * t));
        float right = left;

        // The partials' amplitudes add up to at most 0.08 * 2.45 = 0.196. With 0.3 of bass and
        // 0.25 of noise the peak stays below 0.75, so the WAV cannot clip.
        for (int partial = 1; partial <= 6; ++partial)
        {
            left += static_cast<float> (0.08 / partial * std::sin (twoPi * padLeft * partial * t));
            right += static_cast<float> (0.08 / partial * std::sin (twoPi * padRight * partial * t));
        }

        if (sinceBeat < 0.03)
        {
            const float hit = 0.25f * noise (random) * static_cast<float> (1.0 - sinceBeat / 0.03);
            left += hit;
            right += 0.7f * hit;
        }

        audio.setSample (0, i, left);
        audio.setSample (1, i, right);
    }

    // A JUCE file output stream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer owns the released stream and completes the WAV when it is destroyed on return,
    // before anything reads the file.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), sampleRate, 2, 24, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, numFrames);
}

/** Seconds the export takes, or a negative value when it fails. */
double timeExport (AudioFormatReaderFactory& factory, double seconds, float stretch, float semitones, const juce::File& target)
{
    AudioLoopExportSettings settings;
    settings.loopStartInSeconds = 0.0;
    settings.loopEndInSeconds = seconds;
    settings.sampleRateInHz = sampleRate;
    settings.readerFactory = &factory;
    settings.isFocusEnabled = true;
    settings.stretchFactor = stretch;
    // Equal temperament: +3 semitones gives 2^(3/12), about 1.189, and 0 gives exactly 1.
    settings.pitchFactor = std::pow (2.0f, semitones / 12.0f);
    settings.focusFreqLowHz = 150.0f;
    settings.focusFreqHighHz = 3000.0f;
    settings.focusAzimuthLeft = -0.5f;
    settings.focusAzimuthRight = 0.5f;

    // Started before the exporter is constructed, so its set-up counts, just as process start-up
    // counts for the other program.
    const auto start = Clock::now();
    AudioLoopExporter exporter;
    const auto result = exporter.run ([settings] { return settings; }, target, {});
    const double elapsed = std::chrono::duration<double> (Clock::now() - start).count();

    if (result.failed())
    {
        std::printf ("export failed: %s\n", result.getErrorMessage().toRawUTF8());
        return -1.0;
    }

    return elapsed;
}

/** Seconds the program takes for `arguments`, or a negative value when it cannot run or fails. */
double timeProgram (const juce::StringArray& arguments)
{
    const auto start = Clock::now();
    juce::ChildProcess process;

    // Flags of 0 request no output pipes, so the child cannot stall on a full pipe that nobody
    // reads.
    if (! process.start (arguments, 0))
        return -1.0;

    // Waits at most ten minutes. The exit code is looked at only once the process has ended.
    if (! process.waitForProcessToFinish (600000) || process.getExitCode() != 0)
        return -1.0;

    return std::chrono::duration<double> (Clock::now() - start).count();
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    double seconds = 30.0;
    juce::String rubberband = "rubberband";

    // Options are read in pairs, so a last option without a value is ignored and an unknown one is
    // skipped with its value.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]);

        if (option == "--seconds")
            seconds = juce::String (argv[i + 1]).getDoubleValue();
        else if (option == "--rubberband")
            rubberband = argv[i + 1];
    }

    // Text that is not a number parses as 0 and ends here; the negated comparison also rejects
    // NaN.
    if (! (seconds > 0.0))
    {
        std::fprintf (stderr, "usage: loop_export_bench [--seconds S] [--rubberband PROGRAM]\n");
        return 2;
    }

    // createTempFile only picks an unused name; the folder itself still has to be created.
    const auto folder = juce::File::createTempFile ("loop-export-bench");
    folder.createDirectory();
    const auto loop = folder.getChildFile ("loop.wav");

    if (! writeLoop (loop, seconds))
    {
        std::fprintf (stderr, "could not write %s\n", loop.getFullPathName().toRawUTF8());
        return 1;
    }

    test::FakeReaderFactory factory (loop);

    struct Setting
    {
        float stretch;
        float semitones;
    };

    // Negative means no ratio yet, and is what gets printed if both settings fail.
    double smallestRatio = -1.0;
    juce::StringArray ratios;
    int status = 0;

    for (const auto& setting : { Setting { 0.5f, 0.0f }, Setting { 1.25f, 3.0f } })
    {
        const auto exportTime = timeExport (factory, seconds, setting.stretch, setting.semitones, folder.getChildFile ("export.wav"));
        const auto rubberbandTime = timeProgram ({ rubberband, "-q", "-t", juce::String (setting.stretch), "-p",
                                                   juce::String (setting.semitones), loop.getFullPathName(),
                                                   folder.getChildFile ("rubberband.wav").getFullPathName() });

        std::printf ("stretch %.2f, %+.0f semitones, %.0f s loop, focus on: export %.3f s, rubberband %.3f s\n",
                     setting.stretch, setting.semitones, seconds, exportTime, rubberbandTime);

        // One failed setting does not stop the other from being measured. If both sides failed,
        // only the export is named.
        if (exportTime <= 0.0 || rubberbandTime <= 0.0)
        {
            std::printf ("  (%s failed)\n", exportTime <= 0.0 ? "export" : "rubberband");
            status = 1;
            continue;
        }

        // Above 1 the export is faster: 2.0 s against 0.5 s gives 4.
        const double ratio = rubberbandTime / exportTime;
        ratios.add (juce::String (setting.stretch, 2) + ": " + juce::String (ratio, 3));
        smallestRatio = smallestRatio < 0.0 ? ratio : std::min (smallestRatio, ratio);
    }

    folder.deleteRecursively();
    std::printf ("ratios (rubberband time / export time) at stretch %s\n", ratios.joinIntoString (", ").toRawUTF8());
    std::printf ("smaller ratio: %.3f\n", smallestRatio);
    return status;
}
