#include "CommandLine.h"

#include <ostream>

namespace velmora::Sondex
{

CommandLine CommandLine::parse (const juce::ArgumentList& arguments, std::ostream& errors)
{
    CommandLine commandLine;
    commandLine.formatName = arguments.getValueForOption ("--formatName");
    commandLine.pluginFileOrIdentifier = arguments.getValueForOption ("--pluginFileOrIdentifier");

    // getChildFile keeps an absolute path as it is and resolves a relative one against the working folder,
    // where juce::File alone would reject it.
    if (auto resultPath = arguments.getValueForOption ("--resultXmlFile"); resultPath.isNotEmpty())
        commandLine.resultXmlFile = juce::File::getCurrentWorkingDirectory().getChildFile (resultPath);

    if (const auto limit = arguments.getValueForOption ("--timeLimitMs").trim(); limit.containsOnly ("0123456789") && limit.length() <= 9)
        commandLine.timeLimitMs = limit.getIntValue();

    commandLine.valid = true;

    if (commandLine.formatName.isEmpty())
    {
        errors << "No --formatName given" << std::endl;
        commandLine.valid = false;
    }

    if (commandLine.pluginFileOrIdentifier.isEmpty())
    {
        errors << "No --pluginFileOrIdentifier given" << std::endl;
        commandLine.valid = false;
    }

    return commandLine;
}

juce::ArgumentList CommandLine::makeArgumentList (int argc, const char* const* argv)
{
    // juce::ArgumentList (argc, argv) reads the arguments as ASCII and would mangle UTF-8 paths.
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return { argc > 0 ? juce::String::fromUTF8 (argv[0]) : juce::String(), arguments };
}

} // namespace velmora::Sondex
