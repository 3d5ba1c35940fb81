// A second start of Lirado while the first runs with a song open never becomes a second program on the
// same library: a command line of 1101 files, one with an argument of 100 000 characters, one with
// "--restart" typed by hand and one of a user without XDG_RUNTIME_DIR whose socket folder another user
// made first (as root; elsewhere a folder of its own open to others) are each handed to the running program, which opens the first file; a start that does not
// find the running program at all says "Lirado is already running" and ends without touching the data
// folder. Each time exactly one program of the user runs afterwards, and the working copy of the running
// program holds the audio of the song it shows.
#include "MessagePump.h"
#include "ProgramFixture.h"
#include "ProgramProcess.h"
#include "ShownComponents.h"
#include "UniqueTemporaryFolder.h"

#include "app/InstanceChannel.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/Model.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lirado::test
{
namespace
{
constexpr int screenWidth = 1280, screenHeight = 800;

/** Writes `seconds` of a sine of `frequencyHz` (mono, 44.1 kHz) into the FLAC file `file`: a song the
    program decodes into its working copy. */
void writeFlacSong (const juce::File& file, double frequencyHz, double seconds)
{
    constexpr double rate = 44100.0;
    juce::AudioBuffer<float> buffer (1, (int) (rate * seconds));

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequencyHz * i / rate));

    file.deleteFile();
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

juce::String checksumOf (const juce::File& file)
{
    return velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (juce::URL (file));
}

/** The frequency of the audio in `file` (a WAV), counted by its rising zero crossings over the middle
    second; 0 when it does not read. */
double frequencyOf (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr || reader->lengthInSamples < (juce::int64) reader->sampleRate * 2)
        return 0.0;

    const auto rate = (int) reader->sampleRate;
    juce::AudioBuffer<float> second ((int) reader->numChannels, rate);
    if (! reader->read (&second, 0, rate, reader->lengthInSamples / 2 - rate / 2, true, true))
        return 0.0;

    int rising = 0;
    for (int i = 1; i < rate; ++i)
        if (second.getSample (0, i - 1) < 0.0f && second.getSample (0, i) >= 0.0f)
            ++rising;
    return rising;
}

/** The processes running `executable` as this user. */
std::vector<pid_t> programsOfThisUser (const juce::File& executable)
{
    std::vector<pid_t> found;
    const auto wanted = executable.getLinkedTarget();

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = entry.getFile().getFileName().getIntValue();
        struct stat info {};
        if (pid <= 0 || ::stat (entry.getFile().getFullPathName().toRawUTF8(), &info) != 0 || info.st_uid != ::geteuid())
            continue;

        char target[4096] {};
        const auto length = ::readlink ((entry.getFile().getFullPathName() + "/exe").toRawUTF8(), target, sizeof (target) - 1);
        if (length > 0 && juce::File (juce::String::fromUTF8 (target, (int) length)) == wanted)
            found.push_back ((pid_t) pid);
    }

    return found;
}

/** Every file of `folder` (recursively) with its bytes' checksum and its inode: what the running program
    works on, compared before and after a start that must not touch it. */
std::map<juce::String, juce::String> snapshotOf (const juce::File& folder)
{
    std::map<juce::String, juce::String> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        struct stat info {};
        ::lstat (entry.getFile().getFullPathName().toRawUTF8(), &info);
        files[entry.getFile().getRelativePathFrom (folder)] = checksumOf (entry.getFile()) + " inode " + juce::String ((juce::int64) info.st_ino);
    }
    // The source notes are hidden files: they name what the working copy was decoded from.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".*", juce::File::findFiles))
        files[entry.getFile().getFileName()] = entry.getFile().loadFileAsString();
    return files;
}

/** Sets an environment variable (or removes it, for a null value) while it lives. */
class ScopedVariable
{
public:
    ScopedVariable (const char* variableName, const char* value) : name (variableName)
    {
        if (const char* old = std::getenv (name))
            previous = old;
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~ScopedVariable()
    {
        if (previous.has_value())
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

    ScopedVariable (const ScopedVariable&) = delete;
    ScopedVariable& operator= (const ScopedVariable&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

class OneLibraryOneProgram : public ProgramOnScreenFixture<screenWidth, screenHeight>
{
protected:
    void SetUp() override
    {
        ProgramOnScreenFixture::SetUp();
        if (HasFatalFailure())
            return;

        writeSettingsFile ([] (auto& settings) { settings.lastMainWindowBounds = juce::Rectangle<int> (0, 0, screenWidth, screenHeight); });
        const auto songs = environment->getHome().getChildFile ("songs");
        ASSERT_TRUE (songs.createDirectory());
        songA = songs.getChildFile ("Song A.flac");
        songC = songs.getChildFile ("Song C.flac");
        writeFlacSong (songA, 441.0, 8.0);
        writeFlacSong (songC, 882.0, 8.0);
    }

    /** True once the library holds a row of `song` and the working copy is decoded from it. */
    bool isOpenWithItsWorkingCopy (const juce::File& song) const
    {
        const auto note = temp().getChildFile (".audio.wav.source");
        return ! ProgramTestEnvironment::readLibraryRows (checksumOf (song)).empty() && note.existsAsFile()
               && note.loadFileAsString().startsWith (checksumOf (song));
    }

    static juce::File temp() { return velmora::Lirado::Model::Settings::getTempDirectory(); }

    /** The song the settings file names as the last one opened; empty when the file does not read. */
    static juce::String readLastOpenedSong()
    {
        juce::UndoManager undo;
        velmora::Lirado::Model::Model model (&undo);

        if (! model.getSettings().loadFromFile (velmora::Lirado::Model::Settings::getSettingsFile(), model.getMixer()))
            return {};

        return model.getSettings().lastOpenedProjectLibraryId.get();
    }

    juce::File songA, songC;
};

TEST_F (OneLibraryOneProgram, EverySecondStartIsHandedToTheRunningProgramOrEndsUntouched)
{
    const auto homeFolder = environment->getHome();
    const auto executable = juce::File (LIRADO_EXECUTABLE);

    // A temporary folder where anyone may make folders, as the system's is; the folder the programs of a
    // user without XDG_RUNTIME_DIR would use first is made there by another user beforehand.
    const auto sharedTemp = homeFolder.getChildFile ("tmp");
    ASSERT_TRUE (sharedTemp.createDirectory());
    ASSERT_EQ (::chmod (sharedTemp.getFullPathName().toRawUTF8(), 01777), 0);
    const auto takenFolder = sharedTemp.getChildFile ("velmora-Lirado-" + juce::String ((int) ::geteuid()));
    ASSERT_EQ (::mkdir (takenFolder.getFullPathName().toRawUTF8(), 0700), 0);
    if (::geteuid() == 0)
        ASSERT_EQ (::chown (takenFolder.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    else
        ASSERT_EQ (::chmod (takenFolder.getFullPathName().toRawUTF8(), 0755), 0) << "not root: a folder open to others stands for another user's";

    // A runtime folder of its own: a start that does not find the running program's channel.
    const auto otherRuntime = homeFolder.getChildFile ("other-run");
    ASSERT_TRUE (otherRuntime.createDirectory());
    ASSERT_EQ (::chmod (otherRuntime.getFullPathName().toRawUTF8(), 0700), 0);

    juce::StringArray manyFiles (songC.getFullPathName());
    for (int i = 1; i <= 1100; ++i)
        manyFiles.add (homeFolder.getChildFile ("more").getChildFile ("file " + juce::String (i) + ".flac").getFullPathName());

    const struct
    {
        const char* what;
        juce::StringArray arguments;
        bool withoutRuntimeFolder, findsNoChannel;
    } cases[] = {
        { "1101 files", manyFiles, false, false },
        { "an argument of 100 000 characters", { songC.getFullPathName(), juce::String::repeatedString ("x", 100000) }, false, false },
        { "--restart typed", { "--restart", songC.getFullPathName() }, false, false },
        { "no XDG_RUNTIME_DIR and the socket folder made by another user", { songC.getFullPathName() }, true, false },
        { "a start that finds no channel", { songC.getFullPathName() }, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::optional<ScopedVariable> runtime, temporary;
        if (c.withoutRuntimeFolder)
        {
            runtime.emplace ("XDG_RUNTIME_DIR", nullptr);
            temporary.emplace ("TMPDIR", sharedTemp.getFullPathName().toRawUTF8());
        }

        // The first program, with song A open and decoded into its working copy.
        ProgramProcess first (LIRADO_EXECUTABLE, screen->getName(), juce::StringArray (songA.getFullPathName()));
        ASSERT_GT (first.pid, 0);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return isOpenWithItsWorkingCopy (songA) || ! first.isRunning(); }, 90000)) << c.what;
        ASSERT_TRUE (first.isRunning()) << "status " << first.getStatus();
        // The program notes the song in its settings a moment after the row is written.
        pumpMessagesFor (1000);
        const auto settings = velmora::Lirado::Model::Settings::getSettingsFile();
        const auto settingsBefore = checksumOf (settings);
        const auto workBefore = snapshotOf (temp());

        const auto log = homeFolder.getChildFile ("second.log");
        log.deleteFile();
        const auto secondReport = homeFolder.getChildFile ("second-components.txt");
        secondReport.deleteFile();
        std::optional<ScopedVariable> secondRuntime;
        if (c.findsNoChannel)
            secondRuntime.emplace ("XDG_RUNTIME_DIR", otherRuntime.getFullPathName().toRawUTF8());
        std::optional<ScopedVariable> report;
        report.emplace ("LIRADO_REPORT_COMPONENTS", secondReport.getFullPathName().toRawUTF8());
        ProgramProcess second (LIRADO_EXECUTABLE, screen->getName(), c.arguments, log);
        report.reset();
        secondRuntime.reset();
        ASSERT_GT (second.pid, 0);

        if (c.findsNoChannel)
        {
            // It says so in a box of its own, and ends once that is answered.
            bool pictured = false;
            EXPECT_TRUE (pumpMessagesUntil ([&] {
                if (const auto* ok = ShownComponents (secondReport).findButton ("OK"))
                {
                    if (! std::exchange (pictured, true))
                        savePicture ("second-start-already-running.png");
                    clickCentreOf (display, *ok);
                }
                return ! second.isRunning();
            }, 30000)) << ShownComponents (secondReport).describe();
            EXPECT_TRUE (WIFEXITED (second.getStatus()) && WEXITSTATUS (second.getStatus()) != 0) << "status " << second.getStatus();
            EXPECT_TRUE (log.loadFileAsString().contains ("Lirado is already running")) << log.loadFileAsString();
        }
        else
        {
            EXPECT_TRUE (pumpMessagesUntil ([&] { return ! second.isRunning(); }, 30000)) << "the second start runs on";
            EXPECT_TRUE (WIFEXITED (second.getStatus()) && WEXITSTATUS (second.getStatus()) == 0)
                << "status " << second.getStatus() << "\n" << log.loadFileAsString();
        }

        // Exactly one program of this user runs: the first.
        EXPECT_TRUE (first.isRunning()) << "status " << first.getStatus();
        EXPECT_EQ (programsOfThisUser (executable), std::vector<pid_t> { first.pid });

        if (second.isRunning())
            ::kill (second.pid, SIGKILL);
        pumpMessagesUntil ([&] { return ! second.isRunning(); }, 10000);

        if (c.findsNoChannel)
        {
            // Nothing of the data folder was touched: the working copy and the settings are as they were.
            pumpMessagesFor (1000);
            EXPECT_EQ (snapshotOf (temp()), workBefore);
            EXPECT_EQ (checksumOf (settings), settingsBefore);
            EXPECT_NEAR (frequencyOf (temp().getChildFile ("audio.wav")), 441.0, 3.0) << "the working copy holds song A";
        }
        else
        {
            // The first program opens the first file; its working copy holds that song's audio.
            EXPECT_TRUE (pumpMessagesUntil ([&] { return isOpenWithItsWorkingCopy (songC) || ! first.isRunning(); }, 90000));
            EXPECT_NEAR (frequencyOf (temp().getChildFile ("audio.wav")), 882.0, 3.0) << "the working copy holds song C";
        }

        EXPECT_TRUE (first.quit()) << "status " << first.getStatus();
        EXPECT_TRUE (programsOfThisUser (executable).empty());
    }
}

// A file handed to the program while it starts waits until the start's own open has ended: after a start
// that reopens its last song (song A, with song C handed over, both in the library already, so that the
// open of C would name C in the opening record at once) and after a start given a file of its own (two
// new songs), both songs open in the order given, the one handed over last and open at the end, each in
// the library, and no message speaks of a crash that did not happen. The file is handed over as soon as
// the starting program takes later starts, and the start is held by its what's-new screen until then, so
// that the file always comes before the start's own open.
TEST_F (OneLibraryOneProgram, HandedOverDuringTheStartOpensAfterTheStartsOwnSong)
{
    const auto homeFolder = environment->getHome();
    const auto songs = songA.getParentDirectory();
    const auto songD = songs.getChildFile ("Song D.flac"), songE = songs.getChildFile ("Song E.flac");
    writeFlacSong (songD, 661.5, 8.0);
    writeFlacSong (songE, 330.75, 8.0);
    const juce::File socket (juce::String (velmora::Lirado::InstanceChannel::findSocketPath()));
    ASSERT_NE (socket, juce::File());

    /** When the library's row of `song` says it was last opened; none while it has no row. */
    const auto lastOpened = [] (const juce::File& song) -> std::optional<juce::Time>
    {
        const auto rows = ProgramTestEnvironment::readLibraryRows (checksumOf (song));
        if (rows.size() != 1)
            return std::nullopt;
        return juce::Time::fromISO8601 (rows.front().second);
    };

    // C, then A, each opened by a start of its own and closed with the program: A is the last song, and
    // the program ended normally.
    for (const auto& song : { songC, songA })
    {
        ProgramProcess program (LIRADO_EXECUTABLE, screen->getName(), juce::StringArray (song.getFullPathName()));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return isOpenWithItsWorkingCopy (song) || ! program.isRunning(); }, 90000));
        ASSERT_TRUE (program.quit()) << "status " << program.getStatus();
    }

    const struct
    {
        const char* what;
        juce::StringArray ownArguments;
        juce::File ownSong, handedOver;
    } cases[] = {
        { "a start that reopens its last song", {}, songA, songC },
        { "a start given its own file", juce::StringArray (songD.getFullPathName()), songD, songE },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_FALSE (socket.exists()) << "a program still runs";
        const auto ownBefore = lastOpened (c.ownSong), handedBefore = lastOpened (c.handedOver);
        const auto lastSong = readLastOpenedSong();
        writeSettingsFile ([&lastSong] (auto& settings)
                           {
                               settings.lastMainWindowBounds = juce::Rectangle<int> (0, 0, screenWidth, screenHeight);
                               settings.lastOpenedProjectLibraryId = lastSong;
                               settings.showWhatsNewScreenOnStartup = true;
                           });

        const auto startedMs = juce::Time::getMillisecondCounterHiRes();
        ProgramProcess first (LIRADO_EXECUTABLE, screen->getName(), c.ownArguments);
        ASSERT_GT (first.pid, 0);

        // Handed over as soon as the starting program takes later starts.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return socket.exists() || ! first.isRunning(); }, 20000));
        ASSERT_TRUE (first.isRunning()) << "status " << first.getStatus();
        const auto log = homeFolder.getChildFile ("second.log");
        log.deleteFile();
        ProgramProcess second (LIRADO_EXECUTABLE, screen->getName(), juce::StringArray (c.handedOver.getFullPathName()), log);
        RecordProperty ((juce::String (c.what) + ": handed over after ms").toStdString(), (int) (juce::Time::getMillisecondCounterHiRes() - startedMs));
        ASSERT_GT (second.pid, 0);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return ! second.isRunning(); }, 30000));
        EXPECT_TRUE (WIFEXITED (second.getStatus()) && WEXITSTATUS (second.getStatus()) == 0)
            << "status " << second.getStatus() << "\n" << log.loadFileAsString();

        // Every message the program shows from here on is noted.
        juce::StringArray told;
        const auto noteMessages = [&]
        {
            if (const auto shown = environment->readShownComponents(); shown.getOverlays().contains ("MessageOverlay"))
                told.addIfNotAlreadyThere (shown.describe());
        };

        // The start is still at its what's-new screen, before its own open; closed, the start goes on.
        EXPECT_TRUE (pumpMessagesUntil ([&] {
            noteMessages();
            return environment->readShownComponents().getOverlays().contains ("WhatsNewOverlay") || ! first.isRunning();
        }, 30000)) << environment->readShownComponents().describe();
        ASSERT_TRUE (OverlayAnswerer::clickUntilReceived (display, environment->getComponentsReport(), { "WhatsNewOverlay", "Close" }));

        // Both open, the start's own song first: each has been opened since this start, the one handed
        // over later, and it is the song open now.
        const auto opened = [&] (const juce::File& song, const std::optional<juce::Time>& before)
        {
            const auto time = lastOpened (song);
            return time.has_value() && (! before.has_value() || *time > *before);
        };
        EXPECT_TRUE (pumpMessagesUntil ([&] {
            noteMessages();
            return (opened (c.ownSong, ownBefore) && opened (c.handedOver, handedBefore) && isOpenWithItsWorkingCopy (c.handedOver))
                   || ! first.isRunning();
        }, 90000)) << "own song opened: " << (int) opened (c.ownSong, ownBefore) << ", handed over: " << (int) opened (c.handedOver, handedBefore);
        ASSERT_TRUE (first.isRunning()) << "status " << first.getStatus();
        ASSERT_TRUE (lastOpened (c.ownSong).has_value() && lastOpened (c.handedOver).has_value());
        EXPECT_LT (lastOpened (c.ownSong)->toMilliseconds(), lastOpened (c.handedOver)->toMilliseconds()) << "the order given";

        // The program ends with the song handed over open: the next start's song.
        EXPECT_TRUE (first.quit()) << "status " << first.getStatus();
        EXPECT_TRUE (isOpenWithItsWorkingCopy (c.handedOver));
        EXPECT_EQ (readLastOpenedSong(), ProgramTestEnvironment::readLibraryRows (checksumOf (c.handedOver)).front().first);
        EXPECT_TRUE (told.isEmpty()) << told.joinIntoString ("\n----\n");
    }
}
} // namespace
} // namespace lirado::test
