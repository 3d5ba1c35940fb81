/*
 * Finds the grid point nearest to a time or before it, converts between time ranges and index
 * ranges, ranks points by their place in the bar, and maps the grid's enums to stored text. The
 * index searches do the work, and the methods returning a point or a time build on them. An empty
 * grid gives index 0, which is no valid index there, so methods that read a point test for
 * emptiness first. The searches for an earlier point rely on ascending timestamps, which the
 * constructor does not check.
 */
#include "model/Grid.h"

#include <cmath>
#include <cstdlib>

namespace velmora::Lirado::Model
{
// The beat's time is copied here, so moving the beat later does not move this point; the grid has
// to be built again.
Grid::Point::Point (Beat& sourceBeat, int indexInBar)
    : timestamp (sourceBeat.timestamp.get()),
      index (indexInBar),
      beat (&sourceBeat)
{
}

Grid::Point::Point (juce::RelativeTime time)
    : timestamp (time)
{
}

Grid::Point::Point (juce::RelativeTime time, int indexInBar)
    : timestamp (time),
      index (indexInBar)
{
}

Grid::Point::Type Grid::Point::getType() const noexcept
{
    return getType (index);
}

int Grid::Point::getTypeMask() const noexcept
{
    return getTypeMask (getType());
}

// The index counts thirty-second steps, eight to a quarter. For example 0 is a downbeat, 16 a
// quarter, 12 an eighth, 6 a sixteenth and 5 a thirty-second.
Grid::Point::Type Grid::Point::getType (const velmora::Optional<int>& index) noexcept
{
    if (! index.hasValue())
        return Type::none;

    // Widened before taking the absolute value, since the lowest int has no positive counterpart
    // in int. Negative positions rank like positive ones, so -8 is a quarter.
    const auto position = std::llabs (static_cast<long long> (*index));

    if (position == 0)
        return Type::downbeat;

    // The coarsest step is tested first: 8 also divides by 4 and 2, so another order would rank it
    // too fine.
    if (position % 8 == 0)
        return Type::quarter;

    if (position % 4 == 0)
        return Type::eighth;

    return position % 2 == 0 ? Type::sixteenth : Type::thirtysecond;
}

int Grid::Point::getTypeMask (Type type) noexcept
{
    // Each type has its own bit, so several can be combined into one mask; none gives 0 and
    // matches no mask.
    switch (type)
    {
        case Type::downbeat:     return 1;
        case Type::quarter:      return 4;
        case Type::eighth:       return 8;
        case Type::sixteenth:    return 16;
        case Type::thirtysecond: return 32;
        case Type::none:
        default:                 return 0;
    }
}

//==============================================================================
Grid::Grid (std::vector<Point> gridPoints)
    : points (std::move (gridPoints))
{
}

int Grid::getIndexOfNearestPoint (juce::RelativeTime time) const
{
    int nearest = 0;
    double nearestDistance = 0.0;

    // Scans every point, so this search does not depend on their order.
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto distance = std::abs ((points[i].timestamp - time).inSeconds());

        // Strictly closer only, so the earlier point wins a tie.
        if (i == 0 || distance < nearestDistance)
        {
            nearest = static_cast<int> (i);
            nearestDistance = distance;
        }
    }

    return nearest;
}

Grid::Point Grid::getNearestPoint (juce::RelativeTime time) const
{
    if (points.empty())
        return Point (time);

    return points[static_cast<size_t> (getIndexOfNearestPoint (time))];
}

juce::Range<int> Grid::getNearestIndexRange (juce::Range<juce::RelativeTime> timeRange) const
{
    // Both ends snap separately, and the end is the index of the point itself, not one past it.
    // With points at 0, 1 and 2 s, the range 0.4 to 1.6 s gives 0 to 2.
    const auto start = getIndexOfNearestPoint (timeRange.getStart());
    const auto end = juce::jmax (start, getIndexOfNearestPoint (timeRange.getEnd()));
    return { start, end };
}

juce::Range<juce::RelativeTime> Grid::getTimeRange (juce::Range<int> indexRange) const
{
    if (points.empty())
        return { juce::RelativeTime(), juce::RelativeTime() };

    const auto last = static_cast<int> (points.size()) - 1;
    // Indexes outside the grid are pulled to its ends: with four points, the range 2 to 9 gives
    // the times of points 2 and 3.
    const auto start = juce::jlimit (0, last, indexRange.getStart());
    const auto end = juce::jlimit (0, last, indexRange.getEnd());
    return { points[static_cast<size_t> (start)].timestamp, points[static_cast<size_t> (end)].timestamp };
}

int Grid::getIndexOfPointBefore (juce::RelativeTime time) const
{
    int before = 0;

    // Stops at the first point that is not strictly earlier, so a point exactly at the time does
    // not count: with points at 0, 1 and 2 s, time 2 s gives index 1. When no point is earlier,
    // the result stays 0.
    for (size_t i = 0; i < points.size() && points[i].timestamp < time; ++i)
        before = static_cast<int> (i);

    return before;
}

Grid::Point Grid::getPointBefore (juce::RelativeTime time) const
{
    if (points.empty())
        return Point (time);

    return points[static_cast<size_t> (getIndexOfPointBefore (time))];
}

int Grid::getIndexOfAlignedPointBefore (juce::RelativeTime time, int phaseIndex, int stride) const
{
    if (points.empty())
        return 0;

    const auto last = static_cast<int> (points.size()) - 1;
    const auto phase = juce::jlimit (0, last, phaseIndex);
    // A stride of 0 would never leave the loop; treat it as stepping by single points.
    const auto step = stride == 0 ? 1 : static_cast<int> (std::min (std::llabs (static_cast<long long> (stride)), static_cast<long long> (last + 1)));
    // Starts at the last index that lies a whole number of steps from the phase. With ten points,
    // phase 2 and stride 4 this is 9 - (7 % 4) = 6, and the loop then tries 6 and 2. Capping the
    // step at the number of points keeps it within int and still lands on the phase itself.
    auto i = last - ((last - phase) % step);

    while (i > 0)
    {
        if (points[static_cast<size_t> (i)].timestamp < time)
            return i;

        i -= step;
    }

    // Index 0 is the fallback, returned even when it is not aligned with the phase or not before
    // the time.
    return 0;
}
} // namespace velmora::Lirado::Model

//==============================================================================
namespace velmora
{
using Lirado::Model::Grid;

juce::var StoredForm<Grid::Resolution>::toVar (Grid::Resolution value)
{
    switch (value)
    {
        case Grid::Resolution::part:         return "part";
        case Grid::Resolution::half:         return "half";
        case Grid::Resolution::quarter:      return "quarter";
        case Grid::Resolution::sixteenth:    return "sixteenth";
        case Grid::Resolution::thirtysecond: return "thirtysecond";
        case Grid::Resolution::fourBar:
        case Grid::Resolution::bar:
        case Grid::Resolution::eighth:
        default:                             return "eighth";
    }
}

Grid::Resolution StoredForm<Grid::Resolution>::fromVar (const juce::var& stored)
{
    if (stored.isVoid())
        return Grid::Resolution::eighth;

    const auto text = stored.toString();

    if (text == "part")         return Grid::Resolution::part;
    if (text == "half")         return Grid::Resolution::half;
    if (text == "quarter")      return Grid::Resolution::quarter;
    if (text == "sixteenth")    return Grid::Resolution::sixteenth;
    if (text == "thirtysecond") return Grid::Resolution::thirtysecond;

    // Unknown text reads as an eighth, the same as a void value.
    return Grid::Resolution::eighth;
}

juce::var StoredForm<Grid::TupletMode>::toVar (Grid::TupletMode value)
{
    return value == Grid::TupletMode::triplets ? "triplets" : "straight";
}

Grid::TupletMode StoredForm<Grid::TupletMode>::fromVar (const juce::var& stored)
{
    // The match is exact and case-sensitive; other text reads as straight.
    return ! stored.isVoid() && stored.toString() == "triplets" ? Grid::TupletMode::triplets
                                                                : Grid::TupletMode::straight;
}

juce::var StoredForm<Grid::Point::Type>::toVar (Grid::Point::Type value)
{
    switch (value)
    {
        case Grid::Point::Type::downbeat:     return "downbeat";
        case Grid::Point::Type::quarter:      return "quarter";
        case Grid::Point::Type::eighth:       return "eighth";
        case Grid::Point::Type::sixteenth:    return "sixteenth";
        case Grid::Point::Type::thirtysecond: return "thirtysecond";
        case Grid::Point::Type::none:
        default:                              return "none";
    }
}

Grid::Point::Type StoredForm<Grid::Point::Type>::fromVar (const juce::var& stored)
{
    if (stored.isVoid())
        return Grid::Point::Type::none;

    const auto text = stored.toString();

    if (text == "downbeat")     return Grid::Point::Type::downbeat;
    if (text == "quarter")      return Grid::Point::Type::quarter;
    if (text == "eighth")       return Grid::Point::Type::eighth;
    if (text == "sixteenth")    return Grid::Point::Type::sixteenth;
    if (text == "thirtysecond") return Grid::Point::Type::thirtysecond;

    // The text "none" has no test of its own and ends here together with unknown text.
    return Grid::Point::Type::none;
}
} // namespace velmora
