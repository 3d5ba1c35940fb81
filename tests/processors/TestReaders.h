#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace processors_test
{
/** An audio-format reader over float samples held in memory, one vector per channel (all of one
    length). It can be told to fail, or to throw, from a given read call on, and counts its reads. */
class MemoryReader : public juce::AudioFormatReader
{
public:
    MemoryReader (std::vector<std::vector<float>> channelsToUse, double sampleRateHz, unsigned int bitDepth = 32)
        : juce::AudioFormatReader (nullptr, "Memory"), channels (std::move (channelsToUse))
    {
        sampleRate = sampleRateHz;
        numChannels = static_cast<unsigned int> (channels.size());
        lengthInSamples = channels.empty() ? 0 : static_cast<juce::int64> (channels.front().size());
        bitsPerSample = bitDepth;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        const int call = numReads++;
        if (throwFromRead >= 0 && call >= throwFromRead)
            throw std::runtime_error ("The memory reader was told to throw.");
        if (failFromRead >= 0 && call >= failFromRead)
            return false;

        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destChannels[c] == nullptr)
                continue;

            auto* dest = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer;
            for (int i = 0; i < numSamples; ++i)
            {
                const auto index = startSampleInFile + i;
                dest[i] = c < static_cast<int> (channels.size()) && index >= 0 && index < lengthInSamples
                              ? channels[static_cast<std::size_t> (c)][static_cast<std::size_t> (index)]
                              : 0.0f;
            }
        }

        return true;
    }

    std::vector<std::vector<float>> channels;
    int failFromRead = -1;  ///< first read call that returns false; -1: none
    int throwFromRead = -1; ///< first read call that throws; -1: none
    std::atomic<int> numReads { 0 };
};
} // namespace processors_test
