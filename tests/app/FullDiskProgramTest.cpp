// Lirado as a program whose home is a 64 MB disk of its own that fills up while five songs are opened one
// after another (each handed to the running program by a second start): the songs saved while there was
// room stay as they were, every song that cannot be saved is told in the window, the settings file is left
// alone, and once space is freed the next save works. A compressed song whose working copy the disk has no
// room for is told with the disk and the room it needs, and opens once the disk has that room. On a first
// start the same disk has too little room for unpacking the demo project, and later for a package the user
// opens: each time the window says that the disk is too full and how much free space the import needs, and
// nothing unpacked stays. Mounting the disk needs root; elsewhere the tests are skipped.
#include "MessagePump.h"
#include "MountedDisk.h"
#include "PrivateDisplay.h"
#include "ProgramProcess.h"
#include "ProgramTestEnvironment.h"
#include "Screenshot.h"
#include "ShownComponents.h"
#include "TestSignals.h"
#include "UniqueTemporaryFolder.h"

#include "library/ProjectPackage.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/Model.h"

// Before Xlib, whose macros (None, Bool) would otherwise replace names of GoogleTest.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace lirado::test
{
namespace
{
constexpr int screenWidth = 1280, screenHeight = 800;

/** Writes `seconds` of a major chord on `rootHz` with a click on every beat at 120 bpm into `file`
    (mono, 44.1 kHz); each root gives other contents, and so another song to the library. */
void writeSong (const juce::File& file, double rootHz, double seconds)
{
    constexpr double rate = 44100.0, twoPi = juce::MathConstants<double>::twoPi;
    WavData song { rate, 1, std::vector<float> ((size_t) (rate * seconds)) };

    for (size_t i = 0; i < song.interleavedSamples.size(); ++i)
    {
        const auto t = (double) i / rate;
        auto value = 0.1 * (std::sin (twoPi * rootHz * t) + std::sin (twoPi * rootHz * 1.26 * t) + std::sin (twoPi * rootHz * 1.5 * t));
        value += std::fmod (t, 0.5) < 0.02 ? 0.4 * std::sin (twoPi * 1000.0 * t) : 0.0;
        song.interleavedSamples[i] = (float) value;
    }

    ASSERT_TRUE (writeWavFile (file.getFullPathName().toStdString(), song));
}

/** The MD5 of `file`'s contents; empty when it cannot be read. */
juce::String checksumOf (const juce::File& file)
{
    return velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (juce::URL (file));
}

/** The program's home on a 64 MB tmpfs of its own; the JACK server's runtime folder, the components
    report and the songs lie outside it, so that only the program's own files fill it. */
class FullDiskProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a 64 MB disk needs root";

        root = createUniqueTemporaryFolder ("lirado-full-disk");
        disk = std::make_unique<MountedDisk> (root.getChildFile ("home"), 64);

        if (! disk->mounted)
            GTEST_SKIP() << "mounting a tmpfs was refused here";

        usePrivateHome (disk->folder, root.getChildFile ("run"));
        environment = std::make_unique<ProgramTestEnvironment> (disk->folder);
        ASSERT_TRUE (environment->isReady()) << environment->getAudioServer().getOutput();

        // Read from outside the disk: the program writes it also while its home is full.
        report = root.getChildFile ("shown-components.txt");
        ::setenv ("LIRADO_REPORT_COMPONENTS", report.getFullPathName().toRawUTF8(), 1);

        ASSERT_TRUE (environment->writeSettingsFile (
            [] (auto& settings) { settings.lastMainWindowBounds = juce::Rectangle<int> (0, 0, screenWidth, screenHeight); }));

        screen = std::make_unique<PrivateDisplay> (screenWidth, screenHeight);
        ASSERT_TRUE (screen->isReady()) << screen->getError();
    }

    void TearDown() override
    {
        screen.reset();
        environment.reset();
        disk.reset();

        if (root != juce::File())
            root.deleteRecursively();
    }

    ShownComponents readReport() const { return ShownComponents (report); }

    /** Hands `song` to the running program through a second start, which ends at once. */
    void handOver (const juce::File& song)
    {
        ProgramProcess second (LIRADO_EXECUTABLE, screen->getName(), juce::StringArray (song.getFullPathName()));
        ASSERT_GT (second.pid, 0);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! second.isRunning(); }, 20000));
        EXPECT_TRUE (WIFEXITED (second.getStatus()) && WEXITSTATUS (second.getStatus()) == 0) << "status " << second.getStatus();
    }

    /** The document file of the library row of `song`; none while there is no row. */
    static juce::File documentOf (const juce::File& song)
    {
        const auto rows = ProgramTestEnvironment::readLibraryRows (checksumOf (song));
        if (rows.empty())
            return {};

        return velmora::Lirado::Model::Settings::getApplicationDataDirectory().getChildFile ("Library/data/" + rows[0].first + "/project.vvt");
    }

    /** True when the library holds `song`'s row and its document reads. */
    static bool isSaved (const juce::File& song)
    {
        juce::FileInputStream in (documentOf (song));
        return in.openedOk() && velmora::Lirado::Model::File::readFromStream (in).status == 0;
    }

    /** The song the settings file names as the last one opened; empty when the file does not read. */
    static juce::String readLastOpenedSong()
    {
        juce::UndoManager undo;
        velmora::Lirado::Model::Model model (&undo);

        if (! model.getSettings().loadFromFile (velmora::Lirado::Model::Settings::getSettingsFile(), model.getMixer()))
            return {};

        return model.getSettings().lastOpenedProjectLibraryId.get();
    }

    /** The message that says that the song `title` was not saved. */
    static juce::String notSavedMessage (const juce::String& title) { return "\"" + title + "\" was not saved."; }

    juce::File root, report;
    std::unique_ptr<MountedDisk> disk;
    std::unique_ptr<ProgramTestEnvironment> environment;
    std::unique_ptr<PrivateDisplay> screen;
};

TEST_F (FullDiskProgram, EverySongNotSavedIsToldNothingEarlierChangesAndFreedSpaceSavesAgain)
{
    juce::Array<juce::File> songs;

    for (int i = 1; i <= 5; ++i)
    {
        songs.add (root.getChildFile ("songs/Song " + juce::String (i) + ".wav"));
        ASSERT_TRUE (songs.getLast().getParentDirectory().createDirectory());
        writeSong (songs.getLast(), 180.0 + 20.0 * i, 20.0);
    }

    // Two songs while there is room: each is saved, with its audio copy, and told nothing.
    ProgramProcess lirado (LIRADO_EXECUTABLE, screen->getName(), juce::StringArray (songs[0].getFullPathName()));
    ASSERT_GT (lirado.pid, 0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isSaved (songs[0]) || ! lirado.isRunning(); }, 90000)) << "Song 1";
    handOver (songs[1]);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return isSaved (songs[1]) || ! lirado.isRunning(); }, 90000)) << "Song 2";
    ASSERT_TRUE (lirado.isRunning()) << "status " << lirado.getStatus();
    EXPECT_FALSE (readReport().showsText ("was not saved")) << readReport().describe();

    // Once the row is written the program notes the song as the last one in its settings file, a moment
    // later: a note still on its way while the disk fills would change the file after it was read.
    const auto songTwoId = documentOf (songs[1]).getParentDirectory().getFileName();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return readLastOpenedSong() == songTwoId || ! lirado.isRunning(); }, 20000))
        << readLastOpenedSong();

    const auto settingsFile = velmora::Lirado::Model::Settings::getSettingsFile();
    const std::map<juce::String, juce::String> before {
        { "Song 1", checksumOf (documentOf (songs[0])) },
        { "Song 2", checksumOf (documentOf (songs[1])) },
        { "settings", checksumOf (settingsFile) },
    };

    // The disk fills up; the next three songs open and show, and each is told that it was not saved.
    disk->fill();

    for (int i = 2; i < 5; ++i)
    {
        const auto title = "Song " + juce::String (i + 1);
        SCOPED_TRACE (title);
        handOver (songs[i]);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return readReport().showsText (notSavedMessage (title), "MessageOverlay") || ! lirado.isRunning(); },
                                        90000))
            << readReport().describe();
        ASSERT_TRUE (lirado.isRunning()) << "status " << lirado.getStatus();
        EXPECT_FALSE (isSaved (songs[i]));
    }

    // The open song's title says so too.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return readReport().showsText ("(not saved)"); }, 10000)) << readReport().describe();
    writePng (grabScreen (screen->getName()), "full-disk-songs-told.png");

    // Nothing written earlier has changed.
    const std::map<juce::String, juce::String> after {
        { "Song 1", checksumOf (documentOf (songs[0])) },
        { "Song 2", checksumOf (documentOf (songs[1])) },
        { "settings", checksumOf (settingsFile) },
    };
    EXPECT_EQ (after, before);

    // With space again, the next save works: opening the first song again saves the one it replaces.
    disk->free();
    handOver (songs[0]);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return isSaved (songs[4]) || ! lirado.isRunning(); }, 90000)) << readReport().describe();
    EXPECT_TRUE (lirado.quit()) << "status " << lirado.getStatus();
    EXPECT_TRUE (isSaved (songs[0]));
}

TEST_F (FullDiskProgram, ACompressedSongOpenOnAFullDiskSaysWhatItNeedsAndOpensOnceThereIsRoom)
{
    // 20 s of a mono FLAC song, from outside the home: its working copy (1.7 MB) beside the 100 MB an open
    // leaves free needs 102 MB of the home's disk, which has 64 MB in all.
    const auto song = root.getChildFile ("songs/Tune.flac");
    ASSERT_TRUE (song.getParentDirectory().createDirectory());
    {
        const auto wav = root.getChildFile ("songs/Tune.wav");
        writeSong (wav, 220.0, 20.0);
        juce::WavAudioFormat wavFormat;
        std::unique_ptr<juce::AudioFormatReader> reader (wavFormat.createReaderFor (wav.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        juce::FlacAudioFormat flac;
        auto out = song.createOutputStream();
        ASSERT_NE (out, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (out.get(), reader->sampleRate, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        out.release();
        ASSERT_TRUE (writer->writeFromAudioReader (*reader, 0, reader->lengthInSamples));
    }

    /** The lines of the message shown that says how much room opening the song needs; empty while none. */
    const auto shownRoomMessage = [this]
    {
        const auto shown = readReport();
        for (const auto& component : shown.getAll())
            if (component.liesIn ("MessageOverlay") && component.text.contains ("Opening this song needs"))
                return juce::StringArray::fromLines (component.text);
        return juce::StringArray();
    };

    Display* display = XOpenDisplay (screen->getName().toRawUTF8());
    ASSERT_NE (display, nullptr);
    const std::unique_ptr<Display, int (*) (Display*)> closeDisplay (display, XCloseDisplay);

    ProgramProcess lirado (LIRADO_EXECUTABLE, screen->getName(), juce::StringArray (song.getFullPathName()));
    ASSERT_GT (lirado.pid, 0);
    const auto told = pumpMessagesUntil ([&] { return ! shownRoomMessage().isEmpty() || ! lirado.isRunning(); }, 90000);
    writePng (grabScreen (screen->getName()), "full-disk-song-open.png");
    ASSERT_TRUE (told) << readReport().describe();
    ASSERT_TRUE (lirado.isRunning()) << "status " << lirado.getStatus();

    // The song, the disk by the folder it is mounted at, and the room needed beside the room there is.
    struct statvfs room {};
    ASSERT_EQ (::statvfs (disk->folder.getFullPathName().toRawUTF8(), &room), 0);
    const auto freeMegabytes = (double) room.f_bavail * (double) room.f_frsize / (1024.0 * 1024.0);
    const auto lines = shownRoomMessage();
    const auto at = lines.indexOf ("Could not decode file: '" + song.getFullPathName() + "'");
    ASSERT_GE (at, 0) << lines.joinIntoString ("\n");
    ASSERT_GE (lines.size(), at + 3) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[at + 1], "The disk at \"" + disk->folder.getFullPathName() + "\" is too full.");
    const auto said = lines[at + 2].fromFirstOccurrenceOf ("It has ", false, false).upToFirstOccurrenceOf (" MB", false, false);
    EXPECT_EQ (lines[at + 2], "Opening this song needs 102 MB of free space on that disk. It has " + said + " MB free.");
    EXPECT_NEAR (said.getDoubleValue(), freeMegabytes, 1.0) << lines[at + 2];
    EXPECT_FALSE (readReport().showsText ("The disk is full.")) << readReport().describe();
    EXPECT_TRUE (ProgramTestEnvironment::readLibraryRows (checksumOf (song)).empty());

    // Room is made (the disk grows to 256 MB): handed over again, the same song opens and is saved.
    ASSERT_TRUE (OverlayAnswerer::clickUntilReceived (display, report, { "MessageOverlay", "OK" })) << readReport().describe();
    ASSERT_TRUE (disk->resize (256));
    handOver (song);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return isSaved (song) || ! lirado.isRunning(); }, 90000)) << readReport().describe();
    EXPECT_TRUE (lirado.quit()) << "status " << lirado.getStatus();
}

TEST_F (FullDiskProgram, PackageImportOnAFullDiskSaysSoAtTheFirstStartAndWhenTheUserOpensOne)
{
    // A first start: no settings file.
    ASSERT_TRUE (velmora::Lirado::Model::Settings::getSettingsFile().deleteFile());
    Display* display = XOpenDisplay (screen->getName().toRawUTF8());
    ASSERT_NE (display, nullptr);
    const std::unique_ptr<Display, int (*) (Display*)> closeDisplay (display, XCloseDisplay);

    const auto appData = velmora::Lirado::Model::Settings::getApplicationDataDirectory();
    const auto workFolder = appData.getChildFile ("Temp/ImportedProject");

    /** The free space, in whole megabytes rounded up, that unpacking `package` needs: its entries
        at their unpacked sizes, and what the unpack leaves free for the song's own save. */
    const auto megabytesNeededFor = [] (const juce::File& package)
    {
        juce::ZipFile zip (package);
        juce::int64 bytes = velmora::Lirado::ProjectPackage::reserveBytes;
        for (int i = 0; i < zip.getNumEntries(); ++i)
            bytes += zip.getEntry (i)->uncompressedSize;
        return (bytes + 1024 * 1024 - 1) / (1024 * 1024);
    };

    /** The lines that say why: the disk, named by the folder it is mounted at, and the room needed. */
    const auto tooFull = [&] (const juce::File& package)
    {
        return juce::StringArray { "Could not import project.", package.getFullPathName(),
                                   "The disk at \"" + disk->folder.getFullPathName() + "\" is too full.",
                                   "The import needs " + juce::String (megabytesNeededFor (package)) + " MB of free space on that disk." };
    };
    const auto showsAll = [&] (const juce::StringArray& lines)
    {
        const auto shown = readReport();
        for (const auto& line : lines)
            if (! shown.showsText (line, "MessageOverlay"))
                return false;
        return true;
    };

    ProgramProcess lirado (LIRADO_EXECUTABLE, screen->getName(), {});
    ASSERT_GT (lirado.pid, 0);

    // The first start's questions are answered; the demo project, which the program writes into its
    // home, is then unpacked there.
    OverlayAnswerer answerer (display, report, { { "WhatsNewOverlay", "Close" }, { "AmplitubeScanResultOverlay", "Close" },
                                                 { "InitialAudioSettingsOverlay", "Next" } });
    const auto toldOrWelcomed = pumpMessagesUntil ([&] {
        answerer.answerOnce();
        const auto shown = readReport();
        return ! lirado.isRunning() || shown.findClass ("MessageOverlay") != nullptr || shown.findClass ("WelcomeOverlay") != nullptr;
    }, 120000);
    writePng (grabScreen (screen->getName()), "full-disk-first-start-demo.png");
    ASSERT_TRUE (toldOrWelcomed) << readReport().describe();
    ASSERT_TRUE (lirado.isRunning()) << "status " << lirado.getStatus();

    const auto demo = appData.getChildFile ("Demo project/demo.Lirado");
    ASSERT_TRUE (demo.existsAsFile()) << "the demo project was not written into the home";
    EXPECT_TRUE (showsAll (tooFull (demo))) << tooFull (demo).joinIntoString ("\n") << "\n" << readReport().describe();
    EXPECT_FALSE (workFolder.exists());
    EXPECT_TRUE (ProgramTestEnvironment::readLibraryRows ({}).empty());

    // The message goes with its button; the welcome follows.
    if (readReport().findClass ("MessageOverlay") != nullptr)
    {
        EXPECT_TRUE (OverlayAnswerer::clickUntilReceived (display, report, { "MessageOverlay", "OK" })) << readReport().describe();
    }
    EXPECT_TRUE (OverlayAnswerer::clickUntilReceived (display, report, { "WelcomeOverlay", "Close" })) << readReport().describe();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return readReport().getOverlays().isEmpty() || ! lirado.isRunning(); }, 20000))
        << readReport().describe();

    // A package the user opens: the demo project as someone sent it, from outside the home.
    const auto package = root.getChildFile ("Sent.Lirado");
    ASSERT_TRUE (demo.copyFileTo (package));
    handOver (package);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return showsAll (tooFull (package)) || ! lirado.isRunning(); }, 60000))
        << tooFull (package).joinIntoString ("\n") << "\n" << readReport().describe();
    writePng (grabScreen (screen->getName()), "full-disk-package-import.png");
    EXPECT_FALSE (workFolder.exists());
    EXPECT_TRUE (ProgramTestEnvironment::readLibraryRows ({}).empty());
    EXPECT_TRUE (lirado.quit()) << "status " << lirado.getStatus();
}
} // namespace
} // namespace lirado::test
