// Window events that Xlib has already read from the server must reach the window even when nothing more
// arrives: JUCE wakes up for window events only when its X connection becomes readable, so an event read
// into Xlib's queue by some other call on the message thread (a repaint waiting for its completion, a
// window property read) would wait for the next event from the server. On an idle window that is a click
// that never arrives.

// Before Xlib, whose macros (None, Bool) would otherwise replace names of GoogleTest.
#include <gtest/gtest.h>

// JUCE declares its X window system only for those who ask for the X headers, before any JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "MessagePump.h"

#include "app/WindowEventWakeUp.h"

#include <X11/Xlib.h>


namespace lirado::test
{
namespace
{
/** A press and release of the left button at `at` in `window`, sent through a connection of the test's
    own, as the server would deliver a click. Returns once the server has handled both. */
bool sendClick (::Window window, juce::Point<int> at)
{
    auto* other = XOpenDisplay (nullptr);
    if (other == nullptr)
        return false;

    for (const auto type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        auto& button = event.xbutton;
        button.type = type;
        button.display = other;
        button.window = window;
        button.root = DefaultRootWindow (other);
        button.time = CurrentTime;
        button.x = at.x;
        button.y = at.y;
        button.button = Button1;
        button.state = type == ButtonPress ? 0u : (unsigned) Button1Mask;
        button.same_screen = True;
        XSendEvent (other, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }

    XSync (other, False);
    XCloseDisplay (other);
    return true;
}

/** True when Xlib's own queue holds a button press for `window`; takes nothing out of the queue. */
bool pressIsInXlibsQueue (::Display* display, ::Window window)
{
    struct Search
    {
        ::Window window;
        bool found = false;
    } search { window };

    XEvent unused;
    XCheckIfEvent (display, &unused, [] (::Display*, XEvent* event, XPointer argument) -> int {
        auto& s = *reinterpret_cast<Search*> (argument);
        if (event->type == ButtonPress && event->xbutton.window == s.window)
            s.found = true;
        return False;
    }, reinterpret_cast<XPointer> (&search));
    return search.found;
}

/** Shows a button in a window of its own and clicks it while the message thread makes a round trip on
    JUCE's connection (as it does while it repaints), so that Xlib reads the click into its queue, where
    JUCE's wake-up for a readable connection does not see it. A WindowEventQueueWatch runs meanwhile. */
TEST (WindowEventQueue, AClickReadIntoXlibsQueueReachesTheButtonWithTheWatch)
{
    juce::TextButton button ("Press");
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    button.setBounds (100, 100, 200, 80);
    button.addToDesktop (0);
    button.setVisible (true);

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);
    ASSERT_NE (button.getPeer(), nullptr);

    const auto window = (::Window) reinterpret_cast<juce::pointer_sized_uint> (button.getPeer()->getNativeHandle());

    // Let the window map and settle: its own events are handled before the click.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return button.isShowing(); }));
    pumpMessagesFor (100);

    velmora::Lirado::WindowEventQueueWatch watch;

    // The click is sent and handled by the server before the round trip below is asked for, so the
    // server writes it to JUCE's connection ahead of the round trip's reply, and Xlib reads both.
    ASSERT_TRUE (sendClick (window, { 100, 40 }));
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync (display, False);
        ASSERT_TRUE (pressIsInXlibsQueue (display, window)) << "the click should wait in Xlib's queue now";
    }

    EXPECT_TRUE (pumpMessagesUntil ([&] { return clicks > 0; }, 5000)) << "the click stayed in Xlib's queue";
}
} // namespace
} // namespace lirado::test
