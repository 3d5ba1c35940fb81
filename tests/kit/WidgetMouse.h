#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lirado::test
{
/** A framework mouse event on `component` at `position` (local), as if pressed at `pressPosition`,
    for calling a component's mouse callbacks directly. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position, juce::Point<float> pressPosition,
                                        bool wasDragged, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                        juce::Time time = juce::Time (1000))
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, time, pressPosition, juce::Time (500), 1, wasDragged);
}
} // namespace lirado::test
