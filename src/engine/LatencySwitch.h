#pragma once

#include <atomic>
#include <cstdint>

namespace velmora::Lirado
{
/** When the main graph's chains play through the focus's delay, as a gain over output frames.

    The graph counts its output frames (`beginBlock` before each block); the focus node switches the delay
    on or off at a frame of its choice, and every node that follows the switch (the focus itself for the
    song, the alignment delays of the other chains) reads the same gain of the delayed path for every
    frame: 0 (undelayed) or 1 (delayed), with a raised-cosine crossfade of `fadeFrames` frames between.
    A switch that arrives during a crossfade continues from the gain reached, so the gain never jumps.

    The schedule is one atomic word, so a reader never sees half of a switch. Nothing allocates or waits.
    [audio thread] for every call but the constructor and `reset`. */
class LatencySwitch
{
public:
    /** Length of the crossfade between the undelayed and the delayed path, in output frames. */
    static constexpr int fadeFrames = 1024;

    /** Undelayed, frame 0. [before the graph runs] */
    void reset() noexcept;

    /** Sets the first output frame of the block about to be processed. [audio thread, before the nodes] */
    void beginBlock (std::int64_t firstFrame) noexcept { blockStart.store (firstFrame, std::memory_order_relaxed); }
    /** The first output frame of the block being processed. */
    [[nodiscard]] std::int64_t getBlockStart() const noexcept { return blockStart.load (std::memory_order_relaxed); }

    /** Heads for the delayed path (true) or the undelayed one, fading from frame `fromFrame` on; before
        that frame the gain keeps its earlier course. A switch towards the side already headed for does
        nothing and returns false. */
    bool switchTo (bool delayed, std::int64_t fromFrame) noexcept;

    /** The side headed for (the delayed path: true). */
    [[nodiscard]] bool isHeadingForDelayed() const noexcept;

    /** Gain of the delayed path at `frame`, 0 ... 1 (the undelayed path gets 1 minus it). */
    [[nodiscard]] float getDelayedGain (std::int64_t frame) const noexcept;

    /** The frame from which the gain stays where it is headed (the crossfade's end). */
    [[nodiscard]] std::int64_t getSettledFrame() const noexcept;

private:
    struct Schedule
    {
        std::int64_t fadeStart = 0;
        bool towardsDelayed = false;
    };

    [[nodiscard]] Schedule load() const noexcept;
    [[nodiscard]] static float gainOf (Schedule schedule, std::int64_t frame) noexcept;

    // fadeStart x 2 + towardsDelayed: both halves of a switch change together.
    std::atomic<std::int64_t> packed { 0 };
    std::atomic<std::int64_t> blockStart { 0 };
};
} // namespace velmora::Lirado
