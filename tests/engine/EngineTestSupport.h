#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

namespace velmora::Lirado::test
{
constexpr double testSampleRate = 44100.0;

/** A play head whose position the test sets: song time in seconds and in frames, and the playing flag.
    `hasPosition` false makes it report no position at all. */
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSeconds (timeInSeconds);
        info.setTimeInSamples (timeInSamples);
        return info;
    }

    /** Song time t seconds, and the truncated frame at sampleRate. */
    void setTime (double seconds, double sampleRate = testSampleRate)
    {
        timeInSeconds = seconds;
        timeInSamples = static_cast<std::int64_t> (seconds * sampleRate);
    }

    /** Song frame `frame` at sampleRate (and the matching seconds). */
    void setFrame (std::int64_t frame, double sampleRate = testSampleRate)
    {
        timeInSamples = frame;
        timeInSeconds = static_cast<double> (frame) / sampleRate;
    }

    bool hasPosition = true;
    bool playing = true;
    double timeInSeconds = 0.0;
    std::int64_t timeInSamples = 0;
};

/** One MIDI event of a buffer, for comparisons. */
struct MidiEventAt
{
    int frame = 0;
    juce::MidiMessage message;
};

/** The events of `buffer` in buffer order. */
inline std::vector<MidiEventAt> collectEvents (const juce::MidiBuffer& buffer)
{
    std::vector<MidiEventAt> events;

    for (const auto metadata : buffer)
        events.push_back ({ metadata.samplePosition, metadata.getMessage() });

    return events;
}

/** A stereo block of `numFrames` frames with every sample `value`. */
inline juce::AudioBuffer<float> makeConstantBlock (int numFrames, float value, int numChannels = 2)
{
    juce::AudioBuffer<float> block (numChannels, numFrames);

    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::fill (block.getWritePointer (channel), value, numFrames);

    return block;
}
} // namespace velmora::Lirado::test
