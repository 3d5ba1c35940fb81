#pragma once

#include "engine/AudioProcessorBase.h"

#include <array>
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

    /** Where the audio reaching this masker lies against the play head. By default the play head reports
        the song time of the block's first frame. In the engine's graph the file player renders before the
        other nodes, so while playing its time is that of the block's end (`playHeadAtBlockEnd`), and `latencyInFrames`
        output frames of delay (the focus) may lie between the file player and this masker: the masker then
        masks by the song time of the audio it receives, kept from the play head's times of the blocks that
        long ago (up to `maximumLatencyBlocks` blocks back; without that history the block is silent).
        Set it before the graph runs. [message thread] */
    void setAudioLag (int latencyInFrames, bool playHeadAtBlockEnd) noexcept;

    /** Blocks of play head history kept for setAudioLag. */
    static constexpr int maximumLatencyBlocks = 512;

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
    /** The song frame (fractional) of a block's first output frame, with the stretch factor in force. */
    struct BlockStart
    {
        std::int64_t outputFrame = 0;
        double songFrame = 0.0;
        double stretchFactor = 1.0;
    };

    /** The song frame of the first audio frame of a block of numFrames, whose play head says
        headSongFrame; false when the history does not reach back far enough. [audio thread] */
    bool findBlockStart (double headSongFrame, bool isPlaying, int numFrames, double stretchFactor, double& songFrame) noexcept;

    std::atomic<int> latencyFrames { 0 };
    std::atomic<bool> headAtBlockEnd { false };
    std::array<BlockStart, maximumLatencyBlocks> history {}; // audio thread: a ring of past blocks
    std::size_t historyCount = 0;
    std::size_t historyNext = 0;
    std::int64_t outputFramesDone = 0;

    std::atomic<double> boundsStartSeconds { 0.0 };
    std::atomic<double> boundsEndSeconds { 0.0 };
    std::atomic<double> stretch { 1.0 };
    double sampleRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayBoundsMasker)
};
} // namespace velmora::Lirado
