#pragma once

#include "app/Appearance/IconButton.h"

namespace velmora::Lirado
{
class Application;

/** Stand-in until the help overlays land: the icon button "Help" bound to the show-help command,
    without a generated tooltip. [message thread] */
class HelpButton : public Appearance::IconButton
{
public:
    /** `mode` 0 is the top bar's button. */
    HelpButton (Application& application, int mode);
};
} // namespace velmora::Lirado
