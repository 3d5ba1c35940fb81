// A helper program of the package crash test: opens the library of the settings' folder and imports or
// exports one package in a loop until it is killed. It reports on stdout "ready" once the library is
// open, "begin N" before and "end N" after each operation, so that the test knows whether an operation
// was under way when it killed the program.
//
//   PackageCrashHelper import <library folder> <package>   files the package, alternately as a new item
//                                                           and over the existing item with its checksum
//   PackageCrashHelper export <library folder> <package>   exports the library's item <id> with its audio
//                                   <id>                    over the package again and again
#include "ControllerTestSupport.h"

#include "controllers/LibraryController.h"

#include <cstdio>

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

int run (const juce::String& mode, const juce::File& libraryFolder, const juce::File& package, const juce::String& id)
{
    controllers_test::FakeHost host;
    host.model.getSettings().libraryDirectory = libraryFolder;
    host.model.getSettings().exportOriginalAudioFile = true;
    auto* library = new LibraryController (host);
    host.controllers.add (library);

    bool opened = false;
    library->openLibrary ([&opened] (bool ok) { opened = ok; });
    if (! opened)
        return 2;

    report ("ready");

    for (int number = 0;; ++number)
    {
        report ("begin", number);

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
    if (argc < 4 || (juce::String (argv[1]) == "export" && argc < 5))
        return 1;

    juce::ScopedJuceInitialiser_GUI juce;
    return run (argv[1], juce::File (argv[2]), juce::File (argv[3]), argc > 4 ? juce::String (argv[4]) : juce::String());
}
