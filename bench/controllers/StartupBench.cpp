// Lirado started five times with a temporary home: a first start, then warm starts whose last song is a
// 4-minute MP3 (twice) and a 60-minute FLAC (twice). Each start is timed from the spawn to its shown main
// window and, for the warm starts, to the last song ready (its library row saved again when it reaches
// its ready state). The songs enter the library in two preparing starts with the song on the command line,
// also timed. Needs a display (DISPLAY), sox, lame and jackd; prints the figures against the goals: the
// window within 0.6 s on a warm start and 1.0 s on a first start. Each start runs with LIRADO_LOG_STALLS
// set, and its log's line of the message thread's longest stall and p99 is printed beside it.
//
// With --hostile-plugins, every home gets plug-in folders that a careless search would not survive before
// its starts: links back up in ~/.vst and ~/.vst3 (two per level, four levels), and seven files named
// as the amplifier the start-up searches for: a FIFO, an empty library, a garbage library, a text file
// named as a VST3 bundle, and libraries whose loading sleeps for ten minutes, ends the process with
// status 0 and crashes. Every start then searches for the amplifier (the warm starts too); its answer is
// closed as a user would, and the first start is also timed to that answer. Goal: each start shows its
// window within 15 s.
//
//   startup_bench [--hostile-plugins] [work folder]
#include "ArgumentVector.h"
#include "ProgramTestEnvironment.h"
#include "UniqueTemporaryFolder.h"
#include "WindowOwner.h"

#include "model/AudioFormatReaderFactory.h"
#include "model/Model.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <cstdio>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using velmora::Lirado::Model::Settings;

double millisecondsSince (double start) { return juce::Time::getMillisecondCounterHiRes() - start; }

/** Runs a command; true when it exits with 0. */
bool runCommand (const juce::StringArray& command)
{
    juce::ChildProcess process;
    return process.start (command, 0) && process.waitForProcessToFinish (600000) && process.getExitCode() == 0;
}

/** The (id, lastOpened) of the library row with `checksum`, or empty strings. */
std::pair<juce::String, juce::String> readRow (const juce::String& checksum)
{
    const auto rows = lirado::test::ProgramTestEnvironment::readLibraryRows (checksum);
    return rows.empty() ? std::pair<juce::String, juce::String>() : rows.front();
}

/** The process's shown top-level window "Lirado 1.2.2", or 0. */
Window findWindow (Display* display, pid_t pid)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return 0;

    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        // The title is read whatever its text type (JUCE writes UTF-8).
        bool named = false;
        {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;

            if (XGetWindowProperty (display, children[i], XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format, &items, &after, &data) == Success
                && data != nullptr)
            {
                named = format == 8 && juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) items) == "Lirado 1.2.2";
                XFree (data);
            }
        }

        XWindowAttributes attributes {};
        if (! named || XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;

        if (lirado::test::isWindowOfProcess (display, children[i], pid))
            found = children[i];
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

struct Start
{
    double windowMs = -1.0, readyMs = -1.0;
    bool quitCleanly = false;
    /** The program's own log line of its message thread's stalls (LIRADO_LOG_STALLS), or empty. */
    juce::String stalls;
};

/** The figures of the program's stall line in `log` ("N ms, p99: M ms"); empty when it has none. */
juce::String findStallLine (const juce::File& log)
{
    for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
        if (line.startsWith ("message thread longest stall: "))
            return line.fromFirstOccurrenceOf ("stall: ", false, false);

    return {};
}

/** Starts Lirado with `arguments`, times the window and, when `isReady` is given, the moment it holds;
    then asks the window to close and waits for the end (SIGKILL after 30 s). A window not shown within 60 s
    counts as not seen. */
Start startLirado (Display* display, const juce::StringArray& arguments, const std::function<bool()>& isReady, int readyTimeoutMs)
{
    Start result;
    lirado::test::ArgumentVector argv (LIRADO_EXECUTABLE, arguments);

    // The program's log goes into a file, where its stall line is found after the quit.
    const auto log = juce::File::createTempFile ("startup_bench.log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    pid_t pid = -1;
    const auto spawned = posix_spawn (&pid, LIRADO_EXECUTABLE, &actions, nullptr, argv.get(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    if (! spawned)
        return result;

    const auto finish = [&result, log]
    {
        result.stalls = findStallLine (log);
        log.deleteFile();
        return result;
    };

    juce::WaitableEvent tick;
    while (millisecondsSince (start) < 60000)
    {
        if (findWindow (display, pid) != 0)
        {
            result.windowMs = millisecondsSince (start);
            break;
        }
        tick.wait (2);
    }

    if (isReady)
        while (millisecondsSince (start) < readyTimeoutMs)
        {
            if (isReady())
            {
                result.readyMs = millisecondsSince (start);
                break;
            }
            tick.wait (10);
        }

    // A close request, repeated: the window can be rebuilt while the program starts.
    int status = 0;
    for (int attempt = 0; attempt < 15; ++attempt)
    {
        if (const auto window = findWindow (display, pid))
        {
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent (display, window, False, NoEventMask, &event);
            XFlush (display);
        }

        for (int i = 0; i < 100; ++i)
        {
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                result.quitCleanly = WIFEXITED (status) && WEXITSTATUS (status) == 0;
                return finish();
            }
            tick.wait (20);
        }
    }

    ::kill (pid, SIGKILL);
    ::waitpid (pid, &status, 0);
    return finish();
}

/** Makes the plug-in folders of `home` hostile (see the top of this file); false when a part could not be made. */
bool plantHostilePlugins (const juce::File& home)
{
    bool made = true;
    const auto vst = home.getChildFile (".vst"), vst3 = home.getChildFile (".vst3");

    // Each level holds the next one and two links to its parent.
    for (const auto& root : { vst, vst3 })
    {
        auto level = root.getChildFile ("loop");
        for (int depth = 0; depth < 4; ++depth)
        {
            made = level.createDirectory().wasOk() && made;
            for (const auto* name : { "up", "up-again" })
                made = (level.getChildFile (name).exists() || ::symlink ("..", level.getChildFile (name).getFullPathName().toRawUTF8()) == 0) && made;
            level = level.getChildFile ("a");
        }
    }

    const auto fifo = vst.getChildFile ("Amplitube Fifo.so");
    made = (fifo.exists() || ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644) == 0) && made;
    made = vst.getChildFile ("Amplitube Empty.so").replaceWithData (nullptr, 0) && made;

    juce::MemoryBlock garbage (64 * 1024);
    juce::Random random (20261215);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());
    made = vst.getChildFile ("Amplitube Garbage.so").replaceWithData (garbage.getData(), garbage.getSize()) && made;
    made = vst3.getChildFile ("Amplitube Text.vst3").replaceWithText ("not a plug-in bundle\n") && made;

    for (const auto& [library, name] : { std::pair { HOSTILE_PLUGIN_Sleep, "Amplitube Sleep.so" }, std::pair { HOSTILE_PLUGIN_Exit, "Amplitube Exit.so" },
                                         std::pair { HOSTILE_PLUGIN_Crash, "Amplitube Crash.so" } })
        made = juce::File (library).copyFileTo (vst.getChildFile (name)) && made;

    return made;
}

juce::String describe (double ms) { return ms < 0 ? juce::String ("not seen") : juce::String (juce::roundToInt (ms)) + " ms"; }
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::setenv ("LIRADO_LOG_STALLS", "1", 1); // every start logs its message thread's longest stall at the quit
    const bool hostile = argc > 1 && juce::String (argv[1]) == "--hostile-plugins";
    if (hostile)
    {
        --argc;
        ++argv;
    }
    const auto work = argc > 1 ? juce::File (argv[1]) : juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("lirado-startup-bench", {}, false);
    work.createDirectory();
    const auto songs = work.getChildFile ("songs");
    songs.createDirectory();

    const auto mp3 = songs.getChildFile ("four-minutes.mp3");
    const auto flac = songs.getChildFile ("sixty-minutes.flac");
    const auto wav = songs.getChildFile ("four-minutes.wav");
    std::printf ("making the songs in %s\n", songs.getFullPathName().toRawUTF8());
    std::fflush (stdout);

    // Chords over a pulse, so that the analysis has something to find (made once per work folder).
    if ((! mp3.existsAsFile() || ! flac.existsAsFile()) && (! runCommand ({ "sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav.getFullPathName(), "synth", "240", "pluck", "C3", "pluck", "E3",
                        "tremolo", "2", "60", "gain", "-6" })
        || ! runCommand ({ "lame", "--quiet", wav.getFullPathName(), mp3.getFullPathName() })
        || ! runCommand ({ "sox", "-n", "-r", "44100", "-c", "2", "-b", "16", flac.getFullPathName(), "synth", "3600", "pluck", "G2", "pluck", "B3",
                           "tremolo", "2", "60", "gain", "-6" })))
    {
        std::printf ("sox or lame failed\n");
        return 1;
    }
    wav.deleteFile();

    // The warm starts' home is kept in a given work folder, so that its songs are analysed once; the first
    // start has a fresh home of its own every time. The runtime folder (and with it the JACK server's
    // address) is the same for both.
    const auto home = work.getChildFile ("home");
    const auto firstHome = work.getChildFile ("first-home");
    if (argc <= 1)
        home.deleteRecursively();
    firstHome.deleteRecursively();
    home.createDirectory();
    firstHome.createDirectory();
    const auto runtime = home.getChildFile ("run");
    const auto useHome = [&runtime] (const juce::File& folder) { lirado::test::usePrivateHome (folder, runtime); };
    useHome (home);
    lirado::test::ProgramTestEnvironment environment (home);
    if (! environment.isReady())
    {
        std::printf ("the JACK dummy server did not start: %s\n", environment.getAudioServer().getOutput().toRawUTF8());
        return 1;
    }


    // A window can go between listing and reading it: such errors are no reason to end.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::printf ("no display\n");
        return 1;
    }

    if (hostile && ! (plantHostilePlugins (home) && plantHostilePlugins (firstHome)))
    {
        std::printf ("the hostile plug-in folders could not be made\n");
        return 1;
    }

    // A hostile start searches for the amplifier every time, and its answer is closed as a user would.
    const auto searchOnHostileStart = [hostile] (Settings& settings) { settings.searchForAmplitubeOnStartup = hostile; };
    const auto report = environment.getComponentsReport();
    const auto answering = [display, report] (std::vector<lirado::test::OverlayAnswerer::Answer> answers, std::function<bool()> isReady)
    {
        auto answerer = std::make_shared<lirado::test::OverlayAnswerer> (display, report, std::move (answers));
        return [answerer, isReady] { answerer->answerOnce(); return isReady(); };
    };

    std::vector<std::pair<juce::String, Start>> figures;
    const auto note = [&figures] (const juce::String& name, const Start& start)
    {
        figures.emplace_back (name, start);
        std::printf ("%-44s window %s, song ready %s%s, message thread longest stall %s\n", name.toRawUTF8(), describe (start.windowMs).toRawUTF8(),
                     describe (start.readyMs).toRawUTF8(), start.quitCleanly ? "" : ", killed",
                     start.stalls.isEmpty() ? "not logged" : start.stalls.toRawUTF8());
        std::fflush (stdout);
    };

    // 1. The first start: no settings at all. It then waits for the user (what's new, amplifier search, first
    //    audio set-up) before its demo project, so only the window is timed.
    useHome (firstHome);
    if (hostile)
        note ("first start (ready: amplifier search answered)",
              startLirado (display, {}, answering ({ { "WhatsNewOverlay", "Close" } },
                                                   [report] { return lirado::test::ShownComponents (report).findClass ("AmplitubeScanResultOverlay") != nullptr; }),
                           120000));
    else
        note ("first start", startLirado (display, {}, {}, 0));
    useHome (home);

    // The songs enter the library, each in a start with the song on its command line (seeded settings: the
    // JACK server's devices, no start-up screens).
    std::map<juce::String, juce::String> ids;
    for (const auto& song : { mp3, flac })
    {
        const auto checksum = velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (song);
        if (readRow (checksum).first.isEmpty())
        {
            environment.writeSettingsFile();
            std::printf ("opening %s as a new song...\n", song.getFileName().toRawUTF8());
            std::fflush (stdout);
            note ("new song " + song.getFileName(), startLirado (display, { song.getFullPathName() }, [&] { return readRow (checksum).first.isNotEmpty(); }, 3600000));
        }
        ids[song.getFileName()] = readRow (checksum).first;

        // 2. and 3. Warm starts with the song as the last one.
        for (int run = 0; run < 2; ++run)
        {
            const auto id = ids[song.getFileName()];
            environment.writeSettingsFile ([id, searchOnHostileStart] (Settings& settings)
                                           {
                                               settings.lastOpenedProjectLibraryId = id;
                                               searchOnHostileStart (settings);
                                           });
            const auto before = readRow (checksum).second;
            // lastOpened has whole seconds: the start begins in a later second than the last save.
            juce::WaitableEvent().wait (1100);
            note ("warm start, last song " + song.getFileName(),
                  startLirado (display, {}, answering ({ { "AmplitubeScanResultOverlay", "Close" } }, [&] { return readRow (checksum).second != before; }), 600000));
        }
    }

    XCloseDisplay (display);

    std::printf ("\n%-44s %12s %16s %6s\n", "start", "window", "last song ready", "quit");
    for (const auto& [name, start] : figures)
        std::printf ("%-44s %12s %16s %6s\n", name.toRawUTF8(), describe (start.windowMs).toRawUTF8(), describe (start.readyMs).toRawUTF8(),
                     start.quitCleanly ? "ok" : "KILL");

    if (hostile)
        std::printf ("\ngoal with hostile plug-in folders: window <= 15000 ms on every start\n");
    else
        std::printf ("\ngoals: window <= 600 ms on a warm start, <= 1000 ms on a first start\n");
    for (const auto& [name, start] : figures)
        if (! name.startsWith ("new song"))
        {
            const auto goal = hostile ? 15000.0 : name == "first start" ? 1000.0 : 600.0;
            std::printf ("%-44s %s\n", name.toRawUTF8(), start.windowMs >= 0 && start.windowMs <= goal ? "met" : "missed");
        }

    if (argc <= 1)
        work.deleteRecursively();
    return 0;
}
