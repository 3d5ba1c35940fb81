/*
 * Exercises the chord list over its tree node: sorted insertion and moves, lookup by time,
 * snapping to a grid, replacing the whole list, and what listeners hear of each, including
 * listeners that edit the list or unregister during a call. The fixture's list is edited first and
 * a ChordLogger is usually made just before the step under test, since it registers itself on
 * construction and so logs only what follows. Tests compare its log, as short texts such as added
 * 1 or property timestamp 2.5, with the expected sequence.
 */
#include "AnalysisTestSupport.h"

#include "model/AnalysisIdentifiers.h"
#include "model/Chords.h"
#include "model/UndoRecording.h"

#include <gtest/gtest.h>

namespace
{
using namespace analysis_test;
using velmora::Lirado::Model::Chord;
using velmora::Lirado::Model::Chords;
namespace MT = velmora::MusicTheory;
namespace IDs = velmora::Lirado::Model::AnalysisIDs;

// Also what a chord reads whose node stores none, which is why chords made by addStoredChords
// compare equal to it.
const MT::Chord cMajor { MT::PitchClass::C, MT::ChordType::major };
const MT::Chord aMinor { MT::PitchClass::A, MT::ChordType::minor };
const MT::Chord gSeventh { MT::PitchClass::G, MT::ChordType::seventh };
const MT::Chord noChord { MT::PitchClass::none, MT::ChordType::major };

/** Logs every call of the chord list; when `removeSelfOnCall` is set it unregisters itself during
    its first call. */
struct ChordLogger : Chords::Listener
{
    ChordLogger (Chords& listToWatch, std::vector<std::string>* orderLog = nullptr, std::string listenerName = {})
        : chords (listToWatch), order (orderLog), name (std::move (listenerName))
    {
        // Registering here makes the order of construction the order of registration, which
        // decides who is called first.
        chords.addListener (this);
    }

    // After removeSelfOnCall has fired this is a second removal, so the list has to accept
    // removing a listener it no longer holds. The list must also outlive the logger.
    ~ChordLogger() { chords.removeListener (this); }

    void chordPropertyChanged (Chord& chord, velmora::ModelPropertySpec& property) override
    {
        // The spec is matched against this chord's own properties, so a call that passes the wrong
        // chord fails even if the property name fits.
        EXPECT_TRUE (property == chord.timestamp || property == chord.chord) << "the property spec names the chord's own node";
        log.addProperty (property, chord.timestamp.get().inSeconds());
        // The list is already in time order when the listener hears of a moved chord.
        sortedWhenTold = sortedWhenTold && isSorted();
        noteOrder();
    }

    void chordAdded (Chord& chord) override
    {
        log.add ("added", chord.timestamp.get().inSeconds());
        addedChords.push_back (chord.chord.get());
        noteOrder();
    }

    // Told while the chord is still in the list, unlike the bookmark list, which tells after the
    // removal.
    void chordRemoved (Chord& chord) override
    {
        EXPECT_GE (chords.indexOf (&chord), 0) << "chordRemoved comes before the chord leaves the list";
        log.add ("removed", chord.timestamp.get().inSeconds());
        noteOrder();
    }

    void chordListChanged() override
    {
        log.addListChange();
        noteOrder();
    }

    void chordListReplaced() override
    {
        log.calls.push_back ("replaced");
        noteOrder();
    }

    // Only a step back in time counts as unsorted. Equal times pass, and so does a list of fewer
    // than two chords.
    bool isSorted() const
    {
        for (int i = 1; i < chords.size(); ++i)
            if (chords[i]->timestamp.get() < chords[i - 1]->timestamp.get())
                return false;

        return true;
    }

    void noteOrder()
    {
        if (order != nullptr)
            order->push_back (name);

        if (removeSelfOnCall)
        {
            // Cleared first, so it happens once. The list is in the middle of its round of calls
            // here and must still reach the listeners after this one.
            removeSelfOnCall = false;
            chords.removeListener (this);
        }
    }

    Chords& chords;
    std::vector<std::string>* order;
    std::string name;
    bool removeSelfOnCall = false;
    // Once false it stays false, so a single call made too early is not hidden by later ones.
    bool sortedWhenTold = true;
    CallLog log;
    std::vector<MT::Chord> addedChords;
};

struct ChordsFixture : ::testing::Test
{
    /** Chords at the given seconds (all C major), added outside the undo history. */
    void addStoredChords (std::initializer_list<double> seconds)
    {
        for (auto s : seconds)
        {
            // No chord is stored, only a time. The fixture's list is already watching the node and
            // makes its objects as the children arrive.
            juce::ValueTree child (IDs::CHORD);
            child.setProperty ("timestamp", s, nullptr);
            chordsNode.appendChild (child, nullptr);
        }
    }

    std::vector<double> times() const
    {
        std::vector<double> result;

        for (auto* chord : chords)
            result.push_back (chord->timestamp.get().inSeconds());

        return result;
    }

    juce::ValueTree chordsNode { IDs::CHORDS };
    juce::UndoManager undo;
    // Built from the node and the undo manager above, so it has to be declared after them.
    Chords chords { chordsNode, &undo };
};

using ChordsTest = ChordsFixture;
} // namespace

TEST_F (ChordsTest, AddChordAtAnExistingTimeGoesAfterItWithOneNotificationAndOneUndoStep)
{
    chords.addChord (juce::RelativeTime (1.0), cMajor);
    chords.addChord (juce::RelativeTime (2.0), gSeventh);
    ChordLogger listener (chords);

    undo.beginNewTransaction();
    chords.addChord (juce::RelativeTime (1.0), aMinor);

    EXPECT_EQ (times(), (std::vector<double> { 1.0, 1.0, 2.0 }));
    EXPECT_TRUE (chords[0]->chord.get() == cMajor);
    EXPECT_TRUE (chords[1]->chord.get() == aMinor) << "the new chord goes after the one at the same time";
    EXPECT_EQ (listener.log.calls, (std::vector<std::string> { "added 1" }));
    ASSERT_EQ (listener.addedChords.size(), 1u);
    EXPECT_TRUE (listener.addedChords[0] == aMinor) << "chordAdded hands over the list's own new chord";

    // The stored form of the chord went into the node with the insertion, as one step.
    undo.undo();
    EXPECT_EQ (times(), (std::vector<double> { 1.0, 2.0 }));
    EXPECT_TRUE (chords[1]->chord.get() == gSeventh);
    // The redone node carries its chord along with its time, so A minor is back without a separate
    // write.
    undo.redo();
    EXPECT_TRUE (chords[1]->chord.get() == aMinor);
    EXPECT_EQ (listener.log.calls, (std::vector<std::string> { "added 1", "list", "list" }))
        << "undo and redo are announced as list changes, not as adds or removals";
}

TEST_F (ChordsTest, ListenersAreToldLastRegisteredFirstAndMayRemoveThemselves)
{
    std::vector<std::string> order;
    ChordLogger first (chords, &order, "first");
    ChordLogger second (chords, &order, "second");
    ChordLogger third (chords, &order, "third");
    third.removeSelfOnCall = true;

    chords.addChord (juce::RelativeTime (1.0), cMajor);
    // By now third has unregistered, so this round has two calls and the log five entries in all.
    // That second follows third in the first round shows that leaving mid-round skips nobody.
    chords.addChord (juce::RelativeTime (2.0), cMajor);

    EXPECT_EQ (order, (std::vector<std::string> { "third", "second", "first", "second", "first" }));
}

TEST_F (ChordsTest, PropertyChangesAreToldOnceAfterReorderingAndAlsoOnUndoAndRedo)
{
    chords.addChord (juce::RelativeTime (1.0), cMajor);
    chords.addChord (juce::RelativeTime (2.0), aMinor);
    chords.addChord (juce::RelativeTime (3.0), gSeventh);
    ChordLogger listener (chords);

    undo.beginNewTransaction();
    chords[0]->chord = noChord;
    EXPECT_EQ (listener.log.calls, (std::vector<std::string> { "property chord 1" }));
    EXPECT_EQ (times(), (std::vector<double> { 1.0, 2.0, 3.0 })) << "a changed chord does not reorder";

    listener.log.calls.clear();
    undo.beginNewTransaction();
    // From 1.0 to 2.5 the chord passes the one at 2.0. The move of the node is part of the same
    // step and is not told separately.
    chords[0]->timestamp = juce::RelativeTime (2.5);
    EXPECT_EQ (storedTimes (chordsNode), (std::vector<double> { 2.0, 2.5, 3.0 })) << "the node moved past its neighbour";
    EXPECT_TRUE (chords[1]->chord.get() == noChord);
    EXPECT_EQ (listener.log.calls, (std::vector<std::string> { "property timestamp 2.5" }));
    // Asked before the undo, because an undo gives the time back before the order, and the
    // listener is then called on a list that is still unsorted.
    EXPECT_TRUE (listener.sortedWhenTold);

    listener.log.calls.clear();
    undo.undo();
    EXPECT_EQ (storedTimes (chordsNode), (std::vector<double> { 1.0, 2.0, 3.0 }));
    EXPECT_TRUE (chords[0]->chord.get() == noChord);
    EXPECT_EQ (listener.log.calls, (std::vector<std::string> { "property timestamp 1", "list" }))
        << "undoing a move restores the time (a property change) and the order (a list change)";

    listener.log.calls.clear();
    undo.undo();
    EXPECT_TRUE (chords[0]->chord.get() == cMajor);
    EXPECT_EQ (listener.log.calls, (std::vector<std::string> { "property chord 1" }));

    listener.log.calls.clear();
    // The sort runs inside the write of the time and is recorded before it. Undo plays the step
    // backwards, time then order; redo plays it forwards, so here the list change comes before the
    // time.
    undo.redo();
    undo.redo();
    EXPECT_EQ (storedTimes (chordsNode), (std::vector<double> { 2.0, 2.5, 3.0 }));
    EXPECT_EQ (listener.log.calls, (std::vector<std::string> { "property chord 1", "list", "property timestamp 2.5" }));
}

TEST_F (ChordsTest, GetChordBeforeFindsTheLastChordStrictlyEarlier)
{
    EXPECT_EQ (chords.getChordBefore (juce::RelativeTime (5.0)), nullptr) << "an empty track has no chord before anything";

    chords.addChord (juce::RelativeTime (1.0), cMajor);
    chords.addChord (juce::RelativeTime (2.0), aMinor);
    chords.addChord (juce::RelativeTime (2.0), gSeventh);
    chords.addChord (juce::RelativeTime (3.0), noChord);

    struct Case
    {
        double seconds;
        int expectedIndex; // -1: none
    };

    // At 2.0 the answer is the chord at 1.0, since equal is not earlier. At 2.0001 both chords at
    // 2.0 qualify and the later one in the list, index 2, is returned.
    for (const auto& c : { Case { 0.0, -1 }, Case { 0.999, -1 }, Case { 1.0, -1 }, Case { 1.0001, 0 }, Case { 2.0, 0 },
                           Case { 2.0001, 2 }, Case { 3.0, 2 }, Case { 3.0001, 3 }, Case { 100.0, 3 } })
    {
        const auto* found = chords.getChordBefore (juce::RelativeTime (c.seconds));
        EXPECT_EQ (found == nullptr ? -1 : chords.indexOf (found), c.expectedIndex) << "at " << c.seconds << " s";
    }
}

TEST_F (ChordsTest, SnapToGridMovesEveryChordToTheNearestPointOnlyWithMoreThanTwoPoints)
{
    struct Case
    {
        const char* name;
        velmora::Lirado::Model::Grid grid;
        std::vector<double> expected;
    };

    // Chords at 0.3, 1.5 (half-way: the earlier point wins), 2.2 and 2.4 (both nearest 2: both kept), 9.
    const std::vector<double> start { 0.3, 1.5, 2.2, 2.4, 9.0 };

    // With three points 2.2, 2.4 and 9.0 all end at 2.0, however far away they lie. With five
    // points 0.3 goes forward to 0.5 and 9.0 back to 8.0.
    for (const auto& c : { Case { "no points", makeGrid ({}), start },
                           Case { "two points", makeGrid ({ 0.0, 1.0 }), start },
                           Case { "three points", makeGrid ({ 0.0, 1.0, 2.0 }), { 0.0, 1.0, 2.0, 2.0, 2.0 } },
                           Case { "five points", makeGrid ({ 0.5, 1.0, 2.0, 3.0, 8.0 }), { 0.5, 1.0, 2.0, 2.0, 8.0 } } })
    {
        SCOPED_TRACE (c.name);
        chordsNode.removeAllChildren (nullptr);

        for (auto s : start)
            chords.addChord (juce::RelativeTime (s), cMajor);

        chords[4]->chord = gSeventh; // follow one chord through the moves
        // Without this the adds above could be undone, and the canUndo check below would say
        // nothing about snapping.
        undo.clearUndoHistory();
        const auto before = chordsNode.createCopy();
        ChordLogger listener (chords);

        undo.beginNewTransaction();
        chords.snapToGrid (c.grid);

        EXPECT_EQ (times(), c.expected);
        EXPECT_EQ (storedTimes (chordsNode), c.expected);
        EXPECT_TRUE (chords[4]->chord.get() == gSeventh);

        int moved = 0;

        // Counted from the table, so the number of calls is checked against the chords whose time
        // really differs: none in the first two cases, five in the others.
        for (size_t i = 0; i < start.size(); ++i)
            moved += start[i] != c.expected[i] ? 1 : 0;

        EXPECT_EQ (listener.log.count ("property timestamp"), moved) << "one call per chord that moved";
        EXPECT_EQ (listener.log.count ("list"), 0);

        if (moved == 0)
        {
            EXPECT_FALSE (undo.canUndo()) << "an unchanged track writes nothing";
        }
        else
        {
            undo.undo();
            EXPECT_TRUE (chordsNode.isEquivalentTo (before)) << "one undo restores every chord";
        }
    }
}

TEST_F (ChordsTest, SnapToGridReordersAChordThatLandsPastItsNeighbour)
{
    chords.addChord (juce::RelativeTime (0.9), cMajor);
    chords.addChord (juce::RelativeTime (1.2), aMinor);

    // 0.9 goes to 1.0 while 1.2 still lies later; then 1.2 goes to 1.0 too and stays after it.
    chords.snapToGrid (makeGrid ({ 0.0, 1.0, 2.0 }));
    EXPECT_EQ (times(), (std::vector<double> { 1.0, 1.0 }));
    EXPECT_TRUE (chords[0]->chord.get() == cMajor);

    // 1.6 snaps to 2.0, past the chord at 1.8, which snaps to 2.0 afterwards and goes after it.
    chordsNode.removeAllChildren (nullptr);
    chords.addChord (juce::RelativeTime (1.6), cMajor);
    chords.addChord (juce::RelativeTime (1.8), aMinor);
    // After the first move the chord at 1.8 is at position 0 and the moved one at position 1. A
    // walk by position would then meet the moved chord again and leave 1.8 where it is, so
    // snapping has to go by the chords themselves.
    chords.snapToGrid (makeGrid ({ 0.0, 1.0, 2.0 }));
    EXPECT_EQ (times(), (std::vector<double> { 2.0, 2.0 }));
    EXPECT_TRUE (chords[0]->chord.get() == cMajor);
    EXPECT_TRUE (chords[1]->chord.get() == aMinor);
}

TEST_F (ChordsTest, RemoveTellsFirstAndUndoRecreatesTheChordWithoutAnAddNotification)
{
    chords.addChord (juce::RelativeTime (1.0), cMajor);
    chords.addChord (juce::RelativeTime (2.0), aMinor);
    ChordLogger listener (chords);

    undo.beginNewTransaction();
    chords.remove (chords[0]);
    EXPECT_EQ (times(), (std::vector<double> { 2.0 }));
    EXPECT_EQ (listener.log.calls, (std::vector<std::string> { "removed 1" }));

    undo.undo();
    EXPECT_EQ (times(), (std::vector<double> { 1.0, 2.0 }));
    EXPECT_TRUE (chords[0]->chord.get() == cMajor);
    undo.redo();
    EXPECT_EQ (times(), (std::vector<double> { 2.0 }));
    EXPECT_EQ (listener.log.calls, (std::vector<std::string> { "removed 1", "list", "list" }));

    // A chord of another list, or none, is ignored without a call.
    juce::ValueTree otherNode (IDs::CHORDS);
    Chords other (otherNode, nullptr);
    other.addChord (juce::RelativeTime (1.0), cMajor);
    chords.remove (other[0]);
    chords.remove (nullptr);
    EXPECT_EQ (other.size(), 1);
    EXPECT_EQ (chords.size(), 1);
    EXPECT_EQ (listener.log.calls.size(), 3u);
}

TEST_F (ChordsTest, ReplaceChordsIsOneUndoStepToldOnceAlsoOnUndoAndRedo)
{
    addStoredChords ({ 1.0, 2.0, 3.0 });
    const juce::ValueTree foreign ("NOTE");
    // Placed behind the three chords, at index 3. After the swap it is at 0, as the old chords
    // before it are gone and the new ones come after it.
    chordsNode.appendChild (foreign, nullptr);
    ChordLogger listener (chords);
    undo.clearUndoHistory();

    undo.beginNewTransaction();
    chords.replaceChords ({ { juce::RelativeTime (0.5), aMinor }, { juce::RelativeTime (4.0), gSeventh } });
    EXPECT_EQ (times(), (std::vector<double> { 0.5, 4.0 }));
    EXPECT_TRUE (chords[1]->chord.get() == gSeventh);
    // The swap is one action, not a removal and an add for each chord.
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 1);
    EXPECT_EQ (chordsNode.indexOf (foreign), 0) << "children of another type stay";

    undo.undo();
    EXPECT_EQ (times(), (std::vector<double> { 1.0, 2.0, 3.0 }));
    EXPECT_TRUE (chords[0]->chord.get() == cMajor);
    undo.redo();
    EXPECT_EQ (times(), (std::vector<double> { 0.5, 4.0 }));
    EXPECT_TRUE (chords[0]->chord.get() == aMinor);
    EXPECT_EQ (listener.log.calls, (std::vector<std::string> { "replaced", "replaced", "replaced" }));

    // Outside the history: the swap happens and is told, nothing is recorded.
    undo.clearUndoHistory();
    {
        const velmora::ScopedUndoRecording notRecorded (undo, false);
        chords.replaceChords ({ { juce::RelativeTime (2.5), cMajor } });
    }
    EXPECT_EQ (times(), (std::vector<double> { 2.5 }));
    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (listener.log.calls.size(), 4u);

    // The objects follow the nodes: a later edit of a swapped-in chord is an ordinary step.
    undo.beginNewTransaction();
    // The null argument does not keep this edit out of the history, as the next line shows.
    chords[0]->chord.set (gSeventh, nullptr);
    EXPECT_TRUE (undo.canUndo());
}

TEST_F (ChordsTest, StoredChordsReadBackAndMissingChordReadsCMajorWithoutBeingWritten)
{
    juce::ValueTree node (IDs::CHORDS);
    juce::ValueTree bare (IDs::CHORD);
    bare.setProperty ("timestamp", 0.5, nullptr);
    node.appendChild (bare, nullptr);

    {
        Chords written (node, nullptr);
        EXPECT_TRUE (written[0]->chord.get() == cMajor);
        EXPECT_FALSE (bare.hasProperty (IDs::chord)) << "the default stays out of the file";
        // The two adds land on either side of the bare chord at 0.5, which is therefore at index 1
        // when read back.
        written.addChord (juce::RelativeTime (0.25), gSeventh);
        written.addChord (juce::RelativeTime (1.0), noChord);
    }

    // A second list on a copy of the stored tree reads the same chords in the same order.
    const auto reloadedNode = node.createCopy();
    // Works on a copy that shares no nodes with the first list, so what it reads comes from stored
    // values and defaults alone.
    Chords reloaded (reloadedNode, nullptr);
    ASSERT_EQ (reloaded.size(), 3);
    EXPECT_TRUE (reloaded[0]->chord.get() == gSeventh);
    EXPECT_TRUE (reloaded[1]->chord.get() == cMajor);
    EXPECT_TRUE (reloaded[2]->chord.get() == noChord);
    EXPECT_DOUBLE_EQ (reloaded[0]->timestamp.get().inSeconds(), 0.25);
}

namespace
{
/** Removes a chord from inside its calls: the chord just added, or the last chord when another
    one moved. */
struct RemovingListener : Chords::Listener
{
    explicit RemovingListener (Chords& listToEdit) : chords (listToEdit) { chords.addListener (this); }
    ~RemovingListener() { chords.removeListener (this); }

    void chordAdded (Chord& chord) override
    {
        // The list is still telling its listeners of this chord when it goes, so it must stop
        // handing it on.
        if (removeAdded)
            chords.remove (&chord);
    }

    void chordPropertyChanged (Chord& chord, velmora::ModelPropertySpec&) override
    {
        // Leaves the chord alone that is just being told about, so a move of the last chord
        // removes nothing.
        if (removeLastOnMove && chords[chords.size() - 1] != &chord)
            chords.remove (chords[chords.size() - 1]);
    }

    Chords& chords;
    bool removeAdded = false;
    bool removeLastOnMove = false;
};
} // namespace

TEST_F (ChordsTest, AChordRemovedByAListenerIsNotHandedToAnyoneAfterwards)
{
    ChordLogger told (chords); // registered first, so called last
    RemovingListener remover (chords); // called first

    remover.removeAdded = true;
    chords.addChord (juce::RelativeTime (1.0), cMajor);
    EXPECT_TRUE (chords.isEmpty());
    EXPECT_EQ (told.log.calls, (std::vector<std::string> { "removed 1" }))
        << "the later listener hears of the removal, not of an add of a chord that is gone";

    // Snapping goes on with the chords that are still there: the first move removes the last chord.
    remover.removeAdded = false;
    told.log.calls.clear();

    for (auto s : { 0.4, 1.4, 2.4 })
        chords.addChord (juce::RelativeTime (s), cMajor);

    remover.removeLastOnMove = true;
    // The chord at 0.4 moves to 0.0 and the listener removes the one at 2.4 before snapping gets
    // to it. 1.4 then moves to 1.0 and, being last itself, stays.
    chords.snapToGrid (makeGrid ({ 0.0, 1.0, 2.0, 3.0 }));
    EXPECT_EQ (times(), (std::vector<double> { 0.0, 1.0 }));
}
