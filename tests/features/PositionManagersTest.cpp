#include "features/mainview/FrequencyPositionManager.h"
#include "features/mainview/TimePositionManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using velmora::Lirado::FrequencyPositionManager;
using velmora::Lirado::TimePositionManager;
using velmora::MusicTheory::Frequency;
using juce::RelativeTime;

struct FixedTimeMapping : TimePositionManager
{
    FixedTimeMapping (juce::Range<int> pixelsToUse, double t0, double t1) : pixels (pixelsToUse), times (RelativeTime (t0), RelativeTime (t1)) {}
    juce::Range<int> getPixelRange() const override { return pixels; }
    juce::Range<RelativeTime> getTimeRange() const override { return times; }
    juce::Range<int> pixels;
    juce::Range<RelativeTime> times;
};

struct FixedFrequencyMapping : FrequencyPositionManager
{
    FixedFrequencyMapping (juce::Range<int> pixelsToUse, double f0, double f1) : pixels (pixelsToUse), frequencies (Frequency (f0), Frequency (f1)) {}
    juce::Range<int> getPixelRange() const override { return pixels; }
    juce::Range<Frequency> getFrequencyRange() const override { return frequencies; }
    Frequency getTuningFrequency() const override { return Frequency (440.0); }
    juce::Range<int> pixels;
    juce::Range<Frequency> frequencies;
};

// The pixel span of a view of `width` pixels, as the views compute it.
juce::Range<int> viewPixels (int width) { return { 0, juce::jmax (0, width) }; }

TEST (TimePositionManager, MapsTimeAndPositionsAsTheTableSays)
{
    struct Case
    {
        const char* what;
        juce::Range<int> pixels;
        double t0, t1;
        double time;      // a time to map
        double expectedX; // its x
    };

    const Case cases[] {
        { "start maps to x0", { 100, 300 }, 10.0, 20.0, 10.0, 100.0 },
        { "end maps to x1", { 100, 300 }, 10.0, 20.0, 20.0, 300.0 },
        { "middle to middle", { 100, 300 }, 10.0, 20.0, 15.0, 200.0 },
        { "before the range: left of x0, not clamped", { 0, 100 }, 10.0, 20.0, 5.0, -50.0 },
        { "after the range: beyond x1, not clamped", { 0, 100 }, 10.0, 20.0, 30.0, 200.0 },
        { "empty time range: the pixel start", { 40, 100 }, 7.0, 7.0, 9.0, 40.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const FixedTimeMapping mapping (c.pixels, c.t0, c.t1);
        EXPECT_DOUBLE_EQ (mapping.getXAtTime (RelativeTime (c.time)), c.expectedX);
        EXPECT_FALSE (std::isnan (mapping.getTimeAtX (c.expectedX).inSeconds()));

        if (c.t1 > c.t0)
        {
            EXPECT_NEAR (mapping.getTimeAtX (c.expectedX).inSeconds(), c.time, 1e-12);
        }
    }

    // The time at x0 is t0 and at x1 t1; the bounds of the whole view span the whole range.
    const FixedTimeMapping view (viewPixels (200), 10.0, 20.0);
    EXPECT_DOUBLE_EQ (view.getTimeAtPixel (0).inSeconds(), 10.0);
    EXPECT_DOUBLE_EQ (view.getTimeAtPixel (200).inSeconds(), 20.0);
    const auto whole = view.getTimeRangeOfBounds ({ 0, 5, 200, 10 });
    EXPECT_DOUBLE_EQ (whole.getStart().inSeconds(), 10.0);
    EXPECT_DOUBLE_EQ (whole.getEnd().inSeconds(), 20.0);

    // An empty pixel span maps every x to the time range's start, never NaN.
    const FixedTimeMapping noPixels (viewPixels (0), 3.0, 9.0);
    EXPECT_DOUBLE_EQ (noPixels.getTimeAtX (12.0).inSeconds(), 3.0);
}

TEST (TimePositionManager, RoundsHalvesToEvenAndKeepsRangesOrdered)
{
    // One pixel per second from 0 s: x equals the time.
    const FixedTimeMapping mapping (viewPixels (100), 0.0, 100.0);

    struct Case
    {
        double time;
        int expected;
    };
    for (const auto c : { Case { 2.5, 2 }, Case { 3.5, 4 }, Case { 10.4, 10 }, Case { 20.5, 20 }, Case { -1.5, -2 } })
        EXPECT_EQ (mapping.getRoundedXAtTime (RelativeTime (c.time)), c.expected) << c.time;

    EXPECT_EQ (mapping.getRoundedXRangeOfTimeRange ({ RelativeTime (10.4), RelativeTime (20.5) }), juce::Range<int> (10, 20));

    // An empty span maps to an empty pixel range at its start.
    const auto emptyAtStart = mapping.getRoundedXRangeOfTimeRange (juce::Range<RelativeTime>::withStartAndLength (RelativeTime (30.0), RelativeTime (0.0)));
    EXPECT_EQ (emptyAtStart, juce::Range<int> (30, 30));

    // A width of 0 or less gives the pixel range 0 .. 0.
    EXPECT_EQ (viewPixels (0), juce::Range<int> (0, 0));
    EXPECT_EQ (viewPixels (-5), juce::Range<int> (0, 0));
}

TEST (FrequencyPositionManager, LogarithmicAxisWithHighFrequenciesOnTop)
{
    // 55 Hz .. 1760 Hz (five octaves) over 500 pixels: 100 pixels per octave.
    const FixedFrequencyMapping mapping (viewPixels (500), 55.0, 1760.0);

    EXPECT_DOUBLE_EQ (mapping.getYAtFrequency (Frequency (1760.0)), 0.0);
    EXPECT_DOUBLE_EQ (mapping.getYAtFrequency (Frequency (55.0)), 500.0);

    double previousY = 500.0;
    for (double f = 110.0; f <= 1760.0; f *= 2.0)
    {
        const auto y = mapping.getYAtFrequency (Frequency (f));
        EXPECT_NEAR (previousY - y, 100.0, 1e-9) << "octave below " << f << " Hz";
        previousY = y;
    }

    // Round trip and the whole span.
    EXPECT_NEAR (mapping.getFrequencyAtY (mapping.getYAtFrequency (Frequency (440.0))).getHz(), 440.0, 1e-9);
    const auto whole = mapping.getFrequencyRangeOfYRange (juce::Rectangle<int> (0, 0, 10, 500));
    EXPECT_NEAR (whole.getStart().getHz(), 55.0, 1e-9);
    EXPECT_NEAR (whole.getEnd().getHz(), 1760.0, 1e-9);

    // The y range of a frequency range runs from its upper frequency (top) to its lower one.
    const auto rows = mapping.getYRangeOfFrequencyRange ({ Frequency (220.0), Frequency (440.0) });
    EXPECT_NEAR (rows.getStart(), 200.0, 1e-9);
    EXPECT_NEAR (rows.getEnd(), 300.0, 1e-9);
    EXPECT_EQ (mapping.getRoundedYRangeOfFrequencyRange ({ Frequency (220.0), Frequency (440.0) }), juce::Range<int> (200, 300));
}

TEST (FrequencyPositionManager, GuardsReturnTheRangeStart)
{
    struct Case
    {
        const char* what;
        juce::Range<int> pixels;
        double f0, f1;
    };

    const Case cases[] {
        { "empty frequency range", { 10, 110 }, 440.0, 440.0 },
        { "non-positive range start", { 10, 110 }, 0.0, 880.0 },
        { "empty pixel range", { 10, 10 }, 110.0, 880.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const FixedFrequencyMapping mapping (c.pixels, c.f0, c.f1);
        const auto y = mapping.getYAtFrequency (Frequency (220.0));
        const auto f = mapping.getFrequencyAtY (50.0);
        EXPECT_FALSE (std::isnan (y));
        EXPECT_FALSE (std::isnan (f.getHz()));

        if (c.pixels.isEmpty() && c.f0 > 0.0)
        {
            EXPECT_DOUBLE_EQ (f.getHz(), c.f0);
        }
        else
        {
            EXPECT_DOUBLE_EQ (y, c.pixels.getStart());
            EXPECT_DOUBLE_EQ (f.getHz(), c.f0);
        }
    }

    // A non-positive frequency on a usable axis.
    const FixedFrequencyMapping mapping (viewPixels (100), 110.0, 880.0);
    EXPECT_DOUBLE_EQ (mapping.getYAtFrequency (Frequency (0.0)), 0.0);
    EXPECT_DOUBLE_EQ (mapping.getYAtFrequency (Frequency (-5.0)), 0.0);
}
} // namespace
