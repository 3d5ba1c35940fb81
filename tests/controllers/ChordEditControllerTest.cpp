// The chord-edit controller with the real edit and synth controllers: transposed display, choices applied
// over a scope and replaced by the next choice, the editor's own undo, the shared undo step of a closed
// edit, closing by the play range or by the chord leaving the song, and the tables of the selector.

#include "BeatSong.h"
#include "ControllerTestSupport.h"

#include "controllers/ChordEditController.h"
#include "controllers/EditController.h"
#include "controllers/SynthController.h"
#include "MessagePump.h"

namespace
{
namespace Lirado = velmora::Lirado;
namespace Model = velmora::Lirado::Model;
namespace MTh = velmora::MusicTheory;
using Lirado::ChordEditController;
using RT = juce::RelativeTime;
using Spec = ChordEditController::ChordSpec;

// Keeps the calls in the order they came, so a test can compare the whole sequence as one string.
struct RecordingListener : ChordEditController::Listener
{
    void editingStarted() override { calls.add ("started"); }
    void chordChanged() override { calls.add ("changed"); }
    void editingStopped() override { calls.add ("stopped"); }
    juce::StringArray calls;
};

// The song has sections starting at 0, 20 and 40 s and twelve chords 5 s apart, C major and G
// major in turn. C therefore stands at 0, 10, 20 and so on, G at 5, 15, 25. The expected chord
// strings in the tests follow from this layout.
class ChordEditControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controllers_test::openBeatSong (host.model, host.undo);
        auto& analysis = file().analysis;
        analysis.key = MTh::Key (MTh::PitchClass::C, MTh::KeyType::major);
        analysis.sections.addSection (RT (0.0), 0, "A");
        analysis.sections.addSection (RT (20.0), 1, "B");
        analysis.sections.addSection (RT (40.0), 0, "A");

        for (int i = 0; i < 12; ++i)
            analysis.chords.addChord (RT (i * 5.0), MTh::Chord (i % 2 == 0 ? MTh::PitchClass::C : MTh::PitchClass::G, MTh::ChordType::major));

        file().viewState.zoomBounds = juce::Range<RT> (RT (0.0), RT (60.0));
        file().engineState.loopBounds = juce::Range<RT> (RT (0.0), RT (60.0));
        // Switched off so that opening a chord on a stopped song starts no prelisten; the
        // prelisten test brings it about through playback and the mixer.
        host.model.getSettings().autoPrelistenWhileChordEditing = false;
        // The sections and chords were added after the song helper cleared the history, so it is
        // cleared again. Tests that expect an empty history after one undo depend on this.
        host.undo.clearUndoHistory();

        // The edit and synth controllers are in the host before the chord editor is built, so they
        // are there whenever it needs them.
        host.controllers.add (new Lirado::EditController (host));
        synth = new Lirado::SynthController (host);
        host.controllers.add (synth);
        controller = new ChordEditController (host);
        host.controllers.add (controller);
        controller->addListener (&listener);
        // Lets pending messages arrive now and not in the middle of a test.
        lirado::test::pumpMessagesFor (10);
    }

    // The listener is declared after the host and is destroyed before it, so it has to be removed
    // while both still exist.
    void TearDown() override { controller->removeListener (&listener); }

    Model::File& file() { return host.model.getFile(); }
    // Turns the time into an index, 20 s into entry 4, and does not search the list. This holds
    // only while the list has its first twelve chords: once the chord at 15 s is removed, asking
    // for 15 s gives the one that was at 20 s.
    Model::Chord& chordAt (double seconds) { return *file().analysis.chords[(int) (seconds / 5.0)]; }

    juce::String describeChords()
    {
        juce::StringArray texts;
        for (auto* chord : file().analysis.chords)
            texts.add (chord->chord.get().getRoot().getName() + chord->chord.get().getType().getName());
        return texts.joinIntoString (" ");
    }

    void setScope (int scope)
    {
        // A change of a juce::Value reaches its listeners through the message queue, so without
        // the pump below the new scope would not be applied yet.
        controller->getChangeScopeValue() = scope;
        lirado::test::pumpMessagesFor (5);
    }

    controllers_test::FakeHost host;
    Lirado::SynthController* synth = nullptr;
    ChordEditController* controller = nullptr;
    RecordingListener listener;
};

TEST_F (ChordEditControllerTest, OpeningSetsScopeAndPrelistenAndTellsTheListeners)
{
    controller->editChord (chordAt (5.0));
    EXPECT_TRUE (controller->isEditing());
    EXPECT_FALSE (controller->isCreatingNewChord());
    EXPECT_EQ ((int) controller->getChangeScopeValue().getValue(), 1);
    EXPECT_FALSE ((bool) controller->getPrelistenValue().getValue());
    EXPECT_EQ (controller->getEditTime(), RT (5.0));
    EXPECT_EQ (listener.calls.joinIntoString (" "), "started");

    controller->stopEditing();
    EXPECT_FALSE (controller->isEditing());
    // Outside an edit the scope has no value at all, which differs from any scope a user can
    // choose.
    EXPECT_TRUE (controller->getChangeScopeValue().getValue().isVoid());
    EXPECT_EQ (controller->getEditedModelChord(), nullptr);
    EXPECT_EQ (listener.calls.joinIntoString (" "), "started stopped");
}

TEST_F (ChordEditControllerTest, TranspositionShowsAndWritesRootsInTheirSpace)
{
    file().engineState.transpose = 2;
    controller->editChord (chordAt (5.0));
    ASSERT_TRUE (controller->getEditedChord().has_value());
    // The chord at 5 s is G; two semitones up it is shown as A.
    EXPECT_EQ (controller->getEditedChord()->root, MTh::PitchClass::A);

    controller->setRoot ({ MTh::PitchClass::B, MTh::ChordType::major });
    // The way back: B chosen in the editor is written two semitones lower, as A, so the song keeps
    // its untransposed chords.
    EXPECT_EQ (chordAt (5.0).chord.get().getRoot(), MTh::PitchClass::A);
    EXPECT_EQ (controller->getEditedChord()->root, MTh::PitchClass::B);
}

TEST_F (ChordEditControllerTest, EachChoiceReplacesThePreviousOne)
{
    const auto before = describeChords();
    controller->editChord (chordAt (20.0));
    lirado::test::pumpMessagesFor (5);

    controller->setRoot ({ MTh::PitchClass::D, MTh::ChordType::minor });
    EXPECT_EQ (describeChords(), "Cmaj Gmaj Cmaj Gmaj Dmin Gmaj Cmaj Gmaj Cmaj Gmaj Cmaj Gmaj");

    setScope (ChordEditController::allInSection);
    // The scope alone is changed and the last choice is applied again. C chords at 20, 30 and 40 s
    // become D minor, so a chord right on the boundary at 40 s is included. The G chords stay,
    // because they did not match the edited chord.
    EXPECT_EQ (describeChords(), "Cmaj Gmaj Cmaj Gmaj Dmin Gmaj Dmin Gmaj Dmin Gmaj Cmaj Gmaj");

    setScope (ChordEditController::everywhere);
    EXPECT_EQ (describeChords(), "Dmin Gmaj Dmin Gmaj Dmin Gmaj Dmin Gmaj Dmin Gmaj Dmin Gmaj");

    // Still with the widest scope, so this returns every chord the earlier choices had reached,
    // not just the one at 20 s.
    controller->setRoot ({ MTh::PitchClass::C, MTh::ChordType::major });
    EXPECT_EQ (describeChords(), before);

    // Nothing changed in the end: closing adds no undo step.
    controller->stopEditing();
    EXPECT_FALSE (host.undo.canUndo());
}

TEST_F (ChordEditControllerTest, EditorUndoTakesBackTheLastChoiceOnly)
{
    const auto before = describeChords();
    controller->editChord (chordAt (0.0));
    // Nothing has been chosen yet, so the editor's undo must leave the chords alone.
    controller->undo();
    EXPECT_EQ (describeChords(), before);

    controller->setRoot ({ MTh::PitchClass::A, MTh::ChordType::minor });
    controller->undo();
    EXPECT_EQ (describeChords(), before);
    EXPECT_EQ (controller->getEditedChord()->root, MTh::PitchClass::C);
    EXPECT_TRUE (listener.calls.contains ("changed"));
}

TEST_F (ChordEditControllerTest, OneUndoAfterClosingRestoresTheEditsChords)
{
    const auto before = describeChords();
    controller->editChord (chordAt (10.0));
    controller->setRoot ({ MTh::PitchClass::E, MTh::ChordType::minor });
    setScope (ChordEditController::everywhere);
    controller->stopEditing();

    const auto after = describeChords();
    EXPECT_EQ (after, "Emin Gmaj Emin Gmaj Emin Gmaj Emin Gmaj Emin Gmaj Emin Gmaj");
    // The editor's own history is emptied on closing. From here on the edit can be taken back
    // through the shared history alone.
    EXPECT_FALSE (controller->getEditorUndoManager().canUndo());

    // The edit had two changes, the root and the scope, yet a single undo restores the chords from
    // before it was opened.
    ASSERT_TRUE (host.undo.undo());
    EXPECT_EQ (describeChords(), before);
    EXPECT_FALSE (host.undo.canUndo());
    ASSERT_TRUE (host.undo.redo());
    EXPECT_EQ (describeChords(), after);
}

TEST_F (ChordEditControllerTest, NewChordIsWrittenOnlyByInsert)
{
    const auto before = describeChords();
    controller->createChord (MTh::Chord (MTh::PitchClass::F, MTh::ChordType::major), RT (7.5));
    EXPECT_TRUE (controller->isCreatingNewChord());

    // A root without a type is an incomplete chord, so the insert below is refused and the editor
    // stays open for the type to be chosen.
    controller->setRoot ({ MTh::PitchClass::A, std::nullopt });
    controller->insertNewChord();
    EXPECT_TRUE (controller->isEditing()) << "no type: no insert";
    EXPECT_EQ (describeChords(), before);

    controller->setRoot ({ MTh::PitchClass::A, MTh::ChordType::minor });
    // A refresh while a new chord is being made must not write it into the song either.
    controller->refreshFromModel();
    EXPECT_EQ (describeChords(), before);
    controller->insertNewChord();
    EXPECT_FALSE (controller->isEditing());
    EXPECT_EQ (file().analysis.chords.size(), 13);
    // 7.5 s falls between the chords at 5 and 10 s, so the new chord is entry 2 and the list grows
    // from 12 to 13.
    EXPECT_EQ (file().analysis.chords[2]->chord.get(), MTh::Chord (MTh::PitchClass::A, MTh::ChordType::minor));

    host.undo.undo();
    EXPECT_EQ (describeChords(), before);
}

TEST_F (ChordEditControllerTest, PlayRangeChangeClosesTheEditAndStopsThePrelisten)
{
    auto& mixer = host.model.getMixer();
    // The chord channel and playback are both on before the edit opens. In this state the
    // prelisten starts even though the setting is off.
    mixer.chordEnable = true;
    file().engineState.setPlaying (true);
    controller->editChord (chordAt (10.0));
    lirado::test::pumpMessagesFor (10);

    EXPECT_TRUE ((bool) controller->getPrelistenValue().getValue());
    // The play range has been narrowed to the edited chord, from its start at 10 s to the next
    // chord at 15 s. That change is the editor's own and must not close the edit, as the check
    // below on editing shows.
    EXPECT_EQ (file().engineState.loopBounds.get(), juce::Range<RT> (RT (10.0), RT (15.0)));
    EXPECT_FALSE (synth->getSoundingNotes().empty());
    // The song's chord channel is muted while the prelisten sounds, and comes back on when the
    // edit closes.
    EXPECT_FALSE (mixer.chordEnable.get());
    EXPECT_TRUE (controller->isEditing());

    controller->setRoot ({ MTh::PitchClass::A, MTh::ChordType::minor });
    file().engineState.loopBounds = juce::Range<RT> (RT (30.0), RT (40.0));
    EXPECT_FALSE (controller->isEditing());
    EXPECT_TRUE (synth->getSoundingNotes().empty());
    EXPECT_TRUE (mixer.chordEnable.get());
    // Closing keeps the range that was set from outside; the range from before the edit is not put
    // back over it.
    EXPECT_EQ (file().engineState.loopBounds.get(), juce::Range<RT> (RT (30.0), RT (40.0)));
    EXPECT_EQ (chordAt (10.0).chord.get().getRoot(), MTh::PitchClass::A) << "the changes made stay";
}

TEST_F (ChordEditControllerTest, EditedChordLeavingTheSongClosesTheEdit)
{
    controller->editChord (chordAt (15.0));
    file().analysis.chords.remove (&chordAt (15.0));
    EXPECT_FALSE (controller->isEditing());
    EXPECT_EQ (controller->getEditedModelChord(), nullptr);

    // A chord that undo takes away.
    host.undo.beginNewTransaction();
    file().analysis.chords.addChord (RT (16.0), MTh::Chord (MTh::PitchClass::E, MTh::ChordType::minor));
    // The last chord before 17 s is the one just added at 16 s, so the undo below removes the very
    // chord being edited.
    controller->editChord (*file().analysis.chords.getChordBefore (RT (17.0)));
    host.undo.undo();
    EXPECT_FALSE (controller->isEditing());
}

TEST_F (ChordEditControllerTest, AnEditClosedFromOutsideIsUndoneByOneUndo)
{
    const struct
    {
        const char* name;
        std::function<void()> close;
    } cases[] = {
        { "the loop moves", [this] {
             host.beginUndoTransaction ("Move loop");
             file().engineState.loopBounds = juce::Range<RT> (RT (30.0), RT (40.0));
         } },
        { "the chord leaves the song", [this] {
             host.beginUndoTransaction ("Remove chord");
             file().analysis.chords.remove (&chordAt (10.0));
         } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both cases use one song, so the history is emptied to let the check at the end count
        // this case's steps alone.
        host.undo.clearUndoHistory();
        const auto before = describeChords();

        controller->editChord (chordAt (10.0));
        controller->setRoot ({ MTh::PitchClass::E, MTh::ChordType::minor });
        // Needed for the second case: the edited chord itself is removed there, and the E minor
        // looked for below is found on the other chords the scope reached.
        setScope (ChordEditController::everywhere);
        ASSERT_NE (describeChords(), before);

        c.close();
        EXPECT_FALSE (controller->isEditing());
        EXPECT_FALSE (controller->getEditorUndoManager().canUndo());
        EXPECT_TRUE (describeChords().contains ("Emin")) << "the changes made stay";

        ASSERT_TRUE (host.undo.undo());
        EXPECT_EQ (describeChords(), before);
        // The outside change opened a step of its own and the edit was closed inside it, so both
        // share that step and no second undo is left.
        EXPECT_FALSE (host.undo.canUndo());
    }
}

TEST_F (ChordEditControllerTest, ClosingTheSongKeepsTheEditsChordsAsOneStep)
{
    const auto before = describeChords();
    controller->editChord (chordAt (10.0));
    controller->setRoot ({ MTh::PitchClass::E, MTh::ChordType::minor });
    const auto edited = describeChords();
    ASSERT_NE (edited, before);

    // Closing has to finish the edit at once, since the song may be saved next and the chosen
    // chords belong in it.
    file().setLoadState (Model::File::State::closing);
    EXPECT_FALSE (controller->isEditing());
    EXPECT_FALSE (controller->getEditorUndoManager().canUndo());
    EXPECT_EQ (describeChords(), edited) << "what the song saves";
    EXPECT_EQ (host.undo.getUndoDescriptions().size(), 1);
}

TEST_F (ChordEditControllerTest, AnEditWhoseChordWasReplacedRestoresTheChordsBeforeIt)
{
    const auto before = describeChords();
    controller->editChord (chordAt (10.0));
    controller->setRoot ({ MTh::PitchClass::E, MTh::ChordType::minor });
    setScope (ChordEditController::everywhere);

    // A step of its own that swaps the whole list, as a chord recalculation does.
    std::map<RT, MTh::Chord> replacement;
    // One F major chord takes the place of the whole list, so the edited chord is gone, and an
    // undo that missed part of the edit would show in the chord string.
    replacement.insert_or_assign (RT (0.0), MTh::Chord (MTh::PitchClass::F, MTh::ChordType::major));
    host.beginUndoTransaction ("Recalculate chords");
    file().analysis.chords.replaceChords (replacement);
    EXPECT_FALSE (controller->isEditing());
    EXPECT_FALSE (controller->getEditorUndoManager().canUndo());

    // Undo brings back the old list as it was before the edit: nothing of the edit is left outside
    // the history.
    ASSERT_TRUE (host.undo.undo());
    EXPECT_EQ (describeChords(), before);
}

TEST_F (ChordEditControllerTest, TablesOfTheSelector)
{
    controller->editChord (chordAt (0.0));

    const auto suggestions = controller->getTypeSuggestions();
    // Looks a type up in the list fetched above, so the checks depend on its content and not on
    // its order.
    const auto has = [&suggestions] (const MTh::ChordType& type) { return std::find (suggestions.begin(), suggestions.end(), type) != suggestions.end(); };
    EXPECT_TRUE (has (MTh::ChordType::major));
    EXPECT_TRUE (has (MTh::ChordType::majorSeventh));
    EXPECT_TRUE (has (MTh::ChordType::fifth));
    EXPECT_FALSE (has (MTh::ChordType::minor));

    controller->setRoot ({ MTh::PitchClass::D, std::nullopt });
    // In C major a chord on D built from the notes of the key is minor, so with no type chosen yet
    // that is the one suggestion.
    ASSERT_EQ (controller->getTypeSuggestions().size(), 1u);
    EXPECT_EQ (controller->getTypeSuggestions()[0], MTh::ChordType::minor);

    const auto types = controller->getSelectorChordTypes();
    EXPECT_FALSE (types.empty());
    // "No chord" is a value of the type but not something to choose in the selector.
    EXPECT_EQ (std::count (types.begin(), types.end(), MTh::ChordType::none), 0);

    file().engineState.transpose = 2;
    const auto roots = controller->getKeyRootSuggestions();
    ASSERT_EQ (roots.size(), 7u);
    // Suggestions follow the transposition: C major raised by 2 is shown as D major, whose third
    // note is F sharp.
    EXPECT_EQ (roots[0], MTh::PitchClass::D);
    EXPECT_EQ (roots[2], MTh::PitchClass::FSharp);
    EXPECT_EQ (controller->getRootPitchClasses().size(), 12u);
}

TEST_F (ChordEditControllerTest, DocumentWithoutKey)
{
    // A key whose root is none stands for a song without a key.
    file().analysis.key = MTh::Key (MTh::PitchClass::none, MTh::KeyType::major);
    controller->editChord (chordAt (5.0));
    EXPECT_EQ (controller->getEditedChord()->root, MTh::PitchClass::G);
    EXPECT_TRUE (controller->getKeyRootSuggestions().empty());
    EXPECT_EQ (controller->getRootPitchClasses().size(), 12u);

    controller->setRoot ({ MTh::PitchClass::A, std::nullopt });
    // With no key and no type there is nothing to derive a suggestion from, so the list is empty,
    // unlike the D in C major above.
    EXPECT_TRUE (controller->getTypeSuggestions().empty());

    // Editing itself does not depend on a key: the root and type are written as chosen.
    controller->setRoot ({ MTh::PitchClass::A, MTh::ChordType::minor });
    EXPECT_EQ (chordAt (5.0).chord.get(), MTh::Chord (MTh::PitchClass::A, MTh::ChordType::minor));
    controller->stopEditing();
}
} // namespace
