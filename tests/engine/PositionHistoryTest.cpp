#include "engine/PositionHistory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace velmora::Lirado
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockFrames = 480; // 10 ms
constexpr double firstAskedMs = 1000.0;

/** Pushes `numBlocks` blocks asked for every 10 ms from `firstAskedMs` on, playing the song from
    `startSeconds` at `speed`; when `wrapAfterBlocks` > 0 the song starts again at `wrapToSeconds` after
    that many blocks (a loop's end on a block's edge, or with `wrapIsASeek` playback sent there). */
void pushBlocks (PositionHistory& history, int numBlocks, double speed, double startSeconds = 5.0, int wrapAfterBlocks = 0,
                 double wrapToSeconds = 0.0, bool wrapIsASeek = false)
{
    const double secondsPerFrame = speed / rate;
    double songSeconds = startSeconds;

    for (int k = 0; k < numBlocks; ++k)
    {
        if (wrapAfterBlocks > 0 && k == wrapAfterBlocks)
            songSeconds = wrapToSeconds;

        songSeconds += blockFrames * secondsPerFrame;
        const std::uint64_t seeks = wrapIsASeek && wrapAfterBlocks > 0 && k >= wrapAfterBlocks ? 1 : 0;
        history.push ({ (k + 1) * (std::int64_t) blockFrames, songSeconds, secondsPerFrame, blockFrames, firstAskedMs + 10.0 * k, seeks });
    }
}

TEST (PositionHistory, TheSongHeardAtAMomentFollowsTheClockOfTheBlocks)
{
    // Blocks asked for on time: frame f leaves the device at 1000 ms + f / 48 kHz + the latency, so the song
    // heard at t is 5 s + speed (t - 1000 ms - latency). Ten blocks: the newest was asked for at 1090 ms.
    struct Case
    {
        double speed, atMs;
        int latencyFrames;
        double expectedSeconds;
    };

    const Case cases[] = {
        { 1.0, 1090.0, 0, 5.090 },   // as the newest block is asked for
        { 1.0, 1095.0, 0, 5.095 },   // halfway through it
        { 1.0, 1095.0, 960, 5.075 }, // 20 ms of latency: an earlier block is heard
        { 1.0, 1095.0, 4560, 5.0 },  // the first frame rendered
        { 0.5, 1095.0, 240, 5.045 }, // half speed
        { 2.0, 1093.0, 0, 5.186 },
        { 1.0, 1110.0, 0, 5.110 },   // a block late: carried forward at the newest block's speed
        { 1.0, 1500.0, 0, 5.200 },   // carried at most the block (10 ms) and 100 ms past the newest one's start
        { 1.0, 1080.0, 0, 5.090 },   // a moment before the newest block counts as its start
    };

    for (const auto& c : cases)
    {
        auto history = std::make_unique<PositionHistory>();
        pushBlocks (*history, 10, c.speed);
        const auto heard = history->lookUpAt (c.atMs, rate, c.latencyFrames);
        ASSERT_TRUE (heard.has_value());
        EXPECT_NEAR (*heard, c.expectedSeconds, 1e-9) << "speed " << c.speed << " at " << c.atMs << " ms, latency " << c.latencyFrames;
    }
}

TEST (PositionHistory, AcrossALoopsEndTheBlockHeardGivesTheSongTime)
{
    // Five blocks play 5.00 .. 5.05 s, then the loop starts again: 2.00 .. 2.03 s. The newest block (the
    // eighth, frames 3360 .. 3840) is asked for at 1070 ms; the latency decides which pass is heard then.
    struct Case
    {
        int latencyFrames;
        double expectedSeconds;
    };

    for (const auto c : { Case { 0, 2.02 }, Case { 240, 2.015 }, Case { 960, 2.0 }, Case { 1200, 5.045 }, Case { 1920, 5.03 } })
    {
        auto history = std::make_unique<PositionHistory>();
        pushBlocks (*history, 8, 1.0, 5.0, 5, 2.0);
        const auto heard = history->lookUpAt (firstAskedMs + 70.0, rate, c.latencyFrames);
        ASSERT_TRUE (heard.has_value());
        EXPECT_NEAR (*heard, c.expectedSeconds, 1e-9) << "latency " << c.latencyFrames;
    }
}

TEST (PositionHistory, WhatWasRenderedBeforeASeekIsHeardAsWhereTheSeekWent)
{
    // As above, but playback is sent to 2.00 s after the fifth block: what the device still plays of the old
    // place says nothing of where playback is, and counts as where it was sent until that is heard.
    struct Case
    {
        int latencyFrames;
        double expectedSeconds;
    };

    for (const auto c : { Case { 0, 2.02 }, Case { 240, 2.015 }, Case { 960, 2.0 }, Case { 1200, 2.0 }, Case { 1920, 2.0 } })
    {
        auto history = std::make_unique<PositionHistory>();
        pushBlocks (*history, 8, 1.0, 5.0, 5, 2.0, true);
        const auto heard = history->lookUpAt (firstAskedMs + 70.0, rate, c.latencyFrames);
        ASSERT_TRUE (heard.has_value());
        EXPECT_NEAR (*heard, c.expectedSeconds, 1e-9) << "latency " << c.latencyFrames;
        EXPECT_EQ (history->getNewestSeeks(), std::optional<std::uint64_t> (1));
    }
}

TEST (PositionHistory, KnowsNothingBeforeTheFirstBlock)
{
    auto history = std::make_unique<PositionHistory>();
    EXPECT_FALSE (history->lookUpAt (firstAskedMs, rate, 0).has_value());
    EXPECT_FALSE (history->lookUp (0).has_value());

    pushBlocks (*history, 1, 1.0);
    EXPECT_TRUE (history->lookUpAt (firstAskedMs, rate, 0).has_value());
    EXPECT_FALSE (history->lookUpAt (firstAskedMs, 0.0, 0).has_value()) << "no sample rate";

    history->clear();
    EXPECT_FALSE (history->lookUpAt (firstAskedMs, rate, 0).has_value());
}
} // namespace
} // namespace velmora::Lirado
