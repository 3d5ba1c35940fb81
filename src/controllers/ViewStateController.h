#pragma once

#include "controllers/AnimatedRange.h"
#include "controllers/ControllerBase.h"
#include "controllers/EngineStatePeers.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"

#include <optional>

namespace velmora::Lirado
{
/** The rules of the loop the user works on (the view state's `zoomBounds`) and of its step size:
    setting, fitting, stepping, resizing, shifting, moving and zooming the loop on the song's beat
    grid. It animates the displayed range (`zoomBoundsPreview`) towards every new loop, pages the
    loop along while playback with looping off runs past it, runs the press-and-hold temporary
    bar loop, shows the zoom preview for a moment after a step-size change, keeps the main
    window's menu, sidebar, content and help-mode rules and applies the colour theme.

    Every operation a user gesture calls is one undo step (the animated range is never recorded).
    Loop indices always stay inside the grid. [message thread] */
class ViewStateController : public ControllerBase,
                            public PlaybackStopMarker,
                            private velmora::ModelPropertyListener,
                            private Model::File::Listener,
                            private Model::EngineState::Listener,
                            private juce::Timer
{
public:
    using TimeRange = juce::Range<juce::RelativeTime>;
    using StepSize = Model::ViewState::ZoomStepSize;

    /** Loop step kinds of getSteppedLoop and stepLoop. */
    enum StepKind
    {
        moveLoop = 0,
        shrinkLoop = 1,
        growLoop = 2
    };

    /** Subscribes to the view state, settings, file and engine state and applies the colour theme. */
    explicit ViewStateController (ControllerHost& host);
    ~ViewStateController() override;

    /** Keeps one undo step open while it lives: the first one on the stack begins a new step named
        `name`, nested ones add to it. Every public operation holds one; the range mouse helper holds
        one from mouse-down to mouse-up. */
    class UndoStep
    {
    public:
        UndoStep (ViewStateController& controller, const juce::String& name);
        ~UndoStep();

        UndoStep (const UndoStep&) = delete;
        UndoStep& operator= (const UndoStep&) = delete;

    private:
        juce::WeakReference<ViewStateController> owner;
    };

    /** Clamps `range` into 0 .. the song's length (an edge outside pulls the other along), writes it
        to `zoomBounds` and animates the displayed range from where it stands to it. */
    void setLoopBounds (TimeRange range);

    /** The step-size cell at the range's start: for `follow` while playing (and not beat steps) the
        cell of the play position. Step size none, or a grid without points, gives 0 .. 0. */
    TimeRange getStepRange (TimeRange range, StepSize stepSize, bool follow);
    /** getStepRange of the loop at the current step size, without follow. */
    TimeRange getStepRange();

    /** The loop one step away: `kind` a StepKind; `direction` 0 backward (or the start edge), 1
        forward (or the end edge). The loop itself when the file is not ready or no step is
        possible. */
    TimeRange getSteppedLoop (int kind, int direction);
    /** True when getSteppedLoop gives a non-empty range other than the loop. */
    bool canStepLoop (int kind, int direction);
    /** Sets the loop to getSteppedLoop; when playing without looping, playback moves to its start. */
    void stepLoop (int kind, int direction);

    /** Sets the loop to the step-size cell, keeping `time` (0: none) at its relative place. */
    void fitLoopAround (bool follow, juce::RelativeTime time);

    /** One step size finer (up to beat); refits around `time` when `fit`. */
    void increaseStepSize (bool fit, juce::RelativeTime time);
    /** One step size coarser (down to part); refits around `time` when `fit`. */
    void decreaseStepSize (bool fit, juce::RelativeTime time);

    /** Zooms one step finer around `time`. */
    void zoomInAt (juce::RelativeTime time);
    /** Zooms one step coarser around `time`. */
    void zoomOutAt (juce::RelativeTime time);

    /** Moves both loop edges to the nearest points of that resolution's grid. */
    void snapLoopToGrid (Model::Grid::Resolution resolution);

    /** Moves the loop by `offset`, kept inside the song and on eighth points; `offset` becomes the
        offset actually used. */
    void shiftLoop (juce::RelativeTime& offset);

    /** Moves the loop to the cell at `time`: keeping its length on `grid` (null: the eighth grid),
        or as one cell of the step size `stepSize` (none: the current one). With `onlyIfOutside` a
        time inside the current cell changes nothing. */
    void moveLoopTo (juce::RelativeTime time, bool keepLength, bool onlyIfOutside, const Model::Grid* grid,
                     StepSize stepSize = StepSize::none);

    /** Writes the selection (none: no selection). */
    void setSelectedLoopBounds (velmora::Optional<TimeRange> range);
    /** Writes the selection (none: no selection). */
    void setSelectedLoopBounds (std::optional<TimeRange> range);

    /** Sets the start position to `position` and the selection to the zero-length range at it. */
    void markStopPosition (juce::RelativeTime position) override;

    /** Loops the bar at `time` at bar steps, remembering the loop and step size when the loop was
        longer; while one is remembered, goes back to them instead. */
    void toggleTemporaryLoop (juce::RelativeTime time);
    /** Goes back to the remembered loop and step size; nothing when none is remembered. */
    void endTemporaryLoop();

    /** Shows the zoom preview for `milliseconds`. */
    void showZoomBoundsPreview (int milliseconds);

    /** Goes back to the main-window content shown before the preferences (the main view when the
        content has not changed since start-up). */
    void restorePreviousMainWindowContent();

    /** The animation of the displayed range. */
    AnimatedRange& getAnimatedRange() noexcept { return animatedRange; }

    /** The remembered loop of the temporary loop (empty: none). */
    TimeRange getSavedLoop() const noexcept { return savedLoop; }

private:
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void fileOpened() override;
    void playPositionChanged (const juce::RelativeTime& position) override;
    void timerCallback() override;

    /** Pages the loop to where playback is heard now, when that is past its end (playing to the end). */
    void followPlayPosition();
    /** Playing with looping off: the engine plays on from the loop to the song's end. */
    bool isPlayingToTheEnd();
    void animateFrom (AnimatedRange::Range from);
    void restoreSavedLoop();

    Model::File& file() { return model.getFile(); }
    Model::ViewState& viewState() { return model.getFile().viewState; }
    TimeRange getLoop() { return viewState().zoomBounds.get(); }
    StepSize getStepSize() { return viewState().zoomStepSize.get(); }
    void setStepSize (StepSize stepSize) { viewState().zoomStepSize = stepSize; }
    bool isLoopASection();

    // Grid requests (see the .cpp).
    Model::Grid getStepGrid (StepSize stepSize, bool anchored);
    Model::Grid getEighthGrid();
    Model::Grid getShiftGrid();
    Model::Grid getEdgeGrid (bool endEdge);
    Model::Grid getSectionGrid();
    Model::Grid getBarGrid();
    /** The indices into `eighths` (the eighth grid with start and end points) of the first bar line
        and of the end of the last whole bar; nothing when the song has no bar lines. */
    std::optional<juce::Range<int>> getWholeBarIndices (const Model::Grid& eighths);

    StepSize savedStepSize = StepSize::none;
    TimeRange savedLoop;
    TimeRange temporaryLoop;
    AnimatedRange animatedRange;
    Model::ViewState::MainWindowContent previousMainWindowContent = Model::ViewState::MainWindowContent::mainView;
    int openUndoSteps = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ViewStateController)
};
} // namespace velmora::Lirado
