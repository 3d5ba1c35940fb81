/*
 * Forwards each request to its std::function if one is set; calling an empty one would throw
 * std::bad_function_call, so logUnset takes over instead.
 */
#include "PianoRollActions.h"

namespace velmora::Lirado::Features::PianoRoll
{
void PianoRollActions::logUnset (int action, const char* name)
{
    // Each action has its own bit in loggedActions: once 1 and 4 are logged it holds 5, so 4
    // returns here while 2 still gets its line (5 & 2 is 0).
    if ((loggedActions & action) != 0)
        return;

    loggedActions |= action;
    juce::Logger::writeToLog (juce::String ("Piano roll: no handler for ") + name + "; the call is ignored");
}

void PianoRollActions::callSetZoomPreview (double scale, double offset)
{
    if (setZoomPreview)
        setZoomPreview (scale, offset);
    else
        logUnset (1, "setZoomPreview");
}

void PianoRollActions::callSetZoom (double scale, double offset)
{
    if (setZoom)
        setZoom (scale, offset);
    else
        logUnset (2, "setZoom");
}

void PianoRollActions::callConstrainZoom (double& scale, double& offset)
{
    if (constrainZoom)
        constrainZoom (scale, offset);
    else
        logUnset (4, "constrainZoom");
}

void PianoRollActions::callShiftLoop (juce::RelativeTime offset)
{
    if (shiftLoop)
        shiftLoop (offset);
    else
        logUnset (8, "shiftLoop");
}
} // namespace velmora::Lirado::Features::PianoRoll
