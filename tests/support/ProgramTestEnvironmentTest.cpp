// The environment of program tests: each has a JACK server of its own that JUCE's JACK type plays through
// with the seeded settings, and the server is gone (with its files) once the environment ends or is killed.
#include "MessagePump.h"
#include "ProgramFixture.h"

#include "model/AudioFormatReaderFactory.h"
#include "model/Model.h"

#include <sqlite3.h>

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <filesystem>

namespace lirado::test
{
namespace
{
/** Counts the blocks the device asks for. */
struct CountingCallback : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        // JUCE may pass null for a channel that is not in use. The others are cleared, because
        // their buffers can hold anything on entry.
        for (int channel = 0; channel < numOutputs; ++channel)
            if (outputs[channel] != nullptr)
                juce::FloatVectorOperations::clear (outputs[channel], numSamples);

        ++blocks;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    // Atomic, as the device's audio thread counts while the test's thread reads.
    std::atomic<int> blocks { 0 };
};

/** True when the server's socket or semaphores exist (JUCE's directory iterator lists no sockets). */
bool hasFilesOf (const juce::String& serverName)
{
    // The underscores on both sides keep a name from matching a longer one: "a1" becomes "_a1_",
    // which "x_a12_0" does not contain.
    const auto marker = "_" + serverName.toStdString() + "_";

    for (const auto& entry : std::filesystem::directory_iterator ("/dev/shm"))
        if (entry.path().filename().string().find (marker) != std::string::npos)
            return true;

    return false;
}

// Uses the default home, so SetUp() has already written a seeded settings file when a test body
// begins.
class ProgramTestEnvironmentTest : public ProgramFixture
{
};

// Follows the whole path from the settings file to a running device: saved, loaded into a second
// model, turned into device state, opened, and heard from.
TEST_F (ProgramTestEnvironmentTest, TheSeededSettingsOpenTheTestsOwnServer)
{
    writeSettingsFile();
    juce::UndoManager undo;
    velmora::Lirado::Model::Model model (&undo);
    auto& settings = model.getSettings();
    ASSERT_TRUE (settings.loadFromFile (velmora::Lirado::Model::Settings::getSettingsFile(), model.getMixer()));
    EXPECT_FALSE (settings.showWhatsNewScreenOnStartup.get());
    EXPECT_FALSE (settings.useSystemAudioDevices.get());
    // Makes sure that the test works on the private home and not on the settings of the user who
    // runs it.
    EXPECT_TRUE (velmora::Lirado::Model::Settings::getSettingsFile().isAChildOf (environment->getHome()));

    juce::AudioDeviceManager devices;
    const auto state = settings.audioDeviceManagerState.get().createXml();
    ASSERT_NE (state, nullptr);
    // An empty string means success. The last argument forbids falling back to a default device,
    // so a wrong seeded name fails here instead of opening something else.
    ASSERT_EQ (devices.initialise (1, 2, state.get(), false), juce::String());
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getTypeName(), "JACK");

    CountingCallback callback;
    devices.addAudioCallback (&callback);
    // An open device alone proves little; at least 11 blocks within 10 s show that the server
    // really drives the callback.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return callback.blocks > 10; }, 10000));
    // `callback` is declared after `devices` and so is destroyed first; the manager must let go of
    // it before that.
    devices.removeAudioCallback (&callback);
    devices.closeAudioDevice();
}

// The second environment lives in an inner scope next to the fixture's one, so its end can be
// observed while the first server keeps running.
TEST_F (ProgramTestEnvironmentTest, ParallelEnvironmentsHaveTheirOwnServersThatEndWithThem)
{
    const auto first = environment->getAudioServer().getName();
    juce::String second;
    {
        ProgramTestEnvironment other;
        ASSERT_TRUE (other.isReady()) << other.getAudioServer().getOutput();
        // Kept outside the scope, since the name is needed to look for leftovers once the server
        // is gone.
        second = other.getAudioServer().getName();
        EXPECT_NE (second, first);
        EXPECT_TRUE (environment->isReady());
        // Shows that the search does find files of a live server; without this, the later checks
        // for none could pass on a wrong marker.
        EXPECT_TRUE (hasFilesOf (second));
    }

    EXPECT_FALSE (hasFilesOf (second));
    EXPECT_TRUE (environment->getAudioServer().isRunning());

    // A killed server leaves no socket behind either.
    environment->getAudioServer().kill();
    EXPECT_FALSE (environment->getAudioServer().isRunning());
    EXPECT_FALSE (hasFilesOf (first));
}

// Builds a small library by hand, so the reader is tested without starting the program.
TEST_F (ProgramTestEnvironmentTest, ReadsTheLibraryRowsOfAChecksumOrAll)
{
    using Rows = std::vector<std::pair<juce::String, juce::String>>;
    // Must come before the folder is made: this is the case of a missing database.
    EXPECT_EQ (ProgramTestEnvironment::readLibraryRows ({}), Rows()) << "no library yet";

    const auto folder = velmora::Lirado::Model::Settings::getApplicationDataDirectory().getChildFile ("Library");
    ASSERT_TRUE (folder.createDirectory());
    // Checked before the database is created, so that the table cannot end up in a real user's
    // library.
    ASSERT_TRUE (folder.isAChildOf (environment->getHome()));
    sqlite3* db = nullptr;
    ASSERT_EQ (sqlite3_open (folder.getChildFile (velmora::Lirado::StorageNames::libraryDatabaseFile).getFullPathName().toRawUTF8(), &db),
               SQLITE_OK);
    // The result is kept and checked only after the close, because a failing ASSERT leaves the
    // test at once and would skip it.
    const auto made = sqlite3_exec (db,
                                    "CREATE TABLE library (id TEXT PRIMARY KEY, fileChecksum TEXT, lastOpened TEXT);"
                                    "INSERT INTO library VALUES ('a', 'one', '2024-01-01 10:00:00'), ('b', 'two', '2024-01-02 10:00:00'),"
                                    " ('c', 'one', '2024-01-03 10:00:00');",
                                    nullptr, nullptr, nullptr);
    sqlite3_close (db);
    ASSERT_EQ (made, SQLITE_OK);

    // Rows a and c share the checksum "one" and b has "two"; an unknown checksum gives an empty
    // list, and an empty one gives all three rows.
    EXPECT_EQ (ProgramTestEnvironment::readLibraryRows ("one"), (Rows { { "a", "2024-01-01 10:00:00" }, { "c", "2024-01-03 10:00:00" } }));
    EXPECT_EQ (ProgramTestEnvironment::readLibraryRows ("two"), (Rows { { "b", "2024-01-02 10:00:00" } }));
    EXPECT_EQ (ProgramTestEnvironment::readLibraryRows ("three"), Rows());
    EXPECT_EQ (ProgramTestEnvironment::readLibraryRows ({}).size(), 3u);
}
} // namespace
} // namespace lirado::test
