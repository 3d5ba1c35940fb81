/*
 * Exercises the settings model through its ValueTree nodes and its saved form, from defaults and
 * version upgrades to refused files and writing to disk. The SettingsTest fixture holds live nodes
 * with Settings and Mixer objects built on them, and its helpers save to and load from memory.
 * Tests that need a special file build a tree with storedSettings, change it, compress it with
 * compressTree and load it into the live objects, which keep their state from one loop pass to the
 * next. The AtomicSaveTest fixture gives the disk tests a temporary folder of their own.
 */
#include "DocumentTestSupport.h"
#include "StateTestSupport.h"

#include "model/AtomicFileWriter.h"
#include "model/Mixer.h"
#include "model/Settings.h"
#include "model/SettingsIdentifiers.h"
#include "model/StateIdentifiers.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using velmora::Lirado::Model::AtomicFileWriter;
using velmora::Lirado::Model::Mixer;
using velmora::Lirado::Model::Settings;
namespace IDs = velmora::Lirado::Model::SettingsIDs;
namespace StateIDs = velmora::Lirado::Model::StateIDs;
using document_test::CapturingLogger;
using document_test::compressTree;

// The undo manager and the nodes are declared before the objects built on them, since members are
// constructed in order of declaration and destroyed in reverse. Reordering them would hand
// Settings and Mixer nodes that don't exist yet.
struct SettingsTest : ::testing::Test
{
    juce::UndoManager undo;
    juce::ValueTree settingsNode { IDs::SETTINGS };
    juce::ValueTree mixerNode { StateIDs::MIXER };
    Settings settings { settingsNode, &undo };
    Mixer mixer { mixerNode, &undo };

    juce::MemoryBlock saveToMemory()
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (settings.save (out, mixer));
        return out.getMemoryBlock();
    }

    // The stream reads the block in place instead of copying it, which works because the block
    // outlives this call.
    bool loadFromMemory (const juce::MemoryBlock& block)
    {
        juce::MemoryInputStream in (block, false);
        return settings.load (in, mixer);
    }

    // A file as an older or other program would have written it.
    static juce::ValueTree storedSettings (const juce::String& app, const juce::var& version)
    {
        juce::ValueTree stored { IDs::SETTINGS };
        stored.setProperty (IDs::app, app, nullptr);

        // A void version leaves the property out altogether, which is how the file without a
        // version is made.
        if (! version.isVoid())
            stored.setProperty (IDs::appVersion, version, nullptr);

        return stored;
    }
};

TEST_F (SettingsTest, FreshSettingsWriteTheAlwaysWrittenDefaultsOutsideTheUndoHistory)
{
    // Listed alphabetically and compared element by element, so a missing, additional or misplaced
    // name fails. A new setting that writes its default at construction has to be entered here.
    const std::vector<std::string> written {
        "autoPrelistenWhileChordEditing", "chordBarMode", "chordProApp", "colourTheme",
        "continuePlaybackFromLastStopPosition", "defaultMidiApp", "exportOriginalAudioFile",
        "followPlayCursorOnStepSizeChange", "language", "libraryDirectory", "newColourTheme",
        "noteLevelWhenScrubbing", "restartPlaybackOnLoopStartChange", "restoreAllParametersWhenLoadingBookmark",
        "searchForAmplitubeOnStartup", "showWelcomeScreenOnStartup", "showWhatsNewScreenOnStartup",
        "storeOriginalAudioFileInLibrary", "tuningFrequency", "updateAllParametersOfSelectedBookmark",
        "useSystemAudioDevices"
    };

    EXPECT_EQ (state_test::propertyNamesOf (settingsNode), written);
    EXPECT_FALSE (undo.canUndo());

    EXPECT_EQ (settings.colourTheme.get(), Settings::ColourTheme::dark);
    EXPECT_EQ (settings.chordBarMode.get(), Settings::ChordBarMode::scrolling);
    EXPECT_EQ (settings.language.get(), Settings::Language::english);
    EXPECT_DOUBLE_EQ (settings.tuningFrequency.get().getHz(), 440.0);
    EXPECT_DOUBLE_EQ (settings.noteLevelWhenScrubbing.get(), 0.5);
    EXPECT_EQ (settings.libraryDirectory.get(), Settings::getApplicationDataDirectory().getChildFile ("Library"));
    // This property is not in the list above, so its default comes from reading an absent property
    // and is not stored in the node.
    EXPECT_EQ (settings.lastLeadsheetExportSettings.get().format,
               velmora::Lirado::Model::LeadsheetExportSettings::Format::chordPro);
    EXPECT_TRUE (settings.lastLeadsheetExportSettings.get().openAfterExport);
    // The enumerators numbered 0 are stored as empty values.
    EXPECT_TRUE (settingsNode[IDs::language].isVoid());
    EXPECT_EQ (settingsNode[IDs::colourTheme].toString(), "dark");
}

TEST_F (SettingsTest, DataFoldersLieInTheUserApplicationDataFolder)
{
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    const auto folder = Settings::getApplicationDataDirectory();

    EXPECT_EQ (folder, base.getChildFile ("velmora").getChildFile ("Lirado"));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (Settings::getSettingsFile(), folder.getChildFile ("Lirado.settings"));
    EXPECT_EQ (Settings::getPluginPresetsDirectory(), folder.getChildFile ("PluginPresets"));
    EXPECT_EQ (Settings::getTempDirectory(), folder.getChildFile ("Temp"));
}

TEST_F (SettingsTest, SaveAndLoadRoundTripEverySettingAndTheMixerOutsideTheUndoHistory)
{
    // The values differ from the defaults, such as 432 Hz instead of 440 and a level of 0.25
    // instead of 0.5, so a setting lost on the way would show up as its default.
    settings.language = Settings::Language::german;
    settings.chordBarMode = Settings::ChordBarMode::scrollingXL;
    settings.newColourTheme = Settings::ColourTheme::light;
    settings.tuningFrequency = velmora::MusicTheory::Frequency (432.0);
    settings.noteLevelWhenScrubbing = 0.25;
    settings.defaultMidiApp = "midi-player --open";
    settings.lastMainWindowBounds = juce::Rectangle<int> (10, 20, 800, 600);
    settings.lastOpenDirectory = juce::File ("/home/user/Music");
    settings.pluginSearchPath = juce::FileSearchPath ("/usr/lib/vst3;/opt/plugins");
    velmora::XmlProperty xml;
    // The length of 14 counts the characters of the text without the terminating zero, so the
    // stored bytes are exactly the XML.
    xml.data.append ("<KEYMAPPINGS/>", 14);
    settings.keyPressMapping = xml;
    velmora::Lirado::Model::LeadsheetExportSettings leadsheet;
    leadsheet.format = velmora::Lirado::Model::LeadsheetExportSettings::Format::plainText;
    leadsheet.openAfterExport = false;
    settings.lastLeadsheetExportSettings = leadsheet;
    mixer.balance = 0.75;
    mixer.chordEnable = true;

    const auto file = saveToMemory();

    // The stamps go on the saved copy only.
    EXPECT_FALSE (settingsNode.hasProperty (IDs::app));
    EXPECT_FALSE (settingsNode.hasProperty (IDs::appVersion));

    // A second pair of nodes with its own undo manager takes the file, so no value can be right
    // just because the first objects still hold it, and an undo step found here must come from the
    // second pair.
    juce::UndoManager otherUndo;
    juce::ValueTree otherSettingsNode { IDs::SETTINGS };
    juce::ValueTree otherMixerNode { StateIDs::MIXER };
    Settings other (otherSettingsNode, &otherUndo);
    Mixer otherMixer (otherMixerNode, &otherUndo);

    CapturingLogger logger;
    juce::MemoryInputStream in (file, false);
    ASSERT_TRUE (other.load (in, otherMixer));

    EXPECT_TRUE (logger.lines.empty());
    EXPECT_FALSE (otherUndo.canUndo()) << "loading settings must not be undoable";
    EXPECT_FALSE (otherSettingsNode.hasProperty (IDs::app));
    EXPECT_FALSE (otherSettingsNode.hasProperty (IDs::appVersion));

    // The live node before saving, with colourTheme following newColourTheme.
    auto expected = settingsNode.createCopy();
    // Only newColourTheme was assigned, so the live node still has colourTheme as dark. Light is
    // stored as an empty value, hence the empty var for what loading makes of it.
    expected.setProperty (IDs::colourTheme, juce::var(), nullptr);
    // Comparing whole trees also covers the settings without a check of their own below, such as
    // lastOpenDirectory and pluginSearchPath.
    EXPECT_TRUE (otherSettingsNode.isEquivalentTo (expected));
    EXPECT_TRUE (otherMixerNode.isEquivalentTo (mixerNode));

    EXPECT_EQ (other.language.get(), Settings::Language::german);
    EXPECT_EQ (other.chordBarMode.get(), Settings::ChordBarMode::scrollingXL);
    EXPECT_EQ (other.colourTheme.get(), Settings::ColourTheme::light);
    EXPECT_DOUBLE_EQ (other.tuningFrequency.get().getHz(), 432.0);
    EXPECT_EQ (other.lastMainWindowBounds.get(), juce::Rectangle<int> (10, 20, 800, 600));
    EXPECT_TRUE (other.keyPressMapping.get() == xml);
    EXPECT_TRUE (other.lastLeadsheetExportSettings.get() == leadsheet);
    EXPECT_DOUBLE_EQ (otherMixer.balance.get(), 0.75);
    EXPECT_TRUE (otherMixer.chordEnable.get());
}

TEST_F (SettingsTest, SavedFileIsTheStampedSettingsNodeWithTheMixerAsLastChild)
{
    settingsNode.appendChild (juce::ValueTree ("EXTRA"), nullptr);

    const auto file = saveToMemory();
    juce::MemoryInputStream in (file, false);
    // Reads the saved bytes without going through Settings::load, so the format itself is pinned:
    // a compressed stream holding a ValueTree in its binary form, with the stamps as properties of
    // the root.
    juce::GZIPDecompressorInputStream gzip (in);
    const auto stored = juce::ValueTree::readFromStream (gzip);

    ASSERT_TRUE (stored.hasType (IDs::SETTINGS));
    EXPECT_EQ (stored[IDs::app].toString(), "Lirado");
    // The version is written out here and in the upgrade tests, so raising the application version
    // means changing these expectations too.
    EXPECT_EQ (stored[IDs::appVersion].toString(), "1.2.2");
    ASSERT_EQ (stored.getNumChildren(), 2);
    EXPECT_TRUE (stored.getChild (0).hasType ("EXTRA"));
    EXPECT_TRUE (stored.getChild (1).isEquivalentTo (mixerNode));
}

// One file version and the complete log it should cause, in order; an empty list means that
// loading stays silent.
struct UpgradeCase
{
    const char* fileVersion;
    std::vector<std::string> expectedLog;
};

TEST_F (SettingsTest, UpgradeChainLogsOnlyWhatHappened)
{
    // For 1.0.0 the pieces join to: Settings file was written with application version '1.0.0',
    // application is version '1.2.2'. One such line is expected however many versions lie between,
    // and a newer file gets only the warning.
    const std::string older = "Settings file was written with application version '";
    const std::string tail = "', application is version '1.2.2'";
    const std::string newer = "Settings file was written with a newer application version!";

    const std::vector<UpgradeCase> cases {
        { "1.0.0", { older + "1.0.0" + tail } },
        { "1.0.3", { older + "1.0.3" + tail } },
        { "1.1.0-beta.1", { older + "1.1.0-beta.1" + tail } },
        { "1.1.0", { older + "1.1.0" + tail } },
        { "1.2.0", { older + "1.2.0" + tail } },
        { "1.2.1", { older + "1.2.1" + tail } },
        { "1.2.2", {} },
        { "1.2.3", { newer } },
        { "2.0.0", { newer } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileVersion);
        auto stored = storedSettings ("Lirado", c.fileVersion);
        // This marker shows that the file's contents were taken over, also for a newer version
        // such as 2.0.0, which is warned about but still loaded.
        stored.setProperty (IDs::defaultMidiApp, "from file", nullptr);

        CapturingLogger logger;
        EXPECT_TRUE (loadFromMemory (compressTree (stored)));
        EXPECT_EQ (logger.lines, c.expectedLog);
        EXPECT_EQ (settings.defaultMidiApp.get(), "from file");
        // Cleared so that the next pass finds the marker only if its own file brought it.
        settings.defaultMidiApp = juce::String();
    }
}

// The versions are chosen to tell two upgrade steps with different limits apart. 1.1.0-beta.1 is
// past the first step but still before the second, as a pre-release ranks below 1.1.0 itself, so
// it keeps its welcome setting and loses only the beta folder.
TEST_F (SettingsTest, UpgradeStepsChangeOnlyFilesOlderThanTheirVersion)
{
    struct Case
    {
        const char* version;
        // The same step also clears the last opened project, so this flag decides the expectation
        // for both settings.
        bool welcomeForcedOn;
        bool betaFolderRemoved;
    };

    const Case cases[] {
        { "1.0.3", true, true },
        { "1.1.0-beta.1", false, true },
        { "1.1.0-beta.3", false, true },
        { "1.1.0", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        auto stored = storedSettings ("Lirado", c.version);
        stored.setProperty (IDs::showWelcomeScreenOnStartup, false, nullptr);
        stored.setProperty (IDs::lastOpenedProjectLibraryId, "project-7", nullptr);
        stored.setProperty (IDs::libraryDirectory_beta, "/old/library", nullptr);
        // The live objects are reused, so what an earlier pass loaded is taken out first and
        // cannot be mistaken for the result of this one.
        settingsNode.removeProperty (IDs::libraryDirectory_beta, nullptr);
        settings.lastOpenedProjectLibraryId = juce::String();

        ASSERT_TRUE (loadFromMemory (compressTree (stored)));

        EXPECT_EQ (settings.showWelcomeScreenOnStartup.get(), c.welcomeForcedOn);
        EXPECT_EQ (settings.lastOpenedProjectLibraryId.get(), c.welcomeForcedOn ? juce::String() : juce::String ("project-7"));
        EXPECT_EQ (settingsNode.hasProperty (IDs::libraryDirectory_beta), ! c.betaFolderRemoved);
    }
}

// For each kind of file listed, load() has to return false, log nothing and leave the node as it
// was, so a caller has only the return value to go by.
TEST_F (SettingsTest, ForeignDamagedAndEmptyFilesAreIgnoredSilently)
{
    // Stamped with the right application and version, so the type of its root node is the only
    // reason left to refuse it.
    juce::ValueTree otherType ("PREFERENCES");
    otherType.setProperty (IDs::app, "Lirado", nullptr).setProperty (IDs::appVersion, "1.2.2", nullptr);

    auto valid = storedSettings ("Lirado", "1.2.2");
    valid.setProperty (IDs::defaultMidiApp, "changed", nullptr);
    const auto validFile = compressTree (valid);

    // This block and the next are made from the tree that loads at the end of the test: one breaks
    // off halfway through its compressed bytes, the other is never compressed.
    juce::MemoryBlock truncated (validFile.getData(), validFile.getSize() / 2);
    juce::MemoryBlock notCompressed = document_test::treeBytes (valid);
    juce::MemoryBlock garbage;
    // The fixed seed gives the same 4096 bytes in each run, so a failure can be repeated.
    juce::Random random (7);
    for (int i = 0; i < 4096; ++i)
    {
        const auto byte = static_cast<char> (random.nextInt (256));
        garbage.append (&byte, 1);
    }

    // A ValueTree is a handle to a shared node, so this changes the tree passed in although it
    // arrives by value. The altered setting makes a wrongly accepted file show up in the
    // comparison with the earlier state.
    auto withChange = [] (juce::ValueTree tree) { return tree.setProperty (IDs::defaultMidiApp, "changed", nullptr); };

    const std::vector<std::pair<std::string, juce::MemoryBlock>> files {
        { "other application", compressTree (withChange (storedSettings ("Other", "1.2.2"))) },
        { "no version", compressTree (withChange (storedSettings ("Lirado", juce::var()))) },
        { "unreadable version", compressTree (withChange (storedSettings ("Lirado", "latest"))) },
        { "other node type", compressTree (withChange (otherType)) },
        { "truncated", truncated },
        { "not compressed", notCompressed },
        { "garbage", garbage },
        { "empty", {} },
    };

    // A deep copy is needed, as a plain copy of the handle would refer to the same node and the
    // comparison could never fail.
    const auto before = settingsNode.createCopy();

    for (const auto& [name, file] : files)
    {
        SCOPED_TRACE (name);
        CapturingLogger logger;
        EXPECT_FALSE (loadFromMemory (file));
        EXPECT_TRUE (logger.lines.empty());
        EXPECT_TRUE (settingsNode.isEquivalentTo (before));
    }

    // The intact file loads, so the cases above failed for their own reasons.
    EXPECT_TRUE (loadFromMemory (validFile));
    EXPECT_EQ (settings.defaultMidiApp.get(), "changed");
}

TEST_F (SettingsTest, StoredEnumerationsAndClampedLevelReadAsDocumented)
{
    // A name that matches no mode, like wide, and empty text both read as normal, although fresh
    // settings start with scrolling. The fallback for such text is thus not the default of new
    // settings.
    const std::vector<std::pair<juce::var, Settings::ChordBarMode>> chordBarCases {
        { "scrollingXL", Settings::ChordBarMode::scrollingXL },
        { "scrolling", Settings::ChordBarMode::scrolling },
        { "wide", Settings::ChordBarMode::normal },
        { "", Settings::ChordBarMode::normal },
    };

    for (const auto& [stored, expected] : chordBarCases)
    {
        settingsNode.setProperty (IDs::chordBarMode, stored, nullptr);
        EXPECT_EQ (settings.chordBarMode.get(), expected) << stored.toString();
    }

    auto stored = storedSettings ("Lirado", "1.2.2");
    // The two theme settings disagree on purpose: an empty newColourTheme means light and wins
    // over the stored dark, so colourTheme reads light.
    stored.setProperty (IDs::newColourTheme, juce::var(), nullptr);
    stored.setProperty (IDs::colourTheme, "dark", nullptr);
    ASSERT_TRUE (loadFromMemory (compressTree (stored)));
    EXPECT_EQ (settings.colourTheme.get(), Settings::ColourTheme::light);

    // Assigning limits the value to the nearest end, 2.0 to 1.0. Loading treats a level outside
    // the range differently: the next test has 3.0 read as the default 0.5.
    settings.noteLevelWhenScrubbing = 2.0;
    EXPECT_DOUBLE_EQ (static_cast<double> (settingsNode[IDs::noteLevelWhenScrubbing]), 1.0);
}

// Numbers the preferences never set (a tuning of 2^31-1 Hz, 1e308, 0 or -1 Hz, a note level of 3, a text
// where a number belongs, a list) read as their defaults and are saved so; the ends of the preferences' ranges and
// a value within them read as stored. Every value read lies within the table's ranges.
TEST_F (SettingsTest, StoredValuesTheProgramNeverSetsReadAsTheirDefaults)
{
    // Refused values are replaced, not limited: 399.9 gives 440, though 400 is the nearest allowed
    // tuning. Text is judged by its content, so the text 450 reads as a number, while a list is
    // refused even with a usable number inside.
    const struct
    {
        juce::Identifier property;
        juce::var stored;
        double expected;
    } cases[] = {
        { IDs::tuningFrequency, std::numeric_limits<int>::max(), 440.0 },
        { IDs::tuningFrequency, 1.0e308, 440.0 },
        { IDs::tuningFrequency, 0, 440.0 },
        { IDs::tuningFrequency, -1, 440.0 },
        { IDs::tuningFrequency, (juce::int64) 1 << 40, 440.0 },
        { IDs::tuningFrequency, "not a number", 440.0 },
        { IDs::tuningFrequency, juce::Array<juce::var> { 450.0 }, 440.0 },
        { IDs::tuningFrequency, "450", 450.0 },
        { IDs::tuningFrequency, 399.9, 440.0 },
        { IDs::tuningFrequency, 500.1, 440.0 },
        { IDs::tuningFrequency, 400, 400.0 },
        { IDs::tuningFrequency, 500.0, 500.0 },
        { IDs::tuningFrequency, 432.5, 432.5 },
        { IDs::noteLevelWhenScrubbing, 3.0, 0.5 },
        { IDs::noteLevelWhenScrubbing, -1, 0.5 },
        { IDs::noteLevelWhenScrubbing, 0.25, 0.25 },
        { IDs::noteLevelWhenScrubbing, 1, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.property.toString() + " " + c.stored.toString());
        // A value of its own first, so that a refused one cannot pass by leaving an earlier value.
        settings.tuningFrequency = velmora::MusicTheory::Frequency (470.0);
        // Neither 470 nor 0.75 appears among the expected results, so a load that changed nothing
        // would be noticed.
        settings.noteLevelWhenScrubbing = 0.75;

        // With the current version the file counts as neither older nor newer, so the result
        // depends on the stored value alone.
        auto stored = storedSettings ("Lirado", Settings::currentApplicationVersion);
        stored.setProperty (c.property, c.stored, nullptr);
        ASSERT_TRUE (loadFromMemory (compressTree (stored)));

        const auto read = c.property == IDs::tuningFrequency ? settings.tuningFrequency.get().getHz() : settings.noteLevelWhenScrubbing.get();
        EXPECT_DOUBLE_EQ (read, c.expected);

        // Looks at the raw node for each property in the table, not just the one under test, so
        // the correction has to be in the stored value and not only in what the getter returns.
        for (const auto& range : Settings::getStoredRanges())
        {
            const auto number = static_cast<double> (settingsNode[range.property]);
            EXPECT_TRUE (number >= range.minimum && number <= range.maximum) << range.property.toString() << " reads " << number;
        }

        // Saved as read.
        juce::ValueTree savedNode { IDs::SETTINGS };
        juce::ValueTree savedMixer { StateIDs::MIXER };
        Settings saved { savedNode, nullptr };
        Mixer savedMixerObject { savedMixer, nullptr };
        const auto savedFile = saveToMemory();
        juce::MemoryInputStream in (savedFile, false);
        ASSERT_TRUE (saved.load (in, savedMixerObject));
        EXPECT_DOUBLE_EQ (static_cast<double> (savedNode[c.property]), c.expected);
    }
}

// Keeps the property names in the order of the calls, duplicates included, so one comparison
// covers which settings are forwarded, how often and in what order.
class LoggingSettingsListener : public Settings::Listener
{
public:
    void settingsPropertyChanged (velmora::ModelPropertySpec& property) override
    {
        names.push_back (property.getName().toString().toStdString());
    }

    std::vector<std::string> names;
};

TEST_F (SettingsTest, ListenersHearOfTheSevenForwardedPropertiesOnly)
{
    LoggingSettingsListener listener;
    settings.addListener (&listener);

    // A ValueTree reports a property only when its value changes, so the assignments need values
    // other than those already stored; the tuning goes from 440 to 441, for instance.
    settings.language = Settings::Language::german;
    settings.followPlayCursorOnStepSizeChange = true;
    settings.restartPlaybackOnLoopStartChange = false;
    settings.chordBarMode = Settings::ChordBarMode::normal;
    settings.tuningFrequency = velmora::MusicTheory::Frequency (441.0);
    settings.noteLevelWhenScrubbing = 0.1;
    velmora::XmlProperty plugins;
    plugins.data.append ("<PLUGINS/>", 10);
    settings.knownPluginList = plugins;
    // Not forwarded.
    settings.colourTheme = Settings::ColourTheme::light;
    settings.defaultMidiApp = "x";
    settings.showWelcomeScreenOnStartup = false;

    EXPECT_EQ (listener.names, (std::vector<std::string> { "language", "followPlayCursorOnStepSizeChange",
                                                           "restartPlaybackOnLoopStartChange", "chordBarMode",
                                                           "tuningFrequency", "noteLevelWhenScrubbing", "knownPluginList" }));
    // The listener is a local and is destroyed before the settings object, which must not be left
    // with its address.
    settings.removeListener (&listener);
}

//==============================================================================
struct AtomicSaveTest : ::testing::Test
{
    // Used for its unique path, at which SetUp creates a folder. TearDown removes that folder with
    // its contents before the holder is destroyed, as the holder's own clean-up is meant for a
    // single file.
    juce::TemporaryFile folderHolder;
    juce::File folder;

    void SetUp() override
    {
        folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    // The first count leaves out hidden entries and the second adds files whose names start with a
    // dot, so a leftover temporary file is found even where such names are hidden.
    int numFilesInFolder() const { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*") + folder.getNumberOfChildFiles (juce::File::findFiles, ".*"); }
};

// The callback's return value decides: false drops what was written, true puts it in the target's
// place. The second write also shows that an earlier failure does not block later ones.
TEST_F (AtomicSaveTest, FailedWriteLeavesTheOldFileIntactAndReportsFailure)
{
    const auto target = folder.getChildFile ("Lirado.settings");
    ASSERT_TRUE (target.replaceWithText ("previous good copy"));

    const auto result = AtomicFileWriter::write (target, [] (juce::OutputStream& out)
                                                 {
                                                     // Bytes do reach the stream before the failure;
                                                     // written straight into the target, they would have
                                                     // destroyed the old text.
                                                     out.writeString ("half of the new con");
                                                     return false; // the write was interrupted
                                                 });

    EXPECT_FALSE (result);
    EXPECT_EQ (target.loadFileAsString(), "previous good copy");
    EXPECT_EQ (numFilesInFolder(), 1) << "the temporary file must not be left behind";

    EXPECT_TRUE (AtomicFileWriter::write (target, [] (juce::OutputStream& out) { return out.writeText ("new", false, false, nullptr); }));
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (numFilesInFolder(), 1);
}

TEST_F (AtomicSaveTest, SettingsSaveToFileReportsTheRealResult)
{
    juce::UndoManager undo;
    juce::ValueTree settingsNode { IDs::SETTINGS };
    juce::ValueTree mixerNode { StateIDs::MIXER };
    Settings settings (settingsNode, &undo);
    Mixer mixer (mixerNode, &undo);
    settings.defaultMidiApp = "saved";

    const auto target = folder.getChildFile ("Lirado.settings");
    ASSERT_TRUE (settings.saveToFile (target, mixer));
    // The parent folder does not exist, and saving is expected to report that rather than succeed
    // by creating it.
    EXPECT_FALSE (settings.saveToFile (folder.getChildFile ("missing").getChildFile ("Lirado.settings"), mixer));
    EXPECT_FALSE (settings.saveToFile (folder, mixer)) << "a folder is no settings file";

    // Fresh nodes take the loaded data, so the saved value can only come from the file.
    juce::ValueTree readNode { IDs::SETTINGS };
    juce::ValueTree readMixerNode { StateIDs::MIXER };
    Settings read (readNode, &undo);
    Mixer readMixer (readMixerNode, &undo);
    EXPECT_TRUE (read.loadFromFile (target, readMixer));
    EXPECT_EQ (read.defaultMidiApp.get(), "saved");
    EXPECT_FALSE (read.loadFromFile (folder.getChildFile ("absent.settings"), readMixer));
}
} // namespace
