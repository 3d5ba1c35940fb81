#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora::Sondex
{

/** Returns the first format of `formatManager` whose name equals `formatName` exactly (case-sensitive),
    or nullptr when none has that name. [message thread] */
juce::AudioPluginFormat* findFormatNamed (juce::AudioPluginFormatManager& formatManager,
                                          const juce::String& formatName);

/** Asks `format` for every plug-in type in `pluginFileOrIdentifier` and returns the XML text of the list
    found: JUCE's known-plug-ins XML ("KNOWNPLUGINS" with one "PLUGIN" per type) in JUCE's default text
    format, XML declaration and "\r\n" line ends included. A file without plug-ins gives an empty list.
    Loads the plug-in into this process: a plug-in that crashes or hangs takes the caller with it.
    [message thread] Allocates. */
juce::String scanToXmlText (juce::AudioPluginFormat& format, const juce::String& pluginFileOrIdentifier,
                           int* numTypesFound = nullptr);

/** What a path given to Sondex is before anything is loaded. */
enum class PathKind
{
    identifier, ///< not an absolute path: handed to the format as it is
    missing,    ///< an absolute path where nothing is
    loadable,   ///< a regular file or a folder (a bundle)
    special     ///< anything else (a FIFO, a device, a socket): opening it may block or mean harm
};

/** Looks at `pluginFileOrIdentifier` without opening it. [any thread] */
PathKind classifyPath (const juce::String& pluginFileOrIdentifier);

/** True when `pluginFileOrIdentifier` is a shared library, or a folder holding one within three
    levels, that the system's loader accepts. Loads it into this process (call it only after the
    format has loaded it, or for files known to be libraries). [message thread] */
bool holdsLoadableLibrary (const juce::String& pluginFileOrIdentifier);

/** The XML text of an empty list, as `scanToXmlText` gives for a file without plug-ins. [any thread] */
juce::String makeEmptyListXmlText();

/** Replaces the content of `resultFile` with `xmlText` as 8-bit text without byte-order mark and with
    "\r\n" line ends. The text goes to a hidden sibling first, which is checked and then renamed over the
    target, so a reader finds either no file or the whole list.
    A write the system takes only partly is written on; one it takes nothing more of fails.
    @returns true when the complete text is in place; otherwise `failure`, when given, receives the
    system's reason where there is one. [any thread] Allocates. */
bool writeResultFile (const juce::File& resultFile, const juce::String& xmlText, juce::String* failure = nullptr);

} // namespace velmora::Sondex
