#pragma once

#include "appearance/IconButton.h"
#include "model/ModelProperty.h"

namespace velmora::Lirado::Features::FocusView
{
/** The chevron that expands and collapses the focus view: toggles on click, its toggle state bound
    to the view state's "isFocusExpanded"; "Chevron L" normally, "Chevron L On" while toggled, in
    colour 0x3000057. The icon keeps its own size, centred across and moved 1 pixel left, 5 pixels
    below the top. [message thread] */
class ExpandCollapseButton : public Appearance::IconButtonWithHoverEffect
{
public:
    /** A button bound to `isExpanded` (which must outlive it). [allocates] */
    explicit ExpandCollapseButton (velmora::ModelProperty<bool>& isExpanded);

    /** The icon at its own size, centred across and 1 pixel left of centre, 5 pixels below the top. */
    juce::Rectangle<float> getImageBounds() const override;
};
} // namespace velmora::Lirado::Features::FocusView
