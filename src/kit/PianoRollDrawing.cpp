/*
 * Draws semitone bands over a logarithmic frequency axis, where equal intervals take equal
 * heights. drawSemitoneGrid checks its input, then walks up the octaves and hands each pitch to
 * drawSemitoneBand, which finds the band's edges through yOfFrequency and rules them with
 * fillSnappedHorizontalLine. The mapping functions do not check the range themselves: they need a
 * positive low and a high above it, since they take logarithms and yOfFrequencyExact divides by
 * their difference.
 */
#include "kit/PianoRollDrawing.h"

#include "musictheory/ChromaticScale.h"
#include "musictheory/FrequencyRatio.h"

#include <cmath>

namespace velmora
{
namespace
{
using MusicTheory::Frequency;
using MusicTheory::Pitch;

// At a scale of 1.5, a value of 3 becomes 4.5 physical pixels, rounds to 5 and comes back as about
// 3.33.
float snapToPhysicalPixel (float value, float scale)
{
    return std::round (value * scale) / scale;
}

bool isDrawable (const FrequencyRange& range)
{
    return range.low.getHz() > 0.0 && std::isfinite (range.high.getHz()) && range.high > range.low;
}
} // namespace

Frequency frequencyAtY (float y, juce::Rectangle<int> area, const FrequencyRange& range)
{
    const auto lnLow = std::log (range.low.getHz());
    const auto lnHigh = std::log (range.high.getHz());
    const auto proportionFromTop = (static_cast<double> (y) - area.getY()) / area.getHeight();
    return Frequency (std::exp ((lnHigh - lnLow) * (1.0 - proportionFromTop) + lnLow));
}

// The inverse of frequencyAtY, without clamping. For 100 to 400 Hz over a height of 200 from y 0,
// 200 Hz lands at 100 and 800 Hz at -100, above the area.
float yOfFrequencyExact (Frequency frequency, juce::Rectangle<int> area, const FrequencyRange& range)
{
    const auto lnLow = std::log (range.low.getHz());
    const auto lnHigh = std::log (range.high.getHz());
    const auto proportion = (std::log (frequency.getHz()) - lnLow) / (lnHigh - lnLow);
    return static_cast<float> ((1.0 - proportion) * area.getHeight() + area.getY());
}

int yOfFrequency (Frequency frequency, juce::Rectangle<int> area, const FrequencyRange& range)
{
    return juce::roundToInt (yOfFrequencyExact (frequency, area, range));
}

void fillSnappedHorizontalLine (juce::Graphics& g, int y, int x1, int x2, float thickness)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto left = snapToPhysicalPixel (static_cast<float> (x1), scale);
    const auto right = snapToPhysicalPixel (static_cast<float> (x2), scale);
    const auto top = snapToPhysicalPixel (static_cast<float> (y), scale);
    g.fillRect (juce::Rectangle<float> (left, top, right - left, thickness / scale));
}

void drawSemitoneBand (juce::Graphics& g, juce::Rectangle<int> area, const Pitch& pitch, const FrequencyRange& range,
                       Frequency referenceA4, const SemitoneBandColours& colours)
{
    const auto centre = pitch.getFrequency (referenceA4);
    // Fifty cents is half a semitone, so bands of pitches 100 cents apart meet at a shared edge.
    // For 440 Hz the edges are about 452.9 and 427.5 Hz.
    const auto quarterTone = MusicTheory::FrequencyRatio::fromCents (50.0);
    const auto top = yOfFrequency (centre * quarterTone, area, range);
    const auto bottom = yOfFrequency (centre / quarterTone, area, range);

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    g.setColour (pitch.getPitchClass().getAccidental() != 0 ? colours.accidentalFill : colours.naturalFill);
    g.fillRect (juce::Rectangle<float> (snapToPhysicalPixel (static_cast<float> (area.getX()), scale),
                                        snapToPhysicalPixel (static_cast<float> (top), scale),
                                        static_cast<float> (area.getWidth()),
                                        static_cast<float> (bottom - top)));

    // The lines follow the fill because the top one lies inside it and would be painted over.
    g.setColour (colours.line);
    fillSnappedHorizontalLine (g, top, area.getX(), area.getRight(), 1.0f);
    fillSnappedHorizontalLine (g, bottom, area.getX(), area.getRight(), 1.0f);
}

void drawSemitoneGrid (juce::Graphics& g, juce::Rectangle<int> area, const FrequencyRange& range, Frequency referenceA4,
                       const SemitoneBandColours& colours)
{
    // A range that is not finite, or a reference at which every pitch sounds at 0 Hz, would never
    // be passed by the octaves below.
    if (! isDrawable (range) || ! (referenceA4.getHz() > 0.0) || ! std::isfinite (referenceA4.getHz()))
        return;

    const auto& chromatic = MusicTheory::ChromaticScale::chromatic;
    const auto tonic = chromatic.getNumeral (0);

    // Stops at the first C at or above the high end. With Cs at about 523 and 1047 Hz and a high
    // end of 600 Hz, the octave from 523 is still drawn whole, past the top of the area.
    for (Pitch first (MusicTheory::PitchClass::C, 1); first.getFrequency (referenceA4) < range.high;
         first = Pitch (first.getPitchClass(), first.getOctave() + 1))
    {
        for (int index = 0; index < chromatic.getNumNumerals(); ++index)
            drawSemitoneBand (g, area, first + tonic.getIntervalTo (chromatic.getNumeral (index)), range, referenceA4, colours);
    }
}

void addClosedRectanglePath (juce::Path& path, juce::Rectangle<float> rectangle)
{
    path.startNewSubPath (rectangle.getTopLeft());
    path.lineTo (rectangle.getBottomLeft());
    path.lineTo (rectangle.getBottomRight());
    path.lineTo (rectangle.getTopRight());
    // Closing adds the top edge and joins the first corner, which a plain line back to the start
    // would leave as two open ends.
    path.closeSubPath();
}
} // namespace velmora
