#include "features/focusview/ExpandCollapseButton.h"

#include "appearance/Icons.h"
#include "kit/TooltipIdAndMode.h"
#include "model/ModelPropertyListener.h"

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

/** A boolean model property seen as a juce::Value (written without undo, as view-state values are). */
class BoolPropertyValueSource : public juce::Value::ValueSource,
                                private velmora::ModelPropertyListener
{
public:
    explicit BoolPropertyValueSource (velmora::ModelProperty<bool>& propertyToUse) : property (propertyToUse) { listenTo (property); }

    juce::var getValue() const override { return property.get(); }
    void setValue (const juce::var& newValue) override { property = static_cast<bool> (newValue); }

private:
    void modelPropertyChanged (velmora::ModelPropertySpec&) override { sendChangeMessage (false); }

    velmora::ModelProperty<bool>& property;
};
} // namespace

ExpandCollapseButton::ExpandCollapseButton (velmora::ModelProperty<bool>& isExpanded) : IconButtonWithHoverEffect (makeOptions())
{
    setClickingTogglesState (true);
    getToggleStateValue().referTo (juce::Value (new BoolPropertyValueSource (isExpanded)));
    velmora::setTooltipIdAndMode (*this, "tooltipExpandCollapseFocusView", velmora::tooltipModeControl);
}

juce::Rectangle<float> ExpandCollapseButton::getImageBounds() const
{
    auto bounds = IconButtonWithHoverEffect::getImageBounds();
    const auto* image = getCurrentImage();
    const auto top = image != nullptr ? image->getDrawableBounds().getY() : 0.0f;
    return bounds.withPosition (bounds.getX() - 1.0f, top + 5.0f);
}
} // namespace velmora::Lirado::Features::FocusView
