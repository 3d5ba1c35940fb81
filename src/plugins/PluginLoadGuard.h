#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::Lirado
{
/** Keeps a live-input plug-in that took the program down from being loaded again at every start.

    Before a plug-in is created its identifier goes into the guard file; once it has loaded and run for a
    while the file is removed. A guard file found at start names the plug-in that was being loaded or run
    when the program ended: that plug-in is not loaded automatically again until the user chooses it.
    [message thread] */
class PluginLoadGuard
{
public:
    /** Reads a guard file left by an earlier run. */
    explicit PluginLoadGuard (juce::File guardFile);

    /** The identifier named by the guard file found at start; empty when there was none. */
    const juce::String& getBlockedIdentifier() const noexcept { return blockedIdentifier; }

    /** Whether `description` is the plug-in that the guard found at start names. */
    bool isBlocked (const juce::PluginDescription& description) const;

    /** Writes `description`'s identifier into the guard file, synced to the disk, before it is created. */
    void arm (const juce::PluginDescription& description);

    /** The armed plug-in runs: it is no longer blocked, and the guard file is removed (or, while another
        plug-in stays blocked, names that one again). */
    void disarm();

    /** The file. */
    const juce::File& getFile() const noexcept { return file; }

    /** The default guard file: "LiveInputPlugin.guard" in the application data folder. */
    static juce::File getDefaultFile();

private:
    juce::File file;
    juce::String blockedIdentifier;
    juce::String armedIdentifier;
};
} // namespace velmora::Lirado
