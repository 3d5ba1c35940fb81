/*
 * Pins down the behaviour of the two mark lists: return codes, growth, index limits and the
 * nearest-mark search of CBeatMarks, and the strength filter of COnsetMarks. The steps in the
 * first test build on one list, so their order matters.
 */
#include "dsp/rhythm/BeatMarks.h"
#include "dsp/rhythm/MettraCodes.h"
#include "dsp/rhythm/OnsetMarks.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
void fill (CBeatMarks& marks, const std::vector<int>& positions)
{
    for (int p : positions)
        marks.Push (p, 1.0f);
}
} // namespace

TEST (BeatMarks, OutOfRangeAccessorsAndGrowth)
{
    CBeatMarks marks;
    EXPECT_EQ (marks.Allocate (2), 0);
    // A second Allocate on the same list is refused with a code.
    EXPECT_EQ (marks.Allocate (2), 5000002);
    EXPECT_EQ (marks.GetLastPosition(), -1);
    // Five pushes after Allocate (2) make the list grow, and the earlier marks must survive.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ (marks.Push (100 * i, 0.1f * i, 120.0f, 0.5f), 0);
    EXPECT_EQ (marks.GetCount(), 5);
    EXPECT_EQ (marks.GetPosition (4), 400);
    EXPECT_EQ (marks.GetPosition (5), -1);
    EXPECT_EQ (marks.GetPosition (-1), -1);
    EXPECT_EQ (marks.GetStrength (5), -1.0f);
    EXPECT_EQ (marks.SetStrength (5, 1.0f), 5000003);
    // An interval runs from a mark to its successor (400 - 300 = 100), so the last mark has none.
    EXPECT_EQ (marks.GetInterval (3), 100);
    EXPECT_EQ (marks.GetInterval (4), -1);
    EXPECT_EQ (marks.GetInterval (-1), -1);

    EXPECT_EQ (marks.Insert (0, -50, 1.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ (marks.GetPosition (0), -50);
    EXPECT_EQ (marks.GetPosition (1), 0);
    EXPECT_EQ (marks.Insert (9, 0, 0.0f, 0.0f, 0.0f), 5000003);

    // The list is now -50, 0, 100, 200, 300, 400, so 300 and 400 remain.
    marks.KeepLast (2);
    EXPECT_EQ (marks.GetCount(), 2);
    EXPECT_EQ (marks.GetPosition (0), 300);
    EXPECT_EQ (marks.RemoveLast(), 1);
    marks.Clear();
    EXPECT_EQ (marks.GetCount(), 0);
}

TEST (BeatMarks, SetRecordsCapacityRules)
{
    const BeatMark source[3] = { { 1, 0.5f, 0.0f, 0.0f }, { 2, 0.5f, 0.0f, 0.0f }, { 3, 0.5f, 0.0f, 0.0f } };
    CBeatMarks fresh;
    // No Allocate came before, so SetRecords has to make its own room.
    EXPECT_EQ (fresh.SetRecords (source, 3), 0);
    EXPECT_EQ (fresh.GetCount(), 3);
    EXPECT_EQ (fresh.GetPosition (2), 3);
    EXPECT_EQ (fresh.SetRecords (nullptr, 2), 5000003);
    EXPECT_EQ (fresh.SetRecords (source, -1), 5000003);
}

TEST (BeatMarks, FindNearestTable)
{
    CBeatMarks marks;
    fill (marks, { 0, 100, 200, 300, 400 });
    struct Case
    {
        // Both `from` and `expected` are indices, and -1 means no mark was found; 140 gives 1
        // because it is 40 from 100 but 60 from 200.
        int from, target, expected;
    };
    const Case cases[] = {
        { 0, 0, 0 },    { 0, 140, 1 },  { 0, 150, 2 },  // a tie takes the later mark
        { 0, 260, 3 },  { 2, 10, 2 },   // the search never walks below `from`
        { 0, 390, 4 },  { 0, 400, -1 }, { 0, 1000, -1 }, // at or beyond the last mark
        { 4, 100, -1 }, { 9, 100, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (marks.FindNearest (c.from, c.target), c.expected) << c.from << " " << c.target;
}

TEST (OnsetMarks, ThresholdViewFiltersWeakOnsets)
{
    COnsetMarks onsets;
    onsets.Push (10, 0.1f);
    onsets.Push (20, 0.9f);
    onsets.Push (30, 0.5f);
    // Set after the pushes, so the filter acts on stored onsets: 10 is hidden and index 0 now
    // means 20.
    onsets.SetThreshold (0.4f);
    EXPECT_EQ (onsets.GetCount(), 2);
    EXPECT_EQ (onsets.GetPosition (0), 20);
    EXPECT_EQ (onsets.GetPosition (1), 30);
    EXPECT_EQ (onsets.GetPosition (2), -1);
}
