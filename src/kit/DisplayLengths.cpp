/*
 * Looks up the display under the point afresh on each call. Both conversions share that one
 * factor, so a round trip needs the same display for both steps.
 */
#include "kit/DisplayLengths.h"

namespace velmora
{
double DisplayLengths::pixelsPerMillimetre (juce::Point<int> screenPoint)
{
    constexpr double fallbackDpi = 96.0;
    auto dpi = fallbackDpi;
    auto scale = 1.0;

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (screenPoint))
    {
        // A display that reports nonsense would turn every threshold into zero or infinity.
        if (display->dpi > 0.0 && display->scale > 0.0)
        {
            dpi = display->dpi;
            scale = display->scale;
        }
    }

    // 96 dpi at scale 1 gives 96 / 25.4, about 3.78 pixels per millimetre; 192 dpi at scale 2
    // gives the same.
    return dpi / (scale * 25.4);
}

double DisplayLengths::millimetresToPixels (double millimetres, juce::Point<int> screenPoint)
{
    return millimetres * pixelsPerMillimetre (screenPoint);
}

double DisplayLengths::pixelsToMillimetres (double pixels, juce::Point<int> screenPoint)
{
    return pixels / pixelsPerMillimetre (screenPoint);
}
} // namespace velmora
