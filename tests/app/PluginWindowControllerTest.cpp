/*
 * Checks how the plug-in window follows the view state, the settings and the loaded plug-in. The
 * tests set a property, press a button or invoke a command, then look at the window, its content
 * and the setup page that the controller holds. The content is the plug-in's editor, the setup
 * page or nothing, and the window stays the same object while the content changes. Safe pointers
 * taken beforehand show whether components were really deleted when the content changes, on
 * quitting and on shutdown.
 */
#include "PluginWindowTestSupport.h"

#include "features/CommandIds.h"

namespace lirado::test
{
namespace
{
// This plug-in has an editor of 600 x 300, on which the expected window sizes rest; the other one
// has no editor at all.
const juce::File gainEditorFixture { GAIN_EDITOR_FIXTURE };
const juce::File gainFixture { GAIN_FIXTURE };

using PluginWindowControllerTest = PluginWindowFixture;

TEST_F (PluginWindowControllerTest, NoWindowUntilShownAndNoneAfterClosing)
{
    EXPECT_EQ (controller().getWindow(), nullptr);

    // Setting the property opens the window before the assignment returns, so the next line can
    // look at it without pumping messages.
    viewState().isPluginWindowShown = true;
    ASSERT_NE (window(), nullptr);
    EXPECT_TRUE (window()->isVisible());
    EXPECT_TRUE (window()->isOnDesktop());
    // The window opens centred on the main window, wherever that one is.
    EXPECT_EQ (window()->getScreenBounds().getCentre(), app->getMainWindow().getScreenBounds().getCentre());

    viewState().isPluginWindowShown = false;
    EXPECT_EQ (controller().getWindow(), nullptr);
    EXPECT_EQ (controller().getSetupPage(), nullptr);
}

TEST_F (PluginWindowControllerTest, OpeningWithoutPluginShowsTheSetupPageNotCollapsed)
{
    // Set before opening, to show that the setup page overrides it: the controller writes false
    // back to the settings, since a collapsed window would hide the page.
    settings().isPluginWindowCollapsed = true;
    viewState().isPluginWindowShown = true;

    ASSERT_NE (window(), nullptr);
    ASSERT_NE (controller().getSetupPage(), nullptr);
    EXPECT_EQ (window()->getWindowContent().getContent(), controller().getSetupPage());
    EXPECT_TRUE (viewState().pluginWindowShowsSettings.get());
    EXPECT_FALSE (settings().isPluginWindowCollapsed.get());
    EXPECT_FALSE (window()->getWindowContent().isCollapsed());
    EXPECT_TRUE (controller().getSetupPage()->isVisible());
}

TEST_F (PluginWindowControllerTest, TogglingTheSettingsDeletesTheEditorAndBackShowsANewOne)
{
    // With a plug-in loaded, opening goes straight to the editor; without one, the setup page
    // would come first.
    ASSERT_TRUE (choosePlugin (gainEditorFixture));
    viewState().isPluginWindowShown = true;
    ASSERT_NE (window(), nullptr);
    EXPECT_FALSE (viewState().pluginWindowShowsSettings.get());
    EXPECT_EQ (controller().getSetupPage(), nullptr);

    // A safe pointer turns null when its component is deleted, so the test can ask about the
    // editor later without touching freed memory.
    juce::Component::SafePointer<juce::Component> editor (window()->getWindowContent().getContent());
    ASSERT_NE (editor.getComponent(), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioProcessorEditor*> (editor.getComponent()), nullptr);
    // Header (32) and toolbar (42) take the top 74 pixels. The window is at least 800 wide, so an
    // editor of 600 is centred at (800 - 600) / 2 = 100, and the height is 74 + 300 = 374.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (100, 74, 600, 300));
    EXPECT_EQ (window()->getBounds().getWidth(), 800);
    EXPECT_EQ (window()->getBounds().getHeight(), 374);

    // Kept only for comparison: switching between editor and page must swap the content and not
    // build a new window.
    auto* sameWindow = window();
    viewState().pluginWindowShowsSettings = true;
    EXPECT_EQ (editor.getComponent(), nullptr);
    EXPECT_EQ (window(), sameWindow);
    ASSERT_NE (controller().getSetupPage(), nullptr);
    EXPECT_EQ (window()->getWindowContent().getContent(), controller().getSetupPage());

    viewState().pluginWindowShowsSettings = false;
    EXPECT_EQ (controller().getSetupPage(), nullptr);
    // The old editor is gone, so this is a newly created one. The engine must refer to the same
    // object, or it would keep track of an editor that is not on show.
    auto* newEditor = dynamic_cast<juce::AudioProcessorEditor*> (window()->getWindowContent().getContent());
    ASSERT_NE (newEditor, nullptr);
    EXPECT_TRUE (newEditor->isVisible());
    EXPECT_EQ (app->getEngine().getPluginEditor().getComponent(), newEditor);
}

TEST_F (PluginWindowControllerTest, FinishingTheSetupPageWithAPluginShowsItsEditorInTheSameWindow)
{
    viewState().isPluginWindowShown = true;
    ASSERT_NE (controller().getSetupPage(), nullptr);
    // The page stays open while the plug-in is chosen; only leaving it brings the editor, in this
    // same window.
    auto* sameWindow = window();

    // The user chooses a plug-in on the page, then leaves it.
    ASSERT_TRUE (choosePlugin (gainEditorFixture));
    auto* cancel = findButtonWithText (*controller().getSetupPage(), juce::translate ("labelCancel"));
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    // triggerClick() delivers the click through the message loop, so the page is still there when
    // it returns and messages have to be pumped until it goes.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return controller().getSetupPage() == nullptr; }, 2000));

    EXPECT_EQ (window(), sameWindow);
    EXPECT_FALSE (viewState().pluginWindowShowsSettings.get());
    EXPECT_NE (dynamic_cast<juce::AudioProcessorEditor*> (window()->getWindowContent().getContent()), nullptr);
}

TEST_F (PluginWindowControllerTest, FinishingTheSetupPageWithoutAPluginClosesTheWindow)
{
    viewState().isPluginWindowShown = true;
    ASSERT_NE (controller().getSetupPage(), nullptr);

    auto* cancel = findButtonWithText (*controller().getSetupPage(), juce::translate ("labelCancel"));
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    // With no plug-in there is no editor to go back to, so leaving the page closes the window. The
    // click arrives asynchronously here too.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return controller().getWindow() == nullptr; }, 2000));

    // The controller also resets the property. If it stayed true, setting it to true again would
    // be no change and might not reopen the window.
    EXPECT_FALSE (viewState().isPluginWindowShown.get());
    EXPECT_EQ (controller().getSetupPage(), nullptr);
}

TEST_F (PluginWindowControllerTest, CollapsingWhileNoWindowExistsAppliesOnOpening)
{
    ASSERT_TRUE (choosePlugin (gainEditorFixture));
    // The setting alone must not create a window; it is only picked up when one opens.
    settings().isPluginWindowCollapsed = true;
    EXPECT_EQ (controller().getWindow(), nullptr);

    viewState().isPluginWindowShown = true;
    ASSERT_NE (window(), nullptr);
    EXPECT_TRUE (window()->getWindowContent().isCollapsed());
    // Collapsed, only header and toolbar remain: 32 + 42 = 74. The editor exists all the same but
    // is hidden, so expanding shows the same object again at 74 + 300 = 374.
    EXPECT_EQ (window()->getHeight(), 74);
    auto* editor = window()->getWindowContent().getContent();
    ASSERT_NE (editor, nullptr);
    EXPECT_FALSE (editor->isVisible());

    settings().isPluginWindowCollapsed = false;
    EXPECT_EQ (window()->getHeight(), 374);
    EXPECT_TRUE (editor->isVisible());
}

// The plug-in goes away while the collapsed window shows its editor: closing the window neither puts
// the setup page in it on the way out nor forgets that the user collapsed it.
TEST_F (PluginWindowControllerTest, ClosingAfterThePluginWentAwayKeepsTheWindowCollapsed)
{
    ASSERT_TRUE (choosePlugin (gainEditorFixture));
    settings().isPluginWindowCollapsed = true;
    viewState().isPluginWindowShown = true;
    ASSERT_NE (window(), nullptr);
    // The order matters: the plug-in goes first, while the window is open and collapsed, and only
    // then is the window closed.
    chooseNoPlugin();

    viewState().isPluginWindowShown = false;

    EXPECT_EQ (controller().getWindow(), nullptr);
    EXPECT_EQ (controller().getSetupPage(), nullptr);
    // Showing the setup page would have set this to false, so a true value also tells that the
    // page was not shown in passing.
    EXPECT_TRUE (settings().isPluginWindowCollapsed.get());
}

TEST_F (PluginWindowControllerTest, QuittingDeletesWindowEditorAndSetupPageWhileTheEngineStillRuns)
{
    ASSERT_TRUE (choosePlugin (gainEditorFixture));
    viewState().isPluginWindowShown = true;
    ASSERT_NE (window(), nullptr);
    // Both pointers are taken before quitting, because afterwards the window can no longer be
    // asked for its content.
    juce::Component::SafePointer<juce::Component> windowComponent (window());
    juce::Component::SafePointer<juce::Component> editor (window()->getWindowContent().getContent());
    ASSERT_NE (editor.getComponent(), nullptr);

    // The checks follow without pumping messages, so the window and its editor have to be deleted
    // within this call.
    app->systemRequestedQuit();

    EXPECT_EQ (windowComponent.getComponent(), nullptr);
    EXPECT_EQ (editor.getComponent(), nullptr);
    EXPECT_EQ (controller().getWindow(), nullptr);
    // The engine is still there, with its plug-in.
    EXPECT_TRUE (app->getEngine().getPluginDescription().has_value());
}

TEST_F (PluginWindowControllerTest, QuittingDeletesTheSetupPage)
{
    viewState().isPluginWindowShown = true;
    // No plug-in is chosen in this test, so opening the window creates the setup page.
    juce::Component::SafePointer<juce::Component> page (controller().getSetupPage());
    ASSERT_NE (page.getComponent(), nullptr);

    app->systemRequestedQuit();

    EXPECT_EQ (page.getComponent(), nullptr);
    EXPECT_EQ (controller().getWindow(), nullptr);
}

TEST_F (PluginWindowControllerTest, ShutdownWithTheWindowOpenLeavesNothingBehind)
{
    ASSERT_TRUE (choosePlugin (gainEditorFixture));
    viewState().isPluginWindowShown = true;
    juce::Component::SafePointer<juce::Component> windowComponent (window());
    juce::Component::SafePointer<juce::Component> editor (window()->getWindowContent().getContent());
    ASSERT_NE (editor.getComponent(), nullptr);
    // Counted while the plug-in window is open, so that the count after shutdown has to be
    // smaller.
    const auto desktopWindowsBefore = juce::Desktop::getInstance().getNumComponents();

    // The checks after this use only the safe pointers and the desktop, not the controller or the
    // application.
    stopApplication();

    EXPECT_EQ (windowComponent.getComponent(), nullptr);
    EXPECT_EQ (editor.getComponent(), nullptr);
    EXPECT_LT (juce::Desktop::getInstance().getNumComponents(), desktopWindowsBefore);
}

// Another project (or a bookmark) brings another plug-in while the window shows the editor: the window
// follows, instead of staying blank at the old size.
TEST_F (PluginWindowControllerTest, LoadingAnotherPluginShowsItsEditor)
{
    ASSERT_TRUE (choosePlugin (gainEditorFixture));
    viewState().isPluginWindowShown = true;
    juce::Component::SafePointer<juce::Component> firstEditor (window()->getWindowContent().getContent());
    ASSERT_NE (firstEditor.getComponent(), nullptr);
    auto* sameWindow = window();

    // A plug-in without an editor: header and toolbar only.
    ASSERT_TRUE (choosePlugin (gainFixture));
    // The editor belongs to the plug-in that was replaced and must not outlive it; the window
    // itself stays.
    EXPECT_EQ (firstEditor.getComponent(), nullptr);
    EXPECT_EQ (window(), sameWindow);
    EXPECT_EQ (window()->getWindowContent().getContent(), nullptr);
    // Without content the width falls back to the minimum of 800, and the height to the 74 of
    // header and toolbar.
    EXPECT_EQ (window()->getBounds().getWidth(), 800);
    EXPECT_EQ (window()->getBounds().getHeight(), 74);

    // Back to a plug-in with an editor: the window shows it at its size.
    ASSERT_TRUE (choosePlugin (gainEditorFixture));
    auto* secondEditor = dynamic_cast<juce::AudioProcessorEditor*> (window()->getWindowContent().getContent());
    ASSERT_NE (secondEditor, nullptr);
    EXPECT_TRUE (secondEditor->isVisible());
    EXPECT_EQ (window()->getBounds().getHeight(), 374);

    // No plug-in at all: header and toolbar only again.
    chooseNoPlugin();
    EXPECT_FALSE (app->getEngine().getPluginDescription().has_value());
    EXPECT_EQ (window()->getWindowContent().getContent(), nullptr);
    EXPECT_EQ (window()->getBounds().getHeight(), 74);
}

TEST_F (PluginWindowControllerTest, TheCommandOpensAndTheCloseButtonClosesTheWindow)
{
    // The false asks for a synchronous call, so the window exists as soon as this returns.
    app->getCommandManager().invokeDirectly (velmora::Lirado::CommandUtils::toggleShowHidePluginWindow, false);
    EXPECT_NE (controller().getWindow(), nullptr);

    click (window()->getWindowContent().getCloseButton());
    EXPECT_EQ (controller().getWindow(), nullptr);
    EXPECT_FALSE (viewState().isPluginWindowShown.get());
}
} // namespace
} // namespace lirado::test
