#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::Lirado::Features::FocusView
{
/** The handle of the focus selection over the focus display: dragging its body reports the
    rectangle moved, dragging its 10-pixel border resizes it (never below 45 x 45 nor beyond the
    display), a double click reports the empty rectangle. It paints nothing (the display draws the
    selection) and does not move itself when dragged: the reported rectangle goes to the model, and
    the view places the handle again from the model. [message thread] */
class SelectionRectangle : public juce::Component
{
public:
    /** Smallest width and height of a resized selection, in pixels. */
    static constexpr int minimumSize = 45;

    SelectionRectangle();
    ~SelectionRectangle() override;

    /** Told about every reported rectangle (in the parent's coordinates) and whether the gesture
        ended with it. */
    std::function<void (juce::Rectangle<int>, bool isFinal)> onChange;

    /** Told when a press on the body or the border begins a gesture. */
    std::function<void()> onGestureStart;

    /** Hands `r`, kept within the parent's bounds, to onChange; nothing without a parent or
        without onChange. */
    void reportBounds (juce::Rectangle<int> r, bool isFinal);

    /** The border fills the rectangle. */
    void resized() override;

    /** Remembers the bounds at the press of the body. */
    void mouseDown (const juce::MouseEvent& e) override;

    /** Reports the remembered bounds moved by the drag, not final. */
    void mouseDrag (const juce::MouseEvent& e) override;

    /** Reports the remembered bounds moved by the drag, final (not after a double click). */
    void mouseUp (const juce::MouseEvent& e) override;

    /** Reports the empty rectangle, final: the selection is cleared. */
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    class DraggableBorder;

    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<DraggableBorder> border;
    juce::Rectangle<int> dragStartBounds;
    bool isIgnoringGesture = false;
};
} // namespace velmora::Lirado::Features::FocusView
