#pragma once

#include "TimelineTestSupport.h"
#include "features/mainview/ButtonWithMenu.h"
#include "kit/EnglishTranslations.h"

#include "GestureTestSupport.h"

namespace shared_controls_test
{
/** Command ids of the recording commands. */
constexpr int playCommandId = 200001;    ///< keys ctrl + P and space
constexpr int rewindCommandId = 200002;  ///< no key
constexpr int unknownCommandId = 200099; ///< never registered

/** The time-line test context with the English texts and two more commands that record their
    invocations. [message thread] */
struct ControlsContext : timeline_test::TestContext
{
    ControlsContext()
    {
        velmora::Lirado::installEnglishTranslations();
        using velmora::Lirado::CommandUtils::DefaultKeyPress;
        target.addCommand (velmora::Lirado::CommandUtils::createCommand (
            playCommandId, "Play", "Starts playing from the cursor", "Transport",
            { { 'p', juce::ModifierKeys::ctrlModifier }, { juce::KeyPress::spaceKey, 0 } },
            [this] { performed.push_back (playCommandId); }));
        target.addCommand (velmora::Lirado::CommandUtils::createCommand (
            rewindCommandId, "Rewind", "Goes back to the start", "Transport", {},
            [this] { performed.push_back (rewindCommandId); }));

        for (const auto id : { playCommandId, rewindCommandId })
        {
            juce::ApplicationCommandInfo info (id);
            target.getCommandInfo (id, info);
            commandManager.registerCommand (info);
        }
    }
};

/** A drop-up button for tests: its main button runs the play command; the menu is a plain panel of
    the size and placement set here. */
class TestButtonWithMenu : public velmora::Lirado::Features::MainView::ButtonWithMenu
{
public:
    explicit TestButtonWithMenu (juce::ApplicationCommandManager& commandManager)
    {
        mainButton.setCommandToTrigger (&commandManager, playCommandId, true);
    }

    juce::Component& getMainComponent() override { return mainButton; }
    std::unique_ptr<Menu> createMenu() override
    {
        ++menusCreated;
        return std::make_unique<Menu>();
    }
    bool canOpenMenu() override { return menuAllowed; }
    juce::Rectangle<int> getMenuSize() override { return menuSize; }
    int getMenuPlacement() override { return placement; }
    void menuShown (velmora::OverlayPlacer::HideToken token) override { shownToken = token; }

    /** The main button: the play icon, named "Play". */
    velmora::Lirado::Appearance::IconButton mainButton { makeMainOptions() };
    bool menuAllowed = true;
    juce::Rectangle<int> menuSize { 0, 0, 147, 81 };
    int placement = 0;
    int menusCreated = 0;
    velmora::OverlayPlacer::HideToken shownToken;

private:
    static velmora::Lirado::Appearance::IconButton::Options makeMainOptions()
    {
        velmora::Lirado::Appearance::IconButton::Options options;
        options.name = "Play";
        options.normalSvg = velmora::Lirado::Appearance::ThemeIcons.PlayOff;
        return options;
    }
};
} // namespace shared_controls_test
