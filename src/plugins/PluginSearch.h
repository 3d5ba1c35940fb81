#pragma once

#include "engine/PluginScanner.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::Lirado
{
/** The folders searched for plug-ins before those of the settings, VST2 folders first: the system's,
    the local installation's and the user's. [any thread] */
juce::FileSearchPath getDefaultPluginSearchPath();

/** The default folders followed by every folder of `fromSettings` not already among them. [any thread] */
juce::FileSearchPath makePluginSearchPath (const juce::FileSearchPath& fromSettings);

/** Removes every instrument from `list`; its failed files stay. [any thread] */
void removeInstrumentPlugins (juce::KnownPluginList& list);

/** The known list after a rescan: every type and failed file of `result`, plus the entries of `previous`
    whose file is among `scannedFiles` but was not examined (the scan was cancelled before it ended).
    Entries of files no longer found are dropped. [any thread] */
void replaceWithRescanResult (juce::KnownPluginList& previous, const juce::KnownPluginList& result,
                              const juce::StringArray& scannedFiles, const juce::StringArray& examinedFiles);

/** `name` as one legal file name: no path separators or other characters a file name cannot hold, not
    "." or "..", never empty ("_" instead). [any thread] */
juce::String makeLegalSingleFileName (const juce::String& name);
} // namespace velmora::Lirado
