// The animated range with a clock the test moves: timing from the processor speed, linear motion,
// each tick after as long as the previous one took, an exact end with the timer stopped, and a
// restart from the range shown.
#include "controllers/AnimatedRange.h"

#include <gtest/gtest.h>

using velmora::Lirado::AnimatedRange;

namespace
{
// Time stands still until a test moves the clock, and the tests call advance() themselves instead
// of waiting for timer ticks. Reported ranges collect in order, so the last one is the range now
// shown.
class AnimatedRangeTest : public ::testing::Test
{
protected:
    // Both callbacks capture the fixture, so the animation must not outlive it; the tests keep it
    // in a local variable.
    std::unique_ptr<AnimatedRange> make (int speedMHz)
    {
        auto animation = std::make_unique<AnimatedRange> (AnimatedRange::getTimingForSpeed (speedMHz, speedMHz),
                                                          [this] { return now; });
        animation->onChange = [this] (AnimatedRange::Range r) { shown.push_back (r); };
        return animation;
    }

    // Moves the clock alone; the animation notices at its next advance().
    void advanceClock (double seconds) { now = now + juce::RelativeTime (seconds); }

    juce::Time now { (juce::int64) 1700000000000 };
    std::vector<AnimatedRange::Range> shown;
};

TEST_F (AnimatedRangeTest, TimingFollowsTheProcessorSpeed)
{
    // The rows fit 15 + speed / 300 frames, rounded down, and 0.7 - speed / 7500 seconds, held at
    // 0.1 or more. At 1500 MHz that is 20 frames and 0.5 s. The first tick is 1000 / rate in whole
    // milliseconds, so 32 frames give 31.
    const struct
    {
        int speedMHz;
        int frameRate;
        double duration;
        int firstTickMs;
    } cases[] = {
        { 1500, 20, 0.5, 50 },
        { 3000, 25, 0.3, 40 },
        // The rule gives 0 s at 5250 MHz and less above: the shortest animation instead.
        { 5250, 32, 0.1, 31 },
        { 6000, 35, 0.1, 28 },
        { 0, 15, 0.7, 66 },
    };

    for (const auto& c : cases)
    {
        auto animation = make (c.speedMHz);
        EXPECT_EQ (animation->getTiming().frameRate, c.frameRate) << c.speedMHz;
        EXPECT_NEAR (animation->getTiming().duration, c.duration, 1.0e-12) << c.speedMHz;

        animation->animate ({ 0.0, 10.0 }, { 20.0, 40.0 });
        EXPECT_TRUE (animation->isAnimating());
        EXPECT_EQ (animation->getTickInterval(), c.firstTickMs) << c.speedMHz;
    }
}

TEST_F (AnimatedRangeTest, MovesLinearlyAndEndsExactlyAtTheTarget)
{
    auto animation = make (1500);
    animation->animate ({ 0.0, 10.0 }, { 20.0, 40.0 });

    // The first tick came after 30 ms instead of the planned 50, so the next interval is 30.
    advanceClock (0.030);
    animation->advance();
    EXPECT_EQ (animation->getTickInterval(), 30);

    // Now 125 of 500 ms have passed, a quarter: 0 + 20 / 4 = 5 and 10 + 30 / 4 = 17.5.
    advanceClock (0.095);
    animation->advance();
    EXPECT_NEAR (shown.back().getStart(), 5.0, 1.0e-9);
    EXPECT_NEAR (shown.back().getEnd(), 17.5, 1.0e-9);
    EXPECT_EQ (animation->getTickInterval(), 95);

    advanceClock (0.125);
    animation->advance();
    EXPECT_NEAR (shown.back().getStart(), 10.0, 1.0e-9);
    EXPECT_NEAR (shown.back().getEnd(), 25.0, 1.0e-9);

    // At 550 ms the duration is exceeded; the range must stop at the target, not run past it.
    advanceClock (0.3);
    animation->advance();
    EXPECT_EQ (shown.back(), AnimatedRange::Range (20.0, 40.0));
    EXPECT_FALSE (animation->isAnimating());
}

TEST_F (AnimatedRangeTest, FastProcessorsStillReachTheTarget)
{
    auto animation = make (6000);
    animation->animate ({ 0.0, 10.0 }, { 20.0, 40.0 });

    advanceClock (0.05);
    animation->advance();
    EXPECT_TRUE (animation->isAnimating());
    EXPECT_NEAR (shown.back().getStart(), 10.0, 1.0e-9);

    // Exactly 0.1 s in total, which already counts as the end.
    advanceClock (0.05);
    animation->advance();
    EXPECT_EQ (shown.back(), AnimatedRange::Range (20.0, 40.0));
    EXPECT_FALSE (animation->isAnimating());
}

TEST_F (AnimatedRangeTest, ANewTargetMidwayStartsFromTheRangeShown)
{
    auto animation = make (1500);
    animation->animate ({ 0.0, 10.0 }, { 20.0, 40.0 });
    advanceClock (0.25);
    animation->advance();

    const auto midway = animation->getCurrent();
    animation->animate (midway, { 0.0, 4.0 });
    // Half of the new run: 10 to 25 heads for 0 to 4 and shows 5 to 14.5. Had the start time not
    // been reset, the animation would already be at its target.
    advanceClock (0.25);
    animation->advance();
    EXPECT_NEAR (shown.back().getStart(), midway.getStart() / 2.0, 1.0e-9);
    EXPECT_NEAR (shown.back().getEnd(), (midway.getEnd() + 4.0) / 2.0, 1.0e-9);

    // The same range as the target moves nothing and stops the timer.
    animation->animate ({ 0.0, 4.0 }, { 0.0, 4.0 });
    EXPECT_FALSE (animation->isAnimating());
    // No advance() came in between, so animate() itself must have set this range.
    EXPECT_EQ (animation->getCurrent(), AnimatedRange::Range (0.0, 4.0));
}
} // namespace
