#include "features/help/CloseTutorialButton.h"

#include "app/Appearance/Icons.h"

namespace velmora::Lirado::Features::HelpOverlays
{
namespace
{
constexpr int backgroundColourId = 0x3000019;
constexpr int foregroundColourId = 0x3000053;
constexpr int iconWidth = 25;
constexpr int rightGap = 5;

Appearance::IconButton::Options makeIconOptions()
{
    Appearance::IconButton::Options options;
    options.name = "Icon";
    options.normalSvg = Appearance::ThemeIcons.xIcon;
    options.normalColourId = foregroundColourId;
    options.secondColourId = foregroundColourId;
    options.shadow = juce::DropShadow (juce::Colours::transparentBlack, 1, {});
    options.justification = juce::Justification::centred;
    return options;
}
} // namespace

CloseTutorialButton::CloseTutorialButton()
    : velmora::ColoredBox (backgroundColourId),
      icon (makeIconOptions()),
      shadower (juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 8, { 0, 4 }))
{
    setName ("CloseTutorialButton");
    label.setText (TRANS ("labelClose").toUpperCase(), juce::dontSendNotification);

    // The box takes every press, wherever it lands.
    for (auto* child : std::initializer_list<juce::Component*> { &label, &icon })
    {
        child->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (child);
    }

    shadower.setOwner (this);
}

CloseTutorialButton::~CloseTutorialButton() = default;

void CloseTutorialButton::mouseDown (const juce::MouseEvent&)
{
    if (onClick != nullptr)
        onClick();
}

void CloseTutorialButton::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.items.add (juce::FlexItem (label).withFlex (1.0f));
    box.items.add (juce::FlexItem (icon).withWidth ((float) iconWidth));
    box.items.add (juce::FlexItem().withWidth ((float) rightGap));
    box.performLayout (getLocalBounds());
}
} // namespace velmora::Lirado::Features::HelpOverlays
