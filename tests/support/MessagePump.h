#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace juce
{
class Component;
}

namespace lirado::test
{
/** Runs the message loop of the calling (message) thread until `isDone` returns true or
    `timeoutMs` milliseconds have passed. Returns the last result of `isDone`.
    [message thread] Needs a running JUCE initialiser (the GUI test main provides one). */
bool pumpMessagesUntil (const std::function<bool()>& isDone, int timeoutMs = 5000);

/** Runs the message loop for `durationMs` milliseconds, delivering what is due. [message thread] */
void pumpMessagesFor (int durationMs);

/** Brings a top-level window to the front and runs the message loop until it shows and its peer has
    the keyboard focus (asking again while it has not), for at most `timeoutMs`. Returns whether it got
    the focus. [message thread] */
bool bringToFrontWithFocus (juce::Component& window, int timeoutMs = 5000);

/** Runs the message loop until `component` (or, with `orChild`, one of its children) has the keyboard
    focus, for at most `timeoutMs`. Without a window manager the server's focus-in event for a window
    can arrive long after the window was focused, and on it JUCE hands the keyboard focus to the
    window itself, away from the component that had just taken it: when the focus sits on the window
    itself after a second, the component asks for it again. Returns whether it got it. [message thread] */
bool waitForKeyboardFocus (juce::Component& component, bool orChild, int timeoutMs = 20000);

/** Puts the X server's pointer at `screenPosition` and hands the window under it the move.

    JUCE reads the live pointer (hover, a button's release) from the server, but a move it asks for is
    only a request in Xlib's buffer until something flushes it, and the move the server then reports to
    the window can be read into Xlib's queue where JUCE does not look. So the move is asked for until
    the server reports the pointer there (a round trip, which also sends the request), and then the
    desktop window under that point is given the move as the server reports it, so that the component
    under the pointer is known at once. Returns false when the server has not put the pointer there
    within `timeoutMs`. Tests that use it move the one pointer of the display: they run alone.
    [message thread] */
bool movePointerTo (juce::Point<int> screenPosition, int timeoutMs = 5000);
} // namespace lirado::test
