/*
 * Checks how a typed property keeps its value in a juce::ValueTree node and tells listeners about
 * changes. The tests write through the property, straight to the node or by undo and redo, then
 * compare what get() returns, what the node holds and how many calls a RecordingListener counted.
 * Later tests turn to lifetimes: listeners, properties and queued notifications that go away in
 * either order. The last two cover the constrained kind, which clamps on writing but not on
 * reading.
 */
#include "model/ConstrainedModelProperty.h"
#include "model/ModelProperty.h"
#include "model/Tempo.h"

#include "MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using velmora::ModelProperty;
using velmora::ModelPropertySpec;

const juce::Identifier NODE { "NODE" };
const juce::Identifier value { "value" };

/** Records every notification, optionally running an action inside it. */
class RecordingListener : public velmora::ModelPropertyListener
{
public:
    RecordingListener (std::string listenerName, std::vector<std::string>* callLog = nullptr)
        : name (std::move (listenerName)), log (callLog)
    {
    }

    // The records are written before the action runs, because the action may destroy this object
    // and its members cannot be touched afterwards.
    void modelPropertyChanged (ModelPropertySpec& property) override
    {
        ++calls;
        lastName = property.getName();

        if (log != nullptr)
            log->push_back (name);

        // A copy, since the action may destroy this listener.
        if (auto action = onChange)
            action();
    }

    std::string name;
    std::vector<std::string>* log;
    int calls = 0;
    juce::Identifier lastName;
    std::function<void()> onChange;
};

struct PropertyFixture : ::testing::Test
{
    juce::ValueTree node { NODE };
    juce::UndoManager undo;
};

using ModelPropertyTest = PropertyFixture;

TEST_F (ModelPropertyTest, SettingTheCurrentValueWritesNothingAndTellsNobody)
{
    // Stored with no undo manager, so that the 5 leaves no history and canUndo() below reflects
    // just the writes made through the property.
    node.setProperty (value, 5, nullptr);
    ModelProperty<int> property (node, value, &undo);
    RecordingListener listener ("l");
    listener.listenTo (property);

    undo.beginNewTransaction();
    property = 5;
    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (listener.calls, 0);

    property = 6;
    EXPECT_TRUE (undo.canUndo());
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (static_cast<int> (node[value]), 6);

    // Undo and redo change the node without going through the property's assignment, yet they
    // reach the listener: the count goes from 1 to 2 on undo and to 3 on redo.
    undo.undo();
    EXPECT_EQ (property.get(), 5);
    EXPECT_EQ (listener.calls, 2);
    undo.redo();
    EXPECT_EQ (property.get(), 6);
    EXPECT_EQ (listener.calls, 3);
}

TEST_F (ModelPropertyTest, NaNIsNeverEqualSoItIsAlwaysWritten)
{
    ModelProperty<double> property (node, value, &undo);
    RecordingListener listener ("l");
    listener.listenTo (property);

    // NaN differs from itself, so the comparison that stops a write of 5 over 5 lets the second
    // NaN through, and two writes give two calls.
    property = std::nan ("");
    property = std::nan ("");
    EXPECT_TRUE (std::isnan (property.get()));
    EXPECT_EQ (listener.calls, 2);
}

TEST_F (ModelPropertyTest, AMissingPropertyReadsItsDefaultAndStaysMissing)
{
    ModelProperty<juce::String> property (node, value, &undo, "fallback");
    EXPECT_EQ (property.get(), "fallback");
    EXPECT_FALSE (node.hasProperty (value));

    // A write is compared with what get() returns, here the default, so an equal value counts as
    // no change and the node stays without the property.
    property = "fallback";
    EXPECT_FALSE (node.hasProperty (value)) << "writing the default over a missing property saves nothing";
}

TEST_F (ModelPropertyTest, WriteDefaultIfMissingFillsTheNodeOutsideTheUndoHistory)
{
    ModelProperty<int> property (node, value, &undo, 3, true);
    EXPECT_EQ (static_cast<int> (node[value]), 3);
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (ModelPropertyTest, ARemovedPropertyFallsBackToItsDefaultWithOneNotification)
{
    struct Case
    {
        bool writeDefault;
        bool nodeHasPropertyAfter;
    };

    // Both cases must read 3 after the removal. With the flag the 3 is also put back into the
    // node, and that extra write must not show up as a second call.
    for (const auto c : { Case { true, true }, Case { false, false } })
    {
        SCOPED_TRACE (c.writeDefault ? "write default" : "no write default");
        juce::ValueTree n (NODE);
        juce::UndoManager history;
        ModelProperty<int> property (n, value, &history, 3, c.writeDefault);
        property = 8;
        RecordingListener listener ("l");
        listener.listenTo (property);

        // Separates the removal from the write of 8 above. In one shared transaction the undo
        // would take back both and the property would read 3, not 8.
        history.beginNewTransaction();
        n.removeProperty (value, &history);

        EXPECT_EQ (listener.calls, 1);
        EXPECT_EQ (property.get(), 3);
        EXPECT_EQ (n.hasProperty (value), c.nodeHasPropertyAfter);

        // Undo brings back the removed value; redo removes it again.
        history.undo();
        EXPECT_EQ (property.get(), 8);
        EXPECT_EQ (static_cast<int> (n[value]), 8);
        history.redo();
        EXPECT_EQ (property.get(), 3);
        EXPECT_EQ (n.hasProperty (value), c.nodeHasPropertyAfter);
    }
}

TEST_F (ModelPropertyTest, ResetToDefaultIsOneUndoableStep)
{
    ModelProperty<int> written (node, value, &undo, 3, true);
    ModelProperty<int> removed (node, "other", &undo, 4, false);
    written = 10;
    removed = 11;

    // Both resets fall into one transaction: one writes its default 3 into the node, the other
    // drops its entry and reads 4. A single undo must then bring back 10 and 11.
    undo.beginNewTransaction();
    written.resetToDefault();
    removed.resetToDefault();
    EXPECT_EQ (written.get(), 3);
    EXPECT_EQ (removed.get(), 4);
    EXPECT_EQ (static_cast<int> (node[value]), 3);
    EXPECT_FALSE (node.hasProperty ("other"));

    undo.undo();
    EXPECT_EQ (written.get(), 10);
    EXPECT_EQ (removed.get(), 11);
}

TEST_F (ModelPropertyTest, AnOverrideHidesTheValueButNotTheNotifications)
{
    node.setProperty (value, 1, nullptr);
    ModelProperty<int> property (node, value, &undo, 0, false, velmora::Optional<int> (42));
    RecordingListener listener ("l");
    listener.listenTo (property);

    EXPECT_EQ (property.get(), 42);
    property = 7;
    EXPECT_EQ (property.get(), 42);
    EXPECT_EQ (static_cast<int> (node[value]), 1) << "set must not write while overridden";
    EXPECT_EQ (listener.calls, 0);

    node.setProperty (value, 2, nullptr);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (property.get(), 42);
}

TEST_F (ModelPropertyTest, ListenersAreCalledLastSubscribedFirst)
{
    ModelProperty<int> property (node, value, &undo);
    std::vector<std::string> log;
    RecordingListener a ("a", &log), b ("b", &log), c ("c", &log);
    a.listenTo (property);
    b.listenTo (property);
    c.listenTo (property);

    property = 1;
    EXPECT_EQ (log, (std::vector<std::string> { "c", "b", "a" }));
}

TEST_F (ModelPropertyTest, ListenersMayGoAwayDuringARound)
{
    ModelProperty<int> property (node, value, &undo);
    std::vector<std::string> log;
    auto a = std::make_unique<RecordingListener> ("a", &log);
    auto b = std::make_unique<RecordingListener> ("b", &log);
    auto c = std::make_unique<RecordingListener> ("c", &log);
    auto d = std::make_unique<RecordingListener> ("d", &log);
    a->listenTo (property);
    b->listenTo (property);
    c->listenTo (property);
    d->listenTo (property);

    // d removes itself and b; c subscribes a newcomer, which must wait for the next round.
    std::unique_ptr<RecordingListener> newcomer;
    // d was subscribed last and so runs first; when it returns, b is gone and must be skipped,
    // which leaves c and then a. The closure destroys the listener that holds it, which works
    // because modelPropertyChanged runs a copy.
    d->onChange = [&] { b.reset(); d.reset(); };
    c->onChange = [&]
    {
        if (newcomer == nullptr)
        {
            newcomer = std::make_unique<RecordingListener> ("new", &log);
            newcomer->listenTo (property);
        }
    };

    property = 1;
    EXPECT_EQ (log, (std::vector<std::string> { "d", "c", "a" }));

    log.clear();
    property = 2;
    EXPECT_EQ (log, (std::vector<std::string> { "new", "c", "a" }));
}

TEST_F (ModelPropertyTest, SubscriptionsAreKeyedByNodeTypeAndName)
{
    juce::ValueTree otherNode (NODE);
    ModelProperty<int> property (node, value, &undo);
    ModelProperty<int> sameNameOnOtherNode (otherNode, value, &undo);
    ModelProperty<int> otherName (node, "other", &undo);
    RecordingListener listener ("l");

    // The first call and the last one subscribe; the two between find the key NODE plus value
    // taken and add nothing. So a write to the other node's property leaves the count at 1.
    listener.listenTo (property);
    listener.listenTo (property);
    listener.listenTo (sameNameOnOtherNode);
    listener.listenTo (otherName);

    property = 1;
    EXPECT_EQ (listener.calls, 1);
    sameNameOnOtherNode = 1;
    EXPECT_EQ (listener.calls, 1) << "a property of the same node type and name counts as already subscribed";
    otherName = 1;
    EXPECT_EQ (listener.calls, 2);
    EXPECT_EQ (listener.lastName, juce::Identifier ("other"));
}

TEST_F (ModelPropertyTest, SynchronousFirstNotificationIsDeliveredAtOnce)
{
    ModelProperty<int> property (node, value, &undo);
    ModelProperty<int> second (node, "second", &undo);
    RecordingListener listener ("l");

    listener.listenTo (juce::dontSendNotification, property);
    EXPECT_EQ (listener.calls, 0);
    // The request for a first call is honoured apart from subscribing: the property is already
    // subscribed, yet the count rises to 1 before listenTo returns.
    listener.listenTo (juce::sendNotification, property);
    EXPECT_EQ (listener.calls, 1) << "also when already subscribed";
    listener.listenTo (juce::sendNotificationSync, second);
    EXPECT_EQ (listener.calls, 2);

    // Both are subscribed already, so this adds nothing: the two writes below raise the count from
    // 2 to 4, where doubled subscriptions would give more.
    listener.listenTo (property, second);
    property = 4;
    second = 4;
    EXPECT_EQ (listener.calls, 4);
}

TEST_F (ModelPropertyTest, AsynchronousFirstNotificationArrivesThroughTheMessageQueue)
{
    ModelProperty<int> property (node, value, &undo);
    RecordingListener listener ("l");

    listener.listenTo (juce::sendNotificationAsync, property);
    EXPECT_EQ (listener.calls, 0);
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return listener.calls == 1; }));
    EXPECT_EQ (listener.lastName, value);
}

/** Runs the message queue until everything posted so far has been delivered. */
void flushMessageQueue()
{
    // The marker is posted behind the messages already waiting, so once it has run they have been
    // handled. The flag is shared with the callback, which keeps it valid even if the wait ends
    // before the callback has run.
    auto flushed = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([flushed] { *flushed = true; });
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([flushed] { return *flushed; }));
}

TEST_F (ModelPropertyTest, PendingAsynchronousNotificationsAreCancelledWhenEitherSideGoesAway)
{
    std::vector<std::string> log;

    {
        // The listener goes first.
        ModelProperty<int> property (node, value, &undo);
        auto listener = std::make_unique<RecordingListener> ("gone listener", &log);
        listener->listenTo (juce::sendNotificationAsync, property);
        listener.reset();
    }

    RecordingListener survivor ("survivor", &log);

    {
        // The property goes first.
        auto property = std::make_unique<ModelProperty<int>> (node, "short-lived", &undo);
        survivor.listenTo (juce::sendNotificationAsync, *property);
        property.reset();
    }

    // A call that was not cancelled would arrive only now, so without the flush the empty log
    // would prove nothing.
    flushMessageQueue();
    EXPECT_TRUE (log.empty());
}

TEST_F (ModelPropertyTest, APropertyDestroyedBeforeItsListenersDetachesThem)
{
    // Declared before the properties so that it outlives them. If the first one left its
    // subscription behind, the replacement would share its key, count as already subscribed, and
    // the write of 9 would reach nobody.
    RecordingListener listener ("l");
    auto property = std::make_unique<ModelProperty<int>> (node, value, &undo);
    listener.listenTo (*property);
    property.reset();

    // The key is free again: a new property of the same name can be subscribed to.
    ModelProperty<int> replacement (node, value, &undo);
    listener.listenTo (replacement);
    replacement = 9;
    EXPECT_EQ (listener.calls, 1);
}

/** A model class that listens to its own properties: its members go before its listener base. */
class SelfListeningObject : public velmora::ModelPropertyListener
{
public:
    explicit SelfListeningObject (juce::ValueTree& node)
        : first (node, "first", nullptr),
          second (node, "second", nullptr)
    {
        // Subscribing waits for the constructor body, when both properties exist. On destruction
        // they go while the listener part is still alive, so the detaching starts from the
        // properties' side.
        listenTo (first, second);
    }

    void modelPropertyChanged (ModelPropertySpec& property) override
    {
        // Both properties report here; comparing with first sorts them out, so the write to second
        // leaves firstChanges at 1.
        if (property == first)
            ++firstChanges;
    }

    ModelProperty<int> first;
    ModelProperty<int> second;
    int firstChanges = 0;
};

TEST_F (ModelPropertyTest, AnObjectListeningToItsOwnPropertiesIsDestroyedCleanly)
{
    auto object = std::make_unique<SelfListeningObject> (node);
    object->first = 1;
    object->second = 1;
    EXPECT_EQ (object->firstChanges, 1);
    object.reset();

    // The node outlives the object; later writes reach nobody.
    node.setProperty ("first", 5, nullptr);
    EXPECT_EQ (static_cast<int> (node["first"]), 5);
}

TEST_F (ModelPropertyTest, AWriteFromAListenerDuringUndoReachesTheNode)
{
    ModelProperty<int> source (node, value, &undo);
    ModelProperty<int> follower (node, "follower", &undo);
    RecordingListener listener ("l");
    listener.listenTo (source);
    // The follower is written from inside the source's notification. Going forward this gives 10
    // for 1 and 20 for 2; during undo the source falls back to 1 and the callback writes again
    // while the undo is still running.
    listener.onChange = [&] { follower = source.get() * 10; };

    undo.beginNewTransaction();
    source = 1;
    undo.beginNewTransaction();
    source = 2;
    EXPECT_EQ (static_cast<int> (node["follower"]), 20);

    undo.undo();
    EXPECT_EQ (source.get(), 1);
    EXPECT_EQ (follower.get(), 10);
    EXPECT_EQ (static_cast<int> (node["follower"]), 10) << "the cache and the node must agree after undo";
}

//==============================================================================
TEST_F (ModelPropertyTest, ConstrainedPropertiesClampWritesButNotStoredValues)
{
    velmora::ConstrainedModelProperty<int, -6, 6> transpose (node, "transpose", &undo);

    struct IntCase
    {
        int written;
        int stored;
    };

    // Both limits belong to the range: 9 becomes 6 and -7 becomes -6, while -6, 3 and 6 are stored
    // as they are.
    for (const auto c : { IntCase { 9, 6 }, IntCase { -7, -6 }, IntCase { 3, 3 }, IntCase { -6, -6 }, IntCase { 6, 6 } })
    {
        transpose = c.written;
        EXPECT_EQ (static_cast<int> (node["transpose"]), c.stored) << "written " << c.written;
    }

    node.setProperty ("transpose", 9, nullptr);
    EXPECT_EQ (transpose.get(), 9) << "values reaching the node by other ways are not clamped";

    velmora::ConstrainedModelProperty<double, 0, 1> gain (node, "gain", &undo, 0.5);

    struct DoubleCase
    {
        double written;
        double stored;
    };

    for (const auto c : { DoubleCase { 1.5, 1.0 }, DoubleCase { -0.25, 0.0 }, DoubleCase { 0.75, 0.75 } })
    {
        gain.set (c.written, nullptr);
        EXPECT_EQ (static_cast<double> (node["gain"]), c.stored) << "written " << c.written;
    }

    // NaN compares false with both 0 and 1, so it counts as neither too low nor too high.
    gain = std::nan ("");
    EXPECT_TRUE (std::isnan (gain.get())) << "NaN passes the clamp unchanged";
}

TEST_F (ModelPropertyTest, ConstrainedTempoClampsWritesAndKeepsTheEmptyStoredTempo)
{
    using velmora::Lirado::Model::Tempo;
    using namespace velmora::Lirado::Model::TempoLiterals;

    // Stored before the property exists and below its lower limit of 5, so the read shows that
    // clamping is not applied on construction or in get().
    node.setProperty ("tempo", 0.0, nullptr);
    velmora::ConstrainedModelProperty<Tempo, 5, 300> tempo (node, "tempo", &undo, 120_bpm);
    EXPECT_EQ (tempo.get(), Tempo (0.0)) << "a stored 0 (no tempo) is read unclamped";

    tempo = 400_bpm;
    EXPECT_EQ (tempo.get(), 300_bpm);
    tempo = Tempo (1.5);
    EXPECT_EQ (tempo.get(), 5_bpm);
    tempo = 92.5_bpm;
    EXPECT_EQ (static_cast<double> (node["tempo"]), 92.5);
}
} // namespace
