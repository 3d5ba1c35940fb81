/*
 * Keeps a selected index and shows it by sliding one tall child component, which holds all rows,
 * behind a window of visibleRows rows. Drag, click, wheel and the setters all go through select(),
 * which stores the index, calls the hook and starts the scroll. Callers then bring dragStartIndex,
 * and mostly position, into line with the new selection.
 */
#include "kit/Spinner.h"

namespace velmora
{
// Paints one empty row before the first item and one after the last, so that either end of the
// list can stand in the middle row.
class Spinner::LabelsComponent : public juce::Component
{
public:
    // Without this the child would take the clicks and drags that the spinner handles itself.
    explicit LabelsComponent (Spinner& ownerToUse) : owner (ownerToUse) { setInterceptsMouseClicks (false, false); }

    void paint (juce::Graphics& g) override
    {
        const auto numRows = owner.getNumItems() + 2;
        const auto height = getHeight();

        for (int i = -1; i <= owner.getNumItems(); ++i)
        {
            // Both edges come from the full height, so each row starts exactly where the previous
            // one ends, even when the height does not divide evenly.
            const auto top = (i + 1) * height / numRows;
            const auto bottom = (i + 2) * height / numRows;
            owner.drawItem (g, { 0, top, getWidth(), bottom - top }, i);
        }
    }

private:
    Spinner& owner;
};

Spinner::Spinner() : labels (std::make_unique<LabelsComponent> (*this))
{
    addAndMakeVisible (*labels);
}

Spinner::~Spinner()
{
    animator.cancelAllAnimations (false);
}

void Spinner::addItem (int id, const juce::String& text)
{
    items.push_back ({ id, text });
    // The position depends on the item count: with index 1 selected, a third item moves it from
    // 1.0 to 0.5.
    updatePosition();
    placeLabels (false);
}

Spinner::Item Spinner::getItem (int index) const
{
    if (index < 0 || index >= getNumItems())
        return {};
    return items[(size_t) index];
}

void Spinner::setSelectedId (int id)
{
    for (int i = 0; i < getNumItems(); ++i)
    {
        if (items[(size_t) i].id == id)
        {
            select (i);
            dragStartIndex = selectedIndex;
            updatePosition();
            return;
        }
    }
}

void Spinner::setSelectedIndex (int index)
{
    if (getNumItems() == 0)
        return;

    select (clampIndex (index));
    dragStartIndex = selectedIndex;
    updatePosition();
}

juce::Component& Spinner::getLabelsComponent() noexcept { return *labels; }

juce::Rectangle<int> Spinner::getLabelsTargetBounds() const
{
    const auto rowHeight = getRowHeight();
    // With a row height of 20 and item 2 selected, y is -40; item 2 lies 60 down in the child and
    // so appears at 20, the middle row.
    return { 0, -rowHeight * selectedIndex, getWidth(), rowHeight * (getNumItems() + 2) };
}

void Spinner::drawItem (juce::Graphics& g, juce::Rectangle<int> area, int index)
{
    g.setColour (juce::Colours::black);
    g.drawFittedText (getItem (index).text, area, juce::Justification::centred, 1, 1.0f);
}

void Spinner::selectedIndexChanged (int) {}

void Spinner::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.drawRect (getLocalBounds(), 1);
}

void Spinner::resized()
{
    placeLabels (false);
}

void Spinner::mouseDrag (const juce::MouseEvent& e)
{
    const auto rowHeight = getRowHeight();

    if (rowHeight <= 0 || getNumItems() == 0)
        return;

    const auto rows = juce::roundToInt (-(double) e.getDistanceFromDragStartY() / rowHeight);
    // The distance counts from the start of the drag, so it is added to the index held then, not
    // to the current one. With rows of 30, dragging up 40 gives 1 row.
    const auto index = clampIndex (dragStartIndex + rows);

    if (index != selectedIndex)
        select (index);
}

void Spinner::mouseUp (const juce::MouseEvent& e)
{
    if (getNumItems() == 0)
        return;

    if (! e.mouseWasDraggedSinceMouseDown() && getHeight() > 0)
    {
        // In a height of 90, a click at y 75 gives row 2, which is one below the middle and
        // selects the next item.
        const auto row = (int) std::floor ((double) e.y / getHeight() * visibleRows);
        const auto index = clampIndex (selectedIndex + row - (visibleRows - 1) / 2);

        if (index != selectedIndex)
            select (index);
    }

    dragStartIndex = selectedIndex;
    updatePosition();
}

void Spinner::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.eventTime == lastWheelTime)
        return;

    lastWheelTime = e.eventTime;

    if (wheel.isInertial || getNumItems() == 0)
        return;

    // position keeps fractions between events, so small turns add up. With 5 items, a deltaY of
    // 0.1 adds 0.05; the third such event reaches 0.15, and 4 * 0.15 rounds to index 1. Calling
    // updatePosition() here would discard the fraction.
    const auto newPosition = juce::jlimit (0.0, 1.0, position + wheel.deltaY * 0.15 * 2.0 * getNumItems() / visibleRows);

    if (newPosition == position)
        return;

    position = newPosition;
    const auto index = clampIndex (juce::roundToInt ((getNumItems() - 1) * position));

    if (index != selectedIndex)
        select (index);

    dragStartIndex = selectedIndex;
}

int Spinner::getRowHeight() const noexcept
{
    return getHeight() / visibleRows;
}

int Spinner::clampIndex (int index) const noexcept
{
    // An empty list gives 0, because the upper limit is kept from falling below the lower one.
    return juce::jlimit (0, juce::jmax (0, getNumItems() - 1), index);
}

void Spinner::select (int index)
{
    if (index == selectedIndex)
        return;

    // The index must be stored before placeLabels(), which computes its target from it.
    selectedIndex = index;
    selectedIndexChanged (selectedIndex);
    placeLabels (true);
}

void Spinner::updatePosition() noexcept
{
    // With fewer than two items there is nowhere to move: keep the wheel at its start.
    position = getNumItems() > 1 ? (double) selectedIndex / (getNumItems() - 1) : 0.0;
}

void Spinner::placeLabels (bool animate)
{
    const auto target = getLabelsTargetBounds();

    if (animate)
    {
        animator.animateComponent (labels.get(), target, 1.0f, 300, false, 1.0, 0.1);
    }
    else
    {
        // An animation still running would move the rows away from the bounds set next.
        animator.cancelAnimation (labels.get(), false);
        labels->setBounds (target);
    }
}
} // namespace velmora
