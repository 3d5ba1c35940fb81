#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace velmora::Lirado
{
class Application;

/** Adds the start-up sequence to the application's thread pool as one job and returns at once.
    `firstStart` is true when no settings file existed; `settingsNotice`, when not empty, tells that
    the settings file was damaged and is shown before anything else. [message thread] */
void startStartupSequence (Application& application, bool firstStart, const juce::String& settingsNotice = {});

/** The start-up sequence: audio devices, what's new, the amplifier search, the song library, the main
    view, then the demo project, the command-line file or the last project, and the welcome overlay
    or the new-version check. Each step runs on the message thread and is awaited; a quit request
    stops it between steps. [worker thread; blocks] */
void runStartupSequence (Application& application, bool firstStart, const juce::String& settingsNotice = {});

/** Imports the demo projects into the library and opens the last one imported. `notInstalled`, when
    not empty, is why the demo project could not be written (installDemoProject's failure): it is
    told with the imports that failed. [worker thread, never the message thread; blocks] */
void loadDemoProject (Application& application, const juce::String& notInstalled = {});

/** The folder "Demo project" in the application data folder. [any thread] */
juce::File getDemoProjectFolder();

/** The first known plug-in whose identifier contains "amplitube", ignoring case. [message thread] */
std::optional<juce::PluginDescription> findLiveInputPlugin (Application& application);

/** Posts the opening of the first usable file or address of the program's parameters; false when
    there is none. [worker thread] */
bool openCommandLineFile (Application& application);
} // namespace velmora::Lirado
