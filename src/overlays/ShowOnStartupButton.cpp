#include "overlays/ShowOnStartupButton.h"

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

void ShowOnStartupButton::paint (juce::Graphics& g)
{
    if (! getToggleState())
        g.fillAll (findColour (0x3000000));

    Appearance::SettingsToggleButton::paint (g);
}
} // namespace velmora::Lirado
