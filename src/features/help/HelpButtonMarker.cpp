/*
 * Paints a panel with an arrow and lays out the children for one of two modes, chosen at
 * construction and not changed later. The mode sets extraHeight, the part of the height that lies
 * below the help button. hitTest(), paint() and resized() each subtract it from the full height to
 * find the strip level with that button, so a change to the geometry has to be made in all three.
 */
#include "features/help/HelpButtonMarker.h"

#include "appearance/Icons.h"
#include "features/CommandIds.h"
#include "kit/TooltipIdAndMode.h"

namespace velmora::Lirado::Features::HelpOverlays
{
namespace
{
constexpr int panelColourId = 0x300004b;
constexpr int panelTextColourId = 0x300004c;
constexpr int toggleTextColourId = 0x300004d;
constexpr int toggleBackgroundColourId = 0x300000f;
// 251 - 2 * 10 = 231 px, so the box spans x = 10 to 241 and leaves 10 px free on either side.
constexpr int boxWidth = HelpButtonMarker::panelWidth - 2 * HelpButtonMarker::margin;
constexpr int closeSize = 16;

Appearance::IconButton::Options makeCloseOptions()
{
    Appearance::IconButton::Options options;
    options.name = "close";
    options.normalSvg = Appearance::DarkIcons.xIcon;
    options.shadow = juce::DropShadow (juce::Colours::transparentBlack, 1, {});
    options.justification = juce::Justification::centred;
    return options;
}
} // namespace

//==============================================================================
HelpButtonMarker::ToggleButton::ToggleButton() : juce::Button ({}) {}

void HelpButtonMarker::ToggleButton::mouseEnter (const juce::MouseEvent& event)
{
    // Alpha alone shows the hover, as paintButton() ignores its two state flags; the base call
    // still keeps the button's state up to date.
    setAlpha (0.7f);
    juce::Button::mouseEnter (event);
}

void HelpButtonMarker::ToggleButton::mouseExit (const juce::MouseEvent& event)
{
    setAlpha (1.0f);
    juce::Button::mouseExit (event);
}

void HelpButtonMarker::ToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (findColour (toggleBackgroundColourId));
    g.fillRect (getLocalBounds());
    g.setColour (findColour (toggleTextColourId));
    g.setFont (HelpLabel::getHelpFont());
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
HelpButtonMarker::HelpButtonMarker (velmora::ApplicationContext& application, bool isTooltipMode)
    : app (application),
      tooltipMode (isTooltipMode),
      extraHeight (isTooltipMode ? 40 : 90),
      titleLabel (panelTextColourId, juce::Justification (juce::Justification::horizontallyCentred | juce::Justification::top)),
      hintLabel (panelTextColourId, juce::Justification (juce::Justification::horizontallyCentred | juce::Justification::top)),
      closeButton (makeCloseOptions()),
      helpButton (application)
{
    setName ("HelpButtonMarker");
    // The text is translated first and put in upper case afterwards, since the key has to be
    // looked up as written.
    titleLabel.setText (TRANS (tooltipMode ? "labelTooltipMode" : "labelHelpMode").toUpperCase(), juce::dontSendNotification);
    hintLabel.setText (TRANS ("labelHelpClickToToggle"), juce::dontSendNotification);

    closeButton.setCommandToTrigger (&app.getCommandManager(), CommandUtils::showHelpOverlay, false);
    velmora::setTooltipMode (closeButton, 0);

    shadow.setShadowProperties (juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 8, { 0, 4 }));
    setComponentEffect (&shadow);

    for (auto* child : std::initializer_list<juce::Component*> { &titleLabel, &hintLabel, &closeButton, &helpButton })
        addAndMakeVisible (child);

    // Both buttons are children in either mode, but just the one that resized() lays out for this
    // mode is made visible.
    addChildComponent (moreHelpButton);
    addChildComponent (detailToggleButton);
    hintLabel.setVisible (! tooltipMode);
    (tooltipMode ? moreHelpButton : detailToggleButton).setVisible (true);
}

HelpButtonMarker::~HelpButtonMarker()
{
    // Undoes two links made in the constructor. The component keeps a bare pointer to the shadow
    // effect, and that member is destroyed before the Component base, so the pointer is cleared
    // first.
    closeButton.setCommandToTrigger (nullptr, 0, false);
    setComponentEffect (nullptr);
}

bool HelpButtonMarker::hitTest (int x, int y)
{
    // With a help button 50 px high in help overlay mode the panel is 50 + 90 = 140 px high: the
    // box then reaches down to y = 130, the help-button part to y = 50.
    const juce::Rectangle<int> box (margin, 0, boxWidth, getHeight() - margin);
    const juce::Rectangle<int> helpButtonPart (panelWidth, 0, getWidth() - panelWidth, getHeight() - extraHeight);
    return box.contains (x, y) || helpButtonPart.contains (x, y);
}

void HelpButtonMarker::paint (juce::Graphics& g)
{
    juce::Path path;
    path.addRectangle (juce::Rectangle<int> (margin, 0, boxWidth, juce::jmax (0, getHeight() - margin)).toFloat());

    // A triangle from the box's right edge pointing at the help button.
    const auto y = (float) (juce::jmax (0, getHeight() - extraHeight) / 2);
    // The line runs from x = 10 + 115 = 125 to 251. Its thickness of 0 leaves just the head, 20 px
    // high and 10 px long, which fills the gap between the box's edge at 241 and the help button
    // at 251.
    path.addArrow ({ (float) (margin + boxWidth / 2), y, (float) panelWidth, y }, 0.0f, 20.0f, 10.0f);

    g.setColour (findColour (panelColourId));
    g.fillPath (path);
}

void HelpButtonMarker::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;

    if (tooltipMode)
    {
        box.items.add (juce::FlexItem (titleLabel).withHeight (26.0f));
        box.items.add (juce::FlexItem (moreHelpButton).withHeight (30.0f).withMargin ({ 5.0f, 30.0f, 0.0f, 30.0f }));
    }
    else
    {
        box.items.add (juce::FlexItem (titleLabel).withHeight (30.0f));
        box.items.add (juce::FlexItem (hintLabel).withHeight (50.0f));
        box.items.add (juce::FlexItem (detailToggleButton).withHeight (30.0f).withMargin ({ 0.0f, 30.0f, 0.0f, 30.0f }));
    }

    // Three margins are taken off: one above the items, one below them and the strip under the
    // box. At a height of 140 px this leaves 110, just the 30 + 50 + 30 of the help overlay items.
    box.performLayout (juce::Rectangle<int> (margin, margin, boxWidth, juce::jmax (0, getHeight() - 3 * margin)));

    helpButton.setBounds (panelWidth, 0, juce::jmax (0, getWidth() - panelWidth), juce::jmax (0, getHeight() - extraHeight));
    // x = 10 + 231 - 16 - 5 = 220, so the cross ends at 236, 5 px short of the box's right edge.
    closeButton.setBounds (margin + boxWidth - closeSize - 5, 5, closeSize, closeSize);
}
} // namespace velmora::Lirado::Features::HelpOverlays
