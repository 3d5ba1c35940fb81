// Lirado as a program with two amplifier plug-ins (copies of the gain test plug-in under the names
// "AmpliTube 5" and "amplitube") in ~/.vst3: the start-up search reports them found, and after quitting
// the settings file's known plug-in list holds both.
#include "MessagePump.h"
#include "ProgramFixture.h"
#include "Screenshot.h"

#include "model/Model.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace lirado::test
{
namespace
{
juce::File installRenamed (const juce::File& folder, const juce::String& name)
{
    const juce::File source (GAIN_FIXTURE);
    const auto target = folder.getChildFile (name + ".vst3");
    source.copyDirectoryTo (target);

    for (const auto& module : target.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so"))
        module.moveFileTo (module.getSiblingFile (name + ".so"));

    return target;
}

/** The ids of the running processes whose parent is `parent` and whose command is `name`. */
int countChildren (pid_t parent, const juce::String& name)
{
    int count = 0;

    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false, "*"))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto afterName = stat.fromLastOccurrenceOf (") ", false, false);
        const auto command = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);

        if (command == name && afterName.upToFirstOccurrenceOf (" ", false, false) != "Z"
            && afterName.fromFirstOccurrenceOf (" ", false, false).getIntValue() == parent)
            ++count;
    }

    return count;
}

class PluginStartupTest : public ProgramFixture
{
};

TEST_F (PluginStartupTest, AmplifierSearchAtStartFindsBothVersionsAlone)
{
    const auto vst3 = environment->getHome().getChildFile (".vst3");
    vst3.createDirectory();
    const auto five = installRenamed (vst3, "AmpliTube 5");
    const auto plain = installRenamed (vst3, "amplitube");

    writeSettingsFile ([] (auto& settings) { settings.searchForAmplitubeOnStartup = true; });

    std::string program = LIRADO_EXECUTABLE;
    char* argv[] = { program.data(), nullptr };
    pid_t pid = -1;
    ASSERT_EQ (posix_spawn (&pid, LIRADO_EXECUTABLE, nullptr, nullptr, argv, environ), 0);

    // The search runs Sondex once per file; once it is over the result overlay shows.
    bool sawScanner = false;
    const auto searched = pumpMessagesUntil ([&]
                                             {
                                                 const auto running = countChildren (pid, "Sondex");
                                                 sawScanner = sawScanner || running > 0;
                                                 return sawScanner && running == 0;
                                             },
                                             60000);
    EXPECT_TRUE (searched);
    pumpMessagesFor (2000); // lets the result overlay fade in for the picture
    EXPECT_TRUE (saveScreenshot ("lirado-amplifier-found.png").existsAsFile());

    ::kill (pid, SIGTERM);
    int status = 0;
    const auto ended = pumpMessagesUntil ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, 20000);
    if (! ended)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
    }
    ASSERT_TRUE (ended);

    juce::UndoManager undo;
    velmora::Lirado::Model::Model model (&undo);
    ASSERT_TRUE (model.getSettings().loadFromFile (velmora::Lirado::Model::Settings::getSettingsFile(), model.getMixer()));
    auto xml = model.getSettings().knownPluginList.get().createXml();
    ASSERT_NE (xml, nullptr);
    juce::KnownPluginList known;
    known.recreateFromXml (*xml);

    juce::Array<juce::File> files;
    for (const auto& type : known.getTypes())
        files.add (juce::File (type.fileOrIdentifier));
    EXPECT_TRUE (files.contains (five));
    EXPECT_TRUE (files.contains (plain));
}
} // namespace
} // namespace lirado::test
