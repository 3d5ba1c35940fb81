/*
 * Turns a note's times and pitch into a rectangle and, for a ghost, turns pointer movement into a
 * new rectangle. Drags work on pixel bounds alone and leave the model unwritten; whoever owns the
 * ghost reads the result from its bounds. An edit begins with startEdit() or with the first
 * applyDrag(), which fixes the mode and the starting bounds, and later drags are computed from
 * those bounds, so rounding does not add up. The click area follows the note's parent and
 * visibility, but its bounds are set by the code that lays out the notes.
 */
#include "NoteComponent.h"

#include "musictheory/FrequencyRatio.h"
#include "musictheory/PitchConversion.h"

#include <cmath>

namespace velmora::Lirado::Features::PianoRoll
{
namespace
{
/** Half a semitone, the distance from a pitch to the edges of its band. */
const auto halfSemitone = MusicTheory::FrequencyRatio::fromCents (50.0);
} // namespace

NoteComponent::ClickAreaExtender::ClickAreaExtender (NoteComponent& noteToUse) : note (noteToUse)
{
    setName ("clickArea");
}

// The note limits the pointer position to its own bounds, so a pointer just left of the note, over
// the click area, gets the cursor of the left end.
juce::MouseCursor NoteComponent::ClickAreaExtender::getMouseCursor()
{
    return note.getMouseCursor();
}

//==============================================================================
NoteComponent::NoteComponent (Model::Note* noteToUse, const TimePositionManager& timeAxisToUse, const FrequencyPositionManager& pitchAxisToUse,
                              const velmora::ModelProperty<bool>& isInNoteEditModeToUse)
    : note (noteToUse), timeAxis (timeAxisToUse), pitchAxis (pitchAxisToUse), isInNoteEditMode (isInNoteEditModeToUse), clickArea (*this)
{
    setName ("note");
    // The painted image is cached, so a change that affects only the look, such as a new edit
    // mode, needs an explicit repaint().
    setBufferedToImage (true);
    setOpaque (false);
}

NoteComponent::~NoteComponent()
{
    // Takes the click area out of the parent while the note's members still exist, because its
    // cursor callback reads them.
    if (auto* parent = clickArea.getParentComponent())
        parent->removeChildComponent (&clickArea);
}

// A mode set here is kept by applyDrag(), which chooses one only while there is none. Drawing has
// to start this way, as no zone leads to drawNote.
void NoteComponent::startEdit (int mode, juce::Rectangle<int> startBounds)
{
    editMode = mode;
    editStartBounds = startBounds;
    repaint();
}

void NoteComponent::resetEdit()
{
    editMode = noEdit;
    editStartBounds = {};
    repaint();
}

juce::Range<int> NoteComponent::getRowOfPitch (const FrequencyPositionManager& pitchAxis, const MusicTheory::Pitch& pitch)
{
    // The band is a ratio, not a fixed width in hertz: around 440 Hz it runs from about 427.5 to
    // 452.9 Hz. Pitches a semitone apart therefore share an edge.
    const auto frequency = pitch.getFrequency (pitchAxis.getTuningFrequency());
    return pitchAxis.getRoundedYRangeOfFrequencyRange ({ frequency / halfSemitone, frequency * halfSemitone });
}

juce::Rectangle<int> NoteComponent::computeBounds (const TimePositionManager& timeAxis, const FrequencyPositionManager& pitchAxis,
                                                   juce::RelativeTime start, juce::RelativeTime length, const MusicTheory::Pitch& pitch)
{
    // A negative length counts as zero, so the end never lies before the start.
    const auto end = juce::jmax (start + length, start);
    const auto xs = timeAxis.getRoundedXRangeOfTimeRange ({ start, end });
    const auto ys = getRowOfPitch (pitchAxis, pitch);
    // The extra pixel of width keeps a note of no length visible: x from 100 to 140 gives 41
    // pixels, from 100 to 100 gives one. The height has no such pixel.
    return { xs.getStart(), ys.getStart(), xs.getEnd() - xs.getStart() + 1, ys.getEnd() - ys.getStart() };
}

juce::Rectangle<int> NoteComponent::computeBounds() const
{
    // A detached note, or the ghost of a note being drawn, has no times to compute from and keeps
    // the bounds it has.
    if (note == nullptr)
        return getBounds();

    return computeBounds (timeAxis, pitchAxis, note->timestamp.get(), note->length.get(), note->pitch.get());
}

int NoteComponent::getEditZone (juce::Point<int> p) const
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (w <= 0 || h <= 0)
        return outside;

    // A point beyond an edge, as from the click area, counts as the nearest point inside.
    p = { juce::jlimit (0, w - 1, p.x), juce::jlimit (0, h - 1, p.y) };
    // A width of 90 gives a right end from x 66 and a left end up to x 5; a width of 30 gives a
    // right end from x 20. Below 3 pixels the third is 0 and the whole note is body, so it can
    // still be moved.
    const auto third = w / 3;

    if (p.x >= w - juce::jmin (third, 24))
        return rightEnd;

    if (p.x < juce::jmin (third, 6))
        return leftEnd;

    return body;
}

juce::Rectangle<int> NoteComponent::getClickAreaBounds (juce::Rectangle<int> noteBounds)
{
    // Whole-number halving: a width of 10 grows by 7 on each side to 24, a height of 9 also by 7
    // to 23. A size of 22 or more grows by one pixel on each side.
    const auto gx = juce::jmax (24 - noteBounds.getWidth(), 3) / 2;
    const auto gy = juce::jmax (24 - noteBounds.getHeight(), 3) / 2;
    return { noteBounds.getX() - gx, noteBounds.getY() - gy, juce::jmax (0, noteBounds.getWidth() + 2 * gx),
             juce::jmax (0, noteBounds.getHeight() + 2 * gy) };
}

//==============================================================================
int NoteComponent::snapX (int x, const Model::Grid& grid, int firstIndex, int lastIndex) const
{
    const auto& points = grid.getPoints();

    if (points.empty())
        return x;

    const auto last = static_cast<int> (points.size()) - 1;
    // The first index is limited before the last, which then cannot fall below it. Even a range
    // that is reversed or past the end leaves one point to return. An empty grid has returned
    // already, as its last index would be -1.
    firstIndex = juce::jlimit (0, last, firstIndex);
    lastIndex = juce::jlimit (firstIndex, last, lastIndex);

    // Distances are compared in time; the pixel returned is that of the winning point, rounded by
    // the axis.
    const auto time = timeAxis.getTimeAtX (x);
    auto best = firstIndex;

    // The nearest point, the first one on a tie.
    for (auto i = firstIndex + 1; i <= lastIndex; ++i)
    {
        const auto distance = std::abs ((points[static_cast<size_t> (i)].timestamp - time).inSeconds());
        const auto bestDistance = std::abs ((points[static_cast<size_t> (best)].timestamp - time).inSeconds());

        if (distance < bestDistance)
            best = i;
    }

    return timeAxis.getRoundedXAtTime (points[static_cast<size_t> (best)].timestamp);
}

// Both ends of the returned range are included, and the grid must have points, which the callers
// check. The last index is one short of the point nearest the right edge, so that a start placed
// there still leaves a later point for the end: with nearest points 4 and 12, starts may use 4 to
// 11.
juce::Range<int> NoteComponent::getVisibleIndexRange (const Model::Grid& grid) const
{
    const auto parentWidth = getParentComponent() != nullptr ? getParentComponent()->getWidth() : getRight();
    const auto first = grid.getIndexOfNearestPoint (timeAxis.getTimeAtX (0.0));
    const auto last = grid.getIndexOfNearestPoint (timeAxis.getTimeAtX (static_cast<double> (parentWidth))) - 1;
    return { first, juce::jmax (first, last) };
}

juce::Range<int> NoteComponent::getRowAt (juce::Point<int> delta, int auditionedPitch, juce::Range<MusicTheory::Frequency> pitchLimits) const
{
    const auto tuning = pitchAxis.getTuningFrequency();
    MusicTheory::Pitch pitch;

    // Zero means that no note is being auditioned; the row then comes from the ghost's centre. For
    // a start at y 100 with height 12 and a drag of 30 that is y 136.
    if (auditionedPitch != 0)
    {
        pitch = MusicTheory::midiNoteNumberToPitch (auditionedPitch);
    }
    else
    {
        const auto centreY = editStartBounds.getY() + delta.y + editStartBounds.getHeight() / 2;
        auto frequency = pitchAxis.getFrequencyAtY (static_cast<double> (centreY));

        // An empty range means no limits. The limit acts before rounding to a pitch, so the chosen
        // pitch can lie up to half a semitone outside it.
        if (! pitchLimits.isEmpty())
            frequency = juce::jlimit (pitchLimits.getStart(), pitchLimits.getEnd(), frequency);

        pitch = MusicTheory::frequencyToPitch (frequency, tuning);
    }

    return getRowOfPitch (pitchAxis, pitch);
}

void NoteComponent::applyDrag (juce::Point<int> delta, juce::Point<int> touchDown, const Model::Grid* grid, int auditionedPitch,
                               juce::Range<MusicTheory::Frequency> pitchLimits)
{
    if (editMode == noEdit)
    {
        const auto zone = getEditZone (touchDown - getPosition());
        // The zones body, leftEnd and rightEnd share their numbers with moveNote, resizeStart and
        // resizeEnd, so the zone serves directly as the mode; both enums must keep these values.
        // The value of outside equals noEdit and would make the next call choose again, hence the
        // move.
        editMode = zone == outside ? moveNote : zone;
        editStartBounds = getBounds();
    }

    const auto start = editStartBounds;
    const auto pointerX = touchDown.x + delta.x;
    const auto parentWidth = getParentComponent() != nullptr ? getParentComponent()->getWidth() : start.getRight();
    const auto hasGrid = grid != nullptr && ! grid->getPoints().empty();
    juce::Rectangle<int> bounds = start;

    // The end of a note being sized or drawn: a grid point after the one at its start, up to the
    // one at the right edge, never less than one pixel after its start.
    const auto snappedEnd = [&]
    {
        auto end = pointerX;

        if (hasGrid)
        {
            // Starts one point after the start's own, so that snapping cannot fold the note onto
            // its start.
            const auto first = grid->getIndexOfNearestPoint (timeAxis.getTimeAtX (static_cast<double> (start.getX()))) + 1;
            const auto last = grid->getIndexOfNearestPoint (timeAxis.getTimeAtX (static_cast<double> (parentWidth)));
            end = snapX (end, *grid, first, last);
        }

        return juce::jmax (end, start.getX() + 1);
    };

    switch (editMode)
    {
        case moveNote:
        {
            // The start is snapped first and the end is then snapped from it, so a move can change
            // the length. With points at pixels 0, 40, 80 and 120, a note at 35 with width 50
            // dragged by 10 goes from 45 to 40, its end from 90 to 80, and its width becomes 40.
            auto x = start.getX() + delta.x;

            if (hasGrid)
            {
                const auto visible = getVisibleIndexRange (*grid);
                x = snapX (x, *grid, visible.getStart(), visible.getEnd());
            }

            const auto row = getRowAt (delta, auditionedPitch, pitchLimits);
            bounds = { x, row.getStart(), start.getWidth(), row.getLength() };

            if (hasGrid)
            {
                // Searches the whole grid, because a moved note may end beyond the visible part.
                const auto end = snapX (x + start.getWidth(), *grid, 0, static_cast<int> (grid->getPoints().size()) - 1);
                bounds = { juce::jmin (end, x), row.getStart(), juce::jmax (0, end - x), row.getLength() };
            }
            break;
        }

        case resizeEnd:
            bounds = { start.getX(), start.getY(), snappedEnd() - start.getX(), start.getHeight() };
            break;

        case resizeStart:
        {
            // The edge jumps to the pointer itself; the distance between the touch and the old
            // edge is not kept.
            auto x = pointerX;

            if (hasGrid)
            {
                const auto visible = getVisibleIndexRange (*grid);
                x = snapX (x, *grid, visible.getStart(), visible.getEnd());
            }

            // The right edge is fixed, and the start stops one pixel before it.
            x = juce::jmin (x, start.getRight() - 1);
            bounds = { x, start.getY(), start.getRight() - x, start.getHeight() };
            break;
        }

        case drawNote:
        {
            const auto row = getRowAt (delta, auditionedPitch, pitchLimits);
            bounds = { start.getX(), row.getStart(), snappedEnd() - start.getX(), row.getLength() };
            break;
        }

        default:
            break;
    }

    setBounds (bounds);
    // Needed when the mode changed but the bounds did not, since setBounds() with equal bounds
    // redraws nothing.
    repaint();
}

//==============================================================================
juce::MouseCursor NoteComponent::getMouseCursor()
{
    if (editMode != noEdit || note == nullptr || note->isMuted.get())
        return juce::MouseCursor::NormalCursor;

    switch (getEditZone (getMouseXYRelative()))
    {
        case body:
            return juce::MouseCursor::DraggingHandCursor;
        case leftEnd:
        case rightEnd:
            return juce::MouseCursor::LeftRightResizeCursor;
        default:
            return juce::MouseCursor::NormalCursor;
    }
}

void NoteComponent::mouseMove (const juce::MouseEvent&)
{
    // The cursor depends on the zone under the pointer.
    updateMouseCursor();
}

void NoteComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    if (editMode != noEdit)
    {
        g.setColour (findColour (ghostColourId).withMultipliedAlpha (0.4f));
        g.fillRect (bounds);
        g.setColour (findColour (frameColourId));
        g.drawRect (bounds, 2.0f);

        // The thick frames mark the ends that the edit can change. A move has both, a resize has
        // one, and a note being drawn has none.
        if (editMode == moveNote || editMode == resizeStart)
            g.drawRect (bounds.withWidth (8.0f), 3.0f);

        if (editMode == moveNote || editMode == resizeEnd)
            g.drawRect (bounds.withTrimmedLeft (bounds.getWidth() - 8.0f), 3.0f);

        return;
    }

    if (isInNoteEditMode.get())
        g.setColour (findColour (editedNoteColourId).withMultipliedAlpha (0.4f));
    else
        g.setColour (findColour (noteColourId).withMultipliedAlpha (0.5f));

    g.fillRect (bounds);
    g.setColour (findColour (frameColourId));
    g.drawRect (bounds, 2.0f);
}

void NoteComponent::parentHierarchyChanged()
{
    auto* parent = getParentComponent();

    // This callback also runs when a component further up gets a new parent; the click area is
    // then already in the right place.
    if (parent == nullptr || clickArea.getParentComponent() == parent)
        return;

    if (auto* previous = clickArea.getParentComponent())
        previous->removeChildComponent (&clickArea);

    parent->addChildComponent (clickArea);
    // Behind the other children, so that the enlarged area does not cover a neighbouring note.
    clickArea.toBack();
    clickArea.setVisible (isVisible());
}

void NoteComponent::visibilityChanged()
{
    clickArea.setVisible (isVisible());
}
} // namespace velmora::Lirado::Features::PianoRoll
