/*
 * Converts between times and x positions by linear interpolation between the current pixel range
 * and time range. Both ranges are read on each call, so nothing here goes stale after a zoom or
 * scroll.
 */
#include "features/mainview/TimePositionManager.h"

namespace velmora::Lirado
{
// With pixels 100 to 500 showing 10 to 30 s, 15 s lies at 200. Times outside the range
// extrapolate, and an empty time range gives the left edge instead of dividing by zero.
double TimePositionManager::getXAtTime (juce::RelativeTime time) const
{
    const auto pixels = getPixelRange();
    const auto times = getTimeRange();
    const auto x0 = static_cast<double> (pixels.getStart());
    const auto x1 = static_cast<double> (pixels.getEnd());
    const auto t0 = times.getStart().inSeconds();
    const auto t1 = times.getEnd().inSeconds();

    if (t1 == t0)
        return x0;

    return x0 + (x1 - x0) * (time.inSeconds() - t0) / (t1 - t0);
}

int TimePositionManager::getRoundedXAtTime (juce::RelativeTime time) const
{
    return juce::roundToInt (getXAtTime (time));
}

juce::Range<int> TimePositionManager::getRoundedXRangeOfTimeRange (juce::Range<juce::RelativeTime> timeRange) const
{
    // Each edge is rounded by itself, so adjoining ranges meet without a gap.
    const auto start = getRoundedXAtTime (timeRange.getStart());
    return { start, juce::jmax (start, getRoundedXAtTime (timeRange.getEnd())) };
}

juce::RelativeTime TimePositionManager::getTimeAtX (double x) const
{
    const auto pixels = getPixelRange();
    const auto times = getTimeRange();
    const auto x0 = static_cast<double> (pixels.getStart());
    const auto x1 = static_cast<double> (pixels.getEnd());
    const auto t0 = times.getStart().inSeconds();
    const auto t1 = times.getEnd().inSeconds();

    // An empty pixel range, as before layout, gives the start time.
    if (x1 == x0)
        return juce::RelativeTime (t0);

    return juce::RelativeTime (t0 + (t1 - t0) * (x - x0) / (x1 - x0));
}

juce::RelativeTime TimePositionManager::getTimeAtPixel (int x) const
{
    return getTimeAtX (static_cast<double> (x));
}

juce::Range<juce::RelativeTime> TimePositionManager::getTimeRangeOfBounds (juce::Rectangle<int> bounds) const
{
    // The right edge is exclusive, so neighbouring bounds share one time.
    return { getTimeAtPixel (bounds.getX()), getTimeAtPixel (bounds.getX() + bounds.getWidth()) };
}
} // namespace velmora::Lirado
