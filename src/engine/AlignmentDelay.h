#pragma once

#include "engine/AudioProcessorBase.h"

#include <atomic>

namespace velmora::Lirado
{
class LatencySwitch;

/** Keeps a chain of the main graph (metronome, notes, chords) in time with the song while the song plays
    through the focus's delay: a stereo delay line of the focus's latency whose output is crossfaded with
    the undelayed input by the gain the shared `LatencySwitch` gives for each output frame.

    The delay applies only while the play head plays: a note played by hand while the song is stopped
    sounds at once. On the start of playback the node takes the delayed path at once (the chains are silent
    until the sequences start); after the play head stops it keeps the delay until the delayed audio has
    left the line, then returns to the undelayed input over `stopFadeFrames` frames.

    Latency: none is reported; the delay, when taken, is `setDelay`'s. */
class AlignmentDelay : public AudioProcessorBase
{
public:
    /** No switch, no delay. [message thread] */
    AlignmentDelay();
    ~AlignmentDelay() override;

    /** "AlignmentDelay". */
    const juce::String getName() const override;

    /** The switch to follow (null: pass undelayed) and the delay taken, in frames (0 or more). Set them
        before the node is prepared. [message thread] */
    void setLatencySwitch (LatencySwitch* latencySwitch, int delayInFrames) noexcept;

    /** Clears the delay line, sized for the delay and blocks of up to maximumExpectedSamplesPerBlock.
        [graph preparation] Allocates. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    /** Delays and crossfades channels 0 and 1 in place. [audio thread] Does not allocate or wait. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept override;

    /** Length of the return to the undelayed input after playback stopped, in frames. */
    static constexpr int stopFadeFrames = 64;

private:
    [[nodiscard]] bool isPlayHeadPlaying() const noexcept;

    LatencySwitch* latencySwitch = nullptr;
    int delayFrames = 0;
    juce::AudioBuffer<float> line; // audio thread: the ring of the last inputs
    int writeIndex = 0;
    float playGain = 0.0f;          // audio thread: 1 while the chain follows the switch
    std::int64_t framesSinceStop = 0; // audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlignmentDelay)
};
} // namespace velmora::Lirado
