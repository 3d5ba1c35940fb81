#include "TimelineTestSupport.h"

#include "AllocationGuard.h"
#include "features/mainview/WaveformDrawer.h"

#include <cmath>

namespace
{
using lirado::test::TestSong;
using velmora::Lirado::Features::MainView::WaveformDrawer;
using juce::RelativeTime;

juce::Range<RelativeTime> seconds (double start, double end)
{
    return { RelativeTime (start), RelativeTime (end) };
}

// Lowest low and highest high of the stored values [first, last] over both channels.
juce::Range<float> getExtremes (int first, int last)
{
    auto low = std::numeric_limits<float>::max();
    auto high = -std::numeric_limits<float>::max();
    for (int i = first; i <= last; ++i)
        for (int c = 0; c < TestSong::waveformChannels; ++c)
        {
            low = std::min (low, TestSong::getWaveformValue (i, c).getStart());
            high = std::max (high, TestSong::getWaveformValue (i, c).getEnd());
        }
    return { low, high };
}

bool imageIsBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

struct WaveformDrawerTest : timeline_test::TimelineFixture
{
    float gain() { return file().analysis.waveformGain; }

    WaveformDrawer drawer { context };
};

TEST_F (WaveformDrawerTest, DrawsNothingWithoutSummaryOrRoom)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<int> bounds;
        juce::Range<RelativeTime> range;
    };

    const Case cases[] {
        { "width under 2 px", { 0, 0, 1, 100 }, seconds (0.0, 10.0) },
        { "height 0", { 0, 0, 400, 0 }, seconds (0.0, 10.0) },
        { "empty time range", { 0, 0, 400, 100 }, seconds (5.0, 5.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Image image (juce::Image::ARGB, 400, 100, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        drawer.draw (g, c.bounds, c.range, juce::Colours::blue, juce::Colours::red, false);
        EXPECT_TRUE (drawer.getPoints().empty());
        EXPECT_TRUE (drawer.buildOutline (c.bounds, c.range, false).isEmpty());
        EXPECT_TRUE (imageIsBlank (image));
    }

    file().analysis.waveform.reset();
    juce::Image image (juce::Image::ARGB, 400, 100, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    drawer.draw (g, { 0, 0, 400, 100 }, seconds (0.0, 60.0), juce::Colours::blue, juce::Colours::red, true);
    EXPECT_TRUE (drawer.getPoints().empty());
    EXPECT_TRUE (imageIsBlank (image));
}

TEST_F (WaveformDrawerTest, RangesBeyondAnySongGiveAtMostOnePointPerTwoPixels)
{
    // Ranges that no checked document gives, passed straight in: the outline stays bounded by the
    // width, whatever the range says.
    const auto infinity = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* what;
        double start, end;
    };

    const Case cases[] {
        { "to infinity", 0.0, infinity },
        { "from minus to plus infinity", -infinity, infinity },
        { "not a number", nan, 10.0 },
        { "a range of 1e300 s", -1.0e300, 1.0e300 },
        { "1e18 s of song", 0.0, 1.0e18 },
        { "beyond the song, far out", 1.0e17, 1.0e17 + 60.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::Image image (juce::Image::ARGB, 400, 100, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        drawer.draw (g, { 0, 0, 400, 100 }, seconds (c.start, c.end), juce::Colours::blue, juce::Colours::red, false);
        EXPECT_LE (drawer.getPoints().size(), 203u);
        EXPECT_LE (drawer.getPoints().capacity(), 203u);
    }
}

TEST_F (WaveformDrawerTest, OneAndTwoSidedOutlinesFollowMinimumAndMaximumTimesGain)
{
    // 0 .. 20 s over 400 px: one point per 2 px, a step of 0.1 s covering 10 stored values.
    const juce::Rectangle<int> bounds (0, 10, 400, 100);

    for (const auto oneSided : { true, false })
    {
        SCOPED_TRACE (oneSided ? "one-sided" : "two-sided");
        drawer.buildOutline (bounds, seconds (0.0, 20.0), oneSided);
        const auto& points = drawer.getPoints();
        ASSERT_EQ (points.size(), 200u);

        for (size_t i = 0; i < points.size(); ++i)
        {
            const auto extremes = getExtremes (static_cast<int> (i) * 10, static_cast<int> (i) * 10 + 9);
            EXPECT_NEAR (points[i].x, 2.0 * static_cast<double> (i), 1e-3);

            if (oneSided)
            {
                EXPECT_NEAR (points[i].top, 10.0 + 100.0 * (1.0 - extremes.getEnd() * gain()), 1e-3) << i;
                EXPECT_NEAR (points[i].bottom, 110.0, 1e-3);
            }
            else
            {
                EXPECT_NEAR (points[i].top, 10.0 + 100.0 * (1.0 - extremes.getEnd() * gain()) * 0.5, 1e-3) << i;
                EXPECT_NEAR (points[i].bottom, 10.0 + 100.0 * (1.0 - extremes.getStart() * gain()) * 0.5, 1e-3) << i;
            }
        }
    }

    // Drawn: a one-sided waveform rises from the bottom edge; above the loudest peak stays clear.
    juce::Image image (juce::Image::ARGB, 400, 120, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        drawer.draw (g, bounds, seconds (0.0, 20.0), juce::Colours::blue, juce::Colours::red, true);
    }
    EXPECT_GT (image.getPixelAt (200, 108).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (200, 5).getAlpha(), 0);
}

TEST_F (WaveformDrawerTest, EveryPointHoldsTheExtremesOfExactlyTheStoredValuesItsStepCovers)
{
    // Steps of many sizes, starting on and between stored values: each point's top and bottom are
    // the highest and lowest of the values from its start, rounded, to its end, rounded, minus one.
    const struct
    {
        double start, end;
        int width;
    } cases[] = { { 0.0, 60.0, 1920 }, { 0.0, 60.0, 37 }, { 0.37, 59.9, 400 }, { 13.3, 14.1, 1000 }, { 5.0, 6.55, 58 }, { 1.01, 58.99, 6 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.start) + " .. " + juce::String (c.end) + " s over " + juce::String (c.width) + " px");
        drawer.buildOutline ({ 0, 0, c.width, 100 }, seconds (c.start, c.end), false);
        const auto& points = drawer.getPoints();
        ASSERT_FALSE (points.empty());

        const auto spv = TestSong::secondsPerWaveformValue;
        const auto step = std::max (spv, (c.end - c.start) / (c.width / 2));

        for (size_t i = 0; i < points.size(); ++i)
        {
            const auto t = c.start + (c.end - c.start) * points[i].x / c.width;
            const auto first = static_cast<int> (std::floor (t / spv + 0.5));
            const auto last = std::max (first, static_cast<int> (std::floor ((t + step) / spv + 0.5)) - 1);
            const auto extremes = getExtremes (first, last);
            EXPECT_NEAR (points[i].top, 100.0 * (1.0 - extremes.getEnd() * gain()) * 0.5, 1e-3) << i;
            EXPECT_NEAR (points[i].bottom, 100.0 * (1.0 - extremes.getStart() * gain()) * 0.5, 1e-3) << i;
        }
    }
}

TEST_F (WaveformDrawerTest, DeepZoomGivesOnePointPerStoredValue)
{
    // 10 .. 10.5 s over 1000 px: 2 px are 1 ms, far below one stored value (10 ms).
    drawer.buildOutline ({ 0, 0, 1000, 100 }, seconds (10.0, 10.5), false);
    const auto& points = drawer.getPoints();
    // 10 s is a multiple of the step although 0.01 has no exact binary form: the points are those
    // of 10.00, 10.01 .. 10.49 s.
    ASSERT_EQ (points.size(), 50u);
    EXPECT_NEAR (points.front().x, 0.0f, 1e-3);
    EXPECT_NEAR (points.back().x, 980.0f, 1e-3);

    // One stored value is 20 px.
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_NEAR (points[i].x - points[i - 1].x, 20.0, 1e-2);

    // Each point is one stored value's own range.
    const auto firstIndex = juce::roundToInt ((10.0 + points[0].x * 0.5 / 1000.0) / TestSong::secondsPerWaveformValue);
    const auto extremes = getExtremes (firstIndex, firstIndex);
    EXPECT_NEAR (points[0].top, 100.0 * (1.0 - extremes.getEnd() * gain()) * 0.5, 1e-3);
}

TEST_F (WaveformDrawerTest, RangeStartingBetweenStepsSamplesFromThePreviousStep)
{
    // 10.3 .. 60.3 s over 400 px: a step of 0.25 s; the first point is at 10.25 s, 0.4 px left of
    // the bounds, and covers the stored values of 10.25 .. 10.5 s.
    drawer.buildOutline ({ 0, 0, 400, 100 }, seconds (10.3, 60.3), true);
    const auto& points = drawer.getPoints();
    ASSERT_FALSE (points.empty());
    EXPECT_NEAR (points[0].x, -0.4, 1e-3);
    EXPECT_NEAR (points[1].x, 1.6, 1e-3);

    const auto extremes = getExtremes (1025, 1049);
    EXPECT_NEAR (points[0].top, 100.0 * (1.0 - extremes.getEnd() * gain()), 1e-3);

    // The walk ends before a step would run past the last stored value (60 s).
    EXPECT_LT (points.back().x, 400.0f * (60.0f - 10.3f) / 50.0f);
}

TEST_F (WaveformDrawerTest, RepeatedOutlineDoesNotAllocate)
{
    const juce::Rectangle<int> bounds (0, 0, 1920, 200);
    drawer.buildOutline (bounds, seconds (0.0, 60.0), false);
    EXPECT_NO_ALLOCATION (drawer.buildOutline (bounds, seconds (0.0, 60.0), false));
    EXPECT_NO_ALLOCATION (drawer.buildOutline (bounds, seconds (3.0, 40.0), true));
    EXPECT_FALSE (drawer.getPoints().empty());
}
} // namespace
