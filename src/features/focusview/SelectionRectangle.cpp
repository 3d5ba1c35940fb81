/*
 * Turns drags on an invisible handle into proposed selection rectangles for onChange. The border
 * child resizes the handle directly and then reports the result, while a drag of the body only
 * reports and leaves the move to the receiver. Both paths end in reportBounds(), which fits the
 * rectangle into the parent.
 */
#include "features/focusview/SelectionRectangle.h"

namespace velmora::Lirado::Features::FocusView
{
/** Resizes the rectangle by its edges and corners, then reports the new bounds. */
class SelectionRectangle::DraggableBorder : public juce::ResizableBorderComponent
{
public:
    DraggableBorder (SelectionRectangle& ownerToUse, juce::ComponentBoundsConstrainer* boundsConstrainer)
        : juce::ResizableBorderComponent (&ownerToUse, boundsConstrainer), owner (ownerToUse)
    {
        setBorderThickness (juce::BorderSize<int> (10));
    }

    void paint (juce::Graphics&) override {}

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (owner.onGestureStart != nullptr)
            owner.onGestureStart();
        juce::ResizableBorderComponent::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        // The base class applies the drag first, so getBounds() below is already the new,
        // constrained size.
        juce::ResizableBorderComponent::mouseDrag (e);
        owner.reportBounds (owner.getBounds(), false);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        juce::ResizableBorderComponent::mouseUp (e);
        owner.reportBounds (owner.getBounds(), true);
    }

private:
    SelectionRectangle& owner;
};

SelectionRectangle::SelectionRectangle()
{
    constrainer.setMinimumSize (minimumSize, minimumSize);
    // Amounts larger than the handle itself require all of it to stay inside the parent while
    // resizing.
    constrainer.setMinimumOnscreenAmounts (0xffffff, 0xffffff, 0xffffff, 0xffffff);
    border = std::make_unique<DraggableBorder> (*this, &constrainer);
    addAndMakeVisible (*border);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

SelectionRectangle::~SelectionRectangle() = default;

void SelectionRectangle::resized()
{
    // Covers the whole handle, yet the border component accepts the mouse only in its 10-pixel
    // frame: of 100 x 80, the inner 80 x 60 is left to the body.
    border->setBounds (getLocalBounds());
}

void SelectionRectangle::reportBounds (juce::Rectangle<int> r, bool isFinal)
{
    const auto* parent = getParentComponent();
    if (onChange == nullptr || parent == nullptr)
        return;

    const auto p = parent->getLocalBounds();
    // In a parent 200 wide, a 50-wide rectangle dragged to x = 180 has span 150 and stops at 150.
    // One 250 wide has a negative span, which jlimit cannot take, so it starts at 0 and is cut to
    // 200.
    const auto keepWithin = [] (int value, int start, int span) { return span < 1 ? start : juce::jlimit (start, start + span, value); };
    const auto x = keepWithin (r.getX(), p.getX(), p.getWidth() - r.getWidth());
    const auto y = keepWithin (r.getY(), p.getY(), p.getHeight() - r.getHeight());

    onChange ({ x, y, juce::jmin (p.getWidth(), r.getWidth()), juce::jmin (p.getHeight(), r.getHeight()) }, isFinal);
}

void SelectionRectangle::mouseDown (const juce::MouseEvent&)
{
    if (onGestureStart != nullptr)
        onGestureStart();
    dragStartBounds = getBounds();
    // Each press starts afresh, so a double click cannot mute the next drag.
    isIgnoringGesture = false;
}

void SelectionRectangle::mouseDrag (const juce::MouseEvent& e)
{
    if (! isIgnoringGesture)
        reportBounds (dragStartBounds + e.getOffsetFromDragStart(), false);
}

void SelectionRectangle::mouseUp (const juce::MouseEvent& e)
{
    // The release after a double click would otherwise bring back the selection it just cleared.
    if (! isIgnoringGesture)
        reportBounds (dragStartBounds + e.getOffsetFromDragStart(), true);
    isIgnoringGesture = false;
}

void SelectionRectangle::mouseDoubleClick (const juce::MouseEvent&)
{
    isIgnoringGesture = true;
    reportBounds ({}, true);
}
} // namespace velmora::Lirado::Features::FocusView
