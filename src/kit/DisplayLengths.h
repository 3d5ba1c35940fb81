#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
/** Converts physical lengths to logical pixels and back with the dots per inch and the scale of
    the display that holds a screen point, so that touch and pointer thresholds feel the same on
    every screen. Without any display (headless) 96 dots per inch at scale 1 are assumed.
    [message thread] Allocates nothing. */
struct DisplayLengths
{
    /** Logical pixels per millimetre at `screenPoint`: dpi ÷ (scale × 25.4). */
    static double pixelsPerMillimetre (juce::Point<int> screenPoint);

    /** `millimetres` converted to logical pixels at `screenPoint`. */
    static double millimetresToPixels (double millimetres, juce::Point<int> screenPoint);

    /** `pixels` (logical) converted to millimetres at `screenPoint`. */
    static double pixelsToMillimetres (double pixels, juce::Point<int> screenPoint);
};
} // namespace velmora
