#pragma once

#include "controllers/TimeLinePositions.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado
{
/** Maps song time to horizontal positions and back, linearly, for every view that draws along the
    time axis. A view answers two questions (which pixels, which time span); nothing is cached, so a
    change of size or zoom takes effect at the next call. Positions are not clamped to the view.

    Guards: with an empty time span every x is the pixel range's start; with an empty pixel span
    every time is the time range's start. No mapping returns NaN for finite inputs.
    [message thread; no allocation] */
class TimePositionManager : public TimeLinePositions
{
public:
    virtual ~TimePositionManager() override = default;

    /** The horizontal pixel span that the time range fills; views return 0 .. max (0, width). */
    virtual juce::Range<int> getPixelRange() const = 0;

    /** The time span shown. */
    virtual juce::Range<juce::RelativeTime> getTimeRange() const = 0;

    /** x0 + (x1 - x0) (t - t0) / (t1 - t0), in pixels. */
    double getXAtTime (juce::RelativeTime time) const;

    /** The x of `time` rounded to the nearest pixel, halves to the even neighbour. */
    int getRoundedXAtTime (juce::RelativeTime time) const override;

    /** Rounded x of the range's start to rounded x of its end; an end left of the start gives an
        empty range at the start. */
    juce::Range<int> getRoundedXRangeOfTimeRange (juce::Range<juce::RelativeTime> timeRange) const override;

    /** t0 + (t1 - t0) (x - x0) / (x1 - x0). */
    juce::RelativeTime getTimeAtX (double x) const;

    /** The time at the whole pixel `x`. */
    juce::RelativeTime getTimeAtPixel (int x) const override;

    /** The times at the left and right edges of `bounds`. */
    juce::Range<juce::RelativeTime> getTimeRangeOfBounds (juce::Rectangle<int> bounds) const;
};
} // namespace velmora::Lirado
