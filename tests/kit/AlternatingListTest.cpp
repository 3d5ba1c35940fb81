/*
 * Drives an AlternatingList through a small in-memory item source and checks its rows, filler
 * stripes, scroll bar, selection clicks and tooltip carrier. Typically a test sizes the list, sets
 * the source, then edits the source's arrays and calls itemsChanged or itemStatesChanged, because
 * the list learns of changes through those calls. Clicks take the opposite path: mouseUp on the
 * inner list ends in the source's selectionChanged, which records the range. The source is usually
 * declared before the list and so outlives it; one test destroys it first on purpose.
 */
#include "kit/AlternatingList.h"

#include "WidgetMouse.h"

#include <gtest/gtest.h>

using velmora::AlternatingList;

namespace
{
// Keeps its state in public arrays that a test edits directly; nothing is announced until the test
// calls itemsChanged or itemStatesChanged. selectionChanged notes the rows in reported and leaves
// selected alone, so a click does not change what isItemSelected answers.
class TestSource : public AlternatingList::ItemSource
{
public:
    explicit TestSource (int count, bool multiple = true) : multipleSelection (multiple)
    {
        for (int i = 0; i < count; ++i)
            values.add (juce::Value ("item " + juce::String (i)));
    }

    int getNumItems() override { return values.size(); }
    // A copied juce::Value shares its underlying source with the original, so an edit made through
    // the value returned here still reaches the array's entry.
    juce::Value getItemValue (int index) override { return values.getReference (index); }
    bool isItemSelected (int index) override { return selected.contains (index); }
    bool isItemEditable (int index) override { return ! readOnly.contains (index); }
    bool allowsMultipleSelection() override { return multipleSelection; }
    void selectionChanged (juce::Range<int> rows) override { reported.add (rows); }

    juce::Array<juce::Value> values;
    juce::Array<int> selected, readOnly;
    juce::Array<juce::Range<int>> reported;
    bool multipleSelection;
};

// Fillers are ColoredBox components and rows are ListItems, so the colour is read from whichever
// type fits. The reference cast throws std::bad_cast for a component of neither type, which fails
// the test at that point.
int rowColourId (const juce::Component& c)
{
    if (auto* box = dynamic_cast<const velmora::ColoredBox*> (&c))
        return box->getColourIdToPaint();
    return dynamic_cast<const AlternatingList::ListItem&> (c).isEven ? 0x3000014 : 0x3000017;
}
} // namespace

TEST (AlternatingList, RowsAndFillersStripeWithoutABreak)
{
    const struct
    {
        // items and height go in; rows and fillers are the counts expected. Fillers top the
        // stripes up to the list's height, rounded up: 199 / 24 is 8.3, so 9 stripes, less 3 rows
        // leaves 6 fillers.
        int items, height, rows, fillers;
    } cases[] = {
        { 3, 200, 3, 6 },  // list 199 high: 9 stripes
        { 0, 200, 0, 9 },  { 4, 48, 4, 0 },  { 9, 200, 9, 0 },
        { 12, 200, 12, 0 }, // taller than the view: no fillers
        { 2, 25, 2, 0 },
        { 1, 74, 1, 3 },   // list 73 high: 4 stripes
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.items) + " items, " + juce::String (c.height) + " pixels");
        TestSource source (c.items);
        AlternatingList list;
        list.setSize (150, c.height);
        list.setItemSource (&source);
        auto& rows = list.getList();
        ASSERT_EQ (rows.getNumRows(), c.rows);
        ASSERT_EQ (rows.getNumFillers(), c.fillers);
        // One pixel less than the view unless the rows need more: 12 items take 288 pixels against
        // 199, while 3 items take 72 and leave it at 199.
        EXPECT_EQ (rows.getHeight(), juce::jmax (c.height - 1, c.items * 24));

        std::vector<juce::Component*> stripes;
        for (int i = 0; i < rows.getNumRows(); ++i)
            stripes.push_back (rows.getRow (i));
        for (int i = 0; i < rows.getNumFillers(); ++i)
            stripes.push_back (rows.getFiller (i));

        for (size_t i = 0; i < stripes.size(); ++i)
        {
            EXPECT_EQ (stripes[i]->getBounds(), juce::Rectangle<int> (0, (int) i * 24, 150, 24)) << i;
            EXPECT_EQ (rowColourId (*stripes[i]), i % 2 == 0 ? 0x3000014 : 0x3000017) << i;
        }
    }
}

TEST (AlternatingList, LayoutOfScrollBarAndViewport)
{
    TestSource source (20);
    AlternatingList list;
    list.setSize (150, 200);
    list.setItemSource (&source);
    EXPECT_EQ (list.getScrollBar().getBounds(), juce::Rectangle<int> (140, 0, 7, 200));
    EXPECT_EQ (list.getViewport().getBounds(), list.getLocalBounds());
    // 20 rows of 24 pixels make 480, of which 200 are in view, so the largest start is 280.
    EXPECT_EQ (list.getScrollBar().getMaximumRangeLimit(), 480.0);
    EXPECT_EQ (list.getScrollBar().getCurrentRangeSize(), 200.0);

    // Moving the bar to its end shows the last row.
    list.getScrollBar().setCurrentRangeStart (280.0, juce::sendNotificationSync);
    EXPECT_EQ (list.getViewport().getViewPositionY(), 280);

    list.getViewport().setViewPosition (0, 100);
    EXPECT_EQ (list.getScrollBar().getCurrentRangeStart(), 100.0);
}

TEST (AlternatingList, ClicksSelectRowsAndShiftExtends)
{
    const struct
    {
        bool multiple, shift;
        int clickedRow;
        // Half-open range of rows, given that rows 1 and 2 are selected beforehand. With shift, a
        // click on 5 spans 1 to 5 and gives { 1, 6 }; on 0 it gives { 0, 3 }. Without shift or
        // without multiple selection, the clicked row stands alone.
        juce::Range<int> expected;
    } cases[] = {
        { true, true, 5, { 1, 6 } },  { false, true, 5, { 5, 6 } }, { true, false, 5, { 5, 6 } },
        { true, true, 0, { 0, 3 } },  { true, true, 2, { 1, 3 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.clickedRow);
        TestSource source (8, c.multiple);
        source.selected = { 1, 2 };
        AlternatingList list;
        list.setSize (150, 200);
        list.setItemSource (&source);

        auto* row = list.getList().getRow (c.clickedRow);
        const auto mods = juce::ModifierKeys (c.shift ? juce::ModifierKeys::shiftModifier : 0);
        // The release reaches the list as a listener of the row's label.
        auto* target = row->getNumChildComponents() > 0 ? row->getChildComponent (0) : row;
        list.getList().mouseUp (lirado::test::makeMouseEvent (*target, { 30, 10 }, { 30, 10 }, false, mods));
        ASSERT_EQ (source.reported.size(), 1);
        EXPECT_EQ (source.reported[0], c.expected);

        // A drag selects nothing.
        list.getList().mouseUp (lirado::test::makeMouseEvent (*target, { 30, 10 }, { 30, 40 }, true, mods));
        EXPECT_EQ (source.reported.size(), 1);
    }
}

TEST (AlternatingList, StatesFollowTheSourceOnlyWhileCountsAgree)
{
    TestSource source (3);
    AlternatingList list;
    list.setSize (150, 100);
    list.setItemSource (&source);

    source.selected = { 2 };
    source.readOnly = { 2 };
    source.itemStatesChanged();
    EXPECT_TRUE (list.getList().getRow (2)->selected);
    EXPECT_FALSE (list.getList().getRow (2)->editable);

    auto* label = dynamic_cast<velmora::detail::DefaultListItem*> (list.getList().getRow (2));
    ASSERT_NE (label, nullptr);
    EXPECT_FALSE (label->getLabel().isEditableOnSingleClick());
    EXPECT_EQ (label->getLabel().getFont().getHeight(), 22.0f);

    // A new item before itemsChanged: nothing changes.
    source.values.add (juce::Value ("new"));
    // The source now has 4 items against 3 rows, so itemStatesChanged is ignored as a whole: row 2
    // keeps its selection although the source no longer lists it.
    source.selected = { 0 };
    source.itemStatesChanged();
    EXPECT_FALSE (list.getList().getRow (0)->selected);
    EXPECT_TRUE (list.getList().getRow (2)->selected);

    source.itemsChanged();
    EXPECT_EQ (list.getList().getNumRows(), 4);
    EXPECT_TRUE (list.getList().getRow (0)->selected);
    auto* first = dynamic_cast<velmora::detail::DefaultListItem*> (list.getList().getRow (0));
    EXPECT_TRUE (first->getLabel().isEditableOnSingleClick());
    EXPECT_FALSE (first->getLabel().isEditableOnDoubleClick());
}

TEST (AlternatingList, RowsReferToTheValues)
{
    TestSource source (2);
    AlternatingList list;
    list.setSize (150, 100);
    list.setItemSource (&source);
    auto* row = dynamic_cast<velmora::detail::DefaultListItem*> (list.getList().getRow (1));
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getLabel().getText(), "item 1");
    EXPECT_EQ (row->getLabel().getBounds(), juce::Rectangle<int> (20, 0, 130, 24));
    row->getLabel().setText ("edited", juce::sendNotificationSync);
    EXPECT_EQ (source.values[1].toString(), "edited");
}

TEST (AlternatingList, SourceDestroyedFirstDetachesItself)
{
    AlternatingList list;
    list.setSize (150, 100);
    {
        // Leaving this block destroys the source while the list still exists, and the list must
        // drop its rows with it.
        TestSource source (2);
        list.setItemSource (&source);
        EXPECT_EQ (list.getList().getNumRows(), 2);
    }
    EXPECT_EQ (list.getList().getNumRows(), 0);
}

TEST (AlternatingList, TooltipIdIsSetOnTheCarrierInControlMode)
{
    AlternatingList list;
    list.setTooltipId ("tooltipSections");
    // Child order is paint order, so the carrier at index 0 lies behind the viewport and the
    // scroll bar.
    auto* carrier = list.getChildComponent (0);
    EXPECT_EQ (carrier->getProperties()["velmoraTooltipId"].toString(), "tooltipSections");
    EXPECT_EQ ((int) carrier->getProperties()["velmoraTooltipMode"], 2);
    bool clicks = true, childClicks = true;
    carrier->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_EQ (list.getChildComponent (1), &list.getViewport());
    EXPECT_EQ (list.getChildComponent (2), &list.getScrollBar());
}
