/*
 * Turns a chord into label text at several lengths and measures those texts in a font.
 * getChordText picks the form for a format number, and the two symbol forms share one renderer and
 * differ only in how the chord type is classified. getChordTextFittingWidth steps through the
 * numbers until a text fits.
 */
#include "model/ChordText.h"

#include "musictheory/WikiLongChordFormat.h"
#include "musictheory/WikiLongChordFormatRenderer.h"
#include "musictheory/WikiShortChordFormat.h"

#include <algorithm>

namespace velmora
{
namespace
{
using MusicTheory::Chord;
using MusicTheory::PitchClass;

/** The default long-format token texts with "m" for the minor token; made once, thread-safe. */
const MusicTheory::ChordFormatStringRenderer& getChordSymbolRenderer()
{
    // A private copy is changed here, so the shared long-format renderer keeps its own minor text.
    static const auto renderer = [] {
        MusicTheory::ChordFormatStringRenderer r;
        r.setTexts (MusicTheory::WikiLongChordFormatRenderer::getInstance().getTexts());
        r.setText (MusicTheory::ChordFormat::min, "m");
        return r;
    }();

    return renderer;
}

juce::String rootName (const Chord& chord)
{
    return juce::String (chord.getRoot().getName());
}
} // namespace

juce::String renderChordSymbol (const Chord& chord, const MusicTheory::ChordFormat& format,
                                const MusicTheory::ChordFormatStringRenderer& renderer)
{
    if (chord.getRoot() == PitchClass::none)
        return {};

    // Type none is answered before classify is asked, so it adds nothing after the root.
    if (chord.getType() == MusicTheory::ChordType::none)
        return rootName (chord);

    return rootName (chord) + juce::String (renderer.render (format.classify (chord.getType())));
}

juce::String getChordText (const Chord& chord, int format)
{
    // Without a root every format is empty (the root's name would read "none").
    if (format == noChordText || chord.getRoot() == PitchClass::none)
        return {};

    if (format == rootChordText)
        return rootName (chord);

    // The test is for the interval, not for a minor type, so a diminished triad on C also reads
    // "Cm".
    if (format == rootAndMinorChordText)
        return rootName (chord) + (chord.getType().contains (MusicTheory::Interval::minorThird) ? "m" : "");

    if (format == fullChordText)
        return renderChordSymbol (chord, MusicTheory::WikiLongChordFormat::getInstance(), getChordSymbolRenderer());

    return renderChordSymbol (chord, MusicTheory::WikiShortChordFormat::getInstance(), getChordSymbolRenderer());
}

juce::String getChordTextFittingWidth (const Chord& chord, const juce::Font& font, int firstFormat, int maxWidthInPixels,
                                       int lastFormat)
{
    const auto maxWidth = std::max (0, maxWidthInPixels);
    auto format = firstFormat;
    auto text = getChordText (chord, format);

    // If formats 0, 1 and 2 measure 52, 40 and 28 pixels and 30 are allowed, format 2 is returned.
    // The text of `lastFormat` comes back even when it is too wide, and a `firstFormat` at or past
    // `lastFormat` is never stepped on.
    while (font.getStringWidth (text) > maxWidth && format < lastFormat)
        text = getChordText (chord, ++format);

    return text;
}

int getWidestRootNameWidth (const juce::Font& font)
{
    // The chord bar asks for every label it lays out, nearly always in one font: the last answer is kept.
    static juce::Font measuredFont;
    // -1 means nothing has been measured yet. The two statics have no lock, which ties this
    // function to one thread.
    static int widest = -1;

    if (widest >= 0 && font == measuredFont)
        return widest;

    // Starting again from 0 keeps a wider result for the previous font from surviving the max
    // below.
    widest = 0;
    for (const auto* letter : { "A", "B", "C", "D", "E", "F", "G" })
        for (const auto* accidental : { "", "#", "b" })
            widest = std::max (widest, font.getStringWidth (juce::String (letter) + accidental));

    measuredFont = font;
    return widest;
}

int getChordTextWidth (const Chord& chord, const juce::Font& font, int format)
{
    return font.getStringWidth (getChordText (chord, format));
}
} // namespace velmora
