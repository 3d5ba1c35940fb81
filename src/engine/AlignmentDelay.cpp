/*
 * Writes each stereo frame into a ring and mixes the frame from delayFrames earlier back in as
 * input + gain * (delayed - input). The gain is the product of playGain, which follows the play
 * head, and the switch's crossfade. setLatencySwitch has to come before prepareToPlay, which sizes
 * the ring from the delay; without a switch or a prepared ring, processBlock leaves the buffer as
 * it is.
 */
#include "engine/AlignmentDelay.h"

#include "engine/LatencySwitch.h"

#include <algorithm>

namespace velmora::Lirado
{
AlignmentDelay::AlignmentDelay() = default;

AlignmentDelay::~AlignmentDelay() = default;

const juce::String AlignmentDelay::getName() const { return "AlignmentDelay"; }

void AlignmentDelay::setLatencySwitch (LatencySwitch* newSwitch, int delayInFrames) noexcept
{
    latencySwitch = newSwitch;
    delayFrames = std::max (0, delayInFrames);
}

void AlignmentDelay::prepareToPlay (double, int maximumExpectedSamplesPerBlock)
{
    line.setSize (2, delayFrames + std::max (1, maximumExpectedSamplesPerBlock));
    line.clear();
    writeIndex = 0;
    // At 0, a node that has not yet seen playback passes its input undelayed.
    playGain = 0.0f;
    framesSinceStop = 0;
}

void AlignmentDelay::releaseResources() { line.setSize (0, 0); }

bool AlignmentDelay::isPlayHeadPlaying() const noexcept
{
    // A missing play head or position counts as stopped.
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            return position->getIsPlaying();

    return false;
}

void AlignmentDelay::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) noexcept
{
    const int numFrames = buffer.getNumSamples();
    const int size = line.getNumSamples();

    if (latencySwitch == nullptr || buffer.getNumChannels() < 2 || size <= delayFrames || numFrames > size - delayFrames)
        return;

    const bool playing = isPlayHeadPlaying();
    // Stopped: the delayed path still holds the end of the song for delayFrames frames.
    framesSinceStop = playing ? 0 : framesSinceStop + numFrames;
    const bool follows = playing || framesSinceStop <= delayFrames;

    if (playing)
        playGain = 1.0f;

    const auto first = latencySwitch->getBlockStart();
    const float firstGain = latencySwitch->getDelayedGain (first);
    // Outside a crossfade the switch's gain is the same for the whole block.
    const bool fading = firstGain != latencySwitch->getDelayedGain (first + numFrames - 1)
                     || (firstGain > 0.0f && firstGain < 1.0f);
    const bool quiet = ! follows && playGain == 0.0f;

    for (int i = 0; i < numFrames; ++i)
    {
        // Stepped once per frame, not per channel; reaches exactly 0 after 64 frames, which the
        // test for quiet relies on.
        if (! follows)
            playGain = std::max (0.0f, playGain - 1.0f / stopFadeFrames);

        // Adding size first keeps the index non-negative: size 1512, delay 1000 and writeIndex 100
        // read slot 612.
        const int readIndex = (writeIndex + size - delayFrames) % size;
        const float gain = quiet ? 0.0f : playGain * (fading ? latencySwitch->getDelayedGain (first + i) : firstGain);

        for (int channel = 0; channel < 2; ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);
            auto* ring = line.getWritePointer (channel);
            // Written before the read, so a delay of 0 yields the current input; filled while
            // quiet too, so a restart finds recent input.
            ring[writeIndex] = samples[i];
            const float delayed = ring[readIndex];
            samples[i] += gain * (delayed - samples[i]);
        }

        writeIndex = (writeIndex + 1) % size;
    }
}
} // namespace velmora::Lirado
