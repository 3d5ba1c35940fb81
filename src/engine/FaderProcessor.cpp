/*
 * Scales every channel by the gain parameter, ramped from the previous unmuted block's gain, or
 * clears the block while the mute is on.
 */
#include "engine/FaderProcessor.h"

namespace velmora::Lirado
{
FaderProcessor::FaderProcessor()
{
    auto gainParameter = std::make_unique<juce::AudioParameterFloat> ("gain", "Gain",
                                                                      juce::NormalisableRange<float> (0.0f, 1.0f), 1.0f);
    auto muteParameter = std::make_unique<juce::AudioParameterBool> ("mute", "Mute", false);
    // addParameter takes ownership, so the raw pointers are kept before release() empties the
    // unique_ptrs.
    gain = gainParameter.get();
    mute = muteParameter.get();
    addParameter (gainParameter.release());
    addParameter (muteParameter.release());
}

FaderProcessor::~FaderProcessor() = default;

const juce::String FaderProcessor::getName() const { return "Fader"; }

void FaderProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) noexcept
{
    if (mute->get())
    {
        // lastGain stays as it was: a gain moved from 1 to 0.5 while muted still ramps from 1
        // afterwards.
        buffer.clear();
        return;
    }

    const float targetGain = gain->get();
    const int numFrames = buffer.getNumSamples();

    // applyGainRamp with equal ends multiplies, leaves the block untouched at 1 and clears it at 0.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        buffer.applyGainRamp (channel, 0, numFrames, lastGain, targetGain);

    // Stored after the loop, since each channel must ramp from the same old gain.
    lastGain = targetGain;
}
} // namespace velmora::Lirado
