/*
 * Drives a velmora::Spinner by calling its mouse handlers directly and checks the resulting index,
 * position, callbacks and label bounds. The expected values rest on one geometry: a 60 by 90 pixel
 * spinner shows three rows of 30 pixels, with the selected item in the middle one. Position runs
 * from 0 to 1 and equals index / (items - 1) when the spinner rests on an item. RecordingSpinner
 * supplies the items and logs each selectedIndexChanged call, so a test can tell a real change
 * from a repeated or clamped one.
 */
#include "kit/Spinner.h"

#include "WidgetMouse.h"

#include <gtest/gtest.h>

using velmora::Spinner;

namespace
{
// Ids start at 10, so an id is never equal to its index: item 1 has id 11 and the text "item 1".
class RecordingSpinner : public Spinner
{
public:
    explicit RecordingSpinner (int count)
    {
        for (int i = 0; i < count; ++i)
            addItem (10 + i, "item " + juce::String (i));
        setSize (60, 90); // rows of 30 pixels
    }

    void selectedIndexChanged (int newIndex) override { changes.push_back (newIndex); }

    std::vector<int> changes;
};

void click (Spinner& spinner, float y)
{
    spinner.mouseUp (lirado::test::makeMouseEvent (spinner, { 30, y }, { 30, y }, false));
}

// The pointer jumps to toY in one event, and the release repeats that point. Smaller y means
// upwards, so drag (spinner, 45, 15) moves up by one row.
void drag (Spinner& spinner, float fromY, float toY)
{
    spinner.mouseDrag (lirado::test::makeMouseEvent (spinner, { 30, toY }, { 30, fromY }, true));
    spinner.mouseUp (lirado::test::makeMouseEvent (spinner, { 30, toY }, { 30, fromY }, true));
}

void wheel (Spinner& spinner, float deltaY, juce::Time time, bool inertial = false)
{
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    details.isInertial = inertial;
    spinner.mouseWheelMove (lirado::test::makeMouseEvent (spinner, { 30, 45 }, { 30, 45 }, false, {}, time), details);
}
} // namespace

TEST (Spinner, ClickedRowSelectsItsNeighbour)
{
    const struct
    {
        int start;
        float y;
        int expected;
    } cases[] = {
        { 0, 80.0f, 1 }, // bottom row
        { 0, 10.0f, 0 }, // top row, clamped
        { 2, 10.0f, 1 }, { 2, 45.0f, 2 }, { 4, 89.0f, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " at " + juce::String (c.y));
        RecordingSpinner spinner (5);
        spinner.setSelectedIndex (c.start);
        // Drops whatever selecting the start item reported, so that the count below covers the
        // click alone.
        spinner.changes.clear();
        click (spinner, c.y);
        EXPECT_EQ (spinner.getSelectedIndex(), c.expected);
        // A click on the middle row or one clamped at either end must stay silent, because the
        // index does not change.
        EXPECT_EQ (spinner.changes.size(), c.expected != c.start ? 1u : 0u);
        EXPECT_DOUBLE_EQ (spinner.getPosition(), c.expected / 4.0);
        EXPECT_EQ (spinner.getLabelsTargetBounds(), juce::Rectangle<int> (0, -30 * c.expected, 60, 30 * 7));
    }
}

TEST (Spinner, DragUpMovesToLaterItems)
{
    const struct
    {
        int items, start;
        float distance; // upwards, in rows of 30 pixels
        int expected;
    } cases[] = {
        { 3, 0, 1.6f, 2 }, { 3, 0, 0.4f, 0 }, { 3, 0, 0.6f, 1 }, { 3, 2, -1.0f, 1 },
        { 3, 0, -2.0f, 0 }, { 3, 1, 5.0f, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.distance);
        RecordingSpinner spinner (c.items);
        spinner.setSelectedIndex (c.start);
        // With three items, 1.6 rows up from item 0 rounds to item 2, while 0.4 rows falls back to
        // 0. The position is checked as well: after the release it rests exactly on an item, not
        // at the fraction dragged.
        drag (spinner, 45.0f, 45.0f - c.distance * 30.0f);
        EXPECT_EQ (spinner.getSelectedIndex(), c.expected);
        EXPECT_DOUBLE_EQ (spinner.getPosition(), c.expected / (c.items - 1.0));
    }

    // The next drag starts from where the last one ended.
    RecordingSpinner spinner (5);
    drag (spinner, 45.0f, 15.0f);
    drag (spinner, 45.0f, 15.0f);
    EXPECT_EQ (spinner.getSelectedIndex(), 2);
}

TEST (Spinner, WheelMovesThePosition)
{
    RecordingSpinner spinner (3);
    // A delta of 1 moves the position by 0.3 whatever the direction, here from 0 to 0.3.
    wheel (spinner, 1.0f, juce::Time (2000));
    EXPECT_NEAR (spinner.getPosition(), 0.3, 1e-9);
    EXPECT_EQ (spinner.getSelectedIndex(), 1); // round (2 x 0.3)

    // The same event time again and inertial events are ignored.
    wheel (spinner, 1.0f, juce::Time (2000));
    wheel (spinner, 1.0f, juce::Time (3000), true);
    EXPECT_NEAR (spinner.getPosition(), 0.3, 1e-9);

    // 0.3 + 5 x 0.3 would be 1.8, so the position is clamped to 1.
    wheel (spinner, 5.0f, juce::Time (4000));
    EXPECT_DOUBLE_EQ (spinner.getPosition(), 1.0);
    EXPECT_EQ (spinner.getSelectedIndex(), 2);

    // Unlike a drag, the wheel may leave the position between items: 1 - 0.15 = 0.85, and 2 x 0.85
    // = 1.7 still rounds to item 2, so no third change is recorded.
    wheel (spinner, -0.5f, juce::Time (5000));
    EXPECT_NEAR (spinner.getPosition(), 0.85, 1e-9);
    EXPECT_EQ (spinner.getSelectedIndex(), 2);
    EXPECT_EQ (spinner.changes, (std::vector<int> { 1, 2 }));
}

TEST (Spinner, FewerThanTwoItemsNeverMove)
{
    for (const auto count : { 0, 1 })
    {
        RecordingSpinner spinner (count);
        wheel (spinner, 1.0f, juce::Time (2000));
        wheel (spinner, -1.0f, juce::Time (3000));
        drag (spinner, 45.0f, 0.0f);
        click (spinner, 80.0f);
        EXPECT_EQ (spinner.getSelectedIndex(), 0);
        EXPECT_TRUE (spinner.changes.empty());
        // index / (items - 1) would be 0 / 0 for a single item, so the position needs its own case
        // there.
        EXPECT_FALSE (std::isnan (spinner.getPosition()));
    }
}

TEST (Spinner, ItemsAndSelectionById)
{
    RecordingSpinner spinner (3);
    EXPECT_EQ (spinner.getItem (5).id, -1);
    EXPECT_EQ (spinner.getItem (5).text, "");
    EXPECT_EQ (spinner.getItem (-1).id, -1);
    EXPECT_EQ (spinner.getItem (1).id, 11);
    EXPECT_EQ (spinner.getItem (1).text, "item 1");

    spinner.setSelectedId (12);
    EXPECT_EQ (spinner.getSelectedIndex(), 2);
    EXPECT_EQ (spinner.getSelectedItem().id, 12);
    EXPECT_DOUBLE_EQ (spinner.getPosition(), 1.0);
    // An unknown id leaves the selection alone, and choosing the current id again reports nothing,
    // hence the single entry in changes.
    spinner.setSelectedId (99);
    EXPECT_EQ (spinner.getSelectedIndex(), 2);
    spinner.setSelectedId (12);
    EXPECT_EQ (spinner.changes, (std::vector<int> { 2 }));
}

TEST (Spinner, SelectedItemSitsInTheMiddleRow)
{
    RecordingSpinner spinner (4);
    spinner.setSelectedIndex (2);
    spinner.resized(); // places the rows without animation
    const auto& labels = spinner.getLabelsComponent();
    // Four items plus a blank row at each end make 6 x 30 = 180 pixels, shifted up by 30 for each
    // index.
    EXPECT_EQ (labels.getBounds(), juce::Rectangle<int> (0, -60, 60, 180));
    // Row i of the labels is drawn at (i + 1) x 30: item 2 at 90, which is 30 in the spinner.
    EXPECT_EQ (labels.getY() + (2 + 1) * labels.getHeight() / 6, 30);
    // Both start as true, so the check passes only if the call really writes false. Clicks on the
    // labels then go to the spinner behind them.
    bool clicks = true, childClicks = true;
    labels.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
}
