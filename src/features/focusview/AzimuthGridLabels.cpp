/*
 * Keeps three captions aligned with the left edge, middle and right edge of whatever width the
 * component gets, and copies the text colour into them at construction and at each look-and-feel
 * change.
 */
#include "features/focusview/AzimuthGridLabels.h"

namespace velmora::Lirado::Features::FocusView
{
AzimuthGridLabels::AzimuthGridLabels()
{
    setInterceptsMouseClicks (false, false);
    left.setJustificationType (juce::Justification::centredLeft);
    centre.setJustificationType (juce::Justification::centred);
    right.setJustificationType (juce::Justification::centredRight);

    for (auto* label : { &left, &centre, &right })
    {
        label->setBorderSize ({});
        addAndMakeVisible (*label);
    }
    lookAndFeelChanged();
}

void AzimuthGridLabels::resized()
{
    const auto labelWidth = juce::jmin (20, getWidth());
    const std::pair<juce::Label*, double> places[] { { &left, 0.0 }, { &centre, 0.5 }, { &right, 1.0 } };

    for (const auto& [label, fraction] : places)
    {
        // At width 200 the wanted x values are -10, 90 and 190; the limit turns them into 0, 90
        // and 180, so the outer captions stay whole.
        const auto x = juce::roundToInt (fraction * getWidth()) - labelWidth / 2;
        label->setBounds (juce::jlimit (0, getWidth() - labelWidth, x), 0, labelWidth, getHeight());
    }
}

void AzimuthGridLabels::lookAndFeelChanged()
{
    for (auto* label : { &left, &centre, &right })
        label->setColour (juce::Label::textColourId, findColour (0x300000b));
}
} // namespace velmora::Lirado::Features::FocusView
