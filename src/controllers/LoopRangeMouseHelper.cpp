/*
 * Translates mouse events on a time strip into changes of the loop, which is stored in the view
 * state's zoomBounds. mouseDown takes a snapshot of the loop, opens the undo step and picks a drag
 * mode; mouseDrag and mouseUp act on that mode and measure against the snapshot rather than the
 * loop as it changes. Moves go through ViewStateController, while an edge drag writes zoomBounds
 * itself after snapping to a grid.
 */
#include "controllers/LoopRangeMouseHelper.h"

#include "controllers/ControllerEngine.h"
#include "controllers/ItemLookup.h"
#include "controllers/SectionController.h"
#include "controllers/ViewStateController.h"
#include "model/Model.h"

#include <optional>

namespace velmora::Lirado
{
namespace
{
using RT = juce::RelativeTime;
using TimeRange = juce::Range<RT>;
using StepSize = Model::ViewState::ZoomStepSize;
using Resolution = Model::Grid::Resolution;

/** Half the width of the zone around a loop edge that grabs the edge, in pixels. */
constexpr int edgeZone = 10;

// The zone is half-open: with edgeX at 100, x from 90 to 109 is near and 110 is not.
bool isNear (int x, int edgeX)
{
    return edgeX - edgeZone <= x && x < edgeX + edgeZone;
}

// The start belongs to the range and the end does not, so a time on the border of two adjoining
// ranges lies in only one of them.
bool contains (TimeRange range, RT time)
{
    return range.getStart() <= time && time < range.getEnd();
}
} // namespace

struct LoopRangeMouseHelper::Impl
{
    explicit Impl (ControllerHost& hostToUse) : app (hostToUse) {}

    Model::File& file() { return app.getModel().getFile(); }
    TimeRange getLoop() { return file().viewState.zoomBounds.get(); }
    StepSize getStepSize() { return file().viewState.zoomStepSize.get(); }
    bool isLooping() { return file().engineState.isLooping.get(); }
    bool isPlaying() { return file().engineState.isPlaying(); }

    bool isLoopASection()
    {
        auto* sections = app.getController<SectionController>();
        return sections != nullptr && sections->isLoopASection();
    }

    /** The step size a moved loop uses: sections only when the loop is one, else at most bars. */
    StepSize getDragStepSize()
    {
        const auto stepSize = getStepSize();

        if (stepSize == StepSize::part)
            return isLoopASection() ? StepSize::part : StepSize::bar;

        if (stepSize == StepSize::fourBar)
            return StepSize::bar;

        return stepSize;
    }

    // Beat steps use the finer eighth grid; the other step sizes use bars. Moves and edge drags
    // both rely on this.
    Resolution getDragResolution() { return getStepSize() == StepSize::beat ? Resolution::eighth : Resolution::bar; }

    const Model::Grid& getDragGrid()
    {
        return file().grids.getGrid (getDragResolution(), Model::Grid::TupletMode::straight, 0, 1);
    }

    /** Where a moved loop should start: the loop follows the mouse when the press was inside it. */
    RT getDragTime (const juce::MouseEvent& event, const TimeLinePositions& positions)
    {
        // The offset is applied to the loop as it was at the press, so repeated drags do not add
        // up: with a loop from 10 s to 20 s, a press at 12 s and the mouse at 15 s, the loop
        // should start at 13 s.
        const auto down = positions.getTimeAtPixel (event.getMouseDownX());
        const auto now = positions.getTimeAtPixel (event.x);

        if (contains (loopAtMouseDown, down))
            return loopAtMouseDown.getStart() + (now - down);

        return now;
    }

    void moveLoop (RT time, bool keepLength, bool onlyIfOutside, const Model::Grid& grid)
    {
        if (auto* viewState = app.getController<ViewStateController>())
            viewState->moveLoopTo (time, keepLength, onlyIfOutside, &grid, getDragStepSize());
    }

    ControllerHost& app;
    // Filled by mouseDown for modes 2 and 3 and kept for the whole drag, so the edge snaps to the
    // same points throughout.
    Model::Grid edgeGrid;
    int dragMode = 0;
    TimeRange loopAtMouseDown;
    // Set when a press starts mode 1 and read only in that mode; moveLoop gets its negation as
    // keepLength.
    bool sectionStep = false;
    std::optional<ViewStateController::UndoStep> gesture;
};

LoopRangeMouseHelper::LoopRangeMouseHelper (ControllerHost& host)
    : impl (std::make_unique<Impl> (host))
{
}

// Defined here because Impl is incomplete in the header and unique_ptr needs the whole type to
// delete it.
LoopRangeMouseHelper::~LoopRangeMouseHelper() = default;

int LoopRangeMouseHelper::getDragMode() const noexcept
{
    return impl->dragMode;
}

juce::MouseCursor LoopRangeMouseHelper::getCursorFor (int x, const TimeLinePositions& positions)
{
    return getCursorTypeFor (x, positions);
}

juce::MouseCursor::StandardCursorType LoopRangeMouseHelper::getCursorTypeFor (int x, const TimeLinePositions& positions)
{
    auto& d = *impl;

    if (d.isPlaying() && ! d.isLooping())
        return juce::MouseCursor::NormalCursor;

    const auto loop = d.getLoop();

    // The edges are tested before the inside, because their zones reach into the loop.
    if (isNear (x, positions.getRoundedXAtTime (loop.getStart())) || isNear (x, positions.getRoundedXAtTime (loop.getEnd())))
        return juce::MouseCursor::LeftRightResizeCursor;

    if (positions.getRoundedXRangeOfTimeRange (loop).contains (x))
        return juce::MouseCursor::DraggingHandCursor;

    return juce::MouseCursor::NormalCursor;
}

void LoopRangeMouseHelper::mouseDown (const juce::MouseEvent& event, const TimeLinePositions& positions)
{
    auto& d = *impl;
    d.dragMode = 0;
    d.loopAtMouseDown = d.getLoop();
    d.gesture.reset();

    // Opened before the early return below, since a click in mode 0 can still move the loop in
    // mouseUp.
    if (auto* viewState = d.app.getController<ViewStateController>())
        d.gesture.emplace (*viewState, "Drag loop");

    if ((! d.isLooping() && d.isPlaying()) || d.loopAtMouseDown.isEmpty())
        return;

    const auto x = event.x;
    const auto xs = positions.getRoundedXAtTime (d.loopAtMouseDown.getStart());
    const auto xe = positions.getRoundedXAtTime (d.loopAtMouseDown.getEnd());
    const auto nearEnd = isNear (x, xe);
    const auto nearStart = isNear (x, xs);

    Model::Grid::Key key;
    key.resolution = d.getDragResolution();
    key.includeEnd = 1;

    // On a short loop both zones can overlap, and the side of the start edge decides: with xs at
    // 100 and xe at 105, a press at 103 takes the end and a press at 100 takes the start.
    if (nearEnd && (! nearStart || x > xs))
    {
        d.dragMode = 3;
        key.anchor = 2;
        d.edgeGrid = d.file().grids.computeGrid (d.file(), key);
    }
    else if (nearStart)
    {
        d.dragMode = 2;
        key.anchor = 1;
        key.includeStart = 1;
        d.edgeGrid = d.file().grids.computeGrid (d.file(), key);
    }
    else
    {
        d.sectionStep = d.getStepSize() == StepSize::part && d.isLoopASection();
        d.dragMode = 1;
        const auto time = positions.getTimeAtPixel (x);

        // A press outside brings the loop to the mouse at once; a press inside waits for a drag or
        // a click. The snapshot keeps the old bounds, so after an outside press getDragTime goes
        // on returning the plain mouse time.
        if (! contains (d.loopAtMouseDown, time))
            d.moveLoop (time, ! d.sectionStep, false, d.getDragGrid());
    }
}

void LoopRangeMouseHelper::mouseDrag (const juce::MouseEvent& event, const TimeLinePositions& positions)
{
    auto& d = *impl;

    if (! event.mouseWasDraggedSinceMouseDown())
        return;

    const auto time = positions.getTimeAtPixel (event.x);
    auto& zoomBounds = d.file().viewState.zoomBounds;

    if (d.dragMode == 1 && ! d.getLoop().isEmpty())
    {
        d.moveLoop (d.getDragTime (event, positions), ! d.sectionStep, true, d.getDragGrid());
    }
    else if (d.dragMode == 3)
    {
        const auto point = d.edgeGrid.getNearestPoint (time).timestamp;

        // The point must lie strictly after the fixed start, so the loop cannot become empty; any
        // other point leaves the last bounds in place.
        if (point > d.loopAtMouseDown.getStart())
            zoomBounds = TimeRange (d.loopAtMouseDown.getStart(), point);
    }
    else if (d.dragMode == 2)
    {
        const auto point = d.edgeGrid.getNearestPoint (time).timestamp;

        if (point < d.loopAtMouseDown.getEnd())
            zoomBounds = TimeRange (point, d.loopAtMouseDown.getEnd());
    }
}

void LoopRangeMouseHelper::mouseUp (const juce::MouseEvent& event, const TimeLinePositions& positions)
{
    auto& d = *impl;
    const auto time = positions.getTimeAtPixel (event.x);
    const auto dragged = event.mouseWasDraggedSinceMouseDown();

    if (d.dragMode == 1 && d.isLooping() && ! d.loopAtMouseDown.isEmpty())
    {
        // A click outside the old loop needs nothing more here, as mouseDown has already moved the
        // loop.
        if (dragged)
            d.moveLoop (d.getDragTime (event, positions), ! d.sectionStep, true, d.getDragGrid());
        else if (contains (d.loopAtMouseDown, time))
            d.app.getControllerEngine().setPosition (time);
    }
    else if (d.dragMode == 0 && ! dragged && ! d.isLooping() && d.isPlaying())
    {
        // This click uses the bar grid whatever the step size is, and does not ask for the length
        // to be kept.
        d.moveLoop (d.getDragTime (event, positions), false, true,
                    d.file().grids.getGrid (Resolution::bar, Model::Grid::TupletMode::straight, 0, 1));
        d.app.getControllerEngine().setPosition (time);
    }

    // Comes last so that the moves above still fall within the undo step.
    d.dragMode = 0;
    d.gesture.reset();
}

void LoopRangeMouseHelper::mouseDoubleClick (const juce::MouseEvent& event, const TimeLinePositions& positions)
{
    auto& d = *impl;
    auto* sections = d.app.getController<SectionController>();
    const auto found = findItemAt (d.file().analysis.sections, positions.getTimeAtPixel (event.x));

    if (sections != nullptr && found.item != nullptr)
        sections->loopSectionAt (*found.item);
}
} // namespace velmora::Lirado
