#pragma once

#include "appearance/TextButtons.h"
#include "model/ModelPropertyListener.h"
#include "overlays/preferences/PreferencesServices.h"
#include "overlays/preferences/SearchPathSetting.h"
#include "overlays/preferences/SettingRows.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace velmora::Lirado
{
class ControllerHost;

namespace Features::Preferences
{
/** The plug-in page in one of two forms. As a preferences page: the plug-in search path with its
    Scan button, the default input plug-in of new projects and the switches for pinning the plug-in
    window and for the amplifier search at start-up (356 high). Inside the plug-in window: the
    current project's input plug-in, a button to the full page and a warning while the choice
    differs from the project's plug-in (180 high). Both list the known plug-ins after a "No plug-in"
    entry; a description with an empty name stands for no plug-in. [message thread] */
class PluginSettings : public GroupContent,
                       private velmora::ModelPropertyListener
{
public:
    /** `onSelectionChanged` runs after every change of the plug-in box; `chooser` picks the
        folders that Add appends to the search path (by default the application's folder dialog). */
    PluginSettings (ControllerHost& application, bool isPreferencesPage, std::function<void()> onSelectionChanged,
                    FileSetting::Chooser chooser = {});
    ~PluginSettings() override;

    int getContentHeight() override;
    void resized() override;

    /** Stores the chosen plug-in: as the default plug-in of new projects (the preferences page), or
        as the project's plug-in without its saved settings (inside the plug-in window; one undo
        step, after the current plug-in's settings were stored without one). */
    void applySelection();

    /** Fills the plug-in box again from the known list and selects the stored plug-in. */
    void updatePluginList();

    SearchPathSetting& getSearchPathRow() noexcept { return searchPath; }
    ComboBoxSetting<1>& getPluginRow() noexcept { return isPreferencesPage ? defaultPlugin : inputPlugin; }
    juce::ComboBox& getPluginBox() noexcept { return getPluginRow().getBox (0); }
    ToggleSetting& getWindowPinningRow() noexcept { return windowPinning; }
    ToggleSetting& getStartupSearchRow() noexcept { return startupSearch; }
    juce::Button& getSettingsButton() noexcept { return settingsButton; }
    juce::Label& getChangeWarning() noexcept { return changeWarning; }

    /** The plug-in of the box item chosen last, and the one stored when the box was filled. */
    const juce::PluginDescription& getSelectedDescription() const noexcept { return selectedDescription; }
    const juce::PluginDescription& getStoredDescription() const noexcept { return storedDescription; }

    /** The descriptions behind the box's items, the item with id i + 1 at index i. */
    const juce::Array<juce::PluginDescription>& getItemDescriptions() const noexcept { return itemDescriptions; }

private:
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    juce::PluginDescription getCurrentDescription();
    void pluginBoxChanged();

    ControllerHost& application;
    const bool isPreferencesPage;
    std::function<void()> onSelectionChanged;
    SearchPathSetting searchPath;
    ComboBoxSetting<1> defaultPlugin, inputPlugin;
    ToggleSetting windowPinning, startupSearch;
    Appearance::OverlayButton settingsButton;
    juce::Label changeWarning;
    juce::PluginDescription storedDescription, selectedDescription;
    juce::Array<juce::PluginDescription> itemDescriptions;

    JUCE_DECLARE_NON_COPYABLE (PluginSettings)
};
} // namespace Features::Preferences
} // namespace velmora::Lirado
