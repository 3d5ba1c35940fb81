/*
 * Accumulates squares over successive blocks; finish turns the running totals into the level, so
 * it has to follow the last block.
 */
#include "processors/RmsProcessor.h"

#include <cmath>

namespace velmora::Lirado
{
RmsProcessor::RmsProcessor (Model::Level& output) noexcept : level (output)
{
}

void RmsProcessor::process (const juce::AudioBuffer<float>& block)
{
    const int numFrames = block.getNumSamples();

    for (int channel = 0; channel < block.getNumChannels(); ++channel)
    {
        // Counts samples, not frames: a stereo block of 512 frames adds 1024, so the mean covers
        // both channels.
        sampleCount += numFrames;
        const float* samples = block.getReadPointer (channel);

        for (int i = 0; i < numFrames; ++i)
        {
            const float square = samples[i] * samples[i];
            sumOfSquares += square;
        }
    }
}

void RmsProcessor::finish()
{
    const double rms = sampleCount > 0 ? std::sqrt (sumOfSquares / static_cast<double> (sampleCount)) : 0.0;
    // An RMS of 0.5 gives about -6.02 dB.
    const double levelDb = rms > 0.0 ? std::max (Model::Level::minimumDecibels, 20.0 * std::log10 (rms))
                                     : Model::Level::minimumDecibels;
    level = Model::Level::fromDecibels (levelDb);
}
} // namespace velmora::Lirado
