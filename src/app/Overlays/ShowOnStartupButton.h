#pragma once

#include "model/ModelProperty.h"
#include "model/ModelPropertyListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado
{
/** The switch under a start-up overlay that says whether it shows at the next start: a rounded
    track with a knob, bound to one bool setting. A click toggles it and writes the setting at once;
    a change of the setting elsewhere moves the switch. Kept small on purpose: the preferences'
    switch of the same name replaces it when the preferences' pages land. [message thread] */
class ShowOnStartupButton : public juce::ToggleButton,
                            private velmora::ModelPropertyListener
{
public:
    /** A switch bound to `setting` (which must outlive it). */
    explicit ShowOnStartupButton (velmora::ModelProperty<bool>& setting);
    ~ShowOnStartupButton() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    void clicked() override;
    void modelPropertyChanged (velmora::ModelPropertySpec&) override;

    velmora::ModelProperty<bool>& setting;

    JUCE_DECLARE_NON_COPYABLE (ShowOnStartupButton)
};
} // namespace velmora::Lirado
