#pragma once

#include "appearance/IconButton.h"
#include "controllers/ControllerHost.h"
#include "features/mainview/Fader.h"
#include "features/mainview/MainViewServices.h"
#include "kit/ColoredBox.h"
#include "kit/Spinner.h"
#include "model/ModelPropertyListener.h"

#include <memory>

namespace velmora::Lirado::Features::MainView
{
/** The button of the right bar that opens the mixer menu: a click sets the view state's
    "isMixerMenuShowing"; whenever that becomes true (also from elsewhere) it shows the menu, 330 x 204,
    at the top right of the right bar, as a modal overlay of its window; the menu's hiding (backdrop
    click, Escape, its close button, the main window's hiding of all overlays) resets the property.
    [message thread] */
class MixerToggleButton : public Appearance::IconButtonWithHoverEffect, public velmora::ModelPropertyListener
{
public:
    /** `rightBar` is the bar the menu aligns with; `connections` must outlive the button. */
    MixerToggleButton (ControllerHost& application, const MainViewConnections& connections, juce::Component& rightBar);
    ~MixerToggleButton() override;

    /** The open menu's token (empty or expired while it is closed). */
    const velmora::OverlayPlacer::HideToken& getMenuToken() const noexcept { return menuToken; }

    void clicked() override;
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

private:
    void showMenu();

    ControllerHost& application;
    const MainViewConnections& connections;
    juce::Component& rightBar;
    velmora::OverlayPlacer::HideToken menuToken;
};

/** Buttons of the right bar without behaviour of their own. */
class PluginWindowButton : public Appearance::RightBarIconButton
{
public:
    using Appearance::RightBarIconButton::RightBarIconButton;
};

class EditButton : public Appearance::RightBarIconButton
{
public:
    using Appearance::RightBarIconButton::RightBarIconButton;
};

/** The step-size dial: section, four bars, bar, beat; turning it writes the view state's
    "zoomStepSize" (each change an undo step of its own) and a change of the property turns it.
    [message thread] */
class StepSizeSpinner : public velmora::Spinner, public velmora::ModelPropertyListener
{
public:
    explicit StepSizeSpinner (ControllerHost& application);
    ~StepSizeSpinner() override;

    void drawItem (juce::Graphics& g, juce::Rectangle<int> area, int index) override;
    void selectedIndexChanged (int newIndex) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

private:
    ControllerHost& application;
    bool isFollowingModel = false;
};

/** The button that applies the zoom step size to the loop's length (command 100044): shows the step
    size's short name while enabled, and the zoom-bounds preview while the pointer is over it.
    [message thread] */
class ApplyStepSizeButton : public juce::DrawableButton
{
public:
    explicit ApplyStepSizeButton (ControllerHost& application);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    juce::Rectangle<float> getImageBounds() const override;

private:
    ControllerHost& application;
};

/** The strip at the right edge of the main view: balance fader, mixer button, plug-in window
    button, waveform and piano-roll buttons, note-edit button, step-size dial and apply button.
    Help: the region "tooltipRightBar". [message thread] */
class RightBar : public juce::Component
{
public:
    /** Width of the bar in the main view. */
    static constexpr int barWidth = 51;

    /** A bar over `application`; `connections` must outlive it. Allocates. */
    RightBar (ControllerHost& application, const MainViewConnections& connections);
    ~RightBar() override;

    // Parts, for the main view and tests.
    Fader& getBalanceFader() noexcept;
    juce::Component& getBalanceArea() noexcept;
    MixerToggleButton& getMixerToggleButton() noexcept;
    juce::Button& getPluginWindowButton() noexcept;
    juce::Button& getWaveButton() noexcept;
    juce::Button& getPianoButton() noexcept;
    juce::Button& getEditButton() noexcept;
    StepSizeSpinner& getStepSizeSpinner() noexcept;
    ApplyStepSizeButton& getApplyStepSizeButton() noexcept;
    juce::Component& getShadowBox() noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (RightBar)
};
} // namespace velmora::Lirado::Features::MainView
