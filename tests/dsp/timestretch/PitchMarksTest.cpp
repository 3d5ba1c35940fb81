// The mark store: lookups at the ends, the nearest-mark walk, trimming and the fixed capacity.

#include "dsp/timestretch/PitchMarks.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Exercises the pitch mark store through CPitchMarksIf: index lookups, searches, trimming and
// capacity. makeStore creates a store, hands it to a unique_ptr whose deleter returns it through
// DestroyInstance, and adds marks in ascending position. Lookups that find nothing answer -1,
// while calls that change the store return a status, 0 for success. A store grows as marks are
// added until Allocate fixes its capacity, and the last two tests cover both states.
struct StoreDeleter
{
    void operator() (CPitchMarksIf* p) const { CPitchMarksIf::DestroyInstance (p); }
};
using StorePtr = std::unique_ptr<CPitchMarksIf, StoreDeleter>;

StorePtr makeStore (const std::vector<int>& positions)
{
    CPitchMarksIf* raw = nullptr;
    EXPECT_EQ (CPitchMarksIf::CreateInstance (raw), 0);
    StorePtr store (raw);
    // The last argument, a tenth of the position, comes back as the period: the mark at 250 has
    // period 25.
    for (const int p : positions)
        EXPECT_EQ (store->AddMark (p, 12.0f, 0.5f, 0.25f, 0.0f, static_cast<float> (p) / 10.0f), 0);
    return store;
}
} // namespace

TEST (PitchMarks, LookupsOutsideTheStoreAnswerMinusOne)
{
    auto store = makeStore ({ 0, 100, 250 });
    EXPECT_EQ (store->GetPosition (-1), -1);
    EXPECT_EQ (store->GetPosition (3), -1);
    // Distance is the gap to the following mark, 250 - 100. The period is stored with the mark, so
    // the last mark has one even though it has no distance.
    EXPECT_EQ (store->GetDistance (1), 150);
    EXPECT_EQ (store->GetDistance (2), -1) << "the last mark has no distance";
    EXPECT_EQ (store->GetPeriod (2), 25);
    EXPECT_EQ (store->GetPeriod (3), -1);
    EXPECT_FLOAT_EQ (store->GetOnset (3), -1.0f);
    EXPECT_FLOAT_EQ (store->GetEnergy (-1), -1.0f);
    EXPECT_FLOAT_EQ (store->GetVoicing (5), -1.0f);
    EXPECT_FLOAT_EQ (store->GetPeakShape (3), -1.0f);
    EXPECT_EQ (store->GetLastPosition(), 250);

    auto single = makeStore ({ 0 });
    EXPECT_EQ (single->FindNearest (0, 0), -1) << "one mark has no neighbour";
    auto empty = makeStore ({});
    EXPECT_EQ (empty->GetLastPosition(), -1);
}

TEST (PitchMarks, FindNearestWalksForwardWhileTheDistanceFalls)
{
    auto store = makeStore ({ 0, 100, 200, 300, 400 });
    struct Case
    {
        int start, target, expected;
    };
    // Target 160 from mark 0 meets distances 160, 60, 40, 140 and stops at mark 2. Target 150
    // meets 150, 50, 50, and an equal distance already ends the walk. A negative start behaves
    // like 0.
    const Case cases[] = {
        { 0, 0, 0 },     { 0, 140, 1 },   { 0, 160, 2 },  { 0, 1000, 4 }, { -3, 210, 2 },
        { 2, 0, 2 },     // the walk only goes forward
        { 3, 390, 4 },   { 4, 390, -1 },  // start at the last mark
        { 0, 150, 1 },   // a tie keeps the earlier mark
    };
    for (const auto& c : cases)
        EXPECT_EQ (store->FindNearest (c.start, c.target), c.expected) << "start " << c.start << " target " << c.target;
}

TEST (PitchMarks, FindNextSkipsMarksWithinTheDistance)
{
    auto store = makeStore ({ 0, 100, 200, 300 });
    int index = 1;
    // The result is a distance, not a position: from mark 1 at 100, the mark at 200 is only 100
    // away and is skipped, and the one at 300 is 200 away. The index moves to that mark.
    EXPECT_EQ (store->FindNext (&index, 150), 200);
    EXPECT_EQ (index, 3);
    index = 2;
    // The only later mark is 100 away, so the search fails and leaves the index as it was.
    EXPECT_EQ (store->FindNext (&index, 150), -1);
    EXPECT_EQ (index, 2);
}

TEST (PitchMarks, KeepLastMovesTheNewestMarksToTheFront)
{
    auto store = makeStore ({ 0, 100, 200, 300, 400 });
    // Marks are renumbered but keep their positions, so an index taken before the call no longer
    // names the same mark.
    EXPECT_EQ (store->KeepLast (2), 0);
    ASSERT_EQ (store->GetNumOfMarks(), 2);
    EXPECT_EQ (store->GetPosition (0), 300);
    EXPECT_EQ (store->GetPosition (1), 400);
    EXPECT_EQ (store->RemoveLast(), 0);
    EXPECT_EQ (store->GetLastPosition(), 300);
    store->KeepLast (0);
    EXPECT_EQ (store->GetNumOfMarks(), 0);
    // Removing from an empty store succeeds and the count stays at 0.
    EXPECT_EQ (store->RemoveLast(), 0);
    EXPECT_EQ (store->GetNumOfMarks(), 0);
}

TEST (PitchMarks, AnAllocatedStoreKeepsItsMarksAndNeverGrows)
{
    auto store = makeStore ({ 0 });
    ASSERT_EQ (store->Allocate (3), 0);
    // Sizing works once; a second call is refused even with the same capacity.
    EXPECT_EQ (store->Allocate (3), 5000002);
    EXPECT_EQ (store->GetPosition (0), 0) << "a mark made before sizing survives it";
    // The earlier mark takes one of the three places, so two more fill the store.
    EXPECT_EQ (store->AddMark (10, 12.0f, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ (store->AddMark (20, 12.0f, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_FALSE (store->HasRoom());
    // A full store refuses the mark and keeps its contents.
    EXPECT_EQ (store->AddMark (30, 12.0f, 0.0f, 0.0f, 0.0f), 1000001);
    EXPECT_EQ (store->GetNumOfMarks(), 3);
    EXPECT_EQ (store->GetLastPosition(), 20);
    store->KeepLast (1);
    EXPECT_TRUE (store->HasRoom());
    EXPECT_EQ (store->Clear(), 0);
    EXPECT_EQ (store->GetNumOfMarks(), 0);
}

TEST (PitchMarks, SetMarksCopiesAndChecksTheGrownCapacity)
{
    const CPitchMarksIf::Mark records[] = { { 5, 0.1f, 0.0f, 12.0f, 0.0f, 7.0f }, { 12, 0.2f, 0.9f, 0.0f, 0.0f, 0.0f } };
    auto grown = makeStore ({ 0, 1, 2 });
    EXPECT_EQ (grown->SetMarks (records, 2), 5000003) << "a grown capacity of 3 does not take 2 records";
    EXPECT_EQ (grown->GetNumOfMarks(), 3);

    auto store = makeStore ({});
    ASSERT_EQ (store->SetMarks (records, 2), 0);
    // 12 - 5 = 7, while the period of 7 checked below comes from the record's last field.
    EXPECT_EQ (store->GetDistance (0), 7);
    EXPECT_FLOAT_EQ (store->GetOnset (1), 0.9f);
    EXPECT_EQ (store->GetPeriod (0), 7);
    CPitchMarksIf::Mark* all = nullptr;
    EXPECT_EQ (store->GetMarks (&all), 2);
    // GetMarks hands out the store's own array, so a different address shows that the records were
    // copied.
    EXPECT_NE (all, records);
}
