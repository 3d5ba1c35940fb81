#include "TestModel.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
using namespace model_test;

struct ListFixture : ::testing::Test
{
    /** Items a, b, c, d at 1, 2, 3 and 4 s, added outside the undo history. */
    void addFourItems()
    {
        for (const auto* name : { "a", "b", "c", "d" })
        {
            juce::ValueTree child (ITEM);
            child.setProperty ("timestamp", static_cast<double> (name[0] - 'a' + 1), nullptr);
            child.setProperty (label, name, nullptr);
            listNode.appendChild (child, nullptr);
        }
    }

    juce::ValueTree listNode { ITEMS };
    juce::UndoManager undo;
};

using ModelObjectListTest = ListFixture;

TEST_F (ModelObjectListTest, WrapsExistingChildrenInChildOrderAndIgnoresOtherTypes)
{
    addFourItems();
    listNode.addChild (juce::ValueTree (OTHER), 2, nullptr);
    Items items (listNode, &undo);

    EXPECT_EQ (items.labels(), "abcd");
    EXPECT_TRUE (mirrorsTree (items, listNode));
    EXPECT_FALSE (undo.canUndo()) << "wrapping children writes nothing into the history";

    listNode.appendChild (juce::ValueTree (OTHER), &undo);
    EXPECT_EQ (items.size(), 4) << "a child of another type creates no object";
    EXPECT_EQ (items.listChangedCalls, 0);
}

TEST_F (ModelObjectListTest, AddKeepsTimeOrderAndPutsEqualTimesAfterExistingOnes)
{
    Items items (listNode, &undo);

    struct Step
    {
        double seconds;
        const char* name;
        const char* expectedOrder;
    };

    for (const auto& step : { Step { 1.0, "a", "a" }, Step { 3.0, "c", "ac" }, Step { 2.0, "b", "abc" },
                              Step { 2.0, "B", "abBc" }, Step { 0.0, "0", "0abBc" }, Step { 3.0, "C", "0abBcC" } })
    {
        auto* added = items.addItem (step.seconds, step.name);
        ASSERT_NE (added, nullptr);
        EXPECT_EQ (added->text.get(), step.name) << "add returns the list's own object for the new node";
        EXPECT_EQ (items.labels(), step.expectedOrder);
    }

    EXPECT_TRUE (mirrorsTree (items, listNode));
    EXPECT_EQ (items.listChangedCalls, 0) << "the list's own adds are not announced as foreign changes";
}

TEST_F (ModelObjectListTest, ChangedTimestampsMoveTheirNodeToTheSortedPlace)
{
    struct Case
    {
        const char* item;
        double seconds;
        const char* expectedOrder;
    };

    for (const auto& c : { Case { "b", 3.5, "acbd" },  // later than its right neighbour: directly after it
                           Case { "c", 1.5, "acbd" },  // earlier than its left neighbour: before the first later item
                           Case { "c", 0.5, "cabd" },
                           Case { "a", 3.0, "bcad" },  // equal to another item's time: after it
                           Case { "d", 2.0, "abdc" },
                           Case { "a", 10.0, "bcda" }, // past all others: last
                           Case { "d", 0.0, "dabc" },  // before all others: first
                           Case { "b", 2.5, "abcd" } })
    {
        SCOPED_TRACE (std::string (c.item) + " to " + std::to_string (c.seconds));
        juce::ValueTree node (ITEMS);
        std::swap (node, listNode);
        addFourItems();
        juce::UndoManager history;
        Items items (listNode, &history);

        history.beginNewTransaction();
        items.find (c.item)->timestamp = juce::RelativeTime (c.seconds);
        EXPECT_EQ (items.labels(), c.expectedOrder);
        EXPECT_TRUE (mirrorsTree (items, listNode));

        // The move belongs to the same undo step as the change of time.
        history.undo();
        EXPECT_EQ (items.labels(), "abcd");
        EXPECT_TRUE (mirrorsTree (items, listNode));
        history.redo();
        EXPECT_EQ (items.labels(), c.expectedOrder);
        EXPECT_TRUE (mirrorsTree (items, listNode));
    }
}

TEST_F (ModelObjectListTest, UndoOfARemovalRecreatesOneObjectAtItsOldPlaceAndAnnouncesIt)
{
    addFourItems();
    Items items (listNode, &undo);

    undo.beginNewTransaction();
    items.remove (items.find ("b"));
    EXPECT_EQ (items.labels(), "acd");
    EXPECT_EQ (items.listChangedCalls, 0);

    undo.undo();
    EXPECT_EQ (items.labels(), "abcd");
    EXPECT_TRUE (mirrorsTree (items, listNode));
    EXPECT_EQ (items.listChangedCalls, 1);

    undo.redo();
    EXPECT_EQ (items.labels(), "acd");
    EXPECT_EQ (items.listChangedCalls, 2);

    // Loading replaces the children without any operation of the list.
    juce::ValueTree loaded (ITEMS);
    loaded.appendChild (juce::ValueTree (ITEM).setProperty (label, "x", nullptr), nullptr);
    listNode.copyPropertiesAndChildrenFrom (loaded, nullptr);
    EXPECT_EQ (items.labels(), "x");
    EXPECT_TRUE (mirrorsTree (items, listNode));
    EXPECT_GE (items.listChangedCalls, 3);
}

TEST_F (ModelObjectListTest, RemovingAnUnknownObjectDoesNothing)
{
    addFourItems();
    Items items (listNode, &undo);
    Item stranger (juce::ValueTree (ITEM), nullptr);

    items.remove (&stranger);
    items.remove (nullptr);
    EXPECT_EQ (items.labels(), "abcd");
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (ModelObjectListTest, DestroyingTheListDeletesEveryObjectOnceLastFirst)
{
    addFourItems();
    std::vector<std::string> deleted;

    {
        Items items (listNode, &undo);
        items.deletedLabels = &deleted;
    }

    EXPECT_EQ (deleted, (std::vector<std::string> { "d", "c", "b", "a" }));
}

/** The objects of the list, in order: their identity, not their content. */
std::vector<const Item*> objectsOf (const Items& items)
{
    return { items.begin(), items.end() };
}

TEST_F (ModelObjectListTest, UndoAndRedoOfAReplacementBringBackTheSameLiveObjects)
{
    addFourItems();
    listNode.addChild (juce::ValueTree (OTHER), 2, nullptr);
    std::vector<std::string> deleted;
    Items items (listNode, &undo);
    items.deletedLabels = &deleted;
    const auto original = objectsOf (items);

    undo.beginNewTransaction();
    items.replaceWithItems ({ "x", "y" });
    const auto replaced = objectsOf (items);
    EXPECT_EQ (items.labels(), "xy");
    EXPECT_TRUE (mirrorsTree (items, listNode));
    EXPECT_EQ (items.listReplacedCalls, 1);
    EXPECT_TRUE (deleted.empty()) << "the history keeps the outgoing objects for undo";

    for (int round = 0; round < 2; ++round)
    {
        undo.undo();
        EXPECT_EQ (objectsOf (items), original);
        EXPECT_TRUE (mirrorsTree (items, listNode));

        // A restored object still hears its node (a stale cache would keep "b").
        auto nodeOfB = listNode.getChildWithProperty (label, "b");
        nodeOfB.setProperty (label, "B", nullptr);
        EXPECT_EQ (items.labels(), "aBcd");
        nodeOfB.setProperty (label, "b", nullptr);

        undo.redo();
        EXPECT_EQ (objectsOf (items), replaced);
        EXPECT_TRUE (mirrorsTree (items, listNode));
    }

    EXPECT_EQ (items.listReplacedCalls, 5) << "once for the swap, once per undo and redo";
    EXPECT_EQ (items.listChangedCalls, 0);
    EXPECT_EQ (listNode.getChild (0).getType(), OTHER) << "children of other types stay; the swapped-in ones follow them";

    // Forgetting the step deletes the objects it held, once, through the list.
    undo.clearUndoHistory();
    EXPECT_EQ (deleted, (std::vector<std::string> { "d", "c", "b", "a" }));
}

TEST_F (ModelObjectListTest, ObjectsHeldForAReplacementThatNoLongerMatchAreRebuilt)
{
    addFourItems();
    Items items (listNode, &undo);

    undo.beginNewTransaction();
    items.replaceWithItems ({ "x", "y" });

    // A child added outside the history: undo takes it out with x and y, so the objects held for
    // redo no longer match what redo puts back.
    listNode.appendChild (juce::ValueTree (ITEM).setProperty ("timestamp", 9.0, nullptr).setProperty (label, "z", nullptr), nullptr);
    EXPECT_EQ (items.labels(), "xyz");

    undo.undo();
    EXPECT_EQ (items.labels(), "abcd");
    EXPECT_TRUE (mirrorsTree (items, listNode));

    undo.redo();
    EXPECT_EQ (items.labels(), "xy");
    EXPECT_TRUE (mirrorsTree (items, listNode));
}

TEST_F (ModelObjectListTest, AReplacementOutlivingItsListStillUndoesTheTree)
{
    addFourItems();

    {
        Items items (listNode, &undo);
        undo.beginNewTransaction();
        items.replaceWithItems ({ "x" });
    }

    // The history holds the list's former objects; the tree still goes back and forth.
    undo.undo();
    EXPECT_EQ (listNode.getNumChildren(), 4);
    undo.redo();
    ASSERT_EQ (listNode.getNumChildren(), 1);
    EXPECT_EQ (listNode.getChild (0)[label].toString(), "x");
    undo.clearUndoHistory();
}

//==============================================================================
/** A seeded script of user edits, one undo transaction per gesture: adds, removals, moves in time,
    label edits and property resets. After undoing everything the tree must be what it was, and
    after redoing everything what it became, with the list mirroring the tree at every step. */
TEST_F (ModelObjectListTest, UndoAndRedoOfAScriptedSequenceRestoreEquivalentTrees)
{
    addFourItems();
    listNode.addChild (juce::ValueTree (OTHER), 1, nullptr);
    Items items (listNode, &undo);
    const auto before = listNode.createCopy();

    std::mt19937 random (20261214);
    int transactions = 0;
    int nextLabel = 0;

    for (int gesture = 0; gesture < 60; ++gesture)
    {
        undo.beginNewTransaction ("gesture " + juce::String (gesture));
        const auto editsInGesture = 1 + static_cast<int> (random() % 3);

        for (int edit = 0; edit < editsInGesture; ++edit)
        {
            const auto choice = random() % 6;
            auto* someItem = items.isEmpty() ? nullptr : items.getObject (static_cast<int> (random() % static_cast<unsigned> (items.size())));
            // Times on a coarse grid, so that equal times (and the tie rules) occur often.
            const auto seconds = static_cast<double> (random() % 8) * 0.5;

            if (choice <= 1 || someItem == nullptr)
                items.addItem (seconds, "n" + juce::String (nextLabel++));
            else if (choice == 2)
                items.remove (someItem);
            else if (choice == 3)
                someItem->timestamp = juce::RelativeTime (seconds);
            else if (choice == 4)
                someItem->text = "edited " + juce::String (gesture);
            else
                someItem->timestamp.resetToDefault();

            ASSERT_TRUE (mirrorsTree (items, listNode)) << "gesture " << gesture;
        }

        ++transactions;
    }

    const auto after = listNode.createCopy();
    ASSERT_FALSE (after.isEquivalentTo (before));

    int undone = 0;

    while (undo.canUndo())
    {
        ASSERT_TRUE (undo.undo());
        ASSERT_TRUE (mirrorsTree (items, listNode));
        ++undone;
    }

    EXPECT_LE (undone, transactions);
    EXPECT_TRUE (listNode.isEquivalentTo (before)) << listNode.toXmlString() << "\nexpected\n" << before.toXmlString();

    while (undo.canRedo())
    {
        ASSERT_TRUE (undo.redo());
        ASSERT_TRUE (mirrorsTree (items, listNode));
    }

    EXPECT_TRUE (listNode.isEquivalentTo (after)) << listNode.toXmlString() << "\nexpected\n" << after.toXmlString();
}
} // namespace
