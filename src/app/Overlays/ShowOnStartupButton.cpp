/*
 * Ties a switch to a setting in both directions. A click flips the toggle state first and then
 * calls clicked(), which writes that state to the setting; a change of the setting comes back
 * through modelPropertyChanged. That update sends no notification, so it does not trigger another
 * click and write.
 */
#include "app/Overlays/ShowOnStartupButton.h"

namespace velmora::Lirado
{
ShowOnStartupButton::ShowOnStartupButton (velmora::ModelProperty<bool>& settingToUse) : setting (settingToUse)
{
    setName ("ShowOnStartupButton");
    setClickingTogglesState (true);
    setToggleState (setting.get(), juce::dontSendNotification);
    listenTo (setting);
}

ShowOnStartupButton::~ShowOnStartupButton() = default;

void ShowOnStartupButton::clicked()
{
    setting = getToggleState();
}

void ShowOnStartupButton::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    setToggleState (setting.get(), juce::dontSendNotification);
}

void ShowOnStartupButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto on = getToggleState();
    // At most 56 by 24, smaller if the button is. At full size the knob is 20 wide with a margin
    // of 2, and its left edge sits 2 from the track's left when off and 34 when on.
    auto track = getLocalBounds().toFloat().withSizeKeepingCentre (juce::jmin (56.0f, (float) getWidth()), juce::jmin (24.0f, (float) getHeight()));
    const auto radius = track.getHeight() / 2.0f;

    g.setColour (on ? findColour (0x3000056) : findColour (0x3000055).withMultipliedAlpha (0.35f));
    g.fillRoundedRectangle (track, radius);

    const auto knobDiameter = track.getHeight() - 4.0f;
    const auto knobX = on ? track.getRight() - 2.0f - knobDiameter : track.getX() + 2.0f;
    g.setColour (highlighted ? juce::Colours::white : juce::Colours::white.withAlpha (0.9f));
    g.fillEllipse (knobX, track.getY() + 2.0f, knobDiameter, knobDiameter);
}
} // namespace velmora::Lirado
