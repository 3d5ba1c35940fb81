#pragma once

#include "appearance/IconButton.h"
#include "kit/ApplicationContext.h"

namespace velmora::Lirado::Features::HelpOverlays
{
/** The help button: the icon button "Help" bound to the help command (100004), showing the active
    help icon while the command is ticked and disabled while it is inactive. A mouse click toggles
    the command (off and tooltip mode); a touch or pen tap while no help is shown opens the help
    overlay at once. The top bar holds one, the help panel another. [message thread] */
class HelpButton : public Appearance::IconButton
{
public:
    /** A button bound to the help command of `application`'s command manager (no automatic tooltip).
        [allocates] */
    explicit HelpButton (velmora::ApplicationContext& application);
    ~HelpButton() override;

    /** Replaces the button's own click handling: does nothing when the command manager finds no
        target for the help command or the command is disabled; otherwise, for a touch or pen while
        "helpMode" is 0, sets "helpMode" to 2, else invokes the help command asynchronously. */
    void mouseUp (const juce::MouseEvent& event) override;

private:
    velmora::ApplicationContext& app;
};
} // namespace velmora::Lirado::Features::HelpOverlays
