#include "controllers/AnimatedRange.h"

namespace velmora::Lirado
{
AnimatedRange::Timing AnimatedRange::getTimingForSpeed (int speedForRateMHz, int speedForDurationMHz) noexcept
{
    Timing result;
    result.frameRate = 20 + (5 * (speedForRateMHz - 1500)) / 1500;
    // Above about 5 GHz the speed rule gives no time at all (or a negative one), and an animation
    // would never reach its end; such processors get the shortest animation instead.
    result.duration = juce::jmax (minimumDuration, 0.5 - (speedForDurationMHz - 1500) * 0.2 / 1500.0);
    return result;
}

AnimatedRange::AnimatedRange()
    : AnimatedRange (getTimingForSpeed (juce::SystemStats::getCpuSpeedInMegahertz(), juce::SystemStats::getCpuSpeedInMegahertz()),
                     [] { return juce::Time::getCurrentTime(); })
{
}

AnimatedRange::AnimatedRange (Timing timingToUse, std::function<juce::Time()> clockToUse)
    : timing (timingToUse),
      clock (std::move (clockToUse))
{
    timing.duration = juce::jmax (minimumDuration, timing.duration);
}

AnimatedRange::~AnimatedRange()
{
    stopTimer();
}

void AnimatedRange::animate (Range fromRange, Range targetRange)
{
    target = targetRange.withEnd (juce::jmax (targetRange.getStart(), targetRange.getEnd()));
    from = fromRange;
    current = fromRange;

    if (from.getStart() == target.getStart() && from.getEnd() == target.getEnd())
    {
        current = target;
        stopTimer();
        return;
    }

    startTime = clock();
    endTime = startTime + juce::RelativeTime (timing.duration);
    lastTickTime = startTime;

    if (timing.frameRate > 0)
        startTimer (juce::jmax (1, 1000 / timing.frameRate));
    else
        stopTimer();
}

void AnimatedRange::advance()
{
    const auto now = clock();
    const auto elapsedMs = (int) (now - lastTickTime).inMilliseconds();
    lastTickTime = now;

    const auto t = (now - startTime).inSeconds() / (endTime - startTime).inSeconds();
    const auto finished = t >= 1.0;

    if (finished)
    {
        current = target;
        stopTimer();
    }
    else
    {
        const auto start = from.getStart() + (target.getStart() - from.getStart()) * t;
        const auto end = juce::jmax (start, from.getEnd() + (target.getEnd() - from.getEnd()) * t);
        current = { start, end };
    }

    if (onChange)
        onChange (current);

    // A tick that took no whole millisecond would stop the timer; the next one comes a millisecond on.
    if (! finished)
        startTimer (juce::jmax (1, elapsedMs));
}
} // namespace velmora::Lirado
