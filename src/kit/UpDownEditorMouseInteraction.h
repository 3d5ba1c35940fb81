#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
/** Lets the mouse step an up/down value editor: dragging clicks the editor's up or down button
    once per centimetre of drag (dragging up, or left, clicks the up button), and the wheel clicks
    them once its movement adds up past a threshold. The editor registers it as a mouse listener
    of itself. The drag axis is chosen once the drag leaves a 20-pixel circle. [message thread] */
class UpDownEditorMouseInteraction : public juce::MouseListener
{
public:
    /** An interaction clicking `upButton` and `downButton` (not owned; they must outlive it). With
        `invertHorizontal`, dragging right clicks the up button instead. */
    UpDownEditorMouseInteraction (juce::Button& upButton, juce::Button& downButton, bool invertHorizontal);

    /** Clicks a button whenever the drag crosses a half-centimetre mark (0.5, 1.5, 2.5 cm ... from
        its start), at most once per event. */
    void mouseDrag (const juce::MouseEvent& event) override;

    /** Forgets the drag distance and its axis. */
    void mouseUp (const juce::MouseEvent& event) override;

    /** Adds up the vertical wheel movement and clicks a button when it reaches ±0.1953125 (one
        wheel notch), then starts adding up again. */
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    enum Axis
    {
        undecided = 0,
        vertical = 1,
        horizontal = 2
    };

    juce::Button& upButton;
    juce::Button& downButton;
    const bool invertHorizontal;
    int dragSteps = 0;      // last drag distance along the axis, pixels
    float wheelTotal = 0.0f;
    int axis = undecided;

    JUCE_DECLARE_NON_COPYABLE (UpDownEditorMouseInteraction)
};
} // namespace velmora
