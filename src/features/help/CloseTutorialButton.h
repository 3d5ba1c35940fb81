#pragma once

#include "features/help/HelpBoxButton.h"

namespace velmora::Lirado::Features::HelpOverlays
{
/** The close button at the top of the step-by-step tutorial: "CLOSE" and a cross. [message thread] */
class CloseTutorialButton : public HelpBoxButton
{
public:
    CloseTutorialButton();
};
} // namespace velmora::Lirado::Features::HelpOverlays
