/*
 * Raises and lowers a row of dots with a ComponentAnimator, driven by a repeating timer that calls
 * step(). currentIndex is the only wave state, and resized() sets the resting row that step()
 * animates away from and back to.
 */
#include "kit/ProcessingAnimation.h"

namespace velmora
{
ProcessingAnimation::ProcessingAnimation()
{
    for (int i = 0; i < 8; ++i)
    {
        auto* dot = dots.add (new juce::DrawablePath());
        juce::Path circle;
        circle.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
        dot->setPath (circle);
        addAndMakeVisible (dot);
    }

    updateColours();
    startTimer (250);
}

ProcessingAnimation::~ProcessingAnimation()
{
    stopTimer();
    animator.cancelAllAnimations (false);
}

void ProcessingAnimation::step()
{
    const auto height = getHeight();
    auto moveTo = [this, height] (int index, int y)
    {
        auto* dot = dots[index];
        animator.animateComponent (dot, dot->getBounds().withY (juce::jmin (y, height)), 1.0f, 500, false, 1.0, 1.0);
    };

    moveTo (currentIndex, 0);
    // The second dot raised before this one goes down: at index 2, dot 2 rises, dot 0 falls and
    // dot 1 stays up.
    moveTo ((currentIndex + 6) % 8, height - 10);
    currentIndex = (currentIndex + 1) % 8;
}

void ProcessingAnimation::resized()
{
    // A running animation would carry dots on to targets computed from the old height.
    animator.cancelAllAnimations (false);
    const auto strip = juce::jmin (getHeight(), 10);
    const auto space = getWidth() - 10;

    for (int i = 0; i < dots.size(); ++i)
        dots[i]->setBounds (i * space / 7, getHeight() - strip, 10, strip);
}

void ProcessingAnimation::parentHierarchyChanged() { updateColours(); }
void ProcessingAnimation::lookAndFeelChanged() { updateColours(); }

void ProcessingAnimation::updateColours()
{
    for (auto* dot : dots)
        dot->setFill (findColour (0x300001d, true));
}
} // namespace velmora
