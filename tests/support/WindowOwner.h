#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/types.h>

#include <functional>

namespace lirado::test
{
/** True when `window` names process `pid` as its owner (the _NET_WM_PID property JUCE sets on its
    top-level windows). */
inline bool isWindowOfProcess (Display* display, Window window, pid_t pid)
{
    const auto pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool owned = false;

    if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) == Success
        && data != nullptr)
    {
        owned = items == 1 && (pid_t) *reinterpret_cast<unsigned long*> (data) == pid;
        XFree (data);
    }

    return owned;
}

/** True when the X server's keyboard focus is in a window that `matches` (the focused window or one of
    its first ancestors). Asks the server. */
inline bool isFocusInside (Display* display, const std::function<bool (Window)>& matches)
{
    Window focused = 0;
    int revert = 0;
    XGetInputFocus (display, &focused, &revert);

    for (int depth = 0; depth < 8 && focused != 0 && focused != PointerRoot; ++depth)
    {
        if (matches (focused))
            return true;

        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, focused, &root, &parent, &children, &count) == 0)
            return false;

        if (children != nullptr)
            XFree (children);

        focused = parent;
    }

    return false;
}
} // namespace lirado::test
