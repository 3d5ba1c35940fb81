#pragma once

#include "model/File.h"

namespace velmora::Lirado
{
/** The bars that the loop (the view state's `zoomBounds`) covers, as the export file names and the
    loop lead sheets show them: "bar 7" when the loop starts and ends in one bar, otherwise
    "bars 5 to 8". The first bar is the one holding the loop start (a start less than 1 ms before a
    bar line counts the bar that begins there); the last is the one holding the loop end, where an end
    on a bar line or less than 6 ms after it does not count the bar that begins there (never before the
    first). Bars are numbered from the beats' `firstBarNumber`; without bar lines both numbers
    are `firstBarNumber`. Reads the document's cached bar grid. [message thread; allocates] */
juce::String getBarRangeText (Model::File& document);

/** The same for any `range` of the song (the engine's loop bounds, for the audio loop that plays
    them). [message thread; allocates] */
juce::String getBarRangeText (Model::File& document, juce::Range<juce::RelativeTime> range);
} // namespace velmora::Lirado
