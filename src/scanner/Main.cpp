#include "CommandLine.h"
#include "PluginScan.h"
#include "StandardOutputSilencer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <iostream>

namespace
{

/** Exit codes that Sondex reports to whoever started it. */
enum ExitCode
{
    scanned = 0,
    badCommandLine = 1,
    resultNotWritten = 2
};

int runSondex (velmora::Sondex::StandardOutputSilencer& output, int argc, const char* const* argv)
{
    using namespace velmora::Sondex;

    // Plug-in formats need the message manager and GUI support for the whole run.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto commandLine = CommandLine::parse (CommandLine::makeArgumentList (argc, argv), std::cerr);

    if (! commandLine.valid)
        return badCommandLine;

    juce::AudioPluginFormatManager formatManager;
    formatManager.addDefaultFormats();

    auto* format = findFormatNamed (formatManager, commandLine.formatName);

    if (format == nullptr)
    {
        std::cerr << "Unsupported format '" << commandLine.formatName << "'" << std::endl;
        return badCommandLine;
    }

    const auto xmlText = scanToXmlText (*format, commandLine.pluginFileOrIdentifier);

    if (commandLine.resultXmlFile == juce::File())
    {
        const auto* utf8 = xmlText.toRawUTF8();
        return output.writeToStandardOutput (utf8, std::strlen (utf8)) ? scanned : resultNotWritten;
    }

    if (! writeResultFile (commandLine.resultXmlFile, xmlText))
    {
        std::cerr << "Could not write '" << commandLine.resultXmlFile.getFullPathName() << "'" << std::endl;
        return resultNotWritten;
    }

    return scanned;
}

} // namespace

/** Sondex examines one plug-in file or identifier in one plug-in format and writes the plug-ins found as
    XML, into the file named by --resultXmlFile or to standard output. Lirado runs it as a child process so
    that a plug-in that crashes or hangs while loading takes down only this process.

    Exit code: 0 after a scan whose XML was written, 1 when --formatName or --pluginFileOrIdentifier is
    missing or the format is not supported, 2 when the XML could not be written. */
int main (int argc, char* argv[])
{
    // Outlives JUCE's shutdown, so that plug-ins unloading at the very end still print into the void.
    velmora::Sondex::StandardOutputSilencer output;
    return runSondex (output, argc, argv);
}
