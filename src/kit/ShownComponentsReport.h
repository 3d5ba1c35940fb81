#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
/** Describes the components on screen in a text file, for programs that drive Lirado from outside
    (its program tests) and find its buttons and texts by class, name and text rather than by where
    they were last drawn. Asked for by the environment variable `LIRADO_REPORT_COMPONENTS` naming the
    file. Every 200 ms, when the description has changed, the file is replaced as a whole (written
    beside it and renamed over it), so a reader never sees half of it.

    One line per showing component, parents before their children and children in their z-order
    (later lines lie above earlier ones at the same depth), tab-separated:
        depth, class (demangled), component name, component identifier, text, x, y, width, height, flags
    The text is a button's text, a label's or text editor's text, or else the accessibility title;
    line breaks in it are written as "\n" and tabs as spaces. The bounds are in the desktop's logical
    coordinates. The flags: "e" enabled, "m" blocked by a modal component, "b" a button, "t" a button
    toggled on. A last line tells the mouse presses the program has received, so that a driver knows
    whether a click of its own reached the program at all:
        "presses", count, class of the last pressed component, its name, its text, x, y
    [message thread] */
class ShownComponentsReport : private juce::Timer,
                              private juce::MouseListener
{
public:
    /** The name of the environment variable that names the report file. */
    static constexpr const char* environmentVariable = "LIRADO_REPORT_COMPONENTS";

    /** The file the environment asks for, or a default File when it asks for none. */
    static juce::File getRequestedFile();

    /** Starts writing to `file` at once. */
    explicit ShownComponentsReport (const juce::File& file);
    ~ShownComponentsReport() override;

    /** The description of every showing desktop component and its showing descendants, as written to
        the file. Allocates. */
    static juce::String describeShownComponents();

private:
    void timerCallback() override;
    void mouseDown (const juce::MouseEvent& event) override;

    juce::File file;
    juce::String written;
    int presses = 0;
    juce::String lastPress;

    JUCE_DECLARE_NON_COPYABLE (ShownComponentsReport)
};
} // namespace velmora
