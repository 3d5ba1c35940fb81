#include "TimelineTestSupport.h"

#include "features/mainview/BeatMarks.h"
#include "kit/ColoredBox.h"

#include <cstring>
#include <map>

namespace
{
using velmora::Lirado::Features::MainView::BarNumberLabel;
using velmora::Lirado::Features::MainView::BarShading;
using velmora::Lirado::Features::MainView::BeatMarks;
using velmora::Lirado::Model::Grid;
using juce::RelativeTime;

constexpr int barColour = 0x300000c;
constexpr int quarterColour = 0x3000011;

juce::Range<RelativeTime> seconds (double start, double end)
{
    return { RelativeTime (start), RelativeTime (end) };
}

// The marks among the strip's children (the bottom edge is a box too, but of another size).
std::vector<const velmora::ColoredBox*> getMarks (const BeatMarks& strip)
{
    std::vector<const velmora::ColoredBox*> marks;
    for (auto* child : strip.getChildren())
        if (auto* box = dynamic_cast<const velmora::ColoredBox*> (child); box != nullptr && box->getWidth() == 1)
            marks.push_back (box);
    return marks;
}

std::vector<const BarNumberLabel*> getLabels (const BeatMarks& strip)
{
    std::vector<const BarNumberLabel*> labels;
    for (auto* child : strip.getChildren())
        if (auto* label = dynamic_cast<const BarNumberLabel*> (child))
            labels.push_back (label);
    return labels;
}

struct MainViewBeatMarks : timeline_test::TimelineFixture
{
    std::unique_ptr<BeatMarks> makeStrip (BeatMarks::Options options, int width, int height = 40)
    {
        auto strip = std::make_unique<BeatMarks> (context, options);
        strip->setBounds (0, 0, width, height);
        return strip;
    }
};

TEST_F (MainViewBeatMarks, FinerMarksAppearOnceTheyLieMoreThanSixPixelsApart)
{
    // 120 bpm over 0 .. 50 s: a strip of w pixels has w / 100 pixels per beat. In 50 s lie 25 bars,
    // 75 further quarters, 100 eighths and 200 sixteenths.
    struct Case
    {
        double pixelsPerBeat;
        size_t expectedMarks;
    };

    for (const auto c : { Case { 5.0, 25 }, Case { 6.1, 100 }, Case { 12.1, 200 }, Case { 24.1, 400 } })
    {
        SCOPED_TRACE (c.pixelsPerBeat);
        auto strip = makeStrip ({}, juce::roundToInt (c.pixelsPerBeat * 100.0));
        strip->setGrid (static_cast<int> (Grid::Resolution::thirtysecond), 0);
        strip->setTimeRange (seconds (0.0, 50.0), false);
        EXPECT_EQ (getMarks (*strip).size(), c.expectedMarks);
    }
}

TEST_F (MainViewBeatMarks, EmptyTimeRangeLeavesTheStripEmpty)
{
    auto strip = makeStrip ({ true, true, true }, 800);
    strip->setTimeRange (seconds (5.0, 5.0), false);
    EXPECT_EQ (strip->getNumChildComponents(), 0);
}

TEST_F (MainViewBeatMarks, SixEightMarksLookLikeQuartersButKeepTheirOwnVisibility)
{
    context.model.getFile().clear();
    lirado::test::openTestSong (context.model, velmora::MusicTheory::TimeSignature (6, velmora::MusicTheory::NoteValue::eighth));

    // 6/8 bars of 1.5 s hold quarter-level points (index 8 and 16) and eighth-level points
    // (4, 12, 20). Range 0 .. 15 s: 10 bars.
    struct Case
    {
        double pixelsPerBeat;
        size_t expectedNonBarMarks;
    };

    for (const auto c : { Case { 8.0, 20 }, Case { 13.0, 50 } })
    {
        SCOPED_TRACE (c.pixelsPerBeat);
        auto strip = makeStrip ({ true, false, false }, juce::roundToInt (c.pixelsPerBeat * 30.0), 40);
        strip->setTimeRange (seconds (0.0, 15.0), false);

        size_t nonBarMarks = 0;
        for (const auto* mark : getMarks (*strip))
        {
            if (mark->getColourIdToPaint() == barColour)
                continue;
            ++nonBarMarks;
            // Quarter colour and the quarter height: the lowest 0.5 of the strip.
            EXPECT_EQ (mark->getColourIdToPaint(), quarterColour) << mark->getX();
            EXPECT_EQ (mark->getY(), 20);
            EXPECT_EQ (mark->getHeight(), 20);
        }
        EXPECT_EQ (nonBarMarks, c.expectedNonBarMarks);
    }
}

TEST_F (MainViewBeatMarks, BarLineAtTheRangeEndGetsAnEmptySlot)
{
    // 0 .. 16 s: bars 0 .. 7 visible, bar 8 starts exactly at the end.
    auto strip = makeStrip ({ false, false, true }, 800);
    strip->setTimeRange (seconds (0.0, 16.0), false);

    const auto& slots = strip->getBarSlots();
    ASSERT_GE (slots.size(), 9u);
    EXPECT_TRUE (slots[8].isEmpty());
    EXPECT_EQ (slots[7], juce::Rectangle<int> (700, 0, 100, 40));
    EXPECT_EQ (slots[0], juce::Rectangle<int> (0, 0, 100, 40));

    for (const auto* mark : getMarks (*strip))
        EXPECT_LT (mark->getX(), 800);
}

TEST_F (MainViewBeatMarks, LeftmostSlotIsClippedAtTheEdgeWhileItsLabelStartsOffScreen)
{
    // 9 .. 25 s over 800 px: 50 px per second; the bar at 8 s lies at x -50, the next at 50.
    auto strip = makeStrip ({ true, false, true }, 800);
    strip->setTimeRange (seconds (9.0, 25.0), false);

    const auto& slots = strip->getBarSlots();
    EXPECT_EQ (slots[4], juce::Rectangle<int> (0, 0, 50, 40));
    EXPECT_EQ (slots[5], juce::Rectangle<int> (50, 0, 100, 40));

    const BarNumberLabel* leftmost = nullptr;
    for (const auto* label : getLabels (*strip))
        if (label->getBarNumber() == 5)
            leftmost = label;

    ASSERT_NE (leftmost, nullptr) << "bar 5 (index 4) is labelled";
    EXPECT_EQ (leftmost->getBounds(), juce::Rectangle<int> (-50, 0, 100, 40));
    EXPECT_EQ (getLabels (*strip).size(), 9u) << "bars 5 .. 13";
}

TEST_F (MainViewBeatMarks, LabelsHideWhenABarIsNarrowerThanItsDigitsPlusTwo)
{
    // 0 .. 6 s holds three bars; a strip of w pixels has bars w / 3 pixels wide.
    const auto digitsWidth = juce::Font (BarNumberLabel::fontHeight, juce::Font::plain).getStringWidthFloat ("0");
    const auto narrowest = static_cast<int> (std::floor (3.0 * (digitsWidth + 2.0)));

    struct Case
    {
        int width;
        bool visible;
    };

    for (const auto c : { Case { 180, true }, Case { narrowest + 3, true }, Case { narrowest, false } })
    {
        SCOPED_TRACE (c.width);
        auto strip = makeStrip ({ true, false, false }, c.width);
        strip->setTimeRange (seconds (0.0, 6.0), false);

        const auto labels = getLabels (*strip);
        ASSERT_EQ (labels.size(), 3u);
        for (const auto* label : labels)
            EXPECT_EQ (label->isVisible(), c.visible);
    }

    // Late in a long song the numbers have three digits: bars wide enough for one digit are too narrow
    // for them, however few labels are in view.
    file().analysis.beats.firstBarNumber = 640;
    {
        auto strip = makeStrip ({ true, false, false }, narrowest + 3);
        strip->setTimeRange (seconds (0.0, 6.0), false);
        for (const auto* label : getLabels (*strip))
            EXPECT_FALSE (label->isVisible()) << label->getLabel().getText();
    }

    // A visible label shows its bar's number, counted from the first bar number.
    file().analysis.beats.firstBarNumber = 0;
    auto strip = makeStrip ({ true, false, false }, 180);
    strip->setTimeRange (seconds (0.0, 6.0), false);
    std::map<int, juce::String> texts;
    for (const auto* label : getLabels (*strip))
        texts[label->getX()] = label->getLabel().getText();
    EXPECT_EQ (texts[0], "0");
    EXPECT_EQ (texts.size(), 3u);
}

TEST_F (MainViewBeatMarks, BarNumbersHideByTheWidthOfABarInEveryMeter)
{
    // Songs with an eighth-note beat every 0.25 s: a bar lasts its meter's eighths x 0.25 s, and the
    // strip shows three bars. A label shows while its bar is wider than its digit plus 2 pixels.
    const auto digitsWidth = juce::Font (BarNumberLabel::fontHeight, juce::Font::plain).getStringWidthFloat ("0");
    namespace MT = velmora::MusicTheory;

    const struct
    {
        const char* meter;
        MT::TimeSignature signature;
    } meters[] = {
        { "4/4", MT::TimeSignature (4, MT::NoteValue::quarter) },
        { "3/4", MT::TimeSignature (3, MT::NoteValue::quarter) },
        { "6/8", MT::TimeSignature (6, MT::NoteValue::eighth) },
        { "5/4", MT::TimeSignature (5, MT::NoteValue::quarter) },
    };

    for (const auto& m : meters)
    {
        SCOPED_TRACE (m.meter);
        context.model.getFile().clear();
        lirado::test::openTestSong (context.model, m.signature);
        const auto barSeconds = MT::getNumEighthNotesInBar (m.signature) * 0.25;
        const auto narrowest = static_cast<int> (std::floor (3.0 * (digitsWidth + 2.0)));

        for (const auto& [width, visible] : { std::pair { narrowest + 3, true }, std::pair { narrowest, false } })
        {
            SCOPED_TRACE (width);
            auto strip = makeStrip ({ true, false, false }, width);
            strip->setTimeRange (seconds (0.0, 3.0 * barSeconds), false);

            const auto labels = getLabels (*strip);
            ASSERT_EQ (labels.size(), 3u);
            for (const auto* label : labels)
                EXPECT_EQ (label->isVisible(), visible) << "bars of " << width / 3.0 << " pixels";
        }
    }
}

TEST_F (MainViewBeatMarks, CorrectionModeDimsTheStrip)
{
    auto strip = makeStrip ({ true, true, true }, 800);
    EXPECT_FLOAT_EQ (strip->getAlpha(), 1.0f);
    file().editState.isInCorrectionMode = true;
    // The framework keeps the opacity in 8 bits.
    EXPECT_NEAR (strip->getAlpha(), 0.5f, 1.0f / 255.0f);
    file().editState.isInCorrectionMode = false;
    EXPECT_FLOAT_EQ (strip->getAlpha(), 1.0f);
}

TEST_F (MainViewBeatMarks, FollowsTheZoomPreviewAndTheGrids)
{
    auto strip = makeStrip ({ false, true, false }, 800);
    // The song opens showing 8 .. 24 s: 8 bars, their lines at 0, 100, ... 700.
    const auto before = getMarks (*strip).size();
    EXPECT_GT (before, 8u);
    EXPECT_EQ (strip->getStripHeight (22), 26);

    file().viewState.zoomBoundsPreview = seconds (0.0, 32.0);
    EXPECT_NE (getMarks (*strip).size(), before);

    // Emptied grids leave no marks.
    file().grids.clear();
    EXPECT_TRUE (getMarks (*strip).empty());
}
TEST_F (MainViewBeatMarks, OpaqueOnlyWhileTheShadingFillsEveryPixelAtFullAlpha)
{
    // An opaque strip is not painted over: a pixel it leaves unpainted would show stale content.
    struct Case
    {
        const char* name;
        BeatMarks::Options options;
        juce::Range<RelativeTime> range;
        bool correction;
        bool expectedOpaque;
    };
    const Case cases[] = {
        { "shaded bars across the view", { false, false, true }, seconds (8.0, 24.0), false, true },
        { "a view that starts before the first bar", { false, false, true }, seconds (-1.0, 10.0), false, false },
        { "dimmed in correction mode", { false, false, true }, seconds (8.0, 24.0), true, false },
        { "the bottom edge is not shaded", { true, true, true }, seconds (8.0, 24.0), false, false },
        { "no shading", {}, seconds (8.0, 24.0), false, false },
        { "empty range", { false, false, true }, seconds (8.0, 8.0), false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file().editState.isInCorrectionMode = c.correction;
        auto strip = makeStrip (c.options, 800, 300);
        strip->setTimeRange (c.range, false);
        EXPECT_EQ (strip->isOpaque(), c.expectedOpaque);

        if (c.correction)
        {
            file().editState.isInCorrectionMode = false;
            EXPECT_TRUE (strip->isOpaque()) << "full alpha again";
        }
    }
}

// A strip's shading painted the fast way (rows copied from a band) and slot by slot into images
// that start out with a pattern, so that any pixel painted differently, painted outside the clip or
// left unpainted shows.
juce::Image paintShading (BarShading& shading, const std::vector<juce::Rectangle<int>>& slots, juce::Rectangle<int> clip,
                          juce::Colour even, juce::Colour odd, float scale, bool mayCopyRows, bool& rowsCopied)
{
    juce::Image image (juce::Image::ARGB, 320, 60, true, juce::SoftwareImageType());

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour::fromRGB ((juce::uint8) (x * 7), (juce::uint8) (y * 13), (juce::uint8) ((x + y) * 3)));

    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.reduceClipRegion (clip);
    rowsCopied = shading.paint (g, slots, { 0, 0, 300, 40 }, even, odd, mayCopyRows);
    return image;
}

bool sameBytes (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (first.getLinePointer (y), second.getLinePointer (y), (size_t) (a.getWidth() * first.pixelStride)) != 0)
            return false;

    return true;
}

TEST (BarShading, CopiedRowsGiveTheSamePixelsAsFillingEachBar)
{
    const auto even = juce::Colour (0xff203040);
    const auto odd = juce::Colour (0xff605040);
    const std::vector<juce::Rectangle<int>> slots { { 0, 0, 70, 40 }, {}, { 70, 0, 100, 40 }, { 170, 0, 130, 40 } };

    struct Case
    {
        const char* name;
        std::vector<juce::Rectangle<int>> slots;
        juce::Rectangle<int> clip;
        juce::Colour even, odd;
        float scale;
        bool expectedRowsCopied;
    };
    // One shading paints every case in turn, as one strip paints again and again with the same band.
    const Case cases[] = {
        { "the whole strip", slots, { 0, 0, 320, 60 }, even, odd, 1.0f, true },
        { "a clip that starts part-way through a band and a bar", slots, { 35, 5, 150, 30 }, even, odd, 1.0f, true },
        { "other colours in a narrower clip", slots, { 100, 20, 40, 7 }, odd, even, 1.0f, true },
        { "a strip lower than a band", { { 0, 0, 120, 9 }, { 120, 0, 180, 9 } }, { 0, 0, 320, 60 }, even, odd, 1.0f, true },
        { "the whole strip again", slots, { 0, 0, 320, 60 }, even, odd, 1.0f, true },
        { "bars of different heights", { { 0, 0, 70, 40 }, { 70, 10, 100, 30 }, { 170, 0, 130, 40 } }, { 0, 0, 320, 60 }, even, odd, 1.0f, false },
        { "a translucent colour", slots, { 0, 0, 320, 60 }, even, odd.withAlpha (0.5f), 1.0f, false },
        { "scaled", slots, { 0, 0, 160, 30 }, even, odd, 2.0f, false },
        { "no bar inside the clip", { { 0, 0, 70, 40 } }, { 100, 0, 50, 40 }, even, odd, 1.0f, false },
    };

    BarShading shading;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bool copied = false;
        const auto fast = paintShading (shading, c.slots, c.clip, c.even, c.odd, c.scale, true, copied);
        EXPECT_EQ (copied, c.expectedRowsCopied);

        BarShading bySlots;
        bool slotsCopied = true;
        const auto slow = paintShading (bySlots, c.slots, c.clip, c.even, c.odd, c.scale, false, slotsCopied);
        EXPECT_FALSE (slotsCopied);
        EXPECT_TRUE (sameBytes (fast, slow));
    }
}
} // namespace
