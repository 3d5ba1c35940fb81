/*
 * Feeds synthetic songs to the four processors that compute level, waveform, spectrogram and
 * normalization spectrum, and checks what they write. analyse() takes the full path: samples go
 * into a memory reader, the block provider cuts them into blocks, and the block processor hands
 * these to the processors, which write into the fields of one Results. Other tests call process()
 * and finish() directly to see what a single block allocates and when the outputs appear. Each
 * processor gets its output by reference at construction, so the output must outlive it.
 */
#include "AllocationGuard.h"
#include "TestReaders.h"
#include "TestSignals.h"
#include "Watchdog.h"

#include "processors/AudioFileBlockProvider.h"
#include "processors/NormalizationSpectrumProcessor.h"
#include "processors/RmsProcessor.h"
#include "processors/SpectrogramProcessor.h"
#include "processors/WaveformProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace processors_test;
using Block = juce::AudioBuffer<float>;
using BlockProcessor = velmora::ParallelBlockProcessor<Block>;
using velmora::Lirado::AudioFileBlockProvider;
using velmora::Lirado::NormalizationSpectrum;
using velmora::Lirado::NormalizationSpectrumProcessor;
using velmora::Lirado::RmsProcessor;
using velmora::Lirado::SpectrogramProcessor;
using velmora::Lirado::WaveformProcessor;
using velmora::Lirado::WaveformResult;
using velmora::Lirado::Model::Level;
using velmora::Lirado::Model::TimedIndexSet;
using velmora::MusicTheory::Frequency;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 1024;
// Four blocks long, so with one block as the hop each spectrogram frame shares three quarters of
// its samples with the next.
constexpr int spectrogramFftLength = 4096;
constexpr int normalizationFftLength = 1024;

/** Everything the four processors write for one song. */
struct Results
{
    Level level;
    WaveformResult waveform;
    std::vector<TimedIndexSet> spectrogram;
    NormalizationSpectrum spectrum;
};

/** Runs the four processors over `channels` through a block processor, as the analysis does. */
Results analyse (const std::vector<std::vector<float>>& channels, double rate = sampleRate)
{
    // Declared before the block processor, and so destroyed after it, because the processors write
    // into these fields.
    Results results;
    // Ownership passes inwards: the provider owns the reader and the block processor owns the
    // provider. The number of vectors in channels decides whether the song is mono or stereo.
    BlockProcessor blockProcessor (std::make_unique<AudioFileBlockProvider> (std::make_unique<MemoryReader> (channels, rate), blockSize));
    blockProcessor.addProcessor (std::make_unique<RmsProcessor> (results.level));
    blockProcessor.addProcessor (std::make_unique<SpectrogramProcessor> (rate, spectrogramFftLength, blockSize, results.spectrogram));
    blockProcessor.addProcessor (std::make_unique<NormalizationSpectrumProcessor> (normalizationFftLength, rate, results.spectrum));
    blockProcessor.addProcessor (std::make_unique<WaveformProcessor> (rate, results.waveform));

    const auto outcome = runWithWatchdog ([&blockProcessor] { return blockProcessor.process ({}); });
    // An ASSERT cannot be used in a function that returns a value. A run that does not complete is
    // therefore reported, but its results are still returned and checked by the caller.
    EXPECT_EQ (outcome, BlockProcessor::Outcome::completed);
    return results;
}

std::vector<float> makeSquare (int length, int periodInSamples, float amplitude)
{
    std::vector<float> values (static_cast<std::size_t> (length));
    // Every sample has the same absolute value, so both RMS and peak equal the amplitude, even
    // when the last period is cut off. A period of 44 gives 22 samples up and 22 down.
    for (int i = 0; i < length; ++i)
        values[static_cast<std::size_t> (i)] = (i % periodInSamples) < periodInSamples / 2 ? amplitude : -amplitude;
    return values;
}

/** Nearly all bins of a 0 Hz .. half-sample-rate band: total / (total − the last bin). */
float expectedFullRangeFactor (const NormalizationSpectrum& spectrum)
{
    const float total = spectrum.getTotal();
    const float sum = total - spectrum.getWeightedMagnitude (spectrum.getNumBins() - 1);
    // With a total of 10 and a last bin of 1 this gives 10 / 9, about 1.11. With a last bin of 6
    // it would be 2.5 and is capped at 2, the value also used when nothing is left to divide by.
    return sum > 0.0f ? std::min (2.0f, total / sum) : 2.0f;
}

TEST (SongProcessors, EdgeCasesOfTheFourProcessors)
{
    struct Case
    {
        std::string name;
        std::vector<std::vector<float>> channels;
        double expectedLevel;
        // The gain is 1 / peak, so a peak of 0.5 gives 2. Silence and an empty song have no peak
        // to divide by and must stay at 1.
        float expectedGain;
        bool expectNoPeaks;
        bool expectZeroSpectrum;
    };

    // Three whole blocks and a rest of 100 samples, so each case but the empty one also ends with
    // a partly filled block.
    const int length = 3 * blockSize + 100;
    const std::vector<Case> cases {
        { "digital silence (stereo)", { std::vector<float> (length, 0.0f), std::vector<float> (length, 0.0f) }, 0.0, 1.0f, true, true },
        { "full-scale square wave", { makeSquare (length, 100, 1.0f) }, 1.0, 1.0f, false, false },
        { "mono square wave peaking at 0.5", { makeSquare (length, 44, 0.5f) }, 0.5, 2.0f, false, false },
        { "empty song", { std::vector<float> {} }, 0.0, 1.0f, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto results = analyse (c.channels);

        EXPECT_NEAR (results.level.getGain(), c.expectedLevel, 1.0e-4);
        // The tolerance above would let a tiny level pass; silence has to give exactly 0.
        if (c.expectedLevel == 0.0)
        {
            EXPECT_EQ (results.level.getGain(), 0.0);
        }
        EXPECT_FLOAT_EQ (results.waveform.gain, c.expectedGain);
        ASSERT_NE (results.waveform.container, nullptr);
        EXPECT_EQ (results.waveform.container->getNumWaveformSamples(), static_cast<int> (c.channels[0].size()) / WaveformProcessor::samplesPerWaveformPoint)
            << "only complete groups of samples become points";

        // Rounds up, so a partly filled block gets a frame too: 3172 samples give 4195 / 1024 = 4
        // frames, and an empty song gives 1023 / 1024 = 0.
        const auto expectedFrames = (c.channels[0].size() + blockSize - 1) / blockSize;
        ASSERT_EQ (results.spectrogram.size(), expectedFrames);
        for (std::size_t i = 0; i < results.spectrogram.size(); ++i)
        {
            const auto& frame = results.spectrogram[i];
            // The start is the end of block i less half an FFT length, which is the middle of the
            // samples analysed. Frame 0 therefore starts before the song, at (1024 - 2048) /
            // 44100, about -0.023 s, and frame 1 at 0.
            EXPECT_DOUBLE_EQ (frame.start.inSeconds(), (static_cast<double> (i) * blockSize + blockSize - spectrogramFftLength / 2) / sampleRate) << i;
            EXPECT_DOUBLE_EQ (frame.length.inSeconds(), blockSize / sampleRate) << i;
            EXPECT_EQ (frame.frequencies.size(), frame.magnitudes.size());
            if (c.expectNoPeaks)
            {
                EXPECT_TRUE (frame.frequencies.empty()) << "frame " << i;
            }
        }

        // Even the empty song must yield a spectrum with all its bins; they are just zero.
        ASSERT_FALSE (results.spectrum.isEmpty());
        ASSERT_EQ (results.spectrum.getNumBins(), normalizationFftLength / 2 + 1);
        if (c.expectZeroSpectrum)
        {
            EXPECT_EQ (results.spectrum.getTotal(), 0.0f);
            EXPECT_EQ (results.spectrum.getNormalizationFactor (Frequency (100.0), Frequency (2000.0)), 2.0f);
            EXPECT_EQ (results.spectrum.getNormalizationFactor (Frequency (0.0), Frequency (sampleRate / 2)), 2.0f);
        }
        else
        {
            EXPECT_GT (results.spectrum.getTotal(), 0.0f);
            // The upper limit is exclusive, so the bin at half the sample rate is left out and the
            // factor can lie a little above 1.
            const float fullRange = results.spectrum.getNormalizationFactor (Frequency (0.0), Frequency (sampleRate / 2));
            EXPECT_FLOAT_EQ (fullRange, expectedFullRangeFactor (results.spectrum));
            EXPECT_LE (fullRange, 2.0f);
        }
        // A band without width gives 1 and not the cap of 2, and this holds for the silent spectra
        // as well.
        EXPECT_EQ (results.spectrum.getNormalizationFactor (Frequency (500.0), Frequency (500.0)), 1.0f);

        const NormalizationSpectrum copy (results.spectrum);
        EXPECT_EQ (copy.getNormalizationFactor (Frequency (200.0), Frequency (5000.0)),
                   results.spectrum.getNormalizationFactor (Frequency (200.0), Frequency (5000.0)));
    }
}

TEST (SongProcessors, IdenticalStereoChannelsGiveTheMonoWaveformAndSpectrogram)
{
    // The 333 extra samples make the comparison include a last block that is not full.
    const auto noise = lirado::test::makeNoise (5u, 5 * blockSize + 333, 0.8f);
    const auto mono = analyse ({ noise });
    const auto stereo = analyse ({ noise, noise });

    ASSERT_EQ (mono.waveform.container->getNumWaveformSamples(), stereo.waveform.container->getNumWaveformSamples());
    for (int i = 0; i < mono.waveform.container->getNumWaveformSamples(); ++i)
    {
        const auto a = mono.waveform.container->getImpl().getSample (i, 0);
        const auto b = stereo.waveform.container->getImpl().getSample (i, 0);
        // Compared without tolerance: combining two identical channels must not change a single
        // value through scaling or rounding.
        EXPECT_EQ (a.amplitude.getLow(), b.amplitude.getLow()) << i;
        EXPECT_EQ (a.amplitude.getHigh(), b.amplitude.getHigh()) << i;
    }
    EXPECT_EQ (mono.waveform.gain, stereo.waveform.gain);

    ASSERT_EQ (mono.spectrogram.size(), stereo.spectrogram.size());
    for (std::size_t i = 0; i < mono.spectrogram.size(); ++i)
    {
        EXPECT_EQ (mono.spectrogram[i].frequencies, stereo.spectrogram[i].frequencies) << i;
        EXPECT_EQ (mono.spectrogram[i].magnitudes, stereo.spectrogram[i].magnitudes) << i;
    }
}

TEST (SongProcessors, TenSecondsOf440HzGive431FramesPeakingAt440Hz)
{
    const auto sine = lirado::test::makeSine (440.0, sampleRate, static_cast<std::size_t> (10 * sampleRate), 0.7f);
    const auto results = analyse ({ sine });

    // 441000 / 1024 is about 430.7, and the started last block counts as a frame.
    ASSERT_EQ (results.spectrogram.size(), 431u);
    // A frame looks back over four blocks, so frames 0 to 2 reach to before the song begins.
    // Starting at 4 keeps clear of that onset.
    for (std::size_t i = 4; i < results.spectrogram.size(); ++i)
    {
        const auto& frame = results.spectrogram[i];
        ASSERT_FALSE (frame.magnitudes.empty()) << i;
        const auto strongest = std::max_element (frame.magnitudes.begin(), frame.magnitudes.end()) - frame.magnitudes.begin();
        EXPECT_NEAR (frame.frequencies[static_cast<std::size_t> (strongest)], 440.0f, 3.0f) << "frame " << i;
    }

    // The RMS of a sine is its amplitude divided by the square root of 2, here about 0.495, while
    // the waveform gain follows the peak: 1 / 0.7, about 1.43.
    EXPECT_NEAR (results.level.getGain(), 0.7 / std::sqrt (2.0), 1.0e-3);
    EXPECT_NEAR (results.waveform.gain, 1.0f / 0.7f, 1.0e-3f);
}

TEST (SongProcessors, AfterTheFirstBlockOnlyTheSpectrogramAllocatesAndOnlyForItsNewFrame)
{
    const int numBlocks = 40;
    const auto noise = lirado::test::makeNoise (9u, static_cast<std::size_t> (numBlocks * blockSize), 0.5f);
    Block song (2, numBlocks * blockSize);
    for (int c = 0; c < 2; ++c)
        song.copyFrom (c, 0, noise.data(), numBlocks * blockSize);

    Level level;
    NormalizationSpectrum spectrum;
    std::vector<TimedIndexSet> frames;
    RmsProcessor rms (level);
    NormalizationSpectrumProcessor normalization (normalizationFftLength, sampleRate, spectrum);
    SpectrogramProcessor spectrogram (sampleRate, spectrogramFftLength, blockSize, frames);

    // These blocks only refer to the samples of song, which must stay alive while they are used.
    // They are built up front so that their own allocations are not counted below.
    std::vector<Block> blocks;
    for (int b = 0; b < numBlocks; ++b)
        blocks.emplace_back (song.getArrayOfWritePointers(), 2, b * blockSize, blockSize);

    // The first block may allocate whatever a processor sets up on first use; counting starts with
    // the second.
    rms.process (blocks[0]);
    normalization.process (blocks[0]);
    spectrogram.process (blocks[0]);

    std::size_t spectrogramAllocations = 0;
    for (int b = 1; b < numBlocks; ++b)
    {
        EXPECT_NO_ALLOCATION (rms.process (blocks[static_cast<std::size_t> (b)]));
        EXPECT_NO_ALLOCATION (normalization.process (blocks[static_cast<std::size_t> (b)]));

        // Created after the other two processors have run, and anew for each block, so the count
        // covers the spectrogram alone.
        const lirado::test::AllocationGuard guard;
        spectrogram.process (blocks[static_cast<std::size_t> (b)]);
        spectrogramAllocations += guard.getAllocationCount();
    }

    // Two arrays per frame, plus the frame list growing by doubling from one frame.
    const auto framesAdded = static_cast<std::size_t> (numBlocks - 1);
    // Growing from 1 to 40 frames by doubling takes six steps (2, 4, 8, 16, 32, 64), so the limit
    // of 2 * 39 + 7 = 85 leaves one allocation to spare.
    EXPECT_LE (spectrogramAllocations, 2 * framesAdded + 7);
    EXPECT_GE (spectrogramAllocations, framesAdded) << "noise has peaks in every frame";
}

TEST (SongProcessors, TheFinishStepAloneWritesTheOutputs)
{
    const auto noise = lirado::test::makeNoise (3u, 2 * blockSize, 0.5f);
    Block block (1, 2 * blockSize);
    block.copyFrom (0, 0, noise.data(), 2 * blockSize);

    WaveformResult waveform;
    std::vector<TimedIndexSet> frames;
    NormalizationSpectrum spectrum;
    WaveformProcessor waveformProcessor (sampleRate, waveform);
    SpectrogramProcessor spectrogramProcessor (sampleRate, spectrogramFftLength, blockSize, frames);
    NormalizationSpectrumProcessor normalizationProcessor (normalizationFftLength, sampleRate, spectrum);

    // A block longer than the hop and the FFT is taken a hop (an FFT length) at a time.
    waveformProcessor.process (block);
    spectrogramProcessor.process (block);
    normalizationProcessor.process (block);
    // process() only gathers data inside the processors. Until finish() is called the outputs must
    // stay as they were.
    EXPECT_EQ (waveform.container, nullptr);
    EXPECT_TRUE (frames.empty());
    EXPECT_TRUE (spectrum.isEmpty());

    waveformProcessor.finish();
    spectrogramProcessor.finish();
    normalizationProcessor.finish();
    EXPECT_NE (waveform.container, nullptr);
    // 2048 samples at a hop of 1024 give two frames, as many as two separate blocks would.
    EXPECT_EQ (frames.size(), 2u);
    EXPECT_FALSE (spectrum.isEmpty());
}

TEST (SongProcessors, RefuseImpossibleSettings)
{
    std::vector<TimedIndexSet> frames;
    NormalizationSpectrum spectrum;
    WaveformResult waveform;

    // Each call spoils one argument and keeps the others usable: a sample rate of zero or below, a
    // hop of 0, or an FFT length of 3000 or 1000, which is not a power of two. The constructor
    // itself must throw, so no processor with such settings can exist.
    EXPECT_ANY_THROW (SpectrogramProcessor (0.0, spectrogramFftLength, blockSize, frames));
    EXPECT_ANY_THROW (SpectrogramProcessor (sampleRate, 3000, blockSize, frames));
    EXPECT_ANY_THROW (SpectrogramProcessor (sampleRate, spectrogramFftLength, 0, frames));
    EXPECT_ANY_THROW (NormalizationSpectrumProcessor (1000, sampleRate, spectrum));
    EXPECT_ANY_THROW (NormalizationSpectrumProcessor (normalizationFftLength, -1.0, spectrum));
    EXPECT_ANY_THROW (WaveformProcessor (0.0, waveform));
}
} // namespace
