#pragma once

#include "engine/AudioProcessorBase.h"

namespace velmora::Lirado
{
/** A gain with a mute, one per chain of the engine's graphs.

    A change of the gain ramps linearly over the next block (from the gain reached at the end of the previous
    block to the new value); mute and unmute act at the block boundary without a ramp, and the first block
    after unmuting ramps from the gain that was in force before the mute. Gain 1 leaves the samples
    untouched, gain 0 clears them. No latency. */
class FaderProcessor : public AudioProcessorBase
{
public:
    /** Gain 1, mute off. [message thread] Allocates. */
    FaderProcessor();
    ~FaderProcessor() override;

    /** "Fader". */
    const juce::String getName() const override;

    /** Applies the mute or the gain ramp to every channel of the block. [audio thread] Does not allocate. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept override;

    /** The gain parameter ("gain", "Gain", linear 0 to 1, default 1), owned by this processor: set its value
        on the message thread; the audio thread reads it once per block. */
    juce::AudioParameterFloat& getGainParameter() noexcept { return *gain; }

    /** The mute parameter ("mute", "Mute", default off), owned by this processor. */
    juce::AudioParameterBool& getMuteParameter() noexcept { return *mute; }

private:
    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterBool* mute = nullptr;
    float lastGain = 1.0f; // audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaderProcessor)
};
} // namespace velmora::Lirado
