#pragma once

#include "kit/ApplicationContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado::Help
{
/** The texts that the help overlay, its popup and the tutorial show for a component. */
struct TooltipInfo
{
    /** Popup title; empty means there is nothing to show. */
    juce::String title;
    /** Popup body; may be empty. */
    juce::String description;
    /** The component whose help this is (set by `findTooltipFor` only). */
    juce::Component::SafePointer<juce::Component> component;
};

/** The help texts of `component` alone (empty for null). A drop-up button is described by its main
    button. Mode 0 silences a component; a component whose mode shares a bit with 3 (with
    `includeOverview`) or 2 (without) gives its translated id texts. Otherwise a tooltip client gives
    its tooltip as title, and a command button the command's short name, its key presses in square
    brackets ("Play [ctrl + P, spacebar]") and the command's description; a command unknown to the
    command manager leaves the tooltip with an empty description. [message thread, allocates] */
TooltipInfo getTooltipInfo (velmora::ApplicationContext& application, juce::Component* component, bool includeOverview);

/** The help texts for `component` under the pointer at `screenPosition`: walks from the component up
    through its parents to the first one with texts. Where a component has none, a sibling whose
    screen bounds, less 2 px on every side, hold the position lends its texts (a transparent help
    region over controls); the position (0, 0) turns that off. The result's component is the one whose
    texts were found (or the last one looked at); a result without title means nothing to show.
    [message thread, allocates] */
TooltipInfo findTooltipFor (velmora::ApplicationContext& application, juce::Component* component, bool includeOverview,
                            juce::Point<int> screenPosition);
} // namespace velmora::Lirado::Help
