#pragma once

#include <juce_events/juce_events.h>

namespace velmora::Lirado
{
/** Hands JUCE the window events that wait in Xlib's queue.

    JUCE 7 on Linux handles window events when its X connection becomes readable. Any call on the
    message thread that waits for the server (a repaint waiting for its completion event, a window
    property read) reads the events that came meanwhile into Xlib's queue, and the connection is then
    no longer readable: those events wait for the next one from the server. While the user moves the
    mouse that is a moment; on an idle window it can be for ever (a click, or a close request on a
    display without a window manager). Every 20 ms the watch looks at the queue (no round trip) and,
    when something waits, runs JUCE's own handler for the connection. Does nothing without a display.
    [message thread] */
class WindowEventQueueWatch : private juce::Timer
{
public:
    WindowEventQueueWatch();
    ~WindowEventQueueWatch() override;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (WindowEventQueueWatch)
};
} // namespace velmora::Lirado
