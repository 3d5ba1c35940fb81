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

struct QueuedClickCase
{
    const char* name;
    bool watched;
};

class WindowEventQueue : public ::testing::TestWithParam<QueuedClickCase>
{
};

TEST_P (WindowEventQueue, AClickReadIntoXlibsQueueReachesTheButton)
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
    pumpMessagesFor (300);

    std::unique_ptr<velmora::Lirado::WindowEventQueueWatch> watch;
    if (GetParam().watched)
        watch = std::make_unique<velmora::Lirado::WindowEventQueueWatch>();

    ASSERT_TRUE (sendClick (window, { 100, 40 }));

    // Give the server time to write the click to JUCE's connection, then make a round trip on that
    // connection as the message thread does while it repaints: Xlib reads the click into its queue and
    // the connection is no longer readable.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync (display, False);
        ASSERT_GT (XEventsQueued (display, QueuedAlready), 0) << "the click should be in Xlib's queue now";
    }

    const auto clicked = pumpMessagesUntil ([&] { return clicks > 0; }, 1000);

    if (GetParam().watched)
        EXPECT_TRUE (clicked) << "the click stayed in Xlib's queue";
    else
        EXPECT_FALSE (clicked) << "JUCE handled a queued event by itself: the watch may no longer be needed";
}

INSTANTIATE_TEST_SUITE_P (Queue, WindowEventQueue,
                          ::testing::Values (QueuedClickCase { "Unwatched", false }, QueuedClickCase { "Watched", true }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
} // namespace
} // namespace lirado::test
