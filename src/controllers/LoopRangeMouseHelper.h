#pragma once

#include "controllers/ControllerHost.h"
#include "controllers/TimeLinePositions.h"

#include <memory>

namespace velmora::Lirado
{
/** Turns mouse actions on a strip that shows the whole song into loop edits: the cursor over the
    loop, dragging the loop along the beat grid, resizing either edge on the grid, moving the loop to
    a click, jumping playback to a click and looping the section under a double-click. The strip
    forwards its mouse events with its time positions. A gesture from mouse-down to mouse-up is one
    undo step. [message thread] */
class LoopRangeMouseHelper
{
public:
    /** Edits the loop of `host`'s document through its view-state and section controllers. */
    explicit LoopRangeMouseHelper (ControllerHost& host);
    ~LoopRangeMouseHelper();

    /** The cursor at `x`: resize over an edge, a dragging hand inside the loop, else normal (always
        normal while playing without looping). */
    juce::MouseCursor getCursorFor (int x, const TimeLinePositions& positions);
    /** The kind of cursor getCursorFor gives. */
    juce::MouseCursor::StandardCursorType getCursorTypeFor (int x, const TimeLinePositions& positions);

    /** Starts moving the loop or resizing an edge. */
    void mouseDown (const juce::MouseEvent& event, const TimeLinePositions& positions);
    /** Moves the loop or the edge along the grid. */
    void mouseDrag (const juce::MouseEvent& event, const TimeLinePositions& positions);
    /** Ends the gesture; a click jumps playback where the rules say so. */
    void mouseUp (const juce::MouseEvent& event, const TimeLinePositions& positions);
    /** Loops the section at the click. */
    void mouseDoubleClick (const juce::MouseEvent& event, const TimeLinePositions& positions);

    /** 0 none, 1 moving the loop, 2 resizing the start edge, 3 resizing the end edge. */
    int getDragMode() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace velmora::Lirado
