#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado
{
/** Keeps one desktop window behind another in the X server's stacking order. The framework's own
    `toBehind` puts the window in front of the other on Linux, and its `toFront` only asks the window
    manager (nothing happens without one), so the order is set here directly. Holds its own connection to
    the display while it lives; does nothing when none can be opened. [message thread] */
class WindowStacking
{
public:
    WindowStacking();
    ~WindowStacking();

    WindowStacking (const WindowStacking&) = delete;
    WindowStacking& operator= (const WindowStacking&) = delete;

    /** Puts `window` directly behind `front` unless it already lies somewhere behind it; true when it
        changed the order. Both must be on the desktop (false otherwise). */
    bool keepBehind (juce::Component& window, juce::Component& front);

    /** True when `window` lies somewhere behind `front` (both on the desktop). */
    bool isBehind (juce::Component& window, juce::Component& front);

private:
    void* display = nullptr;
};
} // namespace velmora::Lirado
