#include "model/Beats.h"
#include "model/Grids.h"
#include "model/Identifiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>

namespace
{
using velmora::Lirado::Model::Beats;
using velmora::Lirado::Model::Grid;
using velmora::Lirado::Model::Grids;
using velmora::Lirado::Model::Sections;
using velmora::MusicTheory::NoteValue;
using velmora::MusicTheory::TimeSignature;
using Resolution = Grid::Resolution;
using TupletMode = Grid::TupletMode;

// A point as (seconds, index in thirty-seconds or -1 for none).
using Expected = std::vector<std::pair<double, int>>;

Expected describe (const Grid& grid)
{
    Expected result;

    for (const auto& point : grid.getPoints())
        result.emplace_back (point.timestamp.inSeconds(), point.index.hasValue() ? point.index.getValue() : -1);

    return result;
}

void expectPoints (const Grid& grid, const Expected& expected)
{
    const auto actual = describe (grid);
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_NEAR (actual[i].first, expected[i].first, 1e-9) << "point " << i;
        EXPECT_EQ (actual[i].second, expected[i].second) << "point " << i;
    }
}

struct GridsTest : ::testing::Test
{
    juce::UndoManager undo;
    juce::ValueTree beatsNode { velmora::Lirado::Model::IDs::BEATS };
    Beats beats { beatsNode, &undo };
    Grids grids;
    Grids::Source source;

    GridsTest()
    {
        source.beats = &beats;
        source.length = juce::RelativeTime (10.0);
    }

    // `count` beats from `first` seconds, `interval` apart, carrying eighth indices 0 .. E-1.
    void addBeats (int count, double first, double interval, int eighthsPerBar)
    {
        for (int i = 0; i < count; ++i)
            beats.addBeat (juce::RelativeTime (first + i * interval), i % eighthsPerBar);
    }

    Grid compute (Resolution resolution, int includeStart = 0, int includeEnd = 0, TupletMode mode = TupletMode::straight, int anchor = 0)
    {
        return grids.computeGrid (source, Grid::Key { resolution, anchor, includeStart, includeEnd, mode });
    }
};

TEST_F (GridsTest, FourFourGridsFollowTheBeats)
{
    // Two bars of eighth-note beats, 0.25 s apart, from 0.5 s.
    addBeats (16, 0.5, 0.25, 8);
    auto beatTime = [] (int i) { return 0.5 + 0.25 * i; };

    Expected bar { { beatTime (0), 0 }, { beatTime (8), 0 } };
    Expected half, quarter, eighth, sixteenth, thirtysecond;

    for (int i = 0; i < 16; ++i)
    {
        const int position = 4 * (i % 8);

        if (position % 16 == 0)
            half.emplace_back (beatTime (i), position);
        if (position % 8 == 0)
            quarter.emplace_back (beatTime (i), position);

        eighth.emplace_back (beatTime (i), position);
        sixteenth.emplace_back (beatTime (i), position);
        thirtysecond.emplace_back (beatTime (i), position);

        if (i < 15)
        {
            sixteenth.emplace_back (beatTime (i) + 0.125, position + 2);

            for (int j = 1; j <= 3; ++j)
                thirtysecond.emplace_back (beatTime (i) + j * 0.0625, position + j);
        }
    }

    expectPoints (compute (Resolution::bar), bar);
    expectPoints (compute (Resolution::half), half);
    expectPoints (compute (Resolution::quarter), quarter);
    expectPoints (compute (Resolution::eighth), eighth);
    expectPoints (compute (Resolution::sixteenth), sixteenth);
    expectPoints (compute (Resolution::thirtysecond), thirtysecond);

    // Start and end points.
    auto withStartAndEnd = quarter;
    withStartAndEnd.insert (withStartAndEnd.begin(), { 0.0, -1 });
    withStartAndEnd.emplace_back (10.0, -1);
    expectPoints (compute (Resolution::quarter, 1, 1), withStartAndEnd);
}

TEST_F (GridsTest, ThreeFourAndSixEightCountTheirOwnBars)
{
    struct Case
    {
        TimeSignature timeSignature;
        Resolution resolution;
        std::vector<int> keptPositions; // positions in thirty-seconds kept within a bar of six eighths
        int extraPerBeat;               // subdivision points after each beat but the last
    };

    const std::vector<Case> cases {
        { TimeSignature (3, NoteValue::quarter), Resolution::bar, { 0 }, 0 },
        { TimeSignature (3, NoteValue::quarter), Resolution::half, { 0, 16 }, 0 },
        { TimeSignature (6, NoteValue::eighth), Resolution::eighth, { 0, 4, 8, 12, 16, 20 }, 0 },
        { TimeSignature (6, NoteValue::eighth), Resolution::quarter, { 0, 8, 16 }, 0 },
        { TimeSignature (6, NoteValue::eighth), Resolution::sixteenth, { 0, 4, 8, 12, 16, 20 }, 1 },
    };

    addBeats (12, 0.0, 0.3, 6);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.resolution));
        source.timeSignature = c.timeSignature;
        Expected expected;

        for (int i = 0; i < 12; ++i)
        {
            const int position = 4 * (i % 6);

            if (std::find (c.keptPositions.begin(), c.keptPositions.end(), position) == c.keptPositions.end())
                continue;

            expected.emplace_back (0.3 * i, position);

            if (c.extraPerBeat == 1 && i < 11)
                expected.emplace_back (0.3 * i + 0.15, position + 2);
        }

        expectPoints (compute (c.resolution), expected);
    }
}

TEST_F (GridsTest, TripletsSplitTheNextCoarserGridInThirds)
{
    addBeats (8, 1.0, 0.5, 8);

    // Triplet eighths come from the quarter points at beats 0, 2, 4, 6 (1 s apart).
    Expected expected;
    for (int q = 0; q < 4; ++q)
    {
        const double t = 1.0 + q * 1.0;
        expected.emplace_back (t, 8 * q);

        if (q < 3)
        {
            expected.emplace_back (t + 1.0 / 3.0, -1);
            expected.emplace_back (t + 2.0 / 3.0, -1);
        }
    }

    const auto triplets = compute (Resolution::eighth, 0, 0, TupletMode::triplets);
    expectPoints (triplets, expected);
    EXPECT_EQ (triplets.getPoints()[1].getType(), Grid::Point::Type::none);

    // At bar and four-bar, triplets are the straight grid.
    EXPECT_EQ (describe (compute (Resolution::bar, 0, 0, TupletMode::triplets)), describe (compute (Resolution::bar)));
}

TEST_F (GridsTest, EmptyBeatsIrregularBarsAndSectionGrids)
{
    for (int r = static_cast<int> (Resolution::fourBar); r <= static_cast<int> (Resolution::thirtysecond); ++r)
    {
        expectPoints (compute (static_cast<Resolution> (r)), { { 0.0, -1 } });
        expectPoints (compute (static_cast<Resolution> (r), 0, 1), { { 0.0, -1 }, { 10.0, -1 } });
    }

    // A bar of only six eighths, then a normal one.
    for (int i = 0; i < 6; ++i)
        beats.addBeat (juce::RelativeTime (i * 0.5), i);
    for (int i = 0; i < 8; ++i)
        beats.addBeat (juce::RelativeTime (3.0 + i * 0.5), i);

    expectPoints (compute (Resolution::bar), { { 0.0, 0 }, { 3.0, 0 } });
    expectPoints (compute (Resolution::quarter), { { 0.0, 0 }, { 1.0, 8 }, { 2.0, 16 }, { 3.0, 0 }, { 4.0, 8 }, { 5.0, 16 }, { 6.0, 24 } });

    juce::ValueTree partsNode ("PARTS");
    Sections sections (partsNode, &undo);
    sections.addSection (juce::RelativeTime (2.0), 0, "Verse");
    sections.addSection (juce::RelativeTime (6.0), 1, "Chorus");
    source.sections = &sections;
    expectPoints (compute (Resolution::part), { { 2.0, -1 }, { 6.0, -1 } });
    expectPoints (compute (Resolution::part, 1), { { 0.0, -1 }, { 2.0, -1 }, { 6.0, -1 } });
}

TEST_F (GridsTest, AnchorsAndFourBarThinningFollowTheVisibleRange)
{
    // Eight bars of 4/4 as quarter-note beats carrying eighth indices 0, 2, 4, 6: 2 s per bar.
    for (int i = 0; i < 32; ++i)
        beats.addBeat (juce::RelativeTime (i * 0.5), 2 * (i % 4));

    grids.update (source);

    // The visible range starts 5 ms after a beat of index 2 (the second beat of bar 1, at 2.5 s).
    source.zoomBounds = { juce::RelativeTime (2.505), juce::RelativeTime (9.0) };
    const auto anchored = compute (Resolution::bar, 0, 0, TupletMode::straight, 1);
    ASSERT_FALSE (anchored.getPoints().empty());
    EXPECT_NEAR (anchored.getPoints().front().timestamp.inSeconds(), 0.5, 1e-9);
    EXPECT_EQ (anchored.getPoints().size(), 8u);

    // 20 ms away, the analysed downbeats stay.
    source.zoomBounds = { juce::RelativeTime (2.52), juce::RelativeTime (9.0) };
    EXPECT_NEAR (compute (Resolution::bar, 0, 0, TupletMode::straight, 1).getPoints().front().timestamp.inSeconds(), 0.0, 1e-9);

    // Four-bar grid: bar points at 0, 2, ... 14 s; the one nearest to the range start (6.9 s -> 6 s,
    // bar 3) and every fourth from it are kept.
    source.zoomBounds = { juce::RelativeTime (6.9), juce::RelativeTime (15.0) };
    expectPoints (compute (Resolution::fourBar), { { 6.0, 0 }, { 14.0, 0 } });
    // Anchor 2 takes the end, 15 s, which is a beat of index 4: bars are counted from the beats of
    // index 4 (1 s, 3 s, ... 15 s), and every fourth bar from the one at 15 s is kept.
    expectPoints (compute (Resolution::fourBar, 0, 0, TupletMode::straight, 2), { { 7.0, 0 }, { 15.0, 0 } });
}

TEST_F (GridsTest, BeatsWithIndicesFarOutsideEveryBarAreLeftOut)
{
    // A damaged project can carry any stored index. Such beats get no metric position, the others
    // keep theirs, also when the anchor beat is the damaged one.
    const int limits[] = { std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), (1 << 29) + 3 };

    for (const int damaged : limits)
    {
        SCOPED_TRACE (damaged);
        beatsNode.removeAllChildren (nullptr);

        for (int i = 0; i < 8; ++i)
            beats.addBeat (juce::RelativeTime (i * 0.5), i == 3 ? damaged : i);

        expectPoints (compute (Resolution::bar), { { 0.0, 0 } });
        expectPoints (compute (Resolution::quarter), { { 0.0, 0 }, { 1.0, 8 }, { 2.0, 16 }, { 3.0, 24 } });
        EXPECT_EQ (compute (Resolution::eighth).getPoints().size(), 7u);

        // A range starting on the damaged beat (1.5 s) finds no grid point there to count bars from,
        // so the analysed downbeats stay.
        grids.update (source);
        source.zoomBounds = { juce::RelativeTime (1.5), juce::RelativeTime (4.0) };
        expectPoints (compute (Resolution::bar, 0, 0, TupletMode::straight, 1), { { 0.0, 0 } });
        source.zoomBounds = {};
    }

    // Seven bars of one beat each, the last one at a time no integer count of milliseconds holds:
    // the four-bar grid still keeps every fourth bar from the one nearest to the range start.
    beatsNode.removeAllChildren (nullptr);

    for (int i = 0; i < 6; ++i)
        beats.addBeat (juce::RelativeTime (i * 2.0), 0);

    beats.addBeat (juce::RelativeTime (1.0e17), 0);
    source.zoomBounds = { juce::RelativeTime (6.9), juce::RelativeTime (15.0) };
    expectPoints (compute (Resolution::fourBar), { { 6.0, 0 } });
}

TEST_F (GridsTest, EveryCachedGridFollowsTheLatestUpdate)
{
    const auto expectEveryGridComputedAfresh = [this]
    {
        for (int r = 0; r <= 7; ++r)
            for (int s = 0; s <= 1; ++s)
                for (int e = 0; e <= 1; ++e)
                    for (auto mode : { TupletMode::straight, TupletMode::triplets })
                    {
                        SCOPED_TRACE (testing::Message() << "resolution " << r << " start " << s << " end " << e
                                                         << " triplets " << (mode == TupletMode::triplets));
                        const auto resolution = static_cast<Resolution> (r);
                        EXPECT_EQ (describe (grids.getGrid (resolution, mode, s, e)), describe (compute (resolution, s, e, mode)));
                    }
    };

    // Every grid is read once, then the song changes: other beats, another metre, a shorter song.
    addBeats (40, 0.0, 0.5, 8);
    grids.update (source);
    expectEveryGridComputedAfresh();

    // Uneven beats in 3/4 that start mid-bar, so that bars, four-bar thinning, triplets and the
    // start and end points all differ from before.
    std::map<juce::RelativeTime, int> uneven;
    for (int i = 0; i < 100; ++i)
        uneven[juce::RelativeTime (0.3 + i * 0.07 + 0.01 * (i % 3))] = (i + 2) % 6;
    beats.replaceBeats (uneven);
    source.timeSignature = TimeSignature (3, NoteValue::quarter);
    source.length = juce::RelativeTime (8.0);

    grids.update (source);
    expectEveryGridComputedAfresh();
}

TEST_F (GridsTest, CacheHoldsSixtyFourGridsAndRefusesOtherKeys)
{
    addBeats (8, 0.0, 0.5, 8);

    struct CountingListener : Grids::Listener
    {
        void gridsChanged() override { ++calls; }
        int calls = 0;
    } listener;

    grids.addListener (&listener);
    grids.update (source);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (grids.getGrid (Resolution::eighth, TupletMode::straight, 0, 0).getPoints().size(), 8u);

    grids.clear();
    EXPECT_EQ (listener.calls, 2);
    EXPECT_TRUE (grids.getGrid (Resolution::eighth, TupletMode::straight, 0, 0).getPoints().empty());

    int numKeys = 0;
    for (int r = 0; r <= 7; ++r)
        for (int s = 0; s <= 1; ++s)
            for (int e = 0; e <= 1; ++e)
                for (auto mode : { TupletMode::straight, TupletMode::triplets })
                {
                    EXPECT_NO_THROW (grids.getGrid (static_cast<Resolution> (r), mode, s, e));
                    ++numKeys;
                }
    EXPECT_EQ (numKeys, 64);

    try
    {
        grids.getGrid (Resolution::eighth, TupletMode::straight, 2, 0);
        FAIL() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ (e.what(), "invalid map<K, T> key");
    }

    EXPECT_THROW (grids.getGrid (static_cast<Resolution> (8), TupletMode::straight, 0, 0), std::out_of_range);
    grids.removeListener (&listener);
}

TEST (GridResolutionTest, ZoomStepSizesMapToGridResolutions)
{
    using Zoom = velmora::Lirado::Model::ViewState::ZoomStepSize;
    EXPECT_EQ (Grid::getResolutionForZoomStepSize (Zoom::part), Resolution::part);
    EXPECT_EQ (Grid::getResolutionForZoomStepSize (Zoom::fourBar), Resolution::fourBar);
    EXPECT_EQ (Grid::getResolutionForZoomStepSize (Zoom::bar), Resolution::bar);
    EXPECT_EQ (Grid::getResolutionForZoomStepSize (Zoom::beat), Resolution::eighth);
    EXPECT_EQ (Grid::getResolutionForZoomStepSize (Zoom::none), Resolution::eighth);
}
} // namespace

TEST_F (GridsTest, CachedGridsStayTrueWhenUpdatesBringBackAnEarlierSong)
{
    // Undo and redo swap whole beat grids back and forth; each update below is followed by a read
    // of every cached grid against one computed afresh, and of the beats its points refer to.
    juce::ValueTree partsNode ("PARTS");
    Sections sections (partsNode, &undo);
    sections.addSection (juce::RelativeTime (0.0), 0, "Intro");
    sections.addSection (juce::RelativeTime (4.0), 1, "Verse");
    source.sections = &sections;

    const auto gridOf = [] (int downbeat)
    {
        std::map<juce::RelativeTime, int> grid;
        for (int i = 0; i < 24; ++i)
            grid[juce::RelativeTime (0.25 + i * 0.4)] = ((i - downbeat) % 8 + 8) % 8;
        return grid;
    };

    const auto replaceBeats = [&] (int downbeat)
    {
        undo.beginNewTransaction();
        beats.replaceBeats (gridOf (downbeat));
    };

    const auto readEveryGrid = [this]
    {
        for (int r = 0; r <= 7; ++r)
            for (int s = 0; s <= 1; ++s)
                for (int e = 0; e <= 1; ++e)
                    for (auto mode : { TupletMode::straight, TupletMode::triplets })
                        grids.getGrid (static_cast<Resolution> (r), mode, s, e);
    };

    const auto expectEveryGridTrue = [&]
    {
        for (int r = 0; r <= 7; ++r)
            for (int s = 0; s <= 1; ++s)
                for (int e = 0; e <= 1; ++e)
                    for (auto mode : { TupletMode::straight, TupletMode::triplets })
                    {
                        SCOPED_TRACE (testing::Message() << "resolution " << r << " start " << s << " end " << e
                                                         << " triplets " << (mode == TupletMode::triplets));
                        const auto resolution = static_cast<Resolution> (r);
                        const auto& cached = grids.getGrid (resolution, mode, s, e);
                        EXPECT_EQ (describe (cached), describe (compute (resolution, s, e, mode)));

                        for (const auto& point : cached.getPoints())
                        {
                            if (auto* beat = point.beat.get())
                            {
                                EXPECT_GE (beats.indexOf (beat), 0) << "a point refers to a beat out of the list";
                            }
                        }
                    }
    };

    struct Step
    {
        const char* what;
        std::function<void()> change;
    };

    const Step steps[] = {
        { "first grid", [&] { replaceBeats (0); } },
        { "downbeat shifted", [&] { replaceBeats (1); } },
        { "undo", [&] { undo.undo(); } },
        { "redo", [&] { undo.redo(); } },
        { "the same song again", [] {} },
        { "undo, redo and undo before one update", [&] { undo.undo(); undo.redo(); undo.undo(); } },
        // New beat objects with the values of the ones before: points must refer to the new ones.
        { "equal beats, new objects", [&] { replaceBeats (0); } },
        { "undo to equal beats", [&] { undo.undo(); } },
        { "longer song", [&] { source.length = juce::RelativeTime (12.0); } },
        { "visible range moved (four-bar grid)", [&] { source.zoomBounds = { juce::RelativeTime (3.3), juce::RelativeTime (9.0) }; } },
        { "three-four", [&] { source.timeSignature = TimeSignature (3, NoteValue::quarter); } },
        { "back to four-four", [&] { source.timeSignature = TimeSignature::fourFour; } },
        { "section moved", [&] { undo.beginNewTransaction(); sections.getObject (1)->timestamp = juce::RelativeTime (5.0); } },
        { "one beat moved in its bar", [&] { undo.beginNewTransaction(); beats.getObject (3)->indexInRelationToDownbeat = 7; } },
        { "one beat's place undone", [&] { undo.undo(); } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change();
        grids.update (source);
        readEveryGrid();
        expectEveryGridTrue();
    }

    // Grids read after a change but before its update describe the changed song, not the one
    // that update recorded: they must never come back for the recorded song.
    replaceBeats (2);
    grids.update (source);
    replaceBeats (3);
    readEveryGrid();
    grids.update (source);
    undo.undo();
    grids.update (source);
    expectEveryGridTrue();
}
