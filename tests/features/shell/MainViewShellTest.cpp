/*
 * Checks the main window's shell: which parts show in each load state, and where the main view,
 * right bar, play bar, overview, loop view and focus view sit. Tests set a load state, a view flag
 * or the content's size and read bounds and visibility directly afterwards, while a button click
 * and a file open pass through the message loop and need pumping. Some distances recur in the
 * sums: the overview starts at y 22, the loop view follows 45 px below it, and the content row
 * ends 24 px left of the 51 px right bar. The last test runs a real file controller to watch a
 * failing open.
 */
#include "ShellTestSupport.h"

#include "controllers/FileController.h"

using namespace shell_test;

namespace
{
using MainViewShell = ShellFixture;

/** The drop hint in the 1600 x 1000 content: the content row beside the 51 px right bar, less 138 px
    below and 44 px at the right. */
const juce::Rectangle<int> dropHintBounds (18, 22 + 53 + 45, 1600 - 51 - 18 - 24 - 44, 936 - 22 - 24 - 53 - 45 - 138);

TEST_F (MainViewShell, BeforeASongOnlyTheDropHintTheRightBarAndThePlayBarShow)
{
    // Counts attached children whether visible or not, so before a song the other views must not
    // even be attached.
    EXPECT_EQ (main().getChildren().size(), 2);
    EXPECT_TRUE (isShown (main().getDropHint()));
    EXPECT_TRUE (isShown (rightBar()));
    EXPECT_TRUE (bar().isVisible());
    EXPECT_EQ (main().getDropHint().getText(), juce::translate ("labelDropAudioFileHere"));

    // Content 1600 x 1000: Main above the 64 px bar, the right bar 51 px at its right edge.
    EXPECT_EQ (main().getBounds(), juce::Rectangle<int> (0, 0, 1600, 936));
    EXPECT_EQ (bar().getBounds(), juce::Rectangle<int> (0, 936, 1600, 64));
    EXPECT_EQ (rightBar().getBounds(), juce::Rectangle<int> (1549, 0, 51, 936));
    // Worked out, the hint is at (18, 120) and 1463 x 654 px, so it ends at x 1481 and y 774.
    EXPECT_EQ (main().getDropHint().getBounds(), dropHintBounds);
}

TEST_F (MainViewShell, ChildrenFollowTheLoadState)
{
    file().setLoadState (velmora::Lirado::Model::File::State::opening);
    EXPECT_TRUE (isShown (main().getOverview()));
    EXPECT_FALSE (isShown (main().getExpandOverviewButton()));
    // Asks for the component's own flag instead of isShowing, which would also be false merely
    // because a parent is hidden.
    EXPECT_FALSE (main().getDropHint().isVisible()) << "it would show through the loading overlay";
    // Clearing the loop view normally brings the hint out, as the end of this test shows. The
    // opening state has to take precedence over that.
    content.setLoopViewContent (nullptr);
    EXPECT_FALSE (main().getDropHint().isVisible()) << "an empty loop view while opening keeps it hidden";

    lirado::test::openTestSong (context.model);
    content.setLoopViewContent (&loopView);
    EXPECT_FALSE (isShown (main().getDropHint()));
    EXPECT_TRUE (isShown (loopView));
    EXPECT_TRUE (isShown (main().getExpandOverviewButton()));
    EXPECT_TRUE (isShown (main().getExpandProjectSidebarButton()));
    EXPECT_TRUE (isShown (main().getOverviewShadowSource()));
    EXPECT_TRUE (isShown (main().getLoopViewShadowSource()));
    EXPECT_EQ (main().getLoopViewShadowSource().getBounds(), loopView.getBounds());
    // The shadow source ends 3 px above the overview's bottom edge, whereas the loop view's shadow
    // source matches its view exactly.
    EXPECT_EQ (main().getOverviewShadowSource().getBounds(), main().getOverview().getBounds().withTrimmedBottom (3));

    file().setLoadState (velmora::Lirado::Model::File::State::closing);
    // Closing hides the hint as well as the song's views. It takes the cleared loop view content
    // below to show the hint again.
    EXPECT_EQ (shownChildren(), juce::StringArray ({ "RightBar" }));
    EXPECT_FALSE (main().getDropHint().isShowing()); // the hint returns with the next empty loop view

    content.setLoopViewContent (nullptr);
    EXPECT_TRUE (isShown (main().getDropHint()));
    EXPECT_FALSE (loopView.isShowing());
}

// A song closed while the main view stays on screen (an open that fails after the earlier song was
// closed) leaves the hint, not an empty loop view, and the next song's content replaces it again.
TEST_F (MainViewShell, AClosedSongLeavesTheDropHintUntilTheNextContent)
{
    openSong();
    ASSERT_TRUE (isShown (loopView));

    // Unlike the test above, nobody clears the loop view content here. Reaching the closed state
    // must make the main view drop its pointer by itself, which the null check below confirms.
    file().setLoadState (velmora::Lirado::Model::File::State::closing);
    file().setLoadState (velmora::Lirado::Model::File::State::closed);
    EXPECT_EQ (shownChildren().size(), 2);
    EXPECT_TRUE (isShown (main().getDropHint()));
    EXPECT_TRUE (isShown (rightBar()));
    EXPECT_FALSE (loopView.isShowing());
    EXPECT_EQ (main().getLoopViewContent(), nullptr);
    // The hint has to return to its first position, so nothing of the closed song's layout may
    // remain.
    EXPECT_EQ (main().getDropHint().getBounds(), dropHintBounds);

    openSong();
    EXPECT_TRUE (isShown (loopView));
    EXPECT_FALSE (main().getDropHint().isShowing());

    // An open that is cancelled or fails brings the hint back.
    file().setLoadState (velmora::Lirado::Model::File::State::closing);
    file().setLoadState (velmora::Lirado::Model::File::State::closed);
    // No content is set during this open, so the hint's return depends on the change from opening
    // to closed alone.
    file().setLoadState (velmora::Lirado::Model::File::State::opening);
    EXPECT_FALSE (main().getDropHint().isVisible());
    file().setLoadState (velmora::Lirado::Model::File::State::closed);
    EXPECT_TRUE (isShown (main().getDropHint()));
}

TEST_F (MainViewShell, TheOverviewIs53Or138PxHighAndItsButtonWritesTheFlagWithUndo)
{
    openSong();
    // Drops what opening the song may have recorded, so that the single undo below can only take
    // back the click.
    context.undoManager.clearUndoHistory();
    EXPECT_FALSE (file().viewState.isOverviewExpanded.get());
    EXPECT_EQ (main().getOverview().getHeight(), 53);
    EXPECT_EQ (main().getOverview().getY(), 22);

    // JUCE undoes a whole transaction at a time, so the click gets one of its own.
    context.undoManager.beginNewTransaction();
    main().getExpandOverviewButton().triggerClick();
    // triggerClick only posts a message. Without pumping, the flag would still hold its old value
    // in the next check.
    lirado::test::pumpMessagesFor (10);
    EXPECT_TRUE (file().viewState.isOverviewExpanded.get());
    EXPECT_EQ (main().getOverview().getHeight(), 138);
    // The loop view moves down with the overview: from 22 + 53 + 45 = 120 to 205.
    EXPECT_EQ (loopView.getY(), 22 + 138 + 45);

    // Undo changes only the model. The height and the button's toggle state have to follow the
    // flag, not the click.
    EXPECT_TRUE (context.undoManager.undo());
    EXPECT_FALSE (file().viewState.isOverviewExpanded.get());
    EXPECT_EQ (main().getOverview().getHeight(), 53);
    EXPECT_FALSE (main().getExpandOverviewButton().getToggleState());

    // The sidebar toggle sits at x 21 on the expand button's row.
    EXPECT_EQ (main().getExpandProjectSidebarButton().getX(), 21);
    EXPECT_EQ (main().getExpandProjectSidebarButton().getY(), main().getExpandOverviewButton().getY());
    EXPECT_EQ (main().getExpandOverviewButton().getWidth(), 32);
    // The row's right end is 1600 - 51 - 24 = 1525, the same edge that the focus tests call
    // rowRight.
    EXPECT_EQ (main().getExpandOverviewButton().getRight(), 1600 - 51 - 24);
}

// One layout to try: the content's width, the two switches that decide about the focus view, and
// the width it should get.
struct FocusCase
{
    int mainWidth;
    bool enabled;
    bool expanded;
    int focusWidth; // 0: absent
};

// Adds the parameter to the shell fixture, so each case runs on a shell of its own.
class FocusLayout : public ShellFixture, public ::testing::WithParamInterface<FocusCase>
{
};

TEST_P (FocusLayout, TheFocusViewTakesItsWidthAfterA5PxGap)
{
    const auto param = GetParam();
    openSong();
    // The song is already open when the size, the flag and the state change, so each of them has
    // to trigger a new layout.
    content.setSize (param.mainWidth, 1000);
    file().viewState.isFocusExpanded = param.expanded;
    file().engineState.focus.state = param.enabled ? velmora::Lirado::Model::Focus::State::enabled : velmora::Lirado::Model::Focus::State::disabled;

    const int rowRight = param.mainWidth - 51 - 24;

    // Without a focus view the loop view must take the whole row and leave no 5 px gap behind.
    if (param.focusWidth == 0)
    {
        EXPECT_FALSE (focusView.isVisible());
        EXPECT_EQ (loopView.getRight(), rowRight);
    }
    else
    {
        EXPECT_TRUE (isShown (focusView));
        EXPECT_EQ (focusView.getWidth(), param.focusWidth);
        EXPECT_EQ (focusView.getRight(), rowRight);
        // At width 1000 with the 400 px view, the row ends at 925, the focus view starts at 525
        // and the loop view ends at 520.
        EXPECT_EQ (focusView.getX() - loopView.getRight(), 5);
        EXPECT_EQ (focusView.getY(), loopView.getY());
        EXPECT_EQ (focusView.getHeight(), loopView.getHeight());
    }

    EXPECT_EQ (loopView.getX(), 18);
}

// The four enabled cases pair both widths with both flag values: the expanded view grows from 400
// to 578 px with the window, while the collapsed one keeps 24 px. The two disabled cases try the
// flag each way, since a disabled focus ignores it.
INSTANTIATE_TEST_SUITE_P (Shell, FocusLayout,
                          ::testing::Values (FocusCase { 1000, true, true, 400 }, FocusCase { 2000, true, true, 578 },
                                             FocusCase { 1000, true, false, 24 }, FocusCase { 2000, true, false, 24 },
                                             FocusCase { 1000, false, true, 0 }, FocusCase { 2000, false, false, 0 }));

TEST_F (MainViewShell, TheProjectSidebarFlagShiftsMainAndThePlayBar238Px)
{
    openSong();
    file().viewState.isProjectSidebarShowing = true;
    // Both parts are moved and narrowed by 238 px, so their right edges stay at 1600 instead of
    // being pushed out of the window.
    EXPECT_EQ (main().getBounds(), juce::Rectangle<int> (238, 0, 1600 - 238, 936));
    EXPECT_EQ (bar().getBounds(), juce::Rectangle<int> (238, 936, 1600 - 238, 64));

    file().viewState.isProjectSidebarShowing = false;
    EXPECT_EQ (main().getX(), 0);
    EXPECT_EQ (bar().getX(), 0);

    // Narrower than the strip: nothing negative.
    file().viewState.isProjectSidebarShowing = true;
    content.setSize (200, 1000);
    // 200 - 238 would give -38, so the width has to be limited to zero.
    EXPECT_EQ (main().getWidth(), 0);
}

TEST_F (MainViewShell, TheRightBarLaysOutItsItems)
{
    openSong();
    auto& r = rightBar();
    EXPECT_GE (r.getBalanceFader().getWidth(), 31);
    EXPECT_GE (r.getBalanceFader().getHeight(), 125);
    EXPECT_EQ (r.getBalanceFader().getY(), 0);
    // The bar's first 7 px belong to the shadow box, so the fader is centred in the remaining 44
    // px, at x 29. One pixel of rounding is allowed.
    EXPECT_NEAR (r.getBalanceFader().getBounds().getCentreX(), 7 + (51 - 7) / 2, 1);
    EXPECT_EQ (r.getMixerToggleButton().getBounds(), juce::Rectangle<int> (6, 125 + 7, 45, 34));
    // The column adds up from the top: the mixer button covers y 132 to 166, and 5 px further down
    // the plugin button starts at 171. Both end at x 51, the bar's right edge.
    EXPECT_EQ (r.getPluginWindowButton().getBounds(), juce::Rectangle<int> (7, 125 + 7 + 34 + 5, 44, 44));
    EXPECT_EQ (r.getStepSizeSpinner().getHeight(), 132);
    EXPECT_EQ (r.getApplyStepSizeButton().getHeight(), 44);
    EXPECT_EQ (r.getWaveButton().getX(), 4);
    EXPECT_EQ (r.getPianoButton().getY(), r.getWaveButton().getBottom());

    // The note-edit button's 40 px stay reserved while it is hidden.
    EXPECT_FALSE (r.getEditButton().isVisible());
    // A hidden component keeps its bounds in JUCE, so its place can be checked without showing it.
    // Keeping the space means nothing below has to move when the button appears.
    EXPECT_EQ (r.getEditButton().getHeight(), 40);
    EXPECT_EQ (r.getEditButton().getY(), r.getPianoButton().getBottom());

    // The area joins two parts: its x and width come from the mixer button, its y and height from
    // the fader.
    EXPECT_EQ (r.getBalanceArea().getBounds(),
               juce::Rectangle<int> (r.getMixerToggleButton().getX(), r.getBalanceFader().getY(), r.getMixerToggleButton().getWidth(),
                                     r.getBalanceFader().getHeight()));
    EXPECT_EQ (r.getShadowBox().getBounds(), juce::Rectangle<int> (0, 0, 7, r.getHeight()));
}

TEST_F (MainViewShell, ThePlayBarGroupsShareTheWidthOneToOnePointTwoToOne)
{
    content.setSize (1600, 1000);
    auto& b = bar();
    // The shares 1 + 1.2 + 1 make 3.2 units of 500 px, so the middle group spans x 500 to 1100.
    const double unit = 1600.0 / 3.2;

    EXPECT_EQ (b.getKeyEditor().getBounds(), juce::Rectangle<int> (0, 0, 112, 64));
    EXPECT_EQ (b.getKeyResetButton().getBounds(), juce::Rectangle<int> (114, 0, 28, 64));
    EXPECT_EQ (b.getTempoEditor().getBounds(), juce::Rectangle<int> (1600 - 112, 0, 112, 64));
    // The speed buttons run from index 0 at the left to 3 at the right, ending 14 px before the
    // tempo editor. The union of the first and last therefore covers the whole row of them.
    EXPECT_EQ (b.getSpeedButton (3).getRight(), 1600 - 112 - 14);
    EXPECT_EQ (b.getSpeedButton (0).getWidth(), 48);
    EXPECT_EQ (b.getTempoButtonsArea().getBounds(), b.getSpeedButton (0).getBounds().getUnion (b.getSpeedButton (3).getBounds()));

    // The five middle buttons, 64 px each with 16 px either side, centred in the middle group.
    const double middleCentre = unit + 0.6 * unit;
    // The middle centre is 500 + 300 = 800. The play button is the third of the five, so its own
    // centre falls there too.
    EXPECT_NEAR (b.getPlayButton().getBounds().getCentreX(), middleCentre, 1.0);
    // The two 16 px margins of neighbouring buttons add up rather than overlap.
    EXPECT_EQ (b.getPlayButton().getX() - b.getMetronomeButton().getRight(), 32);
    EXPECT_EQ (b.getBookmarkButton().getWidth(), 64);
    EXPECT_EQ (b.getOctaveUpButton().getHeight(), 64);
}

TEST_F (MainViewShell, ShellPartsAnswerForTheCorrection)
{
    openSong();
    // Goes through the interface on purpose, because the answers must be right for a caller that
    // knows only this base type.
    velmora::Lirado::Features::MainView::MainViewShellParts& parts = content;
    EXPECT_EQ (parts.getLoopViewContent(), &loopView);
    EXPECT_EQ (parts.getPlayButtonScreenBounds(), bar().getPlayButton().getScreenBounds());
    EXPECT_EQ (parts.getMetronomeButtonScreenBounds(), bar().getMetronomeButton().getScreenBounds());

    // Content without a main view must still answer: null for the loop view and an empty rectangle
    // for the button, with no part to ask.
    MainWindowContent empty;
    EXPECT_EQ (empty.getChildren().size(), 0);
    EXPECT_EQ (empty.getLoopViewContent(), nullptr);
    EXPECT_TRUE (empty.getPlayButtonScreenBounds().isEmpty());
}

TEST_F (MainViewShell, Screenshot)
{
    openSong();
    file().engineState.focus.state = velmora::Lirado::Model::Focus::State::enabled;
    file().viewState.isOverviewExpanded = true;
    file().viewState.zoomStepSize = velmora::Lirado::Model::ViewState::ZoomStepSize::bar;
    // Gives pending messages time to be handled before the picture is taken.
    lirado::test::pumpMessagesFor (50);
    // Only the file's existence is checked. The picture is not compared with anything, so a
    // changed look does not fail the test.
    EXPECT_TRUE (lirado::test::saveComponentSnapshot (content, "main-view-shell.png").existsAsFile());
}
} // namespace

namespace
{
/** The drop hint's visibility each time it changes. */
struct VisibilityRecorder : juce::ComponentListener
{
    // JUCE calls this on each change of the flag, so a hint that appears for a moment is recorded
    // even if it is hidden again before the test looks.
    void componentVisibilityChanged (juce::Component& component) override { changes.add (component.isVisible() ? "shown" : "hidden"); }
    juce::StringArray changes;
};

// An open clears the document before it knows whether the song opens: the empty document must not
// bring the hint out under the loading overlay. Here the open fails (the file is no audio), and the
// hint comes back only with the failure.
TEST_F (MainViewShell, TheDropHintStaysHiddenWhileAnOpenGoesAndReturnsWhenItFails)
{
    auto* files = new velmora::Lirado::FileController (host);
    host.controllers.add (files);
    const auto folder = juce::File::createTempFile ("lirado-drop-hint");
    ASSERT_TRUE (folder.createDirectory());
    const auto notAudio = folder.getChildFile ("Notes.wav");
    // The file exists and has an audio name but holds plain text, so the open fails on its content
    // and not on a missing file.
    ASSERT_TRUE (notAudio.replaceWithText ("no audio"));
    ASSERT_TRUE (isShown (main().getDropHint()));

    VisibilityRecorder recorder;
    // Added only after the hint is known to be shown, so the first entry has to be the hiding.
    main().getDropHint().addComponentListener (&recorder);
    files->openFile (juce::URL (notAudio));
    // The open finishes through the message loop, so the test pumps until it is over, for at most
    // 10 s. The extra 50 ms catch a late change of the hint.
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return ! files->isOpenGoing(); }, 10000));
    lirado::test::pumpMessagesFor (50);
    // JUCE keeps only a plain pointer to the listener. The recorder ends with this test body,
    // before the fixture's main view does, so it has to be taken off first.
    main().getDropHint().removeComponentListener (&recorder);

    // The whole list is compared: a hint that flashed up during the open would leave a further
    // pair of entries.
    EXPECT_EQ (recorder.changes, juce::StringArray ({ "hidden", "shown" }));
    EXPECT_TRUE (isShown (main().getDropHint()));
    // Waits for the controller's remaining work before the folder with the opened file is deleted.
    files->waitUntilIdle();
    folder.deleteRecursively();
}
} // namespace
