/*
 * Fills in the look of a HelpBoxButton that closes the tutorial: a 25 px cross right of the label,
 * then a 5 px gap.
 */
#include "features/help/CloseTutorialButton.h"

#include "appearance/Icons.h"

namespace velmora::Lirado::Features::HelpOverlays
{
CloseTutorialButton::CloseTutorialButton()
    : HelpBoxButton ({ "CloseTutorialButton", Appearance::ThemeIcons.xIcon, TRANS ("labelClose"), 25, false, 5,
                       juce::Justification::centredRight })
{
}
} // namespace velmora::Lirado::Features::HelpOverlays
