#include "kit/UpDownEditorMouseInteraction.h"

#include "kit/DisplayLengths.h"

#include <cmath>

namespace velmora
{
namespace
{
// The framework's X11 layer reports one wheel notch as exactly 50/256 = 0.1953125, so the
// threshold counts as reached when equalled: one notch gives one click, as larger notches do
// elsewhere, while the small steps of smooth wheels and touch pads still add up.
constexpr float wheelThreshold = 0.1953125f;
constexpr int axisDecisionDistancePx = 20;
} // namespace

UpDownEditorMouseInteraction::UpDownEditorMouseInteraction (juce::Button& upButtonToUse, juce::Button& downButtonToUse,
                                                            bool shouldInvertHorizontal)
    : upButton (upButtonToUse),
      downButton (downButtonToUse),
      invertHorizontal (shouldInvertHorizontal)
{
}

void UpDownEditorMouseInteraction::mouseDrag (const juce::MouseEvent& event)
{
    const auto previousSteps = dragSteps;
    const auto offset = event.getOffsetFromDragStart();

    if (axis == undecided && event.getDistanceFromDragStart() > axisDecisionDistancePx)
        axis = std::abs (offset.x) > std::abs (offset.y) ? horizontal : vertical;

    dragSteps = axis == horizontal ? offset.x : offset.y;

    auto centimetresPerPixel = 0.1 / DisplayLengths::pixelsPerMillimetre (event.getScreenPosition());

    if (axis == horizontal && invertHorizontal)
        centimetresPerPixel = -centimetresPerPixel;

    const auto previousMark = std::lround (previousSteps * centimetresPerPixel);
    const auto newMark = std::lround (dragSteps * centimetresPerPixel);

    if (newMark < previousMark)
        upButton.triggerClick();
    else if (newMark > previousMark)
        downButton.triggerClick();
}

void UpDownEditorMouseInteraction::mouseUp (const juce::MouseEvent&)
{
    dragSteps = 0;
    axis = undecided;
}

void UpDownEditorMouseInteraction::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    wheelTotal += wheel.deltaY;

    if (wheelTotal >= wheelThreshold)
    {
        upButton.triggerClick();
        wheelTotal = 0.0f;
    }
    else if (wheelTotal <= -wheelThreshold)
    {
        downButton.triggerClick();
        wheelTotal = 0.0f;
    }
}
} // namespace velmora
