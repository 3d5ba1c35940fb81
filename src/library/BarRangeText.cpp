#include "library/BarRangeText.h"

namespace velmora::Lirado
{
juce::String getBarRangeText (Model::File& document)
{
    return getBarRangeText (document, document.viewState.zoomBounds.get());
}

juce::String getBarRangeText (Model::File& document, juce::Range<juce::RelativeTime> loop)
{
    using Model::Grid;

    const auto& barGrid = document.grids.getGrid (Grid::Resolution::bar, Grid::TupletMode::straight, 0, 1);
    const int firstBarNumber = document.analysis.beats.firstBarNumber.get();

    // The start is nudged later so that a loop starting on a bar line counts that bar.
    const int firstBar = firstBarNumber + barGrid.getIndexOfPointBefore (loop.getStart() + juce::RelativeTime (0.001));

    // A loop dragged out by hand on a bar strip ends at the time of a whole pixel, often a few
    // milliseconds after the bar line drawn there: such an end still leaves out the bar that begins
    // there. A loop shorter than that keeps the bar it starts in.
    const int lastBar = juce::jmax (firstBar, firstBarNumber + barGrid.getIndexOfPointBefore (loop.getEnd() - juce::RelativeTime (0.006)));

    if (firstBar == lastBar)
        return "bar " + juce::String (firstBar);

    return "bars " + juce::String (firstBar) + " to " + juce::String (lastBar);
}
} // namespace velmora::Lirado
