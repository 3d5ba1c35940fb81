/*
 * Checks the grid's lookups from time to point and from indices to time, the classification of
 * points by index, the stored text of the grid's enums, and the ordering of keys. Most lookup
 * tests use small hand-made grids with uneven or simple spacing; the aligned lookup is compared
 * with a plain search over many inputs. Together they fix the edge rules: which side wins a tie,
 * what happens outside the grid, and what an empty grid returns.
 */
#include "model/Grid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
using velmora::Optional;
using velmora::StoredForm;
using velmora::Lirado::Model::Grid;
using Type = Grid::Point::Type;

juce::RelativeTime seconds (double value) { return juce::RelativeTime (value); }

/** Points at the given times, each with its position as index. */
Grid makeGrid (std::vector<double> times)
{
    // Nothing is sorted here; the callers pass their times in ascending order.
    std::vector<Grid::Point> points;

    for (size_t i = 0; i < times.size(); ++i)
        points.emplace_back (seconds (times[i]), static_cast<int> (i));

    return Grid (std::move (points));
}

TEST (ModelGridLookups, NearestPointPrefersTheEarlierOnATie)
{
    const auto grid = makeGrid ({ 0.0, 1.0, 2.0, 4.0 });

    struct Case
    {
        double time;
        int expected;
    };

    // 0.5 lies midway between 0 and 1 and goes to index 0; 3.0 lies midway between 2 and 4 and
    // goes to index 2. Times outside the grid take the first or last point.
    for (const auto c : { Case { -5.0, 0 }, Case { 0.4, 0 }, Case { 0.5, 0 }, Case { 0.51, 1 }, Case { 1.5, 1 },
                          Case { 3.0, 2 }, Case { 3.01, 3 }, Case { 99.0, 3 } })
        EXPECT_EQ (grid.getIndexOfNearestPoint (seconds (c.time)), c.expected) << c.time << " s";

    EXPECT_EQ (grid.getNearestPoint (seconds (2.9)).timestamp, seconds (2.0));
    // 0.9 is nearest to the point at 1.0 and 3.5 to the one at 4.0, giving 1 and 3. The end is the
    // index of the nearest point itself, not one past it.
    EXPECT_EQ (grid.getNearestIndexRange ({ seconds (0.9), seconds (3.5) }), juce::Range<int> (1, 3));
    EXPECT_EQ (grid.getNearestIndexRange ({ seconds (3.9), seconds (3.9) }), juce::Range<int> (3, 3));
}

TEST (ModelGridLookups, PointBeforeIsStrictlyEarlier)
{
    const auto grid = makeGrid ({ 1.0, 2.0, 3.0 });

    struct Case
    {
        double time;
        int expected;
    };

    // A time that falls exactly on a point picks the one before it: 2.0 gives 0 and 2.01 gives 1.
    // With no earlier point, as for 0.0 and 1.0, the result is still 0, so index 0 does not prove
    // that its point is earlier.
    for (const auto c : { Case { 0.0, 0 }, Case { 1.0, 0 }, Case { 1.5, 0 }, Case { 2.0, 0 }, Case { 2.01, 1 },
                          Case { 3.0, 1 }, Case { 7.0, 2 } })
        EXPECT_EQ (grid.getIndexOfPointBefore (seconds (c.time)), c.expected) << c.time << " s";

    EXPECT_EQ (grid.getPointBefore (seconds (3.0)).timestamp, seconds (2.0));
    EXPECT_EQ (*grid.getPointBefore (seconds (3.0)).index, 1);
}

TEST (ModelGridLookups, TimeRangesClampTheirIndices)
{
    const auto grid = makeGrid ({ 0.0, 1.0, 2.0, 4.0 });
    // The end index names a point too: 3 gives that point's time of 4.0 seconds.
    EXPECT_EQ (grid.getTimeRange ({ 1, 3 }), juce::Range<juce::RelativeTime> (seconds (1.0), seconds (4.0)));
    // -4 is clamped to 0 and 10 to the last index, 3.
    EXPECT_EQ (grid.getTimeRange ({ -4, 10 }), juce::Range<juce::RelativeTime> (seconds (0.0), seconds (4.0)));
    // Range::between puts its arguments in order, so this asks for indices 1 to 2.
    EXPECT_EQ (grid.getTimeRange (juce::Range<int>::between (2, 1)), juce::Range<juce::RelativeTime> (seconds (1.0), seconds (2.0)));
}

TEST (ModelGridLookups, AnEmptyGridAnswersWithTheGivenTimeOrZero)
{
    const Grid grid;
    // The index lookups return 0 even though no such point exists, so a caller must check for an
    // empty grid before using the index.
    EXPECT_EQ (grid.getIndexOfNearestPoint (seconds (3.0)), 0);
    EXPECT_EQ (grid.getIndexOfPointBefore (seconds (3.0)), 0);
    EXPECT_EQ (grid.getIndexOfAlignedPointBefore (seconds (3.0), 2, 4), 0);
    EXPECT_EQ (grid.getTimeRange ({ 0, 5 }), juce::Range<juce::RelativeTime>());

    for (const auto& point : { grid.getNearestPoint (seconds (3.0)), grid.getPointBefore (seconds (3.0)) })
    {
        // The returned point carries the requested time but no index and no beat.
        EXPECT_EQ (point.timestamp, seconds (3.0));
        EXPECT_FALSE (point.index.hasValue());
        EXPECT_EQ (point.beat.get(), nullptr);
    }
}

/** The aligned lookup against a brute-force search: the last index i > 0 that lies a whole number of
    strides from the (clamped) phase and whose point is strictly earlier than the time. */
TEST (ModelGridLookups, AlignedPointBeforeMatchesABruteForceSearch)
{
    // Eleven points half a second apart. Multiples of 0.5 and 0.25 are exact in binary, so the
    // strict comparisons are reliable and the time loop does not drift.
    const auto grid = makeGrid ({ 0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0 });
    const auto last = static_cast<int> (grid.getPoints().size()) - 1;

    // The ranges go past the useful values on purpose: zero and negative strides, phases outside
    // the grid, and times before the first and after the last point.
    for (int stride = -5; stride <= 12; ++stride)
        for (int phase = -2; phase <= last + 2; ++phase)
            for (double time = -0.25; time <= 5.75; time += 0.25)
            {
                // A stride of 0 counts as 1 and a negative one as its magnitude.
                const auto step = stride == 0 ? 1 : std::abs (stride);
                const auto clampedPhase = juce::jlimit (0, last, phase);
                // Stays 0 when no aligned point is early enough, even if index 0 is not aligned
                // itself. With phase 1 and stride 3 the aligned indices are 1, 4, 7 and 10, so a
                // time of 2.0, which is the time of index 4, gives 1.
                int expected = 0;

                // Walking down from the end makes the first match the latest one. The remainder of
                // a negative difference may be negative, but it is zero exactly for whole strides,
                // so testing for zero works on both sides of the phase.
                for (int i = last; i > 0; --i)
                    if ((i - clampedPhase) % step == 0 && grid.getPoints()[static_cast<size_t> (i)].timestamp < seconds (time))
                    {
                        expected = i;
                        break;
                    }

                // ASSERT stops at the first mismatch; otherwise one error could be reported for
                // thousands of combinations.
                ASSERT_EQ (grid.getIndexOfAlignedPointBefore (seconds (time), phase, stride), expected)
                    << "time " << time << ", phase " << phase << ", stride " << stride;
            }
}

TEST (ModelGridPoints, TypesFollowThePositionInThirtySecondNotes)
{
    struct Case
    {
        Optional<int> index;
        Type type;
        int mask;
    };

    // Eight thirty-second notes make a quarter, so 8, 16 and -8 are quarters, 4 and 12 eighths, 2,
    // 6 and -6 sixteenths, and odd indices thirty-seconds. Only 0 in this table is a downbeat.
    // Each mask is a single bit, apart from 0 for a point without an index.
    for (const auto& c : { Case { {}, Type::none, 0 }, Case { 0, Type::downbeat, 1 }, Case { 8, Type::quarter, 4 },
                           Case { 16, Type::quarter, 4 }, Case { -8, Type::quarter, 4 }, Case { 4, Type::eighth, 8 },
                           Case { 12, Type::eighth, 8 }, Case { 2, Type::sixteenth, 16 }, Case { 6, Type::sixteenth, 16 },
                           Case { -6, Type::sixteenth, 16 }, Case { 1, Type::thirtysecond, 32 }, Case { 31, Type::thirtysecond, 32 },
                           Case { -3, Type::thirtysecond, 32 } })
    {
        EXPECT_EQ (Grid::Point::getType (c.index), c.type);
        EXPECT_EQ (Grid::Point::getTypeMask (c.type), c.mask);

        const auto point = c.index.hasValue() ? Grid::Point (seconds (1.0), *c.index) : Grid::Point (seconds (1.0));
        EXPECT_EQ (point.getType(), c.type);
        EXPECT_EQ (point.getTypeMask(), c.mask);
    }
}

TEST (ModelGridStoredForms, ResolutionsTupletModesAndPointTypes)
{
    using Resolution = Grid::Resolution;

    struct ResolutionCase
    {
        Resolution value;
        const char* text;
        Resolution readBack;
    };

    // bar and fourBar are written as "eighth", so a round trip turns them into eighth; the other
    // resolutions come back unchanged.
    for (const auto& c : { ResolutionCase { Resolution::part, "part", Resolution::part },
                           ResolutionCase { Resolution::fourBar, "eighth", Resolution::eighth },
                           ResolutionCase { Resolution::bar, "eighth", Resolution::eighth },
                           ResolutionCase { Resolution::half, "half", Resolution::half },
                           ResolutionCase { Resolution::quarter, "quarter", Resolution::quarter },
                           ResolutionCase { Resolution::eighth, "eighth", Resolution::eighth },
                           ResolutionCase { Resolution::sixteenth, "sixteenth", Resolution::sixteenth },
                           ResolutionCase { Resolution::thirtysecond, "thirtysecond", Resolution::thirtysecond } })
    {
        EXPECT_EQ (StoredForm<Resolution>::toVar (c.value).toString(), c.text);
        EXPECT_EQ (StoredForm<Resolution>::fromVar (StoredForm<Resolution>::toVar (c.value)), c.readBack);
    }

    // The comparison is case-sensitive, and unknown or empty text falls back to eighth.
    for (const auto* text : { "fourBar", "bar", "", "Sixteenth", "whole" })
        EXPECT_EQ (StoredForm<Resolution>::fromVar (juce::String (text)), Resolution::eighth) << "\"" << text << "\"";

    EXPECT_EQ (StoredForm<Resolution>::fromVar ({}), Resolution::eighth);

    using Tuplets = Grid::TupletMode;
    EXPECT_EQ (StoredForm<Tuplets>::toVar (Tuplets::triplets).toString(), "triplets");
    EXPECT_EQ (StoredForm<Tuplets>::toVar (Tuplets::straight).toString(), "straight");
    EXPECT_EQ (StoredForm<Tuplets>::fromVar ("triplets"), Tuplets::triplets);

    for (const auto& stored : { juce::var(), juce::var ("straight"), juce::var ("Triplets"), juce::var (1) })
        EXPECT_EQ (StoredForm<Tuplets>::fromVar (stored), Tuplets::straight);

    for (const auto type : { Type::none, Type::downbeat, Type::quarter, Type::eighth, Type::sixteenth, Type::thirtysecond })
        EXPECT_EQ (StoredForm<Type>::fromVar (StoredForm<Type>::toVar (type)), type);

    EXPECT_EQ (StoredForm<Type>::toVar (Type::none).toString(), "none");
    EXPECT_EQ (StoredForm<Type>::toVar (Type::thirtysecond).toString(), "thirtysecond");
    // Point types fall back to none, unlike resolutions, which fall back to eighth.
    EXPECT_EQ (StoredForm<Type>::fromVar ("whole"), Type::none);
    EXPECT_EQ (StoredForm<Type>::fromVar ({}), Type::none);
}

TEST (ModelGridKeys, KeysCompareFieldByField)
{
    // b differs from a only in the tuplet mode, so the comparison has to reach that field, where
    // straight sorts before triplets.
    const Grid::Key a { Grid::Resolution::bar, 1, 0, 1, Grid::TupletMode::straight };
    auto b = a;
    EXPECT_EQ (a, b);
    b.tupletMode = Grid::TupletMode::triplets;
    EXPECT_LT (a, b);
    // Checks the opposite direction as well, since ordered containers need a strict order in which
    // two keys are never each less than the other.
    EXPECT_FALSE (b < a);
}
} // namespace
