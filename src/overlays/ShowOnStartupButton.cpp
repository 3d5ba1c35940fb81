/*
 * A toggle button that shares its state with a bool setting.
 */
#include "overlays/ShowOnStartupButton.h"

#include "overlays/preferences/GeneralPages.h"

namespace velmora::Lirado
{
ShowOnStartupButton::ShowOnStartupButton (velmora::ModelProperty<bool>& setting)
{
    setName ("ShowOnStartupButton");
    setClickingTogglesState (true);
    getToggleStateValue().referTo (Features::Preferences::getSettingValue (setting));
}

ShowOnStartupButton::~ShowOnStartupButton() = default;

void ShowOnStartupButton::paint (juce::Graphics& g)
{
    // Filled before the base class paints, as the fill would otherwise cover the switch.
    if (! getToggleState())
        g.fillAll (findColour (0x3000000));

    Appearance::SettingsToggleButton::paint (g);
}
} // namespace velmora::Lirado
