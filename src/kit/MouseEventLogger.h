#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
/** Diagnostic mouse listener: once attached to components (or to the desktop as a global mouse
    listener) it writes one line for every button press, drag, release, double click and wheel
    movement, naming the input source (mouse, pen or touch) so that touch problems can be traced.
    A line reads, for example:
    "1700000000123 touch[1] up   ; pos (10, 20); mods 0; dragged;  pressed 250 ms;"
    Moves, enters, exits and magnify gestures are not logged. [message thread] */
class MouseEventLogger : public juce::MouseListener
{
public:
    /** Writes one line. The default passes it to the framework's current logger (or, without one,
        to the debugger output). Allocates. */
    virtual void log (const juce::String& line);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    /** The line logged for `event` under `eventName`; the wheel part is added when `wheel` is set.
        Allocates. */
    static juce::String formatLine (const juce::MouseEvent& event, const juce::String& eventName,
                                    const juce::MouseWheelDetails* wheel = nullptr);
};
} // namespace velmora
