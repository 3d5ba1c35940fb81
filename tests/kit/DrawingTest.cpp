/*
 * Checks the frequency mapping with plain numbers and the drawing helpers by rendering into small,
 * fully transparent bitmaps and reading single pixels back. Areas and ranges are mostly chosen so
 * that a semitone or a shadow step falls on whole pixels, which lets the expected rows be worked
 * out by hand. In the drawing tests the Graphics object lives in an inner scope that ends before
 * the pixels are read. Two tests also save a picture for viewing, which nothing here compares.
 */
#include "kit/DrawHelpers.h"
#include "kit/PianoRollDrawing.h"

#include "Screenshot.h"

#include <gtest/gtest.h>

#include <cmath>

using velmora::DrawHelpers;
using velmora::FrequencyRange;
using velmora::SemitoneBandColours;
using velmora::MusicTheory::Frequency;
using velmora::MusicTheory::Pitch;
using velmora::MusicTheory::PitchClass;

namespace
{
// Starts fully transparent, so alpha 0 later means that nothing was drawn there. The software
// image type keeps rendering the same on each platform, which the exact pixel values rely on.
juce::Image makeClearImage (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    return image;
}

void saveImage (const juce::Image& image, const juce::String& fileName)
{
    auto file = lirado::test::getTestOutputFolder().getChildFile (fileName);
    // A FileOutputStream on an existing file writes at its end, so an old picture has to go first
    // or the new one would be appended to it.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
}

// Three different opaque colours, so a single pixel tells whether a natural band, an accidental
// band or a line was drawn there.
const SemitoneBandColours bandColours { juce::Colours::white, juce::Colour (0xff202020), juce::Colour (0xff808080) };
} // namespace

// The distance from the top is the height times log (high / hz) / log (high / low). For 55 to 1760
// Hz, five octaves over 500 pixels make 100 pixels each; 110 Hz is four octaves below the top, so
// y = 20 + 400 = 420. Frequencies outside the range are not clamped but land outside the area.
TEST (PianoRollDrawing, MapsFrequencyAndHeightLogarithmically)
{
    struct Case
    {
        double lowHz, highHz;
        juce::Rectangle<int> area;
        double hz;
        float y;
    };

    // Each octave takes the same share of the height, high frequencies at the top.
    const Case cases[] = {
        { 100.0, 400.0, { 0, 0, 10, 200 }, 200.0, 100.0f },
        { 100.0, 400.0, { 0, 0, 10, 200 }, 400.0, 0.0f },
        { 100.0, 400.0, { 0, 0, 10, 200 }, 100.0, 200.0f },
        { 100.0, 400.0, { 0, 50, 10, 200 }, 200.0, 150.0f },
        { 55.0, 1760.0, { 3, 20, 10, 500 }, 110.0, 420.0f },
        { 55.0, 1760.0, { 3, 20, 10, 500 }, 880.0, 120.0f },
        { 440.0, 880.0, { 0, 0, 10, 1200 }, 440.0 * std::pow (2.0, 7.0 / 12.0), 500.0f }, // a fifth: 7 of 12 semitones
        { 100.0, 400.0, { 0, 0, 10, 200 }, 800.0, -100.0f },                                // above the range
    };

    for (const auto& c : cases)
    {
        const FrequencyRange range { Frequency (c.lowHz), Frequency (c.highHz) };
        EXPECT_NEAR (velmora::yOfFrequencyExact (Frequency (c.hz), c.area, range), c.y, 1e-3) << c.hz;
        EXPECT_EQ (velmora::yOfFrequency (Frequency (c.hz), c.area, range), juce::roundToInt (c.y)) << c.hz;
        // The inverse must lead back to the frequency. The tolerance grows with the frequency,
        // since an equal error in y is an equal ratio in Hz.
        EXPECT_NEAR (velmora::frequencyAtY (c.y, c.area, range).getHz(), c.hz, c.hz * 1e-6) << c.y;
    }

    const FrequencyRange range { Frequency (100.0), Frequency (400.0) };
    // Two octaves over 300 pixels, so a third of an octave is 50 pixels up from the bottom. The
    // computed value can fall just short of 250, which rounding absorbs and cutting off would not.
    EXPECT_EQ (velmora::yOfFrequency (Frequency (100.0 * std::pow (2.0, 1.0 / 3.0)), { 0, 0, 10, 300 }, range), 250);
}

// At fractional scales an unsnapped line would spread over two half-covered rows and look blurred.
// The thickness passed is in physical pixels, so the line stays one row high at each scale here.
TEST (PianoRollDrawing, SnappedLineCoversWholePhysicalPixels)
{
    struct Case
    {
        float scale;
        int y, x1, x2;
    };

    const Case cases[] = {
        { 1.0f, 10, 5, 40 },
        { 2.0f, 10, 5, 40 },  // covers 10 .. 10.5: one physical row
        { 1.5f, 10, 5, 40 },  // x1 at 7.5 physical pixels snaps to 8
        { 1.25f, 7, 3, 21 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        // The bitmap is sized in physical pixels, while the line is given in logical ones and
        // scaled by the transform.
        auto image = makeClearImage (juce::roundToInt (60 * c.scale), juce::roundToInt (30 * c.scale));
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            g.setColour (juce::Colours::white);
            velmora::fillSnappedHorizontalLine (g, c.y, c.x1, c.x2, 1.0f);
        }

        // Both ends and the row are rounded after scaling. At 1.25, y = 7 becomes 8.75 and so row
        // 9, and x from 3 to 21 becomes 3.75 to 26.25, so columns 4 to 25 are filled.
        const auto row = juce::roundToInt (c.y * c.scale);
        const auto first = juce::roundToInt (c.x1 * c.scale);
        const auto last = juce::roundToInt (c.x2 * c.scale) - 1;

        for (int x = first; x <= last; ++x)
        {
            // Slightly below 255, because mapping snapped coordinates back through the scale can
            // lose a little coverage. The ends get the matching allowance of 5.
            EXPECT_GE (image.getPixelAt (x, row).getAlpha(), 250) << "x " << x;
            EXPECT_EQ (image.getPixelAt (x, row - 1).getAlpha(), 0) << "x " << x;
            EXPECT_EQ (image.getPixelAt (x, row + 1).getAlpha(), 0) << "x " << x;
        }

        EXPECT_LE (image.getPixelAt (first - 1, row).getAlpha(), 5);
        EXPECT_LE (image.getPixelAt (last + 1, row).getAlpha(), 5);
    }
}

// A band reaches half a semitone, here 5 pixels, above and below its pitch and has a line on both
// borders. A semitone lower the centre is 10 pixels down, so the bottom line of one band and the
// top line of the next share a row.
TEST (PianoRollDrawing, SemitoneBandSpansAQuarterToneEachSide)
{
    // 110 .. 440 Hz over 240 pixels: one semitone is 10 pixels and A3 (220 Hz) lies at y = 120.
    const FrequencyRange range { Frequency (110.0), Frequency (440.0) };
    const juce::Rectangle<int> area (0, 0, 40, 240);

    struct Case
    {
        Pitch pitch;
        int centreY;
        juce::Colour fill;
    };

    // C4 is three semitones above A3, so 120 - 30 = 90; E3 is five below, so 170. A sharp and B
    // flat must give the same band.
    const Case cases[] = {
        { Pitch (PitchClass::A, 3), 120, bandColours.naturalFill },
        { Pitch (PitchClass::ASharp, 3), 110, bandColours.accidentalFill },
        { Pitch (PitchClass::BFlat, 3), 110, bandColours.accidentalFill },
        { Pitch (PitchClass::C, 4), 90, bandColours.naturalFill },
        { Pitch (PitchClass::E, 3), 170, bandColours.naturalFill },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pitch.getName());
        auto image = makeClearImage (area.getWidth(), area.getHeight());
        {
            juce::Graphics g (image);
            velmora::drawSemitoneBand (g, area, c.pitch, range, Frequency (440.0), bandColours);
        }

        // The first and last columns show that the band fills the full width.
        for (const auto x : { 0, area.getWidth() - 1 })
        {
            EXPECT_EQ (image.getPixelAt (x, c.centreY - 6).getAlpha(), 0);
            EXPECT_EQ (image.getPixelAt (x, c.centreY - 5), bandColours.line);
            EXPECT_EQ (image.getPixelAt (x, c.centreY - 4), c.fill);
            EXPECT_EQ (image.getPixelAt (x, c.centreY + 4), c.fill);
            EXPECT_EQ (image.getPixelAt (x, c.centreY + 5), bandColours.line);
            EXPECT_EQ (image.getPixelAt (x, c.centreY + 6).getAlpha(), 0);
        }
    }

    // At A4 = 466.16 Hz (a semitone sharp) the A3 band sits a semitone higher.
    auto image = makeClearImage (area.getWidth(), area.getHeight());
    {
        juce::Graphics g (image);
        velmora::drawSemitoneBand (g, area, Pitch (PitchClass::A, 3), range, Frequency (440.0 * std::pow (2.0, 1.0 / 12.0)), bandColours);
    }
    EXPECT_EQ (image.getPixelAt (10, 110), bandColours.naturalFill);
    EXPECT_EQ (image.getPixelAt (10, 105), bandColours.line);
    // The band now covers rows 105 to 115, so the old centre is clear.
    EXPECT_EQ (image.getPixelAt (10, 120).getAlpha(), 0);
}

TEST (PianoRollDrawing, SemitoneGridFollowsTheKeyboard)
{
    const FrequencyRange range { Frequency (110.0), Frequency (440.0) };
    const juce::Rectangle<int> area (0, 0, 30, 240);
    auto image = makeClearImage (area.getWidth(), area.getHeight());
    {
        juce::Graphics g (image);
        velmora::drawSemitoneGrid (g, area, range, Frequency (440.0), bandColours);
    }
    // Only the width is stretched, so each row of the picture is still a row of the grid.
    saveImage (image.rescaled (120, 240, juce::Graphics::lowResamplingQuality), "kit-semitone-grid.png");

    // Band k above A3 is centred at 120 - 10 k; the black keys lie 1, 3, 6, 8 and 10 semitones above C.
    for (int k = -11; k <= 11; ++k)
    {
        // A is 9 semitones above C, and adding 24 keeps the left side of % positive. For k = -11
        // this is 22 % 12 = 10, a black key; for k = 3 it is 0, the C.
        const auto semitoneAboveC = (9 + k + 24) % 12;
        const auto black = semitoneAboveC == 1 || semitoneAboveC == 3 || semitoneAboveC == 6 || semitoneAboveC == 8
                           || semitoneAboveC == 10;
        const auto centreY = 120 - 10 * k;
        EXPECT_EQ (image.getPixelAt (15, centreY), black ? bandColours.accidentalFill : bandColours.naturalFill) << k;
        EXPECT_EQ (image.getPixelAt (15, centreY + 5), bandColours.line) << k;
    }
}

// The first range ends below C1 itself but above the lower border of its band, about 31.8 Hz, and
// still nothing may appear. A low end of 0 and an infinite high end have no finite logarithm to
// map with.
TEST (PianoRollDrawing, SemitoneGridDrawsNothingBelowC1OrForAnUnusableRange)
{
    const FrequencyRange ranges[] = {
        { Frequency (20.0), Frequency (32.0) },  // C1 is 32.70 Hz
        { Frequency (0.0), Frequency (440.0) },
        { Frequency (110.0), Frequency (std::numeric_limits<double>::infinity()) },
    };

    for (const auto& range : ranges)
    {
        auto image = makeClearImage (20, 100);
        {
            juce::Graphics g (image);
            velmora::drawSemitoneGrid (g, { 0, 0, 20, 100 }, range, Frequency (440.0), bandColours);
        }

        // One column is enough, as bands run across the full width. ASSERT stops at the first
        // wrong pixel rather than reporting up to a hundred.
        for (int y = 0; y < 100; ++y)
            ASSERT_EQ (image.getPixelAt (10, y).getAlpha(), 0) << range.high.getHz() << " at y " << y;
    }
}

// The direction matters when the rectangle shares a path with other shapes: under non-zero
// winding, opposite directions cancel and leave a hole.
TEST (PianoRollDrawing, ClosedRectangleRunsAnticlockwiseFromTheTopLeft)
{
    juce::Path path;
    velmora::addClosedRectanglePath (path, { 1.0f, 2.0f, 10.0f, 20.0f });

    juce::Path::Iterator it (path);
    const std::pair<juce::Path::Iterator::PathElementType, juce::Point<float>> expected[] = {
        { juce::Path::Iterator::startNewSubPath, { 1.0f, 2.0f } },
        { juce::Path::Iterator::lineTo, { 1.0f, 22.0f } },
        { juce::Path::Iterator::lineTo, { 11.0f, 22.0f } },
        { juce::Path::Iterator::lineTo, { 11.0f, 2.0f } },
    };

    for (const auto& [type, point] : expected)
    {
        ASSERT_TRUE (it.next());
        EXPECT_EQ (it.elementType, type);
        EXPECT_EQ (juce::Point<float> (it.x1, it.y1), point);
    }

    // The right-to-left top edge comes from closing the path, not from a fourth line.
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.elementType, juce::Path::Iterator::closePath);
    EXPECT_FALSE (it.next());
}

// Top and bottom use the vertical colour, left and right the horizontal one; the last argument
// picks the primary style when true and the secondary when false. The styles differ in colour and
// size, so a mix-up shows.
TEST (DrawHelpers, EdgeShadowFadesLinearlyFromItsEdge)
{
    DrawHelpers::Configuration configuration;
    configuration.primary.verticalShadowColour = juce::Colours::black;
    configuration.primary.horizontalShadowColour = juce::Colours::red;
    configuration.primary.shadowSize = 10.0f;
    configuration.secondary.verticalShadowColour = juce::Colours::blue;
    configuration.secondary.horizontalShadowColour = juce::Colours::blue;
    configuration.secondary.shadowSize = 20.0f;
    const DrawHelpers helpers (configuration);

    constexpr int width = 100;
    constexpr int height = 60;
    // The path fills the whole image, so distances from its edges are distances from the image
    // borders.
    juce::Path path;
    path.addRectangle (0.0f, 0.0f, (float) width, (float) height);

    struct Case
    {
        int edge;
        juce::Colour colour;
        // Pixel at distance d from the edge, along a line through the middle.
        std::function<juce::Point<int> (int)> pixelAt;
    };

    const Case cases[] = {
        { DrawHelpers::top, juce::Colours::black, [] (int d) { return juce::Point<int> (width / 2, d); } },
        { DrawHelpers::bottom, juce::Colours::black, [] (int d) { return juce::Point<int> (width / 2, height - 1 - d); } },
        { DrawHelpers::left, juce::Colours::red, [] (int d) { return juce::Point<int> (d, height / 2); } },
        { DrawHelpers::right, juce::Colours::red, [] (int d) { return juce::Point<int> (width - 1 - d, height / 2); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edge);
        auto image = makeClearImage (width, height);
        {
            juce::Graphics g (image);
            helpers.fillEdgeShadow (g, path, c.edge, true);
        }

        // Goes past the shadow size of 10 to show that the ramp stays at zero and does not start
        // again.
        for (int d = 0; d < 15; ++d)
        {
            const auto pixel = image.getPixelAt (c.pixelAt (d).x, c.pixelAt (d).y);
            // The pixel spans d .. d + 1 of a ramp from full alpha at the edge to none at 10 pixels.
            const auto ramp = [] (double distance) { return 255.0 * std::max (0.0, 1.0 - distance / 10.0); };
            // Alpha must lie between the ramp's values at the pixel's two sides, give or take 3
            // for rounding. For d = 4 that is 127.5 to 153.
            EXPECT_GE (pixel.getAlpha(), ramp (d + 1) - 3.0) << "d " << d;
            EXPECT_LE (pixel.getAlpha(), ramp (d) + 3.0) << "d " << d;

            // Pixels are stored multiplied by alpha, so at low alpha too few levels are left to
            // recover the exact colour.
            if (pixel.getAlpha() > 40)
            {
                EXPECT_EQ (pixel.withAlpha (1.0f), c.colour) << "d " << d;
            }
        }
    }

    // The secondary style fades over its own size; unknown codes and empty paths draw nothing.
    auto image = makeClearImage (width, height);
    {
        juce::Graphics g (image);
        helpers.fillEdgeShadow (g, path, 4, true);
        helpers.fillEdgeShadow (g, juce::Path(), DrawHelpers::top, true);
    }
    EXPECT_EQ (image.getPixelAt (50, 0).getAlpha(), 0);
    {
        juce::Graphics g (image);
        helpers.fillEdgeShadow (g, path, DrawHelpers::top, false);
    }
    // At distance 10 the primary shadow would have ended, while a 20 pixel ramp is still near
    // half: 114.75 to 127.5 before the allowance.
    EXPECT_GE (image.getPixelAt (50, 10).getAlpha(), 255.0 * (1.0 - 11.0 / 20.0) - 3.0);
    EXPECT_LE (image.getPixelAt (50, 10).getAlpha(), 255.0 * (1.0 - 10.0 / 20.0) + 3.0);
    EXPECT_EQ (image.getPixelAt (50, 10).withAlpha (1.0f), juce::Colours::blue);
}

TEST (DrawHelpers, TopAndSideShadowsUseTheCurrentConfiguration)
{
    DrawHelpers helpers (DrawHelpers::Configuration {});
    // Has to be a reference: the changes below must reach the configuration that helpers draws
    // with, and a copy would leave it as constructed.
    auto& current = helpers.getCurrentConfiguration();
    current.primary.verticalShadowColour = juce::Colours::black;
    current.primary.horizontalShadowColour = juce::Colours::black;
    current.primary.shadowSize = 8.0f;
    EXPECT_EQ (helpers.getStyle (true).shadowSize, 8.0f);
    EXPECT_EQ (helpers.getStyle (false).shadowSize, 0.0f);

    juce::Path panel;
    panel.addRectangle (0.0f, 0.0f, 80.0f, 40.0f);
    auto image = makeClearImage (80, 40);
    {
        juce::Graphics g (image);
        // An opaque white ground turns shadow strength into brightness, so the darker a pixel, the
        // stronger the shadow.
        g.fillAll (juce::Colours::white);
        helpers.fillTopAndSideShadows (g, panel, true);
    }
    saveImage (image.rescaled (320, 160, juce::Graphics::lowResamplingQuality), "kit-sunken-panel.png");

    const auto brightness = [&image] (int x, int y) { return image.getPixelAt (x, y).getBrightness(); };
    EXPECT_LT (brightness (40, 0), 0.1f);            // top edge
    EXPECT_LT (brightness (0, 20), 0.1f);            // left edge
    EXPECT_LT (brightness (79, 20), 0.1f);           // right edge
    EXPECT_GT (brightness (40, 39), 0.99f);          // no bottom shadow
    EXPECT_GT (brightness (40, 20), 0.99f);          // middle untouched
    // At (4, 4) the top and left ramps each let a little over half of the light through, together
    // about a third. At (40, 4) both sides are out of reach and only the top shadow darkens.
    EXPECT_LT (brightness (4, 4), brightness (40, 4)); // the shadows add up in the corner
}
