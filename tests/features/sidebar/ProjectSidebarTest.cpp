/*
 * Tests the project sidebar as an overlay over a plain window, driven by two view-state flags: one
 * says whether the sidebar is showing, the other which of its two pages it shows. Writing true
 * into the first makes the host call the fixture's show(), which builds a new sidebar and holds it
 * through a token; hiding the overlay writes the flag back to false. The page flag outlives each
 * sidebar, and the reopening tests rest on that. Showing happens within the flag write but closing
 * is asynchronous, so the tests wait for the token to lose its overlay before opening again. Two
 * tests also build a sidebar directly, without an overlay.
 */
#include "SidebarTestSupport.h"

#include "features/mainview/BookmarksList.h"
#include "features/mainview/ProjectSidebar.h"
#include "features/mainview/ProjectSidebarEditPage.h"
#include "features/mainview/ProjectSidebarPage.h"
#include "kit/ColoredBox.h"
#include "kit/OverlayPlacer.h"

#include <gtest/gtest.h>

namespace
{
using namespace sidebar_test;

// Encodes a plain orange picture in memory, so that the cover test has decodable bytes whose size,
// and thus scaled width, is known.
juce::MemoryBlock pngBytes (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    // The temporary graphics context ends with this statement, so the fill is finished before the
    // image is encoded.
    juce::Graphics (image).fillAll (juce::Colours::orange);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** A stand-in for the main view: a window whose content the sidebar is shown over, at the left edge,
    as the main view feature shows it when the view-state controller asks, writing false into
    "isProjectSidebarShowing" when hidden. */
struct ProjectSidebar : SidebarFixture
{
    ProjectSidebar()
    {
        mainView.setOpaque (true);
        showOnDesktop (mainView, { 0, 0, 1000, 800 });
        host.onShowProjectSidebar = [this] { show(); };
    }

    void show()
    {
        // A sidebar still held is hidden before the token is overwritten, so that a second call
        // does not leave the first one without a holder.
        token.hide (false, true);
        velmora::OverlayPlacer::Options options;
        // The placement is worked out from the target's height: over the 1000 x 800 window the
        // sidebar stands at (0, 0) and is 800 high.
        options.placement = [] (const juce::Component& target)
        { return velmora::OverlayPlacer::Coordinates::inTarget ({ 0, 0, MV::ProjectSidebar::width, target.getHeight() }); };
        // Keeps the flag in step when the overlay goes for another reason than the flag, as it
        // does when the host shuts down.
        options.onHidden = [this] { file().viewState.isProjectSidebarShowing = false; };
        token = velmora::OverlayPlacer::show (std::make_unique<MV::ProjectSidebar> (host, shell, &editing), mainView,
                                              std::move (options));
    }

    /** Opens the sidebar through its flag and lets the posted work run. */
    MV::ProjectSidebar& open()
    {
        // Needs show() to have run, since the overlay is dereferenced below. Each opening builds a
        // new sidebar, so a reference from an earlier open() must not be used after close().
        file().viewState.isProjectSidebarShowing = true;
        lirado::test::pumpMessagesFor (20);
        return *sidebar();
    }

    /** Closes the sidebar through its flag and waits until it has gone. */
    void close()
    {
        file().viewState.isProjectSidebarShowing = false;
        // Gives the asynchronous hiding up to 2 s. A failed assertion below leaves this helper
        // alone; the calling test still goes on.
        lirado::test::pumpMessagesUntil ([this] { return token.getOverlay() == nullptr; }, 2000);
        ASSERT_EQ (token.getOverlay(), nullptr);
    }

    /** The edit-sidebar command's steps: a closed sidebar opens on the edit page, an open one
        switches its page. */
    void toggleEditSidebar()
    {
        auto& view = file().viewState;
        if (view.isProjectSidebarShowing.get())
            view.isProjectSidebarEditPageShowing = ! view.isProjectSidebarEditPageShowing.get();
        else
        {
            // The page is chosen first, so that the new sidebar is built on the edit page instead
            // of switching to it after it is shown.
            view.isProjectSidebarEditPageShowing = true;
            view.isProjectSidebarShowing = true;
        }
        lirado::test::pumpMessagesFor (20);
    }

    // True just when both pages' visibility, the page flag and the button's toggle state agree.
    // This is not the opposite of showsInfoPage(): with the sidebar closed, or the four at odds,
    // both return false.
    bool showsEditPage()
    {
        auto* shown = sidebar();
        return shown != nullptr && shown->getEditPage().isVisible() && ! shown->getInfoPage().isVisible()
               && file().viewState.isProjectSidebarEditPageShowing.get() && shown->getEditKeyAndTimeButton().getToggleState();
    }

    bool showsInfoPage()
    {
        auto* shown = sidebar();
        return shown != nullptr && shown->getInfoPage().isVisible() && ! shown->getEditPage().isVisible()
               && ! file().viewState.isProjectSidebarEditPageShowing.get() && ! shown->getEditKeyAndTimeButton().getToggleState();
    }

    // Needs an open sidebar. The click goes to the main view, so the button's centre is first
    // converted to that view's coordinates.
    void clickEditKeyAndTime()
    {
        auto& button = sidebar()->getEditKeyAndTimeButton();
        click (mainView, mainView.getLocalPoint (&button, button.getLocalBounds().getCentre()));
        lirado::test::pumpMessagesFor (20);
    }

    // Null when the token holds no overlay, since the cast passes a null pointer through.
    MV::ProjectSidebar* sidebar() { return dynamic_cast<MV::ProjectSidebar*> (token.getOverlay()); }

    velmora::ColoredBox mainView { 0x3000017 };
    // Declared after the main view and therefore destroyed before it.
    velmora::OverlayPlacer::HideToken token;
};

TEST_F (ProjectSidebar, TheTitleTakesTheArtistLineWhenThereIsNoArtistOrAlbum)
{
    auto& metadata = file().metadata;
    metadata.trackName = "Blue Train";
    auto& shown = open();

    EXPECT_EQ (shown.getTitleLabel().getText(), "Blue Train");
    EXPECT_EQ (shown.getArtistLabel().getText(), "");
    // Without the second line the title takes both 14 px lines, 14 + 14 = 28.
    EXPECT_EQ (shown.getTitleLabel().getHeight(), 28);
    EXPECT_EQ (shown.getArtistLabel().getHeight(), 0);

    const struct
    {
        const char* artist;
        const char* album;
        const char* shown;
    } cases[] = { { "Night Owls", "Late Set", "Night Owls - Late Set" }, { "Night Owls", "", "Night Owls" }, { "", "", "" } };

    // The cases run on one open sidebar, so the last also proves that the title grows from 14 back
    // to 28 when the line goes away.
    for (const auto& c : cases)
    {
        metadata.artist = juce::String (c.artist);
        metadata.album = juce::String (c.album);
        lirado::test::pumpMessagesFor (20);

        const auto hasLine = juce::String (c.shown).isNotEmpty();
        EXPECT_EQ (shown.getArtistLabel().getText(), c.shown);
        EXPECT_EQ (shown.getTitleLabel().getHeight(), hasLine ? 14 : 28) << c.shown;
        EXPECT_EQ (shown.getArtistLabel().getHeight(), hasLine ? 14 : 0) << c.shown;
        // The title starts 10 px below the 238 px cover in each case; only its height changes.
        EXPECT_EQ (shown.getTitleLabel().getY(), 248) << c.shown;
    }
}

TEST_F (ProjectSidebar, ACoverIsScaledTo238PixelsHighAndBadOrMissingBytesGiveTheDefaultCover)
{
    const auto defaultCover = MV::ProjectSidebar::makeCoverImage ({});
    ASSERT_TRUE (defaultCover.isValid());
    EXPECT_EQ (defaultCover.getBounds(), juce::Rectangle<int> (0, 0, 238, 238));

    // Widths follow from scaling to a height of 238: 100 x 50 gives 100 * 238 / 50 = 476, 300 x
    // 600 gives 119, and 101 x 77 gives 312.2, cut to 312.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        int width;
    } cases[] = {
        { "no cover", {}, 238 },
        { "not an image", juce::MemoryBlock ("JFIF but not really", 19), 238 },
        { "wide cover", pngBytes (100, 50), 476 },
        { "tall cover", pngBytes (300, 600), 119 },
        { "odd cover", pngBytes (101, 77), 312 },
    };

    auto& shown = open();

    for (const auto& c : cases)
    {
        file().metadata.coverArt = c.bytes;
        // Read with no messages pumped in between: the new cover must be in place as soon as the
        // metadata is written.
        const auto image = shown.getCover().getImage();
        ASSERT_TRUE (image.isValid()) << c.name;
        EXPECT_EQ (image.getHeight(), 238) << c.name;
        EXPECT_EQ (image.getWidth(), c.width) << c.name;

        // A width of 238 stands for the default cover here. A square picture added to the table
        // would land in this branch too and be compared with the default.
        if (c.width == 238)
        {
            EXPECT_EQ (image.getPixelAt (119, 119), defaultCover.getPixelAt (119, 119)) << c.name;
        }
    }

    // The last image is 312 wide, yet the component that shows it keeps its square.
    EXPECT_EQ (shown.getCover().getBounds(), juce::Rectangle<int> (0, 0, 238, 238));
}

TEST_F (ProjectSidebar, EditKeyAndTimeSwitchesThePagesAndAReopenedSidebarShowsThePageLastChosen)
{
    auto& shown = open();
    auto& button = shown.getEditKeyAndTimeButton();
    EXPECT_EQ (button.getButtonText(), "Edit Key & Time");
    EXPECT_TRUE (showsInfoPage());

    clickEditKeyAndTime();
    EXPECT_TRUE (showsEditPage());
    // Both pages share position and width; only the height may differ.
    EXPECT_EQ (shown.getEditPage().getBounds(), shown.getInfoPage().getBounds().withHeight (shown.getEditPage().getHeight()));
    EXPECT_GT (shown.getEditPage().getHeight(), 300);

    // The closed sidebar leaves the page flag as it was; reopening brings the page back.
    close();
    EXPECT_TRUE (file().viewState.isProjectSidebarEditPageShowing.get());
    open();
    EXPECT_TRUE (showsEditPage());
    close();
    open();
    // The second round shows that reopening does not use up the remembered choice.
    EXPECT_TRUE (showsEditPage()) << "twice";

    // The info page chosen is remembered just the same.
    clickEditKeyAndTime();
    EXPECT_TRUE (showsInfoPage());
    close();
    open();
    EXPECT_TRUE (showsInfoPage());

    // A page chosen in the view state directly counts as well.
    file().viewState.isProjectSidebarEditPageShowing = true;
    close();
    open();
    EXPECT_TRUE (showsEditPage());

    // A sidebar built while the flag is on starts on the edit page at once.
    close();
    file().viewState.isProjectSidebarEditPageShowing = true;
    MV::ProjectSidebar built (host, shell, &editing);
    built.setBounds (0, 0, MV::ProjectSidebar::width, 800);
    // No messages have been pumped since construction, so the page cannot come from posted work.
    EXPECT_TRUE (built.getEditPage().isVisible());
    EXPECT_FALSE (built.getInfoPage().isVisible());
}

TEST_F (ProjectSidebar, TheEditSidebarCommandStillLandsOnTheEditPage)
{
    // Closed, whichever page was last chosen, the command opens the sidebar on the edit page.
    for (const bool editPageBefore : { false, true })
    {
        SCOPED_TRACE (editPageBefore ? "edit page last" : "info page last");
        open();
        // Clicks only if the flag is not yet what this pass needs. The first pass ends on the edit
        // page, so the second finds its page already chosen.
        if (editPageBefore != file().viewState.isProjectSidebarEditPageShowing.get())
            clickEditKeyAndTime();
        close();

        toggleEditSidebar();
        EXPECT_TRUE (showsEditPage());

        // Open, it switches the page, and the plain toggle then brings that page back.
        toggleEditSidebar();
        EXPECT_TRUE (showsInfoPage());
        close();
        open();
        EXPECT_TRUE (showsInfoPage());
        toggleEditSidebar();
        EXPECT_TRUE (showsEditPage());
        close();
    }
}

TEST_F (ProjectSidebar, OpenedAndClosedAtOnceItKeepsThePageAndAPagePickedRightAfterOpeningStands)
{
    open();
    clickEditKeyAndTime();
    close();

    // Opened and closed again within one message-loop turn: the page chosen stays.
    file().viewState.isProjectSidebarShowing = true;
    // Checked without pumping: the sidebar is built within the flag write itself, so the next line
    // closes one that really exists.
    ASSERT_NE (sidebar(), nullptr);
    file().viewState.isProjectSidebarShowing = false;
    lirado::test::pumpMessagesUntil ([this] { return token.getOverlay() == nullptr; }, 2000);
    EXPECT_TRUE (file().viewState.isProjectSidebarEditPageShowing.get());

    // A page picked right after opening is the page shown, also once posted work has run.
    file().viewState.isProjectSidebarShowing = true;
    // Written after the sidebar was built on the edit page but before its posted work runs, which
    // must not bring the old page back.
    file().viewState.isProjectSidebarEditPageShowing = false;
    lirado::test::pumpMessagesFor (20);
    EXPECT_TRUE (showsInfoPage());
}

TEST_F (ProjectSidebar, TurningTheFlagOffElsewhereClosesItAndShutdownHidesItAtOnce)
{
    open();
    ASSERT_NE (sidebar(), nullptr);
    file().viewState.isProjectSidebarShowing = false;
    EXPECT_NE (sidebar(), nullptr); // asynchronously
    lirado::test::pumpMessagesUntil ([this] { return token.getOverlay() == nullptr; }, 2000);
    EXPECT_EQ (token.getOverlay(), nullptr);
    // The closed sidebar must leave no listener behind in the host.
    EXPECT_TRUE (host.listeners.isEmpty());

    open();
    ASSERT_NE (sidebar(), nullptr);
    // Unlike the flag, shutdown may not rely on the message loop: the overlay, the flag and the
    // listeners are checked with nothing pumped.
    host.shutDown();
    EXPECT_EQ (token.getOverlay(), nullptr);
    EXPECT_FALSE (file().viewState.isProjectSidebarShowing.get());
    EXPECT_TRUE (host.listeners.isEmpty());
}

TEST_F (ProjectSidebar, TheHelpRegionsCoverTheSongInfoAndTheButtonAndLetClicksThrough)
{
    file().metadata.artist = "Night Owls";
    auto& shown = open();
    lirado::test::pumpMessagesFor (20);

    auto& metadataRegion = shown.getMetadataHelpRegion();
    auto& buttonRegion = shown.getEditKeyAndTimeHelpRegion();
    EXPECT_FALSE (interceptsClicks (metadataRegion));
    EXPECT_FALSE (interceptsClicks (buttonRegion));
    // Cover, gap, title, artist line and gap add up to 238 + 10 + 14 + 14 + 10 = 286.
    EXPECT_EQ (metadataRegion.getBounds(), juce::Rectangle<int> (0, 0, 238, 238 + 10 + 14 + 14 + 10));
    EXPECT_EQ (buttonRegion.getBounds(), shown.getEditKeyAndTimeButton().getBounds());
    // The button sits in the bottom 64 px, 10 px in from above and below: y is 746, the height 44
    // and the width 207.
    EXPECT_EQ (shown.getEditKeyAndTimeButton().getBounds(), juce::Rectangle<int> (16, 800 - 64 + 10, 238 - 16 - 15, 64 - 20));

    auto& button = shown.getEditKeyAndTimeButton();
    // The region has the same bounds as the button, so finding the button here proves that the
    // region is passed over.
    EXPECT_EQ (shown.getComponentAt (button.getBounds().getCentre()), &button);
    EXPECT_EQ (shown.getComponentAt (shown.getTitleLabel().getBounds().getCentre()), &shown.getTitleLabel());
}

TEST_F (ProjectSidebar, CorrectionModeComingOnWithoutTheEditPageOpensIt)
{
    auto& shown = open();
    ASSERT_TRUE (shown.getInfoPage().isVisible());

    file().editState.isInCorrectionMode = true;
    // The page flag and the page follow within the write of the mode, before any message is
    // pumped.
    EXPECT_TRUE (file().viewState.isProjectSidebarEditPageShowing.get());
    EXPECT_TRUE (shown.getEditPage().isVisible());
    file().editState.isInCorrectionMode = false;
}

TEST_F (ProjectSidebar, Screenshots)
{
    file().metadata.trackName = "Test Song";
    file().metadata.artist = "Night Owls";
    file().metadata.album = "Late Set";
    file().viewState.zoomBounds = seconds (8.0, 16.0);

    auto& shown = open();
    lirado::test::pumpMessagesFor (50);
    auto info = lirado::test::saveComponentSnapshot (mainView, "project-sidebar-panel-info.png");
    EXPECT_TRUE (info.existsAsFile());
    // This test adds no bookmarks, so the two rows rest on what the fixture sets up.
    EXPECT_EQ (shown.getInfoPage().getBookmarksList().getList().getList().getNumRows(), 2);

    file().viewState.isProjectSidebarEditPageShowing = true;
    lirado::test::pumpMessagesFor (50);
    auto edit = lirado::test::saveComponentSnapshot (mainView, "project-sidebar-panel-edit.png");
    EXPECT_TRUE (edit.existsAsFile());
}
} // namespace

namespace
{
using namespace sidebar_test;

TEST_F (ProjectSidebar, WithoutAnEditControllerTheEditPageCallsDoNothing)
{
    file().viewState.isProjectSidebarEditPageShowing = true;
    // The editing argument is left out here, while the fixture's own object stays as a witness
    // that must record no calls.
    MV::ProjectSidebar own (host, shell);
    own.setBounds (0, 0, MV::ProjectSidebar::width, 800);
    ASSERT_TRUE (own.getEditPage().isVisible());

    const auto before = file().analysis.timeSignature.get();
    own.getEditPage().getShiftDownbeatRightButton().triggerClick();
    own.getEditPage().getShiftDownbeatLeftButton().triggerClick();
    // triggerClick() only posts the click. Without this wait the checks below would pass before
    // either button had done anything.
    lirado::test::pumpMessagesFor (20);

    EXPECT_EQ (file().analysis.timeSignature.get(), before);
    EXPECT_TRUE (editing.calls.empty());
}
} // namespace
