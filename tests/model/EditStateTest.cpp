/*
 * Checks how the edit state maps onto its ValueTree node: which properties it keeps there, how
 * stored text reads back as typed values, and what reset and copyFrom leave behind. Each test
 * builds an EditState on the fixture's node and undo manager, changes either the typed property or
 * the raw node, and checks the other side. Raw writes pass a null undo manager, so they add no
 * undo steps of their own.
 */
#include "StateTestSupport.h"

#include "model/EditState.h"
#include "model/StateIdentifiers.h"

#include <gtest/gtest.h>

namespace
{
using velmora::Lirado::Model::EditState;
using velmora::Lirado::Model::Grid;
namespace IDs = velmora::Lirado::Model::StateIDs;
using state_test::propertiesOf;

const std::map<std::string, std::string> newEditState {
    { "isInCorrectionMode", "0" }, { "isInNoteEditMode", "0" },         { "isSnapToGridEnabled", "1" },
    { "noteGridResolution", "eighth" }, { "noteGridTupletMode", "straight" },
};

struct EditStateTest : ::testing::Test
{
    juce::ValueTree node { IDs::EDITSTATE };
    juce::UndoManager undo;
};

TEST_F (EditStateTest, NewNodeHoldsTheFiveAlwaysPresentProperties)
{
    EditState editState (node, &undo);

    EXPECT_EQ (propertiesOf (node), newEditState);
    // Has a value but is missing from the expected map, so the keyboard inversion is not stored on
    // the node.
    EXPECT_FALSE (editState.isSnapToGridInvertedByKeyboard.get());
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (EditStateTest, NoteGridResolutionReadsEighthForAnythingItCannotStore)
{
    struct Case
    {
        juce::var stored;
        Grid::Resolution expected;
    };

    const Case cases[] {
        { juce::var(), Grid::Resolution::eighth },        { "bar", Grid::Resolution::eighth },
        { "fourBar", Grid::Resolution::eighth },          { "", Grid::Resolution::eighth },
        { "part", Grid::Resolution::part },               { "half", Grid::Resolution::half },
        { "quarter", Grid::Resolution::quarter },         { "sixteenth", Grid::Resolution::sixteenth },
        { "thirtysecond", Grid::Resolution::thirtysecond },
    };

    EditState editState (node, &undo);

    for (const auto& c : cases)
    {
        node.setProperty (IDs::noteGridResolution, c.stored, nullptr);
        EXPECT_EQ (editState.noteGridResolution.get(), c.expected) << c.stored.toString();
    }

    // The last case left "thirtysecond" on the node, so reading "eighth" shows that an unstorable
    // value is written as the fallback, not skipped.
    editState.noteGridResolution = Grid::Resolution::fourBar;
    EXPECT_EQ (node.getProperty (IDs::noteGridResolution).toString(), "eighth");
    editState.noteGridTupletMode = Grid::TupletMode::triplets;
    EXPECT_EQ (node.getProperty (IDs::noteGridTupletMode).toString(), "triplets");
    node.setProperty (IDs::noteGridTupletMode, "swing", nullptr);
    EXPECT_EQ (editState.noteGridTupletMode.get(), Grid::TupletMode::straight);
}

TEST_F (EditStateTest, ResetAndCopyFromLeaveTheAlwaysPresentProperties)
{
    EditState editState (node, &undo);
    editState.isInNoteEditMode = true;
    editState.isSnapToGridInvertedByKeyboard = true;
    editState.noteGridResolution = Grid::Resolution::sixteenth;

    editState.reset();
    EXPECT_EQ (propertiesOf (node), newEditState);

    juce::ValueTree stored (IDs::EDITSTATE);
    stored.setProperty (IDs::isInCorrectionMode, true, nullptr);
    // Separates the loads from the edits and the reset, so the undo at the end cannot reach back
    // past them.
    undo.beginNewTransaction();
    editState.copyFrom (stored);
    EXPECT_TRUE (editState.isInCorrectionMode.get());
    EXPECT_TRUE (editState.isSnapToGridEnabled.get());
    EXPECT_EQ (node.getNumProperties(), 5);

    editState.copyFrom (juce::ValueTree());
    EXPECT_EQ (propertiesOf (node), newEditState);

    // Both copyFrom calls belong to the one transaction begun above, so a single undo reverts them
    // together.
    undo.undo();
    EXPECT_EQ (propertiesOf (node), newEditState) << "undoing the load goes back to the reset state";
}
} // namespace
