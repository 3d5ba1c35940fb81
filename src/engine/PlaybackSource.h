#pragma once

#include "engine/ReadAheadSource.h"

#include <array>
#include <cstdint>
#include <memory>

namespace velmora::Lirado
{
/** The song's audio at the processing rate, as the file player reads it: a read-ahead over the working
    copy and, when the file's rate differs from the processing rate, a fourth-order Lagrange interpolator
    with a second-order low-pass (before the interpolation when the rate goes down, after it when it goes
    up, at 0.45 of the lower rate). Equal rates pass the file's samples through unchanged.

    Built and prepared on the message thread, then handed to the audio thread whole (the file player swaps
    a pointer), so that the audio thread takes no lock at a change of song. Positions are frames at the
    processing rate. Reading takes two channels (a mono file gives the same audio in both).

    read, setNextReadPosition and getNextReadPosition run on one thread at a time (the audio thread) and
    neither lock nor allocate. */
class PlaybackSource
{
public:
    /** Takes the read-ahead and starts reading at frame 0. [message thread] */
    explicit PlaybackSource (std::unique_ptr<ReadAheadSource> reader);
    ~PlaybackSource();

    /** Sizes the buffers for reads of up to maxFramesPerRead frames at processingRate (Hz) and resets the
        interpolation. [message thread, never while the audio thread reads] Allocates. */
    void prepare (double processingRate, int maxFramesPerRead);

    /** Writes `numFrames` frames into channels 0 and 1 of `buffer` from `startFrame` on and advances the
        read position. [audio thread] */
    void read (juce::AudioBuffer<float>& buffer, int startFrame, int numFrames) noexcept;

    /** True when a read of `numFrames` frames finds all of its audio (see ReadAheadSource::hasAudioFor).
        [audio thread] */
    [[nodiscard]] bool hasAudioFor (int numFrames) const noexcept;

    /** Continues at `position` (frames at the processing rate). [audio thread] */
    void setNextReadPosition (std::int64_t position) noexcept;
    /** The frame (at the processing rate) that the next read starts with. [audio thread] */
    [[nodiscard]] std::int64_t getNextReadPosition() const noexcept;

    /** Remembers the read position with the interpolation's state. [audio thread] Does not allocate. */
    void markPosition() noexcept;
    /** Continues from the last mark exactly as the reads after it went on: the same frames, and for a file at
        another rate the same interpolation (a jump with setNextReadPosition starts the interpolation
        afresh). Nothing before the first mark after prepare. [audio thread] Does not allocate. */
    void returnToMark() noexcept;

    /** True when the file's rate differs from the processing rate (the audio is interpolated). [any thread] */
    [[nodiscard]] bool isResampling() const noexcept { return resampling; }
    /** File frames per frame at the processing rate (1 without resampling). [any thread] */
    [[nodiscard]] double getFileFramesPerFrame() const noexcept { return ratio; }

    /** The read-ahead under the interpolation. */
    [[nodiscard]] ReadAheadSource& getReader() noexcept { return *reader; }

private:
    /** Fourth-order Lagrange interpolation over a stream: each output sample is the polynomial through five
        consecutive input samples, taken between the second and the fourth of them (2.5 input samples of
        delay). Its state is a plain value, so that a mark can keep it. */
    struct Interpolator
    {
        void reset() noexcept;
        /** Writes numOutput samples, stepping `ratio` input samples per output sample; returns the input
            samples taken (at most numOutput × ratio + 1). */
        int process (double ratio, const float* input, float* output, int numOutput) noexcept;

        std::array<float, 5> history {}; // the last five input samples taken, oldest first
        double position = 1.0;           // of the next output after history[1] + 0.5, in input samples
    };

    /** Direct-form second-order section. */
    struct LowPass
    {
        void setCutoff (double cutoffHz, double rateHz) noexcept;
        void reset() noexcept { z1 = z2 = 0.0; }
        void process (float* samples, int numFrames) noexcept;

        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, z1 = 0.0, z2 = 0.0;
    };

    void resetInterpolation() noexcept;
    void readResampled (juce::AudioBuffer<float>& buffer, int startFrame, int numFrames) noexcept;

    std::unique_ptr<ReadAheadSource> reader;
    double fileRate = 0.0;
    double ratio = 1.0; // file frames per processed frame
    bool resampling = false;
    std::array<Interpolator, 2> interpolators;
    std::array<LowPass, 2> filters;
    juce::AudioBuffer<float> pending; // file frames read and not yet consumed, from frame 0
    int pendingFrames = 0;
    int maxOutputPerStep = 0;

    /** What markPosition kept. */
    struct Mark
    {
        bool valid = false;
        std::int64_t filePosition = 0;
        std::array<Interpolator, 2> interpolators;
        std::array<LowPass, 2> filters;
        juce::AudioBuffer<float> pending;
        int pendingFrames = 0;
    };

    Mark mark;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaybackSource)
};
} // namespace velmora::Lirado
