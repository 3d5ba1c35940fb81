/*
 * Shades a path by filling all of it with a linear gradient that is transparent past the shadow's
 * depth, so one strip changes. The public calls take a style from the last configuration and hand
 * it to the static overload, which paints. Edits to that configuration show from the next call on.
 */
#include "kit/DrawHelpers.h"

namespace velmora
{
DrawHelpers::DrawHelpers (const Configuration& configuration)
    : configurations { configuration }
{
}

DrawHelpers::Style DrawHelpers::getStyle (bool primary) const noexcept
{
    const auto& current = configurations.back();
    return primary ? current.primary : current.secondary;
}

void DrawHelpers::fillEdgeShadow (juce::Graphics& g, const juce::Path& path, int edge, bool primary) const
{
    fillEdgeShadow (g, path, edge, getStyle (primary));
}

void DrawHelpers::fillTopAndSideShadows (juce::Graphics& g, const juce::Path& path, bool primary) const
{
    const auto style = getStyle (primary);

    // The fills lie over each other, so corners where two strips meet get both shadows.
    for (const auto edge : { top, left, right })
        fillEdgeShadow (g, path, edge, style);
}

void DrawHelpers::fillEdgeShadow (juce::Graphics& g, const juce::Path& path, int edge, const Style& style)
{
    if (path.isEmpty() || g.isClipEmpty())
        return;

    const auto bounds = path.getBounds();
    const auto size = style.shadowSize;
    const auto fade = juce::Colours::transparentBlack;

    juce::ColourGradient gradient;

    switch (edge)
    {
        case left:
            gradient = juce::ColourGradient (style.horizontalShadowColour, 0.0f, 0.0f, fade, bounds.getX() + size, 0.0f, false);
            break;
        case right:
            // With a width of 200 and a shadowSize of 10, the full colour sits at x = 200 and is
            // gone at x = 190.
            gradient = juce::ColourGradient (style.horizontalShadowColour, bounds.getWidth(), 0.0f, fade,
                                             bounds.getWidth() - size, 0.0f, false);
            break;
        case top:
            gradient = juce::ColourGradient (style.verticalShadowColour, 0.0f, 0.0f, fade, 0.0f, bounds.getY() + size, false);
            break;
        case bottom:
            gradient = juce::ColourGradient (style.verticalShadowColour, 0.0f, bounds.getHeight(), fade, 0.0f,
                                             bounds.getHeight() - size, false);
            break;
        default:
            return;
    }

    // The gradient stays set as the context's fill, so callers must set their own colour before
    // drawing on.
    g.setGradientFill (gradient);
    g.fillPath (path);
}
} // namespace velmora
