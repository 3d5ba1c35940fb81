#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
/** A busy indicator: eight dots in a row, a wave of two raised dots running left to right every
    250 ms. [message thread] */
class ProcessingAnimation : public juce::Component, private juce::Timer
{
public:
    /** Starts the 250 ms timer at once. */
    ProcessingAnimation();
    ~ProcessingAnimation() override;

    /** Dot `index` (0..7). */
    juce::Component& getDot (int index) noexcept { return *dots[index]; }
    /** The dot raised next. */
    int getCurrentIndex() const noexcept { return currentIndex; }
    /** Moves the wave one step (what the timer does). */
    void step();

    void resized() override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;

private:
    void timerCallback() override { step(); }
    void updateColours();

    juce::OwnedArray<juce::DrawablePath> dots;
    int currentIndex = 0;
    juce::ComponentAnimator animator;
};
} // namespace velmora
