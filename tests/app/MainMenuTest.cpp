// The main menu: opened and closed by its button and by the view state, sliding in over the content,
// entries that run their commands, and the button's way back from the preferences.
#include "FrameTestSupport.h"
#include "MessagePump.h"

#include "CallLog.h"
#include "app/Views/MainMenu.h"
#include "app/Views/MainWindowContent.h"
#include "app/Views/TopBar.h"
#include "features/CommandIds.h"
#include "model/Model.h"

using velmora::Lirado::MainMenu;
using ViewState = velmora::Lirado::Model::ViewState;

namespace lirado::test
{
namespace
{
class MainMenuTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        writeSettingsFile();
        startApplication();
        ASSERT_TRUE (waitForMainView());
    }

    ViewState& viewState() { return app->getModel().getFile().viewState; }
    juce::Component& content() { return *app->getMainWindow().getContentComponent(); }
    juce::Button& menuButton() { return *app->getTopBar().getMainMenuButton(); }

    /** Waits until the menu has slid in completely. */
    MainMenu* waitForOpenMenu()
    {
        MainMenu* menu = nullptr;
        pumpMessagesUntil ([&] {
            menu = findOverlay<MainMenu>();
            return menu != nullptr && menu->getX() == 0 && menu->getWidth() == 238;
        });
        return menu;
    }

    bool waitForClosedMenu()
    {
        return pumpMessagesUntil ([this] { return findOverlay<MainMenu>() == nullptr; });
    }
};

TEST_F (MainMenuTest, ButtonOpensAndClosesTheMenuSlidingOverTheContent)
{
    auto* mainContent = app->getMainWindow().getMainWindowContent()->getContent();
    ASSERT_NE (mainContent, nullptr);
    const auto contentBounds = mainContent->getBounds();

    click (menuButton());
    EXPECT_TRUE (viewState().isMainMenuShowing.get());

    // It starts left of the window and moves right.
    pumpMessagesUntil ([this] { return findOverlay<MainMenu>() != nullptr; });
    auto* menu = findOverlay<MainMenu>();
    ASSERT_NE (menu, nullptr);
    EXPECT_LT (menu->getX(), 0);

    menu = waitForOpenMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->getBounds(), juce::Rectangle<int> (0, 32, 238, content().getHeight() - 32));
    // Over the content, which keeps its place.
    EXPECT_EQ (mainContent->getBounds(), contentBounds);
    EXPECT_GT (content().getIndexOfChildComponent (menu->getParentComponent()), content().getIndexOfChildComponent (mainContent));
    EXPECT_TRUE (menuButton().getToggleState());

    click (menuButton());
    EXPECT_FALSE (viewState().isMainMenuShowing.get());
    EXPECT_TRUE (waitForClosedMenu());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! menuButton().getToggleState(); }));
}

TEST_F (MainMenuTest, ModelPropertyOpensAndClosesTheMenu)
{
    viewState().isMainMenuShowing = true;
    auto* menu = waitForOpenMenu();
    ASSERT_NE (menu, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return menuButton().getToggleState(); }));

    // Resizing keeps it 238 wide and full height below the top bar.
    app->getMainWindow().setSize (1400, 760);
    pumpMessagesUntil ([&] { return menu->getHeight() == content().getHeight() - 32; });
    EXPECT_EQ (menu->getBounds(), juce::Rectangle<int> (0, 32, 238, content().getHeight() - 32));

    viewState().isMainMenuShowing = false;
    EXPECT_TRUE (waitForClosedMenu());
}

TEST_F (MainMenuTest, LayoutOfTheEntries)
{
    viewState().isMainMenuShowing = true;
    auto* menu = waitForOpenMenu();
    ASSERT_NE (menu, nullptr);

    const auto h = menu->getHeight();
    const juce::Rectangle<int> expected[] = {
        { 5, 5, 228, 58 },
        { 5, 73, 228, 58 },
        { 5, 141, 228, 58 },
        { 5, h - 5 - 53, 228, 53 },
    };
    const char* texts[] = { "Current project", "Project history", "Open", "Settings" };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (menu->getEntry (i).getBounds(), expected[i]) << i;
        EXPECT_EQ (menu->getEntry (i).getLabel().getText(), texts[i]);
    }
}

TEST_F (MainMenuTest, EntriesRunTheirCommandAndCloseTheMenu)
{
    const struct
    {
        int entry;
        int command;
    } cases[] = {
        { 0, velmora::Lirado::CommandUtils::showMainView },
        { 1, velmora::Lirado::CommandUtils::showProjectHistory },
        { 2, velmora::Lirado::CommandUtils::openFileFromDisk },
        { 3, velmora::Lirado::CommandUtils::showPreferencesView },
    };

    for (const auto& c : cases)
    {
        viewState().isMainMenuShowing = true;
        auto* menu = waitForOpenMenu();
        ASSERT_NE (menu, nullptr);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return menu->getEntry (c.entry).isEnabled(); }));

        lirado::test::CallLog::clearLog();
        click (menu->getEntry (c.entry));
        // The button invokes its command through the message loop.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return logLinesStartingWith ("perform").contains ("perform " + juce::String (c.command)); }))
            << c.entry;
        EXPECT_FALSE (viewState().isMainMenuShowing.get());
        EXPECT_TRUE (waitForClosedMenu());
    }

    // The last entry showed the settings.
    EXPECT_EQ (viewState().mainWindowContent.get(), ViewState::MainWindowContent::preferencesView);
}

TEST_F (MainMenuTest, ButtonLeavesThePreferencesInsteadOfOpeningTheMenu)
{
    viewState().mainWindowContent = ViewState::MainWindowContent::preferencesView;
    ASSERT_TRUE (pumpMessagesUntil ([this] { return menuButton().getToggleState(); }));
    // The button takes the value's state from its asynchronous change message.
    pumpMessagesFor (50);

    click (menuButton());
    EXPECT_EQ (viewState().mainWindowContent.get(), ViewState::MainWindowContent::mainView);
    EXPECT_FALSE (viewState().isMainMenuShowing.get());
    pumpMessagesFor (50);
    EXPECT_EQ (findOverlay<MainMenu>(), nullptr);
    EXPECT_FALSE (menuButton().getToggleState());

    // With the menu open over the preferences the button closes the menu.
    viewState().mainWindowContent = ViewState::MainWindowContent::preferencesView;
    viewState().isMainMenuShowing = true;
    ASSERT_NE (waitForOpenMenu(), nullptr);
    pumpMessagesFor (50);
    click (menuButton());
    EXPECT_FALSE (viewState().isMainMenuShowing.get());
    EXPECT_EQ (viewState().mainWindowContent.get(), ViewState::MainWindowContent::preferencesView);
    EXPECT_TRUE (waitForClosedMenu());
}

TEST_F (MainMenuTest, ShutdownDetachesAnOpenMenu)
{
    viewState().isMainMenuShowing = true;
    auto* menu = waitForOpenMenu();
    ASSERT_NE (menu, nullptr);

    // The menu hears applicationShuttingDown and lets go of the commands before they go away.
    app->shutdown();
    EXPECT_EQ (menu->getEntry (0).getCommandID(), 0);
}
} // namespace
} // namespace lirado::test
