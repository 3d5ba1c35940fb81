// The view analysis of a stored project: the waveform, spectrogram and normalisation processors read a
// song in blocks of 1024 frames through the parallel block processor (one thread per processor, every
// block finished by all before the next is read), against the same three processors called one after
// another on a single thread. The difference is what the lock step costs on this machine.
//
//   view_analysis_bench [MINUTES] [RUNS]     song length in minutes (default 4), runs of each (default 3)
//
// Prints the best and the median wall time of each way and the blocks per second of the lock step.

#include "processors/AudioFileBlockProvider.h"
#include "processors/NormalizationSpectrumProcessor.h"
#include "processors/ParallelBlockProcessor.h"
#include "processors/SpectrogramProcessor.h"
#include "processors/WaveformProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
using namespace velmora::Lirado;
using Clock = std::chrono::steady_clock;
using BlockProcessor = velmora::ParallelBlockProcessor<juce::AudioBuffer<float>>;
constexpr int blockSize = 1024;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** Chords of harmonic tones changing every 2 s with a click on every beat, as a 16-bit stereo WAV. */
bool writeSong (const juce::File& file, double minutes)
{
    const double rate = 44100.0;
    const auto length = (juce::int64) (rate * 60.0 * minutes);
    const double roots[] = { 261.63, 196.0, 220.0, 174.61 };
    juce::WavAudioFormat wav;
    file.deleteFile();
    auto out = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (out != nullptr ? wav.createWriterFor (out.get(), rate, 2, 16, {}, 0) : nullptr);

    if (writer == nullptr)
        return false;

    out.release();
    juce::AudioBuffer<float> block (2, 44100);

    for (juce::int64 start = 0; start < length; start += block.getNumSamples())
    {
        const auto count = (int) std::min<juce::int64> (block.getNumSamples(), length - start);

        for (int i = 0; i < count; ++i)
        {
            const auto t = (double) (start + i) / rate;
            const auto root = roots[((int) (t / 2.0)) % 4];
            double value = 0.0;

            for (const auto ratio : { 1.0, 1.25, 1.5 })
                for (int harmonic = 1; harmonic <= 3; ++harmonic)
                    value += 0.05 / harmonic * std::sin (2.0 * juce::MathConstants<double>::pi * root * ratio * harmonic * t);

            if (std::fmod (t, 0.5) < 0.015)
                value += 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 1500.0 * t);

            block.setSample (0, i, (float) value);
            block.setSample (1, i, (float) (0.9 * value));
        }

        if (! writer->writeFromAudioSampleBuffer (block, 0, count))
            return false;
    }

    return true;
}

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}

/** The three processors of the view analysis with their outputs. */
struct ViewProcessors
{
    explicit ViewProcessors (double sampleRate)
    {
        processors.push_back (std::make_unique<WaveformProcessor> (sampleRate, waveform));
        processors.push_back (std::make_unique<SpectrogramProcessor> (sampleRate, 4096, blockSize, spectrogram));
        processors.push_back (std::make_unique<NormalizationSpectrumProcessor> (blockSize, sampleRate, normalization));
    }

    WaveformResult waveform;
    std::vector<Model::TimedIndexSet> spectrogram;
    NormalizationSpectrum normalization;
    std::vector<std::unique_ptr<BlockProcessor::Processor>> processors;
};

double runLockStep (const juce::File& song)
{
    auto reader = openReader (song);
    const auto start = Clock::now();
    ViewProcessors view (reader->sampleRate);
    BlockProcessor engine (std::make_unique<AudioFileBlockProvider> (std::move (reader), blockSize));

    for (auto& processor : view.processors)
        engine.addProcessor (std::move (processor));

    engine.process ({});
    return millisecondsSince (start);
}

double runOneThread (const juce::File& song)
{
    auto reader = openReader (song);
    const auto start = Clock::now();
    ViewProcessors view (reader->sampleRate);
    AudioFileBlockProvider provider (std::move (reader), blockSize);
    std::unique_ptr<juce::AudioBuffer<float>> block;

    while (provider.readNextBlock (block))
        for (auto& processor : view.processors)
            processor->process (*block);

    for (auto& processor : view.processors)
        processor->finish();

    return millisecondsSince (start);
}

struct Summary
{
    double best, median;
};

Summary summarise (std::vector<double> times)
{
    std::sort (times.begin(), times.end());
    return { times.front(), times[times.size() / 2] };
}
} // namespace

int main (int argc, char** argv)
{
    const auto minutes = argc > 1 ? std::atof (argv[1]) : 4.0;
    const auto runs = std::max (1, argc > 2 ? std::atoi (argv[2]) : 3);
    const auto song = juce::File::createTempFile (".wav");

    if (! writeSong (song, minutes))
        return 1;

    std::vector<double> lockStep, oneThread;

    for (int run = 0; run < runs; ++run)
    {
        lockStep.push_back (runLockStep (song));
        oneThread.push_back (runOneThread (song));
    }

    song.deleteFile();
    const auto blocks = std::ceil (44100.0 * 60.0 * minutes / blockSize);
    const auto parallel = summarise (lockStep);
    const auto serial = summarise (oneThread);
    std::printf ("minutes %.1f blocks %.0f\n", minutes, blocks);
    std::printf ("lock step (3 threads): best %.0f ms, median %.0f ms, %.0f blocks/s\n", parallel.best, parallel.median,
                 blocks / (parallel.median / 1000.0));
    std::printf ("one thread:            best %.0f ms, median %.0f ms\n", serial.best, serial.median);
    return 0;
}
