#pragma once

#include "app/Application.h"
#include "appearance/IconButton.h"
#include "features/libraryview/SeparatorLine.h"
#include "kit/ColoredBox.h"
#include "kit/OverlayPlacer.h"
#include "model/ModelPropertyListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::Lirado
{
/** The panel that slides in from the left below the top bar: current project, project history and
    open at the top, settings at the bottom. Each entry runs its application command and closes the
    menu; the menu also closes when "isMainMenuShowing" becomes false. [message thread] */
class MainMenu : public velmora::ColoredBox,
                 public velmora::OverlayPlacer::Overlay,
                 public Application::Listener,
                 private velmora::ModelPropertyListener,
                 private juce::Button::Listener
{
public:
    /** One entry: an icon and a label, dimmed to 70 % while hovered or disabled. */
    class Entry : public juce::Button
    {
    public:
        /** An entry with the SVG icon and the (translated) text. */
        Entry (const char* iconSvg, const juce::String& entryText);

        void paintButton (juce::Graphics&, bool, bool) override {}
        void resized() override;

        /** The label. */
        juce::Label& getLabel() noexcept { return label; }

    private:
        std::unique_ptr<juce::Drawable> icon;
        juce::Label label;
    };

    /** Builds the entries bound to their commands, the separators and the shadow; registers as
        application listener and listens to "isMainMenuShowing". */
    explicit MainMenu (Application& application);
    ~MainMenu() override;

    void resized() override;

    /** Stops listening and clears the entries' command bindings. */
    void applicationShuttingDown() override;

    /** The entries: current project, project history, open, settings. */
    Entry& getEntry (int index) noexcept { return *entries[(size_t) index]; }

private:
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void buttonClicked (juce::Button* button) override;
    void unregister();

    Application& app;
    std::array<std::unique_ptr<Entry>, 4> entries;
    SeparatorLine separators[2];
    juce::DropShadower shadower;
    bool registered = false;
};

/** The top bar's button that opens and closes the main menu; its toggle state follows
    `MainMenuIconEnablementValueSource`. [message thread] */
class MainMenuButton : public Appearance::IconButton
{
public:
    explicit MainMenuButton (Application& application);
};

/** The main-menu button's toggle value: true while the menu is showing or the preferences are
    shown. Writing true opens the menu; writing false closes it, or leaves the preferences for the
    main view. Change messages are asynchronous. [message thread] */
class MainMenuIconEnablementValueSource : public juce::Value::ValueSource,
                                          private velmora::ModelPropertyListener
{
public:
    explicit MainMenuIconEnablementValueSource (Application& application);

    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;

private:
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

    Application& app;
};
} // namespace velmora::Lirado
