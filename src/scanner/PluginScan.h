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
juce::String scanToXmlText (juce::AudioPluginFormat& format, const juce::String& pluginFileOrIdentifier);

/** Replaces the content of `resultFile` with `xmlText` as 8-bit text without byte-order mark and with
    "\r\n" line ends. The text goes to a hidden sibling first, which is checked and then renamed over the
    target, so a reader finds either no file or the whole list.
    @returns true when the complete text is in place. [any thread] Allocates. */
bool writeResultFile (const juce::File& resultFile, const juce::String& xmlText);

} // namespace velmora::Sondex
