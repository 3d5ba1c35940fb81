// What every controller shares: its own listener lists, the lookup by type, the end of its
// subscriptions and posted calls when it is deleted, and one undo step per gesture.
#include "BeatSong.h"
#include "ControllerTestSupport.h"
#include "MessagePump.h"

#include "controllers/ControllerListenerList.h"
#include "controllers/EngineStateController.h"
#include "controllers/EngineStatePeers.h"
#include "controllers/FocusController.h"
#include "controllers/SettingsController.h"

using velmora::Lirado::ControllerBase;
using velmora::Lirado::ControllerListenerList;
using velmora::Lirado::EngineStateController;
using velmora::Lirado::FocusController;
namespace Model = velmora::Lirado::Model;

namespace
{
using RT = juce::RelativeTime;

// What the tested lists hold. ControllerListenerList is instantiated with this interface, so the
// tests reach a listener only through told(), whatever else the listener does.
struct Recorder
{
    virtual ~Recorder() = default;
    virtual void told() = 0;
};

/** A listener that notes its name when told and then runs `onTold`. */
struct NamedListener : Recorder
{
    NamedListener (juce::StringArray& journalToUse, juce::String nameToUse) : journal (journalToUse), name (std::move (nameToUse)) {}

    // The name goes into the journal before the action runs, so a listener that removes itself in
    // its action still appears in that call's journal.
    void told() override
    {
        journal.add (name);

        if (onTold)
            onTold();
    }

    // A reference shared by the listeners of one test, so the order of the names in it is the
    // order in which they were told. It has to outlive them.
    juce::StringArray& journal;
    juce::String name;
    std::function<void()> onTold;
};

TEST (ControllerBaseListenerList, AddsOnceAndIgnoresNullAndUnknownRemoval)
{
    juce::StringArray journal;
    NamedListener a (journal, "a"), b (journal, "b"), stranger (journal, "stranger");
    ControllerListenerList<Recorder> list;

    list.add (&a);
    list.add (&b);
    // Adding a second time neither doubles the entry nor moves it: a keeps its first place and is
    // therefore still told last, after b.
    list.add (&a);
    list.add (nullptr);
    list.remove (&stranger);
    EXPECT_EQ (list.size(), 2);

    list.call ([] (Recorder& r) { r.told(); });
    EXPECT_EQ (journal, (juce::StringArray { "b", "a" })) << "the last registered first";
}

// Each case lets one listener change the list from inside the first call, then makes a second call
// to show what the list holds afterwards.
TEST (ControllerBaseListenerList, ListenersThatChangeTheListDuringACall)
{
    const struct
    {
        const char* name;
        // Gets the list and the listeners a, b, c and d in that order and gives one of them an
        // action. The actions refer to the objects of the loop body below, which live through both
        // calls.
        std::function<void (ControllerListenerList<Recorder>&, NamedListener&, NamedListener&, NamedListener&, NamedListener&)> arrange;
        juce::StringArray first, second;
    } cases[] = {
        { "c removes itself; b and a are told once each",
          [] (auto& list, auto&, auto&, auto& c, auto&) { c.onTold = [&] { list.remove (&c); }; },
          { "c", "b", "a" }, { "b", "a" } },
        { "b removes itself with a after it",
          [] (auto& list, auto&, auto& b, auto&, auto&) { b.onTold = [&] { list.remove (&b); }; },
          { "c", "b", "a" }, { "c", "a" } },
        { "c removes a before its turn",
          [] (auto& list, auto& a, auto&, auto& c, auto&) { c.onTold = [&] { list.remove (&a); }; },
          { "c", "b" }, { "c", "b" } },
        { "b adds d: told from the next call on",
          [] (auto& list, auto&, auto& b, auto&, auto& d) { b.onTold = [&] { list.add (&d); }; },
          { "c", "b", "a" }, { "d", "c", "b", "a" } },
    };

    for (const auto& c : cases)
    {
        juce::StringArray journal;
        NamedListener a (journal, "a"), b (journal, "b"), cc (journal, "c"), d (journal, "d");
        ControllerListenerList<Recorder> list;
        list.add (&a);
        list.add (&b);
        // With a, b and c registered in this order the undisturbed call tells c, b, a. d stays out
        // unless a case adds it.
        list.add (&cc);
        c.arrange (list, a, b, cc, d);

        // When c removes a, c comes first, b is still told and a is skipped although it was there
        // when the call began. When b adds d, the new listener has to wait, so the journal reads
        // c, b, a.
        list.call ([] (Recorder& r) { r.told(); });
        EXPECT_EQ (journal, c.first) << c.name;
        journal.clear();
        // The actions run again here. An added d is now the last registered and is told first, and
        // b's second attempt to add it changes nothing; likewise c's second removal of a finds
        // nothing to remove.
        list.call ([] (Recorder& r) { r.told(); });
        EXPECT_EQ (journal, c.second) << c.name;
    }
}

// The lookup goes by dynamic type in the order of the array. Both controllers are a
// ControllerBase, so asking for the base gives the first one, while asking for the derived type
// skips past it.
TEST (ControllerBaseLookup, FindsByTypeInCreationOrderAndAbsentTypesAreNull)
{
    controllers_test::FakeHost host;
    host.controllers.add (new FocusController (host));
    host.controllers.add (new EngineStateController (host));

    EXPECT_EQ (host.getController<ControllerBase>(), host.controllers[0]);
    EXPECT_EQ (host.getController<EngineStateController>(), host.controllers[1]);
    EXPECT_EQ (host.getController<velmora::Lirado::SettingsController>(), nullptr);
    EXPECT_EQ (host.getController<velmora::Lirado::PlaybackStopMarker>(), nullptr);
    EXPECT_EQ (host.getController<velmora::Lirado::ChordEditState>(), nullptr);
}

// Two controllers of the same type listen to the same properties, so deleting one shows both that
// it has let go and that the other's subscription is untouched.
TEST (ControllerBaseLifetime, ADeletedControllerStopsHearingPropertiesThatKeepWorkingForOthers)
{
    controllers_test::FakeHost host;
    auto& engineState = host.model.getFile().engineState;
    auto& focus = engineState.focus;
    auto first = std::make_unique<FocusController> (host);
    auto second = std::make_unique<FocusController> (host);
    first->setFocusRanges ({ velmora::MusicTheory::Frequency (100.0), velmora::MusicTheory::Frequency (200.0) }, { -1.0, 1.0 });

    first.reset();
    engineState.octaveUp = true;
    // The band was set to 100 to 200 Hz; one octave up doubles its end to 400 Hz. With the first
    // controller gone, only the second can have done that.
    EXPECT_EQ (focus.frequencyRange.get().getEnd().getHz(), 400.0) << "the second controller still hears the change";

    second.reset();
    engineState.octaveUp = false;
    // A controller still listening would have brought the end back to 200 Hz when the octave was
    // switched off, so the unchanged 400 Hz shows that none reacted.
    EXPECT_EQ (focus.frequencyRange.get().getEnd().getHz(), 400.0) << "nobody left to hear it";
}

// Runs the same stop twice. With the controller alive the play position returns to the start
// position, which proves that the reaction exists; with it deleted before the messages run, the
// position stays where it stopped.
TEST (ControllerBaseLifetime, ADeletedControllerWithAPendingStopReactionDoesNothing)
{
    for (const bool deleteFirst : { false, true })
    {
        controllers_test::FakeHost host;
        controllers_test::openBeatSong (host.model, host.undo);
        auto& engineState = host.model.getFile().engineState;
        host.model.getSettings().continuePlaybackFromLastStopPosition = false;
        host.controllers.add (new EngineStateController (host));
        // Start and stop positions differ, 8 s and 30 s, so the final position tells whether the
        // reaction ran.
        engineState.startPosition = RT (8.0);

        engineState.setPlaying (true);
        engineState.setPlayPosition (RT (30.0));
        engineState.setPlaying (false);

        if (deleteFirst)
            host.controllers.clear();

        // The reaction to a stop is a posted message, so it runs only here, after the controllers
        // may have been deleted.
        lirado::test::pumpMessagesFor (20);
        EXPECT_EQ (engineState.getPlayPosition().inSeconds(), deleteFirst ? 30.0 : 8.0) << deleteFirst;
    }
}

// Moving the loop start while playing asks for a restart. The controllers are deleted before
// messages are pumped, and the recording engine must not have been moved at any time up to the
// end.
TEST (ControllerBaseLifetime, ADeletedControllerWithAPendingRestartMovesNothing)
{
    controllers_test::FakeHost host;
    controllers_test::openBeatSong (host.model, host.undo);
    auto& file = host.model.getFile();
    host.model.getSettings().restartPlaybackOnLoopStartChange = true;
    host.controllers.add (new EngineStateController (host));
    file.engineState.isLooping = true;
    file.engineState.setPlaying (true);

    file.viewState.zoomBounds = { RT (10.0), RT (20.0) };
    host.controllers.clear();
    lirado::test::pumpMessagesFor (20);
    EXPECT_TRUE (host.engine.positions.empty());
}

TEST (ControllerBaseUndo, TwoGesturesAreTwoUndoStepsAndReactionsJoinTheirGesture)
{
    controllers_test::FakeHost host;
    controllers_test::openBeatSong (host.model, host.undo);
    auto& file = host.model.getFile();
    auto& engineState = file.engineState;
    host.controllers.add (new EngineStateController (host));
    host.controllers.add (new FocusController (host));
    file.viewState.zoomBounds = { RT (8.0), RT (24.0) };
    engineState.isLooping = true;
    // The set-up changes are dropped from the history so that the step list checked below holds
    // the two gestures alone.
    host.undo.clearUndoHistory();

    // The values that the gestures and the reactions to them touch. The defaulted comparison takes
    // in each field, so a field added here is compared without further work.
    struct State
    {
        bool looping, octaveUp;
        juce::Range<RT> playRange;
        RT start;
        juce::Range<velmora::MusicTheory::Frequency> applied, untransposed;
        bool operator== (const State&) const = default;
    };
    const auto state = [&]
    {
        return State { engineState.isLooping.get(), engineState.octaveUp.get(), engineState.loopBounds.get(), engineState.startPosition.get(),
                       engineState.focus.frequencyRange.get(), engineState.focus.untransposedFrequencyRange.get() };
    };
    const auto beforeFirst = state();

    // Gesture 1: octave up, then the focus band; the applied band is the controller's reaction.
    host.beginUndoTransaction ("Focus");
    engineState.octaveUp = true;
    host.getController<FocusController>()->setFocusRanges ({ velmora::MusicTheory::Frequency (400.0), velmora::MusicTheory::Frequency (800.0) },
                                                            { -1.0, 1.0 });
    const auto beforeSecond = state();

    // Gesture 2: looping switched off moves the play range (a reaction).
    host.beginUndoTransaction ("Looping");
    engineState.isLooping = false;
    // While looping, the play range was the view, 8 to 24 s; with looping off it becomes the whole
    // song, 0 to 60 s.
    EXPECT_EQ (engineState.loopBounds.get(), juce::Range<RT> (RT (0.0), RT (60.0)));
    EXPECT_NE (state(), beforeSecond);

    // The newest step comes first. A reaction that opened a transaction of its own would show up
    // as a further entry.
    EXPECT_EQ (host.undo.getUndoDescriptions(), (juce::StringArray { "Looping", "Focus" }));

    ASSERT_TRUE (host.undo.undo());
    EXPECT_TRUE (state() == beforeSecond) << "undoing gesture 2 undoes its reactions with it";
    EXPECT_EQ (engineState.loopBounds.get(), juce::Range<RT> (RT (8.0), RT (24.0)));

    ASSERT_TRUE (host.undo.undo());
    EXPECT_TRUE (state() == beforeFirst);
    // Two undos have emptied the history, so no reaction was left behind as a step of its own.
    EXPECT_FALSE (host.undo.canUndo());

    // Posted stop reactions run before the host goes.
    lirado::test::pumpMessagesFor (20);
}
} // namespace
