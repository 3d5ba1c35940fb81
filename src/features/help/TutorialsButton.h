#pragma once

#include "features/help/HelpBoxButton.h"

namespace velmora::Lirado::Features::HelpOverlays
{
/** The blue box at the top of the help overlay that leads to the tutorials: the video-tutorial icon
    and "SHOW TUTORIALS". [message thread] */
class TutorialsButton : public HelpBoxButton
{
public:
    TutorialsButton();
};
} // namespace velmora::Lirado::Features::HelpOverlays
