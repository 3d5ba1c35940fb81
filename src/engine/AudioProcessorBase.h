#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::Lirado
{
/** Common base of the engine's own graph nodes. It gives every node one stereo input bus "Input" and one
    stereo output bus "Output" (both enabled) and neutral answers to the plug-in oriented questions of
    `juce::AudioProcessor`: no name, no tail, no MIDI, no editor, no programs, no saved state. A node
    overrides its name, its preparation and its processing, and where it handles MIDI, `acceptsMidi` or
    `producesMidi`. */
class AudioProcessorBase : public juce::AudioProcessor
{
public:
    /** Stereo "Input" and "Output", both enabled. [message thread] */
    AudioProcessorBase();

    /** Selects the bus layout of a plain `juce::AudioProcessor` (stereo "Input" and "Output", both
        disabled): for nodes that process no audio. */
    struct FrameworkDefaultBuses
    {
    };

    /** The framework's default buses (see FrameworkDefaultBuses). [message thread] */
    explicit AudioProcessorBase (FrameworkDefaultBuses);

    ~AudioProcessorBase() override;

    /** Empty text. */
    const juce::String getName() const override;

    /** Does nothing. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    /** Does nothing. */
    void releaseResources() override;

    /** 0 seconds. */
    double getTailLengthSeconds() const override;

    /** False. */
    bool acceptsMidi() const override;
    /** False. */
    bool producesMidi() const override;

    /** No editor (null). */
    juce::AudioProcessorEditor* createEditor() override;
    /** False. */
    bool hasEditor() const override;

    /** 0. */
    int getNumPrograms() override;
    /** 0. */
    int getCurrentProgram() override;
    /** Does nothing. */
    void setCurrentProgram (int index) override;
    /** Empty text. */
    const juce::String getProgramName (int index) override;
    /** Does nothing. */
    void changeProgramName (int index, const juce::String& newName) override;

    /** Nothing is saved: leaves destData as it is. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Nothing is restored. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    using juce::AudioProcessor::processBlock;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorBase)
};
} // namespace velmora::Lirado
