/*
 * Lets views fire their calls without first checking whether anyone connected them. The wrappers
 * without a result pass their arguments and the member's name to one shared helper, which either
 * runs the std::function or logs that name. callGetLastBlockProcessingTime makes the same choice
 * in its own body.
 */
#include "features/mainview/TimelineCalls.h"

namespace velmora::Lirado::Features::MainView
{
namespace
{
// An empty std::function throws std::bad_function_call when called, hence the test first. The name
// comes in as text because a std::function cannot tell which member it is, and it has to be kept
// in step by hand when a member is renamed.
template <typename Function, typename... Args>
void forwardOrLog (const Function& function, const char* name, Args&&... args)
{
    if (function)
        function (std::forward<Args> (args)...);
    else
        juce::Logger::writeToLog (juce::String ("Time line: ") + name + " is not connected");
}
} // namespace

void TimelineCalls::callSetSelectedLoopBounds (std::optional<juce::Range<juce::RelativeTime>> range) const
{
    forwardOrLog (setSelectedLoopBounds, "setSelectedLoopBounds", range);
}

void TimelineCalls::callToggleTemporaryLoop (juce::RelativeTime time) const
{
    forwardOrLog (toggleTemporaryLoop, "toggleTemporaryLoop", time);
}

void TimelineCalls::callEndTemporaryLoop() const { forwardOrLog (endTemporaryLoop, "endTemporaryLoop"); }

void TimelineCalls::callIncreaseStepSize (bool refit, juce::RelativeTime time) const
{
    forwardOrLog (increaseStepSize, "increaseStepSize", refit, time);
}

void TimelineCalls::callDecreaseStepSize (bool refit, juce::RelativeTime time) const
{
    forwardOrLog (decreaseStepSize, "decreaseStepSize", refit, time);
}

void TimelineCalls::callShiftLoop (juce::RelativeTime offset) const { forwardOrLog (shiftLoop, "shiftLoop", offset); }

void TimelineCalls::callStepLoop (int kind, bool forward) const { forwardOrLog (stepLoop, "stepLoop", kind, forward); }

void TimelineCalls::callZoomInAt (juce::RelativeTime time) const { forwardOrLog (zoomInAt, "zoomInAt", time); }

void TimelineCalls::callZoomOutAt (juce::RelativeTime time) const { forwardOrLog (zoomOutAt, "zoomOutAt", time); }

void TimelineCalls::callSetPosition (juce::RelativeTime time) const { forwardOrLog (setPosition, "setPosition", time); }

void TimelineCalls::callRequestPosition (juce::RelativeTime time) const
{
    forwardOrLog (requestPosition, "requestPosition", time);
}

// forwardOrLog returns nothing, so the one call with a result tests its member here and has to
// supply a value itself when that member is empty.
juce::RelativeTime TimelineCalls::callGetLastBlockProcessingTime() const
{
    if (getLastBlockProcessingTime)
        return getLastBlockProcessingTime();

    juce::Logger::writeToLog ("Time line: getLastBlockProcessingTime is not connected");
    return juce::RelativeTime();
}

void TimelineCalls::callKeepOverlay (const velmora::OverlayPlacer::HideToken& token) const
{
    forwardOrLog (keepOverlay, "keepOverlay", token);
}
} // namespace velmora::Lirado::Features::MainView
