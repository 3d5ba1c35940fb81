#pragma once

#include "engine/AudioProcessorBase.h"

#include <atomic>
#include <cstdint>

namespace velmora::Lirado
{
/** Keeps a chain of the main graph silent while the song time lies outside the chain's play bounds.

    The song time of a block starts at the play head's `timeInSamples` (song frames at the processing rate)
    and advances by 1 / stretch factor song frames per output frame (the file player's duration factor: at
    stretch 2 a block of n frames covers n / 2 song frames), so output frame i plays song frame
    t + i / stretch. Bounds become frames by truncating seconds x sample rate, limited to the 64-bit range first (a bound of
    minus the largest double masks nothing before the end). A block wholly outside the bounds is cleared. A
    block that crosses the bounds start fades in over the up to 100 frames just before the bound (0 -> 1) and
    is cleared before them; a block that crosses the bounds end fades out over the up to 100 frames just
    after the bound (1 -> 0) and is cleared after them; the frames inside pass unchanged. Without a play
    head, without a position, before preparation and while start equals end every block is silent.
    No latency. */
class PlayBoundsMasker : public AudioProcessorBase
{
public:
    /** Empty bounds (0 to 0), unprepared. [message thread] */
    PlayBoundsMasker();
    ~PlayBoundsMasker() override;

    /** "PlayBoundsMasker". */
    const juce::String getName() const override;

    /** Stores the sample rate. [graph preparation] */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** Sets the play bounds in song time; read whole by the next block. [message thread] */
    void setBounds (juce::RelativeTime start, juce::RelativeTime end) noexcept;

    /** The file player's stretch factor (duration factor, 1 at construction), set with every change of the
        playback speed; values that are not finite and above 0 are ignored. [any thread] */
    void setStretchFactor (double stretchFactor) noexcept;

    /** Masks the block by the play head's song time. [audio thread] Does not allocate. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept override;

    /** What a block of n frames keeps: frames before `silentBefore` and from `silentFrom` on are cleared,
        [silentBefore, fadeInEnd) ramps 0 -> 1, [fadeOutStart, silentFrom) ramps 1 -> 0, the rest passes.
        `silent` clears the whole block. Offsets lie in 0..n, in the order of their declaration. */
    struct Mask
    {
        bool silent = true;
        int silentBefore = 0;
        int fadeInEnd = 0;
        int fadeOutStart = 0;
        int silentFrom = 0;
    };

    /** Longest fade at a bound, in frames. */
    static constexpr int maximumFadeFrames = 100;

    /** The mask of a block of numFrames output frames starting at song frame blockStartFrame and covering
        numFrames / stretchFactor song frames, for bounds [startFrame, endFrame) (swapped ends count as
        start..start). Output frame i lies outside the bounds when blockStartFrame + i / stretchFactor does.
        [any thread] */
    static Mask computeMask (std::int64_t blockStartFrame, int numFrames, std::int64_t startFrame,
                             std::int64_t endFrame, double stretchFactor = 1.0) noexcept;

    /** seconds x sampleRate truncated towards zero, limited to the int64 range (NaN gives 0). */
    static std::int64_t secondsToFrames (double seconds, double sampleRate) noexcept;

private:
    std::atomic<double> boundsStartSeconds { 0.0 };
    std::atomic<double> boundsEndSeconds { 0.0 };
    std::atomic<double> stretch { 1.0 };
    double sampleRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayBoundsMasker)
};
} // namespace velmora::Lirado
