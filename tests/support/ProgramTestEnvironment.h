#pragma once

#include "JackTestServer.h"
#include "ShownComponents.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace velmora::Lirado::Model
{
class Settings;
}

namespace lirado::test
{
/** What a test needs that starts the real Lirado program: a private home (HOME, XDG_CONFIG_HOME and
    XDG_RUNTIME_DIR point into it), a JACK dummy server of its own, and a settings file that lets the
    program start on a machine without a sound card without any start-up overlay: the what's-new screen
    seen, no welcome screen, no plug-in search, and the audio devices set to the server's. Every test that
    starts the program uses it, through ProgramFixture or (next to another fixture) as a member. The
    programs it starts describe their shown components in a file of the home (LIRADO_REPORT_COMPONENTS),
    which `readShownComponents` reads, so that tests find buttons and texts by class and text.
    [message thread] */
class ProgramTestEnvironment
{
public:
    /** Creates a home of its own (deleted at the end) and starts the server. */
    ProgramTestEnvironment();
    /** Uses `home`, which the caller has set up and deletes, and starts the server. */
    explicit ProgramTestEnvironment (const juce::File& home);
    ~ProgramTestEnvironment();

    /** True when the home exists and the server takes clients. */
    bool isReady();

    juce::File getHome() const { return home; }
    JackTestServer& getAudioServer() { return *server; }

    /** The file in which the started program describes the components it shows. */
    juce::File getComponentsReport() const { return home.getChildFile ("shown-components.txt"); }

    /** The components that the running program last described (none before its first description). */
    ShownComponents readShownComponents() const { return ShownComponents (getComponentsReport()); }

    /** Writes the settings file as a later start finds it: `seedSettings`, then `edit`. */
    bool writeSettingsFile (const std::function<void (velmora::Lirado::Model::Settings&)>& edit = {}) const;

    /** What a later start finds in the seeded settings: the what's-new screen seen, no welcome screen and no
        plug-in search at start, and the first devices of the JACK server named in JACK_DEFAULT_SERVER. */
    static void seedSettings (velmora::Lirado::Model::Settings& settings);

    /** The (id, lastOpened) of each row of the current home's song library whose file checksum is
        `checksum`, or of every row when `checksum` is empty. Reads the database as it stands while the
        program may be writing it (waiting at most 200 ms for its lock); empty when there is none yet. */
    static std::vector<std::pair<juce::String, juce::String>> readLibraryRows (const juce::String& checksum);

private:
    void reportShownComponents() const;

    juce::File home;
    bool ownsHome = false;
    std::unique_ptr<JackTestServer> server;

    JUCE_DECLARE_NON_COPYABLE (ProgramTestEnvironment)
};
} // namespace lirado::test
