#include "processors/WaveformProcessor.h"

#include "dsp/framework/Huestrip.h"

#include <cmath>
#include <stdexcept>

namespace velmora::Lirado
{
WaveformProcessor::WaveformProcessor (double sampleRateHz, WaveformResult& output, juce::int64 expectedLengthInSamples)
    : extractor (std::make_unique<Huestrip> (static_cast<float> (sampleRateHz), 1, samplesPerWaveformPoint,
                                             ColorMode::Monochrome, AmplitudeMode::MinAndMax)),
      result (output)
{
    extractor->ReserveForFrames (expectedLengthInSamples);
}

WaveformProcessor::~WaveformProcessor() = default;

void WaveformProcessor::process (const juce::AudioBuffer<float>& block)
{
    const int numFrames = block.getNumSamples();
    const int numChannels = block.getNumChannels();

    if (numFrames <= 0 || numChannels <= 0)
        return;

    mix.setSize (1, numFrames, false, false, true);
    mix.clear();

    const float channelGain = 1.0f / static_cast<float> (numChannels);
    for (int channel = 0; channel < numChannels; ++channel)
        mix.addFrom (0, 0, block, channel, 0, numFrames, channelGain);

    peak = std::max (peak, mix.getMagnitude (0, 0, numFrames));

    float* channels[] = { mix.getWritePointer (0) };
    if (extractor->Process (channels, numFrames) != 0)
        throw std::runtime_error ("The waveform extractor refused a block.");
}

void WaveformProcessor::finish()
{
    // A silent song has no peak to scale: it is drawn at unity gain rather than divided by 0.
    const float gain = 1.0f / peak;
    result.gain = peak > 0.0f && std::isfinite (gain) ? gain : 1.0f;
    result.container = extractor->TakeResult();

    // Built here, off the message thread: a long song's summary takes a while to walk.
    if (result.container != nullptr)
        result.extremes = std::make_shared<const ::WaveformExtremes> (*result.container);
}
} // namespace velmora::Lirado
