#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

using Display = struct _XDisplay;

namespace lirado::test
{
/** One component that the running program reported on screen (see velmora::ShownComponentsReport). */
struct ShownComponent
{
    int depth = 0;
    /** The demangled class, namespaces included. */
    juce::String className;
    juce::String name, id;
    /** A button's, label's or editor's text, else the accessibility title; line breaks as they are. */
    juce::String text;
    /** In the desktop's coordinates, which are the X screen's for the program's scale of 1. */
    juce::Rectangle<int> screenBounds;
    bool enabled = false, blockedByModal = false, isButton = false, toggledOn = false;
    /** The classes of the components it lies in, outermost first. */
    juce::StringArray ancestors;

    /** True when the class is `wanted`, with or without its namespaces. */
    bool isA (const juce::String& wanted) const;
    /** True when one of the components it lies in is of the class `wanted` (see isA). */
    bool liesIn (const juce::String& wanted) const;
    /** True when it can take a click now: enabled and not blocked by a modal component. */
    bool isClickable() const { return enabled && ! blockedByModal; }
};

/** What the program's report file said when it was read: its components in tree order (a later one at
    the same depth lies above an earlier one). Empty while the program has written none. [any thread] */
class ShownComponents
{
public:
    explicit ShownComponents (const juce::File& report);

    const std::vector<ShownComponent>& getAll() const noexcept { return all; }

    /** The topmost clickable button with `text` (ignoring case: some buttons show theirs upper-cased) that lies in a component of the class `container` (any
        container when empty), or null. */
    const ShownComponent* findButton (const juce::String& text, const juce::String& container = {}) const;

    /** The topmost component of the class `className`, or null. */
    const ShownComponent* findClass (const juce::String& className) const;

    /** The classes (without namespaces) of the overlays shown over the windows' content, bottom first. */
    juce::StringArray getOverlays() const;

    /** True when a component lying in one of the class `container` (any when empty) shows a text that
        contains `text` (ignoring case). */
    bool showsText (const juce::String& text, const juce::String& container = {}) const;

    /** How many mouse presses the program has received, and the name and text of the component it
        received the last one on. */
    int getPresses() const noexcept { return presses; }
    const juce::String& getLastPressedName() const noexcept { return lastPressedName; }
    const juce::String& getLastPressedText() const noexcept { return lastPressedText; }

    /** The whole report, for a failure's message. */
    juce::String describe() const { return source; }

private:
    std::vector<ShownComponent> all;
    juce::String source;
    int presses = 0;
    juce::String lastPressedName, lastPressedText;
};

/** Moves the pointer of `display` to the centre of `component` and clicks the left button there once. */
void clickCentreOf (Display* display, const ShownComponent& component);

/** Answers the program's overlays as a user does: given pairs of an overlay class and the text of the
    button that answers it, clicks that button when the overlay shows. A button is clicked only once it
    has stood at one place for half a second of reports, since an overlay may lay itself out again just
    after it shows (as its content arrives) and the report is up to 200 ms old. A click counts once the
    program reports that it received the press on that button; a click that never reached it (as when
    the program's window is built again at start-up) is made again. [message thread] */
class OverlayAnswerer
{
public:
    /** The class of the overlay (or of any component the button lies in) and the button's text. */
    struct Answer
    {
        juce::String overlay, button;
    };

    OverlayAnswerer (Display* display, juce::File report, std::vector<Answer> answers);

    /** Reads the report once. When a click of its own has reached the program's button since the last
        call, returns that button's overlay class; else clicks the button of the first answer whose
        overlay shows, if it has stood still and no click is on its way, and returns empty. */
    juce::String answerOnce();

    /** Pumps the message loop, answering, until one click on `answer`'s button has reached the program
        (at most `timeoutMs`); true when it did. */
    static bool clickUntilReceived (Display* display, const juce::File& report, const Answer& answer, int timeoutMs = 20000);

    /** The clicks made that never reached their button. */
    int getLostClicks() const noexcept { return lostClicks; }

private:
    Display* display;
    juce::File report;
    std::vector<Answer> answers;
    juce::Rectangle<int> lastBounds;
    juce::String lastOverlay;
    juce::uint32 sinceMs = 0;

    /** The click on its way: its answer, the presses reported before it and when it was made. */
    const Answer* pending = nullptr;
    int pressesBefore = 0;
    juce::uint32 clickedAtMs = 0;
    int lostClicks = 0;
};
} // namespace lirado::test
