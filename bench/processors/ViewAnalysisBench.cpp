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

#include "BenchTiming.h"
#include "SyntheticSong.h"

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
using lirado::bench::millisecondsSince;
using BlockProcessor = velmora::ParallelBlockProcessor<juce::AudioBuffer<float>>;
constexpr int blockSize = 1024;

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

    if (! lirado::bench::writeSyntheticSong (song, minutes))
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
