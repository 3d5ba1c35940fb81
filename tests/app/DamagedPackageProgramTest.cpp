// Lirado as a program given a damaged project package on its command line (one whose document holds
// infinite times, one with 300 000 beats in a song of 10 s, one claiming a day for the song with a
// million chords): it tells the user that the project could not be imported, in the window, and stays
// up: a few seconds later it still runs, takes the click that closes the message and quits cleanly
// when asked. A pipe named as a package, handed to the running program, is refused with why, and the
// package handed after it is imported.
#include "DamagedPackages.h"
#include "MessagePump.h"
#include "NamedPipe.h"
#include "OpenSongFiles.h"
#include "ProgramFixture.h"
#include "ProgramProcess.h"
#include "TestSignals.h"

#include "model/AnalysisIdentifiers.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/DocumentIdentifiers.h"
#include "model/Identifiers.h"
#include "model/Model.h"
#include "model/StoredTreeReader.h"

namespace lirado::test
{
namespace
{
constexpr int screenWidth = 1280, screenHeight = 800;

/** Writes 10 s of a C major chord with a click on every beat at 120 bpm into `file` (mono, 44.1 kHz). */
void writeTenSecondSong (const juce::File& file)
{
    constexpr double rate = 44100.0, twoPi = juce::MathConstants<double>::twoPi;
    WavData song { rate, 1, std::vector<float> ((size_t) (rate * 10.0)) };

    for (size_t i = 0; i < song.interleavedSamples.size(); ++i)
    {
        const auto t = (double) i / rate;
        auto value = 0.1 * (std::sin (twoPi * 261.63 * t) + std::sin (twoPi * 329.63 * t) + std::sin (twoPi * 392.0 * t));
        value += std::fmod (t, 0.5) < 0.02 ? 0.4 * std::sin (twoPi * 1000.0 * t) : 0.0;
        song.interleavedSamples[i] = (float) value;
    }

    ASSERT_TRUE (writeWavFile (file.getFullPathName().toStdString(), song));
}

class DamagedPackageProgram : public ProgramOnScreenFixture<screenWidth, screenHeight>
{
protected:
    void writeSettings()
    {
        writeSettingsFile ([] (auto& settings) { settings.lastMainWindowBounds = juce::Rectangle<int> (0, 0, screenWidth, screenHeight); });
    }

    /** The document the program stores for `song` after it has opened and analysed it once. */
    juce::ValueTree analyseOnce (const juce::File& song)
    {
        const auto checksum = velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (song);
        ProgramProcess lirado (LIRADO_EXECUTABLE, screen->getName(), juce::StringArray (song.getFullPathName()));
        const auto saved = pumpMessagesUntil ([&] { return ! ProgramTestEnvironment::readLibraryRows (checksum).empty(); }, 90000);
        EXPECT_TRUE (saved);
        EXPECT_TRUE (lirado.quit());

        const auto rows = ProgramTestEnvironment::readLibraryRows (checksum);
        if (rows.empty())
            return {};

        // The quit has saved the analysis with the document.
        juce::FileInputStream in (velmora::Lirado::Model::Settings::getApplicationDataDirectory().getChildFile ("Library/data/" + rows[0].first + "/project.vvt"));
        return in.openedOk() ? velmora::Lirado::Model::StoredTreeReader::readFromGZIPStream (in, {}) : juce::ValueTree();
    }

    /** Hands `file` to the running program through a second start, which ends at once. */
    void handOver (const juce::File& file)
    {
        ProgramProcess second (LIRADO_EXECUTABLE, screen->getName(), juce::StringArray (file.getFullPathName()));
        ASSERT_GT (second.pid, 0);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! second.isRunning(); }, 20000));
        EXPECT_TRUE (WIFEXITED (second.getStatus()) && WEXITSTATUS (second.getStatus()) == 0) << "status " << second.getStatus();
    }
};

TEST_F (DamagedPackageProgram, ShowsWhyTheProjectCouldNotBeImportedAndStaysUp)
{
    writeSettings();
    const auto song = environment->getHome().getChildFile ("Song.wav");
    writeTenSecondSong (song);
    const auto stored = analyseOnce (song);
    ASSERT_TRUE (stored.hasType (velmora::Lirado::Model::DocumentIDs::FILE));
    ASSERT_GT (stored.getChildWithName (velmora::Lirado::Model::AnalysisIDs::ANALYSIS).getChildWithName (velmora::Lirado::Model::IDs::BEATS).getNumChildren(), 10);
    const auto checksum = velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (song);

    for (const auto& damage : getDocumentDamages())
    {
        SCOPED_TRACE (damage.what);

        // Each package comes to a program that has never seen the song, as a package sent by someone else.
        velmora::Lirado::Model::Settings::getApplicationDataDirectory().getChildFile ("Library").deleteRecursively();
        writeSettings();
        auto damaged = stored.createCopy();
        damage.damage (damaged);
        const auto package = environment->getHome().getChildFile ("Damaged.Lirado");
        ASSERT_TRUE (writeProjectPackage (package, damaged, checksum, song));

        ProgramProcess lirado (LIRADO_EXECUTABLE, screen->getName(), juce::StringArray (package.getFullPathName()));
        ASSERT_GT (lirado.pid, 0);

        // The message box, over the window, says why.
        const auto showsMessage = [&] { return environment->readShownComponents().showsText ("Could not import project", "MessageOverlay"); };
        const auto shown = pumpMessagesUntil ([&] { return showsMessage() || ! lirado.isRunning(); }, 60000);
        savePicture ("damaged-package-" + juce::String (static_cast<int> (&damage - getDocumentDamages().data())) + ".png");
        ASSERT_TRUE (shown);
        ASSERT_TRUE (showsMessage()) << "the program ended with status " << lirado.getStatus() << "\n" << environment->readShownComponents().describe();

        // Still up a few seconds later, and answering: its OK button closes the box.
        pumpMessagesFor (3000);
        ASSERT_TRUE (lirado.isRunning()) << "status " << lirado.getStatus();
        const auto components = environment->readShownComponents();
        const auto* ok = components.findButton ("OK", "MessageOverlay");
        ASSERT_NE (ok, nullptr) << components.describe();
        clickCentreOf (display, *ok);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return environment->readShownComponents().findClass ("MessageOverlay") == nullptr; }, 10000))
            << environment->readShownComponents().describe();
        EXPECT_TRUE (lirado.quit());
    }
}
TEST_F (DamagedPackageProgram, PackageThatIsNotARegularFileIsRefusedAndTheNextImports)
{
    writeSettings();
    const auto pipe = environment->getHome().getChildFile ("fifo.Lirado");
    ASSERT_TRUE (makeNamedPipe (pipe));
    const auto song = environment->getHome().getChildFile ("Song.wav");
    const auto package = environment->getHome().getChildFile ("Song.Lirado");
    ASSERT_TRUE (writeSineWav (song, 2.0, 220.0));
    ASSERT_TRUE (writeProjectPackage (package, song));
    const auto checksum = velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (song);

    ProgramProcess lirado (LIRADO_EXECUTABLE, screen->getName(), {});
    ASSERT_GT (lirado.pid, 0);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return environment->readShownComponents().findClass ("MainWindow") != nullptr || ! lirado.isRunning(); }, 30000));
    ASSERT_TRUE (lirado.isRunning()) << "status " << lirado.getStatus();

    // Nobody ever writes into the pipe: opening it would wait for ever.
    handOver (pipe);
    const auto refused = [&]
    {
        const auto shown = environment->readShownComponents();
        return shown.showsText ("Could not import project", "MessageOverlay") && shown.showsText (pipe.getFullPathName(), "MessageOverlay")
               && shown.showsText ("It is not a regular file", "MessageOverlay");
    };
    EXPECT_TRUE (pumpMessagesUntil ([&] { return refused() || ! lirado.isRunning(); }, 30000));
    EXPECT_TRUE (refused()) << environment->readShownComponents().describe();
    savePicture ("package-that-is-not-a-regular-file.png");

    handOver (package);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! ProgramTestEnvironment::readLibraryRows (checksum).empty() || ! lirado.isRunning(); }, 60000));
    EXPECT_FALSE (ProgramTestEnvironment::readLibraryRows (checksum).empty()) << "the package handed over after the pipe was not imported";
    EXPECT_TRUE (lirado.quit()) << "status " << lirado.getStatus();
}
} // namespace
} // namespace lirado::test
