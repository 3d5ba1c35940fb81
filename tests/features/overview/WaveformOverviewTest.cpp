// The overview strip over the test song: its time mapping and range marks, the step-size preview,
// the grid marks by time signature and density, and the mouse reaching the range mouse helper.
#include "OverviewTestSupport.h"

#include "features/mainview/PlayCursorLayer.h"

namespace
{
using namespace overview_test;
using StepSize = velmora::Lirado::Model::ViewState::ZoomStepSize;

// Inside this unnamed namespace the name means the fixture and hides the component class that
// overview_test brings in, so the tests reach the component through `overview`.
struct WaveformOverview : OverviewFixture
{
    // Writes the step size before the bounds, so whatever reacts to the new bounds already finds
    // the step that belongs to them.
    void setLoop (TimeRange range, StepSize stepSize = StepSize::bar)
    {
        file().viewState.zoomStepSize = stepSize;
        file().viewState.zoomBounds = range;
    }
};

TEST_F (WaveformOverview, MapsTheWholeSongAndLaysTheBandOutBelowTheSections)
{
    // 1920 px over 60 s make 32 px per second, so 30 s falls on 30 * 32 = 960.
    EXPECT_EQ (overview->getRoundedXAtTime (juce::RelativeTime (30.0)), 960);
    EXPECT_EQ (overview->getSectionStripBounds(), juce::Rectangle<int> (0, 2, 1920, 32));
    // The 138 px divide from the top into a 2 px margin, 32 px of sections down to y 34, 102 px of
    // band down to y 136 and another 2 px margin.
    EXPECT_EQ (overview->getBandBounds(), juce::Rectangle<int> (0, 34, 1920, 102));
    // A fifth of 102 is 20 in whole pixels, which leaves 102 - 2 * 20 = 62 for the waveform.
    EXPECT_EQ (overview->getWaveform().getBounds(), juce::Rectangle<int> (0, 34 + 20, 1920, 62)) << "a fifth of the band free above and below";
    EXPECT_EQ (overview->getPlayCursor().getBounds(), overview->getBandBounds());
    EXPECT_TRUE (isShown (overview->getBandBackground()));
    // 8 s is x 256 and 24 s is x 768, so the width is 768 - 256 + 1 = 513.
    EXPECT_EQ (overview->getRangeMarks().getBounds(), juce::Rectangle<int> (256, 0, 513, expandedHeight)) << "8 .. 24 s, end pixel included";
    // The shadow lies 3 px inside the marks on both sides, 256 + 3 = 259 and 513 - 6 = 507, along
    // the top edge of the band.
    EXPECT_EQ (overview->getRangeShadow().getBounds(), juce::Rectangle<int> (259, 34, 507, 4));

    bool self = false, children = true;
    for (auto* child : overview->getChildren())
    {
        if (dynamic_cast<juce::Button*> (child) != nullptr)
            continue;
        // Both flags must come back false: a child that took clicks for itself or its own children
        // would keep them from the strip, which handles the loop gestures.
        child->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children) << "only the bookmark buttons take clicks";
    }

    file().viewState.isOverviewExpanded = false;
    // Collapsed, the sections take the full 48 px between the margins and the waveform lies over
    // their lower three quarters, 36 px that end at the same y 50.
    overview->setSize (1920, collapsedHeight);
    EXPECT_EQ (overview->getSectionStripBounds(), juce::Rectangle<int> (0, 2, 1920, 48));
    EXPECT_EQ (overview->getWaveform().getBounds(), juce::Rectangle<int> (0, 14, 1920, 36));
    EXPECT_FALSE (isShown (overview->getBandBackground()));
    EXPECT_TRUE (shown (overview->getGridMarks()).empty()) << "no grid when collapsed";
    EXPECT_FALSE (isShown (overview->getRangeShadow()));
}

TEST_F (WaveformOverview, AtWidthZeroEverythingSitsAtXZero)
{
    // With no width each time maps to x 0, so the layout must cope with a scale of zero pixels per
    // second.
    overview->setSize (0, expandedHeight);
    EXPECT_EQ (overview->getPixelRange(), juce::Range<int> (0, 0));

    for (auto* child : overview->getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
            EXPECT_EQ (button->getX() + 5, 0) << "the star's square starts at the bookmark's x";
        else if (child == &overview->getRangeShadow())
            EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (3, 34, 0, 4)) << "inset by the marks' frame";
        else
            EXPECT_EQ (child->getX(), 0) << child->getName();
    }

    // The minimum of one pixel does not apply here, because the marks never reach beyond the
    // strip.
    EXPECT_EQ (overview->getRangeMarks().getWidth(), 0);
    EXPECT_EQ (shown (overview->getBookmarkButtons()).size(), 1u) << "both bookmarks at x 0 share one star";
}

TEST_F (WaveformOverview, RangeMarksAreClampedToTheStripAndAtLeastOnePixelWide)
{
    struct Case
    {
        const char* name;
        TimeRange loop;
        juce::Rectangle<int> expected;
    };
    // The end pixel counts only where the strip has one: 8 .. 24 s gives 512 + 1 px, but 44 .. 60
    // s gives 1920 - 1408 = 512, as x 1920 is already outside. An end at 70 s would be x 2240 and
    // is cut to 1920, leaving 320 px from x 1600. A loop without length keeps the single pixel at
    // its start.
    const Case cases[] = {
        { "inside", seconds (8.0, 24.0), { 256, 0, 513, expandedHeight } },
        { "end beyond the song", seconds (50.0, 70.0), { 1600, 0, 320, expandedHeight } },
        { "end at the song's end", seconds (44.0, 60.0), { 1408, 0, 512, expandedHeight } },
        { "zero length", seconds (30.0, 30.0), { 960, 0, 1, expandedHeight } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file().viewState.zoomBounds = c.loop;
        EXPECT_EQ (overview->getRangeMarks().getBounds(), c.expected);
        EXPECT_TRUE (isShown (overview->getRangeMarks()));
    }
}

TEST_F (WaveformOverview, TheStepPreviewShowsOneStepAtTheLoopsStartAndHidesAtOnceWhenItIsTheLoop)
{
    auto& preview = overview->getPreviewMarks();
    setLoop (seconds (8.0, 24.0), StepSize::bar);
    file().viewState.isZoomBoundsPreviewShowing = false;
    EXPECT_FALSE (preview.isVisible()) << "no preview while it is off";

    file().viewState.isZoomBoundsPreviewShowing = true;
    ASSERT_TRUE (isShown (preview));
    // A bar of 2 s is 64 px, plus the end pixel.
    EXPECT_EQ (preview.getBounds(), juce::Rectangle<int> (256, 0, 65, expandedHeight)) << "the bar 8 .. 10 s";
    EXPECT_EQ (overview->getIndexOfChildComponent (&preview) + 1, overview->getIndexOfChildComponent (&overview->getRangeMarks()))
        << "just below the range marks";

    // The loop is now exactly one bar long, so a preview would cover the range marks. The animator
    // must stay idle, which tells this immediate hiding from the fade used when the preview is
    // switched off.
    setLoop (seconds (8.0, 10.0), StepSize::bar);
    EXPECT_FALSE (preview.isVisible()) << "the step equals the loop: hidden at once";
    EXPECT_FALSE (overview->getAnimator().isAnimating());

    // The preview flag is still on, so a loop longer than the step brings the marks back without
    // switching anything.
    setLoop (seconds (8.0, 24.0), StepSize::bar);
    EXPECT_TRUE (preview.isVisible());
}

TEST_F (WaveformOverview, SwitchingThePreviewOffFadesItOverTwoHundredMilliseconds)
{
    // The animator fades only a component that is showing; off the desktop the marks would vanish
    // without an animation and the test could not time one.
    showOnDesktop();
    setLoop (seconds (8.0, 24.0), StepSize::bar);
    file().viewState.isZoomBoundsPreviewShowing = true;
    ASSERT_TRUE (overview->getPreviewMarks().isShowing());

    // The clock is read before the switch, so the measured span covers the whole fade. The limit
    // of 190 ms lets a fade of 200 ms end slightly early on a timer tick.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    file().viewState.isZoomBoundsPreviewShowing = false;
    EXPECT_FALSE (overview->getPreviewMarks().isVisible()) << "the marks go; a copy of them fades";
    EXPECT_TRUE (overview->getAnimator().isAnimating());
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return ! overview->getAnimator().isAnimating(); }, 3000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 190.0);
}

TEST_F (WaveformOverview, FollowingThePlayCursorMovesThePreviewWithThePlayPosition)
{
    context.model.getSettings().followPlayCursorOnStepSizeChange = true;
    setLoop (seconds (8.0, 24.0), StepSize::bar);
    file().viewState.isZoomBoundsPreviewShowing = true;
    file().engineState.setPlaying (true);
    // While playing with this setting on, the step is taken at the play position instead of the
    // loop's start at 8 s: 31 s lies in the bar that starts at 30 s, x 960.
    file().engineState.setPlayPosition (juce::RelativeTime (31.0));
    EXPECT_EQ (overview->getPreviewMarks().getBounds(), juce::Rectangle<int> (960, 0, 65, expandedHeight)) << "the bar 30 .. 32 s";
    file().engineState.setPlaying (false);
}

constexpr velmora::MusicTheory::TimeSignature fourFour = velmora::MusicTheory::TimeSignature::fourFour;
// At 120 bpm an eighth lasts 0.25 s, so this bar is 6 * 0.25 = 1.5 s long.
constexpr velmora::MusicTheory::TimeSignature sixEight { 6, velmora::MusicTheory::NoteValue::eighth };

// One song metre at one strip width. The faint spacing is the distance between neighbouring marks
// of the finest level shown, with the downbeats counted among them.
struct GridCase
{
    const char* name;
    velmora::MusicTheory::TimeSignature timeSignature;
    int width;
    double faintSpacingInSeconds; // 0: only downbeats
    double barInSeconds;
};

struct OverviewGrid : OverviewFixture, ::testing::WithParamInterface<GridCase>
{
    // GoogleTest sets the parameter before it constructs the fixture, so the song can be opened in
    // the right time signature before the overview is built.
    OverviewGrid() : OverviewFixture (GetParam().timeSignature) {}
};

TEST_P (OverviewGrid, QuartersIn4_4EighthsOtherwiseDownbeatsAlwaysAtFullColour)
{
    const auto& c = GetParam();
    overview->setSize (c.width, expandedHeight);
    // Marks are sorted by comparing their colour with this one of the strip; a mark that differs
    // must be the same colour at 40 % opacity.
    const auto full = overview->findColour (0x3000013);
    const auto pixelsPerSecond = c.width / 60.0;

    std::vector<int> fullX, faintX;
    for (auto* mark : shown (overview->getGridMarks()))
    {
        const auto colour = mark->findColour (0x9000100);
        (colour == full ? fullX : faintX).push_back (mark->getX());
        EXPECT_TRUE (colour == full || colour == full.withAlpha (0.4f));
        // Setting x to 0 removes the one part that differs between marks, so each is checked for
        // being 1 px wide and as tall as the band.
        EXPECT_EQ (mark->getBounds().withX (0), juce::Rectangle<int> (0, 34, 1, 102));
    }

    // A downbeat at the start of every bar, at full colour, as many as the song has bars.
    ASSERT_GE (fullX.size(), 2u);
    EXPECT_EQ (fullX.front(), 0);
    // 60 s hold 30 bars of 2 s in 4/4 and 40 bars of 1.5 s in 6/8. The song's end gets no
    // downbeat, so nothing is added.
    EXPECT_EQ ((int) fullX.size(), juce::roundToInt (60.0 / c.barInSeconds));
    EXPECT_EQ (fullX[1], juce::roundToInt (c.barInSeconds * pixelsPerSecond));

    if (c.faintSpacingInSeconds == 0.0)
    {
        // Too dense for beats: besides the downbeats only the song's end, which has no metric weight.
        EXPECT_EQ (faintX, std::vector<int> { c.width });
    }
    else
    {
        ASSERT_GE (faintX.size(), 2u);
        // Sorting puts the first faint mark after the song's start in front, whatever order the
        // marks are listed in.
        std::sort (faintX.begin(), faintX.end());
        EXPECT_EQ (faintX[0], juce::roundToInt (c.faintSpacingInSeconds * pixelsPerSecond));
        // Wide 4/4 has 60 / 0.5 = 120 positions, and the mark at the song's end makes 121: 30
        // downbeats and 91 faint ones. Wide 6/8 has 240 + 1.
        EXPECT_EQ ((int) (fullX.size() + faintX.size()), juce::roundToInt (60.0 / c.faintSpacingInSeconds) + 1);
    }
}

// At 120 bpm over 60 s a beat is width / 120 px: 1920 px give 16 px (eighths show above 12 px,
// quarters above 6 px), 960 px 8 px, 600 px 5 px. In 6/8 the eighths on a quarter position of the
// bar (0.5 s and 1.0 s into its 1.5 s) weigh as quarters.
INSTANTIATE_TEST_SUITE_P (
    WaveformOverview, OverviewGrid,
    ::testing::Values (GridCase { "fourFourWide", fourFour, 1920, 0.5, 2.0 },
                       GridCase { "fourFourMedium", fourFour, 960, 0.5, 2.0 },
                       GridCase { "fourFourNarrow", fourFour, 600, 0.0, 2.0 },
                       GridCase { "sixEightWide", sixEight, 1920, 0.25, 1.5 },
                       GridCase { "sixEightMedium", sixEight, 960, 0.5, 1.5 },
                       GridCase { "sixEightNarrow", sixEight, 600, 0.0, 1.5 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (WaveformOverview, ADoubleClickOnTheSectionStripLoopsTheSectionAndInTheBandDoesNothing)
{
    auto& peer = showOnDesktop();
    // 20 s is inside the Verse, 16 .. 40 s, and also inside the loop of 16 .. 24 s that each case
    // starts from.
    const auto x = overview->getRoundedXAtTime (juce::RelativeTime (20.0));

    struct Case
    {
        const char* name;
        int y;
        TimeRange expected;
    };
    // The section strip covers y 2 to 33, so only y 20 hits it; y 1 is in the margin above it and
    // y 80 in the band, and both leave the loop as it was.
    const Case cases[] = {
        { "band", 80, seconds (16.0, 24.0) },
        { "below the strip's top edge", 1, seconds (16.0, 24.0) },
        { "section strip", 20, seconds (16.0, 40.0) },
    };

    juce::int64 time = 10000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setLoop (seconds (16.0, 24.0));
        // Clicks inside the loop while not looping leave it alone; only the double-click acts.
        click (peer, x, c.y, time);
        click (peer, x, c.y, time + 100);
        // The two clicks are 100 ms apart and count as a double-click; the 5 s gap keeps the next
        // case from continuing that series.
        time += 5000;
        EXPECT_EQ (file().viewState.zoomBounds.get(), c.expected);
    }
}

TEST_F (WaveformOverview, DraggingTheLoopsEndEdgeResizesItOnTheBarGrid)
{
    auto& peer = showOnDesktop();
    setLoop (seconds (8.0, 24.0));
    const auto end = overview->getRoundedXAtTime (juce::RelativeTime (24.0));
    const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
    juce::int64 time = 50000;

    // Sends one event at y 80, in the band; each call moves the event clock on by 50 ms, so the
    // times keep rising.
    auto send = [&] (int x, juce::ModifierKeys mods)
    {
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { (float) x, 80.0f }, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 50);
    };
    // The pointer first arrives without a button, then presses on the edge at x 768 and moves in
    // steps of 20 px to x 1028, which is 1028 / 32 = 32.125 s.
    send (end, {});
    send (end, down);
    for (int x = end; x <= end + 260; x += 20)
        send (x, down);
    send (end + 260, {});

    EXPECT_EQ (file().viewState.zoomBounds.get(), seconds (8.0, 32.0)) << "24 s + 260 px = 32.1 s, on the bar at 32 s";
    EXPECT_TRUE (context.undoManager.canUndo()) << "one undo step";
    // A single undo has to return to 24 s, so the lengths passed through during the drag must
    // share one undo step.
    context.undoManager.undo();
    EXPECT_EQ (file().viewState.zoomBounds.get(), seconds (8.0, 24.0));
}

TEST_F (WaveformOverview, FollowsOpeningAndClosingTheSong)
{
    // Only the load state changes while the model keeps its loop, so the marks must follow the
    // state and come back when it is opened again.
    file().setLoadState (velmora::Lirado::Model::File::State::closed);
    EXPECT_FALSE (isShown (overview->getRangeMarks())) << "no loop without a song";

    file().setLoadState (velmora::Lirado::Model::File::State::opened);
    EXPECT_TRUE (isShown (overview->getRangeMarks()));
    EXPECT_EQ (overview->getSectionBoxes().size(), 3u);
}
} // namespace
