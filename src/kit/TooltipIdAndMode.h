#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
    and "velmoraTooltipMode" (`modeMask`, `TooltipMode` bits). [message thread, allocates] */
void setTooltipIdAndMode (juce::Component& component, const juce::String& tooltipId, int modeMask);
} // namespace velmora
