/*
 * Pins how the beat list stays in step with the tree node it wraps: where a beat goes when added
 * or moved, what listeners hear, and what undo and redo bring back. Tests edit the list or the
 * node under it and compare the result, mostly through describe, which flattens the list into time
 * and index pairs. Edits on a node with a null undo manager leave no step to undo. Undo takes back
 * a whole transaction, so the beginNewTransaction calls fix how much one undo reverts.
 */
#include "model/Beats.h"
#include "model/Grid.h"
#include "model/ModelPropertyListener.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using velmora::Lirado::Model::Beat;
using velmora::Lirado::Model::Beats;
using velmora::Lirado::Model::Grid;

// Listeners given the same log write their names into one sequence, which shows the order of the
// calls. beatListChanged is only counted, so the log holds beatsChanged calls alone.
class CountingBeatsListener : public Beats::Listener
{
public:
    CountingBeatsListener (std::string listenerName, std::vector<std::string>& callLog) : name (std::move (listenerName)), log (callLog) {}

    void beatsChanged() override { log.push_back (name); }
    void beatListChanged() override { ++listChanges; }

    std::string name;
    std::vector<std::string>& log;
    int listChanges = 0;
};

// Reads the beat objects, not the tree, so a stale object shows up even when its node is right.
// Times are compared exactly; the ones used here, such as 0.5 and 1.25, are exact in binary.
std::vector<std::pair<double, int>> describe (const Beats& beats)
{
    std::vector<std::pair<double, int>> result;

    for (auto* beat : beats)
        result.emplace_back (beat->timestamp.get().inSeconds(), beat->indexInRelationToDownbeat.get());

    return result;
}

struct BeatsFixture : ::testing::Test
{
    juce::ValueTree beatsNode { "BEATS" };
    juce::UndoManager undo;
};

using ModelBeatsTest = BeatsFixture;

TEST_F (ModelBeatsTest, AddBeatInsertsInTimeOrderAfterEqualTimesAsOneUndoStep)
{
    Beats beats (beatsNode, &undo);
    std::vector<std::string> log;
    CountingBeatsListener listener ("l", log);
    beats.addListener (&listener);

    undo.beginNewTransaction();
    beats.addBeat (juce::RelativeTime (1.0), 0);
    beats.addBeat (juce::RelativeTime (0.5), 7);
    undo.beginNewTransaction();
    // Same time as the first beat. Index 1 landing behind index 0 proves that equal times keep the
    // order of adding.
    beats.addBeat (juce::RelativeTime (1.0), 1);

    EXPECT_EQ (describe (beats), (std::vector<std::pair<double, int>> { { 0.5, 7 }, { 1.0, 0 }, { 1.0, 1 } }));
    EXPECT_TRUE (log.empty()) << "addBeat tells no listener";
    EXPECT_EQ (listener.listChanges, 0);

    undo.undo();
    EXPECT_EQ (describe (beats), (std::vector<std::pair<double, int>> { { 0.5, 7 }, { 1.0, 0 } }));
    EXPECT_EQ (listener.listChanges, 1) << "undo is announced as a change of the list";

    beats.removeListener (&listener);
}

TEST_F (ModelBeatsTest, NotifyBeatsChangedCallsEachListenerOnceLastRegisteredFirst)
{
    Beats beats (beatsNode, &undo);
    std::vector<std::string> log;
    CountingBeatsListener a ("a", log), b ("b", log), c ("c", log);
    beats.addListener (&a);
    beats.addListener (&b);
    // A second registration of b and a null one must both be without effect: the log below has b
    // once and no further entry.
    beats.addListener (&b);
    beats.addListener (nullptr);
    beats.addListener (&c);

    beats.notifyBeatsChanged();
    EXPECT_EQ (log, (std::vector<std::string> { "c", "b", "a" }));

    beats.removeListener (&b);
    log.clear();
    beats.notifyBeatsChanged();
    EXPECT_EQ (log, (std::vector<std::string> { "c", "a" }));
}

TEST_F (ModelBeatsTest, MissingPropertiesReadTheirDefaultsAndOnlyTheBeatIndexIsWritten)
{
    juce::ValueTree beat ("BEAT");
    beat.setProperty ("timestamp", 2.0, nullptr);
    beatsNode.appendChild (beat, nullptr);

    Beats beats (beatsNode, &undo);
    ASSERT_EQ (beats.size(), 1);
    // The local handle shares its node with the list, so it sees what the list wrote. A missing
    // property would also convert to 0, so it is the next check that proves the write.
    EXPECT_EQ (static_cast<int> (beat["indexInRelationToDownbeat"]), 0);
    EXPECT_TRUE (beat.hasProperty ("indexInRelationToDownbeat"));
    EXPECT_EQ (beats.firstBarNumber.get(), 1);
    EXPECT_FALSE (beatsNode.hasProperty ("firstBarNumber"));
    // The default index is written past the undo manager the list was given, so building a list
    // leaves nothing to undo.
    EXPECT_FALSE (undo.canUndo());
}

TEST (ModelBeat, ANodeBuiltWithoutAnObjectStoresTheSameBytesAsAPreparedBeat)
{
    // Zeros equal the defaults the constructor writes first, so a prepared beat skips its writes.
    const struct
    {
        // Minus zero equals 0.0 in a comparison but has other bytes, so the { -0.0, 2 } case fails
        // if one way stores the sign and the other drops it.
        double seconds;
        int indexInBar;
    } cases[] = { { 0.0, 0 }, { 0.0, 5 }, { -0.0, 2 }, { 1.5, 0 }, { 2.25, 7 }, { 600.3, -3 } };

    // The stream holds the properties in order and with their value types, so this is stricter
    // than comparing values.
    const auto bytesOf = [] (const juce::ValueTree& node) {
        juce::MemoryOutputStream out;
        node.writeToStream (out);
        return out.getMemoryBlock();
    };

    for (const auto& c : cases)
    {
        juce::ValueTree preparedNode ("BEAT");

        {
            Beat prepared (preparedNode, nullptr);
            prepared.timestamp = juce::RelativeTime (c.seconds);
            prepared.indexInRelationToDownbeat = c.indexInBar;
        }

        const auto built = Beat::createNode (juce::RelativeTime (c.seconds), c.indexInBar);
        EXPECT_EQ (bytesOf (built), bytesOf (preparedNode)) << c.seconds << " s, index " << c.indexInBar;
        EXPECT_FALSE (built.getParent().isValid());
    }
}

TEST_F (ModelBeatsTest, MovingABeatPastItsNeighboursReordersWithoutTellingTheListeners)
{
    Beats beats (beatsNode, &undo);

    for (int i = 0; i < 4; ++i)
        beats.addBeat (juce::RelativeTime (0.5 * i), i);

    std::vector<std::string> log;
    CountingBeatsListener listener ("l", log);
    beats.addListener (&listener);

    // From 0 to 1.25 the beat passes those at 0.5 and 1.0 and stops before 1.5, ending at position
    // 2 with its index 0.
    beats.getObject (0)->timestamp = juce::RelativeTime (1.25);
    EXPECT_EQ (describe (beats), (std::vector<std::pair<double, int>> { { 0.5, 1 }, { 1.0, 2 }, { 1.25, 0 }, { 1.5, 3 } }));
    EXPECT_EQ (beatsNode.getChild (2)["timestamp"], juce::var (1.25));
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (listener.listChanges, 0);

    beats.removeListener (&listener);
}

TEST_F (ModelBeatsTest, BeatsHearEveryChangeOfTheirNodesThroughTheList)
{
    Beats beats (beatsNode, &undo);

    for (int i = 0; i < 4; ++i)
        beats.addBeat (juce::RelativeTime (0.5 * i), i);

    undo.beginNewTransaction();
    beats.getObject (1)->indexInRelationToDownbeat = 6;
    undo.undo();
    EXPECT_EQ (beats.getObject (1)->indexInRelationToDownbeat.get(), 1) << "undo reaches the cached value";

    // Edits straight into the tree (as loading makes them): the time is read before the list
    // re-sorts, so the beat lands at its new place.
    beatsNode.getChild (0).setProperty ("timestamp", 1.25, nullptr);
    EXPECT_EQ (describe (beats), (std::vector<std::pair<double, int>> { { 0.5, 1 }, { 1.0, 2 }, { 1.25, 0 }, { 1.5, 3 } }));
    // Child 3 is the beat at 1.5 with index 3. Without the property it reads the default 0, which
    // is stored again at once.
    beatsNode.getChild (3).removeProperty ("indexInRelationToDownbeat", nullptr);
    EXPECT_EQ (beats.getObject (3)->indexInRelationToDownbeat.get(), 0);
    EXPECT_TRUE (beatsNode.getChild (3).hasProperty ("indexInRelationToDownbeat")) << "the default is written back";

    // A listener of a beat's property that takes the beat out of the list while it is told.
    struct Remover : velmora::ModelPropertyListener
    {
        Remover (Beats& list, Beat& beat) : beats (list), target (&beat) { listenTo (beat.indexInRelationToDownbeat); }

        void modelPropertyChanged (velmora::ModelPropertySpec&) override
        {
            ++calls;
            // The target is cleared before the removal starts, so no later call can use a pointer
            // to a beat that has left the list.
            beats.remove (std::exchange (target, nullptr));
        }

        Beats& beats;
        Beat* target;
        int calls = 0;
    } remover (beats, *beats.getObject (1));

    // Child 1 is now the beat at 1.0, so its index goes from 2 to 7. The beat is removed while its
    // own property is still telling listeners, and three of the four remain.
    beatsNode.getChild (1).setProperty ("indexInRelationToDownbeat", 7, nullptr);
    EXPECT_EQ (remover.calls, 1);
    EXPECT_EQ (describe (beats), (std::vector<std::pair<double, int>> { { 0.5, 1 }, { 1.25, 0 }, { 1.5, 0 } }));
}

TEST (ModelBeatsInADocument, ReplacingSwapsTheListNodeWholeAndUndoPutsTheSameNodeAndObjectsBack)
{
    juce::UndoManager undo;
    juce::ValueTree analysis ("ANALYSIS");
    analysis.appendChild (juce::ValueTree ("BEFORE"), nullptr);
    analysis.appendChild (juce::ValueTree ("BEATS"), nullptr);
    analysis.appendChild (juce::ValueTree ("AFTER"), nullptr);
    const auto originalNode = analysis.getChild (1);

    Beats beats (originalNode, &undo);
    beats.addBeat (juce::RelativeTime (0.0), 0);
    beats.addBeat (juce::RelativeTime (0.5), 1);
    beats.firstBarNumber = 3;
    undo.clearUndoHistory();

    // A tree listener also hears of changes below its node, so beats put one by one into the
    // attached list would raise these counts too.
    struct ChildCounter : juce::ValueTree::Listener
    {
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ++added; }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { ++removed; }
        int added = 0, removed = 0;
    } counter;
    analysis.addListener (&counter);

    const auto bytesOf = [] (const juce::ValueTree& node) {
        juce::MemoryOutputStream out;
        node.writeToStream (out);
        return out.getMemoryBlock();
    };
    const auto bytesBefore = bytesOf (analysis);
    // Addresses, not values: undo must bring back these same objects, not equal new ones.
    const std::vector<const Beat*> objectsBefore (beats.begin(), beats.end());

    undo.beginNewTransaction();
    beats.replaceBeats ({ { juce::RelativeTime (0.0), 4 }, { juce::RelativeTime (0.5), 5 }, { juce::RelativeTime (1.0), 6 } });
    EXPECT_EQ (counter.removed, 1) << "one node left the parent, not one per beat";
    EXPECT_EQ (counter.added, 1);
    auto swappedNode = analysis.getChild (1);
    EXPECT_NE (swappedNode, originalNode);
    EXPECT_EQ (describe (beats), (std::vector<std::pair<double, int>> { { 0.0, 4 }, { 0.5, 5 }, { 1.0, 6 } }));
    EXPECT_EQ (static_cast<int> (swappedNode["firstBarNumber"]), 3) << "the list's own properties come along";

    // The list's property follows the node now in the document: written there, heard from there.
    undo.beginNewTransaction();
    beats.firstBarNumber = 5;
    EXPECT_EQ (static_cast<int> (swappedNode["firstBarNumber"]), 5);
    swappedNode.setProperty ("firstBarNumber", 6, nullptr);
    EXPECT_EQ (beats.firstBarNumber.get(), 6);
    // This direct write is not recorded, so the value is put back to what the last recorded step
    // left.
    swappedNode.setProperty ("firstBarNumber", 5, nullptr);

    // The first undo turns 5 back into 3 on the new node, the second puts the old node back in its
    // place.
    undo.undo();
    undo.undo();
    EXPECT_EQ (analysis.getChild (1), originalNode);
    EXPECT_EQ (std::vector<const Beat*> (beats.begin(), beats.end()), objectsBefore);
    EXPECT_EQ (bytesOf (analysis), bytesBefore);
    EXPECT_EQ (beats.firstBarNumber.get(), 3);

    undo.redo();
    undo.redo();
    EXPECT_EQ (analysis.getChild (1), swappedNode);
    EXPECT_EQ (beats.firstBarNumber.get(), 5);
    EXPECT_EQ (describe (beats), (std::vector<std::pair<double, int>> { { 0.0, 4 }, { 0.5, 5 }, { 1.0, 6 } }));

    // Items added after the swap land in the node in the document.
    beats.addBeat (juce::RelativeTime (2.0), 7);
    // Three swapped-in beats and the new one.
    EXPECT_EQ (analysis.getChild (1).getNumChildren(), 4);
    analysis.removeListener (&counter);
}

TEST_F (ModelBeatsTest, GridPointsLoseTheirBeatWhenUndoDeletesIt)
{
    Beats beats (beatsNode, &undo);
    undo.beginNewTransaction();
    beats.addBeat (juce::RelativeTime (1.0), 0);

    const Grid grid ({ Grid::Point (*beats.getObject (0), 0) });
    EXPECT_EQ (grid.getPoints()[0].beat.get(), beats.getObject (0));
    EXPECT_EQ (grid.getPoints()[0].timestamp, juce::RelativeTime (1.0));

    // Undoing the add deletes the beat object. The grid keeps its point, but the point's reference
    // reads null from here on.
    undo.undo();
    EXPECT_EQ (beats.size(), 0);
    EXPECT_EQ (grid.getPoints()[0].beat.get(), nullptr) << "a point never hands out a deleted beat";
}
} // namespace
