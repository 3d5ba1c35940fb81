/*
 * Keeps the visible loop of the time line: steps, resizes, zooms and shifts it on musical grids,
 * and makes it follow playback. The operations work out a range from grid points and pass it to
 * `setLoopBounds`, which clamps it to the song and writes `zoomBounds`. `modelPropertyChanged`
 * then does what follows from a change, such as animating the preview, clearing the selection or
 * setting the engine's play range. Operations call each other, and the outermost `UndoStep` joins
 * them into one undo transaction. Playback that runs past the loop moves it through the same path,
 * but without undo recording.
 */
#include "controllers/ViewStateController.h"

#include "controllers/ControllerEngine.h"
#include "controllers/EngineStateController.h"
#include "controllers/SectionController.h"
#include "model/UndoRecording.h"

#include "musictheory/TimeSignature.h"

namespace velmora::Lirado
{
namespace
{
using RT = juce::RelativeTime;
using TimeRange = ViewStateController::TimeRange;
using StepSize = ViewStateController::StepSize;
using Resolution = Model::Grid::Resolution;

AnimatedRange::Range toSeconds (TimeRange range)
{
    return { range.getStart().inSeconds(), range.getEnd().inSeconds() };
}

// An end below the start gives an empty range at the start, so 4.0 to 3.9 becomes 4.0 to 4.0.
TimeRange toTimes (AnimatedRange::Range range)
{
    return { RT (range.getStart()), RT (juce::jmax (range.getStart(), range.getEnd())) };
}

/** A range from `start` to `end`, the end never below the start. */
TimeRange makeRange (RT start, RT end)
{
    return { start, end < start ? start : end };
}

bool sameRange (TimeRange a, TimeRange b)
{
    return a.getStart() == b.getStart() && a.getEnd() == b.getEnd();
}

// The index is clamped to the grid, so -1 gives the first point. The grid must hold at least one
// point, which callers check first, since an empty one leaves nothing to clamp to.
RT pointTime (const Model::Grid& grid, int index)
{
    const auto& points = grid.getPoints();
    return points[(size_t) juce::jlimit (0, (int) points.size() - 1, index)].timestamp;
}

// The count is signed so that `n - 1` and `n - 2` go below zero on very short grids, where the
// callers' clamping catches them, instead of wrapping round.
int numPoints (const Model::Grid& grid)
{
    return (int) grid.getPoints().size();
}
} // namespace

//==============================================================================
ViewStateController::UndoStep::UndoStep (ViewStateController& controller, const juce::String& name)
    : owner (&controller)
{
    // Only a step that finds the counter at zero begins a transaction; those opened while it lives
    // raise the count and join it. `fitLoopAround` reached from `zoomInAt` thus becomes part of
    // "Zoom in".
    if (controller.openUndoSteps++ == 0)
        controller.app.beginUndoTransaction (name);
}

ViewStateController::UndoStep::~UndoStep()
{
    // A step held by a view may outlive the controller at shutdown.
    if (auto* controller = owner.get())
        --controller->openUndoSteps;
}

//==============================================================================
ViewStateController::ViewStateController (ControllerHost& host)
    : ControllerBase (host)
{
    auto& view = viewState();
    // Each property listened to here has its own branch in `modelPropertyChanged`, so a new one
    // needs both.
    listenTo (view.zoomBounds, view.zoomStepSize, view.selectedLoopBounds, view.isMainMenuShowing,
              view.isProjectSidebarShowing, view.mainWindowContent, view.helpMode);
    listenTo (model.getSettings().colourTheme);

    file().addListener (this);
    file().engineState.addListener (this);

    // The moving range goes out through `zoomBoundsPreview`, while `zoomBounds` already holds the
    // final loop. The callback captures `this`, which is why the destructor clears it.
    animatedRange.onChange = [this] (AnimatedRange::Range range) { viewState().zoomBoundsPreview = toTimes (range); };

    app.applyColourTheme();
}

ViewStateController::~ViewStateController()
{
    file().removeListener (this);
    file().engineState.removeListener (this);
    animatedRange.onChange = nullptr;
    stopTimer();
}

//==============================================================================
void ViewStateController::setLoopBounds (TimeRange range)
{
    const UndoStep step (*this, "Set loop");
    const auto length = file().length.get();
    auto start = range.getStart();
    auto end = range.getEnd();

    // The start is clamped first because it is the lower limit for the end. In a song of 10 s, 8
    // to 12 becomes 8 to 10, and 11 to 13 becomes an empty range at 10.
    start = juce::jlimit (RT(), length, start);
    end = juce::jlimit (start, length, end);
    const TimeRange clamped (start, end);

    viewState().zoomBounds = clamped;
    // Starting from what the preview shows lets a loop that changes in mid-animation carry on from
    // there without a jump.
    animateFrom (toSeconds (viewState().zoomBoundsPreview.get()));
}

void ViewStateController::animateFrom (AnimatedRange::Range from)
{
    animatedRange.animate (from, toSeconds (getLoop()));
}

//==============================================================================
Model::Grid ViewStateController::getStepGrid (StepSize stepSize, bool anchored)
{
    Model::Grid::Key key;
    key.resolution = Model::Grid::getResolutionForZoomStepSize (stepSize);
    key.anchor = anchored ? 1 : 0;
    key.includeStart = stepSize == StepSize::beat ? 1 : 0;
    key.includeEnd = 1;

    // The anchor takes effect only for bars and four-bars, whose grid is computed for the whole
    // key; `getGrid` takes no anchor.
    if (key.anchor != 0 && (key.resolution == Resolution::bar || key.resolution == Resolution::fourBar))
        return file().grids.computeGrid (file(), key);

    return file().grids.getGrid (key.resolution, key.tupletMode, key.includeStart, key.includeEnd);
}

// Moving a loop counts its edges as indices into this grid. Indices from `getWholeBarIndices` can
// be compared with them only when that method was given the same grid.
Model::Grid ViewStateController::getEighthGrid()
{
    return file().grids.getGrid (Resolution::eighth, Model::Grid::TupletMode::straight, 1, 1);
}

Model::Grid ViewStateController::getShiftGrid()
{
    return file().grids.getGrid (Resolution::eighth, Model::Grid::TupletMode::straight, getStepSize() == StepSize::beat ? 1 : 0, 1);
}

// The points one loop edge can step to when `getSteppedLoop` shrinks or grows the loop. The two
// edges use different anchors, which again matter only for bars and four-bars.
Model::Grid ViewStateController::getEdgeGrid (bool endEdge)
{
    Model::Grid::Key key;
    key.resolution = Model::Grid::getResolutionForZoomStepSize (getStepSize());
    key.anchor = endEdge ? 2 : 1;
    key.includeStart = 1;
    key.includeEnd = 1;

    if (key.resolution == Resolution::bar || key.resolution == Resolution::fourBar)
        return file().grids.computeGrid (file(), key);

    return file().grids.getGrid (key.resolution, key.tupletMode, key.includeStart, key.includeEnd);
}

Model::Grid ViewStateController::getSectionGrid()
{
    return file().grids.getGrid (Resolution::part, Model::Grid::TupletMode::straight, 0, 1);
}

Model::Grid ViewStateController::getBarGrid()
{
    return file().grids.getGrid (Resolution::bar, Model::Grid::TupletMode::straight, 0, 1);
}

// Gives the whole bars as indices into `eighths`, from the first downbeat to the end of the last
// full bar. With 101 points, 8 eighths in a bar and the last downbeat at index 92, 8 eighths
// remain, so the end becomes 100; with that downbeat at 96 only 4 remain and the end stays 96.
// Without bar lines, eighths or any whole bar there is no result.
std::optional<juce::Range<int>> ViewStateController::getWholeBarIndices (const Model::Grid& eighths)
{
    const auto& bars = file().grids.getGrid (Resolution::bar, Model::Grid::TupletMode::straight, 0, 0).getPoints();
    const auto n = numPoints (eighths);

    if (bars.empty() || n == 0)
        return std::nullopt;

    const auto first = eighths.getIndexOfNearestPoint (bars.front().timestamp);
    auto last = eighths.getIndexOfNearestPoint (bars.back().timestamp);

    // Without a beat on the bar line at the song's very end, the last downbeat starts the last bar:
    // that bar is whole when the song holds all its eighths.
    const auto eighthsPerBar = MusicTheory::getNumEighthNotesInBar (file().analysis.timeSignature.get());

    if (eighthsPerBar > 0 && n - 1 - last >= eighthsPerBar)
        last += eighthsPerBar;

    if (last <= first)
        return std::nullopt;

    return juce::Range<int> (first, last);
}

bool ViewStateController::isLoopASection()
{
    auto* sections = app.getController<SectionController>();
    return sections != nullptr && sections->isLoopASection();
}

//==============================================================================
TimeRange ViewStateController::getStepRange (TimeRange range, StepSize stepSize, bool follow)
{
    if (stepSize == StepSize::none)
        return {};

    const auto grid = getStepGrid (stepSize, true);
    const auto n = numPoints (grid);

    if (n == 0)
        return {};

    int b = 0;
    auto& engine = file().engineState;

    // The added millisecond puts a position on a grid point, or a rounding error short of it, into
    // the cell that begins there. Beat steps do not follow playback even when asked to, and take
    // the point nearest to the range's start.
    if (follow && engine.isPlaying() && stepSize != StepSize::beat)
        b = grid.getIndexOfPointBefore (engine.getPlayPosition() + RT (0.001));
    else if (stepSize == StepSize::part)
        b = grid.getIndexOfPointBefore (range.getStart() + RT (0.001));
    else
        b = grid.getIndexOfNearestPoint (range.getStart());

    // The last point can only end a cell, so the index stops one before it: with 5 points and `b`
    // at 4, the cell runs from point 3 to point 4. A single point gives an empty range.
    const auto first = juce::jmax (0, juce::jmin (b, n - 2));
    return makeRange (pointTime (grid, first), pointTime (grid, juce::jmin (first + 1, n - 1)));
}

TimeRange ViewStateController::getStepRange()
{
    return getStepRange (getLoop(), getStepSize(), false);
}

TimeRange ViewStateController::getSteppedLoop (int kind, int direction)
{
    const auto loop = getLoop();

    if (! file().isReady())
        return loop;

    const auto stepSize = getStepSize();
    const bool forward = direction != 0;

    if (kind == moveLoop)
    {
        const auto grid = getEighthGrid();
        const auto n = numPoints (grid);

        if (n == 0)
            return loop;

        const auto s = grid.getIndexOfNearestPoint (loop.getStart());
        const auto e = grid.getIndexOfNearestPoint (loop.getEnd());

        if (e < s)
            return loop;

        // The wanted distance in eighths. What of it fits before a limit is worked out as `room`
        // below.
        int g = 0;

        switch (stepSize)
        {
            case StepSize::part:
            {
                const auto sections = getSectionGrid();

                if (numPoints (sections) == 0)
                    return loop;

                // The small offset settles the case of a loop that starts on a section boundary:
                // going forward that boundary counts as passed, so the next one is the target, and
                // going back it does not, so the one before it is.
                const auto before = sections.getIndexOfPointBefore (loop.getStart() + RT (forward ? 0.0001 : -0.0001));
                const auto boundary = pointTime (sections, forward ? before + 1 : before);
                g = std::abs (grid.getIndexOfNearestPoint (boundary) - s);
                break;
            }
            case StepSize::fourBar:
                g = 4 * MusicTheory::getNumEighthNotesInBar (file().analysis.timeSignature.get());
                break;
            case StepSize::bar:
                g = MusicTheory::getNumEighthNotesInBar (file().analysis.timeSignature.get());
                break;
            case StepSize::beat:
                g = 1;
                break;
            case StepSize::none:
                break;
        }

        // A loop stepped by bars stops at the first bar line and at the end of the last whole bar, so
        // that the lead-in and a tail after the last bar never take a part of a step (which would
        // leave the bar lines); a loop already out there goes on to the song's ends.
        int lowest = 0;
        int highest = n - 1;

        if (stepSize == StepSize::bar || stepSize == StepSize::fourBar)
        {
            if (const auto bars = getWholeBarIndices (grid))
            {
                if (s >= bars->getStart())
                    lowest = bars->getStart();

                if (e <= bars->getEnd())
                    highest = bars->getEnd();
            }
        }

        int newStart = s;
        int newEnd = e;

        if (! forward)
        {
            // A loop already beyond the limit gets a negative distance here, which becomes 0. With
            // 8 eighths in a bar, a loop from 24 to 32 moves back to 16 to 24, while one that
            // starts at `lowest` stays.
            const auto room = juce::jlimit (0, g, s - lowest);
            newStart = s - room;
            newEnd = e - (stepSize == StepSize::part ? g : room);
        }
        else
        {
            const auto room = juce::jlimit (0, g, highest - e);
            newEnd = e + room;
            // A section step moves the trailing edge by the full `g`, and only the leading edge
            // stops at the limit. With points up to 100 and `g` at 16, a loop from 80 to 100
            // becomes 96 to 100.
            newStart = s + (stepSize == StepSize::part ? g : room);
        }

        // A section step from before the first section boundary can point outside the grid: the
        // loop stays where it is then.
        if (newStart < 0 || newEnd < 0 || newStart > n - 1 || newEnd > n - 1)
            return loop;

        auto result = makeRange (pointTime (grid, newStart), pointTime (grid, newEnd));

        // A section step at the song's end would squeeze the loop to nothing.
        if (result.isEmpty())
            return loop;

        // Sections can differ in length, so a loop that was a section takes the bounds of the
        // section at its new place instead of its old length.
        if (stepSize == StepSize::part && isLoopASection())
            result = getStepRange (result, StepSize::part, false);

        return result;
    }

    if (kind == shrinkLoop || kind == growLoop)
    {
        const bool endEdge = forward;
        const auto grid = getEdgeGrid (endEdge);
        const auto n = numPoints (grid);

        if (n == 0)
            return loop;

        auto index = grid.getIndexOfNearestPoint (endEdge ? loop.getEnd() : loop.getStart());
        const bool shrink = kind == shrinkLoop;
        // Shrinking moves an edge inwards and growing moves it outwards: the end goes down one
        // point to shrink and up one to grow, and the start does the reverse.
        index += (endEdge == shrink) ? -1 : 1;
        index = juce::jlimit (0, n - 1, index);
        const auto time = pointTime (grid, index);

        auto start = loop.getStart();
        auto end = loop.getEnd();

        if (endEdge)
        {
            end = time;
            start = juce::jmin (start, end);
        }
        else
        {
            start = time;
            end = juce::jmax (start, end);
        }

        // An edge stepped onto or past the other one leaves the loop as it was.
        if (start >= end)
            return loop;

        return { start, end };
    }

    return loop;
}

// A step that is not possible comes back as the unchanged loop, so an exact comparison is enough
// to tell.
bool ViewStateController::canStepLoop (int kind, int direction)
{
    const auto stepped = getSteppedLoop (kind, direction);
    return ! stepped.isEmpty() && ! sameRange (stepped, getLoop());
}

void ViewStateController::stepLoop (int kind, int direction)
{
    const UndoStep step (*this, "Step loop");
    setLoopBounds (getSteppedLoop (kind, direction));

    auto& engine = file().engineState;

    // Playback that is not looping is sent to the loop's new start, so the loop has to be read
    // after `setLoopBounds`.
    if (! engine.isLooping.get() && engine.isPlaying())
        app.getControllerEngine().setPosition (getLoop().getStart());
}

void ViewStateController::fitLoopAround (bool follow, RT time)
{
    const UndoStep step (*this, "Fit loop");
    const auto loop = getLoop();
    auto cell = getStepRange (loop, getStepSize(), follow);

    // A time of zero stands for "no time given". The cell then stays on its grid points, as it
    // does for sections.
    if (getStepSize() != StepSize::part && time != RT())
    {
        // A loop without length has no relative place: the time goes to the cell's start.
        const auto length = loop.getLength().inSeconds();
        // Keeps `time` at the same relative place in the new loop. With a loop from 8 to 16 s and
        // a time of 10 s the place is 0.25; a cell from 8 to 12 s would have that place at 9 s, so
        // it shifts by 1 s to 9 to 13 s.
        const auto place = length > 0.0 ? juce::jlimit (0.0, 1.0, (time - loop.getStart()).inSeconds() / length) : 0.0;
        const auto shift = time - (cell.getStart() + RT (cell.getLength().inSeconds() * place));
        cell = cell.movedToStartAt (cell.getStart() + shift);
    }

    setLoopBounds (cell);
}

void ViewStateController::increaseStepSize (bool fit, RT time)
{
    const UndoStep step (*this, "Increase step size");

    if ((int) getStepSize() >= (int) StepSize::beat)
        return;

    // Adds one to the enum's value, so the order of `StepSize` is part of the logic here and in
    // `decreaseStepSize`.
    setStepSize ((StepSize) ((int) getStepSize() + 1));

    if (fit)
        fitLoopAround (model.getSettings().followPlayCursorOnStepSizeChange.get(), time);
}

void ViewStateController::decreaseStepSize (bool fit, RT time)
{
    const UndoStep step (*this, "Decrease step size");

    if ((int) getStepSize() < 2)
        return;

    setStepSize ((StepSize) ((int) getStepSize() - 1));

    if (fit)
        fitLoopAround (model.getSettings().followPlayCursorOnStepSizeChange.get(), time);
}

void ViewStateController::zoomInAt (RT time)
{
    const UndoStep step (*this, "Zoom in");

    if (getStepSize() != StepSize::fourBar)
    {
        increaseStepSize (true, time);

        // Fitting around a time can shift the loop off the bar lines, so it is snapped back. A
        // beat loop is left alone, as snapping to bars would undo its finer position.
        if (getStepSize() != StepSize::beat)
            snapLoopToGrid (Resolution::bar);

        return;
    }

    const auto bars = getBarGrid();

    if (numPoints (bars) > 0)
    {
        // From four bars, the loop first moves to the bar line before `time`, so that the finer
        // cell is looked up from that bar and not from the old loop's start.
        const auto start = bars.getPointBefore (time).timestamp;
        setLoopBounds (getLoop().movedToStartAt (start));
    }

    // Passing no time keeps `fitLoopAround` from shifting the cell again.
    increaseStepSize (true, RT());
}

void ViewStateController::zoomOutAt (RT time)
{
    const UndoStep step (*this, "Zoom out");
    decreaseStepSize (true, time);

    if (getStepSize() != StepSize::beat)
        snapLoopToGrid (Resolution::bar);
}

void ViewStateController::snapLoopToGrid (Resolution resolution)
{
    const UndoStep step (*this, "Snap loop");
    const auto& grid = file().grids.getGrid (resolution, Model::Grid::TupletMode::straight, 0, 1);

    if (grid.getPoints().empty())
        return;

    setLoopBounds (grid.getTimeRange (grid.getNearestIndexRange (getLoop())));
}

// `offset` goes both ways: the caller gets back the part of it that keeps the loop inside the
// song, before snapping. In a song of 100 s, a loop from 90 to 96 s and an offset of 10 s give 4
// s; a loop from 2 to 8 s and -5 s give -2 s.
void ViewStateController::shiftLoop (RT& offset)
{
    const UndoStep step (*this, "Shift loop");
    const auto loop = getLoop();

    offset = juce::jmin (offset, file().length.get() - loop.getEnd());
    offset = juce::jmax (offset, RT() - loop.getStart());

    const auto grid = getShiftGrid();

    if (grid.getPoints().empty())
        return;

    // Each edge snaps to its own nearest point, so the loop's length can change slightly when its
    // edges were off the grid.
    const auto start = grid.getNearestPoint (loop.getStart() + offset).timestamp;
    const auto end = grid.getNearestPoint (loop.getEnd() + offset).timestamp;
    setLoopBounds (makeRange (start, end));
}

// Without `keepLength` the loop becomes the step cell at `time`. With it, the loop keeps its
// length in eighths and only its start is chosen, on `grid` if one is given. A `stepSize` of
// `none` means the current one.
void ViewStateController::moveLoopTo (RT time, bool keepLength, bool onlyIfOutside, const Model::Grid* grid, StepSize stepSize)
{
    const UndoStep step (*this, "Move loop");

    if (stepSize == StepSize::none)
        stepSize = getStepSize();

    const auto loop = getLoop();

    if (! keepLength)
    {
        const auto cells = getStepGrid (stepSize, false);
        const auto n = numPoints (cells);

        if (n == 0)
            return;

        // Stops at the last point but one, so that a time after the last cell still selects that
        // cell.
        const auto h = juce::jmax (0, juce::jmin (cells.getIndexOfPointBefore (time), n - 2));
        setLoopBounds (makeRange (pointTime (cells, h), pointTime (cells, juce::jmin (h + 1, n - 1))));
        return;
    }

    const auto cell = getStepRange (loop, stepSize, false);

    // The cell's end is exclusive: a time exactly on it already counts as outside and moves the
    // loop on.
    if (onlyIfOutside && cell.getStart() <= time && time < cell.getEnd())
        return;

    const auto eighths = getEighthGrid();
    const auto& reference = grid != nullptr ? *grid : eighths;
    const auto n = numPoints (eighths);

    if (n == 0 || reference.getPoints().empty())
        return;

    int f = 0;

    if (stepSize == StepSize::part)
    {
        const auto sections = getSectionGrid();
        f = reference.getIndexOfNearestPoint (sections.getPointBefore (time).timestamp);
    }
    else
    {
        const auto r = reference.getNearestIndexRange (cell);

        // With `onlyIfOutside` the new start is aligned to the present cell's start and length, so
        // the loop turns in pages rather than starting right at `time`. The length is at least 1,
        // so a cell that falls on a single point still gives a page.
        if (onlyIfOutside)
            f = reference.getIndexOfAlignedPointBefore (time, r.getStart(), juce::jmax (r.getLength(), 1));
        else
            f = reference.getIndexOfPointBefore (time);
    }

    // Until here `f` counts points of `reference`. From here on it counts eighths, as `first`,
    // `last` and `l` do.
    if (grid != nullptr)
        f = eighths.getIndexOfNearestPoint (pointTime (reference, f));

    auto first = 0;
    auto last = n - 1;
    const auto l = juce::jmax (eighths.getNearestIndexRange (loop).getLength(), 1);

    // A loop moved by bars keeps to the whole bars: pushed against either end of the song it stops at
    // the first bar line or at the end of the last whole bar, never in the lead-in or the tail.
    if (stepSize == StepSize::bar || stepSize == StepSize::fourBar)
        if (const auto bars = getWholeBarIndices (eighths); bars && l <= bars->getLength())
        {
            first = bars->getStart();
            last = bars->getEnd();
        }

    // A loop that would overrun is pushed back to end at the limit: with `last` at 100, a length
    // of 16 and a start of 90, it starts at 84.
    if (f + l > last)
        f = juce::jmax (last - l, 0);

    f = juce::jmax (f, first);

    // A loop still too long after the clamping is not moved at all, rather than being cut short.
    if (f + l <= last)
        setLoopBounds (makeRange (pointTime (eighths, f), pointTime (eighths, f + l)));
}

void ViewStateController::setSelectedLoopBounds (velmora::Optional<TimeRange> range)
{
    const UndoStep step (*this, "Select loop");
    viewState().selectedLoopBounds = range;
}

void ViewStateController::setSelectedLoopBounds (std::optional<TimeRange> range)
{
    setSelectedLoopBounds (range.has_value() ? velmora::Optional<TimeRange> (*range) : velmora::Optional<TimeRange>());
}

// The empty selection at `position` gives the engine's start position in `modelPropertyChanged`,
// while the play range falls back to the loop because the selection has no length. No undo step is
// opened here.
void ViewStateController::markStopPosition (RT position)
{
    file().engineState.startPosition = position;
    viewState().selectedLoopBounds = velmora::Optional<TimeRange> (TimeRange (position, position));
}

//==============================================================================
void ViewStateController::toggleTemporaryLoop (RT time)
{
    const UndoStep step (*this, "Temporary loop");

    // A filled `savedLoop` is the sign that a temporary loop is on, so the second call goes back
    // to it.
    if (! savedLoop.isEmpty())
    {
        restoreSavedLoop();
        return;
    }

    savedStepSize = getStepSize();
    const auto previousLoop = getLoop();

    setStepSize (StepSize::bar);
    fitLoopAround (false, RT());
    moveLoopTo (time, false, false, nullptr);
    temporaryLoop = getLoop();

    // Set last, because the loop changes above run the `zoomBounds` branch, which can clear
    // `savedLoop`. A previous loop no longer than the temporary bar is not kept, so there is
    // nothing to toggle back to.
    if (previousLoop.getLength() > temporaryLoop.getLength())
        savedLoop = previousLoop;
}

void ViewStateController::endTemporaryLoop()
{
    const UndoStep step (*this, "End temporary loop");

    if (! savedLoop.isEmpty())
        restoreSavedLoop();
}

void ViewStateController::restoreSavedLoop()
{
    // Copied first, because restoring a loop longer than the temporary one makes the `zoomBounds`
    // branch clear `savedLoop`.
    const auto loop = savedLoop;
    setStepSize (savedStepSize);
    setLoopBounds (loop);
    savedLoop = {};
}

void ViewStateController::showZoomBoundsPreview (int milliseconds)
{
    // Restarting the timer lets a repeated call extend the display, and `timerCallback` stops it
    // after one shot. The interval is kept at 1 ms or more.
    stopTimer();
    viewState().isZoomBoundsPreviewShowing = true;
    startTimer (juce::jmax (1, milliseconds));
}

void ViewStateController::restorePreviousMainWindowContent()
{
    viewState().mainWindowContent = previousMainWindowContent;
}

//==============================================================================
void ViewStateController::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    auto& view = viewState();
    auto& engine = file().engineState;

    if (property == view.zoomBounds)
    {
        // A document being opened shows its loop at once: there is nothing to animate from.
        if (file().isReady())
        {
            // `zoomBounds` already holds the new loop, so the animation can start from the range
            // last shown.
            animateFrom (animatedRange.getCurrent());
        }
        else
        {
            animatedRange.animate (toSeconds (getLoop()), toSeconds (getLoop()));
            view.zoomBoundsPreview = getLoop();
        }

        // Once the loop is made clearly longer than the temporary one, there is no way back to the
        // saved loop. With a temporary loop of 2 s, 2.05 s keeps `savedLoop` and 4 s drops it; the
        // margin absorbs small differences from snapping.
        if (getLoop().getLength() > temporaryLoop.getLength() + RT (0.1))
            savedLoop = {};

        // Each loop change drops the selection, so that the `selectedLoopBounds` branch falls back
        // to the loop itself.
        view.selectedLoopBounds = velmora::Optional<TimeRange>();
    }
    else if (property == view.zoomStepSize)
    {
        showZoomBoundsPreview (500);
    }
    else if (property == view.selectedLoopBounds)
    {
        if (auto* engineState = app.getController<EngineStateController>())
        {
            const auto selection = view.selectedLoopBounds.get();

            // An empty selection is no range to play, so the whole loop is used, but its start
            // still counts as the start position below.
            if (engine.isLooping.get())
                engineState->setPlayRange (selection.hasValue() && ! selection->isEmpty() ? *selection : getLoop(), false);

            engineState->setStartPosition (selection.hasValue() ? selection->getStart() : getLoop().getStart(), false);
        }
    }
    else if (property == view.isMainMenuShowing)
    {
        if (view.isMainMenuShowing.get())
            app.showMainMenu();
    }
    else if (property == view.isProjectSidebarShowing)
    {
        // The page flag stays as it is: a reopened sidebar shows the page last chosen.
        if (view.isProjectSidebarShowing.get())
            app.showProjectSidebar();
    }
    else if (property == view.mainWindowContent)
    {
        const auto content = view.mainWindowContent.get();

        // The preferences are not remembered, so `restorePreviousMainWindowContent` leads back to
        // what was shown before them.
        if (content != Model::ViewState::MainWindowContent::preferencesView)
            previousMainWindowContent = content;

        if (content == Model::ViewState::MainWindowContent::mainView && ! file().isReady())
            app.setLoopViewContent (Model::ViewState::LoopViewContent::none);

        view.helpMode = Model::ViewState::HelpMode::none;
    }
    else if (property == view.helpMode)
    {
        if (view.helpMode.get() == Model::ViewState::HelpMode::overlay)
            engine.setPlaying (false);
    }
    else if (property == model.getSettings().colourTheme)
    {
        app.applyColourTheme();
    }
}

void ViewStateController::timerCallback()
{
    stopTimer();
    viewState().isZoomBoundsPreviewShowing = false;
}

void ViewStateController::fileOpened()
{
    if (viewState().isProjectSidebarShowing.get())
        app.showProjectSidebar();
}

bool ViewStateController::isPlayingToTheEnd()
{
    auto& engine = file().engineState;
    return engine.isPlaying() && ! engine.isLooping.get();
}

void ViewStateController::playPositionChanged (const RT& position)
{
    const auto loop = getLoop();

    // Only playback that runs on past the loop takes the loop along. A looping engine plays the loop
    // and nothing else: a position outside it was heard before the loop moved (the device reports
    // what it plays a latency late), and following it would show a loop the engine does not play.
    if (! isPlayingToTheEnd() || (position >= loop.getStart() && position <= loop.getEnd()))
        return;

    // The call may run after the controller is gone, so it holds a weak reference. The reported
    // position is not passed along: `followPlayPosition` reads a fresh one, and when several calls
    // are queued, the later ones find the loop already moved and return.
    juce::WeakReference<ViewStateController> weak (this);
    juce::MessageManager::callAsync ([weak]
    {
        if (auto* controller = weak.get())
            controller->followPlayPosition();
    });
}

void ViewStateController::followPlayPosition()
{
    // Looping may have been switched on since the position was reported.
    if (! isPlayingToTheEnd())
        return;

    // A report can be older than the last move of playback (a late one, heard before playback was sent
    // into this loop): where the engine's clock says playback is heard now decides, and the engine
    // counts nothing rendered before a move as heard from where playback went. Playing on, playback
    // leaves the loop past its end; before its start it has not reached it yet (a count-in).
    const auto time = file().engineState.getPlayPositionAt (juce::Time::getMillisecondCounterHiRes());

    if (time <= getLoop().getEnd())
        return;

    // A page turn of the playback is no edit: nothing of it enters the undo history, and the
    // operations it uses open no step of their own.
    const velmora::ScopedUndoRecording notRecorded (app.getUndoManager(), false);
    // With the counter above zero, the `UndoStep`s in `moveLoopTo` and `setLoopBounds` begin no
    // transaction. The old count returns at the end of the scope.
    const juce::ScopedValueSetter<int> noNewStep (openUndoSteps, openUndoSteps + 1);
    auto& view = viewState();
    // Raised only around the move, so whatever reacts during it can tell a page turn from a move
    // by the user.
    view.isAutoScrollingInPlayToEndMode = true;
    // A loop that is a section takes on the next section whole, whatever its length: with sections
    // from 0 to 16 s and 16 to 40 s, a time of 17 s gives 16 to 40 s. Other loops keep their
    // length.
    const auto keepLength = ! (getStepSize() == StepSize::part && isLoopASection());
    moveLoopTo (time, keepLength, true, nullptr);
    view.isAutoScrollingInPlayToEndMode = false;
}
} // namespace velmora::Lirado
