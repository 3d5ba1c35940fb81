#pragma once

// Stand-ins for the overlays until they land: each keeps the call order and callbacks the application
// frame relies on.
#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado
{
class Application;

namespace TutorialStandIn
{
/** Stands in for starting the interactive tutorial: notes "Tutorial::start" in the stand-in log and,
    as the tutorial does first, hides every overlay the main window keeps. */
void start (Application& application);
} // namespace TutorialStandIn
} // namespace velmora::Lirado
