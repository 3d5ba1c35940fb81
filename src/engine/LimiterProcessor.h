#pragma once

#include "engine/AudioProcessorBase.h"

class CDynamicsIf;

namespace velmora::Lirado
{
/** The last node of the engine's main graph: a stereo look-ahead limiter that keeps the sum of all chains
    below full scale.

    Uses the dynamics library (`CDynamicsIf`) in limiter mode with both channels linked: look-ahead 0.01 s,
    attack 0.005 s, release 0.4 s, threshold -0.5 dB, then -3 dB of gain, so a full-scale signal comes out
    about 3.5 dB below full scale. Latency: the look-ahead, (int) (0.01 x sample rate) frames (441 at
    44100 Hz); it is not reported to the graph. Until prepared, after a failed preparation, and for any
    block that does not have exactly two channels, blocks pass unchanged. */
class LimiterProcessor : public AudioProcessorBase
{
public:
    /** Unprepared. [message thread] */
    LimiterProcessor();
    ~LimiterProcessor() override;

    /** "Limiter". */
    const juce::String getName() const override;

    /** Creates the dynamics instance for sampleRate and sets its mode and parameters; replaces the instance
        of an earlier preparation. When the instance cannot be made the processor stays unprepared (blocks
        pass unchanged) and the failure is logged. [graph preparation] Allocates. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** Destroys the dynamics instance. [graph preparation] */
    void releaseResources() override;

    /** Limits a two-channel block in place; other blocks pass unchanged. [audio thread] Does not allocate. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept override;

    /** The look-ahead at sampleRate, in frames: (int) (0.01 x sampleRate). [any thread] */
    [[nodiscard]] static int getLookAheadFrames (double sampleRate) noexcept;

    /** True while a dynamics instance exists. [any thread that does not race preparation] */
    bool isPrepared() const noexcept { return dynamics != nullptr; }

private:
    void destroyDynamics() noexcept;

    CDynamicsIf* dynamics = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterProcessor)
};
} // namespace velmora::Lirado
