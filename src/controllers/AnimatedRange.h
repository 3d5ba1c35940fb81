#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace velmora::Lirado
{
/** Moves a time range linearly towards a target over a fixed duration, on the message thread.
    Faster processors get shorter animations and a higher first tick rate; each later tick comes
    after as long as the previous one took. Every animation ends exactly at its target, with the
    timer stopped. [message thread] */
class AnimatedRange : private juce::Timer
{
public:
    using Range = juce::Range<double>;

    /** The animation's timing for a processor speed: the first tick rate and the duration. */
    struct Timing
    {
        /** Ticks per second of the first tick. */
        int frameRate = 20;
        /** Seconds from start to target. */
        double duration = 0.5;
    };

    /** The shortest animation, for processors so fast that the speed rule gives less or nothing. */
    static constexpr double minimumDuration = 0.1;

    /** The timing for processor speeds in MHz measured once for the rate and once for the
        duration: 20 + 5 (M - 1500) / 1500 ticks per second (truncated), and
        0.5 - 0.2 (M - 1500) / 1500 seconds, never below minimumDuration. [any thread] */
    static Timing getTimingForSpeed (int speedForRateMHz, int speedForDurationMHz) noexcept;

    /** Timing from the processor's speed, the clock the system's. */
    AnimatedRange();

    /** Timing and clock given (for tests). */
    AnimatedRange (Timing timing, std::function<juce::Time()> clock);

    ~AnimatedRange() override;

    /** Called with the current range on every tick. */
    std::function<void (Range)> onChange;

    /** Animates from `from` to `target` (its end raised to its start). A `from` equal to the target
        moves nothing and stops a running animation at the target. */
    void animate (Range from, Range target);

    /** One tick: the range at the clock's present time, handed to onChange; at or past the end the
        target, and the animation stops. Called by the timer. */
    void advance();

    /** The range shown now. */
    Range getCurrent() const noexcept { return current; }
    /** The range the running (or last) animation ends at. */
    Range getTarget() const noexcept { return target; }
    /** The timing in use. */
    Timing getTiming() const noexcept { return timing; }
    /** True while an animation runs. */
    bool isAnimating() const noexcept { return isTimerRunning(); }
    /** The interval until the next tick, in milliseconds (0 when idle). */
    int getTickInterval() const noexcept { return getTimerInterval(); }

private:
    void timerCallback() override { advance(); }

    Timing timing;
    std::function<juce::Time()> clock;
    Range target, from, current;
    juce::Time startTime, endTime, lastTickTime;
};
} // namespace velmora::Lirado
