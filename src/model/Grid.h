#pragma once

#include "model/Beat.h"
#include "model/Optional.h"
#include "model/StoredForm.h"
#include "model/ViewState.h"

#include <compare>
#include <utility>
#include <vector>

namespace velmora::Lirado::Model
{
class File;

/** One computed musical grid of the song: its time points at one metric resolution, ascending in
    time, with the lookups the views and controllers use. Grids are derived from the beats, never
    stored in a project. [message thread only] */
class Grid
{
public:
    /** Metric level of a grid. Stored as text; `fourBar` and `bar` are not storable and are written
        as "eighth". */
    enum class Resolution
    {
        part = 0,
        fourBar = 1,
        bar = 2,
        half = 3,
        quarter = 4,
        eighth = 5,
        sixteenth = 6,
        thirtysecond = 7
    };

    /** Straight or triplet subdivision. */
    enum class TupletMode
    {
        straight = 0,
        triplets = 1
    };

    /** One point of a grid. */
    struct Point
    {
        /** The metric weight of a point, from its position in the bar. */
        enum class Type
        {
            none = 0,
            downbeat = 1,
            quarter = 2,
            eighth = 3,
            sixteenth = 4,
            thirtysecond = 5
        };

        /** A point on `beat` at `indexInBar` thirty-second notes after the downbeat; its time is the
            beat's timestamp. */
        Point (Beat& beat, int indexInBar);

        /** A point at `time` without metric position and without beat. */
        explicit Point (juce::RelativeTime time);

        /** A point at `time`, `indexInBar` thirty-second notes after the downbeat, without beat. */
        Point (juce::RelativeTime time, int indexInBar);

        /** The metric weight of this point (see the static form). */
        Type getType() const noexcept;

        /** The mask of getType(). */
        int getTypeMask() const noexcept;

        /** The weight of a position in thirty-second notes from the downbeat: none without index,
            downbeat for 0, quarter for multiples of 8, eighth for multiples of 4, else sixteenth
            when even and thirty-second when odd. Negative positions count like their absolute
            value. [any thread] */
        static Type getType (const velmora::Optional<int>& index) noexcept;

        /** The mask of a weight, to test several at once: none 0, downbeat 1, quarter 4, eighth 8,
            sixteenth 16, thirtysecond 32. [any thread] */
        static int getTypeMask (Type type) noexcept;

        /** Time of the point, from the song start. */
        juce::RelativeTime timestamp;

        /** Position in the bar in thirty-second notes from the downbeat; empty for points without
            metric position (section starts, triplet points, added start and end points). */
        velmora::Optional<int> index;

        /** The beat the point was made from; null for other points, and null once that beat has
            been deleted. */
        Beat::WeakRef beat;
    };

    /** The identity of a grid. */
    struct Key
    {
        Resolution resolution = Resolution::eighth;
        /** For bar and four-bar grids: 0 counted from the analysed downbeats, 1 from the beat at the
            start of the visible range, 2 from the beat at its end; ignored otherwise. */
        int anchor = 0;
        /** 1 when the grid starts with a point at 0 s. */
        int includeStart = 0;
        /** 1 when the grid ends with a point at the end of the song. */
        int includeEnd = 0;
        TupletMode tupletMode = TupletMode::straight;

        /** Field by field, in declaration order (a strict order for maps). */
        auto operator<=> (const Key&) const = default;
    };

    /** An empty grid. */
    Grid() = default;

    /** A grid of `points`, which must be ascending in time. */
    explicit Grid (std::vector<Point> points);

    /** The points, ascending in time. */
    const std::vector<Point>& getPoints() const noexcept { return points; }

    /** Hands the points over with their storage and leaves the grid empty: a grid computed again
        can fill the same storage instead of allocating (and first touching) a new block.
        [message thread] */
    std::vector<Point> takePoints() noexcept { return std::exchange (points, {}); }

    /** The index of the point closest to `time` (the earlier one on a tie); 0 for an empty grid. */
    int getIndexOfNearestPoint (juce::RelativeTime time) const;

    /** A copy of the point closest to `time`, or a point at `time` when the grid is empty. */
    Point getNearestPoint (juce::RelativeTime time) const;

    /** The nearest indices of the range's start and end, the end at least the start. */
    juce::Range<int> getNearestIndexRange (juce::Range<juce::RelativeTime> timeRange) const;

    /** The time from the point at the range's start to the point at its end, each index clamped to
        the grid (the end raised to the start); 0 s to 0 s for an empty grid. */
    juce::Range<juce::RelativeTime> getTimeRange (juce::Range<int> indexRange) const;

    /** The index of the last point strictly earlier than `time`; 0 when there is none. */
    int getIndexOfPointBefore (juce::RelativeTime time) const;

    /** A copy of the point at getIndexOfPointBefore, or a point at `time` when the grid is empty. */
    Point getPointBefore (juce::RelativeTime time) const;

    /** The index of the last point strictly earlier than `time` among the points a whole number of
        `stride`s away from `phaseIndex` (clamped to the grid); 0 when there is none. The stride's
        sign is ignored and a stride of 0 counts as 1; an empty grid gives 0. */
    int getIndexOfAlignedPointBefore (juce::RelativeTime time, int phaseIndex, int stride) const;

    /** Replaces the points by the grid of `key` computed from `document`'s beats, sections,
        time signature, length and visible range (anchored keys read the document's cached eighth
        grid). [message thread; allocates] */
    void compute (File& document, const Key& key);

    /** The grid resolution a zoom step size of the view uses: part, four-bar and bar map to
        themselves, every other step size to eighth. [any thread] */
    static Resolution getResolutionForZoomStepSize (ViewState::ZoomStepSize zoomStepSize);

private:
    std::vector<Point> points;
};
} // namespace velmora::Lirado::Model

namespace velmora
{
/** Stored as "part", "half", "quarter", "eighth", "sixteenth" or "thirtysecond" (four-bar and bar
    as "eighth"); a void var or any other text reads as eighth. */
template <>
struct StoredForm<Lirado::Model::Grid::Resolution>
{
    static juce::var toVar (Lirado::Model::Grid::Resolution value);
    static Lirado::Model::Grid::Resolution fromVar (const juce::var& stored);
};

/** Stored as "triplets" or "straight"; anything but "triplets" reads as straight. */
template <>
struct StoredForm<Lirado::Model::Grid::TupletMode>
{
    static juce::var toVar (Lirado::Model::Grid::TupletMode value);
    static Lirado::Model::Grid::TupletMode fromVar (const juce::var& stored);
};

/** Stored as the weight's text ("none" for none); a void var or any other text reads as none. */
template <>
struct StoredForm<Lirado::Model::Grid::Point::Type>
{
    static juce::var toVar (Lirado::Model::Grid::Point::Type value);
    static Lirado::Model::Grid::Point::Type fromVar (const juce::var& stored);
};
} // namespace velmora
