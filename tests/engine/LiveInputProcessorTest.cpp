/*
 * Feeds blocks of known samples through the live-input graph and compares what comes out with the
 * gain that the plug-in and the fader should apply. The fixture prepares the graph and loads a
 * gain plug-in, which stays bypassed until a test switches the bypass off. Tests then change gain,
 * routing, state or the loaded plug-in, and process further blocks to hear the effect. Other tests
 * build a graph of their own, without a plug-in or with an installed one. The last group checks
 * the play head: its tempo, where that tempo is read from, and that it reaches the hosted plug-in.
 */
#include "engine/LiveInputProcessor.h"

#include "AllocationGuard.h"
#include "OfflineAudioDevice.h"
#include "model/Model.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>
#include <limits>
#include <memory>

namespace velmora::Lirado
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** Collects the framework's log lines while it lives. */
class CollectingLogger final : public juce::Logger
{
public:
    // The framework keeps a plain pointer to the current logger and does not own it, so the
    // destructor has to take this object out again before it goes.
    CollectingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CollectingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::StringArray lines;
};

// Returns the first plug-in type found in the file, copied out before the array deletes its
// entries. When none is found the description is empty, which callers notice by its empty
// fileOrIdentifier or name.
juce::PluginDescription describePluginFile (const juce::String& path)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);
    return types.isEmpty() ? juce::PluginDescription {} : *types.getFirst();
}

/** The live-input graph prepared at 48 kHz with the gain fixture plug-in loaded (bypassed). */
class LiveInputProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.addDefaultFormats();
        fixture = describePluginFile (SONDEX_GAIN_FIXTURE);
        ASSERT_TRUE (fixture.fileOrIdentifier.isNotEmpty()) << "no plug-in in " << SONDEX_GAIN_FIXTURE;

        graph.prepareToPlay (rate, blockSize);
        // loadPlugin reports through its return value: an empty string means success, anything
        // else is the error text.
        ASSERT_EQ (graph.loadPlugin (fixture, formats), "");
    }

    void TearDown() override { graph.releaseResources(); }

    /** One block of constant `value` on both channels through the graph; returns the output's first
        sample of each channel. */
    std::pair<float, float> process (float value)
    {
        juce::AudioBuffer<float> block (2, blockSize);

        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (block.getWritePointer (channel), value, blockSize);

        juce::MidiBuffer midi;
        graph.processBlock (block, midi);
        // Both values come from the last frame, 511, so a gain ramp that runs within the block has
        // had the whole block to settle.
        return { block.getSample (0, blockSize - 1), block.getSample (1, blockSize - 1) };
    }

    float outputFor (float value) { return process (value).first; }

    /** Sets the fixture's "Gain" parameter (0 to 2) through the hosted plug-in's parameter. */
    void setFixtureGain (float gain)
    {
        // A failed assertion in this helper leaves the helper alone; the calling test goes on with
        // the gain unchanged.
        auto* processor = pluginNodeProcessor();
        ASSERT_NE (processor, nullptr);

        // Host parameters run from 0 to 1, so the gain is halved: 0.5 is sent as 0.25 and 1.5 as
        // 0.75. The parameter is found by its name, not by its index.
        for (auto* parameter : processor->getParameters())
            if (parameter->getName (32) == "Gain")
                parameter->setValueNotifyingHost (gain / 2.0f);
    }

    // Null when the graph has no plug-in node. A processor returned here does not mean that a
    // plug-in counts as loaded, because the node stays after removePlugin.
    juce::AudioProcessor* pluginNodeProcessor() const
    {
        auto* node = graph.getNodeForId (juce::AudioProcessorGraph::NodeID { LiveInputProcessor::pluginNodeUid });
        return node != nullptr ? node->getProcessor() : nullptr;
    }

    // True if at least one channel, audio or MIDI, runs from source to destination; the opposite
    // direction is not looked at.
    bool isConnected (juce::uint32 source, juce::uint32 destination) const
    {
        using NodeID = juce::AudioProcessorGraph::NodeID;
        return graph.isConnected (NodeID { source }, NodeID { destination });
    }

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription fixture;
    LiveInputProcessor graph;
};

TEST_F (LiveInputProcessorTest, TheFixtureAtHalfGainHalvesTheInputThroughTheOfflineDevice)
{
    // SetUp has already prepared the graph. It is released here because the player prepares it
    // again with the device's own rate and block size.
    graph.releaseResources();

    juce::AudioDeviceManager manager;
    ASSERT_EQ (lirado::test::openOfflineDevice (manager, rate, blockSize), "");
    auto* device = lirado::test::getOfflineDevice (manager);
    ASSERT_NE (device, nullptr);

    juce::AudioProcessorPlayer player;
    player.setProcessor (&graph);
    manager.addAudioCallback (&player);

    // Without this the input would go around the plug-in and 0.8 would come out unchanged.
    graph.setPluginBypassed (false);
    setFixtureGain (0.5f);
    device->setInputGenerator ([] (juce::AudioBuffer<float>& block, juce::int64) {
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            juce::FloatVectorOperations::fill (block.getWritePointer (channel), 0.8f, block.getNumSamples());
    });
    ASSERT_TRUE (device->renderBlocks (4));

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto output = device->getRecordedChannel (channel);
        ASSERT_EQ (output.size(), 4u * blockSize);
        // Looks at the last of the 2048 recorded frames, when everything has settled: 0.8 x 0.5 =
        // 0.4.
        EXPECT_NEAR (output.back(), 0.4f, 1.0e-6f) << "channel " << channel;
    }

    // The callback goes first, so the device no longer calls the player while its processor is
    // taken away. Both must happen before the local player is destroyed and before the fixture
    // releases the graph.
    manager.removeAudioCallback (&player);
    player.setProcessor (nullptr);
}

TEST_F (LiveInputProcessorTest, BypassRoutesTheInputAroundThePluginAndBack)
{
    // Set while the plug-in is still bypassed; the value has to hold through the bypass changes
    // below.
    setFixtureGain (0.5f);
    using G = LiveInputProcessor;

    struct Step
    {
        bool bypassed;
        float expectedOutput;
        bool pluginInPath;
    };

    // The third step repeats the first, which shows that leaving the bypass restores the
    // connections and not just the first setup.
    for (const auto& step : { Step { false, 0.4f, true }, Step { true, 0.8f, false }, Step { false, 0.4f, true } })
    {
        graph.setPluginBypassed (step.bypassed);
        const auto [left, right] = process (0.8f);
        EXPECT_NEAR (left, step.expectedOutput, 1.0e-6f) << "bypassed " << step.bypassed;
        EXPECT_NEAR (right, step.expectedOutput, 1.0e-6f) << "bypassed " << step.bypassed;
        EXPECT_EQ (isConnected (G::audioInputNodeUid, G::pluginNodeUid), step.pluginInPath);
        // The MIDI connection exists only for a plug-in that accepts MIDI. The left operand also
        // keeps the plug-in from being asked while it is out of the path.
        EXPECT_EQ (isConnected (G::midiInputNodeUid, G::pluginNodeUid), step.pluginInPath && pluginNodeProcessor()->acceptsMidi());
        EXPECT_EQ (isConnected (G::pluginNodeUid, G::faderNodeUid), step.pluginInPath);
        EXPECT_EQ (isConnected (G::audioInputNodeUid, G::faderNodeUid), ! step.pluginInPath);
        EXPECT_TRUE (isConnected (G::faderNodeUid, G::audioOutputNodeUid));
    }

    // Rewiring must not leave the graph suspended, or it would stop processing after a bypass
    // change.
    EXPECT_FALSE (graph.isSuspended());
}

TEST_F (LiveInputProcessorTest, ReloadingTheRemovedPluginReusesItsInstance)
{
    graph.setPluginBypassed (false);
    setFixtureGain (0.5f);
    // Kept for comparison by address: the test is about the same object coming back, not an equal
    // one.
    auto* instance = pluginNodeProcessor();
    ASSERT_NE (instance, nullptr);

    graph.removePlugin();
    EXPECT_FALSE (graph.isPluginLoaded());
    EXPECT_FALSE (graph.getPluginDescription().has_value());
    EXPECT_NEAR (outputFor (0.8f), 0.8f, 1.0e-6f) << "input -> fader -> output while removed";
    // Removal takes the plug-in out of the signal path but keeps its node and instance, which
    // makes the reuse below possible.
    EXPECT_EQ (pluginNodeProcessor(), instance) << "the node stays";

    // Created after the removal, so the first collected line belongs to the load that follows.
    CollectingLogger log;
    EXPECT_EQ (graph.loadPlugin (fixture, formats), "");
    EXPECT_TRUE (log.lines.contains ("Reuse old instance")) << log.lines.joinIntoString ("|");
    EXPECT_FALSE (log.lines.contains ("Loading new instance"));
    // An index outside a StringArray yields an empty string, so an empty log fails these two
    // checks instead of reading past the end.
    EXPECT_TRUE (log.lines[0].startsWith ("Try loading: "));
    EXPECT_TRUE (log.lines[log.lines.size() - 1].startsWith ("needed time to load: "));
    EXPECT_EQ (pluginNodeProcessor(), instance);
    EXPECT_NEAR (outputFor (0.8f), 0.4f, 1.0e-6f) << "the reused instance keeps its gain";
    ASSERT_TRUE (graph.getPluginDescription().has_value());
    EXPECT_EQ (graph.getPluginDescription()->createIdentifierString(), fixture.createIdentifierString());
}

TEST_F (LiveInputProcessorTest, AFileThatIsNoPluginReturnsTheFormatManagersErrorAndTheInputStillPasses)
{
    const auto notAPlugin = juce::File::createTempFile (".vst3");
    ASSERT_TRUE (notAPlugin.replaceWithText ("not a plug-in"));

    // Starts from the valid description, so the format stays known, and changes file, name and ids
    // so that it cannot pass for the fixture plug-in the graph already holds.
    auto description = fixture;
    description.fileOrIdentifier = notAPlugin.getFullPathName();
    description.name = "Not a plug-in";
    description.uniqueId = description.deprecatedUid = 12345;

    juce::String expectedError;
    // Asks the format manager directly for the same instance to learn its error text, so the test
    // does not depend on the wording.
    EXPECT_EQ (formats.createPluginInstance (description, rate, blockSize, expectedError), nullptr);
    ASSERT_TRUE (expectedError.isNotEmpty());

    graph.setPluginBypassed (false);
    EXPECT_EQ (graph.loadPlugin (description, formats), expectedError);
    // The fixture plug-in was loaded before this attempt. After the failure it does not count as
    // loaded either, and although the bypass is off, the input reaches the output at full level.
    EXPECT_FALSE (graph.isPluginLoaded());
    EXPECT_FALSE (graph.isSuspended());
    EXPECT_NEAR (outputFor (0.8f), 0.8f, 1.0e-6f);
    EXPECT_FALSE (graph.hasEditor());
    EXPECT_EQ (graph.createEditor(), nullptr);

    notAPlugin.deleteFile();
}

TEST_F (LiveInputProcessorTest, AStateRoundTripRestoresTheGain)
{
    graph.setPluginBypassed (false);
    setFixtureGain (0.25f);

    juce::MemoryBlock saved;
    graph.getStateInformation (saved);
    EXPECT_GT (saved.getSize(), 0u);

    setFixtureGain (1.5f);
    // Proves that the gain really moved away from the saved one: 0.4 x 1.5 = 0.6. Otherwise the
    // restored value below would prove nothing.
    EXPECT_NEAR (outputFor (0.4f), 0.6f, 1.0e-6f);

    graph.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    // The saved gain of 0.25 is back: 0.4 x 0.25 = 0.1.
    EXPECT_NEAR (outputFor (0.4f), 0.1f, 1.0e-6f);
}

TEST_F (LiveInputProcessorTest, TheFaderSetsTheLevelAndMutes)
{
    // The plug-in is still bypassed here, so the fader alone accounts for the change from 0.8 to
    // 0.4.
    graph.getFaderGainParameter() = 0.5f;
    process (0.8f); // the gain ramps over the first block
    EXPECT_NEAR (outputFor (0.8f), 0.4f, 1.0e-6f);

    graph.getFaderMuteParameter() = true;
    EXPECT_EQ (outputFor (0.8f), 0.0f);
}

TEST_F (LiveInputProcessorTest, ProcessingWithThePluginLoadedDoesNotAllocate)
{
    graph.setPluginBypassed (false);
    setFixtureGain (0.5f);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    // Reserves the MIDI storage before counting starts, so that growth of this buffer is not
    // charged to the graph.
    midi.ensureSize (256);

    // What the fixture allocates by itself in a block (its framework's plug-in side copies a channel map per
    // block); the host side and the graph must add nothing to it, from the first block on.
    auto* plugin = pluginNodeProcessor();
    ASSERT_NE (plugin, nullptr);
    block.clear();
    lirado::test::AllocationGuard pluginGuard;
    plugin->processBlock (block, midi);
    // Read directly after the call, because the guard stays alive and the count is meant to cover
    // this one block of the plug-in alone.
    const auto allocationsOfThePlugin = pluginGuard.getAllocationCount();
    EXPECT_LE (allocationsOfThePlugin, 1u);

    for (int i = 0; i < 4; ++i)
    {
        // processBlock works in place, so the block holds the previous output. Without refilling,
        // the second round would give 0.2 instead of 0.4.
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (block.getWritePointer (channel), 0.8f, blockSize);

        // Created after the fill, so it counts what happens from here to the check: one block
        // through the graph.
        lirado::test::AllocationGuard guard;
        graph.processBlock (block, midi);
        EXPECT_EQ (guard.getAllocationCount(), allocationsOfThePlugin) << "block " << i;
        // Even frame 0 of the first block has the full effect, so the plug-in's gain does not ramp
        // in here.
        EXPECT_NEAR (block.getSample (0, 0), 0.4f, 1.0e-6f);
    }
}

TEST (LiveInputProcessor, WithoutAPluginTheInputReachesTheOutput)
{
    LiveInputProcessor graph;
    EXPECT_FALSE (graph.isPluginLoaded());
    EXPECT_FALSE (graph.hasEditor());
    EXPECT_EQ (graph.getName(), "Audio Graph");

    graph.prepareToPlay (rate, blockSize);
    auto block = juce::AudioBuffer<float> (2, blockSize);
    block.clear();
    // A single sample at a different frame in each channel shows at once if channels are swapped,
    // the signal is delayed or a gain is applied; the comparison below is exact.
    block.setSample (0, 10, 0.5f);
    block.setSample (1, 20, -0.25f);
    juce::MidiBuffer midi;
    EXPECT_NO_ALLOCATION (graph.processBlock (block, midi));
    EXPECT_EQ (block.getSample (0, 10), 0.5f);
    EXPECT_EQ (block.getSample (1, 20), -0.25f);

    graph.releaseResources();
    using NodeID = juce::AudioProcessorGraph::NodeID;
    // Releasing drops the input node but keeps the fader node.
    EXPECT_EQ (graph.getNodeForId (NodeID { LiveInputProcessor::audioInputNodeUid }), nullptr);
    EXPECT_NE (graph.getNodeForId (NodeID { LiveInputProcessor::faderNodeUid }), nullptr);
}

TEST (LiveInputProcessor, ZamCompLoadsProcessesASecondAndHasAnEditor)
{
    const juce::File bundle ("/usr/lib/vst3/ZamComp.vst3");

    // The plug-in comes from the system, so the test is skipped where it is absent and does not
    // fail.
    if (! bundle.exists())
        GTEST_SKIP() << "zam-plugins is not installed";

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    const auto description = describePluginFile (bundle.getFullPathName());
    ASSERT_EQ (description.name, "ZamComp");

    LiveInputProcessor graph;
    graph.prepareToPlay (rate, blockSize);
    ASSERT_EQ (graph.loadPlugin (description, formats), "");
    graph.setPluginBypassed (false);
    EXPECT_TRUE (graph.isPluginLoaded());

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    double energy = 0.0;
    bool finite = true;

    // 48000 / 512 is 93.75, so 94 blocks run, slightly more than a second. The phase uses start +
    // i, which keeps the sine continuous across block borders.
    for (int start = 0; start < static_cast<int> (rate); start += blockSize)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (channel, i, 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (start + i) / rate)));

        graph.processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                const float sample = block.getSample (channel, i);
                // Once a sample is infinite or not a number, the flag stays false for the rest of
                // the run.
                finite = finite && std::isfinite (sample);
                energy += static_cast<double> (sample) * sample;
            }
    }

    EXPECT_TRUE (finite);
    EXPECT_GT (energy, 0.0);

    EXPECT_TRUE (graph.hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (graph.createEditor());
    EXPECT_NE (editor, nullptr);
    // The editor belongs to the caller and refers to the plug-in's processor, so it is deleted
    // before the plug-in is removed.
    editor.reset();

    graph.removePlugin();
    graph.releaseResources();
}

TEST (LiveInputAudioPlayHead, ReportsNotPlayingAtTimeZeroWithTheTempo)
{
    struct Case
    {
        double tempo;
        std::optional<double> expectedBpm;
    };

    LiveInputAudioPlayHead playHead;

    // Zero, negative and not-a-number tempos must all give a position without a tempo, not one
    // with an unusable number.
    for (const auto& c : { Case { 120.0, 120.0 }, Case { 0.0, std::nullopt }, Case { 87.5, 87.5 }, Case { -5.0, std::nullopt },
                           Case { std::numeric_limits<double>::quiet_NaN(), std::nullopt } })
    {
        playHead.setTempo (c.tempo);
        const auto position = playHead.getPosition();
        ASSERT_TRUE (position.hasValue());
        EXPECT_FALSE (position->getIsPlaying());
        EXPECT_FALSE (position->getIsRecording());
        // The fallback of -1 tells a missing value from a real zero: an absent time would fail
        // here and in the two checks below.
        EXPECT_EQ (position->getTimeInSamples().orFallback (-1), 0);
        EXPECT_EQ (position->getTimeInSeconds().orFallback (-1.0), 0.0);
        EXPECT_EQ (position->getPpqPosition().orFallback (-1.0), 0.0);

        const auto bpm = position->getBpm();
        EXPECT_EQ (bpm.hasValue(), c.expectedBpm.has_value()) << "tempo " << c.tempo;

        if (c.expectedBpm.has_value() && bpm.hasValue())
        {
            EXPECT_EQ (*bpm, *c.expectedBpm);
        }
    }
}

TEST (LiveInputAudioPlayHead, ThePlaybackTempoIsTheChosenOneElseTheSongs)
{
    juce::UndoManager undo;
    Model::Model model (&undo);
    auto& file = model.getFile();

    EXPECT_EQ (LiveInputAudioPlayHead::readPlaybackTempo (model), 0.0) << "no tempo at all";

    file.analysis.tempo = Model::Tempo (96.0);
    EXPECT_EQ (LiveInputAudioPlayHead::readPlaybackTempo (model), 96.0) << "the song's own speed";

    file.engineState.tempo = Model::Tempo (120.0);
    EXPECT_EQ (LiveInputAudioPlayHead::readPlaybackTempo (model), 120.0) << "the chosen tempo";

    // A chosen tempo of 0 counts as none, so the song's own 96 is used again.
    file.engineState.tempo = Model::Tempo (0.0);
    EXPECT_EQ (LiveInputAudioPlayHead::readPlaybackTempo (model), 96.0);
}

TEST (LiveInputAudioPlayHead, TheGraphHandsItsPlayHeadToThePlugin)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    LiveInputProcessor graph;
    LiveInputAudioPlayHead playHead;
    playHead.setTempo (100.0);
    // Set before a plug-in exists, so the graph has to pass it on to one that is loaded later.
    graph.setPlayHead (&playHead);
    graph.prepareToPlay (rate, blockSize);
    ASSERT_EQ (graph.loadPlugin (describePluginFile (SONDEX_GAIN_FIXTURE), formats), "");
    graph.setPluginBypassed (false);

    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    juce::MidiBuffer midi;
    // One block has to run first, because the graph hands its play head to the node's processor
    // while rendering.
    graph.processBlock (block, midi);

    auto* node = graph.getNodeForId (juce::AudioProcessorGraph::NodeID { LiveInputProcessor::pluginNodeUid });
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (node->getProcessor()->getPlayHead(), &playHead);
}
} // namespace
} // namespace velmora::Lirado
