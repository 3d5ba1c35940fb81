#pragma once

#include "engine/AudioProcessorBase.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace velmora::Lirado
{
/** The engine's small built-in instrument: a `juce::Synthesiser` with four voices of a soft-clipped sine,
    tuned to the song's tuning reference, with a five-stage linear envelope (attack 0.01 s, decay 0.05 s to
    a sustain of 0.7, release 0.1 s). A released note ends by a tail-off that multiplies the voice by 0.99
    per frame and stops it once that factor reaches 0.005 (528 frames, about 12 ms at 44100 Hz).

    Level: a note of velocity v peaks at 0.15 x v x atan (drive) / 1.57, never above 0.15 x v x 1.0005 (the
    clipper's limit atan (inf) / 1.57). Voices add into the block on every channel. No latency.
    Only notes on MIDI channels whose bit is set in the channel mask start a voice. */
class Synth : public AudioProcessorBase
{
public:
    /** The five-stage linear envelope of a voice: 0 idle, 1 attack, 2 decay, 3 sustain, 4 release. Each stage
        moves the value by (its target - the previous stage's target) x its rate per sample and, once its
        progress (rate per sample) passes 1, snaps to its target and goes on to the next stage. Sustain holds
        the value; note off only changes the stage, so the release continues the progress of the stage it
        interrupts. [audio thread] */
    class Envelope
    {
    public:
        /** Sample rate 1, levels {0, 1, 1, 1, 0}, attack, decay and release instant, idle at 0. */
        Envelope() noexcept;

        /** Sets the sample rate (Hz) and makes attack, decay and release instant. */
        void setSampleRate (double sampleRateHz) noexcept;
        /** Attack time in seconds at the current sample rate. */
        void setAttack (double timeInSeconds) noexcept;
        /** Decay time in seconds at the current sample rate. */
        void setDecay (double timeInSeconds) noexcept;
        /** Release time in seconds at the current sample rate. */
        void setRelease (double timeInSeconds) noexcept;
        /** Level of the decay target and of the sustain (linear). */
        void setSustain (float level) noexcept;

        /** Back to idle at value 0 with no progress. */
        void reset() noexcept;
        /** Enters the attack; progress and value continue. */
        void noteOn() noexcept;
        /** Enters the release; progress and value continue. */
        void noteOff() noexcept;

        /** Advances one sample and returns the value. */
        float getNextSample() noexcept;

        /** The stage (0 idle .. 4 release). */
        int getStage() const noexcept { return stage; }
        /** The value of the last sample. */
        float getValue() const noexcept { return value; }
        /** The per-sample rate of a stage (0..4). */
        float getRate (int stageIndex) const noexcept { return rates[static_cast<std::size_t> (stageIndex)]; }

    private:
        float sampleRate = 1.0f;
        std::array<float, 5> levels { 0.0f, 1.0f, 1.0f, 1.0f, 0.0f };
        std::array<float, 5> rates {};
        float progress = 0.0f;
        int stage = 0;
        float value = 0.0f;
    };

    /** The one sound of the synthesiser: every note, on the channels enabled in the owner's mask. */
    class Sound : public juce::SynthesiserSound
    {
    public:
        /** A sound asking `owner` for its channel mask. */
        explicit Sound (const Synth& owner) noexcept;

        /** True. */
        bool appliesToNote (int midiNoteNumber) noexcept override;
        /** True when the owner's mask enables midiChannel (1..16). [audio thread] */
        bool appliesToChannel (int midiChannel) noexcept override;

    private:
        const Synth& synth;
    };

    /** One voice: a sine driven into an arctangent clipper, shaped by the envelope. */
    class Voice : public juce::SynthesiserVoice
    {
    public:
        /** A voice reading tuning and harmonics from `owner`, or 440 Hz and 0.5 when owner is null. */
        explicit Voice (const Synth* owner) noexcept;

        /** True only for the synthesiser's Sound. */
        bool canPlaySound (juce::SynthesiserSound* sound) noexcept override;

        /** Starts the note: envelope from zero, phase 0, level = velocity x 0.15, frequency = tuning x
            2^((note - 69) / 12). [audio thread] */
        void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound,
                        int currentPitchWheelPosition) noexcept override;

        /** Releases the envelope; with tail-off the voice fades out and ends within 528 frames, without it
            the voice is silent from the next frame. [audio thread] */
        void stopNote (float velocity, bool allowTailOff) noexcept override;

        /** Ignored. */
        void pitchWheelMoved (int newPitchWheelValue) noexcept override;
        /** Ignored. */
        void controllerMoved (int controllerNumber, int newControllerValue) noexcept override;

        /** Adds the voice into every channel of numSamples frames from startSample. [audio thread] Does not
            allocate. */
        void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) noexcept override;

        using juce::SynthesiserVoice::renderNextBlock;

        /** The clipper's drive for a tone of frequencyHz: 0 for frequencies of 0 and below, else
            harmonics x (1 - sqrt (clamp ((f - 50) / 1950, 0, 0.9))) x 20. */
        static double computeDrive (double frequencyHz, double harmonics) noexcept;

        /** Frequency of the sounding note in Hz. */
        double getFrequency() const noexcept { return frequency; }
        /** Phase advance per sample in radians; 0 while silent. */
        double getPhaseIncrement() const noexcept { return phaseIncrement; }
        /** The envelope. */
        const Envelope& getEnvelope() const noexcept { return envelope; }

    private:
        const Synth* synth;
        double phase = 0.0;
        double level = 0.0;
        double tailOff = 0.0;
        double frequency = 0.0;
        double phaseIncrement = 0.0;
        Envelope envelope;
    };

    /** Four voices, tuning 440 Hz, harmonics 0.5, all sixteen channels. [message thread] Allocates. */
    Synth();
    ~Synth() override;

    /** "Synth". */
    const juce::String getName() const override;
    /** True. */
    bool acceptsMidi() const override;

    /** Sets the synthesiser's sample rate. [graph preparation] */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** Plays the block's MIDI and adds the voices into the block; leaves the block as it is until prepared.
        [audio thread] Does not allocate. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept override;

    /** Replaces the channel mask: bit k enables MIDI channel k + 1 (bits above 15 are ignored). Notes already
        sounding go on. [message thread; read by the audio thread] */
    void setMidiChannelMask (const juce::BigInteger& mask) noexcept;

    /** True when the mask enables midiChannel (1..16). [any thread] */
    bool isMidiChannelEnabled (int midiChannel) const noexcept;

    /** "TuningFreq" ("TuningFrequency"): the frequency of A4 in Hz, 400 to 500, default 440; read at each
        note start. */
    juce::AudioParameterFloat& getTuningParameter() noexcept { return *tuning; }
    /** "Harmonics": how hard the sine drives the clipper, 0.1 to 1, default 0.5; read once per block. */
    juce::AudioParameterFloat& getHarmonicsParameter() noexcept { return *harmonics; }

    /** Tuning in Hz. [any thread] */
    float getTuningFrequency() const noexcept { return tuning->get(); }
    /** Harmonics value. [any thread] */
    float getHarmonics() const noexcept { return harmonics->get(); }

    /** Number of voices. */
    static constexpr int numVoices = 4;

private:
    juce::Synthesiser synthesiser;
    juce::AudioParameterFloat* tuning = nullptr;
    juce::AudioParameterFloat* harmonics = nullptr;
    std::atomic<std::uint32_t> channelMask { 0xffffu };
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Synth)
};
} // namespace velmora::Lirado
