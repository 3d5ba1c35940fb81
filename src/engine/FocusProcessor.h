#pragma once

#include "engine/AudioProcessorBase.h"
#include "musictheory/Frequency.h"

#include <memory>
#include <vector>

namespace velmora::Lirado
{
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

    juce::AudioParameterFloat* freqLow = nullptr;
    juce::AudioParameterFloat* freqHigh = nullptr;
    juce::AudioParameterFloat* azimuthLeft = nullptr;
    juce::AudioParameterFloat* azimuthRight = nullptr;
    juce::AudioParameterBool* invert = nullptr;
    std::unique_ptr<SeparationSettings> settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusProcessor)
};
} // namespace velmora::Lirado
