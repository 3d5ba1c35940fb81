#pragma once

#include "model/Grid.h"
#include "model/Sections.h"
#include "model/ViewState.h"

#include "musictheory/TimeSignature.h"

#include <map>
#include <vector>

namespace velmora::Lirado::Model
{
class Beats;
class File;

/** The cache of the song's 64 standard grids (every resolution, anchor 0, with and without start
    point, end point and triplets), computed from the beats, the time signature and the sections,
    never stored. update marks them all out of date, and each is computed again when it is next
    asked for; clear empties them; listeners hear of both.

    The grids of the song as it was before the latest update are kept aside: an update that brings
    back exactly that song (the same beat objects with the same times and places in the bar, the
    same section times, time signature, length and visible range), as undo and redo of a beat-grid
    change do, takes those grids back instead of computing them again. [message thread only] */
class Grids
{
public:
    /** Told after every update and clear. */
    class Listener
    {
    public:
        /** The cached grids were recomputed or emptied. [message thread] */
        virtual void gridsChanged() = 0;

    protected:
        ~Listener() = default;
    };

    /** What a grid is computed from: the song's analysis and view, read at computation time. */
    struct Source
    {
        /** The beat list, in time order. */
        Beats* beats = nullptr;
        /** The sections, in list order (null: none). */
        const Sections* sections = nullptr;
        /** The song's time signature. */
        velmora::MusicTheory::TimeSignature timeSignature = velmora::MusicTheory::TimeSignature::fourFour;
        /** The song's length. */
        juce::RelativeTime length;
        /** The visible time range, for anchored and four-bar grids. */
        juce::Range<juce::RelativeTime> zoomBounds;
    };

    /** Creates the 64 cache entries, each an empty grid. [message thread; allocates] */
    Grids();

    /** The cached grid of that combination (anchor 0), computed first when an update made it out of
        date. Throws std::out_of_range ("invalid map<K, T> key") for a resolution outside part to
        thirtysecond or a flag other than 0 and 1. [message thread; allocates after an update] */
    const Grid& getGrid (Grid::Resolution resolution, Grid::TupletMode tupletMode, int includeStart, int includeEnd) const;

    /** Computes a grid for any key, anchored ones included, without touching the cache (anchored
        keys read the cached eighth grid). [message thread; allocates] */
    Grid computeGrid (const Source& source, const Grid::Key& key) const;

    /** computeGrid with what `document` holds now. [message thread; allocates] */
    Grid computeGrid (File& document, const Grid::Key& key) const;

    /** Takes `source` for every cached grid (its lists are read when a grid is computed) and marks
        them all out of date, then tells the listeners, the last registered first. [message thread] */
    void update (const Source& source);

    /** update with what `document` holds now. [message thread; allocates] */
    void update (File& document);

    /** Empties every cached grid (the entries stay), then tells the listeners. [message thread] */
    void clear();

    /** Registers `listener` (ignored when null or already registered). [message thread] */
    void addListener (Listener* listener);

    /** Unregisters `listener`. [message thread] */
    void removeListener (Listener* listener);

    /** The straight points of `key` (no start or end point, no triplets); public for tests.
        `cachedEighth` is the cached eighth grid that anchored keys read. [message thread; allocates] */
    static std::vector<Grid::Point> computeStraightPoints (const Source& source, const Grid::Key& key, const Grid& cachedEighth);

    /** A whole grid for `key` (see computeGrid). [message thread; allocates] */
    static Grid computeGridFor (const Source& source, const Grid::Key& key, const Grid& cachedEighth);

    /** Fills `points` (emptied first; its storage is reused) with the points of computeGridFor.
        [message thread; allocates when the storage is too small] */
    static void computePointsFor (const Source& source, const Grid::Key& key, const Grid& cachedEighth, std::vector<Grid::Point>& points);

private:
    void callListeners();

    /** computeStraightPoints into `points` (emptied first, its storage reused). */
    static void fillStraightPoints (const Source& source, const Grid::Key& key, const Grid& cachedEighth, std::vector<Grid::Point>& points);

    /** A cached grid; one that is not current is computed from lastSource when next asked for. */
    struct Entry
    {
        Grid grid;
        bool current = true;
    };

    /** What a set of cached grids was computed from, enough to tell whether a later source would
        give the same grids, points' beats included. */
    struct SourceRecord
    {
        struct BeatRecord
        {
            /** Null once the beat is deleted, so that a new beat at its address never matches. */
            Beat::WeakRef beat;
            double seconds = 0.0;
            int indexInBar = 0;
        };

        /** Fills the record from `source` (its storage reused). */
        void take (const Source& source);

        /** True when `source` holds what the record describes now. */
        bool matches (const Source& source) const;

        std::vector<BeatRecord> beats;
        std::vector<double> sectionSeconds;
        velmora::MusicTheory::TimeSignature timeSignature = velmora::MusicTheory::TimeSignature::fourFour;
        double lengthInSeconds = 0.0;
        double zoomStartInSeconds = 0.0, zoomEndInSeconds = 0.0;
        /** False when the grids it stands for may have been computed from something else. */
        bool valid = false;
    };

    using EntryMap = std::map<Grid::Key, Entry>;

    juce::Array<Listener*> listeners;
    Source lastSource;
    mutable EntryMap grids;
    /** The source the current grids are (or are to be) computed from. */
    mutable SourceRecord record;
    /** The grids of the update before the latest, and their source. */
    EntryMap previousGrids;
    SourceRecord previousRecord;
};
} // namespace velmora::Lirado::Model
