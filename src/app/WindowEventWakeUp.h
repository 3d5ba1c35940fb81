#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado
{
/** Sends `component`'s window a client message that JUCE ignores, through a connection of its own.

    JUCE 7 on Linux waits for its X connection to become readable before it handles window events.
    Events that arrive while the application is still starting can be read into Xlib's queue by a
    call that does not handle them; they would then wait for the next event from the server, which
    on a display without a window manager (a close request on bare Xvfb) may never come. The message
    makes the connection readable, and JUCE handles everything queued. Does nothing without a peer or
    a display. [message thread] */
void wakeWindowEventQueue (juce::Component& component);
} // namespace velmora::Lirado
