#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace velmora::Lirado
{
/** The song time of the blocks rendered lately, written by the audio thread and read by any other without
    locks: each slot carries the number of its entry, odd while being written, so a reader that races the
    writer sees the change and tries the slot again or gives up.

    Output frames count from the first block rendered since the last `clear`. Each block also carries the
    millisecond counter (juce::Time::getMillisecondCounterHiRes's clock, or a stand-in for it) of the moment
    the device asked for it: with the device's latency that tells which output frame is heard at any moment,
    and the song time of that frame follows from the blocks.

    Each block also carries the seeks the file player had taken when it rendered it. A frame rendered before
    the newest block's seek was played from where playback was before it was sent elsewhere: it tells
    nothing of where playback now is, and its song time counts as the start of the first block of that
    seek, just as a frame rendered while stopped counts as the start of playback. */
class PositionHistory
{
public:
    struct Entry
    {
        std::int64_t endFrame = 0;    // output frames rendered after the block
        double endSeconds = 0.0;      // the file player's position after the block
        double secondsPerFrame = 0.0; // song seconds per output frame in the block (0: not playing)
        int numFrames = 0;
        double askedAtMs = 0.0;       // the millisecond counter when the device asked for the block
        std::uint64_t seeks = 0;      // the seeks the file player had taken when it rendered the block
    };

    /** How far past the end of the newest block the heard position is carried forward, in ms: when the
        device stops asking for blocks the position stops that much later instead of running on. */
    static constexpr double longestCarryMs = 100.0;

    /** Forgets everything. [not while the audio thread writes] */
    void clear() noexcept;

    /** [audio thread] */
    void push (const Entry& entry) noexcept;

    /** The song time at output frame `latencyInFrames` before the middle of the last block. [any thread] */
    [[nodiscard]] std::optional<double> lookUp (int latencyInFrames) const noexcept;

    /** The song time heard at `millisecondCounter`: the frame the device plays then is the newest block's
        first frame moved on by the time since the device asked for that block, less `latencyInFrames`
        (the device's output latency and the graph's own delay). A frame of an earlier block takes that
        block's song time; a frame past the newest block is carried forward at the newest block's speed,
        at most the newest block's length plus `longestCarryMs`. A moment before the newest block was
        asked for counts as that moment. Empty before the first block. [any thread] */
    [[nodiscard]] std::optional<double> lookUpAt (double millisecondCounter, double sampleRate, int latencyInFrames) const noexcept;

    /** The song time at output frame `frame` (fractions of a frame allowed), from the oldest kept block on;
        past the newest block, carried forward at its speed. Empty before the first block. [any thread] */
    [[nodiscard]] std::optional<double> songSecondsAtFrame (double frame) const noexcept;

    /** The seeks of the newest block. Empty before the first block. [any thread] */
    [[nodiscard]] std::optional<std::uint64_t> getNewestSeeks() const noexcept;

private:
    struct Slot
    {
        std::atomic<std::uint64_t> sequence { 0 };
        std::atomic<std::int64_t> endFrame { 0 };
        std::atomic<double> endSeconds { 0.0 };
        std::atomic<double> secondsPerFrame { 0.0 };
        std::atomic<int> numFrames { 0 };
        std::atomic<double> askedAtMs { 0.0 };
        std::atomic<std::uint64_t> seeks { 0 };
    };

    bool read (std::uint64_t index, Entry& entry) const noexcept;
    bool readNewest (std::uint64_t& total, Entry& newest) const noexcept;

    // Enough blocks of 16 frames for a second at 96 kHz.
    std::array<Slot, 8192> slots;
    std::atomic<std::uint64_t> count { 0 };
};
} // namespace velmora::Lirado
