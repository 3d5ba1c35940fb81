#include "ProgramTestEnvironment.h"

#include "UniqueTemporaryFolder.h"
#include "model/Model.h"

#include <cstdlib>
#include <sys/stat.h>

namespace lirado::test
{
namespace
{
void pointHomeAt (const juce::File& home)
{
    const auto runtime = home.getChildFile ("run");
    runtime.createDirectory();
    ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
}
} // namespace

ProgramTestEnvironment::ProgramTestEnvironment()
    : home (createUniqueTemporaryFolder ("lirado-program-test")),
      ownsHome (true)
{
    if (home.isDirectory())
        pointHomeAt (home);

    server = std::make_unique<JackTestServer>();
}

ProgramTestEnvironment::ProgramTestEnvironment (const juce::File& existingHome)
    : home (existingHome),
      server (std::make_unique<JackTestServer>())
{
}

ProgramTestEnvironment::~ProgramTestEnvironment()
{
    server.reset();

    if (ownsHome)
        home.deleteRecursively();
}

bool ProgramTestEnvironment::isReady()
{
    return home.isDirectory() && server->isRunning();
}

bool ProgramTestEnvironment::writeSettingsFile (const std::function<void (velmora::Lirado::Model::Settings&)>& edit) const
{
    juce::UndoManager undo;
    velmora::Lirado::Model::Model model (&undo);
    auto& settings = model.getSettings();
    seedSettings (settings);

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
} // namespace lirado::test
