#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado
{
/** The conversions between song time and the horizontal pixels of a time strip that controllers
    need from a view. The time-line views implement it. [message thread] */
class TimeLinePositions
{
public:
    virtual ~TimeLinePositions() = default;

    /** The time at the whole pixel `x`. */
    virtual juce::RelativeTime getTimeAtPixel (int x) const = 0;

    /** The pixel of `time`, rounded to the nearest whole pixel. */
    virtual int getRoundedXAtTime (juce::RelativeTime time) const = 0;

    /** The rounded pixels that `timeRange` covers (end at least start). */
    virtual juce::Range<int> getRoundedXRangeOfTimeRange (juce::Range<juce::RelativeTime> timeRange) const = 0;
};
} // namespace velmora::Lirado
