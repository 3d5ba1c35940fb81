/*
 * Injects keyboard and mouse input into the X server through the XTest extension, and provides a
 * bare X window that can compete for the keyboard focus. The three input functions each open their
 * own connection, queue their events, sync and close it, so they share no state. The window class
 * instead keeps one connection from constructor to destructor, because the server destroys a
 * client's windows when its connection closes.
 */
#include "ServerKeyPress.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <memory>

namespace lirado::test
{
bool pressKeyOnTheServer (const char* keySymbolName, bool withShift)
{
    const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (display == nullptr)
        return false;

    auto* x = display.get();
    const auto symbol = XStringToKeysym (keySymbolName);
    // An unknown name gives NoSymbol and a symbol on no key gives keycode 0, so a code of 0 stands
    // for both failures.
    const auto code = symbol != NoSymbol ? XKeysymToKeycode (x, symbol) : 0;
    const auto shiftCode = XKeysymToKeycode (x, XStringToKeysym ("Shift_L"));

    if (code == 0 || (withShift && shiftCode == 0))
        return false;

    // Shift goes down before the key and comes up after it, so the server counts it as held during
    // the press.
    if (withShift)
        XTestFakeKeyEvent (x, shiftCode, True, CurrentTime);

    XTestFakeKeyEvent (x, code, True, CurrentTime);
    XTestFakeKeyEvent (x, code, False, CurrentTime);

    if (withShift)
        XTestFakeKeyEvent (x, shiftCode, False, CurrentTime);

    XSync (x, False);
    return true;
}

bool clickOnTheServer (int x, int y)
{
    const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (display == nullptr)
        return false;

    auto* connection = display.get();
    XTestFakeMotionEvent (connection, DefaultScreen (connection), x, y, CurrentTime);
    XTestFakeButtonEvent (connection, 1, True, CurrentTime);
    XTestFakeButtonEvent (connection, 1, False, CurrentTime);
    XSync (connection, False);
    return true;
}
bool setKeyOnTheServer (const char* keySymbolName, bool down)
{
    const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (display == nullptr)
        return false;

    auto* x = display.get();
    const auto symbol = XStringToKeysym (keySymbolName);
    const auto code = symbol != NoSymbol ? XKeysymToKeycode (x, symbol) : 0;

    if (code == 0)
        return false;

    XTestFakeKeyEvent (x, code, down ? True : False, CurrentTime);
    XSync (x, False);
    return true;
}

WindowOfAnotherClient::WindowOfAnotherClient()
{
    auto* x = XOpenDisplay (nullptr);

    if (x == nullptr)
        return;

    // Stays null when the server cannot be reached; the other methods check for that.
    display = x;
    window = XCreateSimpleWindow (x, DefaultRootWindow (x), 40, 40, 300, 200, 0, 0, 0);
    XSelectInput (x, window, KeyPressMask | KeyReleaseMask | FocusChangeMask);
    XMapRaised (x, window);
    XSync (x, False);
}

WindowOfAnotherClient::~WindowOfAnotherClient()
{
    if (auto* x = static_cast<Display*> (display))
    {
        XDestroyWindow (x, window);
        XCloseDisplay (x);
    }
}

bool WindowOfAnotherClient::takeTheKeyboard()
{
    auto* x = static_cast<Display*> (display);

    if (x == nullptr)
        return false;

    XWindowAttributes attributes {};

    // Focusing a window that is not viewable is a BadMatch error, which Xlib's default handler
    // answers by ending the process.
    if (XGetWindowAttributes (x, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return false;

    Window focused = 0;
    int revertTo = 0;
    XGetInputFocus (x, &focused, &revertTo);

    if (focused == window)
        return true;

    XSetInputFocus (x, window, RevertToParent, CurrentTime);
    XSync (x, False);
    XGetInputFocus (x, &focused, &revertTo);
    return focused == window;
}
} // namespace lirado::test
