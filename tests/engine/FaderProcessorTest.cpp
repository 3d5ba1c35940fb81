/*
 * Exercises the fader's gain and mute handling sample by sample, then the answers that processors
 * give to their host. The table test feeds a run of blocks through one fader, setting both
 * parameters before each block, so the gain carried over from one block to the next is tested as
 * well as the current values. The plain fader tests cover what a tolerance would hide:
 * bit-identical output at gain one and exact zeros when silent. The closing tests pin parameter
 * order and identifiers, and contrast the fader's enabled stereo buses with the sequence player's
 * disabled ones.
 */
#include "EngineTestSupport.h"

#include "AllocationGuard.h"
#include "TestSignals.h"
#include "engine/FaderProcessor.h"
#include "engine/MidiSequencePlayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace velmora::Lirado
{
namespace
{
constexpr int blockSize = 512;

// One block of the table: the parameter values set before it and the gain expected at each frame.
struct FaderStep
{
    float gain;
    bool mute;
    std::function<double (int frame)> expectedGain;
};

// The steps run in order on the same fader, so an expected gain depends on the steps before it as
// well as on its own values.
struct FaderCase
{
    const char* name;
    std::vector<FaderStep> steps;
};

std::vector<FaderCase> faderCases()
{
    // Both helpers capture by value because the returned functions outlive the call that made
    // them. A ramp stops one step short of its target: rampOf (1.0, 0.5) gives 0.75 at frame 256
    // and about 0.501 at frame 511, and the next block starts at 0.5.
    const auto gainOf = [] (double gain) { return std::function<double (int)> ([gain] (int) { return gain; }); };
    // The framework's ramp: frame i gets from + (to - from) x i / n.
    const auto rampOf = [] (double from, double to)
    { return std::function<double (int)> ([from, to] (int frame) { return from + (to - from) * frame / double (blockSize); }); };

    // Cases that open with a ramp start from 1.0, the gain of a new fader. A muted block outputs
    // zero but does not move the ramp's starting point: when 0.25 is set during the mute, the
    // unmuted block runs from 0.5 to 0.25, not from 0 or 0.25.
    return {
        { "GainOneUnchanged", { { 1.0f, false, gainOf (1.0) }, { 1.0f, false, gainOf (1.0) } } },
        { "GainOneToHalfRampsOverOneBlock",
          { { 1.0f, false, gainOf (1.0) }, { 0.5f, false, rampOf (1.0, 0.5) }, { 0.5f, false, gainOf (0.5) } } },
        { "MuteClearsFromTheNextBlockWithoutRamp",
          { { 0.5f, false, rampOf (1.0, 0.5) }, { 0.5f, true, gainOf (0.0) }, { 0.5f, true, gainOf (0.0) } } },
        { "UnmuteResumesAtTheOldGain",
          { { 0.5f, false, rampOf (1.0, 0.5) }, { 0.5f, true, gainOf (0.0) }, { 0.5f, false, gainOf (0.5) } } },
        { "GainChangedWhileMutedRampsFromTheGainBeforeTheMute",
          { { 0.5f, false, rampOf (1.0, 0.5) }, { 0.25f, true, gainOf (0.0) }, { 0.25f, false, rampOf (0.5, 0.25) } } },
        { "GainZeroClears", { { 0.0f, false, rampOf (1.0, 0.0) }, { 0.0f, false, gainOf (0.0) } } },
    };
}

class FaderTable : public ::testing::TestWithParam<FaderCase>
{
};

TEST_P (FaderTable, EachBlockCarriesTheExpectedGain)
{
    // Each case gets its own fader, since a gain left over from another case would shift the first
    // ramp.
    FaderProcessor fader;
    fader.prepareToPlay (test::testSampleRate, blockSize);
    const auto input = lirado::test::makeNoise (7u, blockSize, 0.9f);

    int blockIndex = 0;

    for (const auto& step : GetParam().steps)
    {
        fader.getGainParameter() = step.gain;
        fader.getMuteParameter() = step.mute;

        juce::AudioBuffer<float> block (2, blockSize);
        // Both channels get the same noise, so one expected value per frame serves both, and a
        // ramp that ran on from channel 0 into channel 1 would fail.
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, input.data(), blockSize);

        juce::MidiBuffer midi;
        // The buffers are built before the guarded call, so their own allocations do not count
        // against the fader.
        EXPECT_NO_ALLOCATION (fader.processBlock (block, midi));

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int frame = 0; frame < blockSize; ++frame)
            {
                const double expected = step.expectedGain (frame) * input[static_cast<std::size_t> (frame)];
                // A failed ASSERT leaves the test at the first wrong frame instead of reporting up
                // to 1024 of them per block.
                ASSERT_NEAR (block.getSample (channel, frame), expected, 1.0e-6)
                    << "block " << blockIndex << " channel " << channel << " frame " << frame;
            }
        }

        ++blockIndex;
    }
}

// The case name becomes the end of the test's name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P (Fader, FaderTable, ::testing::ValuesIn (faderCases()),
                          [] (const ::testing::TestParamInfo<FaderCase>& caseInfo) { return std::string (caseInfo.param.name); });

TEST (Fader, GainOneLeavesTheBlockBitIdentical)
{
    FaderProcessor fader;
    const auto input = lirado::test::makeNoise (11u, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    for (int channel = 0; channel < 2; ++channel)
        block.copyFrom (channel, 0, input.data(), blockSize);

    juce::MidiBuffer midi;
    fader.processBlock (block, midi);

    // Comparing bytes is stricter than comparing floats: a sample changed from 0.0 to -0.0 would
    // still fail.
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (block.getReadPointer (channel), input.data(), sizeof (float) * blockSize), 0);
}

TEST (Fader, MutedAndZeroGainBlocksAreExactlySilent)
{
    for (const bool muteInsteadOfZeroGain : { true, false })
    {
        FaderProcessor fader;
        fader.getGainParameter() = muteInsteadOfZeroGain ? 1.0f : 0.0f;
        fader.getMuteParameter() = muteInsteadOfZeroGain;
        juce::MidiBuffer midi;

        for (int i = 0; i < 2; ++i)
        {
            auto block = test::makeConstantBlock (blockSize, 0.75f);
            fader.processBlock (block, midi);

            // Mute has to silence the very first block. Zero gain may still be ramping down from
            // 1.0 there, so that route is checked from the second block on.
            if (muteInsteadOfZeroGain || i == 1)
            {
                for (int channel = 0; channel < 2; ++channel)
                    EXPECT_EQ (block.findMinMax (channel, 0, blockSize), juce::Range<float> (0.0f, 0.0f));
            }
        }
    }
}

TEST (Fader, ParametersCarryTheirIdentifiersNamesAndDefaults)
{
    FaderProcessor fader;
    EXPECT_EQ (fader.getName(), "Fader");
    // The size is asserted first because the next lines index the list. They compare addresses,
    // which fixes gain at index 0 and mute at index 1.
    ASSERT_EQ (fader.getParameters().size(), 2);
    EXPECT_EQ (fader.getParameters()[0], &fader.getGainParameter());
    EXPECT_EQ (fader.getParameters()[1], &fader.getMuteParameter());

    EXPECT_EQ (fader.getGainParameter().getParameterID(), "gain");
    EXPECT_EQ (fader.getGainParameter().getName (100), "Gain");
    EXPECT_EQ (fader.getGainParameter().range.start, 0.0f);
    EXPECT_EQ (fader.getGainParameter().range.end, 1.0f);
    EXPECT_EQ (fader.getGainParameter().get(), 1.0f);

    EXPECT_EQ (fader.getMuteParameter().getParameterID(), "mute");
    EXPECT_EQ (fader.getMuteParameter().getName (100), "Mute");
    EXPECT_FALSE (fader.getMuteParameter().get());
    EXPECT_EQ (fader.getMuteParameter().getLabel(), "");
}

TEST (ProcessorBase, GivesNeutralAnswersAndOneStereoBusEachWay)
{
    FaderProcessor node;
    EXPECT_EQ (node.getBusCount (true), 1);
    EXPECT_EQ (node.getBusCount (false), 1);
    EXPECT_EQ (node.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (node.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (node.getBus (true, 0)->isEnabled());
    EXPECT_TRUE (node.getBus (false, 0)->isEnabled());
    EXPECT_EQ (node.getTotalNumInputChannels(), 2);
    EXPECT_EQ (node.getTotalNumOutputChannels(), 2);

    EXPECT_EQ (node.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (node.acceptsMidi());
    EXPECT_FALSE (node.producesMidi());
    EXPECT_FALSE (node.hasEditor());
    EXPECT_EQ (node.createEditor(), nullptr);
    EXPECT_EQ (node.getNumPrograms(), 0);
    EXPECT_EQ (node.getCurrentProgram(), 0);
    EXPECT_EQ (node.getProgramName (0), "");

    // The state stays empty, so gain and mute values do not travel through this node's saved
    // state.
    juce::MemoryBlock state;
    node.getStateInformation (state);
    EXPECT_EQ (state.getSize(), 0u);
}

TEST (ProcessorBase, TheSequencePlayerKeepsTheFrameworkDefaultBuses)
{
    // A bus can exist and still be disabled: one output bus is counted here, yet it adds no
    // channels to the total.
    MidiSequencePlayer player;
    EXPECT_EQ (player.getBusCount (true), 1);
    EXPECT_EQ (player.getBusCount (false), 1);
    EXPECT_FALSE (player.getBus (true, 0)->isEnabled());
    EXPECT_FALSE (player.getBus (false, 0)->isEnabled());
    EXPECT_EQ (player.getTotalNumOutputChannels(), 0);
    EXPECT_TRUE (player.producesMidi());
    EXPECT_FALSE (player.acceptsMidi());
}
} // namespace
} // namespace velmora::Lirado
