/*
 * Sets up what a test of the real program needs and looks at what the program left behind. The
 * constructors prepare the home, start the audio server and export the path of the components
 * report, which programs started afterwards inherit; the destructor undoes this in reverse.
 * Settings are seeded through a temporary model and saved to the file that the program later
 * loads. The library is read straight from its SQLite file, without the program's help.
 */
#include "ProgramTestEnvironment.h"

#include "UniqueTemporaryFolder.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/Model.h"

#include <sqlite3.h>

#include <cstdlib>

namespace lirado::test
{
ProgramTestEnvironment::ProgramTestEnvironment()
    : home (createUniqueTemporaryFolder ("lirado-program-test")),
      ownsHome (true)
{
    // When no folder could be made, the home is not switched and isReady() returns false.
    if (home.isDirectory())
        usePrivateHome (home);

    server = std::make_unique<JackTestServer>();
    reportShownComponents();
}

ProgramTestEnvironment::ProgramTestEnvironment (const juce::File& existingHome)
    : home (existingHome),
      server (std::make_unique<JackTestServer>())
{
    reportShownComponents();
}

void ProgramTestEnvironment::reportShownComponents() const
{
    // Inherited by the programs the test starts (until the environment ends); a report of a program
    // before is no longer valid.
    getComponentsReport().deleteFile();
    setenv ("LIRADO_REPORT_COMPONENTS", getComponentsReport().getFullPathName().toRawUTF8(), 1);
}

ProgramTestEnvironment::~ProgramTestEnvironment()
{
    // The server ends before its home is deleted. A home passed in by the caller stays, as
    // `ownsHome` is false then.
    server.reset();
    ::unsetenv ("LIRADO_REPORT_COMPONENTS");

    if (ownsHome)
        home.deleteRecursively();
}

bool ProgramTestEnvironment::isReady()
{
    return home.isDirectory() && server->isRunning();
}

bool ProgramTestEnvironment::writeSettingsFile (const std::function<void (velmora::Lirado::Model::Settings&)>& edit) const
{
    // The model holds a pointer to the undo manager, so it is declared after it and destroyed
    // before it.
    juce::UndoManager undo;
    velmora::Lirado::Model::Model model (&undo);
    auto& settings = model.getSettings();
    seedSettings (settings);

    // Runs after the seeding, so `edit` can override any seeded value.
    if (edit)
        edit (settings);

    return settings.saveToFile (velmora::Lirado::Model::Settings::getSettingsFile(), model.getMixer());
}

void ProgramTestEnvironment::seedSettings (velmora::Lirado::Model::Settings& settings)
{
    settings.showWhatsNewScreenOnStartup = false;
    settings.showWelcomeScreenOnStartup = false;
    settings.searchForAmplitubeOnStartup = false;

    // The dummy server's ports belong to its client "system", which JUCE's JACK type offers as the device.
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "JACK");
    setup.setAttribute ("audioOutputDeviceName", "system");
    setup.setAttribute ("audioInputDeviceName", "system");
    settings.useSystemAudioDevices = false;
    settings.audioDeviceManagerState = velmora::XmlProperty (&setup);
}

std::vector<std::pair<juce::String, juce::String>> ProgramTestEnvironment::readLibraryRows (const juce::String& checksum)
{
    std::vector<std::pair<juce::String, juce::String>> rows;
    const auto file = velmora::Lirado::Model::Settings::getApplicationDataDirectory()
                          .getChildFile ("Library")
                          .getChildFile (velmora::Lirado::StorageNames::libraryDatabaseFile);
    sqlite3* db = nullptr;

    // Opening read-only never creates a database, so asking early leaves no file behind. If the
    // file is missing, `db` stays null, which sqlite3_close accepts.
    if (file.existsAsFile() && sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_busy_timeout (db, 200);
        sqlite3_stmt* statement = nullptr;

        // Both uses of ?1 share one bound value: an empty checksum makes the first condition true
        // for every row, while "one" leaves only the rows with that checksum.
        if (sqlite3_prepare_v2 (db, "SELECT id, lastOpened FROM library WHERE ?1 = '' OR fileChecksum = ?1;", -1, &statement, nullptr)
            == SQLITE_OK)
        {
            sqlite3_bind_text (statement, 1, checksum.toRawUTF8(), -1, SQLITE_TRANSIENT);

            // The first result other than a row ends the loop, be it the end of the data or a lock
            // held beyond the timeout; the rows read so far are returned.
            while (sqlite3_step (statement) == SQLITE_ROW)
                rows.emplace_back (juce::String::fromUTF8 ((const char*) sqlite3_column_text (statement, 0)),
                                   juce::String::fromUTF8 ((const char*) sqlite3_column_text (statement, 1)));

            sqlite3_finalize (statement);
        }
    }

    // Also needed after a failed open, since SQLite usually hands out a handle even then.
    sqlite3_close (db);
    return rows;
}
} // namespace lirado::test
