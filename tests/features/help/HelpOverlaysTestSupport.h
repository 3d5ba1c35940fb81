#pragma once

#include "../SharedControlsTestSupport.h"

#include "features/CommandIds.h"
#include "features/help/HelpButton.h"
#include "kit/ColoredBox.h"
#include "kit/TooltipIdAndMode.h"

#include <memory>

namespace help_overlays_test
{
using HelpMode = velmora::Lirado::Model::ViewState::HelpMode;

/** The help command as the help feature builds it: F1, ticked while help is shown, active while
    `active` is set; performing it switches "helpMode" between 0 and 1 (any help mode to 0). */
class HelpCommand : public velmora::CommandBase
{
public:
    explicit HelpCommand (velmora::Lirado::Model::Model& modelToUse) : model (modelToUse) {}

    int getCommandID() const override { return velmora::Lirado::CommandUtils::showHelpOverlay; }

    void getCommandInfo (juce::ApplicationCommandInfo& result) const override
    {
        result.setInfo ("Toggle tooltips", "Show/hide tooltips", "Application", 0);
        result.addDefaultKeypress (juce::KeyPress::F1Key, 0);
        result.setTicked (model.getFile().viewState.helpMode.get() != HelpMode::none);
        result.setActive (active);
    }

    bool perform (const juce::ApplicationCommandTarget::InvocationInfo&) override
    {
        ++performed;
        auto& helpMode = model.getFile().viewState.helpMode;
        helpMode = helpMode.get() != HelpMode::none ? HelpMode::none : HelpMode::onlyAutoTooltips;
        return true;
    }

    velmora::Lirado::Model::Model& model;
    bool active = true;
    int performed = 0;
};

/** A component with a settable tooltip. */
struct TooltipComponent : juce::Component, juce::SettableTooltipClient
{
};

/** A small main window built from components with tooltip ids and modes, on the desktop:
    a top bar with the help button; the overview strip (region, mode 1); the play bar (region
    and control, mode 3) with the play button; a chord lane region (mode 1) holding a tooltip
    client; the right bar (region) with a fader under its transparent balance area (control); a
    hidden control. */
struct HelpWindow
{
    explicit HelpWindow (shared_controls_test::ControlsContext& contextToUse) : context (contextToUse)
    {
        auto& window = context.mainWindow;
        window.setName ("MainWindow");
        window.setBounds (100, 100, 1000, 640);

        topBar.setBounds (0, 0, 1000, 50);
        helpButton = std::make_unique<velmora::Lirado::Features::HelpOverlays::HelpButton> (context);
        helpButton->setBounds (900, 11, 27, 27);
        topBar.addAndMakeVisible (*helpButton);

        overview.setBounds (10, 60, 900, 80);
        velmora::setTooltipIdAndMode (overview, "tooltipOverview", 1);

        chordLane.setBounds (10, 150, 900, 300);
        velmora::setTooltipIdAndMode (chordLane, "tooltipChordBar", 1);
        tooltipClient.setBounds (100, 100, 120, 40);
        tooltipClient.setTooltip ("Own tooltip");
        chordLane.addAndMakeVisible (tooltipClient);

        playBar.setBounds (10, 560, 900, 70);
        velmora::setTooltipIdAndMode (playBar, "tooltipBottomBar", 3);
        playButton.setBounds (435, 20, 30, 27);
        playButton.setCommandToTrigger (&context.commandManager, shared_controls_test::playCommandId, true);
        playBar.addAndMakeVisible (playButton);

        rightBar.setBounds (930, 60, 60, 570);
        velmora::setTooltipIdAndMode (rightBar, "tooltipRightBar", 1);
        fader.setSliderStyle (juce::Slider::LinearVertical);
        fader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        fader.setBounds (10, 10, 40, 200);
        balanceArea.setBounds (10, 10, 40, 200);
        balanceArea.setInterceptsMouseClicks (false, false);
        velmora::setTooltipIdAndMode (balanceArea, "tooltipMixerBalanceFader", 2);
        rightBar.addAndMakeVisible (fader);
        rightBar.addAndMakeVisible (balanceArea);

        hiddenControl.setBounds (100, 5, 40, 40);
        velmora::setTooltipIdAndMode (hiddenControl, "tooltipMixerToggle", 2);
        topBar.addChildComponent (hiddenControl);

        background.setBounds (window.getLocalBounds());

        for (auto* c : std::initializer_list<juce::Component*> { &background, &topBar, &overview, &chordLane, &playBar, &rightBar })
            window.addAndMakeVisible (c);

        window.addToDesktop (0);
        window.setVisible (true);
        lirado::test::pumpMessagesUntil ([&window] { return window.isShowing() && window.getPeer() != nullptr; }, 3000);
    }

    ~HelpWindow()
    {
        playButton.setCommandToTrigger (nullptr, 0, false);
        context.mainWindow.removeFromDesktop();
        context.mainWindow.removeAllChildren();
    }

    /** Sends one event of `type` at `component`'s centre (or `local` inside it) through the peer. */
    void send (juce::MouseInputSource::InputSourceType type, juce::Component& component, juce::ModifierKeys mods,
               std::optional<juce::Point<int>> local = {})
    {
        auto* peer = context.mainWindow.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto point = local.value_or (component.getLocalBounds().getCentre());
        const auto position = peer->getComponent().getLocalPoint (&component, point).toFloat();
        eventTimeMs += 40;
        peer->handleMouseEvent (type, position, mods, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                eventTimeMs);
    }

    /** A hover, press and release of `type`. */
    void click (juce::MouseInputSource::InputSourceType type, juce::Component& component, std::optional<juce::Point<int>> local = {})
    {
        const juce::ModifierKeys down (juce::ModifierKeys::leftButtonModifier);
        eventTimeMs += 1000;

        send (type, component, {}, local);
        send (type, component, down, local);
        send (type, component, {}, local);
    }

    static velmora::Lirado::Appearance::IconButton::Options makePlayOptions()
    {
        velmora::Lirado::Appearance::IconButton::Options options;
        options.name = "Play";
        options.normalSvg = velmora::Lirado::Appearance::ThemeIcons.PlayOff;
        return options;
    }

    shared_controls_test::ControlsContext& context;
    juce::int64 eventTimeMs = juce::Time::currentTimeMillis();
    juce::Component topBar, overview, chordLane, playBar, rightBar, balanceArea, hiddenControl;
    TooltipComponent tooltipClient;
    velmora::ColoredBox background { 0x3000000 };
    velmora::Lirado::Appearance::IconButton playButton { makePlayOptions() };
    juce::Slider fader;
    std::unique_ptr<velmora::Lirado::Features::HelpOverlays::HelpButton> helpButton;
};

/** The controls context with the help command and the help window. */
struct HelpFixture : ::testing::Test
{
    HelpFixture()
    {
        auto command = std::make_unique<HelpCommand> (context.model);
        helpCommand = command.get();
        context.target.addCommand (std::move (command));
        juce::ApplicationCommandInfo info (velmora::Lirado::CommandUtils::showHelpOverlay);
        helpCommand->getCommandInfo (info);
        context.commandManager.registerCommand (info);
        context.commandManager.commandStatusChanged();
        window = std::make_unique<HelpWindow> (context);
    }

    ~HelpFixture() override
    {
        window.reset();
    }

    velmora::Lirado::Model::ViewState& viewState() { return context.model.getFile().viewState; }

    shared_controls_test::ControlsContext context;
    HelpCommand* helpCommand = nullptr;
    std::unique_ptr<HelpWindow> window;
};
} // namespace help_overlays_test
