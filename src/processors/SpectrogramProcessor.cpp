/*
 * Turns a song's blocks into a list of timed spectral peak sets. Each block is cut into hops; a
 * hop is mixed down to mono, pushed into a sliding window of the FFT length, and the whole window
 * is analysed for peaks. The window and the sample count carry over from block to block, so blocks
 * must arrive in song order. The frames gather in a private list that reaches the caller's vector
 * only in finish.
 */
#include "processors/SpectrogramProcessor.h"

#include "dsp/harmony/PeakSpectrum.h"
#include "dsp/vector/Vector.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace velmora::Lirado
{
namespace
{
constexpr int hannWindowType = 2;
}

struct SpectrogramProcessor::Impl
{
    Impl (double sampleRateToUse, int fftLengthToUse, int hopSizeToUse, std::vector<Model::TimedIndexSet>& outputToUse)
        : sampleRate (sampleRateToUse), fftLength (fftLengthToUse), hopSize (hopSizeToUse), output (outputToUse)
    {
        // Written as a negation so that NaN is rejected too.
        if (! (sampleRate > 0.0))
            throw std::invalid_argument ("The sample rate must be greater than 0.");
        // A hop longer than the window would make the byte count of the memmove in processHop
        // negative.
        if (hopSize <= 0 || hopSize > fftLength)
            throw std::invalid_argument ("The hop size must lie between 1 and the FFT length.");

        peakAnalyser.Init (static_cast<float> (sampleRate), fftLength, 1, hannWindowType, maximumFrequencyHz);
        mono = Vector<float> (hopSize);
        window = Vector<float> (fftLength);
        peakFrequencies = Vector<float> (peakAnalyser.GetMaxNumPeaks());
        peakMagnitudes = Vector<float> (peakAnalyser.GetMaxNumPeaks());
    }

    void processHop (const juce::AudioBuffer<float>& block, int startFrame, int numFrames)
    {
        const int numChannels = block.getNumChannels();
        std::fill (mono.data, mono.data + numFrames, 0.0f);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const float* samples = block.getReadPointer (channel, startFrame);
            for (int i = 0; i < numFrames; ++i)
                mono.data[i] += samples[i];
        }

        const float channelGain = 1.0f / static_cast<float> (numChannels);
        for (int i = 0; i < numFrames; ++i)
            mono.data[i] *= channelGain;

        // The ranges overlap, hence memmove, and the old samples must move before the new ones
        // overwrite the tail. With a window of 4096 and a hop of 1024, 3072 samples move to the
        // front.
        std::memmove (window.data, window.data + numFrames, static_cast<std::size_t> (fftLength - numFrames) * sizeof (float));
        std::memcpy (window.data + fftLength - numFrames, mono.data, static_cast<std::size_t> (numFrames) * sizeof (float));

        const int numPeaks = peakAnalyser.Process (peakFrequencies, peakMagnitudes, window);

        // The time is that of the window's middle, so early frames lie before the song's start:
        // with a hop of 1024 and a window of 4096, the first is centred at 0 + 1024 - 2048 = -1024
        // samples.
        const auto centreInSamples = samplesSeen + hopSize - fftLength / 2;
        const auto count = static_cast<std::size_t> (numPeaks);
        frames.emplace_back (juce::RelativeTime (static_cast<double> (centreInSamples) / sampleRate),
                             juce::RelativeTime (static_cast<double> (hopSize) / sampleRate),
                             std::span<const float> (peakFrequencies.data, count),
                             std::span<const float> (peakMagnitudes.data, count));

        samplesSeen += numFrames;
    }

    double sampleRate;
    int fftLength;
    int hopSize;
    juce::int64 samplesSeen = 0;
    Vector<float> mono;
    Vector<float> window;
    PeakSpectrum peakAnalyser;
    Vector<float> peakFrequencies;
    Vector<float> peakMagnitudes;
    std::vector<Model::TimedIndexSet> frames;
    std::vector<Model::TimedIndexSet>& output;
};

// Impl has checked the hop size before the division below uses it. The division rounds up: 2500
// samples at a hop of 1024 reserve 3 frames.
SpectrogramProcessor::SpectrogramProcessor (double sampleRateHz, int fftLength, int hopSize, std::vector<Model::TimedIndexSet>& output,
                                            juce::int64 expectedLengthInSamples)
    : impl (std::make_unique<Impl> (sampleRateHz, fftLength, hopSize, output))
{
    // One frame per hop, the last one partial; a song longer than announced grows the list as before.
    if (expectedLengthInSamples > 0)
        impl->frames.reserve (static_cast<std::size_t> ((expectedLengthInSamples + hopSize - 1) / hopSize));
}

SpectrogramProcessor::~SpectrogramProcessor() = default;

void SpectrogramProcessor::process (const juce::AudioBuffer<float>& block)
{
    // The mixdown divides by the channel count.
    if (block.getNumChannels() <= 0)
        return;

    // A block of 2500 frames with a hop of 1024 gives hops of 1024, 1024 and 452 frames.
    for (int start = 0; start < block.getNumSamples(); start += impl->hopSize)
        impl->processHop (block, start, std::min (impl->hopSize, block.getNumSamples() - start));
}

void SpectrogramProcessor::finish()
{
    // Hands the list over without copying a frame; what the output held before ends up in the
    // private list.
    impl->output.swap (impl->frames);
}
} // namespace velmora::Lirado
