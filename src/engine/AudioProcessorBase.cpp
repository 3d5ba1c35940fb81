/*
 * Gives the virtual functions of juce::AudioProcessor neutral bodies, so a node overrides just
 * what it uses and loses nothing by not calling these versions; processBlock has no body here, so
 * each concrete node must supply one.
 */
#include "engine/AudioProcessorBase.h"

namespace velmora::Lirado
{
AudioProcessorBase::AudioProcessorBase()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

// Passing no BusesProperties is what leaves the bus layout to the framework.
AudioProcessorBase::AudioProcessorBase (FrameworkDefaultBuses) : juce::AudioProcessor() {}

AudioProcessorBase::~AudioProcessorBase() = default;

const juce::String AudioProcessorBase::getName() const { return {}; }

void AudioProcessorBase::prepareToPlay (double, int) {}

void AudioProcessorBase::releaseResources() {}

double AudioProcessorBase::getTailLengthSeconds() const { return 0.0; }

bool AudioProcessorBase::acceptsMidi() const { return false; }

bool AudioProcessorBase::producesMidi() const { return false; }

// Null has to agree with hasEditor returning false; change the two together.
juce::AudioProcessorEditor* AudioProcessorBase::createEditor() { return nullptr; }

bool AudioProcessorBase::hasEditor() const { return false; }

int AudioProcessorBase::getNumPrograms() { return 0; }

int AudioProcessorBase::getCurrentProgram() { return 0; }

void AudioProcessorBase::setCurrentProgram (int) {}

const juce::String AudioProcessorBase::getProgramName (int) { return {}; }

void AudioProcessorBase::changeProgramName (int, const juce::String&) {}

void AudioProcessorBase::getStateInformation (juce::MemoryBlock&) {}

// Neither argument is looked at, so null data or a size of 0 is accepted.
void AudioProcessorBase::setStateInformation (const void*, int) {}
} // namespace velmora::Lirado
