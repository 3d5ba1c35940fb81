#pragma once

#include "kit/ColoredBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
namespace detail
{
class List;
}

/** A vertical list of 24-pixel rows with alternating colours (0x3000014 for even rows, 0x3000017 for
    odd ones, continued below the last row by filler boxes), a thin auto-hiding scroll bar, drag
    scrolling, click and shift-click selection, and rows supplied by an `ItemSource`.
    [message thread] */
class AlternatingList : public juce::Component
{
public:
    /** Height of one row in pixels. */
    static constexpr int rowHeightInPixels = 24;

    /** One row of the list. */
    class ListItem : public juce::Component
    {
    public:
        /** A row at an even (`isEvenRow`) or odd index. */
        explicit ListItem (bool isEvenRow) : isEven (isEvenRow) {}

        /** Shows the row as selected or not. */
        virtual void setSelected (bool shouldBeSelected) { selected = shouldBeSelected; }
        /** Lets the row's text be edited or not. */
        virtual void setEditable (bool shouldBeEditable) { editable = shouldBeEditable; }

        /** True when the row's index is even. */
        const bool isEven;
        /** The last `setSelected` value. */
        bool selected = false;
        /** The last `setEditable` value. */
        bool editable = true;
    };

    /** Supplies the rows of a list and hears of selection gestures. Not owned by the list. */
    class ItemSource
    {
    public:
        virtual ~ItemSource();

        /** Number of rows. */
        virtual int getNumItems() = 0;
        /** The text of row `index` as a value that the row refers to (edits write through). */
        virtual juce::Value getItemValue (int index) = 0;
        /** Whether row `index` is selected. */
        virtual bool isItemSelected (int index) = 0;
        /** Whether row `index` may be edited. */
        virtual bool isItemEditable (int index) = 0;
        /** Whether shift-click extends the selection. */
        virtual bool allowsMultipleSelection() = 0;
        /** The user clicked: the rows [start, end) are to be selected. */
        virtual void selectionChanged (juce::Range<int> rows) = 0;
        /** Makes the row for `value`; by default a label row. */
        virtual std::unique_ptr<ListItem> createListItem (const juce::Value& value, bool isEven);

        /** Rebuilds the rows and lays the list out again, when attached. */
        void itemsChanged();
        /** Refreshes the selected and editable state of every row, when attached and the number of
            items still equals the number of rows; otherwise does nothing. */
        void itemStatesChanged();

    private:
        friend class AlternatingList;
        AlternatingList* list = nullptr;
    };

    AlternatingList();
    ~AlternatingList() override;

    /** Attaches `source` (not owned; null detaches) and rebuilds the rows. */
    void setItemSource (ItemSource* source);

    /** Sets the help tooltip id of the list (help mode 2, single control). */
    void setTooltipId (const juce::String& tooltipId);

    /** For a list on a scrolling page: when set, the mouse wheel scrolls the list only once a click
        has given it the keyboard focus; before that the wheel goes on to the enclosing components,
        so that the page scrolls past the list, as it does past the page's faders. Off by default. */
    void setWheelNeedsFocus (bool shouldNeedFocus);

    /** True when the list takes the wheel now: always unless `setWheelNeedsFocus` is set, then only
        while the list or one of its rows has the keyboard focus. */
    bool takesWheel() const;

    /** The rows and fillers (for layouts and tests). */
    detail::List& getList() noexcept;
    /** The list's scroll bar. */
    juce::ScrollBar& getScrollBar() noexcept;
    /** The viewport showing the rows. */
    juce::Viewport& getViewport() noexcept;

    void resized() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

namespace detail
{
/** The viewport of an `AlternatingList`: no visible scroll bars, drag scrolling, reports changes of
    its visible area. */
class Viewport : public juce::Viewport
{
public:
    Viewport();

    /** Called with the new visible area. */
    std::function<void (const juce::Rectangle<int>&)> onVisibleAreaChanged;

    /** Asked on every wheel turn: false hands it on to the parents unused. Unset: always taken. */
    std::function<bool()> takesWheel;

    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
};

/** The rows of an `AlternatingList` and the fillers that continue the stripes below them. */
class List : public juce::Component
{
public:
    /** Number of rows. */
    int getNumRows() const noexcept { return rows.size(); }
    /** Row `index` (not owned by the caller), or null. */
    AlternatingList::ListItem* getRow (int index) const noexcept { return rows[index]; }
    /** Number of filler boxes. */
    int getNumFillers() const noexcept { return fillers.size(); }
    /** Filler `index`, or null. */
    ColoredBox* getFiller (int index) const noexcept { return fillers[index]; }

    /** Deletes the rows and makes one per item of `source` (null: none). */
    void rebuild (AlternatingList::ItemSource* source);
    /** Refreshes the rows' selected and editable state when the counts agree. */
    void refreshStates (AlternatingList::ItemSource& source);
    /** Where selection gestures go. */
    AlternatingList::ItemSource* itemSource = nullptr;

    void resized() override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    juce::OwnedArray<AlternatingList::ListItem> rows;
    juce::OwnedArray<ColoredBox> fillers;
};

/** The default row: an indented label showing and editing the row's value. */
class DefaultListItem : public AlternatingList::ListItem
{
public:
    DefaultListItem (const juce::Value& value, bool isEven);

    void setSelected (bool shouldBeSelected) override;
    void setEditable (bool shouldBeEditable) override;

    /** The label showing the value. */
    juce::Label& getLabel() noexcept { return label; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;

private:
    void updateColours();
    void updateLabel();

    juce::Label label;
};
} // namespace detail
} // namespace velmora
