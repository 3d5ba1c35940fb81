// A helper program of the package crash test: opens the library of the settings' folder and imports or
// exports one package in a loop until it is killed. It reports on stdout "ready" once the library is
// open, "begin N" before and "end N" after each operation, so that the test knows whether an operation
// was under way when it killed the program.
//
//   PackageCrashHelper import <library folder> <package>   files the package, alternately as a new item
//                                                           and over the existing item with its checksum
//   PackageCrashHelper export <library folder> <package>   exports the library's item <id> with its audio
//                                   <id>                    over the package again and again
//   PackageCrashHelper loop <library folder> <file>        exports an audio loop (a render of 4 MB) to <file>
//   PackageCrashHelper file <library folder> <file>        writes 4 MB to <file> as the MIDI and lead-sheet
//                                                           exports write theirs
//   PackageCrashHelper examine <library folder> <scanner program> <temporary folder>
//                                                           examines a plug-in file with the scanner program,
//                                                           its result folder in the temporary folder
//
// With LIRADO_STALL_WRITES_AT set, the first write into a file whose path holds that text reports "stalled"
// and waits there until the helper is killed: the test kills it within the write it chose.
#include "ControllerTestSupport.h"
#include "ExportTestSupport.h"

#include "controllers/ExportController.h"
#include "controllers/LibraryController.h"
#include "engine/PluginScanner.h"
#include "library/ExportFileWriter.h"
#include "model/CheckedFileOutputStream.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

/** Set once the first operation begins: what the library's opening writes never stalls. */
std::atomic<const char*> stallAt { nullptr };

extern "C" ssize_t write (int fd, const void* data, size_t count)
{
    if (const char* const text = stallAt.load(); text != nullptr && *text != 0 && count > 0)
    {
        char link[64];
        std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
        char path[PATH_MAX];
        const auto length = ::readlink (link, path, sizeof (path) - 1);

        if (length > 0 && std::string (path, (size_t) length).find (text) != std::string::npos)
        {
            std::printf ("stalled\n");
            std::fflush (stdout);

            for (;;)
                ::pause();
        }
    }

    return (ssize_t) ::syscall (SYS_write, fd, data, count);
}

namespace
{
using velmora::Lirado::LibraryController;
using velmora::Lirado::LibraryItem;

void report (const char* what, int number = -1)
{
    if (number < 0)
        std::printf ("%s\n", what);
    else
        std::printf ("%s %d\n", what, number);
    std::fflush (stdout);
}

bool writeFourMegabytes (juce::OutputStream& out)
{
    juce::HeapBlock<char> block (65536, true);

    for (int i = 0; i < 64; ++i)
        if (! out.write (block.get(), 65536))
            return false;

    return true;
}

int run (const juce::String& mode, const juce::File& libraryFolder, const juce::File& package, const juce::String& id)
{
    controllers_test::FakeHost host;
    host.model.getSettings().libraryDirectory = libraryFolder;
    host.model.getSettings().exportOriginalAudioFile = true;
    auto* library = new LibraryController (host);
    host.controllers.add (library);

    // The audio-loop export's render writes 4 MB into the file it is given.
    host.engine.onExportAudioLoop = [] (const juce::File& file, velmora::CancellationToken)
    {
        velmora::Lirado::Model::CheckedFileOutputStream out (file);
        return writeFourMegabytes (out) && out.finish() ? juce::Result::ok() : juce::Result::fail (out.getFailure());
    };
    auto* exports = new velmora::Lirado::ExportController (host, std::make_unique<controllers_test::FakeExportOutside>());
    host.controllers.add (exports);

    bool opened = false;
    library->openLibrary ([&opened] (bool ok) { opened = ok; });
    if (! opened)
        return 2;

    report ("ready");

    if (mode == "examine")
    {
        velmora::PluginScannerSettings settings;
        settings.scannerProgram = package;
        settings.temporaryFolder = juce::File (id);
        velmora::PluginScanner scanner (settings);
        juce::VST3PluginFormat format;
        juce::KnownPluginList list;
        report ("begin", 0);
        scanner.scanFiles (list, { { "/nowhere/Missing.vst3", &format } });

        for (;;)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    for (int number = 0;; ++number)
    {
        report ("begin", number);
        stallAt = std::getenv ("LIRADO_STALL_WRITES_AT");

        if (mode == "import")
        {
            bool delivered = false;
            const auto onImported = [&delivered] (LibraryItem item) { delivered = item.id.isNotEmpty(); };

            if (number % 2 == 0)
                library->importProjectWithId (package, juce::Uuid().toString().toLowerCase(), onImported);
            else
                library->importProject (package, [&onImported] (LibraryItem item, const juce::String&) { onImported (item); },
                                        LibraryController::replaceExisting);

            // The package is unpacked on the pool and filed from the message loop.
            while (library->isImporting())
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

            if (! delivered)
                return 3;
        }
        else if (mode == "loop")
        {
            bool finished = false;
            exports->exportAudioLoop (package, [&finished] (juce::Result) { finished = true; });

            while (! finished)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        else if (mode == "file")
        {
            const auto outcome = velmora::Lirado::ExportFileWriter::write (package, writeFourMegabytes);

            if (! outcome.wasWritten())
                return 4;
        }
        else
        {
            juce::WaitableEvent finished;
            std::atomic<bool> ok { false };
            library->exportProject (library->getItem (id), package, [&] (juce::Result result)
                                    {
                                        ok = result.wasOk();
                                        finished.signal();
                                    });
            if (! finished.wait (60000) || ! ok)
                return 4;
        }

        report ("end", number);
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4 || ((juce::String (argv[1]) == "export" || juce::String (argv[1]) == "examine") && argc < 5))
        return 1;

    juce::ScopedJuceInitialiser_GUI juce;
    return run (argv[1], juce::File (argv[2]), juce::File (argv[3]), argc > 4 ? juce::String (argv[4]) : juce::String());
}
