/*
 * Checks the engine state, which joins undoable properties on a ValueTree node, a focus child with
 * its own listeners, and live values such as playback and position that stay off the node.
 * Listeners write each call as text into one log, so a single comparison covers which
 * notifications came, how often and in what order. Where edits made during setup should stay out
 * of the log, the listener is registered after them. Listeners are removed at the end of a test,
 * because they are destroyed before the engine state that points to them.
 */
#include "StateTestSupport.h"

#include "model/EngineState.h"
#include "model/StateIdentifiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using velmora::Lirado::Model::EngineState;
using velmora::Lirado::Model::Focus;
using velmora::Lirado::Model::Grid;
using velmora::Lirado::Model::Tempo;
namespace IDs = velmora::Lirado::Model::StateIDs;
using state_test::propertiesOf;
using state_test::propertyNamesOf;

// Writes every call into one shared log, as "<name>:<event>".
class LoggingListener : public EngineState::Listener,
                        public Focus::Listener
{
public:
    // The log is held by reference and must outlive the listener. Passing a state to watch makes
    // focus callbacks sample its live values as well.
    LoggingListener (std::string listenerName, std::vector<std::string>& callLog, const EngineState* stateToWatch = nullptr)
        : name (std::move (listenerName)), log (callLog), watched (stateToWatch)
    {
    }

    void playbackStateChanged (bool isPlaying) override { add ("playing=" + std::to_string (isPlaying)); }
    // juce::String prints 2.5 and 0 here, where std::to_string would give 2.500000 and 0.000000.
    void playPositionChanged (const juce::RelativeTime& position) override { add ("position=" + juce::String (position.inSeconds()).toStdString()); }
    void scrubbingChanged (bool isScrubbing) override { add ("scrubbing=" + std::to_string (isScrubbing)); }
    void auditionedNoteChanged (int noteNumber) override { add ("note=" + std::to_string (noteNumber)); }
    void engineDataChanged (const EngineState::EngineData&) override { add ("engineData"); }
    void engineStatePropertyChanged (velmora::ModelPropertySpec& property) override { add ("property:" + property.getName().toString().toStdString()); }

    void focusPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        add ("focus:" + property.getName().toString().toStdString());

        // What a listener of the focus reset sees of the live values.
        if (watched != nullptr)
            liveValuesSeenDuringFocusReset.push_back (watched->isPlaying() || watched->getPlayPosition().inSeconds() != 0.0
                                                      || watched->isScrubbing() || watched->getAuditionedNoteNumber() != 0);
    }

    // One entry for each focus callback: true if any live value was still set at that moment. It
    // stays empty when no state is watched.
    std::vector<bool> liveValuesSeenDuringFocusReset;

private:
    void add (const std::string& event) { log.push_back (name + ":" + event); }

    std::string name;
    std::vector<std::string>& log;
    // Not owned. Null switches the sampling off.
    const EngineState* watched;
};

// GoogleTest builds a new fixture for each test, so no node content or undo history carries over.
// The model is built inside the tests, which lets a test fill the node first.
struct EngineStateTest : ::testing::Test
{
    juce::ValueTree node { IDs::ENGINESTATE };
    juce::UndoManager undo;
};

TEST_F (EngineStateTest, NewNodeHoldsFocusChildAndOnlyTheTwoAlwaysPresentProperties)
{
    EngineState engineState (node, &undo);

    // Comparing the whole map also fails on an extra property, so the other defaults below must
    // come from the model and not from the node.
    EXPECT_EQ (propertiesOf (node), (std::map<std::string, std::string> { { "isLooping", "1" }, { "metronomeResolution", "eighth" } }));
    ASSERT_EQ (node.getNumChildren(), 1);
    EXPECT_TRUE (node.getChild (0).hasType (IDs::FOCUS));
    EXPECT_EQ (node.getChild (0).getNumProperties(), 0);
    EXPECT_FALSE (undo.canUndo()) << "building the model is no undo step";

    // Defaults of everything that is not in the node.
    EXPECT_EQ (engineState.startPosition.get(), juce::RelativeTime());
    EXPECT_TRUE (engineState.isLooping.get());
    EXPECT_EQ (engineState.loopBounds.get(), juce::Range<juce::RelativeTime>());
    EXPECT_FALSE (engineState.isMetronomeEnabled.get());
    EXPECT_EQ (engineState.metronomeResolution.get(), Grid::Point::Type::eighth);
    EXPECT_EQ (engineState.numPrerollBars.get(), 0);
    EXPECT_EQ (engineState.tempo.get(), Tempo (0.0)) << "the empty tempo lies below the range and stays";
    EXPECT_EQ (engineState.transpose.get(), 0);
    // A missing property reads as an empty optional, whereas a present value of the wrong kind
    // reads as a held state.
    EXPECT_FALSE (engineState.pluginState.get().hasValue());
    EXPECT_FALSE (engineState.isPlaying());
    EXPECT_EQ (engineState.getPlayPosition().inSeconds(), 0.0);
    EXPECT_FALSE (engineState.isScrubbing());
    EXPECT_EQ (engineState.getAuditionedNoteNumber(), 0);
}

TEST_F (EngineStateTest, LiveSettersNotifyOnlyOnChangeAndNeverTouchTheNodeOrUndo)
{
    EngineState engineState (node, &undo);
    std::vector<std::string> log;
    LoggingListener listener ("l", log);
    engineState.addListener (&listener);
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    engineState.setPlaying (true);
    engineState.setPlaying (true);
    engineState.setPlaying (false);
    engineState.setPlayPosition (juce::RelativeTime (2.5));
    engineState.setPlayPosition (juce::RelativeTime (2.5));
    // NaN is unequal to itself, so the repeated call still counts as a change and gives a second
    // "position=nan" entry.
    engineState.setPlayPosition (juce::RelativeTime (nan));
    engineState.setPlayPosition (juce::RelativeTime (nan));
    engineState.setScrubbing (true);
    engineState.setScrubbing (true);
    engineState.setAuditionedNoteNumber (60);
    engineState.setAuditionedNoteNumber (60);
    engineState.setAuditionedNoteNumber (0);

    // Twelve calls give eight entries: one repeat each of playing, position, scrubbing and note is
    // dropped.
    EXPECT_EQ (log, (std::vector<std::string> { "l:playing=1", "l:playing=0", "l:position=2.5", "l:position=nan", "l:position=nan",
                                                "l:scrubbing=1", "l:note=60", "l:note=0" }));
    EXPECT_EQ (propertyNamesOf (node), (std::vector<std::string> { "isLooping", "metronomeResolution" }));
    EXPECT_FALSE (undo.canUndo());

    engineState.removeListener (&listener);
}

TEST_F (EngineStateTest, EngineDataIsCopiedAndEveryCallNotifies)
{
    EngineState engineState (node, &undo);
    std::vector<std::string> log;
    LoggingListener listener ("l", log);
    engineState.addListener (&listener);

    EngineState::EngineData data;
    // The first and the last indices used, 0 and 15, 60 and 127, show that the whole table is
    // carried over and not just its start.
    data.notes[0][60] = 1;
    data.notes[15][127] = 1;
    engineState.setEngineData (data);
    // Equal data is not filtered out as it is for the other live setters, so this call must notify
    // again.
    engineState.setEngineData (data);
    // Changes only the caller's struct after it was handed over; the getter must still return 1.
    data.notes[0][60] = 0;

    // 2048 is 16 times 128, which matches one byte for each entry up to [15][127] and leaves no
    // room for padding.
    EXPECT_EQ (sizeof (EngineState::EngineData), 2048u);
    EXPECT_EQ (log, (std::vector<std::string> { "l:engineData", "l:engineData" }));
    EXPECT_EQ (engineState.getEngineData().notes[0][60], 1) << "the engine state keeps its own copy";
    EXPECT_EQ (engineState.getEngineData().notes[15][127], 1);

    engineState.removeListener (&listener);
}

TEST_F (EngineStateTest, ListenersAreCalledLastRegisteredFirstAndMayRemoveThemselves)
{
    EngineState engineState (node, &undo);
    std::vector<std::string> log;
    LoggingListener a ("a", log), b ("b", log);

    // Unregisters itself from inside its own callback, so the listener list shrinks while it is
    // being walked. Being registered last it is called first, which puts the removal ahead of the
    // calls to b and a.
    struct SelfRemover : EngineState::Listener
    {
        EngineState* owner = nullptr;
        int calls = 0;
        void playbackStateChanged (bool) override
        {
            ++calls;
            owner->removeListener (this);
        }
    } remover;
    remover.owner = &engineState;

    engineState.addListener (&a);
    engineState.addListener (&b);
    // A second registration of b must not double its calls, and the null pointer must be ignored.
    // If the duplicate counted, "b:playing=1" would appear twice.
    engineState.addListener (&b);
    engineState.addListener (nullptr);
    engineState.addListener (&remover);

    // The first call reaches the remover, b and a; the second reaches only b and a, which leaves
    // the remover's count at 1.
    engineState.setPlaying (true);
    engineState.setPlaying (false);

    EXPECT_EQ (remover.calls, 1);
    EXPECT_EQ (log, (std::vector<std::string> { "b:playing=1", "a:playing=1", "b:playing=0", "a:playing=0" }));

    engineState.removeListener (&a);
    engineState.removeListener (&b);
}

TEST_F (EngineStateTest, PropertyChangesReachTheEngineListenersButFocusChangesDoNot)
{
    EngineState engineState (node, &undo);
    std::vector<std::string> log;
    LoggingListener listener ("l", log);
    engineState.addListener (&listener);

    engineState.numPrerollBars = 2;
    // Sits between two engine edits, so its missing log entry cannot be explained by a listener
    // that had stopped receiving calls.
    engineState.focus.state = Focus::State::enabled;
    engineState.octaveUp = true;

    EXPECT_EQ (log, (std::vector<std::string> { "l:property:numPrerollBars", "l:property:octaveUp" }));

    engineState.removeListener (&listener);
}

TEST_F (EngineStateTest, ResetStopsPlaybackBeforeThePositionReturnsThenResetsFocusThenProperties)
{
    EngineState engineState (node, &undo);
    // Every live value is moved off its default first, because the setters stay silent when
    // nothing changes and the order could not be seen otherwise.
    engineState.setPlaying (true);
    engineState.setPlayPosition (juce::RelativeTime (12.0));
    engineState.setScrubbing (true);
    engineState.setAuditionedNoteNumber (64);
    engineState.focus.state = Focus::State::enabledInverted;
    engineState.focus.azimuthRange = juce::Range<double> (-0.5, 0.5);
    engineState.startPosition = juce::RelativeTime (3.0);
    engineState.isLooping = false;
    engineState.tempo = Tempo (90.0);
    engineState.transpose = -3;
    engineState.metronomeResolution = Grid::Point::Type::quarter;

    std::vector<std::string> log;
    // The same listener is registered with the engine state and with the focus, so the calls from
    // both land in one log and their relative order can be compared.
    LoggingListener listener ("l", log, &engineState);
    engineState.addListener (&listener);
    engineState.focus.addListener (&listener);

    engineState.reset();

    // The properties come back in a fixed order, not in the order they were edited:
    // metronomeResolution was set last but is reported before tempo. Properties that were still at
    // their defaults, such as numPrerollBars, give no entry.
    EXPECT_EQ (log, (std::vector<std::string> { "l:playing=0", "l:position=0", "l:scrubbing=0", "l:note=0",
                                                "l:focus:state", "l:focus:azimuthRange",
                                                "l:property:startPosition", "l:property:isLooping", "l:property:metronomeResolution",
                                                "l:property:tempo", "l:property:transpose" }));
    // Two samples, one for each focus property that was changed above.
    EXPECT_EQ (listener.liveValuesSeenDuringFocusReset, (std::vector<bool> { false, false }))
        << "the focus reset already sees a stopped engine";
    // isLooping and metronomeResolution return to their default values on the node, while the
    // other edited properties are removed from it.
    EXPECT_EQ (propertiesOf (node), (std::map<std::string, std::string> { { "isLooping", "1" }, { "metronomeResolution", "eighth" } }));
    EXPECT_EQ (node.getChildWithName (IDs::FOCUS).getNumProperties(), 0);
    EXPECT_EQ (engineState.tempo.get(), Tempo (0.0));

    engineState.focus.removeListener (&listener);
    engineState.removeListener (&listener);
}

TEST_F (EngineStateTest, CopyFromTakesOverStoredValuesAndRestoresAlwaysPresentDefaults)
{
    EngineState engineState (node, &undo);
    // The stored tree holds neither this value nor a focus state, so loading has to clear both: 4
    // becomes 0 and enabled becomes disabled.
    engineState.numPrerollBars = 4;
    engineState.focus.state = Focus::State::enabled;

    juce::ValueTree stored (IDs::ENGINESTATE);
    stored.setProperty (IDs::tempo, 96.0, nullptr);
    stored.setProperty (IDs::transpose, -2, nullptr);
    // A range is stored as an array of start and end, here 4 and 8 seconds.
    stored.setProperty (IDs::loopBounds, juce::Array<juce::var> { 4.0, 8.0 }, nullptr);
    juce::ValueTree storedFocus (IDs::FOCUS);
    storedFocus.setProperty (IDs::azimuthRange, juce::Array<juce::var> { -0.25, 0.75 }, nullptr);
    stored.appendChild (storedFocus, nullptr);

    std::vector<std::string> log;
    LoggingListener listener ("l", log);
    engineState.addListener (&listener);

    // Keeps the two edits above in an earlier transaction; without this the undo below would
    // revert them along with the load.
    undo.beginNewTransaction();
    engineState.copyFrom (stored);

    EXPECT_TRUE (engineState.isLooping.get()) << "a stored node without isLooping leaves it true";
    EXPECT_EQ (engineState.metronomeResolution.get(), Grid::Point::Type::eighth);
    EXPECT_EQ (engineState.numPrerollBars.get(), 0);
    EXPECT_EQ (engineState.tempo.get(), Tempo (96.0));
    EXPECT_EQ (engineState.transpose.get(), -2);
    EXPECT_EQ (engineState.loopBounds.get(), juce::Range<juce::RelativeTime> (juce::RelativeTime (4.0), juce::RelativeTime (8.0)));
    EXPECT_EQ (engineState.focus.state.get(), Focus::State::disabled);
    EXPECT_EQ (engineState.focus.azimuthRange.get(), juce::Range<double> (-0.25, 0.75));
    // The properties must still refer to the original node and focus child, so loading copies
    // values into the existing trees and does not swap the trees.
    EXPECT_TRUE (engineState.tempo.isOnNode (node) && engineState.focus.azimuthRange.isOnNode (node.getChildWithName (IDs::FOCUS)))
        << "the live nodes keep their identity";
    // Only the presence of the entry is checked, so the order of notifications during a load is
    // left open here.
    EXPECT_NE (std::find (log.begin(), log.end(), "l:property:tempo"), log.end());

    // Loading is one undoable step.
    undo.undo();
    EXPECT_EQ (engineState.numPrerollBars.get(), 4);
    EXPECT_EQ (engineState.tempo.get(), Tempo (0.0));
    EXPECT_EQ (engineState.focus.state.get(), Focus::State::enabled);

    // A document without engine state leaves only the always-present properties.
    engineState.copyFrom (juce::ValueTree());
    EXPECT_EQ (propertiesOf (node), (std::map<std::string, std::string> { { "isLooping", "1" }, { "metronomeResolution", "eighth" } }));
    EXPECT_EQ (node.getChildWithName (IDs::FOCUS).getNumProperties(), 0);

    engineState.removeListener (&listener);
}

TEST_F (EngineStateTest, StoredValuesOfTheWrongKindReadAsTheirFallbacks)
{
    // The bad values are on the node before the model is built, so the constructor has to cope
    // with them too.
    node.setProperty (IDs::loopBounds, "not a range", nullptr);
    node.setProperty (IDs::metronomeResolution, "sometimes", nullptr);
    node.setProperty (IDs::pluginState, "no plug-in", nullptr);
    EngineState engineState (node, &undo);

    EXPECT_EQ (engineState.loopBounds.get(), juce::Range<juce::RelativeTime>());
    // Unknown text reads as none, while a missing value becomes eighth on a new node, so the
    // fallback and the default differ for this property.
    EXPECT_EQ (engineState.metronomeResolution.get(), Grid::Point::Type::none);
    ASSERT_TRUE (engineState.pluginState.get().hasValue()) << "any non-void value reads as a held state";
    EXPECT_EQ (engineState.pluginState.get().getValue(), velmora::Lirado::Model::PluginState());
}

// The semitones are the transpose clamped to at most 6, plus 12 when octave up is set. For
// example, -6 with octave up gives 6 semitones and a ratio of 2^(6/12), about 1.414, the same as a
// transpose of 7 without it.
TEST_F (EngineStateTest, PitchShiftRatioIsTwoToTheSemitonesOverTwelve)
{
    struct Case
    {
        int transpose;
        bool octaveUp;
        double semitones;
    };

    const Case cases[] {
        { 0, false, 0.0 }, { 0, true, 12.0 }, { 7, false, 6.0 }, // 7 is clamped to 6
        { -6, false, -6.0 }, { -6, true, 6.0 }, { 5, true, 17.0 }, { -1, false, -1.0 },
    };

    EngineState engineState (node, &undo);

    for (const auto& c : cases)
    {
        // Both inputs are set in every round because the same engine state is reused and would
        // otherwise keep the value of the previous case.
        engineState.transpose = c.transpose;
        engineState.octaveUp = c.octaveUp;
        EXPECT_NEAR (engineState.getPitchShiftRatio().getValue(), std::pow (2.0, c.semitones / 12.0), 1.0e-12)
            << "transpose " << c.transpose << ", octave up " << c.octaveUp;
    }
}

TEST_F (EngineStateTest, PropertyEditsAreUndoable)
{
    EngineState engineState (node, &undo);

    // Each edit gets its own transaction; in a shared one the first undo would take back the
    // transpose together with the tempo.
    undo.beginNewTransaction();
    engineState.transpose = 3;
    undo.beginNewTransaction();
    engineState.tempo = Tempo (100.0);

    undo.undo();
    EXPECT_EQ (engineState.tempo.get(), Tempo (0.0));
    // Undoing the first write removes the property again instead of storing 0, so the node returns
    // to its earlier form.
    EXPECT_FALSE (node.hasProperty (IDs::tempo));
    undo.undo();
    EXPECT_EQ (engineState.transpose.get(), 0);
    // Redo replays the oldest undone step first, so this brings back the transpose and leaves the
    // tempo undone.
    undo.redo();
    EXPECT_EQ (engineState.transpose.get(), 3);
}
} // namespace
