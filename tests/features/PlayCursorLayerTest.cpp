#include "TimelineTestSupport.h"

#include "features/mainview/PlayCursorLayer.h"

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
} // namespace
