#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/types.h>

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
} // namespace lirado::test
