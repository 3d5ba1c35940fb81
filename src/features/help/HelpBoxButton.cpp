/*
 * Builds a pressable box from an icon, a label and a drop shadow, all described by one Look. The
 * constructor copies the layout numbers out of the Look because resized() needs them again at each
 * size change. Both children ignore the mouse, so a press reaches mouseDown() on the box itself
 * and goes from there to onClick.
 */
#include "features/help/HelpBoxButton.h"

namespace velmora::Lirado::Features::HelpOverlays
{
namespace
{
constexpr int backgroundColourId = 0x3000019;
constexpr int foregroundColourId = 0x3000053;

Appearance::IconButton::Options makeIconOptions (const char* svg)
{
    Appearance::IconButton::Options options;
    options.name = "Icon";
    options.normalSvg = svg;
    options.normalColourId = foregroundColourId;
    options.secondColourId = foregroundColourId;
    options.shadow = juce::DropShadow (juce::Colours::transparentBlack, 1, {});
    options.justification = juce::Justification::centred;
    return options;
}
} // namespace

HelpBoxButton::HelpBoxButton (const Look& look)
    : velmora::ColoredBox (backgroundColourId),
      iconWidth (look.iconWidth),
      iconFirst (look.iconFirst),
      trailingGap (look.trailingGap),
      icon (makeIconOptions (look.iconSvg)),
      label (foregroundColourId, look.labelJustification),
      shadower (juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 8, { 0, 4 }))
{
    setName (look.componentName);
    label.setText (look.text.toUpperCase(), juce::dontSendNotification);

    // The box takes every press, wherever it lands.
    for (auto* child : std::initializer_list<juce::Component*> { &icon, &label })
    {
        child->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (child);
    }

    shadower.setOwner (this);
}

HelpBoxButton::~HelpBoxButton() = default;

void HelpBoxButton::mouseDown (const juce::MouseEvent&)
{
    // Acts on the press and not on the release, and for any mouse button, as the event is not
    // looked at.
    if (onClick != nullptr)
        onClick();
}

void HelpBoxButton::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    const auto iconItem = juce::FlexItem (icon).withWidth ((float) iconWidth);
    const auto labelItem = juce::FlexItem (label).withFlex (1.0f);
    // List order is left-to-right order, and the label's flex of 1 takes what the fixed widths
    // leave: in a 90 px box with iconWidth 25 and trailingGap 5 it gets 60 px.
    box.items.add (iconFirst ? iconItem : labelItem);
    box.items.add (iconFirst ? labelItem : iconItem);

    if (trailingGap > 0)
        box.items.add (juce::FlexItem().withWidth ((float) trailingGap));

    box.performLayout (getLocalBounds());
}
} // namespace velmora::Lirado::Features::HelpOverlays
