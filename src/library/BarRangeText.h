#pragma once

#include "model/File.h"

namespace velmora::Lirado
{
/** The indices (into a bar grid) of the first and last bar that a range of the song covers. */
struct BarsOfRange
{
    int first = 0;
    int last = 0;
};

/** The bars that `range` covers on the grid `barLines` (bar lines, ascending), as every name of a
    range by its bars counts them. A range drawn by hand lands a pixel or two beside the bar lines
    aimed at, whatever the zoom, so the range is read an eighth of a bar inside at either end: the
    first bar is the one holding the start plus an eighth of the bar there, the last the one holding
    the end less an eighth of its bar, neither allowance more than half the range (the start's never
    less than 1 ms), and the last never before the first. A range starting or ending on a bar line
    counts from that bar and leaves out the bar beginning at its end; a range inside one bar is that
    bar. Times before the first bar line count as the first bar; an empty grid gives 0 and 0.
    [any thread; no allocation] */
BarsOfRange findBarsOfRange (const Model::Grid& barLines, juce::Range<juce::RelativeTime> range);

/** `range` with each end that lies less than findBarsOfRange's allowance (an eighth of the bar there,
    at most half the range) from a bar line of `barLines` moved onto that line: the bars a name of
    the range counts, as a range of time. An end farther from every bar line stays where it is.
    [any thread; no allocation] */
juce::Range<juce::RelativeTime> readOntoBarLines (const Model::Grid& barLines, juce::Range<juce::RelativeTime> range);

/** The range that the exports of the loop cover (lead sheet, MIDI): the loop (ViewState::getLoop).
    A loop drawn by hand lands a little beside the bar lines it was drawn between, so its ends are
    read onto them (readOntoBarLines, on the document's cached bar grid); the view, moved by keys
    along the grid, is taken as it is. [message thread] */
juce::Range<juce::RelativeTime> getExportedLoop (Model::File& document);

/** The bars that the loop (ViewState::getLoop: a drawn loop, else `zoomBounds`) covers, as the
    export file names and the loop lead sheets show them: "bar 7" when the loop lies in one bar,
    otherwise "bars 5 to 8", the bars counted by findBarsOfRange and numbered from the beats'
    `firstBarNumber`; without bar lines both numbers are `firstBarNumber`. Reads the document's
    cached bar grid. [message thread; allocates] */
juce::String getBarRangeText (Model::File& document);

/** The same for any `range` of the song (the engine's loop bounds, for the audio loop that plays
    them). [message thread; allocates] */
juce::String getBarRangeText (Model::File& document, juce::Range<juce::RelativeTime> range);
} // namespace velmora::Lirado
