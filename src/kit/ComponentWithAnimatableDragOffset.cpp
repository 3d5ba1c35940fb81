/*
 * Turns the screen points of one or more fingers into a drag offset and scale, by comparing their
 * centre and spread with those of the reference points. updateDrag drives this: whether
 * currentTouches was empty before the call, and whether the new set is empty, decides between
 * start, movement and end. The result passes through constrainDrag before it is stored, and
 * getDisplayedBounds and paint work from the stored values. The free functions climb from a
 * component to the nearest drag component and forward to it.
 */
#include "kit/ComponentWithAnimatableDragOffset.h"

#include "kit/GestureListenerCalls.h"

#include <cmath>

namespace velmora::TouchGestures
{
namespace
{
struct Spread
{
    juce::Point<double> centre;
    double spread = 0.0; // sum of the points' distances from their centre
};

// The count must not exceed the number of points. For (0, 0) and (6, 8) the centre is (3, 4) and
// the spread 5 + 5 = 10; a single point has spread 0.
Spread measureSpread (const juce::Array<juce::Point<int>>& points, int count)
{
    Spread result;

    if (count <= 0)
        return result;

    for (int i = 0; i < count; ++i)
        result.centre += points.getReference (i).toDouble();

    result.centre /= static_cast<double> (count);

    for (int i = 0; i < count; ++i)
        result.spread += points.getReference (i).toDouble().getDistanceFrom (result.centre);

    return result;
}

// The search begins with the component itself, and null gives null. The const_cast lets the const
// getters and the updating functions share it.
ComponentWithAnimatableDragOffset* findDragComponent (const juce::Component* component)
{
    for (auto* c = const_cast<juce::Component*> (component); c != nullptr; c = c->getParentComponent())
        if (auto* found = dynamic_cast<ComponentWithAnimatableDragOffset*> (c))
            return found;

    return nullptr;
}
} // namespace

ComponentWithAnimatableDragOffset::ComponentWithAnimatableDragOffset (int dragFlagsToUse, bool shouldRepaintOnChange,
                                                                      bool shouldSnapshotWhileDragging)
    : dragFlags (dragFlagsToUse),
      repaintOnChange (shouldRepaintOnChange),
      snapshotWhileDragging (shouldSnapshotWhileDragging)
{
}

ComponentWithAnimatableDragOffset::~ComponentWithAnimatableDragOffset()
{
    // Children that outlive this component must not stay invisible.
    dropSnapshotAndShowChildren();
}

void ComponentWithAnimatableDragOffset::addListener (Listener* listener)
{
    detail::addGestureListener (listeners, listener);
}

void ComponentWithAnimatableDragOffset::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

// A 200 x 100 component with scale (1, 1.5) and offset (0, 0.1) first becomes 200 x 150 about its
// centre, so y runs from -25 to 125. The offset then adds 10 pixels: -15 to 135.
juce::Rectangle<float> ComponentWithAnimatableDragOffset::getDisplayedBounds() const noexcept
{
    const auto bounds = getLocalBounds().toFloat();
    const auto centre = bounds.getCentre();
    const auto scaledWidth = bounds.getWidth() * dragScale.x;
    const auto scaledHeight = bounds.getHeight() * dragScale.y;

    return juce::Rectangle<float> (scaledWidth, scaledHeight)
        .withCentre (centre)
        .translated (dragOffset.x * bounds.getWidth(), dragOffset.y * bounds.getHeight());
}

void ComponentWithAnimatableDragOffset::paint (juce::Graphics& g)
{
    if (isBeingDragged())
        drawSnapshot (g, snapshot, getDisplayedBounds());
}

void ComponentWithAnimatableDragOffset::constrainDrag (juce::Point<float>&, juce::Point<float>&)
{
}

void ComponentWithAnimatableDragOffset::drawSnapshot (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> target)
{
    if (image.isValid())
        g.drawImage (image, target, juce::RectanglePlacement::stretchToFit);
}

void ComponentWithAnimatableDragOffset::takeSnapshotAndHideChildren()
{
    // Taken before the children turn transparent, or they would be missing from the image.
    // currentTouches is still empty at this point of a drag start, so paint adds no snapshot of
    // its own.
    if (! getLocalBounds().isEmpty())
        snapshot = createComponentSnapshot (getLocalBounds(), true, 1.0f);

    childAlphas.clearQuick();

    for (auto* child : getChildren())
    {
        childAlphas.add (child->getAlpha());
        child->setAlpha (0.0f);
    }
}

void ComponentWithAnimatableDragOffset::dropSnapshotAndShowChildren()
{
    snapshot = {};

    // Alphas are matched to children by index, and the smaller count keeps that index valid in
    // both lists. If no snapshot was taken childAlphas is empty and no child is touched.
    const auto numToRestore = juce::jmin (getNumChildComponents(), childAlphas.size());

    for (int i = 0; i < numToRestore; ++i)
        getChildComponent (i)->setAlpha (childAlphas.getUnchecked (i));

    childAlphas.clearQuick();
}

void ComponentWithAnimatableDragOffset::updateDrag (const juce::Array<juce::Point<int>>& screenPoints, juce::Component* origin, int flagsOverride)
{
    const auto wasDragging = ! currentTouches.isEmpty();

    // A finger added or lifted restarts the reference, so the content does not jump.
    if (wasDragging && ! screenPoints.isEmpty() && screenPoints.size() != currentTouches.size())
        startTouches = screenPoints;

    if (! wasDragging && ! screenPoints.isEmpty())
    {
        // Reset at the start rather than at the end, so the last values stay readable after the
        // drag.
        dragOffset = {};
        dragScale = { 1.0f, 1.0f };
        // Hook and listeners run before the snapshot, so changes they make to the children appear
        // in it.
        dragStarted();
        detail::callGestureListenersLastFirst (listeners, [] (Listener& l) { l.dragStarted(); });
        startTouches = screenPoints;

        if (snapshotWhileDragging)
            takeSnapshotAndHideChildren();
    }
    else if (wasDragging && screenPoints.isEmpty())
    {
        startTouches.clearQuick();

        if (snapshotWhileDragging)
            dropSnapshotAndShowChildren();

        if (repaintOnChange)
            repaint();
    }

    currentTouches = screenPoints;

    if (currentTouches.isEmpty())
        return;

    const auto count = juce::jmin (startTouches.size(), currentTouches.size());
    const auto start = measureSpread (startTouches, count);
    const auto current = measureSpread (currentTouches, count);
    // A nonzero override replaces the component's own flags; the two are not combined.
    const auto flagsToUse = flagsOverride != 0 ? flagsOverride : dragFlags;
    const auto width = static_cast<double> (getWidth());
    const auto height = static_cast<double> (getHeight());

    // An empty component or fingers that started on one point give no ratio to divide by.
    const auto followsVertically = (flagsToUse & followVertical) != 0 && height > 0.0;
    const auto followsHorizontally = (flagsToUse & followHorizontal) != 0 && width > 0.0;
    // Two fingers 100 pixels apart that move to 150 apart give 150 / 100 = 1.5.
    const auto ratio = count <= 1 || start.spread <= 0.0 ? 1.0 : current.spread / start.spread;

    juce::Point<double> offset { followsHorizontally ? (current.centre.x - start.centre.x) / width : 0.0,
                                 followsVertically ? (current.centre.y - start.centre.y) / height : 0.0 };
    const juce::Point<double> scale { (flagsToUse & zoomHorizontal) != 0 ? ratio : 1.0,
                                      (flagsToUse & zoomVertical) != 0 ? ratio : 1.0 };

    // Scaling about the centre pushes the point under the fingers away from it, and this shift is
    // taken back here. With the fingers a quarter of the way down and scale 1.5, (0.25 - 0.5) *
    // 0.5 = -0.125 is subtracted, so the content moves down by 0.125 of the height.
    if ((flagsToUse & zoomVertical) != 0 && origin != nullptr)
    {
        const auto originBounds = origin->getScreenBounds();

        if (originBounds.getHeight() > 0)
            offset.y -= ((start.centre.y - originBounds.getY()) / originBounds.getHeight() - 0.5) * (scale.y - 1.0);
    }

    auto newOffset = offset.toFloat();
    auto newScale = scale.toFloat();
    // The constraint works on local copies, so dragChanged and the getters see the values it
    // leaves.
    constrainDrag (newOffset, newScale);
    dragOffset = newOffset;
    dragScale = newScale;
    dragChanged();

    if (repaintOnChange)
        repaint();
}

void ComponentWithAnimatableDragOffset::endDrag()
{
    // The touches are cleared first, so isBeingDragged is false and the children are visible again
    // when the hook and listeners run. An empty set passed to updateDrag does not itself call
    // dragEnded.
    updateDrag ({});
    dragEnded();
    detail::callGestureListenersLastFirst (listeners, [] (Listener& l) { l.dragEnded(); });
}

//==============================================================================
juce::Point<float> getDragOffset (const juce::Component* component)
{
    if (auto* found = findDragComponent (component))
        return found->getDragOffset();

    return {};
}

juce::Point<float> getDragScale (const juce::Component* component)
{
    if (auto* found = findDragComponent (component))
        return found->getDragScale();

    return { 1.0f, 1.0f };
}

bool isBeingDragged (const juce::Component* component)
{
    if (auto* found = findDragComponent (component))
        return found->isBeingDragged();

    return false;
}

bool updateDrag (juce::Component* component, const juce::Array<juce::Point<int>>& screenPoints, int flags)
{
    if (auto* found = findDragComponent (component))
    {
        // The component the search started from, not the one found, becomes the zoom origin.
        found->updateDrag (screenPoints, component, flags);
        return true;
    }

    return false;
}

bool endDrag (juce::Component* component)
{
    if (auto* found = findDragComponent (component))
    {
        found->endDrag();
        return true;
    }

    return false;
}
} // namespace velmora::TouchGestures
