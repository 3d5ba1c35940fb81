#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado::Features::HelpOverlays
{
/** A label of the help mode: the light sans-serif font at 17 px, no border, its text colour taken
    from a colour id of the colour scheme again whenever the look-and-feel or the hierarchy changes.
    [message thread] */
class HelpLabel : public juce::Label
{
public:
    /** A label coloured with `colourIdToUse` and justified by `justification`. */
    HelpLabel (int colourIdToUse, juce::Justification justificationToUse) : colourId (colourIdToUse)
    {
        setFont (getHelpFont());
        setBorderSize ({});
        setJustificationType (justificationToUse);
        setMinimumHorizontalScale (1.0f);
        updateColour();
    }

    /** The font of every text of the help mode. */
    static juce::Font getHelpFont() { return juce::Font ("<Sans-Serif>", "light", 17.0f); }

    void lookAndFeelChanged() override
    {
        updateColour();
        juce::Label::lookAndFeelChanged();
    }

    void parentHierarchyChanged() override
    {
        updateColour();
        juce::Label::parentHierarchyChanged();
    }

private:
    void updateColour() { setColour (juce::Label::textColourId, getLookAndFeel().findColour (colourId)); }

    int colourId;
};
} // namespace velmora::Lirado::Features::HelpOverlays
