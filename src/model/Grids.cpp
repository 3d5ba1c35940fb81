#include "model/Grids.h"

#include "model/Beats.h"
#include "model/File.h"
#include "model/ListenerCalls.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora::Lirado::Model
{
namespace
{
using Resolution = Grid::Resolution;
using Point = Grid::Point;

/** Beats further than this many eighths from their bar's downbeat are left out of the straight grids:
    no time signature has bars that long, and their positions in thirty-seconds still fit an int. */
constexpr juce::int64 kLargestEighthIndex = 1 << 24;

int levelOf (Resolution resolution) { return static_cast<int> (resolution); }

bool isFinerThanBar (Resolution resolution) { return levelOf (resolution) > levelOf (Resolution::bar); }

// The anchor for bar counting: the downbeat index of the beat at the visible range's start (anchor
// 1) or end (anchor 2), when a beat lies within 10 ms of it; 0 (the analysed downbeats) otherwise.
int findAnchorIndex (const Grids::Source& source, const Grid::Key& key, const Grid& cachedEighth)
{
    if ((key.resolution != Resolution::fourBar && key.resolution != Resolution::bar) || key.anchor == 0)
        return 0;

    const auto anchorTime = key.anchor == 1 ? source.zoomBounds.getStart() : source.zoomBounds.getEnd();

    if (cachedEighth.getPoints().empty())
        return 0;

    const auto& point = cachedEighth.getPoints()[static_cast<size_t> (cachedEighth.getIndexOfNearestPoint (anchorTime))];
    const auto* beat = point.beat.get();

    if (beat == nullptr || std::abs ((beat->timestamp.get() - anchorTime).inSeconds()) >= 0.01)
        return 0;

    return beat->indexInRelationToDownbeat.get();
}

void thinToFourBars (std::vector<Point>& barPoints, juce::RelativeTime referenceTime)
{
    if (barPoints.empty())
        return;

    // Distances as whole milliseconds; the earlier point wins a tie. Kept in floating point, as a
    // damaged project's times need not fit an integer (a NaN distance never wins).
    auto distanceMs = [referenceTime] (const Point& point)
    { return std::abs (std::trunc ((point.timestamp - referenceTime).inSeconds() * 1000.0)); };

    size_t nearest = 0;

    for (size_t i = 1; i < barPoints.size(); ++i)
        if (distanceMs (barPoints[i]) < distanceMs (barPoints[nearest]))
            nearest = i;

    std::vector<Point> kept;

    for (size_t i = 0; i < barPoints.size(); ++i)
        if ((static_cast<long> (i) - static_cast<long> (nearest)) % 4 == 0)
            kept.push_back (barPoints[i]);

    barPoints = std::move (kept);
}
} // namespace

//==============================================================================
void Grids::SourceRecord::take (const Source& source)
{
    beats.clear();
    sectionSeconds.clear();

    if (source.beats != nullptr)
    {
        beats.reserve (static_cast<size_t> (source.beats->size()));

        for (auto* beat : *source.beats)
            beats.push_back ({ Beat::WeakRef (beat), beat->timestamp.get().inSeconds(), beat->indexInRelationToDownbeat.get() });
    }

    if (source.sections != nullptr)
        for (auto* section : *source.sections)
            sectionSeconds.push_back (section->timestamp.get().inSeconds());

    timeSignature = source.timeSignature;
    lengthInSeconds = source.length.inSeconds();
    zoomStartInSeconds = source.zoomBounds.getStart().inSeconds();
    zoomEndInSeconds = source.zoomBounds.getEnd().inSeconds();
    valid = true;
}

bool Grids::SourceRecord::matches (const Source& source) const
{
    if (! valid || ! (timeSignature == source.timeSignature) || lengthInSeconds != source.length.inSeconds()
        || zoomStartInSeconds != source.zoomBounds.getStart().inSeconds() || zoomEndInSeconds != source.zoomBounds.getEnd().inSeconds())
        return false;

    const auto numBeats = source.beats != nullptr ? source.beats->size() : 0;

    if (static_cast<size_t> (numBeats) != beats.size())
        return false;

    for (int i = 0; i < numBeats; ++i)
    {
        const auto& recorded = beats[static_cast<size_t> (i)];
        auto* beat = source.beats->getObject (i);

        if (recorded.beat.get() != beat || recorded.seconds != beat->timestamp.get().inSeconds()
            || recorded.indexInBar != beat->indexInRelationToDownbeat.get())
            return false;
    }

    const auto numSections = source.sections != nullptr ? source.sections->size() : 0;

    if (static_cast<size_t> (numSections) != sectionSeconds.size())
        return false;

    for (int i = 0; i < numSections; ++i)
        if (sectionSeconds[static_cast<size_t> (i)] != source.sections->getObject (i)->timestamp.get().inSeconds())
            return false;

    return true;
}

//==============================================================================
Grids::Grids()
{
    for (int resolution = 0; resolution <= levelOf (Resolution::thirtysecond); ++resolution)
        for (int includeStart = 0; includeStart <= 1; ++includeStart)
            for (int includeEnd = 0; includeEnd <= 1; ++includeEnd)
                for (auto tupletMode : { Grid::TupletMode::straight, Grid::TupletMode::triplets })
                    grids.emplace (Grid::Key { static_cast<Resolution> (resolution), 0, includeStart, includeEnd, tupletMode }, Entry());

    previousGrids = grids;
}

const Grid& Grids::getGrid (Resolution resolution, Grid::TupletMode tupletMode, int includeStart, int includeEnd) const
{
    const auto found = grids.find (Grid::Key { resolution, 0, includeStart, includeEnd, tupletMode });

    if (found == grids.end())
        throw std::out_of_range ("invalid map<K, T> key");

    auto& entry = found->second;

    if (! entry.current)
    {
        // A grid computed from lists that changed since the update (a caller reading before it
        // updates) no longer stands for the recorded source: never hand this set back.
        if (record.valid && ! record.matches (lastSource))
            record.valid = false;

        // The grid of a long song is a large block: computed again into the same storage, it is
        // neither freed nor its pages touched for the first time again. Cached keys all have
        // anchor 0: none reads the cached eighth grid.
        auto points = entry.grid.takePoints();
        computePointsFor (lastSource, found->first, Grid(), points);
        entry.grid = Grid (std::move (points));
        entry.current = true;
    }

    return entry.grid;
}

Grid Grids::computeGrid (const Source& source, const Grid::Key& key) const
{
    return computeGridFor (source, key, getGrid (Resolution::eighth, Grid::TupletMode::straight, 0, 1));
}

void Grids::update (const Source& source)
{
    // Only a few of the grids are read after a change (the ones the views, the metronome and the
    // controllers use); each is computed when first asked for.
    lastSource = source;

    // An update that changes nothing (a change announced twice: directly and once more through
    // the lists) leaves the grids as they are.
    if (record.matches (source))
    {
        callListeners();
        return;
    }

    // Undo and redo of a beat-grid change bring back the song of the update before: its grids
    // were kept, and are as good as computed again.
    if (previousRecord.matches (source))
    {
        std::swap (grids, previousGrids);
        std::swap (record, previousRecord);
        callListeners();
        return;
    }

    // The outgoing grids are kept aside; the set kept before lends its storage to the new grids.
    std::swap (grids, previousGrids);
    std::swap (record, previousRecord);
    record.take (source);

    for (auto& entry : grids)
        entry.second.current = false;

    callListeners();
}

void Grids::clear()
{
    for (auto* set : { &grids, &previousGrids })
        for (auto& entry : *set)
            entry.second = Entry();

    record.valid = false;
    previousRecord.valid = false;
    callListeners();
}

void Grids::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void Grids::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void Grids::callListeners()
{
    velmora::callListenersLastFirst (listeners, [] (Listener& listener) { listener.gridsChanged(); });
}

Grid Grids::computeGrid (File& document, const Grid::Key& key) const
{
    return computeGrid (document.getGridSource(), key);
}

void Grids::update (File& document)
{
    update (document.getGridSource());
}

void Grid::compute (File& document, const Key& key)
{
    *this = document.grids.computeGrid (document, key);
}

Resolution Grid::getResolutionForZoomStepSize (ViewState::ZoomStepSize zoomStepSize)
{
    switch (zoomStepSize)
    {
        case ViewState::ZoomStepSize::part: return Resolution::part;
        case ViewState::ZoomStepSize::fourBar: return Resolution::fourBar;
        case ViewState::ZoomStepSize::bar: return Resolution::bar;
        default: return Resolution::eighth;
    }
}

std::vector<Point> Grids::computeStraightPoints (const Source& source, const Grid::Key& key, const Grid& cachedEighth)
{
    std::vector<Point> points;
    fillStraightPoints (source, key, cachedEighth, points);
    return points;
}

void Grids::fillStraightPoints (const Source& source, const Grid::Key& key, const Grid& cachedEighth, std::vector<Grid::Point>& points)
{
    points.clear();
    const auto effective = key.resolution == Resolution::fourBar ? Resolution::bar : key.resolution;

    if (effective == Resolution::part)
    {
        if (source.sections != nullptr)
            for (auto* section : *source.sections)
                points.emplace_back (section->timestamp.get());

        return;
    }

    if (levelOf (effective) < levelOf (Resolution::bar) || source.beats == nullptr)
        return;

    const int anchorIndex = findAnchorIndex (source, key, cachedEighth);
    const int eighthsPerBar = velmora::MusicTheory::getNumEighthNotesInBar (source.timeSignature);
    const int denominator = source.timeSignature.getDenominator();
    const int level = levelOf (effective) - levelOf (Resolution::bar);
    const int pointsPerBar = denominator == 0 ? 0
                                              : static_cast<int> (std::lround (source.timeSignature.getNumerator() * std::ldexp (1.0, level)
                                                                               / denominator));
    const int step = 32 >> level;
    const bool subdivide = eighthsPerBar > 0 && pointsPerBar > eighthsPerBar;
    const auto& beats = *source.beats;

    // Room for every point up front: growing one point at a time copies the grid of a long song
    // several times over.
    const auto perBeat = subdivide ? pointsPerBar / eighthsPerBar : 1;
    const auto keptBeats = effective == Resolution::bar ? beats.size() / std::max (1, eighthsPerBar) + 1 : beats.size() * 4 / std::max (4, step) + 1;
    // Two more for the start and end points that computePointsFor may add.
    points.reserve (static_cast<size_t> (keptBeats) * static_cast<size_t> (std::max (1, perBeat)) + 2);

    const auto numBeats = beats.size();
    auto* const* beatObjects = beats.begin();

    for (int i = 0; i < numBeats; ++i)
    {
        auto* beat = beatObjects[i];
        // A stored index can be anything; one far outside every bar has no metric position, and
        // working in 64 bits keeps the arithmetic defined for all of them.
        auto d = static_cast<juce::int64> (beat->indexInRelationToDownbeat.get()) - anchorIndex;

        if (d < 0)
            d += eighthsPerBar;

        if (std::abs (d) > kLargestEighthIndex)
            continue;

        const int position = 4 * static_cast<int> (d);
        const bool kept = effective == Resolution::bar ? position == 0 : position % step == 0;

        if (! kept)
            continue;

        points.emplace_back (*beat, position);

        if (subdivide && i + 1 < numBeats)
        {
            const auto time = beat->timestamp.get();
            const auto interval = (beatObjects[i + 1]->timestamp.get() - time).inSeconds() * eighthsPerBar / pointsPerBar;

            for (int j = 1; j <= pointsPerBar / eighthsPerBar - 1; ++j)
                points.emplace_back (time + juce::RelativeTime (j * interval), position + j * step);
        }
    }

    if (key.resolution == Resolution::fourBar)
        thinToFourBars (points, key.anchor == 2 ? source.zoomBounds.getEnd() : source.zoomBounds.getStart());
}

Grid Grids::computeGridFor (const Source& source, const Grid::Key& key, const Grid& cachedEighth)
{
    std::vector<Point> points;
    computePointsFor (source, key, cachedEighth, points);
    return Grid (std::move (points));
}

void Grids::computePointsFor (const Source& source, const Grid::Key& key, const Grid& cachedEighth, std::vector<Grid::Point>& points)
{
    if (key.tupletMode == Grid::TupletMode::triplets && isFinerThanBar (key.resolution))
    {
        auto coarser = key;
        coarser.resolution = static_cast<Resolution> (levelOf (key.resolution) - 1);
        const auto straight = computeStraightPoints (source, coarser, cachedEighth);
        points.clear();
        points.reserve (3 * straight.size() + 2);

        for (size_t i = 0; i < straight.size(); ++i)
        {
            points.push_back (straight[i]);

            if (i + 1 < straight.size())
            {
                const auto third = (straight[i + 1].timestamp - straight[i].timestamp).inSeconds() / 3.0;
                points.emplace_back (straight[i].timestamp + juce::RelativeTime (third));
                points.emplace_back (straight[i].timestamp + juce::RelativeTime (2.0 * third));
            }
        }
    }
    else
    {
        fillStraightPoints (source, key, cachedEighth, points);
    }

    if (points.empty() || (key.includeStart == 1 && points.front().timestamp != juce::RelativeTime()))
        points.insert (points.begin(), Point (juce::RelativeTime()));

    if (key.includeEnd == 1)
        points.emplace_back (source.length);
}
} // namespace velmora::Lirado::Model
