#include "PluginTestSupport.h"

#include "plugins/PluginLoadGuard.h"
#include "plugins/PluginSearch.h"

namespace
{
using namespace lirado::test;
using velmora::Lirado::BookmarkController;
using velmora::Lirado::PluginController;
using velmora::Lirado::Model::PluginState;
using RT = juce::RelativeTime;

class PluginControllerTest : public PluginFixture
{
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        gain = describe (install (GAIN_FIXTURE));
        ASSERT_TRUE (gain.name.isNotEmpty());
        other = gain;
        other.name = other.descriptiveName = "Missing";
        other.fileOrIdentifier = vst3.getChildFile ("Missing.vst3").getFullPathName(); // not installed: loads fail
    }

    juce::PluginDescription gain, other;
};

TEST_F (PluginControllerTest, OpeningProjectsMakesThePluginFollow)
{
    auto& plugins = makeController();
    auto& engine = host.hosting;

    // Stored plug-in loads with its state.
    openProject ([&] { setStored (gain, 0.25f); });
    ASSERT_TRUE (engine.getPluginDescription().has_value());
    EXPECT_EQ (engine.loads, 1);
    EXPECT_FLOAT_EQ (engine.gain(), 0.25f);

    // The same plug-in again: the instance stays, the state is restored.
    auto* instance = engine.plugin.get();
    openProject ([&] { setStored (gain, 0.75f); });
    EXPECT_EQ (engine.loads, 1);
    EXPECT_EQ (engine.plugin.get(), instance);
    EXPECT_FLOAT_EQ (engine.gain(), 0.75f);

    // An empty description removes the plug-in and the current preset.
    openProject ([&] { file().engineState.pluginState = velmora::Optional<PluginState> (PluginState()); });
    EXPECT_FALSE (engine.getPluginDescription().has_value());
    EXPECT_TRUE (plugins.getCurrentPresetId().hasValue());
    EXPECT_TRUE (plugins.getCurrentPresetId().getValue().isNull());

    // No stored state: the default plug-in with its default state, or none.
    settings().defaultPluginDescription = velmora::Optional<juce::PluginDescription> (gain);
    openProject ([&] { file().engineState.pluginState.resetToDefault(); });
    ASSERT_TRUE (engine.getPluginDescription().has_value());
    EXPECT_FLOAT_EQ (engine.gain(), 1.0f);

    settings().defaultPluginDescription = velmora::Optional<juce::PluginDescription>();
    openProject ([&] { file().engineState.pluginState.resetToDefault(); });
    EXPECT_FALSE (engine.getPluginDescription().has_value());
}

TEST_F (PluginControllerTest, BookmarkStatesClearOnlyWhenTheOpenDocumentChangesPlugin)
{
    auto bookmarks = new BookmarkController (host);
    host.controllers.add (bookmarks);
    makeController();
    LogCollector log;

    // The engine still holds the previous project's plug-in; the next project stores another one.
    openProject ([&] { setStored (gain, 0.5f); });
    velmora::Lirado::Model::Bookmark* bookmark = nullptr;
    openProject ([&]
                 {
                     file().engineState.pluginState = velmora::Optional<PluginState> (PluginState (other, gainState (0.1f)));
                     bookmark = file().bookmarks.addBookmark (RT (1.0), RT (2.0), "b");
                     bookmark->pluginState = velmora::Optional<PluginState> (PluginState (other, gainState (0.3f)));
                 });
    ASSERT_NE (bookmark, nullptr);
    EXPECT_TRUE (bookmark->pluginState.get().hasValue()) << "opening keeps the opened project's bookmark states";
    EXPECT_FALSE (log.contains ("Clear plugin states in bookmarks"));

    // In the open document another plug-in replaces the loaded one: the bookmarks' states go.
    setStored (gain, 0.5f);
    bookmark->pluginState = velmora::Optional<PluginState> (PluginState (gain, gainState (0.3f)));
    file().engineState.pluginState = velmora::Optional<PluginState> (PluginState (other, gainState (0.1f)));
    EXPECT_TRUE (log.contains ("Clear plugin states in bookmarks"));
    EXPECT_FALSE (bookmark->pluginState.get().hasValue());
}

TEST_F (PluginControllerTest, StoringAChangedStateComesBack)
{
    auto& plugins = makeController();
    auto& engine = host.hosting;
    CountingPluginListener listener;
    plugins.addListener (&listener);

    openProject ([&] { setStored (gain, 0.25f); });
    auto* instance = engine.plugin.get();
    const auto preset = plugins.savePreset ("Chosen");
    ASSERT_TRUE (preset.hasValue());
    plugins.selectPreset (preset.getValue());
    host.undo.clearUndoHistory();

    engine.setPluginState (gainState (1.5f));
    const auto presetsBefore = listener.presetChanges;
    const auto currentBefore = listener.currentChanges;
    const auto restoresBefore = engine.stateRestores;
    plugins.storePluginStateInModel();

    const auto stored = file().engineState.pluginState.get();
    ASSERT_TRUE (stored.hasValue());
    EXPECT_FLOAT_EQ (gainOf (stored.getValue().getState()), 1.5f);
    EXPECT_EQ (engine.plugin.get(), instance);
    EXPECT_FLOAT_EQ (engine.gain(), 1.5f);
    // Writing down what the plug-in does is no change for it: it is not handed its own state back
    // (which could break its sound), the chosen preset stays, and there is nothing to undo.
    EXPECT_EQ (engine.stateRestores, restoresBefore);
    EXPECT_EQ (listener.presetChanges, presetsBefore);
    EXPECT_EQ (listener.currentChanges, currentBefore);
    EXPECT_EQ (plugins.getCurrentPresetId().getValue(), preset.getValue());
    EXPECT_FALSE (host.undo.canUndo());
    plugins.removeListener (&listener);

    // Without a plug-in: an engaged state with an empty description and block.
    engine.unloadPlugin();
    plugins.storePluginStateInModel();
    ASSERT_TRUE (file().engineState.pluginState.get().hasValue());
    EXPECT_EQ (file().engineState.pluginState.get().getValue().getState().getSize(), 0u);
    EXPECT_TRUE (file().engineState.pluginState.get().getValue().getPluginDescription().name.isEmpty());
}

TEST_F (PluginControllerTest, FailedLoadIsLoggedAndKeepsTheStoredState)
{
    auto& plugins = makeController();
    CountingPluginListener listener;
    plugins.addListener (&listener);
    LogCollector log;

    openProject ([&] { setStored (other, 0.6f); });
    EXPECT_TRUE (log.contains ("Fail to load plugin: "));
    EXPECT_FALSE (host.hosting.getPluginDescription().has_value());
    EXPECT_EQ (listener.presetChanges, 0);
    EXPECT_TRUE (host.boxes.empty());

    // Saving the project must not replace the project's plug-in by an empty description.
    plugins.storePluginStateInModel();
    ASSERT_TRUE (file().engineState.pluginState.get().hasValue());
    EXPECT_TRUE (file().engineState.pluginState.get().getValue().getPluginDescription().isDuplicateOf (other));
    EXPECT_FLOAT_EQ (gainOf (file().engineState.pluginState.get().getValue().getState()), 0.6f);
    plugins.removeListener (&listener);
}

TEST_F (PluginControllerTest, GuardLeftByACrashKeepsThePluginFromLoadingAtOpen)
{
    // A guard file names the plug-in that was being loaded when the program ended.
    velmora::Lirado::PluginLoadGuard (home.getChildFile ("guard")).arm (gain);
    LogCollector log;
    auto& plugins = makeController();

    openProject ([&] { setStored (gain, 0.4f); });
    EXPECT_FALSE (host.hosting.getPluginDescription().has_value());
    EXPECT_EQ (host.hosting.loads, 0);

    plugins.storePluginStateInModel();
    EXPECT_TRUE (file().engineState.pluginState.get().getValue().getPluginDescription().isDuplicateOf (gain));

    // The user chooses it in the open document: it loads, and once it has run the guard goes.
    setStored (gain, 0.4f);
    file().engineState.pluginState = velmora::Optional<PluginState> (PluginState (gain, gainState (0.45f)));
    EXPECT_EQ (host.hosting.loads, 1);
    EXPECT_TRUE (pumpMessagesUntil ([this] { return ! home.getChildFile ("guard").exists(); }, 5000));
}

TEST_F (PluginControllerTest, GuardIsWrittenBeforeTheLoadAndRemovedAfterARun)
{
    const auto guardFile = home.getChildFile ("guard");
    juce::String guardDuringLoad;
    host.hosting.onLoad = [&] { guardDuringLoad = guardFile.loadFileAsString(); };
    makeController();

    openProject ([&] { setStored (gain, 0.4f); });
    EXPECT_EQ (guardDuringLoad, gain.createIdentifierString());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! guardFile.exists(); }, 5000));

    // A load that fails leaves no guard either.
    openProject ([&] { setStored (other, 0.4f); });
    EXPECT_FALSE (guardFile.exists());
}

TEST_F (PluginControllerTest, MergeSortsAndWritesTheSetting)
{
    auto& plugins = makeController();
    const auto before = settings().knownPluginList.get().toVar().toString();

    plugins.mergeScanResult (juce::KnownPluginList());
    EXPECT_EQ (plugins.getKnownPluginList().getNumTypes(), 0);
    EXPECT_EQ (settings().knownPluginList.get().toVar().toString(), before);

    juce::KnownPluginList result;
    for (const auto* name : { "zeta", "Alpha", "mid" })
    {
        auto type = gain;
        type.name = name;
        type.fileOrIdentifier = vst3.getChildFile (juce::String (name) + ".vst3").getFullPathName();
        result.addType (type);
    }
    result.addToBlacklist ("/nowhere/broken.vst3");
    plugins.mergeScanResult (result);

    juce::StringArray names;
    for (const auto& type : plugins.getKnownPluginList().getTypes())
        names.add (type.name);
    EXPECT_EQ (names.joinIntoString (","), "Alpha,mid,zeta");

    auto xml = settings().knownPluginList.get().createXml();
    ASSERT_NE (xml, nullptr);
    juce::KnownPluginList fromSetting;
    fromSetting.recreateFromXml (*xml);
    EXPECT_EQ (fromSetting.getNumTypes(), 3);
    EXPECT_TRUE (fromSetting.getBlacklistedFiles().contains ("/nowhere/broken.vst3"));

    // A new controller reads the list back.
    host.controllers.removeObject (controller);
    auto& again = makeController();
    EXPECT_EQ (again.getKnownPluginList().getNumTypes(), 3);
}

TEST_F (PluginControllerTest, SearchPathDefaultsAndSetting)
{
    auto& plugins = makeController();
    const auto defaults = velmora::Lirado::getDefaultPluginSearchPath();

    // First start: the setting receives the default folders, VST2 first.
    EXPECT_EQ (settings().pluginSearchPath.get().toString(), defaults.toString());
    EXPECT_EQ (defaults[0], juce::File ("/usr/lib/vst"));
    EXPECT_EQ (defaults[defaults.getNumPaths() - 1], home.getChildFile (".vst3"));

    // Defaults plus the setting, each folder once; a default removed from the setting is searched all the same.
    juce::FileSearchPath fromSettings;
    fromSettings.add (home.getChildFile ("extra"));
    fromSettings.add (juce::File ("/usr/lib/vst3"));
    settings().pluginSearchPath = fromSettings;

    const auto path = plugins.getSearchPath();
    EXPECT_EQ (path.getNumPaths(), defaults.getNumPaths() + 1);
    for (int i = 0; i < defaults.getNumPaths(); ++i)
        EXPECT_EQ (path[i], defaults[i]);
    EXPECT_EQ (path[defaults.getNumPaths()], home.getChildFile ("extra"));

    // A setting that is already there is kept at the next start.
    host.controllers.removeObject (controller);
    makeController();
    EXPECT_EQ (settings().pluginSearchPath.get().toString(), fromSettings.toString());
}
} // namespace

namespace
{
using namespace lirado::test;

constexpr const char* childFolderVariable = "LIRADO_PLUGIN_GUARD_CHILD_FOLDER";

// The child of the next case: loads the gain plug-in with the guard in the given folder, says so, and
// stays inside the plug-in's first second until it is killed. Skipped when run on its own.
TEST_F (PluginControllerTest, ChildThatIsKilledWhileThePluginRuns)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable (childFolderVariable, {});
    if (folder.isEmpty())
        GTEST_SKIP() << "only run as the child of GuardSurvivesAProgramKilledWhileThePluginRuns";

    // The parent's installed plug-in, so that both name the same file.
    gain = describe (juce::File (folder).getSiblingFile (".vst3").getChildFile (juce::File (GAIN_FIXTURE).getFileName()));
    prepareOptions = [folder] (auto& options) { options.guardFile = juce::File (folder).getChildFile ("guard"); };
    makeController();
    openProject ([&] { setStored (gain, 0.3f); });
    juce::File (folder).getChildFile ("loaded").replaceWithText (host.hosting.getPluginDescription().has_value() ? "yes" : "no");
    juce::WaitableEvent().wait (-1);
}

TEST_F (PluginControllerTest, GuardSurvivesAProgramKilledWhileThePluginRuns)
{
    const auto folder = home.getChildFile ("child");
    folder.createDirectory();
    ::setenv (childFolderVariable, folder.getFullPathName().toRawUTF8(), 1);

    juce::ChildProcess child;
    const auto started = child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                         "--gtest_filter=PluginControllerTest.ChildThatIsKilledWhileThePluginRuns" },
                                      0);
    ::unsetenv (childFolderVariable);
    ASSERT_TRUE (started);
    const auto loaded = pumpMessagesUntil ([&] { return folder.getChildFile ("loaded").existsAsFile(); }, 30000);
    child.kill();
    ASSERT_TRUE (loaded);
    EXPECT_EQ (folder.getChildFile ("loaded").loadFileAsString(), "yes");
    ASSERT_TRUE (folder.getChildFile ("guard").existsAsFile());

    // The next start opens the project without loading the plug-in, and keeps its stored state.
    LogCollector log;
    prepareOptions = [folder] (auto& options) { options.guardFile = folder.getChildFile ("guard"); };
    auto& plugins = makeController();
    openProject ([&] { setStored (gain, 0.3f); });
    EXPECT_EQ (host.hosting.loads, 0);
    EXPECT_TRUE (log.contains ("Not loading plugin"));
    plugins.storePluginStateInModel();
    EXPECT_TRUE (file().engineState.pluginState.get().getValue().getPluginDescription().isDuplicateOf (gain));
}
} // namespace
