#include "features/help/TutorialsButton.h"

#include "app/Appearance/Icons.h"

namespace velmora::Lirado::Features::HelpOverlays
{
namespace
{
constexpr int backgroundColourId = 0x3000019;
constexpr int textColourId = 0x3000053;
constexpr int iconWidth = 50;

Appearance::IconButton::Options makeIconOptions()
{
    Appearance::IconButton::Options options;
    options.name = "Icon";
    options.normalSvg = Appearance::ThemeIcons.Tuts_Vid0;
    options.normalColourId = textColourId;
    options.secondColourId = textColourId;
    options.shadow = juce::DropShadow (juce::Colours::transparentBlack, 1, {});
    options.justification = juce::Justification::centred;
    return options;
}
} // namespace

TutorialsButton::TutorialsButton()
    : velmora::ColoredBox (backgroundColourId),
      icon (makeIconOptions()),
      shadower (juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 8, { 0, 4 }))
{
    setName ("TutorialsButton");
    label.setText (TRANS ("labelShowTutorials").toUpperCase(), juce::dontSendNotification);

    for (auto* child : std::initializer_list<juce::Component*> { &icon, &label })
    {
        child->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (child);
    }

    shadower.setOwner (this);
}

TutorialsButton::~TutorialsButton() = default;

void TutorialsButton::mouseDown (const juce::MouseEvent&)
{
    if (onClick != nullptr)
        onClick();
}

void TutorialsButton::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.items.add (juce::FlexItem (icon).withWidth ((float) iconWidth));
    box.items.add (juce::FlexItem (label).withFlex (1.0f));
    box.performLayout (getLocalBounds());
}
} // namespace velmora::Lirado::Features::HelpOverlays
