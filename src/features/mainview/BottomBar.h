#pragma once

#include "appearance/IconButton.h"
#include "controllers/ControllerHost.h"
#include "features/mainview/ButtonWithMenu.h"
#include "features/mainview/LabelAlignedToBaseline.h"
#include "features/mainview/MainViewServices.h"
#include "kit/ColoredBox.h"
#include "model/Grid.h"
#include "model/ModelProperty.h"
#include "model/ModelPropertyListener.h"

#include <memory>

namespace velmora::Lirado::Features::MainView
{
/** True while the engine state's "numPrerollBars" equals a count; setting true writes the count,
    false writes 0, each write that changes the value as an undo step of its own. Tells its values
    at once. [message thread] */
class CountInValueSource : public juce::Value::ValueSource, public velmora::ModelPropertyListener
{
public:
    CountInValueSource (velmora::ModelProperty<int>& numPrerollBars, int count);

    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

private:
    velmora::ModelProperty<int>& property;
    const int count;
};

/** True while a resolution property equals one enumerator; only setting true writes it (a radio
    group: switching the chosen one off keeps it on), as an undo step of its own when the value
    changes. Tells its values asynchronously. [message thread] */
class EnumValueSource : public juce::Value::ValueSource, public velmora::ModelPropertyListener
{
public:
    EnumValueSource (velmora::ModelProperty<Model::Grid::Point::Type>& property, Model::Grid::Point::Type enumerator);

    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

private:
    velmora::ModelProperty<Model::Grid::Point::Type>& property;
    const Model::Grid::Point::Type enumerator;
};

/** The play bar's octave button: "Oct" above the octave drawing, dim while off. [message thread] */
class OctaveUpButton : public juce::Button
{
public:
    OctaveUpButton();
    ~OctaveUpButton() override;

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;
    void enablementChanged() override;

private:
    std::unique_ptr<juce::Drawable> offDrawing, onDrawing;
};

/** The metronome button with its count-in and click-resolution menu. [message thread] */
class MetronomeButton : public ButtonWithMenu
{
public:
    /** The menu: repeat count-in, one-bar and two-bar count-in; clicks on 1/16, 1/8, 1/4. The count-in
        buttons are enabled only while playback starts at the loop start. */
    class MetronomeMenu : public ButtonWithMenu::Menu, public Engine::Listener
    {
    public:
        MetronomeMenu (ControllerHost& application, const MainViewConnections& connections);
        ~MetronomeMenu() override;

        void startPositionAtLoopStartChanged() override;
        void paint (juce::Graphics& g) override;
        void resized() override;

        /** In grid order: RepeatCountIn, OneBarCountIn, TwoBarCountIn, 1/16, 1/8, 1/4. */
        juce::OwnedArray<juce::Button> buttons;

    private:
        const MainViewConnections& connections;
    };

    MetronomeButton (ControllerHost& application, const MainViewConnections& connections);

    Appearance::IconButton& getMainButton() noexcept { return mainButton; }

    juce::Component& getMainComponent() override { return mainButton; }
    std::unique_ptr<Menu> createMenu() override;
    bool canOpenMenu() override;
    juce::Rectangle<int> getMenuSize() override { return { 147, 81 }; }
    int getMenuPlacement() override { return placeAbove; }
    void menuShown (velmora::OverlayPlacer::HideToken token) override;

    /** The open menu, or null. */
    MetronomeMenu* getOpenMenu() const;

private:
    ControllerHost& application;
    const MainViewConnections& connections;
    Appearance::IconButton mainButton;
    velmora::OverlayPlacer::HideToken token;
};

/** The play button, whose icons show the play mode (loop or play to the end), with the menu that
    chooses the mode. [message thread] */
class PlayButton : public ButtonWithMenu, public velmora::ModelPropertyListener
{
public:
    /** One toggle "Loop" bound to "isLooping"; choosing closes the menu. */
    class PlayModeMenu : public ButtonWithMenu::Menu, public velmora::OverlayPlacer::Overlay, public velmora::ModelPropertyListener
    {
    public:
        PlayModeMenu (ControllerHost& application);

        void resized() override;
        void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

        Appearance::IconButton loopButton;
    };

    PlayButton (ControllerHost& application, const MainViewConnections& connections);

    Appearance::IconButton& getMainButton() noexcept { return mainButton; }

    juce::Component& getMainComponent() override { return mainButton; }
    std::unique_ptr<Menu> createMenu() override;
    bool canOpenMenu() override;
    juce::Rectangle<int> getMenuSize() override { return { 64, 64 }; }
    int getMenuPlacement() override { return placeAbove; }
    void menuShown (velmora::OverlayPlacer::HideToken token) override;
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

    /** The open menu, or null. */
    PlayModeMenu* getOpenMenu() const;

private:
    void updateIcons();

    ControllerHost& application;
    const MainViewConnections& connections;
    Appearance::IconButton mainButton;
    velmora::OverlayPlacer::HideToken token;
};

/** The play bar under the main view: playback key with steps and reset; bookmark, metronome, play,
    focus and octave buttons; four speed presets and the playback tempo with steps. Its buttons run
    application commands through the command manager. Help: the region "tooltipBottomBar".
    [message thread] */
class BottomBar : public velmora::ColoredBox
{
public:
    /** Height of the bar in the main view. */
    static constexpr int barHeight = 64;

    /** A bar over `application`; `connections` must outlive it. Allocates. */
    BottomBar (ControllerHost& application, const MainViewConnections& connections);
    ~BottomBar() override;

    // Parts, for the main view and tests.
    juce::Component& getKeyEditor() noexcept;
    velmora::LabelAlignedToBaseline& getKeyLabel() noexcept;
    juce::Button& getKeyResetButton() noexcept;
    juce::Button& getBookmarkButton() noexcept;
    MetronomeButton& getMetronomeButton() noexcept;
    PlayButton& getPlayButton() noexcept;
    Appearance::IconButton& getFocusButton() noexcept;
    OctaveUpButton& getOctaveUpButton() noexcept;
    /** 0 "1/4", 1 "1/2", 2 "3/4", 3 "1". */
    juce::Button& getSpeedButton (int index) noexcept;
    juce::Component& getTempoEditor() noexcept;
    velmora::LabelAlignedToBaseline& getTempoLabel() noexcept;
    juce::Button& getTempoUpButton() noexcept;
    juce::Button& getTempoDownButton() noexcept;
    juce::Button& getKeyUpButton() noexcept;
    juce::Button& getKeyDownButton() noexcept;
    juce::Component& getTempoButtonsArea() noexcept;

    void resized() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (BottomBar)
};
} // namespace velmora::Lirado::Features::MainView
