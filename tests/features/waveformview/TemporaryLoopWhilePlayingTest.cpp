/*
 * Checks the temporary loop while the song plays, when two bar-number strips with different time
 * scales can be on screen: the loop view's own and the one on the scrolling chords. Mouse gestures
 * go to the content at x positions worked out from times. Loops dragged on the loop view's strip
 * arrive in `recorder`, those dragged on the chords in `chordLoops`, and chord edits in
 * `chordEditing`, which shows who handled a gesture. `play()` has to come before the scrolling
 * positions are used, since they hold only for a play position of 12 s.
 */
#include "../TemporaryLoopTestSupport.h"
#include "../chordlane/FakeChordEditing.h"
#include "Screenshot.h"

#include "features/chordlane/ChordLayer.h"
#include "features/mainview/WaveformDrawer.h"
#include "features/waveformview/LoopViewContent.h"

namespace
{
using namespace temporary_loop_test;
using velmora::Lirado::Model::Settings;
using velmora::Lirado::Model::ViewState;
namespace mv = velmora::Lirado::Features::MainView;

/** The waveform loop-view content with the chord lane over the whole 1920 x 600 window, the test
    song playing at 12 s in a scrolling chord-bar mode. The loop view shows 8 .. 24 s (120 px per
    second); the scrolling chords show the 10 s from 9.5 s (192 px per second). */
struct TemporaryLoopWhilePlaying : WindowFixture
{
    // The chord layer is built with its seams first and then handed to the content, which is sized
    // and added to the window last. Delivering the posted messages lets pending updates run before
    // a test starts.
    void SetUp() override
    {
        WindowFixture::SetUp();
        file().viewState.loopViewContent = ViewState::LoopViewContent::waveform;
        file().viewState.areChordsVisible = true;
        content.setCalls (recorder.makeCalls());

        mv::ChordLayer::Seams seams;
        seams.keepOverlay = [this] (const velmora::OverlayPlacer::HideToken& token) { recorder.kept.push_back (token); };
        // Records the range and also stores it in the view state, so a loop dragged on the chords
        // reaches the markers on the loop view's strip through the model.
        seams.setTemporaryLoop = [this] (TimeRange range) {
            chordLoops.push_back (range);
            file().viewState.selectedLoopBounds = velmora::Optional<TimeRange> (range);
        };
        auto layer = std::make_unique<mv::ChordLayer> (context, chordEditing, seams);
        // `chords` stays valid after the move because the content's layers keep the layer alive;
        // the height function below relies on that.
        chords = layer.get();
        content.getLayers().setChordLayer (std::move (layer), [this] { return chords->getPreferredHeight(); });
        content.setBounds (context.mainWindow.getLocalBounds());
        context.mainWindow.addAndMakeVisible (content);
        ASSERT_TRUE (gesture_test::deliverPostedMessages());
    }

    // The window does not own the content, which is a member here, so it is detached before the
    // base fixture takes its own parts down.
    void TearDown() override
    {
        context.mainWindow.removeChildComponent (&content);
        WindowFixture::TearDown();
    }

    // The position is written before playback starts and again once it runs, so 12 s holds in both
    // states. The scrolling chords then begin at 9.5 s, with the play position (12 - 9.5) * 192 =
    // 480 px from the left.
    void play (Settings::ChordBarMode mode)
    {
        context.model.getSettings().chordBarMode = mode;
        file().engineState.setPlayPosition (juce::RelativeTime (12.0));
        file().engineState.setPlaying (true);
        file().engineState.setPlayPosition (juce::RelativeTime (12.0));
        ASSERT_TRUE (gesture_test::deliverPostedMessages());
    }

    // Looping is switched on before the bounds are stored, and the popup is closed last, so the
    // next press reaches the strip.
    void setLoop (double start, double end)
    {
        file().engineState.isLooping = true;
        file().viewState.selectedLoopBounds = velmora::Optional<TimeRange> (seconds (start, end));
        closePopups();
    }

    /** The loop's pause popup would take the next click with its backdrop. */
    void closePopups()
    {
        if (auto* markers = content.getLayers().getTemporaryLoopMarkers())
            markers->getPausePopup().hide (false, true);
        ASSERT_TRUE (gesture_test::deliverPostedMessages());
    }

    static TimeRange seconds (double start, double end) { return { juce::RelativeTime (start), juce::RelativeTime (end) }; }
    // The loop view shows 16 s over 1920 px: 10 s lies at (10 - 8) * 120 = 240.
    static int loopViewX (double time) { return juce::roundToInt ((time - 8.0) * 120.0); }
    // The same width shows only 10 s here: 11 s lies at (11 - 9.5) * 192 = 288, against 360 on the
    // loop view. Mixing up the two helpers gives a valid point at the wrong time.
    static int scrollingX (double time) { return juce::roundToInt ((time - 9.5) * 192.0); }

    std::optional<TimeRange> storedLoop()
    {
        const auto stored = file().viewState.selectedLoopBounds.get();
        return stored.hasValue() ? std::optional<TimeRange> (stored.getValue()) : std::nullopt;
    }

    mv::WaveformDrawer drawer { context };
    velmora::Lirado::Features::WaveformView::LoopViewContent content { context, drawer };
    chordlane_test::FakeChordEditing chordEditing;
    mv::ChordLayer* chords = nullptr;
    std::vector<TimeRange> chordLoops;
};

TEST_F (TemporaryLoopWhilePlaying, TheLoopIsShownOnTheLoopViewsBarNumbersInEveryMode)
{
    struct Case
    {
        Settings::ChordBarMode mode;
        int stripTop;
    };

    for (const auto& c : { Case { Settings::ChordBarMode::normal, 0 }, Case { Settings::ChordBarMode::scrolling, 52 },
                           Case { Settings::ChordBarMode::scrollingXL, 68 } })
    {
        SCOPED_TRACE (c.stripTop);
        play (c.mode);
        setLoop (10.0, 14.0);
        auto* markers = content.getLayers().getTemporaryLoopMarkers();
        ASSERT_NE (markers, nullptr);
        EXPECT_EQ (markers->getY(), content.getLayers().getBarNumberStrip().getY()) << "on the strip with the same time scale";
        EXPECT_EQ (markers->getY(), c.stripTop);

        // What lies on top at the handles and inside the region is the strip of markers.
        const auto handleCentre = content.getLocalArea (&markers->getStartHandle(), markers->getStartHandle().getLocalBounds()).getCentre();
        EXPECT_TRUE (markers->getStartHandle().isVisible());
        // The handle's left edge, not its centre, stands on the loop's start, hence the half width
        // added to 240.
        EXPECT_EQ (handleCentre.x, loopViewX (10.0) + markers->getStartHandle().getWidth() / 2);
        // The hit has to be the markers component itself; another layer lying above it would take
        // the drag.
        EXPECT_EQ (content.getComponentAt (handleCentre), markers);
        EXPECT_TRUE (markers->getRegionBox().isVisible());

        file().engineState.setPlaying (false);
        ASSERT_TRUE (gesture_test::deliverPostedMessages());
        EXPECT_EQ (markers->getY(), 0) << "back on top once stopped";
    }
}

// The three parts run on one fixture and build on each other: popups are closed between them, and
// the last part counts on the single entry that the second leaves in `chordLoops`.
TEST_F (TemporaryLoopWhilePlaying, ADragOnEitherBarNumberStripMakesALoopAndATapOnAChordStillEditsIt)
{
    play (Settings::ChordBarMode::scrolling);
    auto& markers = *content.getLayers().getTemporaryLoopMarkers();

    // The loop view's strip, below the scrolling chords.
    press (content, { loopViewX (10.0), 52 + 9 });
    // The y of 52 + 9 is the scrolling chords' height plus a point inside the strip. After two
    // moves and the release there is still just one write, so the moves do not each store a loop.
    dragTo (content, { loopViewX (12.0), 52 + 9 });
    dragTo (content, { loopViewX (14.0), 52 + 9 });
    release (content, { loopViewX (14.0), 52 + 9 });
    ASSERT_EQ (recorder.loopWrites.size(), 1u);
    ASSERT_TRUE (recorder.loopWrites.front().has_value());
    EXPECT_NEAR (recorder.loopWrites.front()->getStart().inSeconds(), 10.0, 0.01);
    EXPECT_NEAR (recorder.loopWrites.front()->getEnd().inSeconds(), 14.0, 0.01);
    EXPECT_TRUE (chordEditing.calls.empty()) << "no chord editor";
    EXPECT_TRUE (markers.getEndHandle().isVisible());
    closePopups();

    // The scrolling chords' own bar numbers: the times under the press and the release.
    press (content, { scrollingX (11.0), 10 });
    dragTo (content, { scrollingX (12.0), 10 });
    // Released further right than the last move: the loop has to end at 13 s, under the release,
    // and not at 12 s.
    release (content, { scrollingX (13.0), 10 });
    ASSERT_EQ (chordLoops.size(), 1u);
    EXPECT_NEAR (chordLoops.front().getStart().inSeconds(), 11.0, 0.01);
    EXPECT_NEAR (chordLoops.front().getEnd().inSeconds(), 13.0, 0.01);
    EXPECT_TRUE (chordEditing.calls.empty()) << "no chord editor";
    ASSERT_TRUE (storedLoop().has_value());
    // The drag began at x 288 on the chords, but the handle stands at (11 - 8) * 120 = 360, as the
    // loop is carried over as time and not as pixels.
    EXPECT_EQ (markers.getStartHandle().getX(), loopViewX (11.0)) << "shown on the loop view's strip";
    closePopups();

    // A tap, on the chord bands or the bar numbers, and a short drag on the bar numbers stay clicks.
    for (const auto& points : { std::pair { juce::Point<int> (scrollingX (12.5), 36), juce::Point<int> (scrollingX (12.5), 36) },
                                std::pair { juce::Point<int> (scrollingX (12.5), 10), juce::Point<int> (scrollingX (12.5) + 10, 10) } })
    {
        // Cleared in each round so that exactly one "edit" is expected. The 10 px of the short
        // drag are about 0.05 s on this scale.
        chordEditing.calls.clear();
        press (content, points.first);
        release (content, points.second);
        EXPECT_EQ (chordEditing.calls, std::vector<std::string> { "edit" });
        EXPECT_EQ (chordLoops.size(), 1u) << "no new loop";
        // The editor and its overlays are closed and the messages delivered, or they would still
        // be open when the next round presses.
        chordEditing.stopEditing();
        for (auto& token : recorder.kept)
            token.hide (false, true);
        recorder.kept.clear();
        ASSERT_TRUE (gesture_test::deliverPostedMessages());
    }
}

// Checks only that an image file was written; what it shows has to be judged by eye.
TEST_F (TemporaryLoopWhilePlaying, Screenshot)
{
    play (Settings::ChordBarMode::scrolling);
    setLoop (10.0, 14.0);
    lirado::test::pumpMessagesFor (50); // the chord texts follow one loop turn later
    EXPECT_TRUE (lirado::test::saveComponentSnapshot (content, "temporary-loop-while-playing.png").existsAsFile());
}
} // namespace
