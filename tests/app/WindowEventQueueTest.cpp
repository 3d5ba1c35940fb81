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

#include <thread>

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

/** Shows a button in a window of its own, clicks it while the message thread makes a round trip on
    JUCE's connection (as it does while it repaints), so that Xlib reads the click into its queue and the
    connection is no longer readable, then pumps messages for up to a second. True when the button was
    clicked. With `watched`, a WindowEventQueueWatch runs meanwhile. */
bool clickReadIntoTheQueueArrives (bool watched)
{
    juce::TextButton button ("Press");
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    button.setBounds (100, 100, 200, 80);
    button.addToDesktop (0);
    button.setVisible (true);

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    EXPECT_NE (display, nullptr);
    EXPECT_NE (button.getPeer(), nullptr);
    if (display == nullptr || button.getPeer() == nullptr)
        return false;

    const auto window = (::Window) reinterpret_cast<juce::pointer_sized_uint> (button.getPeer()->getNativeHandle());

    // Let the window map and settle: its own events are handled before the click.
    pumpMessagesFor (300);

    std::unique_ptr<velmora::Lirado::WindowEventQueueWatch> watch;
    if (watched)
        watch = std::make_unique<velmora::Lirado::WindowEventQueueWatch>();

    EXPECT_TRUE (sendClick (window, { 100, 40 }));

    // Time for the server to write the click to JUCE's connection, then the round trip.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync (display, False);
        EXPECT_GT (XEventsQueued (display, QueuedAlready), 0) << "the click should be in Xlib's queue now";
    }

    return pumpMessagesUntil ([&] { return clicks > 0; }, 1000);
}

TEST (WindowEventQueue, AClickReadIntoXlibsQueueReachesTheButtonWithTheWatch)
{
    EXPECT_TRUE (clickReadIntoTheQueueArrives (true)) << "the click stayed in Xlib's queue";
}

// Shows that the case above tests something. It runs alone: another test's window would send this one
// events (focus, pointer crossings) that wake JUCE up and take the click along.
TEST (WindowEventQueue, AClickReadIntoXlibsQueueWaitsWithoutTheWatchAlone)
{
    EXPECT_FALSE (clickReadIntoTheQueueArrives (false)) << "JUCE handled a queued event by itself: the watch may no longer be needed";
}
} // namespace
} // namespace lirado::test
