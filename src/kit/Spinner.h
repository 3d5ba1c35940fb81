#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
/** A three-row reel that selects one item of a list by dragging (up moves to later items), clicking
    a neighbouring row or turning the mouse wheel; the rows scroll into place animated over 300 ms.
    [message thread] */
class Spinner : public juce::Component
{
public:
    /** One item: an id and the text shown. */
    struct Item
    {
        int id = -1;
        juce::String text;
    };

    Spinner();
    ~Spinner() override;

    /** Appends an item and places the rows anew without animation. Allocates. */
    void addItem (int id, const juce::String& text);
    /** Item `index`, or (-1, "") outside the list. */
    Item getItem (int index) const;
    /** Number of items. */
    int getNumItems() const noexcept { return (int) items.size(); }
    /** The selected item, or (-1, "") when the list is empty. */
    Item getSelectedItem() const { return getItem (selectedIndex); }
    /** Index of the selected item. */
    int getSelectedIndex() const noexcept { return selectedIndex; }
    /** Selects the first item with `id`; nothing happens when there is none. */
    void setSelectedId (int id);
    /** Selects item `index` (clamped to the list). */
    void setSelectedIndex (int index);
    /** The wheel position, 0..1: selected index / (item count - 1), 0 with fewer than two items. */
    double getPosition() const noexcept { return position; }
    /** Number of rows shown. */
    int getNumVisibleRows() const noexcept { return visibleRows; }

    /** The component that draws the rows (a child that takes no mouse clicks). */
    juce::Component& getLabelsComponent() noexcept;
    /** Bounds the rows component has or is being animated towards. */
    juce::Rectangle<int> getLabelsTargetBounds() const;

    /** Draws item `index` into `area`; by default its text centred in black on one line (an index
        outside the list draws nothing). */
    virtual void drawItem (juce::Graphics& g, juce::Rectangle<int> area, int index);
    /** Called after the user or a setter changed the selected index. */
    virtual void selectedIndexChanged (int newIndex);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    class LabelsComponent;

    int getRowHeight() const noexcept;
    int clampIndex (int index) const noexcept;
    void select (int index);
    void updatePosition() noexcept;
    void placeLabels (bool animate);

    std::unique_ptr<LabelsComponent> labels;
    std::vector<Item> items;
    int selectedIndex = 0;
    int dragStartIndex = 0;
    juce::Time lastWheelTime;
    double position = 0.0;
    juce::ComponentAnimator animator;
    int visibleRows = 3;
};
} // namespace velmora
