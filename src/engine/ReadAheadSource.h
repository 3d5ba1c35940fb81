#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace velmora::Lirado
{
/** Reads an audio file ahead on its own background thread into a ring buffer, so the audio thread never
    touches the disk. The read follows a loop: once it reaches the loop end it continues at the loop start,
    so a pass that restarts at the loop start finds its audio already there. Positions wrap at the file's
    end (the source always loops).

    Half the ring reads ahead, the other half keeps the audio just played, so short jumps back (scrubbing)
    need no new read.

    Real-time use: a block whose audio is not read yet (just after a jump elsewhere) is silent and the read
    position does not advance over the missing frames. Offline use (`setWaitForData`): the audio thread
    waits until the audio is there, so the result does not depend on the disk's speed.

    A read that fails (the reader says so, or its file's stream reports an error: a disk gone away) is
    not covered with silence: the reading thread stops reading, flags the failure in an atomic and keeps
    its cause; hasReadFailed tells the audio thread, getReadFailure the others. A source whose read
    failed stays failed (a reader that lost its file does not find it again): the owner makes a new one.

    getNextAudioBlock and setNextReadPosition run on the audio thread without locks or allocation (one
    thread at a time); the other functions on any thread. */
class ReadAheadSource : public juce::PositionableAudioSource
{
public:
    /** The loop to follow, in seconds of the file, written by the owner's audio thread before it moves the
        read position; taken at each jump. */
    struct LoopInSeconds
    {
        std::atomic<double> start { 0.0 };
        std::atomic<double> end { 0.0 };
    };

    /** Takes the reader (1 or 2 channels used) and starts reading at frame 0 into a ring of
        `ringLengthInFrames` frames; `loop` (not owned, may be null: no loop) must outlive this source.
        [message thread] Allocates. */
    ReadAheadSource (std::unique_ptr<juce::AudioFormatReader> reader, int ringLengthInFrames,
                     const LoopInSeconds* loop = nullptr);
    ~ReadAheadSource() override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    /** Continues the read at `position` (file frames). A position the ring holds (up to about half the ring
        behind or read ahead of the read position, along the loop) is served at once; any other starts a new
        read there. */
    void setNextReadPosition (juce::int64 position) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override { return true; }
    void setLooping (bool) override {}

    /** Offline: wait for the audio instead of playing silence. [any thread] */
    void setWaitForData (bool shouldWait) noexcept { waitForData = shouldWait; }

    /** Waits (at most timeoutMs) until `numFrames` frames from the read position are in the ring. */
    bool waitUntilBuffered (int numFrames, int timeoutMs);

    /** True when a read of `numFrames` frames from the read position finds them all: the ring holds them,
        or the source waits for them (offline). [audio thread] Neither waits, locks nor allocates. */
    [[nodiscard]] bool hasAudioFor (int numFrames) const noexcept;

    /** Blocks that found too little audio in real-time use. [any thread] */
    [[nodiscard]] int getUnderrunCount() const noexcept { return underruns.load(); }

    /** What a failed read left to tell: the file read (when the reader reads one) and the system's
        reason. */
    struct ReadFailure
    {
        juce::File file;
        juce::String cause;
    };

    /** True once a read of the file failed; from then on nothing more is read. [any thread] Neither
        waits, locks nor allocates. */
    [[nodiscard]] bool hasReadFailed() const noexcept { return readFailed.load (std::memory_order_acquire); }

    /** The failure behind hasReadFailed; empty while none happened. [any thread but the audio thread:
        locks] Allocates. */
    [[nodiscard]] std::optional<ReadFailure> getReadFailure() const;

    /** The sample rate of the file. */
    [[nodiscard]] double getFileSampleRate() const noexcept { return fileSampleRate; }

private:
    class Reader;

    [[nodiscard]] std::int64_t availableFrames() const noexcept;
    void startGeneration (std::int64_t newBase, std::int64_t newLoopStart, std::int64_t newLoopEnd) noexcept;
    /** Keeps the first failure and raises the flag. [reading thread] */
    void noteReadFailure (ReadFailure described);

    const LoopInSeconds* loopSource;
    std::unique_ptr<Reader> readerThread;
    juce::AudioBuffer<float> ring;
    const int ringLength;
    const std::int64_t totalLength;
    const double fileSampleRate;
    const int numFileChannels;

    // Requests of the audio thread: generation, start frame and loop of the read.
    std::atomic<std::uint32_t> requestGeneration { 0 };
    std::atomic<std::int64_t> requestBase { 0 };
    std::atomic<std::int64_t> requestLoopStart { 0 };
    std::atomic<std::int64_t> requestLoopEnd { 0 };
    // Progress, as (generation << 32) | frames since the generation's start.
    std::atomic<std::uint64_t> produced { 0 };
    std::atomic<std::uint64_t> consumed { 0 };

    std::atomic<bool> waitForData { false };
    std::atomic<bool> readFailed { false };
    mutable std::mutex failureLock; // the reading thread and the message thread only
    std::optional<ReadFailure> failure;
    std::atomic<int> underruns { 0 };
    juce::WaitableEvent dataArrived;

    // Audio thread
    std::uint32_t generation = 0;
    std::int64_t base = 0;
    std::int64_t loopStart = 0;
    std::int64_t loopEnd = 0;
    std::int64_t consumedFrames = 0;

    friend class Reader;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadAheadSource)
};
} // namespace velmora::Lirado
