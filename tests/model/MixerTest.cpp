/*
 * Checks a Mixer built on a bare ValueTree: the defaults it writes, its repair of a removed
 * property, its calls to listeners and its use of the undo history. Each test makes its own Mixer
 * over the fixture's node and undo manager, so a change made on either side can be read from the
 * other. Listeners append to one log, which shows both how often and in what order they were
 * called.
 */
#include "StateTestSupport.h"

#include "model/Mixer.h"
#include "model/StateIdentifiers.h"

#include <gtest/gtest.h>

namespace
{
using velmora::Lirado::Model::Mixer;
namespace IDs = velmora::Lirado::Model::StateIDs;
using state_test::propertiesOf;
using state_test::PropertyLog;

class LoggingMixerListener : public Mixer::Listener
{
public:
    LoggingMixerListener (std::string listenerName, std::vector<std::string>& callLog) : name (std::move (listenerName)), log (callLog) {}

    void mixerPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        log.push_back (name + ":" + property.getName().toString().toStdString());
    }

private:
    std::string name;
    // Held by reference so that several listeners share one sequence; the vector must outlive
    // them.
    std::vector<std::string>& log;
};

struct MixerTest : ::testing::Test
{
    juce::ValueTree node { IDs::MIXER };
    juce::UndoManager undo;
};

TEST_F (MixerTest, NewNodeHoldsAllElevenPropertiesWithTheirDefaults)
{
    Mixer mixer (node, &undo);

    // Comparing the whole map also fails on an unexpected extra property.
    EXPECT_EQ (propertiesOf (node), (std::map<std::string, std::string> {
                                        { "fileGain", "1.0" }, { "fileEnable", "1" }, { "liveInputGain", "1.0" },
                                        { "liveInputEnable", "1" }, { "pluginEnable", "1" }, { "metronomeGain", "1.0" },
                                        { "synthGain", "1.0" }, { "synthEnable", "1" }, { "chordGain", "1.0" },
                                        { "chordEnable", "0" }, { "balance", "0.5" } }));
    EXPECT_FALSE (undo.canUndo()) << "writing the defaults is no undo step";
}

TEST_F (MixerTest, ARemovedPropertyReappearsAtOnceAndIsReportedOnce)
{
    Mixer mixer (node, &undo);
    mixer.fileGain = 0.25;

    std::vector<std::string> log;
    LoggingMixerListener listener ("l", log);
    mixer.addListener (&listener);

    // The stored 0.25 differs from the default, so reading 1.0 afterwards proves a reset.
    node.removeProperty (IDs::fileGain, &undo);

    EXPECT_EQ (static_cast<double> (node.getProperty (IDs::fileGain)), 1.0);
    EXPECT_EQ (mixer.fileGain.get(), 1.0);
    EXPECT_EQ (log, (std::vector<std::string> { "l:fileGain" }));

    mixer.removeListener (&listener);
}

TEST_F (MixerTest, EveryChangeReachesEachListenerOnceLastRegisteredFirst)
{
    Mixer mixer (node, &undo);
    std::vector<std::string> log;
    LoggingMixerListener a ("a", log), b ("b", log);
    mixer.addListener (&a);
    mixer.addListener (&b);
    // Registering a again must neither double its entries nor move it ahead of b.
    mixer.addListener (&a);

    mixer.chordEnable = true;
    mixer.balance = 0.75;
    // Assigning the value already held adds no entries, so three assignments give four.
    mixer.balance = 0.75;

    EXPECT_EQ (log, (std::vector<std::string> { "b:chordEnable", "a:chordEnable", "b:balance", "a:balance" }));

    mixer.removeListener (&a);
    mixer.removeListener (&b);
}

TEST_F (MixerTest, MixerEditsGoThroughTheUndoHistory)
{
    Mixer mixer (node, &undo);

    // Both edits share this transaction, so a single undo reverts them together.
    undo.beginNewTransaction();
    mixer.synthGain = 0.5;
    mixer.synthEnable = false;
    undo.undo();

    EXPECT_EQ (mixer.synthGain.get(), 1.0);
    EXPECT_TRUE (mixer.synthEnable.get());
}
} // namespace
