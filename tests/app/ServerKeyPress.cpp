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
    const auto code = symbol != NoSymbol ? XKeysymToKeycode (x, symbol) : 0;
    const auto shiftCode = XKeysymToKeycode (x, XStringToKeysym ("Shift_L"));

    if (code == 0 || (withShift && shiftCode == 0))
        return false;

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
} // namespace lirado::test
