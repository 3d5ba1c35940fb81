/*
 * Exercises saving, selecting, renaming and deleting presets through the controller with a gain
 * fixture plug-in loaded, and checks both the lists in memory and the files on disk. The lists
 * change at once while the files follow later, so tests wait on written() before they look at the
 * disk. Reading back goes through reopen(), which waits for the writes, opens the project again
 * and reloads the lists. Files the controller would not write itself are planted directly in the
 * preset folders.
 */
#include "NamedPipe.h"
#include "PluginTestSupport.h"
#include "SlowDiskCalls.h"

#include "model/AtomicFileWriter.h"

namespace
{
using namespace lirado::test;
using velmora::Lirado::Model::PluginPreset;
using velmora::Lirado::Model::PluginState;

// Starts each test with the gain plug-in installed, described and loaded at a stored gain of 0.5,
// a value the presets here don't use, so a gain read later shows whether a preset was applied.
class PluginPresetsTest : public PluginFixture
{
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        // The order matters: the description comes from the installed bundle, and the project
        // opened below needs both that description and the controller.
        gain = describe (install (GAIN_FIXTURE));
        ASSERT_TRUE (gain.name.isNotEmpty());
        makeController();
        openProject ([&] { setStored (gain, 0.5f); });
        ASSERT_TRUE (host.hosting.getPluginDescription().has_value());
    }

    juce::File userFolder() { return controller->getPresets().getUserPresetFolder (gain); }
    juce::File factoryFolder() { return controller->getPresets().getFactoryPresetFolder (gain); }

    // Goes round the controller, so the file name and the identifier inside the preset can differ.
    // The stream appends to an existing file, so each call needs a fresh name.
    static void writePreset (const juce::File& file, const PluginPreset& preset)
    {
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out (file);
        velmora::StoredForm<PluginPreset>::toVar (preset).writeToStream (out);
    }

    /** True once the presets' files are on the disk as the lists stand. */
    bool written() { return controller->waitForPendingPresetWrites (10000); }

    /** Reads the presets again from the disk, every change written first. */
    void reopen()
    {
        // Without this wait the reload could pass thanks to changes still pending in memory, and
        // would prove nothing about the files.
        EXPECT_TRUE (written());
        openProject ([&] { setStored (gain, 0.5f); });
        controller->getPresets().reload (gain);
    }

    juce::PluginDescription gain;
};

TEST_F (PluginPresetsTest, SavedPresetsAreFilesNamedByUuidAndComeBack)
{
    CountingPluginListener listener;
    controller->addListener (&listener);

    host.hosting.setPluginState (gainState (0.2f));
    const auto first = controller->savePreset ("Preset 2");
    host.hosting.setPluginState (gainState (1.8f));
    const auto second = controller->savePreset ("preset 10");
    ASSERT_TRUE (first.hasValue() && second.hasValue());
    EXPECT_EQ (listener.presetChanges, 2);

    ASSERT_TRUE (written());
    const auto files = userFolder().findChildFiles (juce::File::findFiles, false, "*");
    ASSERT_EQ (files.size(), 2);
    for (const auto& f : files)
    {
        // A dashed UUID has 32 hex digits and 4 dashes, 36 characters. The round trip through
        // juce::Uuid on the next line also checks the dash positions and the lower case.
        EXPECT_EQ (f.getFileName().length(), 36);
        EXPECT_TRUE (juce::Uuid (f.getFileName()).toDashedString() == f.getFileName());
    }

    // The plug-in last held 1.8. Unloading it and opening the project at 0.5 means the 0.2
    // expected below can only come from the selected preset.
    host.hosting.unloadPlugin();
    reopen();
    EXPECT_EQ (controller->getUserPresetEntries().size(), 2u);

    // Selecting restores the gain and ticks the preset.
    controller->selectPreset (first.getValue());
    EXPECT_FLOAT_EQ (host.hosting.gain(), 0.2f);
    EXPECT_EQ (controller->getCurrentPresetId().getValue(), first.getValue());
    EXPECT_TRUE (controller->getPresetEntry (first.getValue()).isTicked);

    // Menu: the factory sub-menu, then "Preset 2" before "preset 10", ids unique, current ticked.
    juce::PopupMenu menu;
    controller->buildPresetMenu (menu);
    juce::StringArray texts;
    std::set<int> ids;
    bool tickedFirst = false;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        texts.add (item.text);
        // Items with ID 0, such as separators or sub-menu headers, can't be chosen by ID and may
        // repeat, so only the others must be unique.
        if (item.itemID != 0)
        {
            EXPECT_TRUE (ids.insert (item.itemID).second);
        }
        if (item.text == "Preset 2")
            tickedFirst = item.isTicked;
    }
    // The order is natural and ignores case: 2 comes before 10, while a plain text comparison of
    // the digits would put "10" first.
    EXPECT_EQ (texts.joinIntoString ("|"), TRANS ("labelFactoryPresetSubMenu") + "|Preset 2|preset 10");
    EXPECT_TRUE (tickedFirst);

    // Selecting through the menu action.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "preset 10")
            it.getItem().action();
    EXPECT_FLOAT_EQ (host.hosting.gain(), 1.8f);

    // Delete removes the preset and its file.
    controller->deletePreset (second.getValue());
    // The list is already shorter here, before the wait; the file is only checked after it.
    EXPECT_EQ (controller->getUserPresetEntries().size(), 1u);
    ASSERT_TRUE (written());
    EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, false, "*").size(), 1);
    reopen();
    EXPECT_EQ (controller->getUserPresetEntries().size(), 1u);
    controller->removeListener (&listener);
}

// The files are written behind the lists: a list read again from a disk that has not caught up yet
// (every change waits on it) shows the presets as the user left them, and the disk ends up the same.
TEST_F (PluginPresetsTest, AListReadBeforeItsFilesAreWrittenShowsTheChanges)
{
    const auto names = [this]
    {
        juce::StringArray list;
        for (const auto& entry : controller->getUserPresetEntries())
            list.add (entry.name);
        // Sorting makes the expected text independent of the order in which the controller lists
        // the entries.
        list.sort (false);
        return list.joinIntoString ("|");
    };

    const auto kept = controller->savePreset ("Kept");
    ASSERT_TRUE (kept.hasValue());
    ASSERT_TRUE (written());

    {
        // Slows the disk for this block only. The wait at the end of the block sits inside it, so
        // the pending writes are done while the slowdown is still in force.
        lirado::test::SlowDiskCalls disk (home, 300);
        const auto added = controller->savePreset ("Added");
        ASSERT_TRUE (added.hasValue());
        ASSERT_TRUE (controller->renamePreset (kept.getValue(), "Renamed"));
        // Reloads directly rather than through reopen(), which would wait for the writes first and
        // hide the very situation under test.
        controller->getPresets().reload (gain);
        EXPECT_EQ (names(), "Added|Renamed");

        controller->deletePreset (added.getValue());
        controller->getPresets().reload (gain);
        EXPECT_EQ (names(), "Renamed");
        EXPECT_TRUE (written());
        EXPECT_GT (disk.getWaits(), 0) << "the slow disk was not used";
    }

    reopen();
    EXPECT_EQ (names(), "Renamed");
    EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}

TEST_F (PluginPresetsTest, EdgeCases)
{
    auto foreign = gain;
    // Only the unique ID differs, so the name and the folder still match and the preset has to be
    // told apart by the plug-in description stored in it.
    foreign.uniqueId += 7;

    // A foreign preset in the same folder; a user and a factory preset with the same identifier.
    writePreset (userFolder().getChildFile ("foreign"), PluginPreset ("Foreign", "f-1", PluginState (foreign, gainState (0.9f))));
    // Identity comes from the "same-id" inside the file, not from the file name "shared", which is
    // why the user and factory presets collide.
    writePreset (userFolder().getChildFile ("shared"), PluginPreset ("User", "same-id", PluginState (gain, gainState (0.3f))));
    writePreset (factoryFolder().getChildFile ("shared"), PluginPreset ("Factory", "same-id", PluginState (gain, gainState (1.2f))));
    writePreset (factoryFolder().getChildFile ("other"), PluginPreset ("Warm", "factory-2", PluginState (gain, gainState (1.1f))));
    userFolder().getChildFile ("garbage").replaceWithText ("not a preset");
    reopen();

    struct Case
    {
        const char* what;
        std::function<void()> run;
    };
    // The cases run in this order on shared state. The refused rename to "User" needs that name
    // still in place, so it precedes the rename that is stored, and the unload comes last because
    // it takes the plug-in away.
    const Case cases[] = {
        { "foreign preset skipped, garbage skipped",
          [&] { EXPECT_EQ (controller->getUserPresetEntries().size(), 1u); } },
        { "user wins over factory",
          [&]
          {
              controller->selectPreset ("same-id");
              // 0.3 is the user preset's gain; the factory preset with the same identifier would
              // give 1.2.
              EXPECT_FLOAT_EQ (host.hosting.gain(), 0.3f);
              EXPECT_FALSE (controller->getPresetEntry ("factory-2").isTicked);
              EXPECT_TRUE (controller->getPresetEntry ("factory-2").isFactoryPreset);
          } },
        { "rename to the same name is refused",
          [&] { EXPECT_FALSE (controller->renamePreset ("same-id", "User")); } },
        { "rename of a factory preset is refused",
          [&] { EXPECT_FALSE (controller->renamePreset ("factory-2", "Cold")); } },
        { "rename of a user preset is stored",
          [&]
          {
              EXPECT_TRUE (controller->renamePreset ("same-id", "Renamed"));
              reopen();
              EXPECT_EQ (controller->getPresetEntry ("same-id").name, "Renamed");
          } },
        { "unknown preset clears the current one",
          [&]
          {
              controller->selectPreset ("nothing-here");
              // The result is present but holds a null identifier, which differs from having no
              // value at all.
              EXPECT_TRUE (controller->getCurrentPresetId().hasValue());
              EXPECT_TRUE (controller->getCurrentPresetId().getValue().isNull());
              EXPECT_TRUE (controller->getPresetEntry ("nothing-here").id.isNull());
          } },
        { "a factory preset cannot be deleted",
          [&]
          {
              controller->deletePreset ("factory-2");
              // Both factory files still count, including the one whose identifier is shared with
              // the user preset.
              EXPECT_EQ (controller->getFactoryPresetEntries().size(), 2u);
          } },
        { "saving without a plug-in saves nothing",
          [&]
          {
              host.hosting.unloadPlugin();
              EXPECT_FALSE (controller->savePreset ("x").hasValue());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.run();
    }
}

TEST_F (PluginPresetsTest, NamesFromPresetFilesAndPluginsStayInsideTheUserFolder)
{
    // An identifier that climbs out of the folder, read from a copied preset file.
    writePreset (userFolder().getChildFile ("evil"), PluginPreset ("Evil", "../x", PluginState (gain, gainState (0.7f))));
    reopen();
    ASSERT_EQ (controller->getUserPresetEntries().size(), 1u);

    // Saving writes every user preset again, the evil one included.
    controller->savePreset ("Good");
    ASSERT_TRUE (written());
    EXPECT_FALSE (userFolder().getParentDirectory().getChildFile ("x").exists());
    EXPECT_FALSE (userFolder().getSiblingFile ("x").exists());
    for (const auto& f : userFolder().getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        EXPECT_TRUE (f.isAChildOf (home.getChildFile ("UserPresets"))) << f.getFullPathName();

    // A plug-in whose name is a path makes one folder.
    auto climbing = gain;
    climbing.descriptiveName = "../../escape";
    EXPECT_EQ (controller->getPresets().getUserPresetFolder (climbing).getParentDirectory(), home.getChildFile ("UserPresets"));
    climbing.descriptiveName = "..";
    EXPECT_EQ (controller->getPresets().getUserPresetFolder (climbing).getParentDirectory(), home.getChildFile ("UserPresets"));
}

TEST_F (PluginPresetsTest, AFailedWriteKeepsTheOldFile)
{
    const auto id = controller->savePreset ("Kept");
    ASSERT_TRUE (id.hasValue());
    ASSERT_TRUE (written());
    const auto file = userFolder().getChildFile (id.getValue().toString());
    const auto before = file.loadFileAsString();

    // The folder becomes read-only: the rename cannot happen and the old file stays whole.
    userFolder().setReadOnly (true, false);
    controller->renamePreset (id.getValue(), "Changed");
    // True here means no write is pending any more, not that the last one succeeded.
    EXPECT_TRUE (written());
    userFolder().setReadOnly (false, false);

    // Root ignores the folder's permission bits, so the rename may go through and the content may
    // change. For root only the file's existence is checked.
    if (::geteuid() != 0)
    {
        EXPECT_EQ (file.loadFileAsString(), before);
    }
    EXPECT_TRUE (file.existsAsFile());
}
TEST_F (PluginPresetsTest, APipeInThePresetFolderIsSkippedUnopened)
{
    writePreset (userFolder().getChildFile ("kept"), PluginPreset ("Kept", "kept-1", PluginState (gain, gainState (0.4f))));
    const auto pipe = userFolder().getChildFile ("pipe");
    // Opening a named pipe for reading blocks until some process opens it for writing, and here
    // none does, so a reload that opened it would hang.
    ASSERT_TRUE (makeNamedPipe (pipe));

    EXPECT_TRUE (finishesWithoutWaitingOn (pipe, [&] { controller->getPresets().reload (gain); }))
        << "reading the presets opened the pipe and waited for a writer";
    ASSERT_EQ (controller->getUserPresetEntries().size(), 1u);
    EXPECT_EQ (controller->getUserPresetEntries().front().name, "Kept");
}
} // namespace
