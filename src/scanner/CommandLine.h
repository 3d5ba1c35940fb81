#pragma once

#include <juce_core/juce_core.h>

#include <iosfwd>

namespace velmora::Sondex
{

/** What Sondex was asked to do: the three long options of its command line. */
struct CommandLine
{
    /** Name of the plug-in format to scan with ("VST", "VST3"); compared case-sensitively. */
    juce::String formatName;

    /** Plug-in file path or identifier, handed to the format unchanged. */
    juce::String pluginFileOrIdentifier;

    /** File that receives the XML; `juce::File()` when the XML goes to standard output. */
    juce::File resultXmlFile;

    /** How long the whole run may take, from --timeLimitMs; 0 (absent, empty or not a positive
        number) means no limit. */
    int timeLimitMs = 0;

    /** False when a required option was missing or empty. */
    bool valid = false;

    /** Reads the options from `arguments` (each written "--option=value"; an option without "=" counts
        as empty, other arguments are ignored). Writes one line to `errors` for every required option that
        is empty. A relative result path is taken relative to the current working directory.
        [any thread] Allocates. */
    static CommandLine parse (const juce::ArgumentList& arguments, std::ostream& errors);

    /** Builds the argument list from `main`'s arguments, decoding them as UTF-8 so that paths with
        non-ASCII characters survive. [any thread] Allocates. */
    static juce::ArgumentList makeArgumentList (int argc, const char* const* argv);
};

} // namespace velmora::Sondex
