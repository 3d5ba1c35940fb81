// JUCE declares its X window system only for those who ask for the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "app/WindowEventWakeUp.h"

namespace velmora::Lirado
{
WindowEventQueueWatch::WindowEventQueueWatch()
{
    startTimer (20);
}

WindowEventQueueWatch::~WindowEventQueueWatch()
{
    stopTimer();
}

void WindowEventQueueWatch::timerCallback()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    int waiting = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        waiting = XEventsQueued (display, QueuedAlready);
    }

    // The handler takes events while Xlib has any, queued or readable, as it does when woken.
    if (waiting > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display));
}
} // namespace velmora::Lirado
