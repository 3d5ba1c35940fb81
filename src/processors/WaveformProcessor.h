#pragma once

#include "processors/ParallelBlockProcessor.h"
#include "processors/WaveformResult.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

class Huestrip;

namespace velmora::Lirado
{
/** The waveform summary shown by the waveform views: the mean of the channels, cut into groups of
    samplesPerWaveformPoint samples, each summarised by its minimum and maximum (monochrome), plus the
    display gain 1 / peak. The result is written in the finish step only; a remainder of fewer samples
    than a group at the end of the song gives no point. [its job thread] The summary grows as blocks
    arrive; the mixing buffer grows to the largest block and is kept. */
class WaveformProcessor : public ParallelBlockProcessor<juce::AudioBuffer<float>>::Processor
{
public:
    /** Source samples per waveform point. */
    static constexpr int samplesPerWaveformPoint = 30;

    /** A processor for a song at `sampleRateHz` writing into `output`, which must outlive it. When
        `expectedLengthInSamples` is above 0, the summary of that many samples is allocated at once, so
        that it grows without reallocating and copying. Throws std::invalid_argument for a sample rate
        not above 0. Allocates. */
    WaveformProcessor (double sampleRateHz, WaveformResult& output, juce::int64 expectedLengthInSamples = 0);
    ~WaveformProcessor() override;

    /** Throws std::runtime_error when the extractor refuses the block. */
    void process (const juce::AudioBuffer<float>& block) override;
    void finish() override;

private:
    std::unique_ptr<Huestrip> extractor;
    juce::AudioBuffer<float> mix;
    float peak = 0.0f;
    WaveformResult& result;
};
} // namespace velmora::Lirado
