/*
 * Checks how dragging the waveform moves the span of the song that the loop view shows, which part
 * of the view takes clicks, and when it draws. A drag goes through the gesture recognizer with
 * made-up event times: the view first publishes a preview of the new bounds, and the release
 * reports one offset through `shiftLoop`, which the fixture records in `shifts` and applies to
 * both bounds. Since the fixture applies it, a second drag in a test starts where the first one
 * ended. The last test puts the content, the chord lane and the overview into one window and saves
 * pictures of it.
 */
#include "WaveformViewTestSupport.h"

#include "../chordlane/FakeChordEditing.h"
#include "../overview/OverviewTestSupport.h"
#include "MessagePump.h"
#include "Screenshot.h"

#include "features/chordlane/ChordLayer.h"

namespace
{
using namespace waveformview_test;
using gesture_test::Finger;
using velmora::PointerEvent;
using velmora::Lirado::Model::Settings;
using Range = juce::Range<juce::RelativeTime>;

// Event times count up from here, so the tests do not depend on the real clock.
constexpr juce::int64 t0 = 100000;

Range seconds (double start, double end)
{
    return { juce::RelativeTime (start), juce::RelativeTime (end) };
}

/** The content 800 x 418 px over the test song: the view at (0, 18, 800, 400) shows the zoom bounds
    8 .. 24 s, 50 px per second. */
struct ZoomBoundsWaveformView : gesture_test::GestureFixture, ContentFixture
{
    // The base fixture leaves the song closed, so it is opened here, before the view is used. Of
    // the 418 px, 18 stay above the view and 400 are its own.
    ZoomBoundsWaveformView()
    {
        lirado::test::openTestSong (context.model);
        file().viewState.loopViewContent = ViewState::LoopViewContent::waveform;
        content.setBounds (0, 0, 800, 418);
    }

    // Writes both bounds, so that no preview from an earlier drag is left over when a test jumps
    // to another span.
    void setZoom (Range range)
    {
        file().viewState.zoomBounds = range;
        file().viewState.zoomBoundsPreview = range;
    }

    velmora::TouchGestureRecognizer& recognizer() { return content.getGestures().getRecognizer(); }

    /** Presses the mouse at view point (x, y), drags it by (dx, dy) in `steps` steps 100 ms apart
        (a slow drag), publishes the preview and returns it, then releases. */
    Range drag (int x, int y, int dx, int dy, int steps = 10)
    {
        Finger mouse (view(), PointerEvent::mouse, view().localPointToGlobal (juce::Point<int> (x, y)), t0);
        recognizer().pointerDown (mouse.down());
        // Keeps the press position, because each target is measured from it. Whole-number division
        // may round the steps between, but the last one, i = steps, lands exactly on (dx, dy).
        const auto from = mouse.latest;
        for (int i = 1; i <= steps; ++i)
            recognizer().pointerDrag (mouse.dragTo (from + juce::Point<int> (dx * i / steps, dy * i / steps), t0 + 100 * i));
        // Calls the timer by hand to publish the preview without waiting for real time. It has to
        // be read before the release, which moves the zoom bounds themselves.
        view().timerCallback();
        const auto preview = file().viewState.zoomBoundsPreview.get();
        recognizer().pointerUp (mouse.up (t0 + 100 * steps + 50));
        return preview;
    }
};

// The waveform follows the mouse, so dragging right shows earlier time: 100 px of 800 are 2 s of
// the 16 s, and the span starts at 6 s instead of 8 s.
TEST_F (ZoomBoundsWaveformView, AMouseDragToTheRightPreviewsAnEarlierSpanAndTheLoopMovesThere)
{
    const auto preview = drag (300, 200, 100, 0);
    EXPECT_NEAR (preview.getStart().inSeconds(), 8.0 - 100.0 / 800.0 * 16.0, 1e-6) << "100 / W of the zoom length earlier";
    EXPECT_NEAR (preview.getLength().inSeconds(), 16.0, 1e-6);

    ASSERT_EQ (shifts.size(), 1u);
    EXPECT_NEAR (shifts.front(), -2.0, 1e-6) << "a negative shift moves the loop earlier";
    EXPECT_NEAR (file().viewState.zoomBounds.get().getStart().inSeconds(), preview.getStart().inSeconds(), 1e-6)
        << "the zoom bounds end where the last preview was";
    EXPECT_FALSE (view().isBeingDragged());

    shifts.clear();
    const auto leftwards = drag (400, 200, -200, 0);
    // Starts from the 6 s that the first drag left: 200 px to the left are 4 s later, so 10 s.
    EXPECT_NEAR (leftwards.getStart().inSeconds(), 6.0 + 4.0, 1e-6);
    ASSERT_EQ (shifts.size(), 1u);
    EXPECT_NEAR (shifts.front(), 4.0, 1e-6);
    EXPECT_NEAR (file().viewState.zoomBounds.get().getStart().inSeconds(), 10.0, 1e-6);
}

// A drag of 300 px is worth 6 s. From 2 s that would lead to -4 s and stops at 0; from 40 s it
// would lead to 46 .. 62 s and stops at 44 .. 60 s, keeping its 16 s length.
TEST_F (ZoomBoundsWaveformView, DraggingStopsAtTheSongsStartAndEnd)
{
    struct Case
    {
        const char* name;
        Range zoom;
        int dx;
        double expectedStart;
    };
    const Case cases[] = {
        { "right from 2 s: time 0 reaches the left edge", seconds (2.0, 18.0), 300, 0.0 },
        { "right at the start", seconds (0.0, 16.0), 300, 0.0 },
        { "left from 40 s: the end reaches the right edge", seconds (40.0, 56.0), -300, 44.0 },
        { "left at the end", seconds (44.0, 60.0), -300, 44.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setZoom (c.zoom);
        shifts.clear();
        const auto preview = drag (400, 200, c.dx, 0);
        EXPECT_NEAR (preview.getStart().inSeconds(), c.expectedStart, 1e-6);
        // Holds for the rows that begin at a limit too: a sideways drag reports its shift even if
        // the span cannot move.
        ASSERT_EQ (shifts.size(), 1u);
        EXPECT_NEAR (file().viewState.zoomBounds.get().getStart().inSeconds(), c.expectedStart, 1e-6);
    }
}

// Unlike a sideways drag against a limit, these gestures must not call `shiftLoop` at all. The
// bounds are compared exactly, as no calculation should have touched them.
TEST_F (ZoomBoundsWaveformView, AVerticalDragOrATapChangesNeitherBound)
{
    for (const auto dy : { 150, 0 })
    {
        SCOPED_TRACE (dy == 0 ? "tap" : "vertical drag");
        // The tap makes do with one step, a drag event that stays on the press position.
        const auto preview = drag (400, 100, 0, dy, dy == 0 ? 1 : 10);
        EXPECT_EQ (preview, seconds (8.0, 24.0));
        EXPECT_TRUE (shifts.empty());
        EXPECT_EQ (file().viewState.zoomBounds.get(), seconds (8.0, 24.0));
        EXPECT_EQ (file().viewState.zoomBoundsPreview.get(), seconds (8.0, 24.0));
        EXPECT_FALSE (view().isBeingDragged());
    }
}

// Each row names the first y that the view takes, and the point one pixel above it must miss. XL
// starts 16 px lower than the plain scrolling mode (49 against 33). In the normal mode, or when
// stopped, only the row at y 0 is left out.
TEST_F (ZoomBoundsWaveformView, WhilePlayingInAScrollingModeTheTopLeavesItsClicksToTheChords)
{
    struct Case
    {
        Settings::ChordBarMode mode;
        bool playing;
        int firstHitY;
    };
    const Case cases[] = {
        { Settings::ChordBarMode::scrolling, true, 33 },  { Settings::ChordBarMode::scrollingXL, true, 49 },
        { Settings::ChordBarMode::normal, true, 1 },      { Settings::ChordBarMode::scrolling, false, 1 },
    };

    for (const auto& c : cases)
    {
        // Packs mode and playing into one number for the failure text: the scrolling mode, whose
        // value is 1, gives 11 while playing and 10 when stopped.
        SCOPED_TRACE (static_cast<int> (c.mode) * 10 + (c.playing ? 1 : 0));
        context.model.getSettings().chordBarMode = c.mode;
        file().engineState.setPlaying (c.playing);
        EXPECT_FALSE (view().hitTest (100, c.firstHitY - 1));
        EXPECT_TRUE (view().hitTest (100, c.firstHitY));
    }
}

TEST_F (ZoomBoundsWaveformView, AViewUnder70PixelsTallDrawsNothing)
{
    EXPECT_EQ (velmora::Lirado::Features::WaveformView::ZoomBoundsWaveformView::getWaveformArea (800, 69).getHeight(), 0);
    // A height of 400 less 70 leaves 330, and another 41 px go at the top and at the bottom, so
    // the waveform runs from y 85 to 333.
    EXPECT_EQ (velmora::Lirado::Features::WaveformView::ZoomBoundsWaveformView::getWaveformArea (800, 400),
               juce::Rectangle<int> (0, 44 + 41, 800, 330 - 82));

    auto countPainted = [this] (int height)
    {
        view().setSize (800, height);
        // The image starts out fully transparent, so each pixel with some alpha was drawn by
        // `paint`.
        juce::Image image (juce::Image::ARGB, 800, height, true);
        {
            // The graphics context lives in its own block so that drawing is finished before the
            // pixels are read.
            juce::Graphics g (image);
            view().paint (g);
        }
        int painted = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 800; ++x)
                painted += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return painted;
    };
    EXPECT_EQ (countPainted (69), 0);
    EXPECT_GT (countPainted (300), 1000);
}

TEST (LoopViewContentScreenshot, WaveformLoopViewOverTheTestSong)
{
    ContentFixture fixture;
    lirado::test::openTestSong (fixture.context.model);
    auto& file = fixture.file();
    file.viewState.loopViewContent = ViewState::LoopViewContent::waveform;
    file.viewState.areChordsVisible = true;
    file.viewState.isOverviewExpanded = true;

    // The chord lane as the chord-lane feature installs it, the overview above the content.
    chordlane_test::FakeChordEditing chordEditing;
    auto chordLayer = std::make_unique<velmora::Lirado::Features::MainView::ChordLayer> (
        fixture.context, chordEditing, velmora::Lirado::Features::MainView::ChordLayer::Seams {});
    // Taken before the layer is moved away, for the function that reports its preferred height.
    auto* chords = chordLayer.get();
    fixture.layers().setChordLayer (std::move (chordLayer), [chords] { return chords->getPreferredHeight(); });
    overview_test::OverviewHost host { fixture.context };
    host.createControllers();
    velmora::Lirado::Features::MainView::WaveformOverview overview { host, fixture.drawer };

    juce::Component window;
    // An opaque window has to be painted all over, which the background does; it is added first
    // and so lies behind the rest.
    window.setOpaque (true);
    struct Background : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (findColour (0x3000000)); }
    } background;
    window.addAndMakeVisible (background);
    window.addAndMakeVisible (overview);
    window.addAndMakeVisible (fixture.content);
    window.setBounds (0, 0, 1920, 1080);
    background.setBounds (window.getLocalBounds());
    overview.setBounds (0, 0, 1920, overview_test::expandedHeight);
    // The content fills the window below the overview: 140 + 940 = 1080.
    fixture.content.setBounds (0, 140, 1920, 940);

    // The chord bar under the bar numbers (not the scrolling chords) while the song plays.
    fixture.context.model.getSettings().chordBarMode = velmora::Lirado::Model::Settings::ChordBarMode::normal;
    file.engineState.setPlayPosition (juce::RelativeTime (13.3));
    file.engineState.setPlaying (true);
    EXPECT_TRUE (fixture.layers().getPlayCursorLayer().getCursorLine().isVisible());
    EXPECT_TRUE (overview.getPlayCursor().getCursorLine().isVisible());

    // The window goes on the desktop only after layout and playback are set, and the wait for it
    // to show gives up after 2000 ms.
    window.addToDesktop (0);
    window.setVisible (true);
    lirado::test::pumpMessagesUntil ([&window] { return window.isShowing(); }, 2000);
    lirado::test::pumpMessagesFor (50); // the chord texts follow one loop turn later
    const auto saved = lirado::test::saveComponentSnapshot (window, "loop-view-waveform.png");
    EXPECT_TRUE (saved.existsAsFile());

    // The collapsed strip over the same content.
    file.engineState.setPlaying (false);
    file.viewState.isOverviewExpanded = false;
    overview.setBounds (0, 0, 1920, overview_test::collapsedHeight);
    // Leaves a gap of 2 px under the strip and takes the same 2 px off the height, so the content
    // still ends at 1080.
    fixture.content.setBounds (0, overview_test::collapsedHeight + 2, 1920, 1080 - overview_test::collapsedHeight - 2);
    EXPECT_TRUE (lirado::test::saveComponentSnapshot (window, "overview-collapsed.png").existsAsFile());
    // Taken off the desktop while the content, the overview and the background are still alive, as
    // all of them are locals here.
    window.removeFromDesktop();
}
} // namespace
