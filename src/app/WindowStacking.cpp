#include "app/WindowStacking.h"

#include <X11/Xlib.h>

#include <optional>
#include <utility>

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

/** The top-level windows of `window` and `front` (see topLevelOf), when both are on the desktop and
    the display is open. */
std::optional<std::pair<Window, Window>> topLevelsOf (Display* display, juce::Component& window, juce::Component& front)
{
    const auto back = nativeWindowOf (window);
    const auto ahead = nativeWindowOf (front);

    if (display == nullptr || ! back.has_value() || ! ahead.has_value())
        return std::nullopt;

    return std::pair { topLevelOf (display, *back), topLevelOf (display, *ahead) };
}

/** True when the top-level window `back` lies somewhere below the top-level window `front`. */
bool liesBehind (Display* display, Window back, Window front)
{
    const auto [backPosition, frontPosition] = stackPositions (display, back, front);
    return backPosition >= 0 && frontPosition >= 0 && backPosition < frontPosition;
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
    const auto windows = topLevelsOf (connection, window, front);
    return windows.has_value() && liesBehind (connection, windows->first, windows->second);
}

bool WindowStacking::keepBehind (juce::Component& window, juce::Component& front)
{
    auto* connection = static_cast<Display*> (display);
    const auto windows = topLevelsOf (connection, window, front);

    if (! windows.has_value() || liesBehind (connection, windows->first, windows->second))
        return false;

    // The first window of the list stays where it is; each next one goes directly below the one before.
    Window order[] = { windows->second, windows->first };
    XRestackWindows (connection, order, 2);
    XFlush (connection);
    return true;
}
} // namespace velmora::Lirado
