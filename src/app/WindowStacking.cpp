#include "app/WindowStacking.h"

#include <X11/Xlib.h>

#include <optional>

namespace velmora::Lirado
{
namespace
{
std::optional<Window> nativeWindowOf (juce::Component& component)
{
    if (! component.isOnDesktop())
        return std::nullopt;

    auto* peer = component.getPeer();

    if (peer == nullptr || peer->getNativeHandle() == nullptr)
        return std::nullopt;

    return (Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
}

/** The child of the root window that holds `window`: the window itself, or the frame a window manager
    put around it. */
Window topLevelOf (Display* display, Window window)
{
    for (;;)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return window;

        if (children != nullptr)
            XFree (children);

        if (parent == 0 || parent == root)
            return window;

        window = parent;
    }
}

/** Positions of `a` and `b` among the root's children, bottom first; -1 when not found. */
std::pair<int, int> stackPositions (Display* display, Window a, Window b)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::pair<int, int> positions { -1, -1 };

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return positions;

    for (unsigned int i = 0; i < count; ++i)
    {
        if (children[i] == a)
            positions.first = (int) i;
        if (children[i] == b)
            positions.second = (int) i;
    }

    if (children != nullptr)
        XFree (children);

    return positions;
}
} // namespace

WindowStacking::WindowStacking()
    : display (XOpenDisplay (nullptr))
{
}

WindowStacking::~WindowStacking()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

bool WindowStacking::isBehind (juce::Component& window, juce::Component& front)
{
    auto* connection = static_cast<Display*> (display);
    const auto back = nativeWindowOf (window);
    const auto ahead = nativeWindowOf (front);

    if (connection == nullptr || ! back.has_value() || ! ahead.has_value())
        return false;

    const auto [backPosition, frontPosition] = stackPositions (connection, topLevelOf (connection, *back), topLevelOf (connection, *ahead));
    return backPosition >= 0 && frontPosition >= 0 && backPosition < frontPosition;
}

bool WindowStacking::keepBehind (juce::Component& window, juce::Component& front)
{
    auto* connection = static_cast<Display*> (display);
    const auto back = nativeWindowOf (window);
    const auto ahead = nativeWindowOf (front);

    if (connection == nullptr || ! back.has_value() || ! ahead.has_value() || isBehind (window, front))
        return false;

    // The first window of the list stays where it is; each next one goes directly below the one before.
    Window order[] = { topLevelOf (connection, *ahead), topLevelOf (connection, *back) };
    XRestackWindows (connection, order, 2);
    XFlush (connection);
    return true;
}
} // namespace velmora::Lirado
