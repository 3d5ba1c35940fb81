/*
 * Places three captions at rows supplied by the position manager, so they follow its frequency
 * axis. Those rows are used unchanged as local y values, so the component must share the top edge
 * of the area they refer to.
 */
#include "features/focusview/FrequencyGridLabels.h"

namespace velmora::Lirado::Features::FocusView
{
FrequencyGridLabels::FrequencyGridLabels (const FrequencyPositionManager& positionsToUse, juce::Justification justification)
    : positions (positionsToUse)
{
    setInterceptsMouseClicks (false, false);

    for (auto* label : { &low, &middle, &high })
    {
        label->setFont (juce::Font (13.0f, juce::Font::plain));
        // A scale of 1 forbids squeezing the text horizontally when the width is short.
        label->setMinimumHorizontalScale (1.0f);
        label->setJustificationType (justification);
        label->setBorderSize ({ 0, 2, 0, 2 });
        addAndMakeVisible (*label);
    }
    lookAndFeelChanged();
}

void FrequencyGridLabels::resized()
{
    const std::pair<juce::Label*, double> places[] { { &low, 100.0 }, { &middle, 1000.0 }, { &high, 5000.0 } };

    // Row 120 gives a label from y = 115 to 125.
    for (const auto& [label, hz] : places)
        label->setBounds (0, positions.getRoundedYAtFrequency (MusicTheory::Frequency (hz)) - 5, getWidth(), 10);
}

void FrequencyGridLabels::lookAndFeelChanged()
{
    for (auto* label : { &low, &middle, &high })
        label->setColour (juce::Label::textColourId, findColour (0x300000b));
}
} // namespace velmora::Lirado::Features::FocusView
