// The range mouse helper on a 1000 px strip showing the loop song's 60 s: cursors at and around the
// edge zones, edge drags on the bar grid, moving the loop, clicks that seek, the double-click on a
// section, and one undo step per gesture.
#include "LoopFixture.h"

#include "controllers/LoopRangeMouseHelper.h"

using namespace controllers_test;
using velmora::Lirado::LoopRangeMouseHelper;

namespace
{
/** 1000 px for 60 s. */
struct Strip : velmora::Lirado::TimeLinePositions
{
    RT getTimeAtPixel (int x) const override { return RT (x * 60.0 / 1000.0); }
    int getRoundedXAtTime (RT time) const override { return juce::roundToInt (time.inSeconds() * 1000.0 / 60.0); }
    juce::Range<int> getRoundedXRangeOfTimeRange (TimeRange r) const override
    {
        const auto start = getRoundedXAtTime (r.getStart());
        return { start, juce::jmax (start, getRoundedXAtTime (r.getEnd())) };
    }
};

class LoopRangeMouseHelperTest : public LoopFixture
{
protected:
    juce::MouseEvent event (int x, int downX, bool dragged, int clicks = 1)
    {
        const auto when = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { (float) x, 10.0f }, {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component, when,
                                 { (float) downX, 10.0f }, when, clicks, dragged);
    }

    void click (int x)
    {
        helper.mouseDown (event (x, x, false), strip);
        helper.mouseUp (event (x, x, false), strip);
    }

    /** Down at `fromX`, dragged through `throughX` in turn, up at the last. */
    void drag (int fromX, std::initializer_list<int> throughX)
    {
        helper.mouseDown (event (fromX, fromX, false), strip);
        int x = fromX;

        for (auto next : throughX)
            helper.mouseDrag (event (x = next, fromX, true), strip);

        helper.mouseUp (event (x, fromX, true), strip);
    }

    juce::Component component;
    Strip strip;
    LoopRangeMouseHelper helper { host };
};

TEST_F (LoopRangeMouseHelperTest, CursorAroundTheLoop)
{
    setLoop (20.0, 40.0, StepSize::bar); // 333 .. 667 px
    engineState.isLooping = true;

    const struct
    {
        int x;
        juce::MouseCursor::StandardCursorType expected;
    } cases[] = {
        { 322, juce::MouseCursor::NormalCursor },
        { 323, juce::MouseCursor::LeftRightResizeCursor },
        { 342, juce::MouseCursor::LeftRightResizeCursor },
        { 343, juce::MouseCursor::DraggingHandCursor },
        { 500, juce::MouseCursor::DraggingHandCursor },
        { 656, juce::MouseCursor::DraggingHandCursor },
        { 657, juce::MouseCursor::LeftRightResizeCursor },
        { 676, juce::MouseCursor::LeftRightResizeCursor },
        { 677, juce::MouseCursor::NormalCursor },
        { 100, juce::MouseCursor::NormalCursor },
    };

    // (The types are compared: the library's dragging-hand cursor image trips the sanitizer.)
    for (const auto& c : cases)
        EXPECT_EQ (helper.getCursorTypeFor (c.x, strip), c.expected) << c.x;

    // Playing without looping: always the normal cursor, and a press starts nothing.
    engineState.isLooping = false;
    engineState.setPlaying (true);
    EXPECT_EQ (helper.getCursorTypeFor (333, strip), juce::MouseCursor::NormalCursor);
    EXPECT_EQ (helper.getCursorFor (333, strip), juce::MouseCursor());
    helper.mouseDown (event (333, 333, false), strip);
    EXPECT_EQ (helper.getDragMode(), 0);
}

TEST_F (LoopRangeMouseHelperTest, OverlappingEdgeZones)
{
    setLoop (20.0, 20.6, StepSize::bar); // 333 .. 343 px

    const struct
    {
        int x, mode;
    } cases[] = { { 338, 3 }, { 334, 3 }, { 333, 2 }, { 330, 2 }, { 352, 3 } };

    for (const auto& c : cases)
    {
        helper.mouseDown (event (c.x, c.x, false), strip);
        EXPECT_EQ (helper.getDragMode(), c.mode) << c.x;
        helper.mouseUp (event (c.x, c.x, false), strip);
        EXPECT_EQ (helper.getDragMode(), 0);
    }

    // An empty loop ignores the press.
    setLoop (20.0, 20.0, StepSize::bar);
    helper.mouseDown (event (333, 333, false), strip);
    EXPECT_EQ (helper.getDragMode(), 0);
}

TEST_F (LoopRangeMouseHelperTest, EdgeDragsSnapToBarsAndAreOneUndoStep)
{
    setLoop (20.0, 40.0, StepSize::bar);
    drag (667, { 700, 740 }); // 42 s, then 44.4 s
    EXPECT_EQ (loop(), Seconds (20, 44));

    host.undo.undo();
    EXPECT_EQ (loop(), Seconds (20, 40));
    EXPECT_FALSE (host.undo.canUndo());

    // Across the start the end edge does nothing.
    drag (667, { 200 });
    EXPECT_EQ (loop(), Seconds (20, 40));

    drag (333, { 270 }); // 16.2 s
    EXPECT_EQ (loop(), Seconds (16, 40));
}

TEST_F (LoopRangeMouseHelperTest, ClickInsideWhileLoopingSeeksADragDoesNot)
{
    setLoop (20.0, 40.0, StepSize::bar);
    engineState.isLooping = true;
    host.engine.positions.clear();

    click (500);
    EXPECT_EQ (host.engine.positions, std::vector<double> { 30.0 });
    EXPECT_EQ (loop(), Seconds (20, 40));

    host.engine.positions.clear();
    drag (500, { 600, 700 }); // the loop start follows the mouse by 12 s
    EXPECT_TRUE (host.engine.positions.empty());
    EXPECT_EQ (loop(), Seconds (28, 48));

    host.undo.undo();
    EXPECT_EQ (loop(), Seconds (20, 40));
}

TEST_F (LoopRangeMouseHelperTest, ClickOutsideMovesTheLoopThere)
{
    setLoop (20.0, 24.0, StepSize::bar);
    engineState.isLooping = false;
    helper.mouseDown (event (810, 810, false), strip); // 48.6 s: the bar from the bar line before
    EXPECT_EQ (loop(), Seconds (48, 52));
    helper.mouseUp (event (810, 810, false), strip);
    EXPECT_TRUE (host.engine.positions.empty());
}

TEST_F (LoopRangeMouseHelperTest, ClickWhilePlayingUnloopedPagesAndSeeks)
{
    setLoop (20.0, 40.0, StepSize::bar);
    engineState.isLooping = false;
    engineState.setPlaying (true);
    host.engine.positions.clear();

    click (800); // 48 s
    EXPECT_EQ (loop(), Seconds (44, 48));
    EXPECT_EQ (host.engine.positions, std::vector<double> { 48.0 });
}

TEST_F (LoopRangeMouseHelperTest, DoubleClickLoopsTheSection)
{
    setLoop (4.0, 8.0, StepSize::bar);
    helper.mouseDoubleClick (event (417, 417, false, 2), strip); // 25 s
    EXPECT_EQ (loop(), Seconds (20, 40));

    helper.mouseDoubleClick (event (10, 10, false, 2), strip);
    EXPECT_EQ (loop(), Seconds (0, 20));

    while (sections.size() > 0)
        sections.remove (sections[0]);

    file.updateGrids();
    setLoop (4.0, 8.0, StepSize::bar);
    helper.mouseDoubleClick (event (417, 417, false, 2), strip);
    EXPECT_EQ (loop(), Seconds (4, 8));
}
} // namespace
