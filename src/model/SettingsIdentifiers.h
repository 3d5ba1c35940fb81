/*
 * Builds one shared juce::Identifier constant per stored name, so that code reading and code
 * writing the settings tree use the same key instead of repeating string literals. A short-lived
 * macro makes each constant from a single token, and is undefined at the end so that it does not
 * reach the including files. The namespace keeps names such as `language` apart from the equally
 * named members of Settings; inside that class the bare name means the member, so the key needs
 * its SettingsIDs prefix.
 */
#pragma once

#include <juce_core/juce_core.h>

/** Names of the settings node, its properties and the stamps of the settings file. Each C++ name
    equals the text stored in the settings file, so renaming one changes the file format. */
namespace velmora::Lirado::Model::SettingsIDs
{
// `#name` turns the argument into text: (language) becomes `inline const juce::Identifier language
// { "language" };`. The semicolon is part of the macro, so the uses below carry none. `inline`
// lets many source files include the definitions and still share one object for each name.
#define LIRADO_SETTINGS_DECLARE_ID(name) inline const juce::Identifier name { #name };

// The type of the node itself; `app` and `appVersion` after it are the file's stamps, not
// preferences. Declaring a name twice here fails to compile.
LIRADO_SETTINGS_DECLARE_ID (SETTINGS)
LIRADO_SETTINGS_DECLARE_ID (app)
LIRADO_SETTINGS_DECLARE_ID (appVersion)
LIRADO_SETTINGS_DECLARE_ID (language)
LIRADO_SETTINGS_DECLARE_ID (showWelcomeScreenOnStartup)
LIRADO_SETTINGS_DECLARE_ID (showWhatsNewScreenOnStartup)
LIRADO_SETTINGS_DECLARE_ID (followPlayCursorOnStepSizeChange)
LIRADO_SETTINGS_DECLARE_ID (restartPlaybackOnLoopStartChange)
LIRADO_SETTINGS_DECLARE_ID (restoreAllParametersWhenLoadingBookmark)
LIRADO_SETTINGS_DECLARE_ID (updateAllParametersOfSelectedBookmark)
LIRADO_SETTINGS_DECLARE_ID (autoPrelistenWhileChordEditing)
LIRADO_SETTINGS_DECLARE_ID (continuePlaybackFromLastStopPosition)
LIRADO_SETTINGS_DECLARE_ID (chordBarMode)
LIRADO_SETTINGS_DECLARE_ID (colourTheme)
LIRADO_SETTINGS_DECLARE_ID (newColourTheme)
LIRADO_SETTINGS_DECLARE_ID (tuningFrequency)
LIRADO_SETTINGS_DECLARE_ID (noteLevelWhenScrubbing)
LIRADO_SETTINGS_DECLARE_ID (libraryDirectory)
LIRADO_SETTINGS_DECLARE_ID (libraryDirectory_beta)
LIRADO_SETTINGS_DECLARE_ID (storeOriginalAudioFileInLibrary)
LIRADO_SETTINGS_DECLARE_ID (exportOriginalAudioFile)
LIRADO_SETTINGS_DECLARE_ID (defaultMidiApp)
LIRADO_SETTINGS_DECLARE_ID (chordProApp)
LIRADO_SETTINGS_DECLARE_ID (audioDeviceManagerState)
LIRADO_SETTINGS_DECLARE_ID (useSystemAudioDevices)
LIRADO_SETTINGS_DECLARE_ID (keyPressMapping)
LIRADO_SETTINGS_DECLARE_ID (lastOpenDirectory)
LIRADO_SETTINGS_DECLARE_ID (lastExportDirectory)
LIRADO_SETTINGS_DECLARE_ID (lastLeadsheetExportSettings)
LIRADO_SETTINGS_DECLARE_ID (lastOpenedProjectLibraryId)
LIRADO_SETTINGS_DECLARE_ID (lastShownLatestVersion)
LIRADO_SETTINGS_DECLARE_ID (dynamicContentEndpoint)
LIRADO_SETTINGS_DECLARE_ID (lastMainWindowBounds)
LIRADO_SETTINGS_DECLARE_ID (pluginWindowIsAlwaysOnTop)
LIRADO_SETTINGS_DECLARE_ID (isPluginWindowCollapsed)
LIRADO_SETTINGS_DECLARE_ID (defaultPluginDescription)
LIRADO_SETTINGS_DECLARE_ID (pluginSearchPath)
LIRADO_SETTINGS_DECLARE_ID (knownPluginList)
LIRADO_SETTINGS_DECLARE_ID (searchForAmplitubeOnStartup)

#undef LIRADO_SETTINGS_DECLARE_ID
} // namespace velmora::Lirado::Model::SettingsIDs
