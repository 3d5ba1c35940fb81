#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace velmora
{
/** Help-mode bits of `setTooltipIdAndMode`. */
enum TooltipMode
{
    /** A region of the help overview. */
    tooltipModeRegion = 1,
    /** A single control with detailed help. */
    tooltipModeControl = 2
};

/** Writes the two help-mode properties that the help overlay reads: "velmoraTooltipId" (`tooltipId`)
    and "velmoraTooltipMode" (`modeMask`, `TooltipMode` bits; 0 silences the component, even when it
    is a command button). [message thread, allocates] */
void setTooltipIdAndMode (juce::Component& component, const juce::String& tooltipId, int modeMask);

/** Writes only "velmoraTooltipMode". [message thread] */
void setTooltipMode (juce::Component& component, int modeMask);

/** The component's tooltip id; empty when it has none. [message thread] */
juce::String getTooltipId (const juce::Component& component);

/** The component's mode mask; empty when the property is missing or holds -1 (no mode set).
    [message thread] */
std::optional<int> getTooltipMode (const juce::Component& component);

/** The translation of the tooltip id followed by "Title"; empty when the id is empty.
    [message thread, allocates] */
juce::String getTooltipTitle (const juce::Component& component);

/** The translation of the tooltip id followed by "Description"; empty when the id is empty.
    [message thread, allocates] */
juce::String getTooltipDescription (const juce::Component& component);

/** True when the component has a tooltip id and its mode (0 when missing or -1) shares a bit with `mask`.
    [message thread] */
bool hasTooltipMode (const juce::Component& component, int mask);
} // namespace velmora
