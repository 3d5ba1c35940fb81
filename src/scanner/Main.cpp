#include "CommandLine.h"
#include "PluginScan.h"
#include "StandardOutputSilencer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace
{

/** Exit codes that Sondex reports to whoever started it. */
enum ExitCode
{
    scanned = 0,
    badCommandLine = 1,
    resultNotWritten = 2,
    notFound = 3,
    notLoadable = 4,
    noPluginInside = 5,
    timeLimitPassed = 6
};

/** Ends the process with `timeLimitPassed` once `limitMs` have passed, whatever the plug-in does
    meanwhile (sleeps in its constructor, waits on a FIFO). */
void startTimeLimit (int limitMs)
{
    if (limitMs <= 0)
        return;

    std::thread ([limitMs]
                 {
                     std::this_thread::sleep_for (std::chrono::milliseconds (limitMs));
                     static const char message[] = "Time limit passed\n";
                     [[maybe_unused]] const auto written = ::write (STDERR_FILENO, message, sizeof (message) - 1);
                     std::_Exit (timeLimitPassed);
                 })
        .detach();
}

int runSondex (velmora::Sondex::StandardOutputSilencer& output, int argc, const char* const* argv)
{
    using namespace velmora::Sondex;

    // Plug-in formats need the message manager and GUI support for the whole run.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto commandLine = CommandLine::parse (CommandLine::makeArgumentList (argc, argv), std::cerr);

    if (! commandLine.valid)
        return badCommandLine;

    startTimeLimit (commandLine.timeLimitMs);

    juce::AudioPluginFormatManager formatManager;
    formatManager.addDefaultFormats();

    auto* format = findFormatNamed (formatManager, commandLine.formatName);

    if (format == nullptr)
    {
        std::cerr << "Unsupported format '" << commandLine.formatName << "'" << std::endl;
        return badCommandLine;
    }

    // Nothing is loaded from a path where nothing is, or from one that is no file or folder: opening
    // a FIFO named like a plug-in would wait for a writer for ever. Every answer without plug-ins
    // still writes the empty list (what callers have always read); the exit code says why.
    juce::String xmlText;
    auto exitCode = scanned;

    switch (classifyPath (commandLine.pluginFileOrIdentifier))
    {
        case PathKind::missing:
            std::cerr << "Not found: '" << commandLine.pluginFileOrIdentifier << "'" << std::endl;
            exitCode = notFound;
            break;

        case PathKind::special:
            std::cerr << "Not a file or folder: '" << commandLine.pluginFileOrIdentifier << "'" << std::endl;
            exitCode = notLoadable;
            break;

        case PathKind::identifier:
        case PathKind::loadable:
            break;
    }

    if (exitCode != scanned)
    {
        xmlText = makeEmptyListXmlText();
    }
    else
    {
        int numTypes = 0;
        xmlText = scanToXmlText (*format, commandLine.pluginFileOrIdentifier, &numTypes);

        if (numTypes == 0 && classifyPath (commandLine.pluginFileOrIdentifier) == PathKind::loadable)
        {
            const auto loadable = holdsLoadableLibrary (commandLine.pluginFileOrIdentifier);
            std::cerr << (loadable ? "No plug-in inside: '" : "Not loadable: '") << commandLine.pluginFileOrIdentifier << "'" << std::endl;
            exitCode = loadable ? noPluginInside : notLoadable;
        }
    }

    if (commandLine.resultXmlFile == juce::File())
    {
        const auto* utf8 = xmlText.toRawUTF8();
        return output.writeToStandardOutput (utf8, std::strlen (utf8)) ? exitCode : resultNotWritten;
    }

    if (juce::String failure; ! writeResultFile (commandLine.resultXmlFile, xmlText, &failure))
    {
        std::cerr << "Could not write '" << commandLine.resultXmlFile.getFullPathName() << "'"
                  << (failure.isNotEmpty() ? ": " + failure : juce::String()) << std::endl;
        return resultNotWritten;
    }

    return exitCode;
}

} // namespace

/** Sondex examines one plug-in file or identifier in one plug-in format and writes the plug-ins found as
    XML, into the file named by --resultXmlFile or to standard output. Lirado runs it as a child process so
    that a plug-in that crashes or hangs while loading takes down only this process.

    With --timeLimitMs=N the run ends itself after N ms, whatever the plug-in does.

    Exit code: 0 after a scan that found plug-ins (or of an identifier) whose XML was written; 1 when
    --formatName or --pluginFileOrIdentifier is missing or the format is not supported; 2 when the
    XML could not be written; 3 when the path does not exist; 4 when it is no file or folder, or holds
    nothing the system's loader accepts; 5 when it loads but holds no plug-in (3, 4 and 5 write the
    empty list); 6 when the time limit passed (nothing written). */
int main (int argc, char* argv[])
{
    // Outlives JUCE's shutdown, so that plug-ins unloading at the very end still print into the void.
    velmora::Sondex::StandardOutputSilencer output;
    return runSondex (output, argc, argv);
}
