/*
 * Shows an item source's rows in a scrolling, striped list and turns clicks into selection
 * requests. A source that reports a change has its rows rebuilt, and the layout then sizes the row
 * container from the new row count. The viewport and the separate scroll bar are kept in step in
 * both directions, with a flag stopping the echo. Clicks travel the other way: the container finds
 * the row hit and tells the source, and rows look selected only once the source reports its new
 * state. List and source hold plain pointers to each other, so whichever dies first clears the
 * other's.
 */
#include "kit/AlternatingList.h"

#include "kit/TooltipIdAndMode.h"

namespace velmora
{
namespace
{
constexpr int evenRowColourId = 0x3000014;
constexpr int oddRowColourId = 0x3000017;
} // namespace

struct AlternatingList::Impl : public juce::ScrollBar::Listener
{
    /** The list's scroll bar, which takes the wheel only when the list does. */
    struct ScrollBar : public juce::ScrollBar
    {
        explicit ScrollBar (AlternatingList& listToAsk) : juce::ScrollBar (true), list (listToAsk) {}

        void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override
        {
            // Asked on each wheel turn, because the answer changes with the keyboard focus.
            if (list.takesWheel())
                juce::ScrollBar::mouseWheelMove (event, wheel);
            else
                juce::Component::mouseWheelMove (event, wheel); // on to the parents
        }

        AlternatingList& list;
    };

    explicit Impl (AlternatingList& ownerToUse) : owner (ownerToUse)
    {
        viewport.takesWheel = [this] { return owner.takesWheel(); };
        // The carrier lies behind the viewport and only holds the tooltip id, so it must not catch
        // clicks.
        tooltipCarrier.setInterceptsMouseClicks (false, false);
        scrollBar.setAutoHide (true);
        scrollBar.addListener (this);
        // False leaves ownership here: the row container is a member, so the viewport must not
        // delete it.
        viewport.setViewedComponent (&list, false);
        viewport.onVisibleAreaChanged = [this] (const juce::Rectangle<int>& area) { updateScrollBar (area); };

        owner.addAndMakeVisible (tooltipCarrier);
        owner.addAndMakeVisible (viewport);
        owner.addAndMakeVisible (scrollBar);
    }

    ~Impl() override { scrollBar.removeListener (this); }

    // Reads the row count, so it must run after the rows have been rebuilt.
    void layout()
    {
        const auto bounds = owner.getLocalBounds();
        tooltipCarrier.setBounds (bounds);
        viewport.setBounds (bounds);
        // The bar is 7 pixels wide and stays 3 pixels clear of the right edge, over the rows.
        scrollBar.setBounds (bounds.getWidth() - 3 - 7, 0, 7, bounds.getHeight());
        // The container is at least one pixel shorter than the view, so a short list has nothing
        // to scroll. In a view 100 pixels high, 2 rows give max (99, 48) = 99, while 10 rows give
        // 240.
        list.setSize (viewport.getMaximumVisibleWidth(),
                      juce::jmax (viewport.getHeight() - 1, list.getNumRows() * rowHeightInPixels));
        // A changed row count can alter the list's height while the visible area stays the same,
        // so the bar is updated here explicitly.
        updateScrollBar (viewport.getViewArea());
    }

    void updateScrollBar (const juce::Rectangle<int>& visibleArea)
    {
        if (updatingFromScrollBar)
            return;

        // The limits come first because the bar confines its current range to them. A 240-pixel
        // list seen through a 100-pixel view scrolled to 48 gives limits 0 to 240 and a thumb from
        // 48 to 148. Neither call notifies, so the view is not moved in return.
        scrollBar.setRangeLimits (0.0, (double) list.getHeight(), juce::dontSendNotification);
        scrollBar.setCurrentRange ((double) visibleArea.getY(), (double) visibleArea.getHeight(), juce::dontSendNotification);
    }

    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override
    {
        // Moving the view reports a new visible area straight back to updateScrollBar. Without the
        // flag, that would overwrite the bar's fractional start with the rounded pixel position.
        updatingFromScrollBar = true;
        // The bar's range is the list's height in pixels, so its start is the view position itself.
        viewport.setViewPosition (0, juce::roundToInt (newRangeStart));
        updatingFromScrollBar = false;
    }

    AlternatingList& owner;
    ScrollBar scrollBar { owner };
    bool wheelNeedsFocus = false;
    detail::Viewport viewport;
    detail::List list;
    juce::Component tooltipCarrier;
    // Not owned; setItemSource keeps it equal to the row container's own pointer.
    ItemSource* itemSource = nullptr;
    bool updatingFromScrollBar = false;
};

// Detaching here rebuilds the list with no source, so none of the virtual methods is called on an
// object whose derived part is already gone.
AlternatingList::ItemSource::~ItemSource()
{
    if (list != nullptr)
        list->setItemSource (nullptr);
}

std::unique_ptr<AlternatingList::ListItem> AlternatingList::ItemSource::createListItem (const juce::Value& value, bool isEven)
{
    return std::make_unique<detail::DefaultListItem> (value, isEven);
}

void AlternatingList::ItemSource::itemsChanged()
{
    if (list == nullptr)
        return;

    list->impl->list.rebuild (this);
    list->impl->layout();
}

// Keeps the existing row components, unlike itemsChanged, which deletes and recreates them.
void AlternatingList::ItemSource::itemStatesChanged()
{
    if (list != nullptr)
        list->impl->list.refreshStates (*this);
}

AlternatingList::AlternatingList() : impl (std::make_unique<Impl> (*this)) {}

AlternatingList::~AlternatingList()
{
    // Clears the source's pointer to this list while the implementation still exists, as detaching
    // also rebuilds and lays out.
    setItemSource (nullptr);
}

void AlternatingList::setItemSource (ItemSource* source)
{
    // The old source is released first, which also makes attaching the same source again work as a
    // plain rebuild.
    if (impl->itemSource != nullptr)
        impl->itemSource->list = nullptr;

    impl->itemSource = source;
    impl->list.itemSource = source;

    if (source != nullptr)
    {
        // A source serves one list at a time.
        if (source->list != nullptr && source->list != this)
            source->list->setItemSource (nullptr);
        // Must follow the detaching above, since the other list sets this same pointer to null.
        source->list = this;
    }

    impl->list.rebuild (source);
    impl->layout();
}

void AlternatingList::setTooltipId (const juce::String& tooltipId)
{
    setTooltipIdAndMode (impl->tooltipCarrier, tooltipId, tooltipModeControl);
}

void AlternatingList::setWheelNeedsFocus (bool shouldNeedFocus)
{
    impl->wheelNeedsFocus = shouldNeedFocus;
    // A click on a row that takes no focus itself gives it to the list, and with it the wheel.
    setWantsKeyboardFocus (shouldNeedFocus);
}

bool AlternatingList::takesWheel() const
{
    // True makes focus in a child count too, such as a row's open text editor.
    return ! impl->wheelNeedsFocus || hasKeyboardFocus (true);
}

detail::List& AlternatingList::getList() noexcept { return impl->list; }
juce::ScrollBar& AlternatingList::getScrollBar() noexcept { return impl->scrollBar; }
juce::Viewport& AlternatingList::getViewport() noexcept { return impl->viewport; }

void AlternatingList::resized()
{
    impl->layout();
}

namespace detail
{
Viewport::Viewport()
{
    // Both bars stay hidden, but the third argument still allows vertical scrolling without one.
    setScrollBarsShown (false, false, true, false);
    setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
}

void Viewport::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    // The callback may be unset, as it is while the row container is first attached.
    if (onVisibleAreaChanged)
        onVisibleAreaChanged (newVisibleArea);
}

void Viewport::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (! takesWheel || takesWheel())
        juce::Viewport::mouseWheelMove (event, wheel);
    else
        juce::Component::mouseWheelMove (event, wheel); // on to the parents: the page scrolls
}

void List::rebuild (AlternatingList::ItemSource* source)
{
    rows.clear();

    const auto numItems = source != nullptr ? source->getNumItems() : 0;

    for (int i = 0; i < numItems; ++i)
    {
        auto row = source->createListItem (source->getItemValue (i), i % 2 == 0);

        // A source may return null for a row; a default label row then takes its place, so row
        // indices keep matching item indices.
        if (row == nullptr)
            row = std::make_unique<DefaultListItem> (source->getItemValue (i), i % 2 == 0);

        row->setSelected (source->isItemSelected (i));
        row->setEditable (source->isItemEditable (i));
        // True includes nested components, so a click on a row's label reaches mouseUp here as
        // well.
        row->addMouseListener (this, true);
        addAndMakeVisible (*rows.add (row.release()));
    }

    // Called directly because setting an unchanged size would not trigger it, and the new rows
    // would stay without bounds.
    resized();
}

void List::refreshStates (AlternatingList::ItemSource& source)
{
    // With differing counts, row indices no longer match item indices, so the rows wait for a
    // rebuild.
    if (source.getNumItems() != rows.size())
        return;

    for (int i = 0; i < rows.size(); ++i)
    {
        rows[i]->setSelected (source.isItemSelected (i));
        rows[i]->setEditable (source.isItemEditable (i));
    }
}

void List::resized()
{
    for (int i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (0, i * AlternatingList::rowHeightInPixels, getWidth(), AlternatingList::rowHeightInPixels);

    // Rounds up so that a partly visible stripe is filled too. At height 99 with 2 rows, (99 + 23)
    // / 24 = 5 stripes are needed, which makes 3 fillers.
    const auto rowsToFill = (getHeight() + AlternatingList::rowHeightInPixels - 1) / AlternatingList::rowHeightInPixels;
    const auto numFillers = juce::jmax (0, rowsToFill - rows.size());

    while (fillers.size() > numFillers)
        fillers.removeLast();
    while (fillers.size() < numFillers)
        addAndMakeVisible (fillers.add (new ColoredBox()));

    for (int i = 0; i < fillers.size(); ++i)
    {
        // Counting on from the last row keeps the stripes alternating: after 3 rows the first
        // filler has index 3 and takes the odd colour.
        const auto index = rows.size() + i;
        fillers[i]->setColourIdToPaint (index % 2 == 0 ? evenRowColourId : oddRowColourId);
        fillers[i]->setBounds (0, index * AlternatingList::rowHeightInPixels, getWidth(), AlternatingList::rowHeightInPixels);
    }
}

void List::mouseUp (const juce::MouseEvent& e)
{
    // A drag scrolls the list, so letting go after one must not select.
    if (itemSource == nullptr || e.mouseWasDraggedSinceMouseDown())
        return;

    auto rowIndex = -1;
    for (int i = 0; i < rows.size() && rowIndex < 0; ++i)
        if (e.eventComponent == rows[i] || rows[i]->isParentOf (e.eventComponent))
            rowIndex = i;

    if (rowIndex < 0)
        return;

    // The range is half-open: a plain click on row 3 asks for [3, 4).
    auto range = juce::Range<int> (rowIndex, rowIndex + 1);

    // Shift-click asks for one unbroken range spanning the clicked row and all selected ones, gaps
    // included. With rows 2 and 5 selected, a shift-click on 3 gives [2, 6).
    if (itemSource->allowsMultipleSelection() && e.mods.isShiftDown())
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i]->selected)
                range = range.getUnionWith (juce::Range<int> (i, i + 1));

    itemSource->selectionChanged (range);
}

DefaultListItem::DefaultListItem (const juce::Value& value, bool isEvenRow) : ListItem (isEvenRow)
{
    // Sharing the value, rather than copying its text, lets edits reach the source and outside
    // changes reach the label.
    label.getTextValue().referTo (value);
    label.setMinimumHorizontalScale (1.0f);
    label.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    // The label creates a new editor for each edit, so its colours are set whenever one appears.
    label.onEditorShow = [this]
    {
        if (auto* editor = label.getCurrentTextEditor())
        {
            editor->setColour (juce::TextEditor::highlightColourId, findColour (0x300001a));
            editor->setColour (juce::CaretComponent::caretColourId, findColour (0x300000d));
        }
    };
    addAndMakeVisible (label);
    updateLabel();
}

void DefaultListItem::setSelected (bool shouldBeSelected)
{
    ListItem::setSelected (shouldBeSelected);
    updateLabel();
    repaint();
}

void DefaultListItem::setEditable (bool shouldBeEditable)
{
    ListItem::setEditable (shouldBeEditable);
    updateLabel();
}

void DefaultListItem::updateLabel()
{
    label.setFont (juce::Font (selected ? 22.0f : 18.0f));
    // Only a selected, editable row opens its editor, on a single click. The last argument keeps
    // the typed text when focus is lost.
    label.setEditable (selected && editable, false, false);
}

// Copies the colours into the label, where they no longer follow the look-and-feel. It therefore
// runs again when the look-and-feel or the parents, from which one may be inherited, change.
void DefaultListItem::updateColours()
{
    const auto background = findColour (isEven ? evenRowColourId : oddRowColourId);
    label.setColour (juce::Label::textColourId, findColour (0x3000002));
    label.setColour (juce::Label::backgroundColourId, background);
    label.setColour (juce::Label::backgroundWhenEditingColourId, background);
    label.setColour (juce::Label::textWhenEditingColourId, findColour (0x3000002));
}

void DefaultListItem::paint (juce::Graphics& g)
{
    g.fillAll (findColour (isEven ? evenRowColourId : oddRowColourId));
}

void DefaultListItem::resized()
{
    // Indents the text by 20 pixels; narrower rows get a label of width zero.
    label.setBounds (20, 0, juce::jmax (0, getWidth() - 20), getHeight());
}

void DefaultListItem::parentHierarchyChanged() { updateColours(); }
void DefaultListItem::lookAndFeelChanged() { updateColours(); }
} // namespace detail
} // namespace velmora
