#pragma once

namespace velmora::Lirado
{
/** Makes each key press act with the Shift, Ctrl and Alt that were held when it was pressed.

    JUCE 7 on Linux keeps the state of those keys from the key events its windows get. A release that
    goes elsewhere (the window manager's grab takes Alt's at Alt+Tab, or the key is let go in another
    window) leaves the key down for JUCE until the pointer next crosses one of its windows, and every
    plain key meanwhile acts as that modifier + key. The X server puts the state it saw into every key
    event: while this object lives, JUCE takes a key press's Shift, Ctrl and Alt from the event itself
    as it reads the key (Alt pressed on its own is then added as before). Key releases and mouse events
    are read as JUCE reads them. Does nothing without a display. [message thread] */
class KeyEventModifiers
{
public:
    KeyEventModifiers();
    ~KeyEventModifiers();

    KeyEventModifiers (const KeyEventModifiers&) = delete;
    KeyEventModifiers& operator= (const KeyEventModifiers&) = delete;

private:
    bool installed = false;
};
} // namespace velmora::Lirado
