// The item lookups over a time-ordered list: the item covering a time and the run of items sounding
// within a range, at and between item starts, before the first, after the last, and for empty input.
#include "controllers/ItemLookup.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using RT = juce::RelativeTime;

/** A list item: only its start matters here. */
struct Item
{
    struct
    {
        RT value;
        RT get() const { return value; }
    } timestamp;
};

struct List
{
    std::vector<Item*> items;
    Item* operator[] (int i) const { return items[(size_t) i]; }
    int size() const { return (int) items.size(); }
};

class ItemLookupTest : public ::testing::Test
{
protected:
    ItemLookupTest()
    {
        for (auto* item : { &a, &b, &c })
            list.items.push_back (item);
    }

    Item a { { RT (0.0) } }, b { { RT (20.0) } }, c { { RT (40.0) } };
    List list;
    List empty;
};

TEST_F (ItemLookupTest, FindItemAt)
{
    const auto open = 3.4028234663852886e38;

    const struct
    {
        double time;
        Item* item;
        double start, end;
    } cases[] = {
        { 0.0, &a, 0.0, 20.0 },
        { 20.0, &b, 20.0, 40.0 },
        { 25.0, &b, 20.0, 40.0 },
        { 19.999, &a, 0.0, 20.0 },
        { 40.0, &c, 40.0, open },
        { 1000.0, &c, 40.0, open },
    };

    for (const auto& k : cases)
    {
        const auto found = velmora::Lirado::findItemAt (list, RT (k.time));
        EXPECT_EQ (found.item, k.item) << k.time;
        EXPECT_EQ (found.range.getStart().inSeconds(), k.start) << k.time;
        EXPECT_EQ (found.range.getEnd().inSeconds(), k.end) << k.time;
    }

    // Before the first item: the first item, with the empty range at its start.
    List later;
    later.items = { &b, &c };
    const auto before = velmora::Lirado::findItemAt (later, RT (5.0));
    EXPECT_EQ (before.item, &b);
    EXPECT_EQ (before.range.getStart().inSeconds(), 20.0);
    EXPECT_EQ (before.range.getEnd().inSeconds(), 20.0);

    const auto none = velmora::Lirado::findItemAt (empty, RT (5.0));
    EXPECT_EQ (none.item, nullptr);
    EXPECT_TRUE (none.range.isEmpty());
    EXPECT_EQ (none.range.getStart().inSeconds(), 0.0);
}

TEST_F (ItemLookupTest, FindItemsInRange)
{
    const struct
    {
        double start, end;
        int first, last;
    } cases[] = {
        { 0.0, 20.0, 0, 2 },   // an item starting at the end belongs to the range
        { 5.0, 15.0, 0, 1 },
        { 20.0, 30.0, 1, 2 },
        { 25.0, 45.0, 1, 3 },
        { 50.0, 60.0, 2, 3 },  // after the last: the last item sounds on
        { 10.0, 10.0, 0, 0 },  // empty range
    };

    for (const auto& k : cases)
        EXPECT_EQ (velmora::Lirado::findItemsInRange (list, { RT (k.start), RT (k.end) }), juce::Range<int> (k.first, k.last))
            << k.start << " .. " << k.end;

    // Every item after the range: nothing; before the first item, the run starts at the first.
    List later;
    later.items = { &b, &c };
    EXPECT_TRUE (velmora::Lirado::findItemsInRange (later, { RT (1.0), RT (5.0) }).isEmpty());
    EXPECT_EQ (velmora::Lirado::findItemsInRange (later, { RT (1.0), RT (25.0) }), juce::Range<int> (0, 1));
    EXPECT_TRUE (velmora::Lirado::findItemsInRange (empty, { RT (1.0), RT (5.0) }).isEmpty());
}
} // namespace
