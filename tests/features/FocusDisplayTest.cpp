/*
 * Checks the focus picture from the inside out: the afterglow filter on small images, single
 * frames rendered with chosen timestamps, the painted component, and at last the running display
 * with its thread. The fixture's source supplies the points and its display passes size and model
 * state to the renderer, whose front image the tests read. Frames build on each other, so a test
 * that wants one frame alone restarts the picture first, while the fading tests render again
 * without a restart. Painting tests take snapshots before and after a change of model state and
 * compare single pixels.
 */
#include "FocusViewTestSupport.h"

#include "MessagePump.h"
#include "features/focusview/AnimatedFocusDisplay.h"
#include "features/focusview/Focus.h"

#include <cmath>
#include <random>

namespace
{
using namespace velmora::Lirado::Features::FocusView;
using focus_test::makePoint;

// A software image keeps its pixels in memory, and it starts cleared, so only a colour other than
// zero needs filling in.
juce::Image makeImage (int width, int height, juce::uint32 argb = 0)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    if (argb != 0)
        image.clear (image.getBounds(), juce::Colour (argb));
    return image;
}

// Returns the stored bytes in memory order with the colour channels premultiplied by alpha, unlike
// getPixelAt(), which undoes that. The filter works on these bytes; index 3 is alpha.
std::array<int, 4> channelsAt (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const auto* pixel = data.getPixelPointer (x, y);
    return { pixel[0], pixel[1], pixel[2], pixel[3] };
}

//==============================================================================
TEST (FocusAfterglow, KernelIsAGaussianOfRadiusOneSummingToTheGain)
{
    const AfterglowFilter filter (0.95f);
    const auto kernel = filter.getKernel();

    double sum = 0.0;
    for (auto w : kernel)
        sum += static_cast<double> (w);
    EXPECT_NEAR (sum, 0.95, 1e-6);
    // The kernel is stored row by row, so index 4 is the centre, 1 a side neighbour at distance 1
    // and 0 a corner at distance √2. With exp(-d²/2) that gives exp(-0.5) and exp(-1). Ratios are
    // compared because the scaling to the gain cancels out in them.
    EXPECT_NEAR (static_cast<double> (kernel[1] / kernel[4]), std::exp (-0.5), 1e-6);
    EXPECT_NEAR (static_cast<double> (kernel[0] / kernel[4]), std::exp (-1.0), 1e-6);
}

// One bright pixel spreads into the nine weights, each channel truncated (the fixed-point sum may
// land one step lower).
TEST (FocusAfterglow, SingleBrightPixelSpreadsIntoTheWeights)
{
    // White fills all four channels alike, the second colour gives them different values, and the
    // third is half transparent, so its stored channels are smaller than the ones written here.
    const juce::uint32 colours[] { 0xffffffff, 0xff4d88ff, 0x80402010 };

    for (const auto argb : colours)
    {
        SCOPED_TRACE (juce::String::toHexString (static_cast<int> (argb)).toStdString());
        auto source = makeImage (9, 7);
        // The pixel sits in the middle, so its nine targets stay clear of the outer rows and
        // columns, which the filter blanks.
        source.setPixelAt (4, 3, juce::Colour (argb));
        auto destination = makeImage (9, 7);
        AfterglowFilter filter (0.95f);
        // A fade of 1 leaves the kernel weights as the only factor.
        filter.process (source, destination, 1.0f);

        const auto kernel = filter.getKernel();
        const auto bright = channelsAt (source, 4, 3);

        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
            {
                const auto got = channelsAt (destination, x, y);
                const auto dx = x - 4, dy = y - 3;

                for (size_t c = 0; c < 4; ++c)
                {
                    if (std::abs (dx) > 1 || std::abs (dy) > 1)
                    {
                        EXPECT_EQ (got[c], 0) << x << "," << y;
                        continue;
                    }
                    // Maps an offset to the row-by-row index: (-1, -1) gives 0 and (0, 0) gives 4.
                    // The centre weight is about 0.194, so a channel of 255 is expected at
                    // floor(49.46) = 49, and 48 is accepted too.
                    const auto weight = static_cast<double> (kernel[static_cast<size_t> ((dy + 1) * 3 + dx + 1)]);
                    const auto expected = static_cast<int> (std::floor (bright[c] * weight));
                    EXPECT_LE (got[c], expected) << x << "," << y << " channel " << c;
                    EXPECT_GE (got[c], expected - 1) << x << "," << y << " channel " << c;
                }
            }
    }
}

// A uniform picture: every written pixel keeps 95 % times the fade; the first and last written
// columns, and the first and last rows, become transparent whatever the destination held.
TEST (FocusAfterglow, EdgesAreClearedAndTheInteriorFadesByTheElapsedTime)
{
    struct Case
    {
        double elapsedMs;
        double fade;
    };
    // The fade is the gain raised to elapsed / 50 ms: 100 ms gives 0.95² = 0.9025 and 25 ms the
    // square root. Negative time counts as none, so a clock that steps back cannot brighten the
    // picture.
    const Case cases[] { { 0.0, 1.0 }, { 50.0, 0.95 }, { 100.0, 0.9025 }, { 25.0, std::sqrt (0.95) }, { 500.0, std::pow (0.95, 10.0) }, { -20.0, 1.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.elapsedMs);
        const auto fade = AfterglowFilter::getFadeForElapsedTime (0.95f, c.elapsedMs);
        EXPECT_NEAR (static_cast<double> (fade), c.fade, 1e-6);

        const auto source = makeImage (40, 12, 0xc8c8c8c8);
        // The destination starts opaque white, so a border pixel that the filter skipped would
        // still read 255 and fail.
        auto destination = makeImage (40, 12, 0xffffffff);
        AfterglowFilter filter (0.95f);
        filter.process (source, destination, fade);

        // Alpha 0xc8 is 200. In a uniform area the kernel contributes its sum, 0.95, so 50 ms
        // gives floor(200 * 0.95 * 0.95) = 180.
        const auto expected = static_cast<int> (std::floor (200.0 * 0.95 * c.fade));
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 40; ++x)
            {
                const auto got = channelsAt (destination, x, y)[3];
                if (y == 0 || y == 11 || x == 0 || x == 39)
                    EXPECT_EQ (got, 0) << x << "," << y;
                else
                    EXPECT_NEAR (got, expected, 1) << x << "," << y;
            }
    }
}

// Against the framework's own convolution with the same kernel (which rounds where we truncate) on
// a random picture, half of it empty.
TEST (FocusAfterglow, MatchesTheFrameworkConvolution)
{
    // The seed is fixed, so a failure can be repeated with the same picture. Columns 32 to 63 stay
    // transparent, which also puts a hard edge between full and empty areas under test.
    std::mt19937 random (73);
    std::uniform_int_distribution<int> channel (0, 255);
    auto source = makeImage (64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const auto alpha = static_cast<juce::uint8> (channel (random));
            source.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> (channel (random)), static_cast<juce::uint8> (channel (random)),
                                                   static_cast<juce::uint8> (channel (random)), alpha));
        }

    AfterglowFilter filter (0.95f);
    auto ours = makeImage (64, 48);
    filter.process (source, ours, 1.0f);

    juce::ImageConvolutionKernel kernel (3);
    const auto weights = filter.getKernel();
    // Turns the flat index into column and row: i = 5 becomes column 2, row 1.
    for (int i = 0; i < 9; ++i)
        kernel.setKernelValue (i % 3, i / 3, weights[static_cast<size_t> (i)]);
    auto theirs = source.createCopy();
    kernel.applyToImage (theirs, source, source.getBounds());

    // The outermost pixels are left out because our filter clears them while the framework's
    // convolution does not. The tolerance of 2 absorbs rounding against truncating.
    for (int y = 1; y < 47; ++y)
        for (int x = 1; x < 63; ++x)
        {
            const auto a = channelsAt (ours, x, y);
            const auto b = channelsAt (theirs, x, y);
            for (size_t c = 0; c < 4; ++c)
                ASSERT_NEAR (a[c], b[c], 2) << x << "," << y << " channel " << c;
        }
}

//==============================================================================
struct FocusDisplayFixture : timeline_test::TimelineFixture
{
    // With 578 pixels the middle falls exactly on column 289, where a point of stereo position 0
    // is centred.
    static constexpr int width = 578, height = 600;

    FocusDisplayFixture()
    {
        display.setBounds (0, 0, width, height);
        // Sets the reference at -20 dB. The levels in the tests are chosen around it: -15 dB is 5
        // dB above and gives a dot of 55 pixels.
        file().analysis.rms = velmora::Lirado::Model::Level::fromGain (juce::Decibels::decibelsToGain (-20.0));
    }

    /** One frame from a blank picture with `points`. */
    juce::Image renderOnce (std::vector<velmora::Lirado::FocusPoint> points)
    {
        source.setPoints (std::move (points));
        auto& renderer = display.getRenderer();
        // Takes the settings anew for each frame, so changes a test made to the model or the size
        // before the call are included.
        renderer.setFrameSettings (display.makeFrameSettings());
        // Restart and frame share one timestamp, so no time passes between them and nothing of an
        // earlier picture remains.
        renderer.restartPicture (1000.0);
        renderer.renderFrame (1000.0);
        return renderer.getFrontImage();
    }

    /** Bounds of the pixels that are not transparent. */
    static juce::Rectangle<int> drawnArea (const juce::Image& image)
    {
        // One rectangle per pixel is enough, since only the common bounds are wanted. A blank
        // image gives an empty rectangle, which the tests use as "nothing drawn".
        juce::RectangleList<int> drawn;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    drawn.addWithoutMerging ({ x, y, 1, 1 });
        return drawn.getBounds();
    }

    // Declared before the display, which is constructed with it and destroyed before it.
    focus_test::SyntheticFocusSource source;
    AnimatedFocusDisplay display { context, source };
};

// Points from a table, each alone in a frame, reference level -20 dB: where a dot appears and how
// big it is (anti-aliased edges may add a pixel).
TEST_F (FocusDisplayFixture, OneFrameDrawsThePointsInRangeAndLoudEnough)
{
    // Points carry a linear amplitude, while the table is easier to read in decibels.
    const auto gainAt = [] (double db) { return static_cast<float> (juce::Decibels::decibelsToGain (db)); };
    struct Case
    {
        const char* name;
        double hz;
        float amplitude;
        double diameter; // 0: not drawn
    };
    // With l = (level - reference + 30) / 35 the diameter is 55 * l². At -15 dB l is 1, giving 55
    // px; at -32.5 dB l is 0.5, giving 13.75 px; at -50 dB it reaches 0 and nothing is drawn. The
    // lower frequency limit is inclusive, as the 50 and 49.9 Hz rows show.
    const Case cases[] {
        { "8000 Hz is above the display", 8000.0, gainAt (-15.0), 0.0 },
        { "50 Hz sits on the bottom edge", 50.0, gainAt (-15.0), 55.0 },
        { "reference - 30 dB is not drawn", 1000.0, gainAt (-50.0), 0.0 },
        { "quieter still is not drawn", 1000.0, gainAt (-70.0), 0.0 },
        { "reference + 5 dB is 55 px across", 1000.0, gainAt (-15.0), 55.0 },
        { "louder is bigger", 1000.0, gainAt (-10.0), 55.0 * std::pow (40.0 / 35.0, 2.0) },
        { "halfway", 1000.0, gainAt (-32.5), 55.0 / 4.0 },
        { "49.9 Hz is below the display", 49.9, gainAt (-15.0), 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = renderOnce ({ makePoint (c.hz, 0.0f, c.amplitude) });
        const auto area = drawnArea (image);

        if (c.diameter == 0.0)
        {
            EXPECT_TRUE (area.isEmpty());
            continue;
        }
        const auto expectedY = focus_test::yOfFrequency (c.hz, height);
        EXPECT_NEAR (area.getWidth(), c.diameter, 1.5);
        EXPECT_NEAR (area.getCentreX(), width / 2, 1);
        // Height and centre can be checked only when the whole dot fits above the bottom edge. At
        // 50 Hz the centre lies on the edge, so 27.5 of the 55 pixels remain visible.
        if (expectedY < height - c.diameter / 2)
        {
            EXPECT_NEAR (area.getHeight(), c.diameter, 1.5);
            EXPECT_NEAR (area.getCentreY(), expectedY, 1.5);
        }
        else
        {
            EXPECT_NEAR (area.getHeight(), c.diameter / 2, 1.5); // half of it lies below the edge
        }
    }
}

TEST_F (FocusDisplayFixture, SilentSongDrawsEveryPointInRangeEvenOfMagnitudeZero)
{
    // A gain of zero has no finite decibel value, so the reference takes a floor here; the sizes
    // expected below correspond to -100 dB.
    file().analysis.rms = velmora::Lirado::Model::Level::fromGain (0.0);
    display.resized(); // the settings follow the model through the listener as well; make sure

    const float amplitudes[] { 0.0f, 1e-9f, 1e-6f, 1e-4f };
    for (const auto amplitude : amplitudes)
    {
        SCOPED_TRACE (amplitude);
        const auto area = drawnArea (renderOnce ({ makePoint (1000.0, -0.5f, amplitude) }));
        ASSERT_FALSE (area.isEmpty());
        // Levels are held at -100 dB from below, so the first three amplitudes give the same dot:
        // l = 30 / 35, about 40.4 px. The last one is -80 dB, with l = 50 / 35 and about 112 px.
        const auto levelDb = juce::jmax (-100.0, amplitude > 0.0f ? 20.0 * std::log10 (static_cast<double> (amplitude)) : -100.0);
        const auto l = (levelDb + 130.0) / 35.0;
        // Anti-aliased edges: the partly covered pixels on both sides count.
        EXPECT_GE (area.getWidth(), l * l * 55.0 - 0.5);
        EXPECT_LE (area.getWidth(), l * l * 55.0 + 2.0);
        // Stereo position -0.5 lies halfway between the left edge and the middle, a quarter of the
        // width.
        EXPECT_NEAR (area.getCentreX(), width / 4, 1);
    }
}

// Full-level dots at the top row and on the bottom edge take the two dot colours unchanged.
TEST_F (FocusDisplayFixture, DotColoursGoFromTopToBottomColour)
{
    const auto top = display.findColour (0x3000015);
    const auto bottom = display.findColour (0x300000f);
    // Pins the two colours themselves, so the pixel checks below compare against known values and
    // not merely against whatever the lookup returns.
    EXPECT_EQ (top.getARGB(), 0xffdbe7ffu);
    EXPECT_EQ (bottom.getARGB(), 0xff4d88ffu);

    const auto loud = static_cast<float> (juce::Decibels::decibelsToGain (-15.0));
    // 7990 Hz is just under the upper limit and 50 Hz exactly on the lower one. The two points sit
    // left and right, so neither dot covers the other.
    const auto image = renderOnce ({ makePoint (7990.0, -0.5f, loud), makePoint (50.0, 0.5f, loud) });

    EXPECT_EQ (image.getPixelAt (width / 4, 0).getARGB(), top.getARGB());
    EXPECT_EQ (image.getPixelAt (3 * width / 4, height - 1).getARGB(), bottom.getARGB());

    // Quieter dots blend towards transparent black by (1 - sqrt l) / 2.
    const auto quiet = renderOnce ({ makePoint (50.0, 0.5f, static_cast<float> (juce::Decibels::decibelsToGain (-32.5))) });
    // At -32.5 dB l is 0.5, so the blend is (1 - 0.707) / 2, about 0.146, and the alpha drops from
    // 255 to about 218.
    const auto expected = bottom.interpolatedWith (juce::Colours::transparentBlack, static_cast<float> ((1.0 - std::sqrt (0.5)) / 2.0));
    const auto got = quiet.getPixelAt (3 * width / 4, height - 1);
    EXPECT_NEAR (got.getAlpha(), expected.getAlpha(), 1);
    EXPECT_NEAR (got.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (got.getBlue(), expected.getBlue(), 2);
}

// The second frame shows the first one faded and smeared by the time between them.
TEST_F (FocusDisplayFixture, NextFrameFadesByTheElapsedTime)
{
    auto first = renderOnce ({ makePoint (1000.0, 0.0f, static_cast<float> (juce::Decibels::decibelsToGain (-15.0))) });
    const auto centreY = juce::roundToInt (focus_test::yOfFrequency (1000.0, height));
    const auto before = first.getPixelAt (width / 2, centreY).getAlpha();
    ASSERT_EQ (before, 255);

    // Without points the next frame holds nothing but what the filter leaves of the first.
    source.setPoints ({});
    display.getRenderer().renderFrame (1100.0); // 100 ms later
    const auto after = display.getRenderer().getFrontImage().getPixelAt (width / 2, centreY).getAlpha();
    // The neighbours of the centre pixel are opaque as well, so smearing costs only the kernel sum
    // 0.95. The 100 ms add 0.95² = 0.9025: 255 * 0.95 * 0.9025 is 218.6, expected as 218.
    EXPECT_NEAR (after, std::floor (255.0 * 0.95 * 0.9025), 1);
}

// A new display size reallocates both buffers: the picture starts again from blank at that size.
TEST_F (FocusDisplayFixture, ResizingStartsThePictureAgainFromBlank)
{
    const auto first = renderOnce ({ makePoint (1000.0, 0.0f, static_cast<float> (juce::Decibels::decibelsToGain (-15.0))) });
    ASSERT_FALSE (drawnArea (first).isEmpty());

    source.setPoints ({});
    // No settings are passed to the renderer by hand here, so the new size has to reach it through
    // the display.
    display.setSize (300, 200);
    auto& renderer = display.getRenderer();
    // Only 10 ms after the first frame, when fading alone would have left the old dot clearly
    // visible. A blank picture therefore proves the restart.
    renderer.renderFrame (1010.0);
    const auto resized = renderer.getFrontImage();
    EXPECT_EQ (resized.getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    EXPECT_TRUE (drawnArea (resized).isEmpty());

    // Nothing is drawn while the display has no area.
    display.setSize (0, 200);
    // The point is loud and in range, so the missing area is the only reason for no frame to be
    // counted.
    source.setPoints ({ makePoint (1000.0, 0.0f, 1.0f) });
    const auto before = renderer.getFrameCount();
    renderer.renderFrame (1020.0);
    EXPECT_EQ (renderer.getFrameCount(), before);
}

//==============================================================================
struct FocusPaintFixture : FocusDisplayFixture
{
    // Paints the whole component anew for each call, so every pixel read reflects the model state
    // at that moment.
    juce::Colour pixel (int x, int y) { return display.createComponentSnapshot (display.getLocalBounds()).getPixelAt (x, y); }

    // Works out the expected colour with JUCE's own overlay and allows one step per channel for
    // rounding. Alpha is not compared.
    static void expectBlend (juce::Colour got, juce::Colour under, juce::Colour over, const char* what)
    {
        const auto expected = under.overlaidWith (over);
        EXPECT_NEAR (got.getRed(), expected.getRed(), 1) << what;
        EXPECT_NEAR (got.getGreen(), expected.getGreen(), 1) << what;
        EXPECT_NEAR (got.getBlue(), expected.getBlue(), 1) << what;
    }

    // Covers columns 100 to 299 and rows 150 to 329; getRight() is exclusive, so the last column
    // inside is getRight() - 1.
    juce::Rectangle<int> selection { 100, 150, 200, 180 };
    // Sample points away from the grid lines.
    juce::Point<int> inside { 160, 240 }, outside { 30, 500 };
};

TEST_F (FocusPaintFixture, OutsideIsDarkenedInsideWhenInvertedWithATwoPixelFrame)
{
    auto& focus = file().engineState.focus;
    // The plain colours are sampled before a selection is set, as the base for each blend below.
    const auto plainInside = pixel (inside.x, inside.y);
    const auto plainOutside = pixel (outside.x, outside.y);
    const auto frame = display.findColour (0x300003e);
    display.setSelection (selection);

    using State = velmora::Lirado::Model::Focus::State;
    focus.state = State::enabled;
    expectBlend (pixel (outside.x, outside.y), plainOutside, juce::Colours::black.withAlpha (0.6f), "outside, focus on");
    EXPECT_EQ (pixel (inside.x, inside.y), plainInside);
    // The frame lies within the selection: columns 100 and 101 carry it, as does 299 on the right,
    // while 102 is plain again and 99 already belongs to the darkened outside.
    EXPECT_EQ (pixel (selection.getX(), inside.y), frame);
    EXPECT_EQ (pixel (selection.getX() + 1, inside.y), frame);
    EXPECT_EQ (pixel (selection.getRight() - 1, inside.y), frame);
    EXPECT_EQ (pixel (selection.getX() + 2, inside.y), plainInside);
    expectBlend (pixel (selection.getX() - 1, inside.y), plainInside, juce::Colours::black.withAlpha (0.6f), "just left of it");

    focus.state = State::enabledInverted;
    expectBlend (pixel (inside.x, inside.y), plainInside, juce::Colours::black.withAlpha (0.9f), "inside, inverted");
    EXPECT_EQ (pixel (outside.x, outside.y), plainOutside);
    // Inverted, the frame is drawn at half strength over the pixel that has already been darkened,
    // so the expected colour needs both layers in this order.
    expectBlend (pixel (selection.getX(), inside.y), plainInside.overlaidWith (juce::Colours::black.withAlpha (0.9f)), frame.withAlpha (0.5f),
                 "frame at half strength");

    // The selection is still set, so this shows that the state alone switches off both dimming and
    // frame.
    focus.state = State::disabled;
    EXPECT_EQ (pixel (outside.x, outside.y), plainOutside);
    EXPECT_EQ (pixel (selection.getX(), inside.y), plainInside);
}

TEST_F (FocusPaintFixture, ZeroSizeSelectionDrawsNeitherDimmingNorFrame)
{
    file().engineState.focus.state = velmora::Lirado::Model::Focus::State::enabled;
    // Taken with the focus enabled but before the test sets a selection, so both the dimming and
    // the frame would show up as a difference.
    const auto plain = display.createComponentSnapshot (display.getLocalBounds());

    for (const auto& empty : { juce::Rectangle<int> (100, 150, 0, 180), juce::Rectangle<int> (100, 150, 200, 0), juce::Rectangle<int>() })
    {
        display.setSelection (empty);
        const auto snapshot = display.createComponentSnapshot (display.getLocalBounds());
        // The last two points lie on the left and top edges that the degenerate rectangles would
        // have, where a stray frame would appear.
        for (const auto& p : { outside, inside, juce::Point<int> (100, 200), juce::Point<int> (150, 150) })
            EXPECT_EQ (snapshot.getPixelAt (p.x, p.y), plain.getPixelAt (p.x, p.y)) << empty.toString();
    }
}

TEST_F (FocusPaintFixture, SpectrogramBandIsTintedOnlyWithThePianoRoll)
{
    auto& viewState = file().viewState;
    using Content = velmora::Lirado::Model::ViewState::LoopViewContent;
    viewState.spectrogramRangePreview = juce::Range<focus_test::Frequency> (focus_test::Frequency (200.0), focus_test::Frequency (800.0));
    // The offset of three rows moves the sample off the grid line at 400 Hz, well within the 200
    // to 800 Hz band. The sample at 850 Hz lies just above the band's upper edge.
    const auto inBand = juce::roundToInt (focus_test::yOfFrequency (400.0, height)) + 3;
    const auto aboveBand = juce::roundToInt (focus_test::yOfFrequency (850.0, height));
    const auto plainIn = pixel (outside.x, inBand);
    const auto plainAbove = pixel (outside.x, aboveBand);

    viewState.loopViewContent = Content::pianoRoll;
    expectBlend (pixel (outside.x, inBand), plainIn, juce::Colours::white.withAlpha (0.1f), "in the band");
    EXPECT_EQ (pixel (outside.x, aboveBand), plainAbove);

    // The preview range is left in place, so the missing tint is due to the view's content alone.
    viewState.loopViewContent = Content::waveform;
    EXPECT_EQ (pixel (outside.x, inBand), plainIn);
}

TEST_F (FocusPaintFixture, BackgroundGridLinesAtStereoQuartersAndFrequencySteps)
{
    const auto snapshot = display.createComponentSnapshot (display.getLocalBounds());
    const auto background = display.findColour (0x300003c);
    const auto grid = display.findColour (0x300003d);
    // A row between the lines of 400 and 500 Hz, where only the vertical lines can be met.
    const auto clearRow = juce::roundToInt (focus_test::yOfFrequency (450.0, height)) + 2;

    // The outer quarters fall on half pixels, 144.5 and 433.5, so the columns are rounded with
    // juce::roundToInt before sampling.
    for (const auto x : { juce::roundToInt (0.25 * width), juce::roundToInt (0.5 * width), juce::roundToInt (0.75 * width) })
        EXPECT_EQ (snapshot.getPixelAt (x, clearRow), grid) << x;
    EXPECT_EQ (snapshot.getPixelAt (10, clearRow), background);

    // Samples lines from the steps of ten, a hundred and a thousand hertz. Column 10 is clear of
    // the vertical lines.
    for (const auto hz : { 60.0, 90.0, 100.0, 700.0, 1000.0, 7000.0 })
        EXPECT_EQ (snapshot.getPixelAt (10, juce::roundToInt (focus_test::yOfFrequency (hz, height))), grid) << hz;
}

//==============================================================================
// The display runs exactly while the focus is on, the panel expanded and the song playing.
TEST_F (FocusDisplayFixture, RunsExactlyWhenEnabledExpandedAndPlaying)
{
    focus_test::RecordingFocusActions actions (context.model);
    // The panel brings its own display, separate from the fixture's, and both look at the same
    // model.
    Focus panel (context, source, actions);
    panel.setBounds (0, 0, 300, 300);
    auto& focus = file().engineState.focus;
    using State = velmora::Lirado::Model::Focus::State;

    // Each bit is one condition, so 0 to 7 covers all combinations. With 5 the focus is enabled
    // and the song plays but the panel is collapsed, so the display must rest; only 7 makes it
    // run.
    for (int bits = 0; bits < 8; ++bits)
    {
        const bool enabled = (bits & 1) != 0, expanded = (bits & 2) != 0, playing = (bits & 4) != 0;
        SCOPED_TRACE (testing::Message() << "enabled " << enabled << " expanded " << expanded << " playing " << playing);
        focus.state = enabled ? State::enabled : State::disabled;
        file().viewState.isFocusExpanded = expanded;
        file().engineState.setPlaying (playing);
        EXPECT_EQ (panel.getDisplay().isActive(), enabled && expanded && playing);
    }

    // The last combination leaves the song playing. Stopping it here ends the panel's activity
    // before the panel is destroyed.
    file().engineState.setPlaying (false);
}

TEST_F (FocusDisplayFixture, ManyTogglesAndDestroyingWhileRunningEndPromptly)
{
    // Switches back and forth without pumping messages in between, so starting and stopping may
    // not depend on the message loop.
    for (int i = 0; i < 500; ++i)
    {
        display.setActive (true);
        ASSERT_TRUE (display.isActive());
        display.setActive (false);
        ASSERT_FALSE (display.isActive());
    }

    source.setPoints ({ makePoint (1000.0, 0.0f, 0.5f) });
    auto running = std::make_unique<AnimatedFocusDisplay> (context, source);
    running->setBounds (0, 0, 200, 200);
    running->setActive (true);
    // Waits for a finished frame, so that the destruction below meets a thread that has really
    // started work.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return running->getRenderer().getFrameCount() >= 1; }, 3000));
    running = nullptr; // stops the thread, waiting for it
}

// Frames follow the paints: each painted frame lets the thread render the next; a restart begins
// from a blank picture, and a stopped display shows only its background.
TEST_F (FocusDisplayFixture, RestartBeginsFromABlankPicture)
{
    source.setPoints ({ makePoint (1000.0, 0.1f, static_cast<float> (juce::Decibels::decibelsToGain (-15.0))) });
    auto& renderer = display.getRenderer();
    // The frame count runs on across stops, so callers pass a total and not a number of new
    // frames. The result is false if the total is not reached within three seconds.
    const auto paintUntilFrames = [&] (int frames)
    {
        return lirado::test::pumpMessagesUntil (
            [&]
            {
                display.createComponentSnapshot (display.getLocalBounds()); // paints, letting the next frame come
                return renderer.getFrameCount() >= frames;
            },
            3000);
    };
    // Off the grid lines, so that the stopped display shows plain background there.
    const auto centre = juce::Point<int> (juce::roundToInt (width * 1.1 / 2.0), juce::roundToInt (focus_test::yOfFrequency (1000.0, height)) + 3);

    display.setActive (true);
    ASSERT_TRUE (paintUntilFrames (3));
    // The dot is drawn again in every frame, so it stays nearly opaque despite the fading. The
    // limit of 200 leaves room for that.
    EXPECT_GT (renderer.getFrontImage().getPixelAt (centre.x, centre.y).getAlpha(), 200);
    const auto dotOnScreen = display.createComponentSnapshot (display.getLocalBounds()).getPixelAt (centre.x, centre.y);

    display.setActive (false);
    const auto stoppedPixel = display.createComponentSnapshot (display.getLocalBounds()).getPixelAt (centre.x, centre.y);
    EXPECT_NE (stoppedPixel, dotOnScreen);
    EXPECT_EQ (stoppedPixel, display.findColour (0x300003c)) << "only the background shows";

    source.setPoints ({});
    // Taken while the display is stopped, so one more than this can only be a frame rendered after
    // the restart.
    const auto framesBefore = renderer.getFrameCount();
    display.setActive (true);
    ASSERT_TRUE (paintUntilFrames (framesBefore + 1));
    // Stopped before the image is read, so the thread cannot render into the picture while its
    // pixels are examined.
    display.setActive (false);
    EXPECT_TRUE (drawnArea (renderer.getFrontImage()).isEmpty());
}
} // namespace
