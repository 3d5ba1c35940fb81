#pragma once

namespace velmora::Lirado
{
/** Makes sure the X server knows the window-manager protocol atoms (WM_PROTOCOLS, WM_DELETE_WINDOW,
    WM_TAKE_FOCUS, _NET_WM_PING) before JUCE opens its display.

    JUCE only announces the protocols whose atoms already exist when it starts. On an X server with no
    window manager (a bare Xvfb) nobody has created them, so the main window would ignore a close
    request. The connection that created the atoms stays open while this object lives, because a server
    that loses its last client resets and forgets them. Does nothing when no display can be opened.
    [message thread, before the application starts] */
class WindowProtocolAtoms
{
public:
    WindowProtocolAtoms();
    ~WindowProtocolAtoms();

    WindowProtocolAtoms (const WindowProtocolAtoms&) = delete;
    WindowProtocolAtoms& operator= (const WindowProtocolAtoms&) = delete;

private:
    void* display = nullptr;
};
} // namespace velmora::Lirado
