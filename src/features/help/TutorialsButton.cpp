/*
 * Configures the generic help box with an icon and a caption, which is translated when the button
 * is constructed.
 */
#include "features/help/TutorialsButton.h"

#include "appearance/Icons.h"

namespace velmora::Lirado::Features::HelpOverlays
{
TutorialsButton::TutorialsButton()
    : HelpBoxButton ({ "TutorialsButton", Appearance::ThemeIcons.Tuts_Vid0, TRANS ("labelShowTutorials"), 50, true, 0,
                       juce::Justification::centredLeft })
{
}
} // namespace velmora::Lirado::Features::HelpOverlays
