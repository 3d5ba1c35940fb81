#include "library/BarRangeText.h"

#include <cmath>

namespace velmora::Lirado
{
namespace
{
/** The length of the bar at `index` of `barLines`: to the next line, or for the last bar the length
    of the one before it; 0 s with fewer than two lines. */
juce::RelativeTime getBarLength (const std::vector<Model::Grid::Point>& barLines, int index)
{
    const auto count = static_cast<int> (barLines.size());

    if (count < 2)
        return juce::RelativeTime();

    const auto i = juce::jlimit (0, count - 2, index);
    return barLines[static_cast<size_t> (i + 1)].timestamp - barLines[static_cast<size_t> (i)].timestamp;
}

/** The index of the bar holding `time`: for a start the bar beginning at or before it, for an end
    the bar holding the moment just before it. */
int getIndexOfBarHolding (const Model::Grid& barLines, juce::RelativeTime time, bool isEnd)
{
    const auto& points = barLines.getPoints();
    auto index = barLines.getIndexOfPointBefore (time);

    if (! isEnd && static_cast<size_t> (index + 1) < points.size() && points[static_cast<size_t> (index + 1)].timestamp <= time)
        ++index;

    return index;
}

/** The allowance for one end of the range: an eighth of the bar holding it, at most half the range. */
juce::RelativeTime getAllowance (const Model::Grid& barLines, juce::RelativeTime time, bool isEnd, juce::RelativeTime halfRange)
{
    const auto barLength = getBarLength (barLines.getPoints(), getIndexOfBarHolding (barLines, time, isEnd));
    const auto eighthOfBar = juce::RelativeTime (barLength.inSeconds() / 8.0);
    return juce::jmax (juce::RelativeTime(), juce::jmin (eighthOfBar, halfRange));
}
} // namespace

BarsOfRange findBarsOfRange (const Model::Grid& barLines, juce::Range<juce::RelativeTime> range)
{
    const auto halfRange = juce::RelativeTime (range.getLength().inSeconds() / 2.0);

    // A start on a bar line (or less than 1 ms before it) counts that bar.
    const auto startAllowance = juce::jmax (juce::RelativeTime (0.001), getAllowance (barLines, range.getStart(), false, halfRange));
    const auto endAllowance = getAllowance (barLines, range.getEnd(), true, halfRange);

    BarsOfRange bars;
    bars.first = barLines.getIndexOfPointBefore (range.getStart() + startAllowance);
    bars.last = juce::jmax (bars.first, barLines.getIndexOfPointBefore (range.getEnd() - endAllowance));
    return bars;
}

juce::Range<juce::RelativeTime> readOntoBarLines (const Model::Grid& barLines, juce::Range<juce::RelativeTime> range)
{
    if (barLines.getPoints().empty())
        return range;

    const auto halfRange = juce::RelativeTime (range.getLength().inSeconds() / 2.0);

    const auto onLine = [&barLines, halfRange] (juce::RelativeTime time, bool isEnd)
    {
        const auto line = barLines.getNearestPoint (time).timestamp;
        const auto distance = std::abs ((line - time).inSeconds());
        return distance < getAllowance (barLines, time, isEnd, halfRange).inSeconds() ? line : time;
    };

    const auto start = onLine (range.getStart(), false);
    const auto end = onLine (range.getEnd(), true);
    return end > start ? juce::Range<juce::RelativeTime> (start, end) : range;
}

juce::Range<juce::RelativeTime> getExportedLoop (Model::File& document)
{
    const auto& view = document.viewState;
    const auto loop = view.getLoop();

    if (loop == view.zoomBounds.get())
        return loop;

    return readOntoBarLines (document.grids.getGrid (Model::Grid::Resolution::bar, Model::Grid::TupletMode::straight, 0, 1), loop);
}

juce::String getBarRangeText (Model::File& document)
{
    return getBarRangeText (document, document.viewState.getLoop());
}

juce::String getBarRangeText (Model::File& document, juce::Range<juce::RelativeTime> loop)
{
    using Model::Grid;

    const auto& barGrid = document.grids.getGrid (Grid::Resolution::bar, Grid::TupletMode::straight, 0, 1);
    const int firstBarNumber = document.analysis.beats.firstBarNumber.get();
    const auto bars = findBarsOfRange (barGrid, loop);
    const int firstBar = firstBarNumber + bars.first;
    const int lastBar = firstBarNumber + bars.last;

    if (firstBar == lastBar)
        return "bar " + juce::String (firstBar);

    return "bars " + juce::String (firstBar) + " to " + juce::String (lastBar);
}
} // namespace velmora::Lirado
