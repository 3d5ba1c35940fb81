#pragma once

#include "kit/OverlayPlacer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace velmora::Lirado::Features::MainView
{
/** The calls that the temporary-loop markers, the loop pause editor and the common touch gestures
    make on the view-state controller, the engine and the main window. Whoever installs these views
    connects the members to the real objects; a member left empty writes a line to the log naming the
    call, and `getLastBlockProcessingTime` then answers 0 s. Each view holds its own copy (see their
    `setCalls`). [message thread] */
struct TimelineCalls
{
    /** Loop step kinds of `stepLoop`. */
    enum LoopStepKind
    {
        moveLoop = 0,   ///< move the loop by one step (`forward`: later in the song)
        reduceLoop = 1, ///< shorten the loop by one step at one end (`forward`: the right end)
        expandLoop = 2  ///< lengthen the loop by one step at one end (`forward`: the right end)
    };

    //==============================================================================
    // View-state controller.

    /** Writes the view state's temporary loop (absent: no temporary loop) through the undo history. */
    std::function<void (std::optional<juce::Range<juce::RelativeTime>>)> setSelectedLoopBounds;

    /** Loops the bar under `time`, or restores the previous loop and step size when a temporary
        loop is on. */
    std::function<void (juce::RelativeTime time)> toggleTemporaryLoop;

    /** Ends a temporary loop, restoring the previous loop and step size. */
    std::function<void()> endTemporaryLoop;

    /** One zoom step finer (part, four bars, bar, beat); refits the loop around `time` when `refit`. */
    std::function<void (bool refit, juce::RelativeTime time)> increaseStepSize;

    /** One zoom step coarser; refits the loop around `time` when `refit`. */
    std::function<void (bool refit, juce::RelativeTime time)> decreaseStepSize;

    /** Moves, reduces or expands the loop by one step (`kind` a LoopStepKind). */
    std::function<void (int kind, bool forward)> stepLoop;

    /** Zooms one step finer, keeping `time` in place. */
    std::function<void (juce::RelativeTime time)> zoomInAt;

    /** Zooms one step coarser, keeping `time` in place. */
    std::function<void (juce::RelativeTime time)> zoomOutAt;

    /** Moves the loop and the zoom bounds by `offset` (positive: later in the song). */
    std::function<void (juce::RelativeTime offset)> shiftLoop;

    //==============================================================================
    // Engine.

    /** Moves the play position to `time` (a jump: playback goes on from there). */
    std::function<void (juce::RelativeTime time)> setPosition;

    /** Asks the engine to continue from `time` at its next block (a scrub seek). */
    std::function<void (juce::RelativeTime time)> requestPosition;

    /** How long the engine took for its last block of audio. */
    std::function<juce::RelativeTime()> getLastBlockProcessingTime;

    //==============================================================================
    // Main window.

    /** Keeps the token of an overlay so that the main window can close it with its other overlays. */
    std::function<void (const velmora::OverlayPlacer::HideToken&)> keepOverlay;

    //==============================================================================
    // Callers use these: each forwards to its member or logs that the member is not connected.

    void callSetSelectedLoopBounds (std::optional<juce::Range<juce::RelativeTime>> range) const;
    void callToggleTemporaryLoop (juce::RelativeTime time) const;
    void callEndTemporaryLoop() const;
    void callIncreaseStepSize (bool refit, juce::RelativeTime time) const;
    void callDecreaseStepSize (bool refit, juce::RelativeTime time) const;
    void callStepLoop (int kind, bool forward) const;
    void callZoomInAt (juce::RelativeTime time) const;
    void callZoomOutAt (juce::RelativeTime time) const;
    void callShiftLoop (juce::RelativeTime offset) const;
    void callSetPosition (juce::RelativeTime time) const;
    void callRequestPosition (juce::RelativeTime time) const;
    juce::RelativeTime callGetLastBlockProcessingTime() const;
    void callKeepOverlay (const velmora::OverlayPlacer::HideToken& token) const;
};
} // namespace velmora::Lirado::Features::MainView
