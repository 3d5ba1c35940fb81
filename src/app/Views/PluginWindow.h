#pragma once

#include "appearance/ComboBoxLookAndFeel.h"
#include "appearance/IconButton.h"
#include "appearance/TextButtons.h"
#include "app/WindowStacking.h"
#include "controllers/PluginWindowController.h"
#include "engine/Engine.h"
#include "features/libraryview/SeparatorLine.h"
#include "features/mainview/Fader.h"
#include "kit/ColoredBox.h"
#include "plugins/PluginController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::Lirado
{
class Application;
} // namespace velmora::Lirado

namespace velmora::Lirado::Views
{
/** The plug-in window's toolbar: the live input's switch and level, the plug-in's switch, its presets
    (previous, list, next, save, delete) and the setup and collapse switches. Every switch and the fader
    are bound to model properties; the preset controls call the plug-in controller. The plug-in controls
    are enabled only while the engine has a plug-in. [message thread] */
class Toolbar : public velmora::ColoredBox,
                public PluginController::Listener,
                public Engine::Listener,
                private juce::Label::Listener
{
public:
    /** The preset list's look-and-feel: the application's combo-box look, except that the popup menu
        opens as a window of its own on the desktop rather than inside the top-level window. */
    class AppearOnDesktopLookAndFeel : public Appearance::ComboBoxLookAndFeel
    {
    public:
        using Appearance::ComboBoxLookAndFeel::ComboBoxLookAndFeel;

        juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;
    };

    /** Builds the controls, binds them and registers with the plug-in controller and the engine. The
        application must be initialised. */
    explicit Toolbar (Application& application);
    /** Unregisters and detaches the look-and-feel. */
    ~Toolbar() override;

    void resized() override;

    void currentPresetChanged() override;
    void presetsChanged() override;
    void pluginLoaded() override;
    void pluginUnloaded() override;

    /** Fills the preset list from the plug-in controller and selects the current preset. */
    void rebuildPresetList();
    /** Selects the preset `delta` (-1 or +1) places from the current one in the factory presets followed
        by the user presets, wrapping round; the first one when none is current; nothing when there are
        none. */
    void stepPreset (int delta);

    juce::Button& getInputButton() noexcept { return inputButton; }
    juce::Button& getFxButton() noexcept { return fxButton; }
    juce::Slider& getFader() noexcept { return fader; }
    juce::Button& getPreviousButton() noexcept { return previousButton; }
    juce::ComboBox& getPresetList() noexcept { return presetList; }
    juce::Button& getNextButton() noexcept { return nextButton; }
    juce::Button& getSaveButton() noexcept { return saveButton; }
    juce::Button& getDeleteButton() noexcept { return deleteButton; }
    juce::Button& getSetupButton() noexcept { return setupButton; }
    juce::Button& getCollapseButton() noexcept { return collapseButton; }
    juce::Label& getPresetLabel() noexcept { return presetLabel; }

private:
    void setPluginControlsEnabled (bool enabled);
    /** True when the selected preset is one of the user's, which DELETE can remove. */
    bool isUserPresetSelected();
    void styleTextBox (juce::Label* label);
    PluginController* getPluginController();

    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor& editor) override;
    void editorHidden (juce::Label*, juce::TextEditor& editor) override;

    Application& application;
    SeparatorLine separators[3];
    Appearance::InwardShadowTextButton inputButton, fxButton;
    Appearance::IconButton previousButton, nextButton, collapseButton, setupButton;
    Appearance::InwardShadowTextButton saveButton, deleteButton;
    juce::Label presetLabel { "PresetLabel", "Preset" };
    Features::MainView::Fader fader;
    juce::ComboBox presetList { "presetList" };
    std::unique_ptr<AppearOnDesktopLookAndFeel> presetListLookAndFeel;
    juce::String textWhenEditorShown;

    JUCE_DECLARE_NON_COPYABLE (Toolbar)
};

/** What the plug-in window shows: the header (pin switch, title, close button), the toolbar and, below,
    the content component (the plug-in's editor or the setup page), which it never owns. Its size follows
    the content: as wide as the content but at least 800, as tall as header, toolbar and content (the
    content left out while collapsed). [message thread] */
class WindowContent : public velmora::ColoredBox
{
public:
    static constexpr int headerHeight = 32;
    static constexpr int toolbarHeight = 42;
    static constexpr int minimumWidth = 800;

    explicit WindowContent (Application& application);
    ~WindowContent() override;

    /** Shows `component` (not owned, may be null) below the toolbar, replacing the previous one; a
        component without a size gets 800 x 400 first. */
    void setContent (juce::Component* component);
    /** Hides the content while `shouldBeCollapsed`. */
    void setCollapsed (bool shouldBeCollapsed);
    bool isCollapsed() const noexcept { return collapsed; }
    /** The content component, or null. */
    juce::Component* getContent() const noexcept { return content.getComponent(); }

    Toolbar& getToolbar() noexcept { return *toolbar; }
    juce::Button& getPinButton() noexcept { return pinButton; }
    juce::Button& getCloseButton() noexcept { return closeButton; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

private:
    void updateSize();

    juce::Label titleLabel { "windowTitle", {} };
    Appearance::IconButton pinButton, closeButton;
    juce::Component::SafePointer<juce::Component> content;
    std::unique_ptr<Toolbar> toolbar;
    juce::Point<int> windowPositionAtDragStart;
    bool updatingSize = false;
    bool collapsed = false;

    JUCE_DECLARE_NON_COPYABLE (WindowContent)
};

/** Keeps the plug-in window in front of the main window while the settings' `pluginWindowIsAlwaysOnTop`
    is on and the two overlap: checked every 50 ms and whenever the main window takes the focus. The main
    window is restacked only when it lies in front, and the plug-in window is never made the active
    window: the keyboard stays with the window the user clicked. [message thread] */
class ZOrderMaintainer : public juce::Timer,
                         public juce::FocusChangeListener
{
public:
    ZOrderMaintainer (Application& application, juce::Component& pluginWindow);
    ~ZOrderMaintainer() override;

    void timerCallback() override;
    void globalFocusChanged (juce::Component* focusedComponent) override;

    /** How often the main window was put behind the plug-in window (only when it lay in front). */
    int getNumReorders() const noexcept { return reorders; }

private:
    Application& application;
    WindowStacking stacking;
    int reorders = 0;
    juce::Component::SafePointer<juce::Component> window;
};

/** The separate desktop window (no title bar of the system) in which the user works with the live-input
    plug-in. It takes the size of its window content. Its keys run the application's commands by the
    main window's rule (`KeyCommandGate`): nothing acts on a song that the main window does not show.
    A button clicked in it keeps no hold on the keyboard (Return clicks no button of the window).
    The plug-in window controller creates one each time the window opens and deletes it when it
    closes. [message thread] */
class PluginWindow : public juce::ResizableWindow,
                     public PluginWindowController::Window
{
public:
    /** On the desktop, not yet visible. The application must be initialised. */
    explicit PluginWindow (Application& application);
    ~PluginWindow() override;

    void setContent (juce::Component* content) override;
    void setCollapsed (bool shouldBeCollapsed) override;
    juce::Component& getComponent() override { return *this; }

    /** No frame: the window is exactly its content. */
    juce::BorderSize<int> getBorderThickness() override { return {}; }

    WindowContent& getWindowContent() noexcept;
    ZOrderMaintainer& getZOrderMaintainer() noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (PluginWindow)
};
} // namespace velmora::Lirado::Views
