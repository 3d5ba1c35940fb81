#pragma once

#include "model/Level.h"
#include "processors/ParallelBlockProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora::Lirado
{
/** The whole-song RMS level over all channels: squares summed in double precision, written as a linear
    level in the finish step (0 for silence or when no sample was seen; levels at or below -100 dB count
    as silence). [its job thread] Allocates nothing. */
class RmsProcessor : public ParallelBlockProcessor<juce::AudioBuffer<float>>::Processor
{
public:
    /** Writes its result into `output`, which must outlive the processor. */
    explicit RmsProcessor (Model::Level& output) noexcept;

    void process (const juce::AudioBuffer<float>& block) override;
    void finish() override;

private:
    double sumOfSquares = 0.0;
    juce::int64 sampleCount = 0;
    Model::Level& level;
};
} // namespace velmora::Lirado
