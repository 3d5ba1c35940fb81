// The help mode in the running application: the help command of the help feature, the overlay it
// shows for each help mode and the top bar's help button; F1 does what the README says it does.
#include "FrameTestSupport.h"
#include "MessagePump.h"
#include "Screenshot.h"

#include "app/Views/TopBar.h"
#include "features/mainview/Feature.h"
#include "features/mainview/MainWindowContent.h"
#include "features/help/HelpButton.h"
#include "features/help/HelpButtonMarker.h"
#include "features/help/TooltipClientMarker.h"
#include "features/help/TooltipOverlay.h"
#include "features/help/TooltipPopup.h"
#include "features/help/TutorialsButton.h"
#include "model/Model.h"

namespace lirado::test
{
namespace
{
using ViewState = velmora::Lirado::Model::ViewState;
using velmora::Lirado::Features::HelpOverlays::TooltipOverlay;

// Leaves the program unstarted after SetUp: each test calls startApplication itself and then works
// on the running program through the fixture's `app`. The help overlays are counted from the main
// window's child components rather than read from the model, so a test can compare what the view
// state says with what the window shows.
class HelpModeTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        // The settings file is written once the base fixture is set up and before a test calls
        // startApplication, so that the program finds it when it starts.
        FrameFixture::SetUp();
        writeSettingsFile();
    }

    /** The help overlays shown over the main window. */
    int countHelpOverlays() const
    {
        // An overlay is not a direct child of the window's content: it sits in an OverlayPlacer
        // container, so the container is found first and then asked for its overlay. Containers
        // that hold another kind of overlay add nothing, and without a content component the count
        // stays 0.
        int count = 0;

        if (auto* content = app->getMainWindow().getContentComponent())
            for (auto* child : content->getChildren())
                if (auto* container = dynamic_cast<velmora::OverlayPlacer::Container*> (child))
                    count += dynamic_cast<TooltipOverlay*> (container->getOverlay()) != nullptr ? 1 : 0;

        return count;
    }
};
} // namespace

TEST_F (HelpModeTest, TheHelpCommandShowsOneOverlayPerHelpMode)
{
    // The order matters here: the model and the command manager are taken from the started
    // application, and the main view has to be up before the help button can become enabled.
    startApplication();
    auto& viewState = app->getModel().getFile().viewState;
    auto& commands = app->getCommandManager();
    ASSERT_TRUE (waitForMainView());

    auto* button = dynamic_cast<velmora::Lirado::Features::HelpOverlays::HelpButton*> (app->getTopBar().getHelpButton());
    ASSERT_NE (button, nullptr);
    // The button follows the view state through the message loop, so its enabled state is waited
    // for instead of being read at once.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return button->isEnabled(); }));
    EXPECT_FALSE (button->getToggleState());

    // F1's command: tooltip mode, with the panel at the top bar's help button.
    ASSERT_TRUE (commands.invokeDirectly (100004, false));
    // The command was invoked synchronously (the second argument is false), so the mode can be
    // read straight away. The overlay and the button's toggle state follow later and are waited
    // for.
    EXPECT_EQ (viewState.helpMode.get(), ViewState::HelpMode::onlyAutoTooltips);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return countHelpOverlays() == 1 && button->getToggleState(); }));
    // The pointer is kept beyond this step: the next one compares it with the overlay shown then,
    // to tell a new overlay from this one.
    auto* overlay = findOverlay<TooltipOverlay>();
    ASSERT_NE (overlay, nullptr);
    EXPECT_TRUE (overlay->getPanel().isVisible());
    // The button lives in the top bar and the panel in the overlay, so their bounds have different
    // origins. The button's bounds are converted into the overlay's coordinates before the two top
    // right corners are compared.
    const auto buttonInOverlay = overlay->getLocalArea (button, button->getLocalBounds());
    EXPECT_EQ (overlay->getPanel().getBounds().getTopRight(), buttonInOverlay.getTopRight());

    // The help overlay replaces it.
    viewState.helpMode = ViewState::HelpMode::overlay;
    // The count alone would prove nothing, as it is 1 both before and after the change. The second
    // condition waits until the overlay found is another object than the tooltip one.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return countHelpOverlays() == 1 && findOverlay<TooltipOverlay>() != overlay; }));
    EXPECT_TRUE (findOverlay<TooltipOverlay>()->getTutorialsButton().isVisible());

    // The command ends any help mode.
    ASSERT_TRUE (commands.invokeDirectly (100004, false));
    // The mode was `overlay` here, not the tooltip mode that the command turns on. The command
    // goes to `none` from there too, instead of switching back to the tooltips.
    EXPECT_EQ (viewState.helpMode.get(), ViewState::HelpMode::none);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return countHelpOverlays() == 0 && ! button->getToggleState(); }));

    // Outside the main view the command is inactive and the button disabled.
    viewState.mainWindowContent = ViewState::MainWindowContent::preferencesView;
    // Only the button's side of this is checked: it has to become disabled once the preferences
    // view has replaced the main view.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! button->isEnabled(); }));
    viewState.mainWindowContent = ViewState::MainWindowContent::mainView;
}

/** The markers of `overlay` that are showing. */
int countShownMarkers (TooltipOverlay& overlay)
{
    // Both marker lists are counted together. isShowing() also asks the parents, so a marker that
    // is visible in itself but lies in a hidden parent does not count.
    int count = 0;

    for (const auto& markers : { overlay.getOverviewMarkers(), overlay.getDetailedMarkers() })
        for (auto* marker : markers)
            count += marker->isShowing() ? 1 : 0;

    return count;
}

// Compares the README's sentences word for word and then does in the program what they say.
// Whoever rewords that passage has to change the strings here as well, and whoever changes the
// behaviour has to change both.
TEST_F (HelpModeTest, HelpKeyTextIsTrue)
{
    // What the README says of F1, in the key table and under Help.
    const auto readme = juce::File (LIRADO_README_FILE).loadFileAsString();
    // An unreadable file gives an empty string. Stopping here names the path, where the checks
    // below would report missing sentences instead.
    ASSERT_TRUE (readme.isNotEmpty()) << LIRADO_README_FILE;
    EXPECT_TRUE (readme.contains ("| F1, F11, Alt+F, Ctrl+R | tooltip mode, full screen, main menu, restart |"));
    // Takes the text after the heading up to the next blank line and turns its line breaks into
    // spaces, so that a sentence is found wherever the README wraps it. The space after the
    // heading stays, which is why the expected start below begins with one.
    const auto help = readme.fromFirstOccurrenceOf ("**Help.**", false, false).upToFirstOccurrenceOf ("\n\n", false, false)
                          .replace ("\n", " ");
    EXPECT_TRUE (help.startsWith (" F1 turns on the tooltip mode: a control under the pointer explains itself in a popup (F1 again turns it off)."))
        << help;
    EXPECT_TRUE (help.contains ("More Help & Tutorials leads on to the help mode, which marks every control that explains itself.")) << help;
    // Up to "More Help" the text is about the tooltip mode, which shows no markers; the count of 0
    // further down checks the same in the program.
    EXPECT_FALSE (help.upToFirstOccurrenceOf ("More Help", false, false).contains ("marker")) << help;

    startApplication();
    auto& viewState = app->getModel().getFile().viewState;
    ASSERT_TRUE (waitForMainView());
    openTestSongAsFromDisk (app->getModel());
    pumpMessagesFor (50);
    // Keys and mouse events are given to the window's peer, where those of the desktop arrive too,
    // so they take the program's own way from the window to the component.
    auto* peer = app->getMainWindow().getPeer();
    ASSERT_NE (peer, nullptr);

    // F1: the tooltip mode, its panel and no marker; a control under the pointer gets its popup.
    ASSERT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::F1Key)));
    EXPECT_EQ (viewState.helpMode.get(), ViewState::HelpMode::onlyAutoTooltips);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return countHelpOverlays() == 1; }));
    auto* overlay = findOverlay<TooltipOverlay>();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getPanel().getTitleLabel().getText(), "TOOLTIP MODE");
    EXPECT_EQ (countShownMarkers (*overlay), 0);

    auto* mainView = app->getFeature<velmora::Lirado::Features::MainView::Feature>();
    ASSERT_NE (mainView, nullptr);
    auto* playBar = mainView->getContent().getBottomBar();
    ASSERT_NE (playBar, nullptr);
    auto& playButton = playBar->getPlayButton();
    // The peer expects positions relative to its own component, so the centre of the play button
    // is converted from the button's coordinates.
    const auto position = peer->getComponent().getLocalPoint (&playButton, playButton.getLocalBounds().getCentre()).toFloat();
    // The condition does two things: it sends the mouse event again with a fresh time stamp, then
    // asks whether the popup has taken the play button as its target. The wait ends with the first
    // event after which it has.
    ASSERT_TRUE (pumpMessagesUntil ([&]() -> bool
                                    {
                                        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                                                                juce::MouseInputSource::defaultPressure,
                                                                juce::MouseInputSource::defaultOrientation,
                                                                (juce::int64) juce::Time::getMillisecondCounter());
                                        return overlay->getPopupTarget() == static_cast<juce::Component*> (&playButton);
                                    }));
    EXPECT_TRUE (overlay->getPopup().isVisible());

    // More Help & Tutorials: the help mode, with its markers and Show tutorials.
    overlay->getPanel().moreHelpButton.triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return viewState.helpMode.get() == ViewState::HelpMode::overlay && countHelpOverlays() == 1
                                                 && findOverlay<TooltipOverlay>() != overlay; }));
    // The pointer still names the tooltip overlay that has just been replaced, so it is fetched
    // anew before anything is read from it.
    overlay = findOverlay<TooltipOverlay>();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getPanel().getTitleLabel().getText(), "HELP MODE");
    EXPECT_GT (countShownMarkers (*overlay), 0);
    EXPECT_TRUE (overlay->getTutorialsButton().isShowing());

    // F1 again ends it (the overlay holds the keyboard focus then).
    EXPECT_TRUE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::F1Key)));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return countHelpOverlays() == 0; }));
    EXPECT_EQ (viewState.helpMode.get(), ViewState::HelpMode::none);
}

// Writes three pictures for looking at: the help overview, the detailed help and the tooltip mode.
// Nothing compares their pixels; the test fails when a state is not reached or a file is not
// written.
TEST_F (HelpModeTest, PicturesOfTheRunningMainView)
{
    startApplication();
    auto& viewState = app->getModel().getFile().viewState;
    ASSERT_TRUE (waitForMainView());
    openTestSongAsFromDisk (app->getModel());
    pumpMessagesFor (50);

    auto* mainView = app->getFeature<velmora::Lirado::Features::MainView::Feature>();
    ASSERT_NE (mainView, nullptr);
    auto* playBar = mainView->getContent().getBottomBar();
    ASSERT_NE (playBar, nullptr);
    auto& window = app->getMainWindow();

    viewState.helpMode = ViewState::HelpMode::overlay;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return countHelpOverlays() == 1; }));
    pumpMessagesFor (300);
    EXPECT_TRUE (saveComponentSnapshot (window, "help-overview.png").existsAsFile());

    // The detailed help is a switch of its own beside the help mode. It is set while the overlay
    // is shown, and taken back before the tooltip mode so that it does not carry over into the
    // third picture.
    viewState.isInDetailedHelpMode = true;
    pumpMessagesFor (300);
    EXPECT_TRUE (saveComponentSnapshot (window, "help-detailed.png").existsAsFile());
    viewState.isInDetailedHelpMode = false;

    // Tooltip mode: the pointer resting on the play button shows its popup beside it.
    viewState.helpMode = ViewState::HelpMode::onlyAutoTooltips;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return countHelpOverlays() == 1; }));
    auto& playButton = playBar->getPlayButton();
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto position = peer->getComponent().getLocalPoint (&playButton, playButton.getLocalBounds().getCentre()).toFloat();
    auto* overlay = findOverlay<TooltipOverlay>();
    ASSERT_NE (overlay, nullptr);
    // Sends the resting pointer's event and reports whether the popup has taken the play button as
    // its target. The wait below calls it until it is true, so the event is repeated as often as
    // needed.
    const std::function<bool()> restOnPlayButton = [&]() -> bool
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                (juce::int64) juce::Time::getMillisecondCounter());
        return overlay->getPopupTarget() == static_cast<juce::Component*> (&playButton);
    };
    ASSERT_TRUE (pumpMessagesUntil (restOnPlayButton));
    pumpMessagesFor (300);
    EXPECT_TRUE (saveComponentSnapshot (window, "help-tooltip-mode.png").existsAsFile());
    viewState.helpMode = ViewState::HelpMode::none;
}
} // namespace lirado::test
