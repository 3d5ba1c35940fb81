#pragma once

#include "musictheory/Chord.h"
#include "musictheory/ChordFormat.h"
#include "musictheory/ChordFormatStringRenderer.h"

#include <juce_graphics/juce_graphics.h>

namespace velmora
{
/** The chord-symbol texts of the chord bar, the chord lists and the lead sheets, from the longest to
    none: 0 root and long symbol ("Cm7"), 1 root and short symbol, 2 the root followed by "m" when the
    chord holds a minor third, 3 the root alone, 4 nothing. */
enum ChordTextFormat : int
{
    fullChordText = 0,
    shortChordText = 1,
    rootAndMinorChordText = 2,
    rootChordText = 3,
    noChordText = 4
};

/** The text of `chord` in `format` (any value other than 0, 2, 3 and 4 counts as 1). The minor token of
    formats 0 and 1 reads "m". A chord without root gives the empty text in every format.
    [any thread; allocates] */
juce::String getChordText (const MusicTheory::Chord& chord, int format);

/** The root's name followed by the chord type rendered by `format` and `renderer`; the root alone for
    the no-chord type "N"; empty for a chord without root. [any thread; allocates] */
juce::String renderChordSymbol (const MusicTheory::Chord& chord, const MusicTheory::ChordFormat& format,
                                const MusicTheory::ChordFormatStringRenderer& renderer);

/** The text of the first format from `firstFormat` to `lastFormat` whose width in `font` is at most
    `maxWidthInPixels` (negative counts as 0), or the text of `lastFormat` when none fits.
    [message thread (font measurement); allocates] */
juce::String getChordTextFittingWidth (const MusicTheory::Chord& chord, const juce::Font& font, int firstFormat,
                                       int maxWidthInPixels, int lastFormat);

/** The width in pixels of the widest root name with at most one accidental ("G#", "Bb", ...) in `font`:
    a box at least this wide can show the root of any chord. [message thread] */
int getWidestRootNameWidth (const juce::Font& font);

/** The width in pixels of `getChordText (chord, format)` in `font`. [message thread] */
int getChordTextWidth (const MusicTheory::Chord& chord, const juce::Font& font, int format);
} // namespace velmora
