/*
 * Creates the atoms over a private connection, which is stored only once they exist and closed by
 * the destructor.
 */
#include "WindowProtocols.h"

#include <X11/Xlib.h>

namespace velmora::Lirado
{
WindowProtocolAtoms::WindowProtocolAtoms()
{
    auto* connection = XOpenDisplay (nullptr);
    if (connection == nullptr)
        return;

    char wmProtocols[] = "WM_PROTOCOLS";
    char wmDeleteWindow[] = "WM_DELETE_WINDOW";
    char wmTakeFocus[] = "WM_TAKE_FOCUS";
    char netWmPing[] = "_NET_WM_PING";
    char* names[] = { wmProtocols, wmDeleteWindow, wmTakeFocus, netWmPing };
    Atom atoms[4] {};
    // False for only_if_exists makes the server create a missing atom; True would just return None
    // for it.
    XInternAtoms (connection, names, 4, False, atoms);
    XSync (connection, False);
    display = connection;
}

WindowProtocolAtoms::~WindowProtocolAtoms()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}
} // namespace velmora::Lirado
