#include "app/WindowEventWakeUp.h"

#include <X11/Xlib.h>

namespace velmora::Lirado
{
void wakeWindowEventQueue (juce::Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return;

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    const auto window = (Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());

    char wakeName[] = "_LIRADO_WAKE_UP";
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, wakeName, False);
    event.xclient.format = 32;
    XSendEvent (display, window, False, NoEventMask, &event);
    XSync (display, False);
    XCloseDisplay (display);
}
} // namespace velmora::Lirado
