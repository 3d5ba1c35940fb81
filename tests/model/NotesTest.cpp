/*
 * Checks a list of notes that mirrors a juce::ValueTree node: notes created on a grid or at free
 * times, changed, removed and undone. The tests act through the list and read back start and
 * length in seconds, in list order, while a NoteLogger records the calls as short strings whose
 * order and number are compared. The uneven fixture grid makes the chosen cell visible in the
 * length.
 */
#include "AnalysisTestSupport.h"

#include "model/AnalysisIdentifiers.h"
#include "model/Notes.h"

#include <gtest/gtest.h>

namespace
{
using namespace analysis_test;
using velmora::Lirado::Model::Note;
using velmora::Lirado::Model::Notes;
namespace MT = velmora::MusicTheory;
namespace IDs = velmora::Lirado::Model::AnalysisIDs;

const MT::Pitch a4 { MT::PitchClass::A, 4 };
const MT::Pitch eFlat5 { MT::PitchClass::EFlat, 5 };

// Subscribes for its own lifetime and keeps a reference to the list, so it must be destroyed
// before the list. In the tests it is a local, while the list belongs to the fixture.
struct NoteLogger : Notes::Listener
{
    explicit NoteLogger (Notes& listToWatch) : notes (listToWatch) { notes.addListener (this); }
    ~NoteLogger() { notes.removeListener (this); }

    void notePropertyChanged (Note& note, velmora::ModelPropertySpec& property) override
    {
        EXPECT_TRUE (property == note.timestamp || property == note.pitch || property == note.length || property == note.isMuted)
            << "the property spec names the note's own node";
        // The time is read when the call arrives, so a call that follows a move already shows the
        // new start.
        log.addProperty (property, note.timestamp.get().inSeconds());
    }

    void noteAdded (Note& note) override { log.add ("added", note.timestamp.get().inSeconds()); }

    void noteRemoved (Note& note) override
    {
        EXPECT_GE (notes.indexOf (&note), 0) << "noteRemoved comes before the note leaves the list";
        log.add ("removed", note.timestamp.get().inSeconds());
    }

    void noteListChanged() override { log.addListChange(); }

    Notes& notes;
    CallLog log;
};

/** Start and length of a note in seconds. */
using Span = std::pair<double, double>;

struct NotesFixture : ::testing::Test
{
    std::vector<Span> spans() const
    {
        std::vector<Span> result;

        for (auto* note : notes)
            result.emplace_back (note->timestamp.get().inSeconds(), note->length.get().inSeconds());

        return result;
    }

    /** An uneven note grid, so that a wrong cell shows as a wrong length too. */
    const velmora::Lirado::Model::Grid grid = makeGrid ({ 0.0, 0.5, 1.25, 2.0, 3.0 });

    juce::ValueTree notesNode { IDs::NOTES };
    juce::UndoManager undo;
    Notes notes { notesNode, &undo };
};

using NotesTest = NotesFixture;

// Both ends go to the nearest point. If the end does not come out after the start, it moves one
// step further: 0.6 and 0.7 both give 0.5, so the end becomes 1.25 and the length 0.75. A start of
// 2.6 snaps to 3, which has no point after it, so 2 is used instead.
TEST_F (NotesTest, AddNoteInRangeSpansTheSnappedPointsAndAtLeastOneStep)
{
    struct Case
    {
        double from, to;
        Span expected;
    };

    // Points 0, 0.5, 1.25, 2, 3 (last index 4).
    for (const auto& c : {
             Case { 0.1, 1.9, { 0.0, 2.0 } },   // nearest 0 and 2
             Case { 0.6, 0.7, { 0.5, 0.75 } },  // both snap to 0.5: one step from there
             Case { 0.25, 0.25, { 0.0, 0.5 } }, // half-way: the earlier point, then one step
             Case { 2.6, 2.9, { 2.0, 1.0 } },   // start snaps to the last point: capped at the second-to-last
             Case { 2.0, 2.2, { 2.0, 1.0 } },   // start on the second-to-last point
             Case { -5.0, 50.0, { 0.0, 3.0 } }, // outside the grid on both sides
         })
    {
        SCOPED_TRACE (testing::Message() << c.from << " to " << c.to);
        // The list follows its node, so emptying the node empties the list; the logger is made
        // afterwards and does not see this.
        notesNode.removeAllChildren (nullptr);
        NoteLogger listener (notes);

        notes.addNoteInRange ({ juce::RelativeTime (c.from), juce::RelativeTime (c.to) }, a4, grid);

        ASSERT_EQ (notes.size(), 1);
        EXPECT_EQ (spans()[0].first, c.expected.first);
        EXPECT_DOUBLE_EQ (spans()[0].second, c.expected.second);
        EXPECT_TRUE (notes[0]->pitch.get() == a4);
        EXPECT_FALSE (notes[0]->isMuted.get());
        // One call per creation: pitch, length and flag are not told separately.
        EXPECT_EQ (listener.log.calls, (std::vector<std::string> { "added " + formatSeconds (c.expected.first) }));
    }
}

TEST_F (NotesTest, AddNoteAtTimeFillsTheCellThatHoldsTheTime)
{
    struct Case
    {
        double time;
        Span expected;
    };

    // No rounding to the nearest point here: 2.9 is nearer to 3 but fills the cell from 2 to 3. A
    // cell holds its end point and not its start, except the first, so 1.25 gives the cell from
    // 0.5 to 1.25 with length 0.75.
    for (const auto& c : {
             Case { 0.6, { 0.5, 0.75 } },  // inside the second cell
             Case { 1.25, { 0.5, 0.75 } }, // exactly on a point: the cell before it
             Case { 0.0, { 0.0, 0.5 } },   // exactly on the first point: the first cell
             Case { -1.0, { 0.0, 0.5 } },  // before the first point: the first cell
             Case { 2.9, { 2.0, 1.0 } },   // the last cell
             Case { 3.0, { 2.0, 1.0 } },   // exactly on the last point: the cell before it
             Case { 7.0, { 2.0, 1.0 } },   // after the last point: capped at the last cell
         })
    {
        SCOPED_TRACE (testing::Message() << "at " << c.time);
        notesNode.removeAllChildren (nullptr);

        notes.addNoteAtTime (juce::RelativeTime (c.time), eFlat5, grid);

        ASSERT_EQ (notes.size(), 1);
        EXPECT_EQ (spans()[0].first, c.expected.first);
        EXPECT_DOUBLE_EQ (spans()[0].second, c.expected.second);
        EXPECT_TRUE (notes[0]->pitch.get() == eFlat5);
    }
}

TEST_F (NotesTest, SnappedCreationNeedsTwoPointsAndUsesBothOfATwoPointGrid)
{
    NoteLogger listener (notes);

    for (const auto& tooSmall : { makeGrid ({}), makeGrid ({ 1.0 }) })
    {
        notes.addNoteInRange ({ juce::RelativeTime (0.5), juce::RelativeTime (2.0) }, a4, tooSmall);
        notes.addNoteAtTime (juce::RelativeTime (0.5), a4, tooSmall);
    }

    EXPECT_TRUE (notes.isEmpty()) << "no cell to snap into: nothing is created";
    EXPECT_TRUE (listener.log.calls.empty());
    EXPECT_FALSE (undo.canUndo());

    const auto twoPoints = makeGrid ({ 1.0, 3.0 });
    // Both ends snap to 3, the last point, so the start falls back to 1 and the note spans the
    // single cell, with length 2.
    notes.addNoteInRange ({ juce::RelativeTime (2.9), juce::RelativeTime (3.0) }, a4, twoPoints);
    notes.addNoteAtTime (juce::RelativeTime (0.0), a4, twoPoints);
    EXPECT_EQ (spans(), (std::vector<Span> { { 1.0, 2.0 }, { 1.0, 2.0 } }));
}

TEST_F (NotesTest, UnsnappedNotesKeepTheirTimesAndGoAfterNotesStartingTogether)
{
    NoteLogger listener (notes);

    undo.beginNewTransaction();
    notes.addNote (juce::RelativeTime (1.3), a4, juce::RelativeTime (0.2), false);
    undo.beginNewTransaction();
    notes.addNote (juce::RelativeTime (0.7), eFlat5, juce::RelativeTime (1.1), true);
    undo.beginNewTransaction();
    // Starts together with the first note and is placed after it, so the list order is the second,
    // first and third note added.
    notes.addNote (juce::RelativeTime (1.3), eFlat5, juce::RelativeTime (0.4), false);

    EXPECT_EQ (spans(), (std::vector<Span> { { 0.7, 1.1 }, { 1.3, 0.2 }, { 1.3, 0.4 } }));
    EXPECT_TRUE (notes[0]->isMuted.get());
    EXPECT_TRUE (notes[2]->pitch.get() == eFlat5);
    EXPECT_EQ (listener.log.calls, (std::vector<std::string> { "added 1.3", "added 0.7", "added 1.3" }));

    // Each note with its pitch, length and flag is one step of the history.
    undo.undo();
    EXPECT_EQ (spans(), (std::vector<Span> { { 0.7, 1.1 }, { 1.3, 0.2 } }));
    undo.undo();
    EXPECT_EQ (spans(), (std::vector<Span> { { 1.3, 0.2 } }));
    EXPECT_EQ (listener.log.count ("list"), 2) << "notes removed by undo are told as list changes";
    EXPECT_EQ (listener.log.count ("removed"), 0);
}

TEST_F (NotesTest, UpdateNoteWritesOnlyWhatChangesInOrder)
{
    notes.addNote (juce::RelativeTime (1.0), a4, juce::RelativeTime (0.5), false);
    notes.addNote (juce::RelativeTime (2.0), a4, juce::RelativeTime (0.5), false);
    NoteLogger listener (notes);
    // Drops the steps left by the setup, so that canUndo() below speaks for updateNote alone.
    undo.clearUndoHistory();

    // updateNote takes a start and an end, addNote a start and a length: 1.0 to 1.5 is the length
    // 0.5 the note already has.
    notes.updateNote (*notes[0], { juce::RelativeTime (1.0), juce::RelativeTime (1.5) }, a4);
    EXPECT_TRUE (listener.log.calls.empty()) << "an unchanged note writes nothing and tells nobody";
    EXPECT_FALSE (undo.canUndo());

    undo.beginNewTransaction();
    notes.updateNote (*notes[0], { juce::RelativeTime (2.5), juce::RelativeTime (3.25) }, eFlat5);
    EXPECT_EQ (spans(), (std::vector<Span> { { 2.0, 0.5 }, { 2.5, 0.75 } })) << "the moved note now lies after the other";
    EXPECT_TRUE (notes[1]->pitch.get() == eFlat5);
    // The start is written first, so the calls for length and pitch already carry 2.5.
    EXPECT_EQ (listener.log.calls, (std::vector<std::string> { "property timestamp 2.5", "property length 2.5", "property pitch 2.5" }));

    // One undo takes back the three writes, and with them the new order.
    undo.undo();
    EXPECT_EQ (spans(), (std::vector<Span> { { 1.0, 0.5 }, { 2.0, 0.5 } }));
    EXPECT_TRUE (notes[0]->pitch.get() == a4);

    // Only the length changes: one write, one call.
    listener.log.calls.clear();
    notes.updateNote (*notes[1], { juce::RelativeTime (2.0), juce::RelativeTime (2.1) }, a4);
    EXPECT_EQ (listener.log.calls, (std::vector<std::string> { "property length 2" }));
}

TEST_F (NotesTest, RemoveTellsFirstAndMissingPropertiesStayUnwritten)
{
    // Handles to one juce::ValueTree node share its data, so bare shows below whether reading the
    // defaults wrote anything to it.
    juce::ValueTree bare (IDs::NOTE);
    bare.setProperty ("timestamp", 4.0, nullptr);
    notesNode.appendChild (bare, nullptr);
    ASSERT_EQ (notes.size(), 1);

    EXPECT_TRUE (notes[0]->pitch.get() == MT::Pitch());
    EXPECT_EQ (notes[0]->pitch.get().getOctave(), 0);
    EXPECT_EQ (notes[0]->length.get().inSeconds(), 0.0);
    EXPECT_FALSE (notes[0]->isMuted.get());
    EXPECT_EQ (propertyNames (bare), (std::vector<std::string> { "timestamp" }));

    NoteLogger listener (notes);
    // Removing through the list gives a removed call and no list call, the reverse of what undo
    // does.
    notes.remove (notes[0]);
    EXPECT_TRUE (notes.isEmpty());
    EXPECT_EQ (listener.log.calls, (std::vector<std::string> { "removed 4" }));
}
} // namespace
