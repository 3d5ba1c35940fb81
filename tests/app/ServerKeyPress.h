#pragma once

namespace lirado::test
{
/** Has the X server of $DISPLAY press and release the key of the key symbol named `keySymbolName`
    (as XStringToKeysym names it, such as "KP_Subtract"), with the left Shift held when `withShift`, as a
    keyboard does: the window with the server's keyboard focus gets it. False when the server's keymap
    has no such key or the server cannot be reached. Kept apart from JUCE's headers, whose names the
    X headers' macros would hide. [any thread] */
bool pressKeyOnTheServer (const char* keySymbolName, bool withShift);

/** Has the X server of $DISPLAY move the pointer to the screen point (`x`, `y`) and press and release
    the left button there, as a mouse does: the window under the pointer gets the click, and a window
    manager focuses and raises it. False when the server cannot be reached. Tests that use it move the
    one pointer of the display: they run alone. [any thread] */
bool clickOnTheServer (int x, int y);

/** Has the X server of $DISPLAY press (`down`) or release the key of the key symbol named
    `keySymbolName`, alone: the window with the server's keyboard focus gets it. False when the server's
    keymap has no such key or the server cannot be reached. [any thread] */
bool setKeyOnTheServer (const char* keySymbolName, bool down);

/** A plain window of an X client of its own on $DISPLAY (no JUCE window: JUCE's windows share one
    state of the modifier keys), shown at once, for the keyboard to go to. [message thread] */
class WindowOfAnotherClient
{
public:
    WindowOfAnotherClient();
    ~WindowOfAnotherClient();

    /** Asks the server to give the window the keyboard focus once it is shown, and says whether the
        server says it has it: call again until it does. */
    bool takeTheKeyboard();

    WindowOfAnotherClient (const WindowOfAnotherClient&) = delete;
    WindowOfAnotherClient& operator= (const WindowOfAnotherClient&) = delete;

private:
    void* display = nullptr;
    unsigned long window = 0;
};
} // namespace lirado::test
