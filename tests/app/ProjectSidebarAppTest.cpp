// The project sidebar in the running application: opened over the main view by its key commands,
// with the song's cover, title, info row and lists, the sections tab and the key and time page; the
// page it shows when it is opened again.
#include "FeaturesTestSupport.h"

#include "MessagePump.h"
#include "Screenshot.h"
#include "TestSong.h"

#include "features/mainview/BookmarksList.h"
#include "features/mainview/MainWindowContent.h"
#include "features/mainview/ProjectSidebar.h"
#include "features/mainview/ProjectSidebarEditPage.h"
#include "features/mainview/ProjectSidebarPage.h"
#include "features/mainview/SectionsList.h"
#include "kit/AlternatingList.h"

namespace lirado::test
{
namespace
{
namespace MV = velmora::Lirado::Features::MainView;
using TimeSpan = juce::Range<juce::RelativeTime>;

constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

/** The application with the test song open in the main view, its waveform in the loop view, in a
    1280 x 800 window. */
class ProjectSidebarInApp : public FeatureFixture
{
protected:
    ProjectSidebarInApp() { openAsFromDisk = true; }

    void SetUp() override
    {
        FeatureFixture::SetUp();
        if (HasFatalFailure())
            return;

        auto& metadata = commands().file().metadata;
        metadata.trackName = "Blue Train";
        metadata.artist = "Night Owls";
        metadata.album = "Late Set";
        ASSERT_NE (commands().mainView().getLoopViewContent(), nullptr);

        app->getMainWindow().setBounds (0, 0, 1280, 800);
        pumpMessagesFor (50);
    }

    MV::ProjectSidebar* sidebar() { return dynamic_cast<MV::ProjectSidebar*> (commands().mainView().getProjectSidebar()); }

    /** Ctrl+B, then waits until the sidebar is shown or gone as `open` says and posted work has run. */
    void toggleSidebar (bool open)
    {
        EXPECT_TRUE (commands().press ('b', ctrl));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return (sidebar() != nullptr && sidebar()->isShowing()) == open; }));
        pumpMessagesFor (20);
    }

    /** Alt+E, the edit-sidebar command. */
    void toggleEditSidebar()
    {
        EXPECT_TRUE (commands().press ('e', alt));
        pumpMessagesFor (20);
    }

    /** Indices of the rows of `list` that show as selected. */
    static std::vector<int> selectedRows (velmora::AlternatingList& list)
    {
        std::vector<int> result;
        for (int i = 0; i < list.getList().getNumRows(); ++i)
            if (list.getList().getRow (i)->selected)
                result.push_back (i);
        return result;
    }

    void setLoop (double start, double end)
    {
        const TimeSpan loop { juce::RelativeTime (start), juce::RelativeTime (end) };
        viewState().zoomBounds = loop;
        // The loop views move there in an animation.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return viewState().zoomBoundsPreview.get() == loop; }));
        pumpMessagesFor (20);
    }

    bool showsEditPage()
    {
        auto* shown = sidebar();
        return shown != nullptr && shown->getEditPage().isVisible() && ! shown->getInfoPage().isVisible()
               && viewState().isProjectSidebarEditPageShowing.get() && shown->getEditKeyAndTimeButton().getToggleState();
    }

    bool showsInfoPage()
    {
        auto* shown = sidebar();
        return shown != nullptr && shown->getInfoPage().isVisible() && ! shown->getEditPage().isVisible()
               && ! viewState().isProjectSidebarEditPageShowing.get() && ! shown->getEditKeyAndTimeButton().getToggleState();
    }
};
} // namespace

TEST_F (ProjectSidebarInApp, PicturesOfEachPageOverTheRunningMainView)
{
    toggleSidebar (true);
    auto* shown = sidebar();
    ASSERT_NE (shown, nullptr);
    auto& window = app->getMainWindow();

    // Beside the sidebar the main view goes on with the song: the loop view shows the waveform.
    auto* loopView = commands().mainView().getLoopViewContent();
    ASSERT_NE (loopView, nullptr);
    EXPECT_TRUE (loopView->isShowing());
    EXPECT_GE (loopView->getScreenX(), shown->getScreenBounds().getRight());
    EXPECT_EQ (shown->getWidth(), 238);
    EXPECT_EQ (shown->getTitleLabel().getText(), "Blue Train");
    EXPECT_EQ (shown->getArtistLabel().getText(), "Night Owls - Late Set");
    EXPECT_TRUE (shown->getCover().getImage().isValid());

    // The loop of the bookmark "Riff" selects its row.
    setLoop (8.0, 16.0);
    auto& info = shown->getInfoPage();
    ASSERT_TRUE (info.isVisible());
    EXPECT_EQ (info.getBookmarksList().getList().getList().getNumRows(), 2);
    EXPECT_EQ (selectedRows (info.getBookmarksList().getList()), std::vector<int> { 0 });
    EXPECT_EQ (info.getTimeSignatureLabel().getText(), "4/4");
    pumpMessagesFor (300);
    EXPECT_TRUE (saveComponentSnapshot (window, "project-sidebar-info.png").existsAsFile());

    click (info.getSectionsTab());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return info.getSectionsList().isVisible() && ! info.getBookmarksList().isVisible(); }));
    EXPECT_EQ (info.getSectionsList().getList().getList().getNumRows(), 3);
    setLoop (16.0, 40.0);
    EXPECT_EQ (selectedRows (info.getSectionsList().getList()), std::vector<int> { 1 }) << "the verse";
    pumpMessagesFor (300);
    EXPECT_TRUE (saveComponentSnapshot (window, "project-sidebar-sections.png").existsAsFile());

    click (shown->getEditKeyAndTimeButton());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return showsEditPage(); }));
    pumpMessagesFor (300);
    EXPECT_TRUE (saveComponentSnapshot (window, "project-sidebar-edit.png").existsAsFile());
}

TEST_F (ProjectSidebarInApp, AReopenedSidebarShowsThePageLastChosenAndTheEditCommandLandsOnTheEditPage)
{
    toggleSidebar (true);
    EXPECT_TRUE (showsInfoPage());
    click (sidebar()->getEditKeyAndTimeButton());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return showsEditPage(); }));

    // Ctrl+B closes and reopens it on the edit page.
    toggleSidebar (false);
    toggleSidebar (true);
    EXPECT_TRUE (showsEditPage());

    // Alt+E on the open sidebar switches to the info page, which a reopened sidebar shows again.
    toggleEditSidebar();
    EXPECT_TRUE (showsInfoPage());
    toggleSidebar (false);
    toggleSidebar (true);
    EXPECT_TRUE (showsInfoPage());

    // From a closed sidebar Alt+E opens the edit page, whichever page was last chosen.
    toggleSidebar (false);
    toggleEditSidebar();
    EXPECT_TRUE (showsEditPage());
    toggleSidebar (false);
    toggleEditSidebar();
    EXPECT_TRUE (showsEditPage()) << "edit page last chosen";

    // Another song starts on the info page.
    commands().file().clear();
    pumpMessagesFor (20);
    EXPECT_EQ (sidebar(), nullptr);
    openTestSong (app->getModel());
    pumpMessagesFor (20);
    toggleSidebar (true);
    EXPECT_TRUE (showsInfoPage());
}
} // namespace lirado::test
