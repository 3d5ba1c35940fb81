/*
 * Checks the view that scrolls chord bands with their symbols through the chord lane as the play
 * position moves. A test sets the loop view and the position through show(), changes the engine
 * state, the settings or the song, and then reads the view's time range and labels or the calls
 * noted by the recorder. Most expected numbers follow from the scale: 1920 px over an 8 s window
 * is 240 px per second. For repainting, BackingStore keeps a picture that is updated only where
 * the view asked for it, and the test compares that with a picture painted from scratch.
 */
#include "ChordLaneTestSupport.h"

#include "Screenshot.h"
#include "features/chordlane/ScrollingChords.h"
#include "features/mainview/BeatMarks.h"

using namespace chordlane_test;
namespace MV = velmora::Lirado::Features::MainView;
using velmora::Lirado::Features::MainView::SimpleChordLabel;

namespace
{
/** Stands for the window's backing store: keeps a picture of the view and, on flush, paints again
    only the areas that the view asked to repaint since the last flush. A view that forgets to
    repaint an area leaves stale pixels in it. */
struct BackingStore : juce::CachedComponentImage
{
    explicit BackingStore (juce::Component& ownerToUse) : owner (ownerToUse) {}

    void paint (juce::Graphics& g) override { g.drawImageAt (image, 0, 0); }
    bool invalidateAll() override
    {
        dirty.add (owner.getLocalBounds());
        // True lets JUCE pass the repaint on to the parents and the window as well, so the store
        // watches the requests without holding them back.
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        dirty.add (area);
        return true;
    }
    void releaseResources() override {}

    /** The view and its children painted into `target` within `region`. */
    static void render (juce::Component& view, juce::Image& target, const juce::RectangleList<int>& region)
    {
        juce::Graphics g (target);

        // False means that nothing of the region is left to paint, as after a flush with no
        // repaint requests in between.
        if (! g.reduceClipRegion (region))
            return;

        // Clears the region first, so that a band which has moved away does not remain under the
        // new drawing.
        g.fillAll (juce::Colours::black);
        view.paint (g);

        for (auto* child : view.getChildren())
        {
            if (! child->isVisible())
                continue;

            // Restores origin and clip after each child; otherwise the offsets of the children
            // would add up.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (child->getPosition());

            // Keeps a child from painting outside its own bounds, and skips it when it does not
            // touch the region.
            if (g.reduceClipRegion (child->getLocalBounds()))
                child->paintEntireComponent (g, false);
        }
    }

    void flush()
    {
        // On the first flush and after a change of size there is no usable old picture, so the
        // whole view counts as dirty.
        if (! image.isValid() || image.getBounds() != owner.getLocalBounds())
        {
            image = juce::Image (juce::Image::ARGB, owner.getWidth(), owner.getHeight(), true);
            dirty = owner.getLocalBounds();
        }

        render (owner, image, dirty);
        dirty.clear();
    }

    // Uses the same painting code as flush() but over the whole view, so a difference between the
    // two pictures points to an area that was not repainted. The kept picture and the dirty list
    // stay untouched.
    juce::Image renderAfresh() const
    {
        juce::Image fresh (juce::Image::ARGB, owner.getWidth(), owner.getHeight(), true);
        render (owner, fresh, juce::RectangleList<int> (owner.getLocalBounds()));
        return fresh;
    }

    juce::Component& owner;
    juce::Image image;
    juce::RectangleList<int> dirty;
};

/** Number of pixels that differ between two images of the same size. */
int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;

    return count;
}

/** The scrolling chords in the lane, following the engine state. 120 px per second over an 8 s
    window is 240 px per second. */
struct ScrollingChords : ChordLaneFixture
{
    ScrollingChords() { context.model.getSettings().chordBarMode = Model::Settings::ChordBarMode::scrolling; }

    /** Puts the view into the lane (which activates it) after setting the loop view and the
        position. */
    void show (double zoomStart, double zoomEnd, double position)
    {
        file().viewState.zoomBounds = { juce::RelativeTime (zoomStart), juce::RelativeTime (zoomEnd) };
        file().engineState.setPlayPosition (juce::RelativeTime (position));
        file().engineState.setPlaying (true);
        view.setBounds (0, 0, width, view.getPreferredHeight());
        lane.addAndMakeVisible (view);
        // The position was already set before the view joined the lane. Going 10 ms forward and
        // back gives the view two real changes to follow and ends at the wanted position.
        file().engineState.setPlayPosition (juce::RelativeTime (position + 0.01));
        file().engineState.setPlayPosition (juce::RelativeTime (position));
    }

    SimpleChordLabel* labelAt (double timeInSeconds)
    {
        // Compares the seconds exactly, so pass the same literal the chord was made with, such as
        // 9.02. The result is null if no label has that time.
        for (auto* label : view.getLabels())
            if (label->getChord().timestamp.get().inSeconds() == timeInSeconds)
                return label;
        return nullptr;
    }

    void clickAt (int x)
    {
        // y 40 lies inside the band, which covers y 20 to 52 in the normal mode.
        press ({ x, 40 });
        release ({ x, 40 });
    }

    MV::ScrollingChords view { context, recorder.actions };
};
} // namespace

TEST_F (ScrollingChords, ALoopViewOfTenSecondsOrLessIsTheWindow)
{
    show (8.0, 16.0, 8.0);

    for (const auto position : { 8.0, 12.0, 15.9 })
    {
        // The loop view is 8 s long, so the window stays at 8 to 16 s while the position moves
        // through it.
        file().engineState.setPlayPosition (juce::RelativeTime (position));
        EXPECT_EQ (view.getTimeRange(), juce::Range<juce::RelativeTime> (juce::RelativeTime (8.0), juce::RelativeTime (16.0)))
            << position;
    }
}

TEST_F (ScrollingChords, ALongerLoopViewSlidesATenSecondWindowWithThePosition)
{
    show (0.0, 40.0, 10.0); // 25 % of the loop view
    // The position keeps the same relative place in the window as in the loop view: 10 of 40 s is
    // 25 %, so the window starts 2.5 s before it, at 7.5 s.
    const auto window = view.getTimeRange();
    EXPECT_DOUBLE_EQ ((window.getEnd() - window.getStart()).inSeconds(), 10.0);
    EXPECT_DOUBLE_EQ (view.getXAtTime (juce::RelativeTime (10.0)), 0.25 * width);
    EXPECT_DOUBLE_EQ (window.getStart().inSeconds(), 7.5);
}

TEST_F (ScrollingChords, ABandThatStartedBeforeTheWindowKeepsItsSymbolAtTheLeftEdgeSoundingOrOver)
{
    // The chord at 8 s lasts until 10 s. One second of it lies left of the window, so its band is
    // cut to 0..240 px. The chord at 10 s starts at 240 px and is 2 s, or 480 px, wide. Labels sit
    // 2 px inside their bands.
    show (9.0, 17.0, 9.5);
    ASSERT_TRUE (gesture_test::deliverPostedMessages());

    auto* started = labelAt (8.0);
    ASSERT_NE (started, nullptr);
    EXPECT_EQ (started->getParentComponent(), &view);
    EXPECT_EQ (started->getX(), 2);
    EXPECT_EQ (started->getTarget(), juce::Rectangle<int> (0, 20, 240, 32));
    EXPECT_EQ (labelAt (10.0)->getTarget(), juce::Rectangle<int> (240, 20, 480, 32).withWidth (480));
    EXPECT_EQ (labelAt (10.0)->getX(), 242);
    EXPECT_FALSE (started->isPassed());

    // Once it is over, its band still starts left of the view and keeps its symbol at the edge.
    file().engineState.setPlayPosition (juce::RelativeTime (10.5));
    EXPECT_TRUE (started->isPassed());
    EXPECT_EQ (started->getParentComponent(), &view);
    EXPECT_EQ (started->getX(), 2);
}

TEST_F (ScrollingChords, TheTextIsNeverEmpty)
{
    const MT::Chord cMajor (MT::PitchClass::C, MT::ChordType::major);
    const MT::Chord aMinorSeventh (MT::PitchClass::A, MT::ChordType::minorSeventh);
    // Bands of 240, 4.8, 4.8 and 9.6 px.
    replaceChords (file(), { { 8.0, cMajor }, { 9.0, aMinorSeventh }, { 9.02, aMinorSeventh }, { 9.04, cMajor }, { 9.08, aMinorSeventh } });
    show (8.0, 16.0, 8.5);
    ASSERT_TRUE (gesture_test::deliverPostedMessages());

    for (auto* label : view.getLabels())
    {
        SCOPED_TRACE (label->getChord().timestamp.get().inSeconds());
        EXPECT_FALSE (label->getText().isEmpty());
    }
    // At 240 px per second the band from 9.02 to 9.04 s is 4.8 px wide, and its symbol falls back
    // to the root text. The last chord, with none after it to cut it short, has the short text.
    EXPECT_EQ (labelAt (9.02)->getText(), velmora::getChordText (aMinorSeventh, velmora::rootChordText));
    EXPECT_EQ (labelAt (9.08)->getText(), velmora::getChordText (aMinorSeventh, velmora::shortChordText));
}

TEST_F (ScrollingChords, TheExtraLargeModeHasTallerBandsAndALargerFont)
{
    using Mode = Model::Settings::ChordBarMode;

    struct Case
    {
        Mode mode;
        int preferredHeight;
        int bandHeight;
        float fontHeight;
    };

    show (8.0, 16.0, 9.0);

    // The extra large mode comes first because the fixture starts in the normal one, so both cases
    // really change the mode. In both, the view is 20 px taller than the band and the font is 0.9
    // of the band: 43.2 for 48 and 28.8 for 32.
    for (const auto& c : { Case { Mode::scrollingXL, 68, 48, 43.2f }, Case { Mode::scrolling, 52, 32, 28.8f } })
    {
        SCOPED_TRACE (c.bandHeight);
        context.model.getSettings().chordBarMode = c.mode;
        view.setSize (width, view.getPreferredHeight());
        // Each case uses a position not set before (9.1, then 9.2), so the view gets a change to
        // follow after the new mode and size.
        file().engineState.setPlayPosition (juce::RelativeTime (c.bandHeight == 48 ? 9.1 : 9.2));
        EXPECT_EQ (view.getPreferredHeight(), c.preferredHeight);

        auto* label = labelAt (10.0);
        EXPECT_EQ (label->getTarget().getHeight(), c.bandHeight);
        EXPECT_EQ (label->getHeight(), c.bandHeight);
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), c.fontHeight);
    }
}

TEST_F (ScrollingChords, AClickEditsASecondClickStopsAndAClickBeforeTheFirstChordMovesThePosition)
{
    show (8.0, 16.0, 12.0);
    // 500 / 240 is 2.083 s after the window's start at 8 s, which falls in the chord from 10 to 12
    // s. The second click hits that same chord and so ends the edit.
    clickAt (500); // 10.083 s
    clickAt (500);
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { "edit 10.000", "stop" }));

    recorder.calls.clear();
    // Without the chord at 0 s no band covers the start of the song, so the click at 60 / 240 =
    // 0.25 s finds no chord to edit and moves the position.
    file().analysis.chords.remove (findChordAt (file(), 0.0));
    file().viewState.zoomBounds = { juce::RelativeTime (0.0), juce::RelativeTime (8.0) };
    file().engineState.setPlayPosition (juce::RelativeTime (4.0));
    clickAt (60); // 0.25 s
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { "position 0.250" }));
}

TEST_F (ScrollingChords, AJumpLeavesNoStaleBand)
{
    struct Case
    {
        const char* name;
        double zoomEnd;
        double from;
        double to;
    };

    // With a 40 s loop view the window moves with the jump; with an 8 s one it stays.
    for (const auto& c : { Case { "window moves", 40.0, 10.0, 20.0 }, Case { "window stays", 8.0, 1.0, 5.0 } })
    {
        SCOPED_TRACE (c.name);
        // In the 40 s loop view the 10 s window starts at 7.5 s for position 10 and at 15 s for
        // position 20. In the 8 s one it is 0 to 8 s throughout.
        show (0.0, c.zoomEnd, c.from);
        auto* store = new BackingStore (view);
        // The view takes ownership of the store. Passing null below deletes it, after which
        // `store` must not be used.
        view.setCachedComponentImage (store);
        // Paints the whole view once, so that the picture is right before the jump and the later
        // flush has only the jump to make good.
        store->flush();

        file().engineState.setPlayPosition (juce::RelativeTime (c.to));
        EXPECT_FALSE (store->dirty.isEmpty());
        store->flush();

        EXPECT_EQ (countDifferentPixels (store->image, store->renderAfresh()), 0);
        view.setCachedComponentImage (nullptr);
        // Takes the view out of the lane so that show() can add, and thereby activate, it again
        // for the next case.
        lane.removeChildComponent (&view);
    }
}

TEST_F (ScrollingChords, OpeningAnotherSongReplacesTheLabels)
{
    show (8.0, 16.0, 9.0);
    ASSERT_FALSE (view.getLabels().empty());

    file().clear();
    EXPECT_TRUE (view.getLabels().empty());
    EXPECT_EQ (view.getNumChildComponents(), 0);
    EXPECT_EQ (view.getPreferredHeight(), 0);

    // The test only opens the song; the view has to rebuild its labels by following the model. The
    // 30 chords are one for every 2 s of the 60 s song.
    lirado::test::openTestSong (context.model);
    EXPECT_EQ (view.getLabels().size(), 30u);
    EXPECT_NE (view.getBarNumbers(), nullptr);
}

TEST_F (ScrollingChords, AnEmptyLoopViewGivesAnEmptyWindow)
{
    // Start and end are equal, so a relative place within the loop view would be 0 / 0. The NaN
    // check below guards against that.
    show (8.0, 8.0, 8.0);
    const auto window = view.getTimeRange();
    EXPECT_TRUE (window.isEmpty());
    EXPECT_FALSE (std::isnan (window.getStart().inSeconds()));
    for (auto* label : view.getLabels())
        EXPECT_EQ (label->getParentComponent(), nullptr);
    const auto image = view.createComponentSnapshot (view.getLocalBounds());
    // y 40 is where a band would be; alpha 0 means that nothing was painted there.
    EXPECT_EQ (image.getPixelAt (100, 40).getAlpha(), 0) << "no bands painted";
}

TEST_F (ScrollingChords, Screenshot)
{
    show (8.0, 16.0, 13.0);
    ASSERT_TRUE (gesture_test::deliverPostedMessages());
    // At 13 s the chords 8..10 and 10..12 are over, while 12..14 is sounding.
    EXPECT_TRUE (labelAt (8.0)->isPassed());
    EXPECT_TRUE (labelAt (10.0)->isPassed());
    EXPECT_FALSE (labelAt (12.0)->isPassed());

    const auto saved = lirado::test::saveComponentSnapshot (context.mainWindow, "scrolling-chords.png");
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (saved).getWidth(), 1920);
}

TEST_F (ScrollingChords, AtADenseZoomEveryBandInViewShowsItsSymbol)
{
    // The whole song in the loop view: the 10 s window slides slower than the position, and the
    // chords every 2 s pass its left edge one after the other.
    show (0.0, 60.0, 0.0);
    // Goes in steps of 0.05 s to 30.3 s, so that chords leave at the left edge one by one and not
    // in a single jump. The place is 30.3 / 60 = 0.505 of the loop view, so the window ends up at
    // 25.25 to 35.25 s.
    for (int step = 0; step <= 606; ++step)
        file().engineState.setPlayPosition (juce::RelativeTime (0.05 * step));
    ASSERT_TRUE (gesture_test::deliverPostedMessages());

    int inView = 0;
    for (auto* label : view.getLabels())
    {
        const auto target = label->getTarget();
        // A target without width marks a chord whose band is outside the window.
        if (target.getWidth() <= 0)
            continue;

        SCOPED_TRACE (label->getChord().timestamp.get().inSeconds());
        ++inView;
        EXPECT_EQ (label->getParentComponent(), &view);
        EXPECT_TRUE (label->isVisible());
        // Holds for the band cut at the left edge too: its target starts at 0, so its label is at
        // 2.
        EXPECT_EQ (label->getX(), target.getX() + 2);
        EXPECT_FALSE (label->getText().isEmpty());
    }
    EXPECT_EQ (inView, 6) << "24 s (over, left of the window) to 34 s";
    EXPECT_TRUE (labelAt (24.0)->isPassed());
    EXPECT_EQ (labelAt (24.0)->getTarget().getX(), 0);
    EXPECT_TRUE (lirado::test::saveComponentSnapshot (context.mainWindow, "scrolling-chords-dense.png").existsAsFile());
}
