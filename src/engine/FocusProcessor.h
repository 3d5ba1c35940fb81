#pragma once

#include "engine/AudioProcessorBase.h"
#include "musictheory/Frequency.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace velmora::Lirado
{
class LatencySwitch;

/** What the separation saw in one frequency bin of the last processed block, for the focus display. */
struct FocusPoint
{
    MusicTheory::Frequency frequency;
    float azimuth = 0.0f;   ///< -1 left ... +1 right
    float amplitude = 0.0f; ///< in the scale of the separation's spectra
    bool isInSelection = false;
};

/** Brings a chosen part of the stereo song to the front: the stereo separation keeps what lies inside a
    rectangle of frequency range x stereo position (azimuth, -1 left ... +1 right) and lowers the rest by
    20 dB, or the reverse when inverted. A range whose two frequencies are equal selects everything.

    Reports the separation's latency; the bypassed path delays the dry signal by the same latency, so
    switching the bypass keeps the graph's chains aligned. Blocks up to the prepared size are taken in both
    paths (the latency stays the same for shorter ones). Publishes the per-bin analysis of each processed
    block for the focus display.

    In the main graph the node follows a `LatencySwitch` instead (`setLatencySwitch`): it reports no latency
    to the graph, plays the song undelayed while the focus is off and runs the separation only while it is on
    or fading. Switching it on feeds the separation for its latency plus one analysis window (so that its
    buffers hold only this song, nothing of an earlier run), then crossfades from the undelayed song to the
    separated one; switching it off crossfades back at once. `getAudibleLatencySamples` tells which of the two is heard.

    Nothing escapes processing: a failing block is silenced, and when the analysis is not available the
    display keeps its previous points. */
class FocusProcessor : public AudioProcessorBase
{
public:
    /** Parameters at their defaults (whole band, whole stereo width, not inverted), nothing prepared.
        [message thread] Allocates. */
    FocusProcessor();
    ~FocusProcessor() override;

    /** "Focus". */
    const juce::String getName() const override;

    /** Prepares the separation and the bypass delays for sampleRate and blocks of up to maximumBlockSize
        frames and reports the latency. [never during processing] Allocates. */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;

    /** Separates channels 0 and 1 in place. [audio thread] Does not allocate or wait. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept override;
    /** Delays channels 0 and 1 by the latency. [audio thread] Does not allocate or wait. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept override;

    /** Prepares the separation for sampleRate and maximumBlockSize (it must be unprepared). [message thread] */
    void prepareSeparation (double sampleRate, int maximumBlockSize);

    /** Reports the latency the node will have for sampleRate and maximumBlockSize, before the graph prepares
        it; an unprepared node stays unprepared. [message thread] */
    void updateLatency (double sampleRate, int maximumBlockSize);

    /** Makes the node follow `latencySwitch` (null: always separate, latency reported). Set it before the
        node is prepared; the switch must outlive the node's processing. [message thread] */
    void setLatencySwitch (LatencySwitch* latencySwitch) noexcept;

    /** With a latency switch: separate (true) or pass the song undelayed; taken by the next block.
        [any thread] */
    void setActive (bool shouldBeActive) noexcept;
    /** The last value given to setActive (false at construction). [any thread] */
    [[nodiscard]] bool isActive() const noexcept;

    /** The separation's delay in frames, as prepared (or as updateLatency found). [any thread] */
    [[nodiscard]] int getSeparationLatencySamples() const noexcept;
    /** The delay of what the node outputs now: the separation's latency once a switch-on crossfade is more
        than half done, else 0 (with a latency switch); the separation's latency without one. [any thread] */
    [[nodiscard]] int getAudibleLatencySamples() const noexcept;
    /** Frames fed to the separation after a switch on before the crossfade to its output starts: its latency
        plus one FFT length. [any thread] */
    [[nodiscard]] int getWarmUpFrames() const noexcept;

    /** Called on the audio thread with the new value whenever getAudibleLatencySamples changes. Set it
        before the node runs; it must not allocate or wait. */
    std::function<void (int latencyInFrames)> onAudibleLatencyChanged;

    /** Copies the latest display points into `points` unless the audio thread is writing them right now
        (then returns false at once and leaves `points` as it was). [message thread] */
    bool copyFocusData (std::vector<FocusPoint>& points);

    /** "AzimuthLeft" ("AzimuthRangeLeft", -1 ... 1, default -1). */
    juce::AudioParameterFloat& getFirstSeparationParameter() noexcept { return *azimuthLeft; }
    /** "AzimuthRight" ("AzimuthRangeRight", -1 ... 1, default 1). */
    juce::AudioParameterFloat& getSecondSeparationParameter() noexcept { return *azimuthRight; }
    /** "FreqHigh" ("FrequenceRangeHigh", 0 ... 20000 Hz, default 20000). */
    juce::AudioParameterFloat& getThirdSeparationParameter() noexcept { return *freqHigh; }
    /** "FreqLow" ("FrequenceRangeLow", 0 ... 20000 Hz, default 0). */
    juce::AudioParameterFloat& getFourthSeparationParameter() noexcept { return *freqLow; }
    /** "Invert" ("InvertSelection", default false). */
    juce::AudioParameterBool& getFifthSeparationParameter() noexcept { return *invert; }

    /** The lock the audio thread holds while it writes the display points. [any thread] */
    [[nodiscard]] const juce::CriticalSection& getDisplayLock() const noexcept;

    /** True while the separation is prepared. [any thread] */
    [[nodiscard]] bool isSeparationPrepared() const noexcept;

private:
    class SeparationSettings;

    void updateSelection();
    void separate (juce::AudioBuffer<float>& buffer, int numFrames);
    void processSwitched (juce::AudioBuffer<float>& buffer) noexcept;

    juce::AudioParameterFloat* freqLow = nullptr;
    juce::AudioParameterFloat* freqHigh = nullptr;
    juce::AudioParameterFloat* azimuthLeft = nullptr;
    juce::AudioParameterFloat* azimuthRight = nullptr;
    juce::AudioParameterBool* invert = nullptr;
    std::unique_ptr<SeparationSettings> settings;
    LatencySwitch* latencySwitch = nullptr;
    std::atomic<bool> active { false };
    std::atomic<int> separationLatency { 0 };
    std::atomic<int> audibleLatency { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusProcessor)
};
} // namespace velmora::Lirado
