#pragma once

#include "overlays/preferences/AudioSettings.h"
#include "overlays/preferences/GroupHeader.h"
#include "overlays/preferences/GeneralPages.h"
#include "overlays/preferences/KeyboardSettings.h"
#include "overlays/preferences/PluginSettings.h"
#include "overlays/preferences/PreferencesServices.h"
#include "overlays/preferences/SettingRows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace velmora::Lirado
{
class ControllerHost;

namespace Features::Preferences
{
/** The column of the six groups of the preferences, each a header over its page. Its height is the
    sum of 46 per group (a 16 gap and the 30 header) and the content heights of the expanded pages.
    [message thread] */
class Content : public juce::Component
{
public:
    Content (ControllerHost& application, const Services& services);
    ~Content() override;

    /** Shows the pages of expanded groups, hides the others, sets the height and lays out again. */
    void updateLayout();

    void resized() override;

    /** The header of the group at `index` (0 general … 5 keyboard). */
    GroupHeader& getHeader (int index) { return *groups[(size_t) index].first; }
    /** The page of the group at `index`. */
    GroupContent& getPage (int index) { return *groups[(size_t) index].second; }

    GeneralSettings& getGeneralSettings() noexcept { return generalSettings; }
    DefaultAppsSettings& getDefaultAppsSettings() noexcept { return defaultAppsSettings; }
    ProjectLibrarySettings& getProjectLibrarySettings() noexcept { return projectLibrarySettings; }
    KeyboardSettings& getKeyboardSettings() noexcept { return keyboardSettings; }
    PluginSettings& getPluginSettings() noexcept { return pluginSettings; }
    AudioSettings& getAudioSettings() noexcept { return audioSettings; }

    /** The group numbers. */
    enum Group
    {
        generalGroup = 0,
        pluginGroup,
        defaultAppsGroup,
        projectLibraryGroup,
        audioGroup,
        keyboardGroup,
        numGroups
    };

    const int headerHeight = 30;
    const int groupGap = 16;

private:
    std::vector<std::pair<GroupHeader*, GroupContent*>> groups;
    GroupHeader generalHeader, pluginHeader, defaultAppsHeader, projectLibraryHeader, audioHeader, keyboardHeader;
    GeneralSettings generalSettings;
    PluginSettings pluginSettings;
    DefaultAppsSettings defaultAppsSettings;
    ProjectLibrarySettings projectLibrarySettings;
    AudioSettings audioSettings;
    KeyboardSettings keyboardSettings;
};

/** The preferences as a main-window content: the groups in a vertically scrolling viewport. Escape
    (without Shift, Ctrl or Alt) returns to the content shown before. [message thread] */
class MainWindowContent : public juce::Component
{
public:
    /** An empty content that wants the keyboard focus; `initialise` builds the view. */
    MainWindowContent();
    ~MainWindowContent() override;

    /** Builds the view (content, pages and viewport) for `application`, replacing any earlier one.
        `services` carries what the view asks of the rest of the program. Allocates. */
    void initialise (ControllerHost& application, Services services);

    /** Collapses every group but the plug-in group, expands that one and scrolls its header to the
        top of the viewport. Does nothing before `initialise`. */
    void showPluginSettings();

    /** Expands the audio group and scrolls its header to the top of the viewport, the other groups as
        they are. Does nothing before `initialise`. */
    void showAudioSettings();

    /** The groups, or null before `initialise`. */
    Content* getContent() const;
    /** The viewport, or null before `initialise`. */
    juce::Viewport* getViewport() const;

    void parentHierarchyChanged() override;
    void resized() override;

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace Features::Preferences
} // namespace velmora::Lirado
