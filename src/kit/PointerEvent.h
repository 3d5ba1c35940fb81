#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
/** What the gesture classes of the kit need of one press, drag or release, as a plain value.
    It is made from a framework mouse event (`fromMouseEvent`), or built directly by code that
    has the events of an input source the framework cannot represent on this platform (the Linux
    windowing layer creates no touch sources, so touches are fed in through this type).
    Times are the framework's millisecond time values; screen positions are logical pixels. */
struct PointerEvent
{
    /** Input types, equal to the framework's mouse-input-source types. */
    enum InputType
    {
        mouse = 0,
        touch = 1,
        pen = 2
    };

    /** The event's fields taken from a framework mouse event. [message thread] Allocates nothing. */
    static PointerEvent fromMouseEvent (const juce::MouseEvent& event);

    /** A copy with `clickCount` replaced by `newClickCount`. */
    PointerEvent withClickCount (int newClickCount) const;

    int inputType = mouse;                              ///< 0 mouse, 1 touch, 2 pen.
    int sourceIndex = 0;                                ///< Finger or device index of the source.
    juce::Component::SafePointer<juce::Component> component; ///< Component that received the event.
    juce::Point<float> position;                        ///< Position relative to `component`.
    juce::Point<int> screenPosition;                    ///< Position of this event on screen.
    juce::Point<int> pressScreenPosition;               ///< Position of the press on screen.
    juce::ModifierKeys mods;                            ///< Modifier keys and buttons held.
    juce::int64 eventTimeMs = 0;                        ///< Time of this event.
    juce::int64 pressTimeMs = 0;                        ///< Time of the press this event belongs to.
    int clickCount = 1;                                 ///< Click count of the press.
    bool movedSincePress = false;                       ///< True once the source left its press point.
};
} // namespace velmora
