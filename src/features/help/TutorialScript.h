#pragma once

#include <juce_core/juce_core.h>

namespace velmora::Lirado::Features::HelpOverlays
{
/** The program of the step-by-step tutorial: a JavaScript text for the scripting engine that uses
    the host objects "Tutorial" (the tutorial overlay) and "Lirado" (model and commands). It loads
    the demo project, then walks the user through playback, metronome, browsing to the solo, loop
    and step size, half speed, focus, moving and extending the loop and the inverse focus, each step
    waiting until the user has done what it asks. The positions (24 s and 27 s) are those of the demo
    song's solo. Built into the program; the same text on every call. [any thread] */
const juce::String& getTutorialScript();
} // namespace velmora::Lirado::Features::HelpOverlays
