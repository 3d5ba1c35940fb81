#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace lirado::test
{
/** An instance of the gain test plug-in inside the test itself, which turns a normalised gain into the
    plug-in's state and reads the gain out of a state the program took or stored. [message thread] */
class GainFixtureStates
{
public:
    explicit GainFixtureStates (const juce::PluginDescription& description)
    {
        formats.addDefaultFormats();
        juce::String error;
        instance = formats.createPluginInstance (description, 44100.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        defaultGain = gainOfInstance();
    }

    /** The plug-in's state with its gain at `normalisedGain`. */
    juce::MemoryBlock withGain (float normalisedGain)
    {
        juce::MemoryBlock block;

        if (instance != nullptr)
        {
            instance->getParameters()[0]->setValue (normalisedGain);
            instance->getStateInformation (block);
        }

        return block;
    }

    /** The normalised gain that `block` holds; -1 for an empty block (the state was never taken). */
    float gainOf (const juce::MemoryBlock& block)
    {
        if (instance == nullptr || block.isEmpty())
            return -1.0f;

        instance->setStateInformation (block.getData(), (int) block.getSize());
        return gainOfInstance();
    }

    /** The gain of a fresh instance. */
    float defaultGain = -1.0f;

private:
    float gainOfInstance() const { return instance != nullptr ? instance->getParameters()[0]->getValue() : -1.0f; }

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace lirado::test
