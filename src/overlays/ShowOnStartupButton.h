#pragma once

#include "appearance/TextButtons.h"
#include "model/ModelProperty.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado
{
/** The on/off switch at the bottom of a start-up overlay that says whether something happens at the
    next start: the settings pages' switch, bound to one bool setting. A click toggles it and writes
    the setting at once; a change of the setting elsewhere moves the switch. While off it first fills
    its bounds with the window background, so that it stands out on a translucent backdrop.
    [message thread] */
class ShowOnStartupButton : public Appearance::SettingsToggleButton
{
public:
    /** A switch bound to `setting` (which must outlive it). */
    explicit ShowOnStartupButton (velmora::ModelProperty<bool>& setting);
    ~ShowOnStartupButton() override;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE (ShowOnStartupButton)
};
} // namespace velmora::Lirado
