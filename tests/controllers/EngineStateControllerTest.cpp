// The engine-state controller on a 60 s 4/4 song with a beat every 0.5 s: snapping of the start
// position, the play range under the looping switch and the selection, where playback goes and when
// it restarts, the chord lane's coupling with chord playback, and the play/stop commands.
#include "BeatSong.h"
#include "ControllerTestSupport.h"
#include "MessagePump.h"

#include "controllers/EngineStateController.h"
#include "controllers/EngineStatePeers.h"

using velmora::Lirado::ControllerBase;
using velmora::Lirado::EngineStateController;
namespace Model = velmora::Lirado::Model;

namespace
{
using RT = juce::RelativeTime;
using TimeRange = juce::Range<RT>;

// Takes plain seconds so the tables below stay readable. Equal arguments give an empty range,
// which is how the cases express a zero-length selection, such as 12.3 to 12.3.
TimeRange range (double startSeconds, double endSeconds)
{
    return { RT (startSeconds), RT (endSeconds) };
}

/** The view-state controller's part in a stop: notes the marks and does what the real one does. */
struct MarkingViewState : ControllerBase, velmora::Lirado::PlaybackStopMarker
{
    using ControllerBase::ControllerBase;

    // Writes the model directly instead of going through setStartPosition, so no snapping happens
    // here: a stop at 30.3 s leaves the start position at 30.3, not 30.5. The selection then
    // collapses to an empty range at the same place, which the continue-from-stop case reads back.
    void markStopPosition (RT position) override
    {
        marks.push_back (position.inSeconds());
        model.getFile().engineState.startPosition = position;
        model.getFile().viewState.selectedLoopBounds = velmora::Optional<TimeRange> (TimeRange (position, position));
    }

    // Seconds in call order. A test that expects no mark checks for empty, so a table that reuses
    // the fixture has to clear this before each case.
    std::vector<double> marks;
};

/** The chord editor's part: an edit open or not, and the pre-listen switch. */
struct FakeChordEdit : ControllerBase, velmora::Lirado::ChordEditState
{
    using ControllerBase::ControllerBase;

    bool isEditing() const override { return editing; }
    // Copies of a juce::Value refer to the same source, so a toggle the controller makes through
    // the returned copy shows up in the prelisten member.
    juce::Value getPrelistenValue() override { return prelisten; }

    // False by default, which lets the play commands of the other tests reach playback; only the
    // chord edit test sets it.
    bool editing = false;
    juce::Value prelisten { juce::var (false) };
};

class EngineStateControllerTest : public ::testing::Test
{
protected:
    EngineStateControllerTest()
    {
        controllers_test::openBeatSong (host.model, host.undo);
        // zoomBounds is the loop. It is set before the controller exists, so nothing reacts to it
        // yet, and both ends lie on beats, so snapping the loop start gives 8.0 again.
        viewState.zoomBounds = range (8.0, 24.0);
        // Drops what the setup recorded. The library test expects the history to take up zero
        // units after a play command, which holds only from an empty start.
        host.undo.clearUndoHistory();
        host.controllers.add (new EngineStateController (host));
        host.controllers.add (viewStateMarker = new MarkingViewState (host));
        host.controllers.add (chordEdit = new FakeChordEdit (host));
    }

    ~EngineStateControllerTest() override
    {
        // Posted stop reactions of this case run (and find their controller gone) before the next.
        host.controllers.clear();
        // Pumped in the destructor body because the members, the host among them, are still alive
        // here and are destroyed only afterwards.
        lirado::test::pumpMessagesFor (10);
    }

    // Looks the controller up by type on each call and dereferences the result unchecked, so it
    // may be used only while the host's list still holds it.
    EngineStateController& controller() { return *host.getController<EngineStateController>(); }

    /** Runs the posted reactions. */
    static void runPosted() { lirado::test::pumpMessagesFor (20); }

    // Must stay the first member: the three references below are bound into this host's model, and
    // members are initialised in the order of their declaration.
    controllers_test::FakeHost host;
    Model::File& file = host.model.getFile();
    Model::ViewState& viewState = file.viewState;
    Model::EngineState& engineState = file.engineState;
    MarkingViewState* viewStateMarker = nullptr;
    FakeChordEdit* chordEdit = nullptr;
};

TEST_F (EngineStateControllerTest, StartPositionSnapsOnlyToBeats)
{
    const struct
    {
        double seconds;
        bool snap;
        double expected;
    } cases[] = {
        { 10.1, true, 10.0 },   // nearest grid point is a beat: exactly its time
        { 10.3, true, 10.5 },
        { 10.25, true, 10.0 },  // tie between two beats: the earlier
        { 59.8, true, 59.8 },   // nearest grid point is the song end, which is no beat: unchanged
        { 59.75, true, 59.5 },  // tie between the last beat and the song end: the earlier, the beat
        { 10.1, false, 10.1 },
        { 0.0, true, 0.0 },
    };

    for (const auto& c : cases)
    {
        // Each case overwrites the position the last one left, so no reset is needed. At 59.8 s
        // the last beat, 59.5, is 0.3 s away and the song end 0.2 s, so the end wins and the value
        // stays; at 59.75 s both are 0.25 s away.
        controller().setStartPosition (RT (c.seconds), c.snap);
        EXPECT_EQ (engineState.startPosition.get().inSeconds(), c.expected) << c.seconds << " " << c.snap;
    }
}

TEST (EngineStateControllerSnapping, ZeroIsNeverSnapped)
{
    // The first beat at 0.2 s would be the nearest grid point to 0 s.
    controllers_test::FakeHost host;
    // The third argument moves the first beat to 0.2 s, so the start of the song is not a beat
    // itself.
    controllers_test::openBeatSong (host.model, host.undo, 0.2);
    EngineStateController controller (host);

    // The control for the zero case: a position just after 0 does snap forward to the first beat,
    // so the untouched 0.0 below comes from the exception for zero and not from snapping being
    // idle.
    controller.setStartPosition (RT (0.1), true);
    EXPECT_DOUBLE_EQ (host.model.getFile().engineState.startPosition.get().inSeconds(), 0.2);
    controller.setStartPosition (RT (0.0), true);
    EXPECT_EQ (host.model.getFile().engineState.startPosition.get().inSeconds(), 0.0);
}

TEST_F (EngineStateControllerTest, LoopingSwitchSetsPlayRangeAndStartFromLoopAndSelection)
{
    const velmora::Optional<TimeRange> none;
    // 12.3 s is 0.2 s from the beat at 12.5 and 0.3 s from the one at 12.0, so its snapped start
    // is 12.5.
    const velmora::Optional<TimeRange> zeroLength (range (12.3, 12.3));
    // Its start snaps to 12.0 while the play range keeps the exact 12.1, so the two results can be
    // told apart.
    const velmora::Optional<TimeRange> nonEmpty (range (12.1, 16.0));

    const struct
    {
        const char* name;
        bool switchOn;
        velmora::Optional<TimeRange> selection;
        TimeRange playRange;
        double start;
    } cases[] = {
        { "on, no selection", true, none, range (8.0, 24.0), 8.0 },
        { "on, zero-length selection: the loop, never an empty range", true, zeroLength, range (8.0, 24.0), 8.0 },
        { "on, selection", true, nonEmpty, range (12.1, 16.0), 12.0 },
        { "off, no selection: the start position stays", false, none, range (0.0, 60.0), 9.0 },
        { "off, zero-length selection: its start, snapped", false, zeroLength, range (0.0, 60.0), 12.5 },
        { "off, selection: its start, snapped", false, nonEmpty, range (0.0, 60.0), 12.0 },
    };

    for (const auto& c : cases)
    {
        // Puts the switch in the opposite position first, so that the assignment under test is a
        // real change in every case.
        engineState.isLooping = ! c.switchOn;
        viewState.selectedLoopBounds = c.selection;
        // Set after the switch and the selection, since changes to those can move the start. 9.0
        // is no expected result except in the case where the start has to stay.
        engineState.startPosition = RT (9.0);

        engineState.isLooping = c.switchOn;
        EXPECT_EQ (engineState.loopBounds.get(), c.playRange) << c.name;
        EXPECT_DOUBLE_EQ (engineState.startPosition.get().inSeconds(), c.start) << c.name;
    }
}

// A new loop becomes the play range even with looping off, when the switch alone would have given
// the whole song. The range keeps 20.1 s unrounded; only the start position goes to the beat at
// 20.0.
TEST_F (EngineStateControllerTest, LoopChangeSetsPlayRangeAndSnappedStartWhetherLoopingOrNot)
{
    for (const bool looping : { true, false })
    {
        engineState.isLooping = looping;
        viewState.zoomBounds = range (20.1, 30.0);
        EXPECT_EQ (engineState.loopBounds.get(), range (20.1, 30.0)) << looping;
        EXPECT_EQ (engineState.startPosition.get().inSeconds(), 20.0) << looping;
        // Back to the fixture's loop, so that the second pass changes the bounds again.
        viewState.zoomBounds = range (8.0, 24.0);
    }
}

TEST_F (EngineStateControllerTest, PlayPositionMovesOnlyWhenLoopingAndStopped)
{
    const struct
    {
        bool looping, playing, moves;
    } cases[] = { { true, false, true }, { true, true, false }, { false, false, false }, { false, true, false } };

    for (const auto& c : cases)
    {
        engineState.isLooping = c.looping;
        engineState.setPlaying (c.playing);
        // 30 s is far from the 10 s set next, so a moved play position cannot be mistaken for one
        // that stayed.
        engineState.setPlayPosition (RT (30.0));

        controller().setStartPosition (RT (10.0), false);
        EXPECT_EQ (engineState.getPlayPosition().inSeconds(), c.moves ? 10.0 : 30.0) << c.looping << c.playing;

        // Stops and lets the posted stop reaction run now; left in the queue it could move the
        // position in the middle of the next case.
        engineState.setPlaying (false);
        runPosted();
        // Moves the start away from 10 s, so that setting 10 s in the next case is a change again.
        controller().setStartPosition (RT (5.0), false);
    }
}

TEST_F (EngineStateControllerTest, ChangedLoopStartRestartsPlaybackOnlyWhenTheSettingAsks)
{
    const struct
    {
        bool restartSetting;
        TimeRange newLoop;
        std::vector<double> restarts;
    } cases[] = {
        { true, range (10.0, 24.0), { 10.0 } },
        { false, range (10.0, 24.0), {} },
        { true, range (8.0, 20.0), {} }, // the start stays: no restart
    };

    for (const auto& c : cases)
    {
        host.model.getSettings().restartPlaybackOnLoopStartChange = c.restartSetting;
        engineState.isLooping = true;
        engineState.setPlaying (true);
        // Cleared after playback has started, so only positions sent because of the loop change
        // are counted.
        host.engine.positions.clear();

        viewState.zoomBounds = c.newLoop;
        EXPECT_TRUE (host.engine.positions.empty()) << "the restart is posted, not run inside the change";
        runPosted();
        EXPECT_EQ (host.engine.positions, c.restarts) << c.restartSetting;

        // Stops before the loop goes back: while playing with the setting on, the start moving
        // from 10 to 8 s would ask for another restart.
        engineState.setPlaying (false);
        viewState.zoomBounds = range (8.0, 24.0);
        runPosted();
    }
}

// The steps build on each other, so their order matters. Only two directions are coupled: heard
// chords show the lane, and a hidden lane silences the chords. The opposite changes leave the
// other side as it is.
TEST_F (EngineStateControllerTest, ChordLaneAndChordPlaybackGoTogether)
{
    auto& chordEnable = host.model.getMixer().chordEnable;

    chordEnable = true;
    EXPECT_TRUE (viewState.areChordsVisible.get());

    viewState.areChordsVisible = false;
    EXPECT_FALSE (chordEnable.get()) << "a hidden chord lane is never heard";

    viewState.areChordsVisible = true;
    EXPECT_FALSE (chordEnable.get()) << "showing the lane does not switch playback on";

    chordEnable = true;
    chordEnable = false;
    EXPECT_TRUE (viewState.areChordsVisible.get()) << "switching playback off does not hide the lane";

    viewState.areChordsVisible = false;
    chordEnable = true;
    EXPECT_TRUE (viewState.areChordsVisible.get()) << "chords that are heard are shown";
}

TEST (EngineStateControllerChords, OpeningASongWithTheLaneHiddenSwitchesChordPlaybackOff)
{
    for (const bool visible : { false, true })
    {
        controllers_test::FakeHost host;
        auto& file = host.model.getFile();
        // The mismatch is set up before a controller exists, since a running one would correct it
        // at once. What the test sees is therefore the reaction to opening the song.
        host.model.getMixer().chordEnable = true;
        file.viewState.areChordsVisible = visible;
        EngineStateController controller (host);

        controllers_test::openBeatSong (host.model, host.undo);
        EXPECT_EQ (host.model.getMixer().chordEnable.get(), visible) << visible;
    }
}

TEST_F (EngineStateControllerTest, AlternatePlayRunsOnceWithoutLoopingAndStopReturnsToTheStart)
{
    host.model.getSettings().continuePlaybackFromLastStopPosition = false;
    engineState.isLooping = true;
    controller().setStartPosition (RT (8.0), false);

    controller().togglePlayback (true);
    EXPECT_TRUE (engineState.isPlaying());
    EXPECT_FALSE (engineState.isLooping.get());
    EXPECT_EQ (engineState.loopBounds.get(), range (0.0, 60.0));
    EXPECT_TRUE (controller().isAlternatePlayActive());

    // Outside the 8 to 24 s loop, so the return to 8.0 after the stop is plain to see.
    engineState.setPlayPosition (RT (30.3));
    controller().togglePlayback (true);
    EXPECT_FALSE (engineState.isPlaying());
    EXPECT_FALSE (engineState.isLooping.get()) << "the stop is handled from the message queue";
    runPosted();

    EXPECT_TRUE (engineState.isLooping.get());
    EXPECT_EQ (engineState.loopBounds.get(), range (8.0, 24.0));
    EXPECT_EQ (engineState.getPlayPosition().inSeconds(), 8.0);
    EXPECT_FALSE (controller().isAlternatePlayActive());
    EXPECT_TRUE (viewStateMarker->marks.empty());
}

TEST_F (EngineStateControllerTest, PlayAndStopLeaveTheUndoHistoryAlone)
{
    for (const bool alternate : { false, true })
    {
        SCOPED_TRACE (alternate ? "alternate" : "play");
        // The setting follows the loop variable, so the two passes cover a plain play that returns
        // to the start and an alternate play that marks its stop.
        host.model.getSettings().continuePlaybackFromLastStopPosition = alternate;
        host.undo.clearUndoHistory();
        host.beginUndoTransaction ("Edit");
        file.analysis.key = velmora::MusicTheory::Key (velmora::MusicTheory::PitchClass::A, velmora::MusicTheory::KeyType::minor);
        // Taken after the edit, with its transaction still open. A play command that opened its
        // own step would change the descriptions, and one that slipped into the open step would
        // raise the action count.
        const auto steps = host.undo.getUndoDescriptions();
        const auto actions = host.undo.getNumActionsInCurrentTransaction();

        controller().togglePlayback (alternate);
        ASSERT_TRUE (engineState.isPlaying());
        engineState.setPlayPosition (RT (30.3));
        controller().togglePlayback (alternate);
        runPosted();

        EXPECT_EQ (host.undo.getUndoDescriptions(), steps);
        EXPECT_EQ (host.undo.getNumActionsInCurrentTransaction(), actions);
    }
}

TEST_F (EngineStateControllerTest, ContinueFromStopMarksTheStopUnlessASelectionIsPlayed)
{
    host.model.getSettings().continuePlaybackFromLastStopPosition = true;

    const struct
    {
        const char* name;
        bool alternate;
        velmora::Optional<TimeRange> selection;
        bool marked;
    } cases[] = {
        { "plain play", false, {}, true },
        { "alternate play keeps looping off", true, {}, true },
        { "a selection sends the position back", false, velmora::Optional<TimeRange> (range (10.0, 12.0)), false },
    };

    for (const auto& c : cases)
    {
        // The alternate case leaves looping off after its stop, so each case switches it on again.
        engineState.isLooping = true;
        viewState.selectedLoopBounds = c.selection;
        // Read only after the switch and the selection are set, because both can move the start
        // position the stop has to return to.
        const auto start = engineState.startPosition.get().inSeconds();
        viewStateMarker->marks.clear();

        controller().togglePlayback (c.alternate);
        engineState.setPlayPosition (RT (30.3));
        controller().togglePlayback (c.alternate);
        runPosted();

        if (c.marked)
        {
            EXPECT_EQ (viewStateMarker->marks, std::vector<double> { 30.3 }) << c.name;
            EXPECT_EQ (engineState.startPosition.get().inSeconds(), 30.3) << c.name << ": not snapped";
            EXPECT_EQ (viewState.selectedLoopBounds.get().getValue(), range (30.3, 30.3)) << c.name;
            // After an alternate play that is to continue later, looping stays off and the
            // alternate mode stays active; after a plain play looping is on as before.
            EXPECT_EQ (engineState.isLooping.get(), ! c.alternate) << c.name;
            EXPECT_EQ (controller().isAlternatePlayActive(), c.alternate) << c.name;
        }
        else
        {
            EXPECT_TRUE (viewStateMarker->marks.empty()) << c.name;
            EXPECT_EQ (engineState.getPlayPosition().inSeconds(), start) << c.name;
        }
    }
}

TEST_F (EngineStateControllerTest, PlayWhileEditingAChordOnlyTogglesPrelisten)
{
    chordEdit->editing = true;

    for (const bool alternate : { false, true })
    {
        // Read anew in each pass, as the passes share one switch: the plain command turns it on
        // and the alternate one turns it off again.
        const bool before = chordEdit->prelisten.getValue();
        controller().togglePlayback (alternate);
        EXPECT_EQ (static_cast<bool> (chordEdit->prelisten.getValue()), ! before) << alternate;
        EXPECT_FALSE (engineState.isPlaying()) << alternate;
        // An alternate play would have switched looping off, so this shows that the command never
        // got as far as playback.
        EXPECT_TRUE (engineState.isLooping.get()) << alternate;
    }
}

TEST_F (EngineStateControllerTest, PlayInTheLibraryOnlyStartsAndStops)
{
    viewState.mainWindowContent = Model::ViewState::MainWindowContent::libraryView;
    engineState.isLooping = true;

    // Asks for the alternate play on purpose: outside the library this would switch looping off
    // and mark the alternate mode active.
    controller().togglePlayback (true);
    EXPECT_TRUE (engineState.isPlaying());
    EXPECT_TRUE (engineState.isLooping.get());
    EXPECT_FALSE (controller().isAlternatePlayActive());
    EXPECT_EQ (host.undo.getNumberOfUnitsTakenUpByStoredCommands(), 0);

    controller().togglePlayback (true);
    EXPECT_FALSE (engineState.isPlaying());
}

TEST_F (EngineStateControllerTest, StopEndsScrubbing)
{
    engineState.setPlaying (true);
    engineState.setScrubbing (true);
    // No messages are pumped afterwards, so scrubbing has to end within the stop itself and not in
    // a posted reaction.
    engineState.setPlaying (false);
    EXPECT_FALSE (engineState.isScrubbing());
}
} // namespace
