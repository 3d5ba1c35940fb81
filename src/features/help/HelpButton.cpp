/*
 * Ties a two-state icon button to the showHelpOverlay command and decides on release what a click
 * does. The constructor binds the button to the command manager and the destructor unbinds it. In
 * between, mouseUp() asks the manager whether the command can run, then either writes helpMode in
 * the model or invokes the command.
 */
#include "features/help/HelpButton.h"

#include "appearance/Icons.h"
#include "features/CommandIds.h"
#include "model/Model.h"

namespace velmora::Lirado::Features::HelpOverlays
{
namespace
{
Appearance::IconButton::Options makeOptions()
{
    Appearance::IconButton::Options options;
    options.name = "Help";
    options.normalSvg = Appearance::ThemeIcons.Help_0;
    options.secondSvg = Appearance::ThemeIcons.Help_1;
    options.normalColourId = -1;
    options.secondColourId = -1;
    options.shadow = juce::DropShadow (juce::Colours::transparentBlack, 1, {});
    options.secondIsHoverImage = false;
    options.justification = juce::Justification::centred;
    return options;
}
} // namespace

HelpButton::HelpButton (velmora::ApplicationContext& application)
    : Appearance::IconButton (makeOptions()),
      app (application)
{
    setCommandToTrigger (&app.getCommandManager(), CommandUtils::showHelpOverlay, false);
}

HelpButton::~HelpButton()
{
    // Ends the listening to the command manager that the constructor's call began.
    setCommandToTrigger (nullptr, 0, false);
}

void HelpButton::mouseUp (const juce::MouseEvent& event)
{
    // The press state is ours to clear, since the button's own release handling does not run.
    setState (isMouseOver (true) ? buttonOver : buttonNormal);

    auto& commandManager = app.getCommandManager();
    juce::ApplicationCommandInfo info (CommandUtils::showHelpOverlay);

    // getTargetForCommand() also fills info with the command's current flags, so the flag test has
    // to come second.
    if (commandManager.getTargetForCommand (CommandUtils::showHelpOverlay, info) == nullptr
        || (info.flags & juce::ApplicationCommandInfo::isDisabled) != 0)
        return;

    auto& helpMode = app.getModel().getFile().viewState.helpMode;
    const auto fromMouse = event.source.isMouse();

    // Returns after the write, so the command is not invoked on top of it. A touch while help is
    // already shown falls through and is handled like a mouse click.
    if (! fromMouse && helpMode.get() == Model::ViewState::HelpMode::none)
    {
        helpMode = Model::ViewState::HelpMode::overlay;
        return;
    }

    juce::ApplicationCommandTarget::InvocationInfo invocation (CommandUtils::showHelpOverlay);
    invocation.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromButton;
    invocation.originatingComponent = this;
    // The true defers the call until this handler has returned, so a command that removes this
    // button does not do so inside its own mouseUp().
    commandManager.invoke (invocation, true);
}
} // namespace velmora::Lirado::Features::HelpOverlays
