// The view-state controller on the loop song: clamping, the step table of every step size at the
// song's start, middle and end, shifting, step-size changes and their preview, zooming, the window
// rules, the selection's play range, the temporary loop and the loop paging along with playback.
#include "LoopFixture.h"

#include "controllers/BookmarkController.h"
#include "controllers/LoopRangeMouseHelper.h"
#include "library/BarRangeText.h"
#include "model/ModelPropertyListener.h"

#include <map>

using namespace controllers_test;
using velmora::Lirado::ViewStateController;
namespace Model = velmora::Lirado::Model;

namespace
{
class ViewStateControllerTest : public LoopFixture
{
protected:
    ViewStateController& controller() { return *viewStateController; }

    /** Runs the message loop until `condition` holds, for at most `timeoutMs`. */
    static bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        // Checks before pumping, so a condition that already holds costs no time. Waiting is
        // counted in steps of 10 ms, and the last check after the loop catches a condition met
        // during the final step.
        for (int waited = 0; waited < timeoutMs && ! condition(); waited += 10)
            lirado::test::pumpMessagesFor (10);

        return condition();
    }
};

// Both ends are clamped on their own and the length is not kept: -5 to 10 becomes 0 to 10, not 0
// to 15. A range wholly outside collapses to an empty one at the nearer end, as 65 to 70 does at
// 60.
TEST_F (ViewStateControllerTest, SetLoopBoundsClampsIntoTheSong)
{
    const struct
    {
        double start, end;
        Seconds expected;
    } cases[] = {
        { 10.0, 20.0, { 10.0, 20.0 } },
        { -5.0, 10.0, { 0.0, 10.0 } },
        { 50.0, 70.0, { 50.0, 60.0 } },
        { -3.0, -1.0, { 0.0, 0.0 } },
        { 65.0, 70.0, { 60.0, 60.0 } },
        { -1.0, 61.0, { 0.0, 60.0 } },
    };

    for (const auto& c : cases)
    {
        controller().setLoopBounds (range (c.start, c.end));
        EXPECT_EQ (loop(), c.expected) << c.start << " .. " << c.end;
    }
}

TEST_F (ViewStateControllerTest, ALoopEqualToTheDisplayStartsNoAnimation)
{
    // The preview range is what is on display. It is set to the target first, so there is no
    // distance left to animate; the second call starts from 8 to 16 and has one.
    viewState.zoomBoundsPreview = range (8.0, 16.0);
    controller().setLoopBounds (range (8.0, 16.0));
    EXPECT_FALSE (controller().getAnimatedRange().isAnimating());
    EXPECT_EQ (Seconds (viewState.zoomBoundsPreview.get()), Seconds (8.0, 16.0));

    controller().setLoopBounds (range (12.0, 20.0));
    EXPECT_TRUE (controller().getAnimatedRange().isAnimating());

    // The animation ends exactly at the loop.
    ASSERT_TRUE (pumpUntil ([this] { return ! controller().getAnimatedRange().isAnimating(); }, 3000));
    EXPECT_EQ (Seconds (viewState.zoomBoundsPreview.get()), Seconds (12.0, 20.0));
}

// Direction 0 acts at the start or to the left, 1 at the end or to the right. A step that would
// leave the song or shrink the loop below one step gives the loop back unchanged, which must also
// make canStepLoop() false.
TEST_F (ViewStateControllerTest, StepTable)
{
    enum
    {
        move = ViewStateController::moveLoop,
        shrink = ViewStateController::shrinkLoop,
        grow = ViewStateController::growLoop
    };

    // Moving keeps the loop's length whatever the step size: one bar at 0 s moved by four bars
    // lands on 16 to 20 s. By sections, a loop inside a section first goes back to that section's
    // start, so 24 to 28 s becomes 20 to 24 s and not 0 to 4 s.
    const struct
    {
        StepSize stepSize;
        Seconds loop;
        int kind, direction;
        Seconds expected;
    } cases[] = {
        // Bars (4 s).
        { StepSize::bar, { 0, 4 }, move, 0, { 0, 4 } },
        { StepSize::bar, { 0, 4 }, move, 1, { 4, 8 } },
        { StepSize::bar, { 24, 28 }, move, 0, { 20, 24 } },
        { StepSize::bar, { 24, 28 }, move, 1, { 28, 32 } },
        { StepSize::bar, { 56, 60 }, move, 0, { 52, 56 } },
        { StepSize::bar, { 56, 60 }, move, 1, { 56, 60 } },
        { StepSize::bar, { 24, 32 }, shrink, 0, { 28, 32 } },
        { StepSize::bar, { 24, 32 }, shrink, 1, { 24, 28 } },
        { StepSize::bar, { 24, 28 }, shrink, 0, { 24, 28 } },
        { StepSize::bar, { 24, 28 }, shrink, 1, { 24, 28 } },
        { StepSize::bar, { 24, 28 }, grow, 0, { 20, 28 } },
        { StepSize::bar, { 24, 28 }, grow, 1, { 24, 32 } },
        { StepSize::bar, { 0, 4 }, grow, 0, { 0, 4 } },
        { StepSize::bar, { 56, 60 }, grow, 1, { 56, 60 } },
        // Beats (eighths, 0.5 s).
        { StepSize::beat, { 0, 4 }, move, 0, { 0, 4 } },
        { StepSize::beat, { 0, 4 }, move, 1, { 0.5, 4.5 } },
        { StepSize::beat, { 24, 28 }, move, 0, { 23.5, 27.5 } },
        { StepSize::beat, { 24, 28 }, move, 1, { 24.5, 28.5 } },
        { StepSize::beat, { 56, 60 }, move, 1, { 56, 60 } },
        { StepSize::beat, { 24, 28 }, shrink, 0, { 24.5, 28 } },
        { StepSize::beat, { 24, 28 }, shrink, 1, { 24, 27.5 } },
        { StepSize::beat, { 24, 28 }, grow, 0, { 23.5, 28 } },
        { StepSize::beat, { 24, 28 }, grow, 1, { 24, 28.5 } },
        { StepSize::beat, { 0, 4 }, grow, 0, { 0, 4 } },
        // Four bars (16 s).
        { StepSize::fourBar, { 0, 4 }, move, 0, { 0, 4 } },
        { StepSize::fourBar, { 0, 4 }, move, 1, { 16, 20 } },
        { StepSize::fourBar, { 24, 28 }, move, 0, { 8, 12 } },
        { StepSize::fourBar, { 24, 28 }, move, 1, { 40, 44 } },
        { StepSize::fourBar, { 56, 60 }, move, 0, { 40, 44 } },
        { StepSize::fourBar, { 56, 60 }, move, 1, { 56, 60 } },
        // Sections (boundaries at 0, 20, 40 and 60 s).
        { StepSize::part, { 0, 4 }, move, 0, { 0, 4 } },
        { StepSize::part, { 0, 4 }, move, 1, { 20, 24 } },
        { StepSize::part, { 24, 28 }, move, 0, { 20, 24 } },
        { StepSize::part, { 24, 28 }, move, 1, { 40, 44 } },
        { StepSize::part, { 56, 60 }, move, 0, { 40, 44 } },
        { StepSize::part, { 56, 60 }, move, 1, { 56, 60 } },
        { StepSize::part, { 20, 40 }, move, 1, { 40, 60 } },
        { StepSize::part, { 20, 40 }, move, 0, { 0, 20 } },
        // No step size: moving does nothing.
        { StepSize::none, { 24, 28 }, move, 1, { 24, 28 } },
    };

    for (const auto& c : cases)
    {
        setLoop (c.loop.start, c.loop.end, c.stepSize);
        // The stepped loop is worked out without changing the model, so the prediction, the
        // enabled state and the real step can be checked against one another from the same
        // starting loop.
        const auto stepped = Seconds (controller().getSteppedLoop (c.kind, c.direction));
        const auto changes = ! (stepped == c.loop);
        const auto trace = ::testing::Message() << "step size " << (int) c.stepSize << ", loop " << c.loop
                                                << ", kind " << c.kind << ", direction " << c.direction;

        EXPECT_EQ (stepped, c.expected) << trace;
        EXPECT_EQ (controller().canStepLoop (c.kind, c.direction), changes) << trace;

        controller().stepLoop (c.kind, c.direction);
        EXPECT_EQ (loop(), c.expected) << trace;

        // One step is one undo step.
        if (changes)
        {
            host.undo.undo();
            EXPECT_EQ (loop(), c.loop) << trace;
        }
    }
}

// With the document no longer open and an empty loop, every kind and direction must yield the
// empty loop instead of a range computed from the song's grid.
TEST_F (ViewStateControllerTest, AnEmptyDocumentNeverSteps)
{
    file.setLoadState (Model::File::State::closing);
    setLoop (0.0, 0.0, StepSize::bar);

    for (int kind = 0; kind < 3; ++kind)
        for (int direction = 0; direction < 2; ++direction)
        {
            EXPECT_EQ (Seconds (controller().getSteppedLoop (kind, direction)), Seconds (0, 0));
            EXPECT_FALSE (controller().canStepLoop (kind, direction));
        }
}

TEST_F (ViewStateControllerTest, StepRangeOfEachStepSize)
{
    // The loop starts at 25 s, which is a beat but no bar line, as bars start at multiples of 4 s.
    // So the ranges show what they are counted from: a bar is 25 to 29 s, four bars 25 to 41 s,
    // while a section keeps its own borders, 20 to 40 s.
    setLoop (25.0, 27.0, StepSize::none);
    EXPECT_EQ (Seconds (controller().getStepRange()), Seconds (0, 0));

    const struct
    {
        StepSize stepSize;
        Seconds expected;
    } cases[] = {
        { StepSize::part, { 20, 40 } },
        // Bars count from the beat at the loop's start.
        { StepSize::fourBar, { 25, 41 } },
        { StepSize::bar, { 25, 29 } },
        { StepSize::beat, { 25, 25.5 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Seconds (controller().getStepRange (range (25.0, 27.0), c.stepSize, false)), c.expected) << (int) c.stepSize;
}

TEST_F (ViewStateControllerTest, ShiftingPastTheEndStopsAtTheLastEighth)
{
    setLoop (50.0, 54.0, StepSize::bar);
    // The offset is passed by reference: it goes in as the wish and comes back as the shift really
    // made. From 50 to 54 s a shift of 10 s would end at 64, so the loop stops at 56 to 60 s and 6
    // is written back.
    auto offset = RT (10.0);
    controller().shiftLoop (offset);
    EXPECT_EQ (loop(), Seconds (56, 60));
    EXPECT_DOUBLE_EQ (offset.inSeconds(), 6.0);

    offset = RT (-100.0);
    controller().shiftLoop (offset);
    EXPECT_EQ (loop(), Seconds (0, 4));
    EXPECT_DOUBLE_EQ (offset.inSeconds(), -56.0);

    // The shifted start falls on the grid of eighths, 0.5 s apart: 0 + 2.2 goes to 2.0, the
    // nearest one, and the length of 4 s stays.
    offset = RT (2.2);
    controller().shiftLoop (offset);
    EXPECT_EQ (loop(), Seconds (2, 6));
}

// Increasing goes towards finer steps and decreasing towards coarser ones. At the ends of the
// scale, beat and part, the size stays and no preview may appear.
TEST_F (ViewStateControllerTest, StepSizeChangesShowThePreview)
{
    // (The fixture's own change of the step size showed it too.)
    setLoop (24.0, 28.0, StepSize::beat);
    // Cleared by hand, because otherwise the flag left by the set-up could be taken for the effect
    // of the call below.
    viewState.isZoomBoundsPreviewShowing = false;
    controller().increaseStepSize (false, RT());
    EXPECT_EQ (viewState.zoomStepSize.get(), StepSize::beat);
    EXPECT_FALSE (viewState.isZoomBoundsPreviewShowing.get());

    setLoop (24.0, 28.0, StepSize::part);
    viewState.isZoomBoundsPreviewShowing = false;
    controller().decreaseStepSize (false, RT());
    EXPECT_EQ (viewState.zoomStepSize.get(), StepSize::part);
    EXPECT_FALSE (viewState.isZoomBoundsPreviewShowing.get());

    setLoop (24.0, 28.0, StepSize::bar);
    viewState.isZoomBoundsPreviewShowing = false;
    controller().increaseStepSize (false, RT());
    EXPECT_EQ (viewState.zoomStepSize.get(), StepSize::beat);
    EXPECT_TRUE (viewState.isZoomBoundsPreviewShowing.get());
    // The preview must outlast the change by at least a moment and then hide without further
    // calls, hence a short fixed wait followed by a bounded one.
    lirado::test::pumpMessagesFor (100);
    EXPECT_TRUE (viewState.isZoomBoundsPreviewShowing.get());
    EXPECT_TRUE (pumpUntil ([this] { return ! viewState.isZoomBoundsPreviewShowing.get(); }, 3000));
}

TEST_F (ViewStateControllerTest, ZoomingInAtFourBarsStartsAtTheBarBefore)
{
    setLoop (24.0, 40.0, StepSize::fourBar);
    // Four bars become one, and the new loop is the bar that holds the time: with bar lines every
    // 4 s, the last one at or before 30 s is 28 s.
    controller().zoomInAt (RT (30.0));
    EXPECT_EQ (viewState.zoomStepSize.get(), StepSize::bar);
    EXPECT_EQ (loop(), Seconds (28, 32));

    // One gesture, one undo step.
    host.undo.undo();
    EXPECT_EQ (viewState.zoomStepSize.get(), StepSize::fourBar);
    EXPECT_EQ (loop(), Seconds (24, 40));
}

// The time keeps its relative place while the length changes. 25 s lies a quarter into 24 to 28 s;
// a quarter of the new 16 s is 4 s, so the loop starts at 21 s and ends at 37 s.
TEST_F (ViewStateControllerTest, FittingKeepsTheTimesPlace)
{
    setLoop (24.0, 28.0, StepSize::bar);
    controller().decreaseStepSize (true, RT (25.0));
    EXPECT_EQ (viewState.zoomStepSize.get(), StepSize::fourBar);
    EXPECT_EQ (loop(), Seconds (21, 37));

    // A loop without length keeps the time at the cell's start.
    setLoop (25.0, 25.0, StepSize::bar);
    controller().fitLoopAround (false, RT (25.0));
    EXPECT_EQ (loop(), Seconds (25, 29));
}

TEST_F (ViewStateControllerTest, MainWindowRules)
{
    // Nothing changed since start-up: back to the main view.
    viewState.mainWindowContent = Model::ViewState::MainWindowContent::preferencesView;
    controller().restorePreviousMainWindowContent();
    EXPECT_EQ (viewState.mainWindowContent.get(), Model::ViewState::MainWindowContent::mainView);

    // Two changes in a row, so that the content before the preferences is the library and the way
    // back differs from the main view.
    viewState.mainWindowContent = Model::ViewState::MainWindowContent::libraryView;
    viewState.mainWindowContent = Model::ViewState::MainWindowContent::preferencesView;
    controller().restorePreviousMainWindowContent();
    EXPECT_EQ (viewState.mainWindowContent.get(), Model::ViewState::MainWindowContent::libraryView);

    // A change of the main window's content ends the automatic tooltips.
    viewState.helpMode = Model::ViewState::HelpMode::onlyAutoTooltips;
    viewState.mainWindowContent = Model::ViewState::MainWindowContent::mainView;
    EXPECT_EQ (viewState.helpMode.get(), Model::ViewState::HelpMode::none);

    // Opening the help overlay stops playback, so playback has to be running first for the check
    // to mean anything.
    engineState.setPlaying (true);
    viewState.helpMode = Model::ViewState::HelpMode::overlay;
    EXPECT_FALSE (engineState.isPlaying());

    viewState.isMainMenuShowing = true;
    EXPECT_EQ (host.mainMenuShown, 1);

    // The sidebar's page outlives the sidebar: opening and closing leave it as it was.
    viewState.isProjectSidebarEditPageShowing = true;
    // The host is told when the sidebar opens and not when it closes, so the count stays at 1 to
    // the end of this part.
    viewState.isProjectSidebarShowing = true;
    EXPECT_TRUE (viewState.isProjectSidebarEditPageShowing.get());
    EXPECT_EQ (host.projectSidebarShown, 1);
    viewState.isProjectSidebarShowing = false;
    EXPECT_TRUE (viewState.isProjectSidebarEditPageShowing.get());
    EXPECT_EQ (host.projectSidebarShown, 1);

    // The main view of a document that is not ready shows nothing in its loop view.
    file.setLoadState (Model::File::State::closing);
    // The main view is already the current content, so another one is set first to make the next
    // line a real change. The list must then hold a single 0: the earlier returns to the main
    // view, with the document open, added nothing.
    viewState.mainWindowContent = Model::ViewState::MainWindowContent::libraryView;
    viewState.mainWindowContent = Model::ViewState::MainWindowContent::mainView;
    EXPECT_EQ (host.loopViewContents, std::vector<int> { 0 });

    // The theme was applied once before this test touched the setting; a change of the setting
    // applies it again.
    EXPECT_EQ (host.colourThemesApplied, 1);
    host.model.getSettings().colourTheme = Model::Settings::ColourTheme::light;
    EXPECT_EQ (host.colourThemesApplied, 2);
}

TEST_F (ViewStateControllerTest, ASelectionSetsPlayRangeAndStart)
{
    setLoop (8.0, 24.0, StepSize::bar);
    engineState.isLooping = true;
    // The selection lies inside the loop and takes over as play range, with its start as the start
    // position, although the loop itself stays at 8 to 24 s.
    controller().setSelectedLoopBounds (std::optional<TimeRange> (range (10.0, 12.0)));
    EXPECT_EQ (Seconds (engineState.loopBounds.get()), Seconds (10, 12));
    EXPECT_DOUBLE_EQ (engineState.startPosition.get().inSeconds(), 10.0);

    // A new loop clears the selection: the loop is played again.
    controller().setLoopBounds (range (16.0, 20.0));
    EXPECT_FALSE (viewState.selectedLoopBounds.get().hasValue());
    EXPECT_EQ (Seconds (engineState.loopBounds.get()), Seconds (16, 20));

    // A stop position is kept as a selection without length, 17 to 17 s. It still counts as a
    // value, unlike the cleared selection above, so it can be dereferenced.
    controller().markStopPosition (RT (17.0));
    EXPECT_DOUBLE_EQ (engineState.startPosition.get().inSeconds(), 17.0);
    EXPECT_EQ (Seconds (*viewState.selectedLoopBounds.get()), Seconds (17, 17));
}

// The first toggle saves the loop and its step size, then shows the bar that holds the time: 21 s
// lies in 20 to 24 s. While something is saved, the next toggle goes back and its time plays no
// part.
TEST_F (ViewStateControllerTest, TemporaryLoop)
{
    // From four bars: a bar loop, and back to the four bars at their step size.
    setLoop (16.0, 32.0, StepSize::fourBar);
    controller().toggleTemporaryLoop (RT (21.0));
    EXPECT_EQ (loop(), Seconds (20, 24));
    EXPECT_EQ (viewState.zoomStepSize.get(), StepSize::bar);
    EXPECT_EQ (Seconds (controller().getSavedLoop()), Seconds (16, 32));

    controller().toggleTemporaryLoop (RT (21.0));
    EXPECT_EQ (loop(), Seconds (16, 32));
    EXPECT_EQ (viewState.zoomStepSize.get(), StepSize::fourBar);
    EXPECT_TRUE (controller().getSavedLoop().isEmpty());

    controller().toggleTemporaryLoop (RT (45.0));
    EXPECT_EQ (loop(), Seconds (44, 48));
    // Ending does the same as the second toggle. Called again with nothing saved, it must leave
    // the loop alone.
    controller().endTemporaryLoop();
    EXPECT_EQ (loop(), Seconds (16, 32));
    controller().endTemporaryLoop();
    EXPECT_EQ (loop(), Seconds (16, 32));

    // From one bar nothing is saved: the next toggle starts another temporary loop.
    setLoop (20.0, 24.0, StepSize::bar);
    controller().toggleTemporaryLoop (RT (30.0));
    EXPECT_EQ (loop(), Seconds (28, 32));
    EXPECT_TRUE (controller().getSavedLoop().isEmpty());
    controller().toggleTemporaryLoop (RT (41.0));
    EXPECT_EQ (loop(), Seconds (40, 44));
}

/** Notes the auto-scrolling flag at every change of the loop. */
struct LoopWatcher : velmora::ModelPropertyListener
{
    // Listening starts with the object, so loop changes made before it was created are not in the
    // list.
    explicit LoopWatcher (Model::ViewState& v) : viewState (v) { listenTo (viewState.zoomBounds); }

    void modelPropertyChanged (velmora::ModelPropertySpec&) override
    {
        // The flag is read during the notification because it is set just around the page turn;
        // once the loop has changed it is false again.
        flags.push_back (viewState.isAutoScrollingInPlayToEndMode.get());
    }

    // A reference, so the view state has to outlive the watcher; as a local of the test it goes
    // before the fixture does.
    Model::ViewState& viewState;
    std::vector<bool> flags;
};

TEST_F (ViewStateControllerTest, PlayingPastTheLoopPagesIt)
{
    setLoop (8.0, 12.0, StepSize::bar);
    // Looping is off so that playback may run past the loop's end, which is what turns the page.
    engineState.isLooping = false;
    engineState.setPlaying (true);
    // Emptied after starting, so that a position found later could only come from the paging.
    // Turning the page must not make the engine jump.
    host.engine.positions.clear();
    LoopWatcher watcher (viewState);

    // 11 s is still inside 8 to 12 s. As nothing should happen there is no condition to wait for,
    // just a short time in which a wrong page turn would show.
    engineState.setPlayPosition (RT (11.0));
    lirado::test::pumpMessagesFor (20);
    EXPECT_EQ (loop(), Seconds (8, 12));

    engineState.setPlayPosition (RT (12.5));
    ASSERT_TRUE (pumpUntil ([this] { return loop() == Seconds (12, 16); }, 2000));
    // One entry means the loop changed once, straight to the next page, and true means it was
    // marked as scrolling by playback.
    EXPECT_EQ (watcher.flags, std::vector<bool> { true });
    EXPECT_FALSE (viewState.isAutoScrollingInPlayToEndMode.get());
    EXPECT_TRUE (host.engine.positions.empty());

    // Stopped, nothing follows.
    engineState.setPlaying (false);
    engineState.setPlayPosition (RT (30.0));
    lirado::test::pumpMessagesFor (20);
    EXPECT_EQ (loop(), Seconds (12, 16));
}

TEST_F (ViewStateControllerTest, PageTurnsOfThePlaybackLeaveTheUndoHistoryAlone)
{
    setLoop (8.0, 12.0, StepSize::bar);
    engineState.isLooping = false;
    // Drops the steps of the set-up, so the loop set next is the single step in the history.
    host.undo.clearUndoHistory();
    controller().setLoopBounds (range (4.0, 8.0));
    const auto steps = host.undo.getUndoDescriptions();
    // The descriptions alone would miss a page turn that joined the user's open transaction; the
    // number of actions in it would grow then.
    const auto actions = host.undo.getNumActionsInCurrentTransaction();
    ASSERT_EQ (steps.size(), 1);

    engineState.setPlaying (true);
    // Two pages are turned, 4 to 8 s on to 8 to 12 s and then to 12 to 16 s, so the loop at the
    // time of the undo differs from the one the user set.
    engineState.setPlayPosition (RT (8.5));
    ASSERT_TRUE (pumpUntil ([this] { return loop() == Seconds (8, 12); }, 2000));
    engineState.setPlayPosition (RT (12.5));
    ASSERT_TRUE (pumpUntil ([this] { return loop() == Seconds (12, 16); }, 2000));
    engineState.setPlaying (false);

    EXPECT_EQ (host.undo.getUndoDescriptions(), steps);
    EXPECT_EQ (host.undo.getNumActionsInCurrentTransaction(), actions);

    // Undo takes back the user's loop, not a page.
    ASSERT_TRUE (host.undo.undo());
    EXPECT_EQ (loop(), Seconds (8, 12));
}

/** A song of `wholeBars` bars of eighth-note beats in `timeSignature`, with a lead-in of two beats
    before bar 1 (which starts at `leadInSeconds`) and a tail of a bar begun (three beats) after the
    last bar line, the song ending 0.45 s after its last beat. */
struct BarSong
{
    // Has to agree with eighthsPerBar, which does the arithmetic here: 3/4 goes with 6 eighths and
    // 12/8 with 12.
    velmora::MusicTheory::TimeSignature timeSignature;
    int eighthsPerBar = 0;
    double eighthSeconds = 0.0;
    double leadInSeconds = 0.5;
    int wholeBars = 24;

    // The index counts from 0, so 0 is the start of bar 1 and wholeBars is the last bar line. In
    // the 3/4 song a bar lasts 6 * 0.25 = 1.5 s, which puts barLine (7) at 0.5 + 10.5 = 11 s.
    double barLine (int index) const { return leadInSeconds + index * eighthsPerBar * eighthSeconds; }
    // The tail's three beats lie 0, 1 and 2 eighths after the last bar line, hence the factor 2.
    // The 3/4 song is 36.5 + 0.5 + 0.45 = 37.45 s long.
    double lengthSeconds() const { return barLine (wholeBars) + 2 * eighthSeconds + 0.45; }

    void open (Model::File& file, juce::UndoManager& undo) const
    {
        // Maps the time of a beat to its place in the bar, where 0 marks a bar line.
        std::map<RT, int> beats;

        // Counts back from bar 1: with 6 eighths a bar the beats at 0.25 s and 0 s get places 5
        // and 4. Two eighths must fit into the lead-in, or a beat would get a negative time.
        for (int i = 1; i <= 2; ++i)
            beats[RT (leadInSeconds - i * eighthSeconds)] = eighthsPerBar - i;

        for (int i = 0; i < wholeBars * eighthsPerBar + 3; ++i)
            beats[RT (leadInSeconds + i * eighthSeconds)] = i % eighthsPerBar;

        // Length, time signature and beats are filled in while the file counts as opening, and the
        // grids are updated from them before it counts as opened, so whatever reacts to that state
        // finds them complete.
        file.setLoadState (Model::File::State::opening);
        file.length = RT (lengthSeconds());
        file.analysis.timeSignature = timeSignature;
        file.analysis.beats.replaceBeats (beats);
        file.updateGrids();
        file.setLoadState (Model::File::State::opened);
        undo.clearUndoHistory();
    }
};

/** A strip of 1000 px over the whole of a song of `lengthSeconds`. */
struct SongStrip : velmora::Lirado::TimeLinePositions
{
    explicit SongStrip (double seconds) : lengthSeconds (seconds) {}

    // Not limited to 0 to 1000: pixel 1100 gives a time beyond the song's end and -100 one before
    // 0, which the drags past the edges depend on.
    RT getTimeAtPixel (int x) const override { return RT (x * lengthSeconds / 1000.0); }
    int getRoundedXAtTime (RT time) const override { return juce::roundToInt (time.inSeconds() * 1000.0 / lengthSeconds); }
    juce::Range<int> getRoundedXRangeOfTimeRange (TimeRange r) const override
    {
        const auto start = getRoundedXAtTime (r.getStart());
        // Keeps the end from falling before the start, whatever the rounding gives.
        return { start, juce::jmax (start, getRoundedXAtTime (r.getEnd())) };
    }

    double lengthSeconds;
};

TEST_F (ViewStateControllerTest, LoopKeepsItsBarsAtTheSongsEnds)
{
    using velmora::MusicTheory::NoteValue;
    using velmora::MusicTheory::TimeSignature;

    // The bars last 1.5, 2 and 2.52 s, and the lead-in and number of bars keep their defaults.
    // With eighths of 0.21 s the bar lines do not fall on round times.
    const BarSong songs[] = {
        { TimeSignature (3, NoteValue::quarter), 6, 0.25 },
        { TimeSignature (4, NoteValue::quarter), 8, 0.25 },
        { TimeSignature (12, NoteValue::eighth), 12, 0.21 },
    };

    enum class Gesture
    {
        stepRight,
        stepLeft,
        dragPastTheRightEdge,
        dragPastTheLeftEdge
    };

    // Every loop of whole bars, moved or stepped against either end, stops at bar 1 or at the last
    // whole bar (24): never in the lead-in nor in the tail after the last bar line.
    const struct
    {
        int bars;
        StepSize stepSize;
        Gesture gesture;
        // To the right this is 24 minus the number of bars: a loop of 10 bars ends up at index 14
        // and covers bars 15 to 24.
        int expectedFirstBar; // from 0
    } cases[] = {
        { 1, StepSize::bar, Gesture::stepRight, 23 },
        { 1, StepSize::bar, Gesture::stepLeft, 0 },
        { 1, StepSize::fourBar, Gesture::stepRight, 23 },
        { 1, StepSize::fourBar, Gesture::stepLeft, 0 },
        { 1, StepSize::bar, Gesture::dragPastTheRightEdge, 23 },
        { 1, StepSize::bar, Gesture::dragPastTheLeftEdge, 0 },
        { 4, StepSize::bar, Gesture::stepRight, 20 },
        { 4, StepSize::fourBar, Gesture::stepRight, 20 },
        { 4, StepSize::fourBar, Gesture::stepLeft, 0 },
        { 4, StepSize::bar, Gesture::dragPastTheRightEdge, 20 },
        { 4, StepSize::fourBar, Gesture::dragPastTheLeftEdge, 0 },
        { 10, StepSize::bar, Gesture::stepRight, 14 },
        { 10, StepSize::fourBar, Gesture::stepRight, 14 },
        { 10, StepSize::fourBar, Gesture::stepLeft, 0 },
        { 10, StepSize::bar, Gesture::dragPastTheRightEdge, 14 },
        { 10, StepSize::fourBar, Gesture::dragPastTheRightEdge, 14 },
        { 10, StepSize::bar, Gesture::dragPastTheLeftEdge, 0 },
    };

    for (const auto& song : songs)
    {
        // The same file is filled anew for each song, so the bar lines and the strip's length are
        // taken after this call.
        song.open (file, host.undo);
        const auto& barLines = file.grids.getGrid (Model::Grid::Resolution::bar, Model::Grid::TupletMode::straight, 0, 1);
        SongStrip strip (song.lengthSeconds());
        velmora::Lirado::LoopRangeMouseHelper helper (host);
        juce::Component component;

        // Builds the event from the current and the pressed x alone; y stays at 10. The last
        // argument tells JUCE that the mouse has moved since the press.
        const auto event = [&] (int x, int downX, bool dragged)
        {
            const auto when = juce::Time::getCurrentTime();
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { (float) x, 10.0f }, {},
                                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                     juce::MouseInputSource::defaultTiltY, &component, &component, when,
                                     { (float) downX, 10.0f }, when, 1, dragged);
        };

        for (const auto& c : cases)
        {
            const auto trace = ::testing::Message() << song.eighthsPerBar << " eighths a bar, " << c.bars << " bars, step size "
                                                    << (int) c.stepSize << ", gesture " << (int) c.gesture;

            // The loop starts on bar lines in the middle of the song.
            const auto startBar = 7;
            setLoop (song.barLine (startBar), song.barLine (startBar + c.bars), c.stepSize);
            engineState.isLooping = true;

            // The loop after each step or drag: on bar lines, its length in bars, named and exported
            // for the bars it holds.
            const auto expectOnItsBars = [&] (const char* when)
            {
                const auto now = loop();
                // Rounds to the nearest bar, so a loop a little off the bar lines still gets an
                // index but then fails the comparison with the exact lines below.
                const auto first = (int) std::lround ((now.start - song.leadInSeconds) / (song.eighthsPerBar * song.eighthSeconds));
                EXPECT_EQ (now, Seconds (song.barLine (first), song.barLine (first + c.bars))) << trace << ", " << when;

                // Names count bars from 1: index 7 gives "Bar 8" for one bar and "Bars 8 to 11"
                // for four.
                const auto name = c.bars == 1 ? "Bar " + juce::String (first + 1)
                                              : "Bars " + juce::String (first + 1) + " to " + juce::String (first + c.bars);
                EXPECT_EQ (velmora::Lirado::BookmarkController::makeBookmarkName (barLines, 1, viewState.zoomBounds.get()), name)
                    << trace << ", " << when;
                EXPECT_EQ (velmora::Lirado::getBarRangeText (file), name.toLowerCase()) << trace << ", " << when;
                EXPECT_EQ (Seconds (velmora::Lirado::getExportedLoop (file)), now) << trace << ", " << when;
                return first;
            };

            switch (c.gesture)
            {
                case Gesture::stepRight:
                case Gesture::stepLeft:
                {
                    const auto direction = c.gesture == Gesture::stepRight ? 1 : 0;

                    // The limit of 40 keeps a step that makes no progress from looping forever.
                    // The longest way, one bar from index 7 to 23, takes 16 steps, and the check
                    // after the loop fails if the limit was what ended it.
                    for (int steps = 0; steps < 40 && controller().canStepLoop (ViewStateController::moveLoop, direction); ++steps)
                    {
                        controller().stepLoop (ViewStateController::moveLoop, direction);
                        // Checked after each step, as the one that reaches the end can be shorter:
                        // from index 7 to 20 is 13 bars, no multiple of the four-bar step, yet the
                        // loop must stay on bar lines and keep its length.
                        expectOnItsBars ("after a step");
                    }

                    EXPECT_FALSE (controller().canStepLoop (ViewStateController::moveLoop, direction)) << trace;
                    break;
                }
                case Gesture::dragPastTheRightEdge:
                case Gesture::dragPastTheLeftEdge:
                {
                    // Down in the middle of the loop, dragged past the strip's edge and released there.
                    const auto downX = strip.getRoundedXAtTime (RT ((song.barLine (startBar) + song.barLine (startBar + c.bars)) / 2.0));
                    const auto toX = c.gesture == Gesture::dragPastTheRightEdge ? 1100 : -100;
                    helper.mouseDown (event (downX, downX, false), strip);
                    // A stop halfway checks the loop while it is still on its way, before the edge
                    // can hold it.
                    helper.mouseDrag (event ((downX + toX) / 2, downX, true), strip);
                    expectOnItsBars ("while dragged");
                    helper.mouseDrag (event (toX, downX, true), strip);
                    expectOnItsBars ("dragged past the edge");
                    helper.mouseUp (event (toX, downX, true), strip);
                    break;
                }
            }

            // Measured once more after the gesture, so a release of the mouse that shifted the
            // loop or changed its length would show here.
            EXPECT_EQ (expectOnItsBars ("at the end"), c.expectedFirstBar) << trace;
        }
    }
}
} // namespace
