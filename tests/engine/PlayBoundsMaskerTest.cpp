/*
 * Checks how playback is muted outside a range of song time, with short ramps at the two bounds.
 * The table tests cover the pure calculation, which turns a block's start, the bounds and the
 * stretch into spans of output frames. The block tests send constant ones through the processor,
 * so that the output is the gain itself. The last group covers the cases where song time and audio
 * don't line up: a delay in front of the masker, a play head that reports the block's end, and a
 * stopped one.
 */
#include "EngineTestSupport.h"

#include "AllocationGuard.h"
#include "engine/PlayBoundsMasker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace velmora::Lirado
{
namespace
{
constexpr int blockSize = 512;
using Mask = PlayBoundsMasker::Mask;

// The expected mask lists the silent flag, then four output frames in rising order: silence up to
// the first, a ramp up to the second, full level up to the third, a ramp down to the fourth and
// silence after it. The block start and bounds are song frames. The stretch stands last so that
// rows at normal speed can leave it out.
struct MaskCase
{
    const char* name;
    std::int64_t blockStart;
    std::int64_t boundsStart;
    std::int64_t boundsEnd;
    Mask expected;
    double stretch = 1.0;
};

// Bounds [10000, 20000) in frames, blocks of 512.
const MaskCase maskCases[] = {
    { "WhollyInside", 12000, 10000, 20000, { false, 0, 0, blockSize, blockSize } },
    { "EndingThirtyAfterTheEnd", 20000 + 30 - blockSize, 10000, 20000, { false, 0, 0, blockSize - 30, blockSize } },
    { "EndingHundredAfterTheEnd", 20000 + 100 - blockSize, 10000, 20000, { false, 0, 0, blockSize - 100, blockSize } },
    { "StartingEightyBeforeTheStart", 10000 - 80, 10000, 20000, { false, 0, 80, blockSize, blockSize } },
    { "StartingHundredBeforeTheStart", 10000 - 100, 10000, 20000, { false, 0, 100, blockSize, blockSize } },
    // Deep crossings: the ramp lies next to the bound, the frames beyond it are cleared.
    { "StartingTwoHundredFiftyBeforeTheStart", 10000 - 250, 10000, 20000, { false, 150, 250, blockSize, blockSize } },
    { "EndingThreeHundredAfterTheEnd", 20000 + 300 - blockSize, 10000, 20000, { false, 0, 0, 212, 312 } },
    { "BoundsInsideOneBlock", 10000 - 200, 10000, 10100, { false, 100, 200, 300, 400 } },
    { "WhollyBefore", 10000 - blockSize, 10000, 20000, { true, 0, 0, 0, 0 } },
    { "WhollyAfter", 20000, 10000, 20000, { true, 0, 0, 0, 0 } },
    { "StartEqualsEnd", 9900, 10000, 10000, { true, 0, 0, 0, 0 } },
    { "EndBeforeStart", 9900, 10000, 5000, { true, 0, 0, 0, 0 } },
    { "LowestStartMasksNothingBeforeTheEnd", -1000000, std::numeric_limits<std::int64_t>::min(), 20000,
      { false, 0, 0, blockSize, blockSize } },
    { "BlockAtTheTopOfTheRange", std::numeric_limits<std::int64_t>::max() - 100, 0, std::numeric_limits<std::int64_t>::max(),
      { false, 0, 0, 100, 200 } },
    // At stretch 2 a block of 512 frames covers 256 song frames; output frame i plays song frame t + i / 2.
    { "StretchTwoBlockWhollyBeforeTheStart", 10000 - 324, 10000, 20000, { true, 0, 0, 0, 0 }, 2.0 },
    { "StretchTwoStartingSixtyEightBeforeTheStart", 10000 - 68, 10000, 20000, { false, 36, 136, blockSize, blockSize }, 2.0 },
    { "StretchTwoEndingInsideTheBlock", 20000 - 204, 10000, 20000, { false, 0, 0, 408, 508 }, 2.0 },
    { "StretchTwoBlockReachingTheEnd", 20000 - 256, 10000, 20000, { false, 0, 0, blockSize, blockSize }, 2.0 },
    // At stretch 0.5 the block covers 1024 song frames.
    { "StretchHalfStartingThreeHundredBeforeTheStart", 10000 - 300, 10000, 20000, { false, 50, 150, blockSize, blockSize }, 0.5 },
    { "StretchHalfBlockWhollyAfterTheEnd", 20000, 10000, 20000, { true, 0, 0, 0, 0 }, 0.5 },
    { "StretchOneAndAHalfStartingHundredBeforeTheStart", 10000 - 100, 10000, 20000, { false, 50, 150, blockSize, blockSize }, 1.5 },
    { "StretchNotPositive", 12000, 10000, 20000, { true, 0, 0, 0, 0 }, 0.0 },
};

class MaskTable : public ::testing::TestWithParam<MaskCase>
{
};

// A bound's place in the block is its distance in song frames times the stretch: 68 frames at
// stretch 2 give 136, and the ramp of at most 100 frames begins at 36. Ramps lie outside the
// bounds and are cut at the block's edge, so a start at frame 80 ramps from 0. A block with no
// frame inside the bounds is silent outright: the one starting at 9488 has its bound at frame 512,
// and the ramp that would begin at 412 is left out.
TEST_P (MaskTable, ComputesTheSpans)
{
    const auto& c = GetParam();
    const auto mask = PlayBoundsMasker::computeMask (c.blockStart, blockSize, c.boundsStart, c.boundsEnd, c.stretch);
    EXPECT_EQ (mask.silent, c.expected.silent);

    // In a silent block the flag decides alone and the spans carry no meaning.
    if (! c.expected.silent)
    {
        EXPECT_EQ (mask.silentBefore, c.expected.silentBefore);
        EXPECT_EQ (mask.fadeInEnd, c.expected.fadeInEnd);
        EXPECT_EQ (mask.fadeOutStart, c.expected.fadeOutStart);
        EXPECT_EQ (mask.silentFrom, std::min (c.expected.silentFrom, blockSize));
    }
}

INSTANTIATE_TEST_SUITE_P (Masker, MaskTable, ::testing::ValuesIn (maskCases),
                          [] (const ::testing::TestParamInfo<MaskCase>& caseInfo) { return std::string (caseInfo.param.name); });

// Casting a double that doesn't fit into a 64-bit integer is undefined in C++, so values out of
// range have to be caught before the cast. Open-ended bounds depend on this, as they are given as
// the lowest double.
TEST (Masker, BoundsBecomeFramesWithoutOverflow)
{
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    const double largest = std::numeric_limits<double>::max();
    const double infinity = std::numeric_limits<double>::infinity();

    struct Case
    {
        double seconds;
        std::int64_t expected;
    };

    // Fractions are cut towards zero: 0.999 of a frame gives 0, which rules out rounding, and
    // minus half a frame gives 0 as well, which rules out rounding down. 1.0e15 s is a finite
    // time, but its 4.41e19 frames exceed the largest value of about 9.22e18.
    for (const auto& c : { Case { 1.5, 66150 }, Case { 1.0 / 44100.0 * 0.999, 0 }, Case { -0.5 / 44100.0, 0 },
                           Case { -1.0, -44100 }, Case { -largest, lowest }, Case { largest, highest },
                           Case { -infinity, lowest }, Case { infinity, highest },
                           Case { std::numeric_limits<double>::quiet_NaN(), 0 }, Case { 1.0e15, highest } })
        EXPECT_EQ (PlayBoundsMasker::secondsToFrames (c.seconds, test::testSampleRate), c.expected) << c.seconds;
}

// Masks blocks of ones and checks the gain of every frame.
class MaskerBlocks : public ::testing::Test
{
protected:
    MaskerBlocks()
    {
        masker.prepareToPlay (test::testSampleRate, blockSize);
        masker.setPlayHead (&playHead);
        masker.setBounds (juce::RelativeTime (1.0), juce::RelativeTime (3.0)); // frames 44100 .. 132300
    }

    juce::AudioBuffer<float> maskBlockAt (std::int64_t frame)
    {
        // With no audio lag set, the play head's frame is taken as the song frame of the block's
        // first sample.
        playHead.setFrame (frame);
        auto block = test::makeConstantBlock (blockSize, 1.0f);
        juce::MidiBuffer midi;
        EXPECT_NO_ALLOCATION (masker.processBlock (block, midi));
        return block;
    }

    // Returns void because the ASSERT macros need it; a failure leaves this helper at the first
    // wrong frame instead of reporting hundreds of them.
    static void expectGains (const juce::AudioBuffer<float>& block, const std::function<float (int)>& gainAt)
    {
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            for (int frame = 0; frame < block.getNumSamples(); ++frame)
                ASSERT_NEAR (block.getSample (channel, frame), gainAt (frame), 1.0e-5f)
                    << "channel " << channel << " frame " << frame;
    }

    PlayBoundsMasker masker;
    test::FakePlayHead playHead;
};

TEST_F (MaskerBlocks, BlockInsideTheBoundsPassesUnchanged)
{
    expectGains (maskBlockAt (60000), [] (int) { return 1.0f; });
}

TEST_F (MaskerBlocks, BlockEndingThirtyFramesAfterTheEndRampsItsLastThirtyFramesDown)
{
    // The end falls on frame 482 and only 30 frames remain, so the ramp is squeezed into them
    // instead of running on into the next block, which is silent. The last frame has a gain of 1 -
    // 29 / 30.
    expectGains (maskBlockAt (132300 + 30 - blockSize),
                 [] (int frame) { return frame < blockSize - 30 ? 1.0f : 1.0f - float (frame - (blockSize - 30)) / 30.0f; });
}

TEST_F (MaskerBlocks, BlockStartingTwoHundredFiftyBeforeTheStartIsSilentThenRampsUpToTheBound)
{
    // The ramp takes the 100 frames before the bound: frame 150 is still 0, frame 200 is 0.5 and
    // frame 250, the bound itself, is at full level.
    expectGains (maskBlockAt (44100 - 250), [] (int frame) {
        if (frame < 150)
            return 0.0f;
        return frame < 250 ? float (frame - 150) / 100.0f : 1.0f;
    });
}

TEST_F (MaskerBlocks, DeepCrossingOfTheEndLeavesNothingMoreThanHundredFramesOut)
{
    // 4096-frame blocks: the bound lies 1000 frames into the block.
    playHead.setFrame (132300 - 1000);
    // Eight times the size given to prepareToPlay: the spans follow the length of the block that
    // arrives, not the announced one.
    auto block = test::makeConstantBlock (4096, 1.0f);
    juce::MidiBuffer midi;
    masker.processBlock (block, midi);
    expectGains (block, [] (int frame) {
        if (frame < 1000)
            return 1.0f;
        return frame < 1100 ? 1.0f - float (frame - 1000) / 100.0f : 0.0f;
    });
}

TEST_F (MaskerBlocks, AtStretchTwoTheBlockBeforeTheStartStaysSilentAndTheCrossingRampsAtTheTrueBound)
{
    masker.setStretchFactor (2.0);
    masker.setStretchFactor (0.0); // ignored
    // Both values must leave the factor at 2.0; the expected spans below are right only for that
    // factor.
    masker.setStretchFactor (std::numeric_limits<double>::infinity()); // ignored

    // Song frames 43776 .. 44032: all before 44100, although 512 song frames from 43776 would reach it.
    expectGains (maskBlockAt (44100 - 324), [] (int) { return 0.0f; });

    // Song frames 44032 .. 44288: the bound falls on output frame 136.
    expectGains (maskBlockAt (44100 - 68), [] (int frame) {
        if (frame < 36)
            return 0.0f;
        return frame < 136 ? float (frame - 36) / 100.0f : 1.0f;
    });
}

TEST_F (MaskerBlocks, SilentWhereNoSongTimeOrNoBounds)
{
    expectGains (maskBlockAt (0), [] (int) { return 0.0f; });

    // Start equals end, an empty range. The block runs across that point at its frame 100, so a
    // ramp around it would show up as sound.
    masker.setBounds (juce::RelativeTime (2.0), juce::RelativeTime (2.0));
    expectGains (maskBlockAt (88200 - 100), [] (int) { return 0.0f; });

    // Valid bounds again, with a block well inside them, so the silence that follows can come only
    // from the missing position and then from the missing play head.
    masker.setBounds (juce::RelativeTime (1.0), juce::RelativeTime (3.0));
    playHead.hasPosition = false;
    expectGains (maskBlockAt (60000), [] (int) { return 0.0f; });

    masker.setPlayHead (nullptr);
    expectGains (maskBlockAt (60000), [] (int) { return 0.0f; });
}

TEST (Masker, UnpreparedOrFreshMaskersAreSilent)
{
    test::FakePlayHead playHead;
    playHead.setFrame (60000);

    PlayBoundsMasker unprepared;
    EXPECT_EQ (unprepared.getName(), "PlayBoundsMasker");
    unprepared.setPlayHead (&playHead);
    unprepared.setBounds (juce::RelativeTime (1.0), juce::RelativeTime (3.0));

    PlayBoundsMasker withoutBounds;
    withoutBounds.prepareToPlay (test::testSampleRate, blockSize);
    withoutBounds.setPlayHead (&playHead);

    // Each masker lacks just one thing, preparation or bounds. Frame 60000 would be audible in the
    // first with its bounds set, so silence is the state to expect until setup is complete.
    for (auto* masker : { &unprepared, &withoutBounds })
    {
        auto block = test::makeConstantBlock (blockSize, 1.0f);
        juce::MidiBuffer midi;
        masker->processBlock (block, midi);
        EXPECT_EQ (block.getMagnitude (0, blockSize), 0.0f);
    }
}

// The audio arrives `lag` output frames behind a play head that reports the end of each block (as in the
// engine's graph, where the focus's delay lies between the file player and the song's masker).
TEST (Masker, WithAnAudioLagTheMaskFollowsTheSongTimeOfTheDelayedAudio)
{
    constexpr int lag = 2 * blockSize;
    test::FakePlayHead playHead;
    PlayBoundsMasker masker;
    masker.prepareToPlay (test::testSampleRate, blockSize);
    masker.setPlayHead (&playHead);
    masker.setBounds (juce::RelativeTime (1.0), juce::RelativeTime (3.0)); // frames 44100 .. 132300
    masker.setAudioLag (lag, true);

    // Plays song frames from `firstFrame` on (play head at each block's end); returns the output.
    std::int64_t songFrame = 0;
    const auto play = [&] (int numBlocks)
    {
        std::vector<float> output;

        for (int k = 0; k < numBlocks; ++k)
        {
            // Advanced before the block is processed, as the play head reports where the block
            // ends.
            songFrame += blockSize;
            playHead.setFrame (songFrame);
            auto block = test::makeConstantBlock (blockSize, 1.0f);
            juce::MidiBuffer midi;
            EXPECT_NO_ALLOCATION (masker.processBlock (block, midi));
            output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        }

        return output;
    };

    // The bound lies 100 frames into the first block's song time: the delayed audio reaches it `lag` later.
    songFrame = 44100 - 100;
    const auto start = play (6);
    // The first block starts at song frame 44000, so the bound is 100 frames in; the delay of 1024
    // frames moves it to output frame 1124.
    const std::size_t bound = 100 + lag;

    for (std::size_t i = 0; i < start.size(); ++i)
    {
        // Up to frame 1024 the output is silent and from 1124 it is at full level. The ramp
        // between the two is left unchecked.
        if (i + PlayBoundsMasker::maximumFadeFrames <= bound)
        {
            ASSERT_EQ (start[i], 0.0f) << i;
        }
        else if (i >= bound)
        {
            ASSERT_EQ (start[i], 1.0f) << i;
        }
    }

    // A jump back from just before the end (a loop restart): the delayed end of the pass still sounds.
    songFrame = 132300 - 3 * blockSize;
    (void) play (3);
    // The two blocks after the jump are exactly as long as the lag, so their audio is still the
    // last 1024 frames before the end, all inside the bounds. Taking the lag off the new position
    // would not do: 44612 - 1024 lies before the start and would mute the block. The masker has to
    // go by the song times of earlier blocks.
    songFrame = 44100;
    const auto afterJump = play (2);
    EXPECT_EQ (*std::min_element (afterJump.begin(), afterJump.end()), 1.0f);
}

// Stopped, the play head's time holds for the whole block.
TEST (Masker, AStoppedPlayHeadAtTheBoundsStartPasses)
{
    test::FakePlayHead playHead;
    playHead.playing = false;
    playHead.setFrame (44100);
    PlayBoundsMasker masker;
    masker.prepareToPlay (test::testSampleRate, blockSize);
    masker.setPlayHead (&playHead);
    masker.setBounds (juce::RelativeTime (1.0), juce::RelativeTime (3.0));
    // The true says that the time is that of the block's end. Counting 512 frames back from it
    // would put this block before the start and mute it; with playback stopped that step must be
    // left out, and frame 44100 itself is inside the bounds.
    masker.setAudioLag (0, true);
    auto block = test::makeConstantBlock (blockSize, 1.0f);
    juce::MidiBuffer midi;
    masker.processBlock (block, midi);
    EXPECT_EQ (block.findMinMax (0, 0, blockSize), juce::Range<float> (1.0f, 1.0f));
}

TEST (Masker, BoundsFromTheLowestTimeMaskOnlyAfterTheEnd)
{
    test::FakePlayHead playHead;
    PlayBoundsMasker masker;
    masker.prepareToPlay (test::testSampleRate, blockSize);
    masker.setPlayHead (&playHead);
    // The lowest double becomes the lowest frame number, so no block comes before the start, not
    // even the one at -441000, ten seconds ahead of time zero.
    masker.setBounds (juce::RelativeTime (-std::numeric_limits<double>::max()), juce::RelativeTime (3.0));

    for (const std::int64_t frame : { std::int64_t (-441000), std::int64_t (0), std::int64_t (100000) })
    {
        playHead.setFrame (frame);
        auto block = test::makeConstantBlock (blockSize, 1.0f);
        juce::MidiBuffer midi;
        masker.processBlock (block, midi);
        EXPECT_EQ (block.findMinMax (0, 0, blockSize), juce::Range<float> (1.0f, 1.0f)) << frame;
    }

    // The end is exclusive: a block starting right on it is wholly outside and gets no ramp.
    playHead.setFrame (132300);
    auto block = test::makeConstantBlock (blockSize, 1.0f);
    juce::MidiBuffer midi;
    masker.processBlock (block, midi);
    EXPECT_EQ (block.getMagnitude (0, blockSize), 0.0f);
}
} // namespace
} // namespace velmora::Lirado
