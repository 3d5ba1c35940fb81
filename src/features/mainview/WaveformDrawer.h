#pragma once

#include "kit/ApplicationContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace velmora::Lirado::Features::MainView
{
/** Draws the song's waveform summary for any time range into any rectangle, as one filled outline
    of peak values: at most one outline point per 2 pixels, never finer than the stored data. The
    summary keeps one range per channel; the outline takes the lowest low and the highest high
    across the channels, scaled by the analysis' waveform gain.

    A width under 2 px, a height of 0, an empty or inverted time range or a missing summary draw
    nothing. The outline's point buffer and path are kept between calls, so building an outline
    allocates only when a view needs more points than before. [message thread] */
class WaveformDrawer
{
public:
    /** One outline point: x and the y of the top and bottom edge, in the graphics' coordinates. */
    struct Point
    {
        float x = 0.0f;
        float top = 0.0f;
        float bottom = 0.0f;
    };

    /** A drawer reading the analysis of `application`'s model. [allocates] */
    explicit WaveformDrawer (velmora::ApplicationContext& application);
    ~WaveformDrawer();

    /** Draws the waveform of `timeRange` stretched over `bounds`, filled with a vertical gradient
        from `topColour` at y 0 to `bottomColour` at y = the height of `bounds`. `oneSided` draws the
        maxima rising from the bottom edge; otherwise the maxima above and the minima below the
        middle line. Does nothing while the analysis has no summary. */
    void draw (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Range<juce::RelativeTime> timeRange,
               juce::Colour bottomColour, juce::Colour topColour, bool oneSided);

    /** Builds the outline that `draw` fills and returns it (empty when there is nothing to draw);
        the path stays valid until the next call. Does not allocate once the buffers are large
        enough. */
    const juce::Path& buildOutline (juce::Rectangle<int> bounds, juce::Range<juce::RelativeTime> timeRange, bool oneSided);

    /** The outline points of the last drawing, left to right. */
    const std::vector<Point>& getPoints() const noexcept;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (WaveformDrawer)
};
} // namespace velmora::Lirado::Features::MainView
