/*
 * Checks how spectrogram frames become coloured bars, first through the drawing function alone and
 * then through the view that uses it. The drawing tests paint hand-made frames onto transparent
 * images and read alpha values and lit rows back. The view draws directly while its previews equal
 * the committed ranges and otherwise from a cached image, which jobs on a thread pool rebuild when
 * a song opens. Tests that read the cache therefore wait for pending rebuilds first and hold the
 * image lock while they look at it.
 */
#include "PianoRollTestSupport.h"

#include "MessagePump.h"
#include "controllers/PianoRollLimits.h"
#include "features/pianoroll/PitchEnergies.h"
#include "features/pianoroll/ZoomBoundsSpectrogramView.h"

#include <thread>

namespace
{
using velmora::Lirado::Features::PianoRoll::CachedSpectrogramImage;
using velmora::Lirado::Features::PianoRoll::computeReferenceEnergy;
using velmora::Lirado::Features::PianoRoll::drawPitchEnergies;
using velmora::Lirado::getPianoRollFrequencyLimits;
using namespace pianoroll_test;
using velmora::Lirado::Model::TimedIndexSet;

// From transparent to opaque red, a pixel's alpha directly gives the share of the full colour: 20
// % reads as 51 of 255.
const juce::Colour base = juce::Colours::white.withAlpha (0.0f);
const juce::Colour full = juce::Colours::red;

// Draws onto a cleared image, so any lit pixel comes from the bars. Width and height set the
// scale: 600 px over 6 s is 100 px per second, and 200 px over two semitones is 100 px per
// semitone.
juce::Image drawEnergies (const std::vector<TimedIndexSet>& frames, juce::Range<double> seconds, juce::Range<double> hz, double semitones,
                          int width = 600, int height = 200)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    drawPitchEnergies (g, image.getBounds(), { juce::RelativeTime (seconds.getStart()), juce::RelativeTime (seconds.getEnd()) }, frames,
                       { Frequency (hz.getStart()), Frequency (hz.getEnd()) }, semitones, base, full);
    return image;
}

/** The range A4 ± one semitone: 100 px per semitone over 200 px. */
const juce::Range<double> aroundA4 { midiHz (68.0), midiHz (70.0) };
} // namespace

TEST (PitchEnergies, ReferenceEnergyIsOneFifthOfTheColourAndFiveTimesItIsFull)
{
    // Two frames with one peak each and four empty ones: the reference is (2 + 10) / 6 = 2.
    std::vector<TimedIndexSet> frames { makeFrame (0.0, 1.0, { 440.0f }, { 2.0f }), makeFrame (1.0, 1.0, { 440.0f }, { 10.0f }) };
    // Empty frames count in the mean as well; without these four the reference would be 6 instead
    // of 2.
    for (int i = 2; i < 6; ++i)
        frames.push_back (makeFrame (i, 1.0, {}, {}));

    EXPECT_DOUBLE_EQ (computeReferenceEnergy (frames), 2.0);

    const auto image = drawEnergies (frames, { 0.0, 6.0 }, aroundA4, 0.0);

    struct Case
    {
        const char* name;
        int x;
        int alpha;
        int halfHeightPx; // 100 px per semitone
    };
    // The peak of 2 equals the reference: 0.2 x 255 = 51, and 0.05 x 100 = 5 px each way. The peak
    // of 10 is five times that and reaches 255 and 25 px. x = 50 and 150 are the middles of the
    // first two seconds.
    const Case cases[] = { { "reference energy: 20 %, 0.05 semitones each way", 50, 51, 5 },
                           { "five times the reference: full colour, 0.25 semitones each way", 150, 255, 25 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (alphaAt (image, c.x, 100), c.alpha, 1);
        EXPECT_EQ (countLitRows (image, c.x), 2 * c.halfHeightPx);
        // Together with the row count this fixes the bar's position: for the first case row 95 is
        // lit and row 94 is not, so its ten rows are 95 to 104.
        EXPECT_GT (alphaAt (image, c.x, 100 - c.halfHeightPx), 0);
        EXPECT_EQ (alphaAt (image, c.x, 100 - c.halfHeightPx - 1), 0);
    }

    EXPECT_EQ (image.getPixelAt (150, 100), full) << "the full colour itself";
    EXPECT_EQ (countLitRows (image, 250), 0) << "empty frames draw no bars";
}

TEST (PitchEnergies, AFrameEndingOnThePreviousColumnIsSkippedNotMerged)
{
    // 10 px per second. The second frame ends at x = round (1.4) = 1, the column of the first.
    const std::vector<TimedIndexSet> frames { makeFrame (0.0, 0.1, { 440.0f }, { 1.0f }),
                                              makeFrame (0.1, 0.04, { static_cast<float> (midiHz (69.5)) }, { 1.0f }),
                                              makeFrame (0.14, 0.06, { static_cast<float> (midiHz (68.5)) }, { 1.0f }) };

    const auto image = drawEnergies (frames, { 0.0, 1.0 }, aroundA4, 0.0, 10, 200);
    // The rows for notes 69, 69.5 and 68.5 are 100, 50 and 150, far enough apart for the bars not
    // to touch.
    const auto rowOf = [] (double note) { return juce::roundToInt ((1.0 - (note - 68.0) / 2.0) * 200.0); };

    EXPECT_GT (alphaAt (image, 0, rowOf (69.0)), 0);
    EXPECT_EQ (alphaAt (image, 1, rowOf (69.0)), 0);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ (alphaAt (image, x, rowOf (69.5)), 0) << "the skipped frame's peak is drawn nowhere, x " << x;
    // The third frame covers column 1 alone: it begins where the last drawn frame ended and itself
    // ends at round (2.0) = 2.
    EXPECT_GT (alphaAt (image, 1, rowOf (68.5)), 0) << "the third frame starts at the first column's end";
    EXPECT_EQ (alphaAt (image, 0, rowOf (68.5)), 0);
    EXPECT_EQ (alphaAt (image, 2, rowOf (68.5)), 0);
}

TEST (PitchEnergies, TransposeMovesBarsAndTheTopOfTheRangeIsExclusive)
{
    // 220 .. 880 Hz over 200 px: 440 Hz sits at y 100. Four empty frames after the peak make its
    // energy five times the reference, so that its bar is 0.25 semitones high each way (2 px).
    const auto withPeak = [] (float hz)
    {
        std::vector<TimedIndexSet> frames { makeFrame (0.0, 1.0, { hz }, { 1.0f }) };
        for (int i = 1; i < 5; ++i)
            frames.push_back (makeFrame (i, 1.0, {}, {}));
        return frames;
    };
    const auto draw = [] (const std::vector<TimedIndexSet>& frames, double semitones)
    { return drawEnergies (frames, { 0.0, 5.0 }, { 220.0, 880.0 }, semitones, 10, 200); };

    // 220 Hz times the square root of 2 is half an octave above the range's start, at y = 150.
    // Twelve semitones up it lies at y = 50, so neither bar is cut off by an edge.
    const auto low = withPeak (220.0f * std::pow (2.0f, 0.5f));
    const auto untransposed = draw (low, 0.0);
    const auto octaveUp = draw (low, 12.0);

    // Finds the span of lit rows in column 1, which is inside the first frame because 10 px for 5
    // s makes that frame 2 px wide. The first lit row replaces the empty range instead of joining
    // it, since a union with the empty range at 0 would stretch the span to row 0.
    const auto litRange = [] (const juce::Image& image)
    {
        juce::Range<int> rows;
        for (int y = 0; y < image.getHeight(); ++y)
            if (alphaAt (image, 1, y) > 0)
                rows = rows.isEmpty() ? juce::Range<int> (y, y + 1) : rows.getUnionWith ({ y, y + 1 });
        return rows;
    };

    ASSERT_FALSE (litRange (untransposed).isEmpty());
    EXPECT_EQ (litRange (octaveUp).getStart(), litRange (untransposed).getStart() - 100) << "one octave is 100 px";
    EXPECT_EQ (litRange (octaveUp).getLength(), litRange (untransposed).getLength());

    // The peak's own frequency decides, not the extent of its bar: at 880 Hz the bar would still
    // reach 2 px into the range, yet nothing is drawn. At 11.9 semitones the peak is just inside
    // and the bar appears.
    EXPECT_FALSE (hasAnyPixel (draw (withPeak (440.0f), 12.0))) << "880 Hz is the range's end";
    EXPECT_TRUE (hasAnyPixel (draw (withPeak (440.0f), 11.9)));
    EXPECT_TRUE (hasAnyPixel (draw (withPeak (220.0f), 0.0))) << "the range's start is included";
}

TEST (PitchEnergies, ZeroEnergiesAndEmptyFramesDrawNothing)
{
    // Three ways to have no energy: peaks of zero, frames without peaks, and no frames at all.
    const std::vector<std::vector<TimedIndexSet>> lists {
        { makeFrame (0.0, 0.5, { 440.0f, 660.0f }, { 0.0f, 0.0f }), makeFrame (0.5, 0.5, { 440.0f }, { 0.0f }) },
        { makeFrame (0.0, 0.5, {}, {}), makeFrame (0.5, 0.5, {}, {}) },
        {},
    };

    for (const auto& frames : lists)
    {
        // For the empty list a plain mean would be 0 / 0, and a NaN would fail this comparison.
        EXPECT_EQ (computeReferenceEnergy (frames), 0.0);
        EXPECT_FALSE (hasAnyPixel (drawEnergies (frames, { 0.0, 1.0 }, { 220.0, 880.0 }, 0.0)));
    }

    // Unusable spans draw nothing either (and do not divide by zero).
    const std::vector<TimedIndexSet> frames { makeFrame (0.0, 1.0, { 440.0f }, { 1.0f }) };
    // In turn an empty time span, a range starting at 0 Hz, which has no logarithm, and a reversed
    // range, which juce::Range turns into an empty one at 880 Hz.
    EXPECT_FALSE (hasAnyPixel (drawEnergies (frames, { 1.0, 1.0 }, { 220.0, 880.0 }, 0.0)));
    EXPECT_FALSE (hasAnyPixel (drawEnergies (frames, { 0.0, 1.0 }, { 0.0, 880.0 }, 0.0)));
    EXPECT_FALSE (hasAnyPixel (drawEnergies (frames, { 0.0, 1.0 }, { 880.0, 220.0 }, 0.0)));
}

//==============================================================================
namespace
{
// Shares its name with the class under test, which hides that class inside the fixture; the view's
// type is therefore written out in full. Pool and recorder are declared before the view because
// its constructor uses both.
struct ZoomBoundsSpectrogramView : timeline_test::TimelineFixture
{
    ZoomBoundsSpectrogramView()
    {
        auto& viewState = file().viewState;
        // The ranges are set before the view exists, so it starts with previews equal to the
        // ranges and draws directly.
        viewState.spectrogramRange = getPianoRollFrequencyLimits();
        viewState.spectrogramRangePreview = getPianoRollFrequencyLimits();
        view = std::make_unique<velmora::Lirado::Features::PianoRoll::ZoomBoundsSpectrogramView> (context, pool, recorded.actions);
        view->setBounds (0, 0, 800, 400);
    }

    // The view goes first so that it can withdraw its own jobs while the pool still runs; the pool
    // is emptied afterwards.
    ~ZoomBoundsSpectrogramView() override
    {
        view.reset();
        pool.removeAllJobs (true, 10000);
    }

    // Waits by pumping messages, not by blocking the message thread. It returns false after 10 s,
    // so callers assert the result before they touch the cache.
    bool waitForRebuilds() { return lirado::test::pumpMessagesUntil ([this] { return view->getNumPendingRebuilds() == 0; }, 10000); }

    // Paints at once into a transparent image instead of waiting for a window to repaint, so lit
    // pixels can only come from the view.
    juce::Image snapshot()
    {
        view->repaint();
        juce::Image image (juce::Image::ARGB, view->getWidth(), view->getHeight(), true);
        juce::Graphics g (image);
        view->paintEntireComponent (g, true);
        return image;
    }

    /** Holds the view's image lock on another thread until released. */
    struct LockHolder
    {
        // Returns once the other thread has the lock, or after 10 s. The lock must be held by
        // another thread because juce::CriticalSection is re-entrant: the test's own thread could
        // enter it again and the view would never find it taken.
        explicit LockHolder (juce::CriticalSection& lock)
            : thread ([this, &lock]
                      {
                          const juce::ScopedLock held (lock);
                          taken.signal();
                          release.wait (10000);
                      })
        {
            taken.wait (10000);
        }

        ~LockHolder()
        {
            // Signal before joining; otherwise the join would last until the thread's 10 s wait
            // runs out.
            release.signal();
            thread.join();
        }

        // Both events are declared before the thread, which uses them as soon as it is
        // constructed.
        juce::WaitableEvent taken, release;
        std::thread thread;
    };

    juce::ThreadPool pool { 2 };
    RecordedActions recorded;
    std::unique_ptr<velmora::Lirado::Features::PianoRoll::ZoomBoundsSpectrogramView> view;
};
} // namespace

TEST_F (ZoomBoundsSpectrogramView, TheCacheHasAHundredPixelsPerSecondAndTwoHundredRows)
{
    ASSERT_TRUE (waitForRebuilds());
    // A rebuild can replace the image from a pool thread, so the lock is held for as long as the
    // reference is used.
    const juce::ScopedLock lock (view->getImageLock());
    const auto& image = view->getCachedImage().getImage();
    EXPECT_EQ (image.getWidth(), 6000);
    EXPECT_EQ (image.getHeight(), 200);
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);

    EXPECT_EQ (CachedSpectrogramImage::getWidthForLength (juce::RelativeTime (0.004)), 0) << "under 0.005 s: no image";
    EXPECT_EQ (CachedSpectrogramImage::getWidthForLength (juce::RelativeTime (0.005)), 0) << "half a pixel rounds to even";
    EXPECT_EQ (CachedSpectrogramImage::getWidthForLength (juce::RelativeTime (0.006)), 1);
    EXPECT_EQ (CachedSpectrogramImage::getWidthForLength (juce::RelativeTime (4 * 60.0)), 24000);
}

TEST_F (ZoomBoundsSpectrogramView, ASongShorterThanAPixelGivesANullImageAndPreviewsShowNothing)
{
    // Lets the first rebuild finish, so that an image for the old length cannot arrive after the
    // new one.
    ASSERT_TRUE (waitForRebuilds());
    file().length = juce::RelativeTime (0.004);
    // Closing and opening again makes the view rebuild with the new length: 0.004 s x 100 px is
    // 0.4 px, which rounds to no columns at all.
    file().setLoadState (velmora::Lirado::Model::File::State::closing);
    file().setLoadState (velmora::Lirado::Model::File::State::opened);
    ASSERT_TRUE (waitForRebuilds());

    {
        const juce::ScopedLock lock (view->getImageLock());
        EXPECT_TRUE (view->getCachedImage().getImage().isNull());
    }

    // A preview that differs from the committed 8 to 24 s selects the cached path, which here has
    // only a null image to show.
    file().viewState.zoomBoundsPreview = juce::Range<juce::RelativeTime> (juce::RelativeTime (9.0), juce::RelativeTime (25.0));
    EXPECT_FALSE (hasAnyPixel (snapshot()));
}

TEST_F (ZoomBoundsSpectrogramView, ALongSongsCacheStaysUnderSixtyFourMegabytes)
{
    // A 60-minute analysis with 40 frames per second, every fifth with a peak (so that the peaks are
    // five times the reference energy): at 100 px/s the image would take 288 MB.
    ASSERT_TRUE (waitForRebuilds());
    auto& analysis = file().analysis;
    std::vector<velmora::Lirado::Model::TimedIndexSet> frames;
    // 144000 frames of 0.025 s fill the 3600 s. At 100 px per second that would be 360000 columns
    // of 200 rows with 4 bytes each.
    for (int i = 0; i < 144000; ++i)
    {
        if (i % 5 == 0)
            frames.push_back (makeFrame (i * 0.025, 0.025, { 261.6f }, { 1.0f }));
        else
            frames.push_back (makeFrame (i * 0.025, 0.025, {}, {}));
    }
    analysis.spectrogram = std::move (frames);
    file().length = juce::RelativeTime (3600.0);

    // A cache of its own, updated on this thread, so the result depends on neither the view nor
    // the pool.
    CachedSpectrogramImage cache;
    cache.update (file(), juce::Colours::red);
    EXPECT_EQ (cache.getImage().getWidth(), CachedSpectrogramImage::maxWidth);
    EXPECT_LT (cache.getImageSizeInBytes(), size_t (64) * 1024 * 1024);
    // The width is capped but the time range is not: the whole hour is squeezed into fewer pixels
    // per second.
    EXPECT_EQ (cache.getTimeRange().getEnd(), juce::RelativeTime (3600.0));

    // The source shares the song's frames: nothing of a long song is copied on the message thread,
    // and the worker scales the image by the reference energy of all of them.
    const auto source = CachedSpectrogramImage::takeSource (file());
    ASSERT_NE (source.frames, nullptr);
    // Compares addresses, not contents, because equal copies would defeat the purpose.
    EXPECT_EQ (source.frames.get(), &analysis.spectrogram.get());
    // One peak of 1.0 in every five frames gives a mean of 0.2.
    EXPECT_NEAR (velmora::Lirado::Features::PianoRoll::computeReferenceEnergy (*source.frames), 0.2, 1e-9);

    // The last seconds are drawn at the image's right end.
    const auto& image = cache.getImage();
    // The x position comes from the cache's own time axis because 100 px per second no longer
    // holds. Under 64 MB, with 800 bytes per column, at most about 23 px per second are left, so
    // the last 2 s are some 46 columns at most and the bound below is kept loose.
    const auto x0 = juce::roundToInt (cache.getTimeAxis().getXAtTime (juce::RelativeTime (3598.0)));
    int lit = 0;
    for (int x = x0; x < image.getWidth(); ++x)
        lit += countLitRows (image, x) > 0 ? 1 : 0;
    EXPECT_GT (lit, 4);
}

TEST_F (ZoomBoundsSpectrogramView, DrawsDirectlyWithoutAPreviewAndFromTheCacheWhileOneRuns)
{
    ASSERT_TRUE (waitForRebuilds());

    {
        // Direct drawing does not need the image lock; the preview path never waits for it.
        LockHolder holder (view->getImageLock());
        EXPECT_TRUE (hasAnyPixel (snapshot())) << "direct drawing while the previews equal the ranges";

        // Moving the preview by one second is enough to switch from direct drawing to the cached
        // image.
        file().viewState.zoomBoundsPreview = juce::Range<juce::RelativeTime> (juce::RelativeTime (9.0), juce::RelativeTime (25.0));
        EXPECT_FALSE (hasAnyPixel (snapshot())) << "the preview path skips the locked image";

        juce::Image image (juce::Image::ARGB, 800, 400, true);
        juce::Graphics g (image);
        view->paintDragged (g, view->getLocalBounds().toFloat());
        EXPECT_FALSE (hasAnyPixel (image)) << "paintDragged skips the locked image";
    }

    const auto cached = snapshot();
    EXPECT_TRUE (hasAnyPixel (cached)) << "the cache once the lock is free";

    // Same span and range through both paths: the root's bar lands on the same row (the cache has
    // fewer rows, so weaker bars differ).
    file().viewState.zoomBoundsPreview = file().viewState.zoomBounds.get();
    const auto direct = snapshot();
    // Lists the clearly lit rows of a column from top to bottom. The threshold of 40 lies just
    // under the 51 of a bar at the reference energy, so faint pixels are left out.
    const auto rowsOf = [] (const juce::Image& image, int x)
    {
        std::vector<int> rows;
        for (int y = 0; y < image.getHeight(); ++y)
            if (alphaAt (image, x, y) > 40)
                rows.push_back (y);
        return rows;
    };
    ASSERT_FALSE (rowsOf (direct, 400).empty());
    const auto directRows = rowsOf (direct, 400);
    // A start higher by one part in ten million makes the preview differ from the range, which
    // selects the cache, without visibly moving anything. Both paths can thus be compared row by
    // row.
    file().viewState.spectrogramRangePreview = juce::Range<Frequency> (getPianoRollFrequencyLimits().getStart() * 1.0000001, getPianoRollFrequencyLimits().getEnd());
    const auto cachedRows = rowsOf (snapshot(), 400);
    ASSERT_FALSE (cachedRows.empty());
    // The last row in the list is the lowest on screen and so the lowest pitch. The cache's 200
    // rows are stretched to 400 px, 2 px each, hence the tolerance of 3 px.
    EXPECT_NEAR (cachedRows.back(), directRows.back(), 3) << "the lowest (strongest) peak's bar";
}

TEST_F (ZoomBoundsSpectrogramView, PublishesPreviewsAndSkipsFrequencyChangesUnderAThousandthOfAHertz)
{
    auto& viewState = file().viewState;
    const auto range = viewState.spectrogramRange.get();

    const struct
    {
        const char* name;
        double shiftHz;
        bool written;
    } cases[] = { { "0.0005 Hz at both ends", 0.0005, false }, { "0.01 Hz", 0.01, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::Range<Frequency> moved (Frequency (range.getStart().getHz() + c.shiftHz), Frequency (range.getEnd().getHz() + c.shiftHz));
        viewState.spectrogramRangePreview = moved;
        // Emptied so that the check below can tell a fresh write from a value that was already
        // right.
        viewState.zoomBoundsPreview = juce::Range<juce::RelativeTime>();
        // Nothing is being dragged, so the displayed ranges are the committed ones. A preview 0.01
        // Hz away is set back to them, while one 0.0005 Hz away stays as it was.
        view->publishDisplayedRanges();

        EXPECT_EQ (viewState.zoomBoundsPreview.get(), viewState.zoomBounds.get()) << "the zoom bounds preview is always written";
        const auto preview = viewState.spectrogramRangePreview.get();
        if (c.written)
            EXPECT_NEAR (preview.getStart().getHz(), range.getStart().getHz(), 1e-6);
        else
            EXPECT_EQ (preview, moved);
    }
}

TEST_F (ZoomBoundsSpectrogramView, DisplayedRangesFollowTheDragOffsetAndTheContentStaysInsideTheSong)
{
    // Zoom bounds 8 .. 24 s over 800 px: 50 px per second. Dragging right shows earlier times
    // until time 0 reaches the left edge (an offset of half the width).
    struct Case
    {
        const char* name;
        int dxPx;
        float expectedOffset;
        double expectedStartSeconds;
    };
    // The offset is a fraction of the width. 100 px is 100 / 800 = 0.125, or 2 s, so the view
    // starts at 6 s. To the right it stops after 8 s, 400 px or 0.5. To the left the 60 s song
    // allows a start of 60 - 16 = 44 s at most: 36 s x 50 px = 1800 px, or -2.25.
    const Case cases[] = { { "right by 100 px", 100, 0.125f, 6.0 },
                           { "right past the song's start", 2000, 0.5f, 0.0 },
                           { "left past the song's end", -4000, -2.25f, 44.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The first call only sets where the finger went down; the second moves it, and the
        // difference is the drag.
        velmora::TouchGestures::updateDrag (view.get(), juce::Array<juce::Point<int>> { juce::Point<int> (1000, 0) }, velmora::TouchGestures::ComponentWithAnimatableDragOffset::followHorizontal);
        velmora::TouchGestures::updateDrag (view.get(), juce::Array<juce::Point<int>> { juce::Point<int> (1000 + c.dxPx, 0) },
                                            velmora::TouchGestures::ComponentWithAnimatableDragOffset::followHorizontal);
        EXPECT_NEAR (view->getDragOffset().x, c.expectedOffset, 1e-4);
        const auto ranges = view->getDisplayedRanges (view->getDisplayedBounds());
        EXPECT_NEAR (ranges.first.getStart().inSeconds(), c.expectedStartSeconds, 1e-9);
        // The limits shift the window but never shrink it: 16 s stay visible even at the song's
        // ends.
        EXPECT_NEAR (ranges.first.getLength().inSeconds(), 16.0, 1e-9);
        velmora::TouchGestures::endDrag (view.get());
    }
}

TEST_F (ZoomBoundsSpectrogramView, TheDragTimerIntervalIsNeverBelowTenMilliseconds)
{
    // The first three cases lie on the line megahertz / 100 - 5: 3000 gives 25, 1500 gives 10 and
    // 4500 gives 40. 1000 would give 5 and is raised to 10. Speeds of 0 and -1 give the same 25 as
    // 3000 MHz.
    const std::pair<int, int> cases[] = { { 3000, 25 }, { 1500, 10 }, { 4500, 40 }, { 1000, 10 }, { 0, 25 }, { -1, 25 } };
    for (const auto& [megahertz, interval] : cases)
        EXPECT_EQ (velmora::Lirado::Features::PianoRoll::ZoomBoundsSpectrogramView::getDragTimerIntervalMs (megahertz), interval)
            << megahertz << " MHz";
}

TEST_F (ZoomBoundsSpectrogramView, ClosingDropsAQueuedRebuildAndTheViewOutlivesNoJob)
{
    ASSERT_TRUE (waitForRebuilds());

    // Keep both pool threads busy so that the next rebuild stays queued.
    juce::WaitableEvent release (true);
    std::atomic<int> blockersRunning { 0 };
    for (int i = 0; i < 2; ++i)
        pool.addJob ([&release, &blockersRunning]
                     {
                         ++blockersRunning;
                         release.wait (10000);
                     });
    // Both blockers must be running, not just queued, or a free thread could start the rebuild
    // before it is dropped.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return blockersRunning.load() == 2; }, 5000));

    // A 30 s song would give an image 3000 px wide, which makes a wrongly installed rebuild
    // visible in the width check below.
    file().length = juce::RelativeTime (30.0);
    file().setLoadState (velmora::Lirado::Model::File::State::closing);
    file().setLoadState (velmora::Lirado::Model::File::State::opened);
    EXPECT_EQ (view->getNumPendingRebuilds(), 1);
    file().setLoadState (velmora::Lirado::Model::File::State::closing);
    EXPECT_EQ (view->getNumPendingRebuilds(), 0) << "closing removed the queued rebuild at once";
    release.signal();
    // With the pool empty no late job can still change the image, so the next check is final.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return pool.getNumJobs() == 0; }, 10000));

    {
        const juce::ScopedLock lock (view->getImageLock());
        EXPECT_EQ (view->getCachedImage().getImage().getWidth(), 6000) << "the closed song's rebuild never installed its image";
    }

    // A rebuild queued or running when the view goes: the destructor removes it or waits for it.
    file().setLoadState (velmora::Lirado::Model::File::State::opened);
    // Once the destructor has returned the pool must be empty, since a job still left there could
    // reach into the destroyed view.
    view.reset();
    EXPECT_EQ (pool.getNumJobs(), 0);
}
