#include "dsp/framework/TimeSeries.h"

#include "ExceptionText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

using velmora::test::textOf;

namespace
{
// Frame k of dimension d holds k * 100 + i at index i, at time 0.25 k + 0.1.
std::vector<float> frameValues (int k, int d)
{
    std::vector<float> v (static_cast<std::size_t> (d));
    for (int i = 0; i < d; ++i)
        v[static_cast<std::size_t> (i)] = static_cast<float> (k * 100 + i);
    return v;
}

float frameTime (int k)
{
    return 0.25f * static_cast<float> (k) + 0.1f;
}
} // namespace

TEST (TimeSeries, InitRejectsBadArgumentsByName)
{
    CTimeSeries<float> series;
    EXPECT_EQ (textOf<std::invalid_argument> ([&] { series.Init (-1, 10, 3); }), "iCapacity");
    EXPECT_EQ (textOf<std::invalid_argument> ([&] { series.Init (10, -1, 3); }), "iGrowthStep");
    EXPECT_EQ (textOf<std::invalid_argument> ([&] { series.Init (10, 10, 0); }), "iDimension");
    const float value = 1.0f;
    EXPECT_THROW (series.Append (&value, 0.0f), std::logic_error);
}

// The store grows exactly when the frame count + 1 reaches the capacity (2000 -> 4000 on the 2000th frame),
// for the row-per-frame layout (dimension 28) and the single-row layout (dimension 1), and keeps every
// earlier frame and time.
TEST (TimeSeries, GrowsOnTheFrameThatFillsItAndKeepsEarlierFrames)
{
    for (const int dimension : { 28, 1 })
    {
        SCOPED_TRACE (dimension);
        CTimeSeries<float> series;
        series.Init (2000, 2000, dimension);
        EXPECT_EQ (series.GetNumFrames(), 0);
        EXPECT_EQ (series.GetDimension(), dimension);
        EXPECT_EQ (series.GetGrowthStep(), 2000);
        for (int k = 0; k < 1999; ++k)
            series.Append (frameValues (k, dimension).data(), frameTime (k));
        EXPECT_EQ (series.GetCapacity(), 2000);
        series.Append (frameValues (1999, dimension).data(), frameTime (1999));
        EXPECT_EQ (series.GetCapacity(), 4000);
        ASSERT_EQ (series.GetNumFrames(), 2000);
        for (int k = 0; k < 2000; ++k)
        {
            const auto expected = frameValues (k, dimension);
            for (int i = 0; i < dimension; ++i)
                ASSERT_EQ (series.GetFrame (k)[i], expected[static_cast<std::size_t> (i)]) << "frame " << k;
            ASSERT_EQ (series.GetTime (k), frameTime (k));
        }
        if (dimension == 1)
        {
            EXPECT_EQ (series.GetFrame (1) - series.GetFrame (0), 1) << "one row, one value per frame";
        }
    }
}

TEST (TimeSeries, ZeroCapacityAndZeroGrowthStillAppend)
{
    CTimeSeries<int> series;
    series.Init (0, 0, 2);
    for (int k = 0; k < 5; ++k)
    {
        const int v[2] = { k, -k };
        series.Append (v, static_cast<float> (k));
    }
    ASSERT_EQ (series.GetNumFrames(), 5);
    EXPECT_GE (series.GetCapacity(), series.GetNumFrames());
    EXPECT_EQ (series.GetFrame (4)[1], -4);
}

TEST (TimeSeries, FindNearestTable)
{
    CTimeSeries<float> series;
    series.Init (4, 4, 1);
    EXPECT_EQ (series.FindNearest (1.0f), -1) << "empty";
    const float times[] = { 0.0f, 1.0f, 2.0f, 2.0f, 4.0f };
    for (const float t : times)
        series.Append (&t, t);

    struct Case
    {
        float time;
        int expected;
    };
    const Case cases[] = {
        { -5.0f, 0 }, { 0.0f, 0 }, { 0.4f, 0 }, { 0.5f, 0 } /* halfway: the earlier frame */,
        { 0.6f, 1 },  { 1.5f, 1 }, { 2.0f, 2 }, { 2.9f, 2 }, { 3.0f, 2 } /* halfway, duplicates: lowest */,
        { 3.1f, 4 },  { 100.0f, 4 }, { FLT_MAX, 4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (series.FindNearest (c.time), c.expected) << c.time;
}

// The bisection used for ascending times must agree with a plain scan of the definition, including the
// lowest index on ties, on seeded random series with many duplicate times; and a series whose times do
// not ascend falls back to the scan.
TEST (TimeSeries, FindNearestMatchesAScanOfTheDefinition)
{
    std::mt19937 random (12345);
    std::uniform_int_distribution<int> step (0, 2);
    std::uniform_real_distribution<float> query (-2.0f, 60.0f);
    for (int trial = 0; trial < 20; ++trial)
    {
        CTimeSeries<float> series;
        series.Init (8, 8, 1);
        std::vector<float> times;
        float t = 0.0f;
        const bool ascending = trial % 4 != 3;
        for (int k = 0; k < 50; ++k)
        {
            t = ascending ? t + 0.5f * static_cast<float> (step (random)) : query (random);
            times.push_back (t);
            series.Append (&t, t);
        }
        for (int q = 0; q < 200; ++q)
        {
            // Queries on and halfway between stored times catch tie handling; random ones the rest.
            float x = query (random);
            if (q % 3 == 0)
                x = times[static_cast<std::size_t> (q % 50)];
            else if (q % 3 == 1)
                x = 0.25f * std::round (4.0f * x);
            int expected = 0;
            for (int k = 1; k < 50; ++k)
                if (std::fabs (x - times[static_cast<std::size_t> (k)]) < std::fabs (x - times[static_cast<std::size_t> (expected)]))
                    expected = k;
            ASSERT_EQ (series.FindNearest (x), expected) << "trial " << trial << " time " << x;
        }
    }
}

TEST (TimeSeries, InitAgainStartsEmpty)
{
    CTimeSeries<float> series;
    series.Init (2, 2, 3);
    const float v[3] = { 1, 2, 3 };
    series.Append (v, 0.5f);
    series.Init (10, 5, 2);
    EXPECT_EQ (series.GetNumFrames(), 0);
    EXPECT_EQ (series.GetDimension(), 2);
    EXPECT_EQ (series.GetCapacity(), 10);
}

// Rows of a frame start on 32-byte boundaries (the vector library's widest loads), whatever the dimension,
// in small stores and in large ones taken in pages, and before and after a growth.
TEST (TimeSeries, FramesStartOn32ByteBoundaries)
{
    struct Case
    {
        int dimension;
        int capacity;
    };
    const Case cases[] { { 3, 10 }, { 28, 100 }, { 112, 4000 }, { 256, 4000 }, { 5, 100000 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.dimension << " x " << c.capacity);
        CTimeSeries<float> series;
        series.Init (c.capacity, 7, c.dimension);
        for (int k = 0; k < c.capacity + 3; ++k) // grows past the reserved capacity
        {
            series.Append (frameValues (k, c.dimension).data(), frameTime (k));
            ASSERT_EQ (reinterpret_cast<std::uintptr_t> (series.GetFrame (k)) % 32, 0u) << k;
        }
        for (int k = 0; k < series.GetNumFrames(); k += 97)
            ASSERT_EQ (series.GetFrame (k)[c.dimension - 1], static_cast<float> (k * 100 + c.dimension - 1)) << k;
    }
}

// Discarding the frames before one keeps that frame and every later one, with all times, also when the
// store grows afterwards; a discard point behind an earlier one, or past the end, changes nothing. Small
// stores keep their memory, large ones (taken in pages) give back what the discarded frames fill.
TEST (TimeSeries, DiscardingEarlierFramesKeepsTheRest)
{
    struct Case
    {
        int dimension;
        int capacity;
        std::vector<int> discardPoints;
        int framesBeforeGrowth;
    };
    const Case cases[] {
        { 28, 50, { 10, 5, 30 }, 49 },            // small store
        { 256, 3000, { 1000, 2500, 100 }, 2999 }, // three megabytes: paged
        { 1, 400000, { 123457, 399998 }, 399999 }, // paged single row
        { 112, 3000, { 2999, 5000 }, 2999 },       // every frame, then a point past the end
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.dimension << " x " << c.capacity);
        CTimeSeries<float> series;
        series.Init (c.capacity, 100, c.dimension);
        for (int k = 0; k < c.framesBeforeGrowth; ++k)
            series.Append (frameValues (k, c.dimension).data(), frameTime (k));

        int firstKept = 0;
        for (const int point : c.discardPoints)
        {
            series.DiscardFramesBefore (point);
            firstKept = std::max (firstKept, std::min (point, series.GetNumFrames()));
        }
        // The next appends grow the store.
        for (int k = c.framesBeforeGrowth; k < c.framesBeforeGrowth + 3; ++k)
            series.Append (frameValues (k, c.dimension).data(), frameTime (k));
        ASSERT_GT (series.GetCapacity(), c.capacity);
        ASSERT_EQ (series.GetNumFrames(), c.framesBeforeGrowth + 3);

        for (int k = 0; k < series.GetNumFrames(); ++k)
            ASSERT_EQ (series.GetTime (k), frameTime (k)) << k;
        for (int k = firstKept; k < series.GetNumFrames(); ++k)
        {
            const auto expected = frameValues (k, c.dimension);
            for (int i = 0; i < c.dimension; ++i)
                ASSERT_EQ (series.GetFrame (k)[i], expected[static_cast<std::size_t> (i)]) << k << " " << i;
        }
    }
}
