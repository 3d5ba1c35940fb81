/*
 * Builds an icon button whose toggle state is shared with a model property, so a click changes the
 * model and a model change flips the chevron, and shifts the icon from where the base class puts
 * it.
 */
#include "features/focusview/ExpandCollapseButton.h"

#include "appearance/Icons.h"
#include "features/mainview/SidebarValueSources.h"
#include "kit/TooltipIdAndMode.h"

namespace velmora::Lirado::Features::FocusView
{
namespace
{
Appearance::IconButton::Options makeOptions()
{
    Appearance::IconButton::Options options;
    options.name = "ExpandCollapse";
    options.normalSvg = Appearance::ThemeIcons.ChevronL;
    options.secondSvg = Appearance::ThemeIcons.ChevronLOn;
    options.normalColourId = 0x3000057;
    options.secondColourId = -1;
    options.shadow = juce::DropShadow (juce::Colours::transparentBlack, 1, {});
    options.secondIsHoverImage = false;
    options.justification = juce::Justification::centred;
    return options;
}

} // namespace

ExpandCollapseButton::ExpandCollapseButton (velmora::ModelProperty<bool>& isExpanded) : IconButtonWithHoverEffect (makeOptions())
{
    setClickingTogglesState (true);
    // The juce::Value takes shared ownership of the new source, so nothing here has to delete it.
    getToggleStateValue().referTo (juce::Value (new MainView::BoolModelPropertyValueSource (isExpanded, "Expand focus view")));
    velmora::setTooltipIdAndMode (*this, "tooltipExpandCollapseFocusView", velmora::tooltipModeControl);
}

juce::Rectangle<float> ExpandCollapseButton::getImageBounds() const
{
    auto bounds = IconButtonWithHoverEffect::getImageBounds();
    const auto* image = getCurrentImage();
    // Without a current image top counts as 0, which gives y = 5; an image whose drawable starts
    // at y = 2 gives 7.
    const auto top = image != nullptr ? image->getDrawableBounds().getY() : 0.0f;
    return bounds.withPosition (bounds.getX() - 1.0f, top + 5.0f);
}
} // namespace velmora::Lirado::Features::FocusView
