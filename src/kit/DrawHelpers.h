#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>

namespace velmora
{
/** Holds drawing configurations (the last one is current) and shades paths from one edge inwards:
    an inward shadow made of a linear gradient that fades from the style's shadow colour to
    transparent over `shadowSize` pixels. Used for sunken panels and toggle buttons.
    [message thread, inside paint calls] */
class DrawHelpers
{
public:
    /** One set of shadow colours and sizes. */
    struct Style
    {
        /** Colour at the top or bottom edge. */
        juce::Colour verticalShadowColour;
        /** Colour at the left or right edge. */
        juce::Colour horizontalShadowColour;
        /** Pixels over which the shadow fades to transparent. */
        float shadowSize = 0.0f;
        /** Line thickness in pixels. */
        float lineThickness = 1.0f;
    };

    /** The two styles that drawing calls choose between. */
    struct Configuration
    {
        Style primary;
        Style secondary;
    };

    /** Edge codes of `fillEdgeShadow`. */
    enum Edge
    {
        left = 1,
        right = 2,
        top = 8,
        bottom = 16
    };

    /** Starts with `configuration` as the only (and current) configuration. Allocates. */
    explicit DrawHelpers (const Configuration& configuration);

    /** The current configuration; callers change its styles in place between drawing calls. */
    Configuration& getCurrentConfiguration() noexcept { return configurations.back(); }

    /** A copy of the current configuration's primary or secondary style. */
    Style getStyle (bool primary) const noexcept;

    /** Fills `path` with the inward shadow of one edge (an `Edge` code; other codes draw nothing),
        using the primary or secondary style. The gradient is measured from 0 with the width and
        height of the path's bounds, so the path should start at the origin. Draws nothing when the
        path or the clip is empty. */
    void fillEdgeShadow (juce::Graphics& g, const juce::Path& path, int edge, bool primary) const;

    /** Fills `path` with the top, the left and the right edge shadow, in this order, from one style. */
    void fillTopAndSideShadows (juce::Graphics& g, const juce::Path& path, bool primary) const;

private:
    static void fillEdgeShadow (juce::Graphics& g, const juce::Path& path, int edge, const Style& style);

    std::deque<Configuration> configurations;
};
} // namespace velmora
