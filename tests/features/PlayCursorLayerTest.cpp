#include "TimelineTestSupport.h"

#include "MessagePump.h"
#include "features/mainview/PlayCursorLayer.h"

#include <optional>

namespace
{
using velmora::Lirado::Features::MainView::PlayCursorLayer;
using juce::RelativeTime;

// Counts how often the cursor component is moved or resized.
struct MoveCounter : juce::ComponentListener
{
    void componentMovedOrResized (juce::Component&, bool, bool) override { ++moves; }
    int moves = 0;
};

// An audio clock that runs at `speed` song seconds per second from `originSeconds` at `originMs`.
struct LinearClock : velmora::Lirado::Model::PlayClock
{
    LinearClock (double originMsToUse, double originSecondsToUse, double speedToUse)
        : originMs (originMsToUse), originSeconds (originSecondsToUse), speed (speedToUse)
    {
    }

    std::optional<RelativeTime> getAudiblePositionAt (double millisecondCounter) const override
    {
        return RelativeTime (originSeconds + speed * (millisecondCounter - originMs) / 1000.0);
    }

    double originMs, originSeconds, speed;
};

struct PlayCursorLayerTest : timeline_test::TimelineFixture
{
    PlayCursorLayerTest()
    {
        // The song opens showing 8 .. 24 s; over 1000 px that is 62.5 px per second.
        layer.setBounds (0, 0, 1000, 300);
        layer.setVisible (true);
        layer.getCursorLine().addComponentListener (&counter);
    }

    ~PlayCursorLayerTest() override { layer.getCursorLine().removeComponentListener (&counter); }

    PlayCursorLayer layer { context };
    MoveCounter counter;
};

TEST_F (PlayCursorLayerTest, HiddenWhileStoppedAndShownWhenPlaybackStarts)
{
    auto& engineState = file().engineState;
    engineState.setPlayPosition (RelativeTime (12.0));
    EXPECT_FALSE (layer.getCursorLine().isVisible()) << "stopped";

    engineState.setPlaying (true);
    EXPECT_TRUE (layer.getCursorLine().isVisible());
    // x of 12 s is 250; the cursor's 10 px bounds start 3 px left of it.
    EXPECT_EQ (layer.getCursorLine().getBounds(), juce::Rectangle<int> (247, 0, 10, 300));

    engineState.setPlaying (false);
    EXPECT_FALSE (layer.getCursorLine().isVisible());

    // Started again at the same place: shown again.
    engineState.setPlaying (true);
    EXPECT_TRUE (layer.getCursorLine().isVisible());
}

TEST_F (PlayCursorLayerTest, HiddenOutsideTheVisiblePixels)
{
    auto& engineState = file().engineState;
    engineState.setPlaying (true);

    struct Case
    {
        double seconds;
        bool visible;
    };

    // x = 62.5 (t - 8): 7.99 s is x -1, 8 s x 0, 23.99 s x 999, 24 s x 1000.
    for (const auto c : { Case { 7.99, false }, Case { 8.0, true }, Case { 23.99, true }, Case { 24.0, false }, Case { 30.0, false }, Case { 16.0, true } })
    {
        engineState.setPlayPosition (RelativeTime (c.seconds));
        EXPECT_EQ (layer.getCursorLine().isVisible(), c.visible) << c.seconds;
    }
}

TEST_F (PlayCursorLayerTest, IgnoresSubPixelMoves)
{
    auto& engineState = file().engineState;
    engineState.setPlaying (true);
    engineState.setPlayPosition (RelativeTime (12.0));
    const auto movesBefore = counter.moves;

    // 0.004 s is 0.25 px: the rounded x stays 250.
    engineState.setPlayPosition (RelativeTime (12.004));
    EXPECT_EQ (counter.moves, movesBefore);

    engineState.setPlayPosition (RelativeTime (12.016));
    EXPECT_EQ (counter.moves, movesBefore + 1);
    EXPECT_EQ (layer.getCursorLine().getX(), 248);
}

TEST_F (PlayCursorLayerTest, DoesNotListenWhileHidden)
{
    auto& engineState = file().engineState;
    engineState.setPlaying (true);
    engineState.setPlayPosition (RelativeTime (12.0));

    layer.setVisible (false);
    const auto movesBefore = counter.moves;
    engineState.setPlayPosition (RelativeTime (20.0));
    EXPECT_EQ (counter.moves, movesBefore);
    EXPECT_EQ (layer.getCursorLine().getX(), 247);

    // Visible again: the next position moves it.
    layer.setVisible (true);
    engineState.setPlayPosition (RelativeTime (20.0 + 0.1));
    EXPECT_EQ (layer.getCursorLine().getX(), juce::roundToInt (62.5 * 12.1) - 3);
}

TEST_F (PlayCursorLayerTest, ExplicitTimeRangeReplacesTheZoomBounds)
{
    auto& engineState = file().engineState;
    engineState.setPlaying (true);
    engineState.setPlayPosition (RelativeTime (30.0));
    EXPECT_FALSE (layer.getCursorLine().isVisible());

    // The whole song over 1000 px: 30 s is x 500.
    layer.setTimeRange ({ RelativeTime (0.0), RelativeTime (60.0) });
    EXPECT_TRUE (layer.getCursorLine().isVisible());
    EXPECT_EQ (layer.getCursorLine().getX(), 497);

    // A change of the zoom bounds no longer moves it.
    file().viewState.zoomBounds = { RelativeTime (0.0), RelativeTime (10.0) };
    engineState.setPlayPosition (RelativeTime (30.0 + 0.06));
    EXPECT_EQ (layer.getCursorLine().getX(), 498);
}

TEST_F (PlayCursorLayerTest, EachFrameDrawsWhereTheClockSaysTheSongIsHeard)
{
    auto& engineState = file().engineState;
    engineState.setPlaying (true);
    // The reported position lags behind; the frames read the clock.
    engineState.setPlayPosition (RelativeTime (10.0));

    struct Case
    {
        double speed, frameMs, expectedSeconds;
    };

    // The clock says 12 s at 1000 ms; x = 62.5 (t - 8).
    for (const auto c : { Case { 1.0, 1000.0, 12.0 }, Case { 1.0, 1100.0, 12.1 }, Case { 1.0, 1016.7, 12.0167 }, Case { 0.5, 1100.0, 12.05 },
                          Case { 2.0, 1250.0, 12.5 }, Case { 0.0, 5000.0, 12.0 } })
    {
        const LinearClock clock (1000.0, 12.0, c.speed);
        engineState.setPlayClock (&clock);
        layer.updateCursorAt (c.frameMs);
        engineState.setPlayClock (nullptr);

        const int x = juce::roundToInt (62.5 * (c.expectedSeconds - 8.0));
        EXPECT_EQ (layer.getCursorLine().getX(), x - 3) << c.speed << " at " << c.frameMs;
        const auto drawn = layer.getCursorTime();
        ASSERT_TRUE (drawn.has_value());
        // Drawn at a whole pixel: within half a pixel's time of the clock.
        EXPECT_NEAR (drawn->inSeconds(), c.expectedSeconds, 0.5 / 62.5) << c.speed << " at " << c.frameMs;
    }

    // Without a clock a frame draws the reported position; stopped, nothing.
    layer.updateCursorAt (1000.0);
    EXPECT_EQ (layer.getCursorLine().getX(), juce::roundToInt (62.5 * 2.0) - 3);
    engineState.setPlaying (false);
    layer.updateCursorAt (1000.0);
    EXPECT_FALSE (layer.getCursorTime().has_value());
}

TEST_F (PlayCursorLayerTest, OnScreenTheDisplaysFramesMoveTheCursorWithTheClock)
{
    auto& engineState = file().engineState;
    // The clock runs from 12 s now: 62.5 px a second.
    const LinearClock clock (juce::Time::getMillisecondCounterHiRes(), 12.0, 1.0);
    engineState.setPlayClock (&clock);
    engineState.setPlaying (true);
    layer.addToDesktop (0);
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return layer.isShowing(); }, 5000));

    // No position is reported: only the frames can move it, past x 250 + 10.
    const bool moved = lirado::test::pumpMessagesUntil ([this] { return layer.getCursorLine().getX() > 247 + 10; }, 5000);
    const int xAfterMoving = layer.getCursorLine().getX();
    // A late report (the engine's copies every 25 ms) no longer moves it back or forth.
    engineState.setPlayPosition (RelativeTime (20.0));
    const int xAfterReport = layer.getCursorLine().getX();
    layer.removeFromDesktop();
    engineState.setPlayClock (nullptr);

    EXPECT_TRUE (moved) << "x " << xAfterMoving;
    EXPECT_EQ (xAfterReport, xAfterMoving);
}
} // namespace
