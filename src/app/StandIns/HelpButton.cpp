/*
 * Builds an icon button from fixed options and ties it to the help command, so that a click runs
 * the command and the button follows its ticked and active state.
 */
#include "app/StandIns/HelpButton.h"

#include "app/Application.h"
#include "app/Appearance/Icons.h"
#include "features/CommandIds.h"

namespace velmora::Lirado
{
namespace
{
Appearance::IconButton::Options makeHelpOptions()
{
    Appearance::IconButton::Options options;
    options.name = "Help";
    options.normalSvg = Appearance::ThemeIcons.Help_0;
    options.secondSvg = Appearance::ThemeIcons.Help_1;
    options.secondIsHoverImage = true;
    options.justification = 36;
    return options;
}
} // namespace

HelpButton::HelpButton (Application& application, int)
    : Appearance::IconButton (makeHelpOptions())
{
    // The `false` keeps JUCE from generating a tooltip.
    setCommandToTrigger (&application.getCommandManager(), CommandUtils::showHelpOverlay, false);
}
} // namespace velmora::Lirado
