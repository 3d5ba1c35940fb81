// The settings controller in a private home: first start, the ChordPro program found on the PATH,
// the round trip of theme, window bounds and key mappings through the settings file, a damaged file
// kept aside, writing when the preferences are left, and a failed write that keeps the old file.
#include "ControllerTestSupport.h"
#include "MessagePump.h"
#include "UniqueTemporaryFolder.h"

#include "controllers/SettingsController.h"

#include <sys/resource.h>
#include <csignal>
#include <unistd.h>

using velmora::Lirado::SettingsController;
namespace Model = velmora::Lirado::Model;

namespace
{
using Content = Model::ViewState::MainWindowContent;

// The key mapping XML holds command IDs as hexadecimal text, 186ba for this one, which is why the
// round trip test reads the attribute back as hex.
constexpr juce::CommandID playCommand = 100026;
constexpr juce::CommandID loopCommand = 100030;

/** Two commands with default keys: space plays, "l" loops. */
struct CommandTarget : juce::ApplicationCommandTarget
{
    // Ends the chain of targets here.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.addArray ({ playCommand, loopCommand }); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo (id == playCommand ? "Play" : "Loop", {}, "Playback", 0);
        // These defaults are the base from which the stored key mappings record their differences.
        info.addDefaultKeypress (id == playCommand ? juce::KeyPress::spaceKey : 'l', juce::ModifierKeys::noModifiers);
    }
    // Does no work, since the tests look at the key assignments and never at the effect of a
    // command.
    bool perform (const InvocationInfo&) override { return true; }
};

/** A test host whose command manager knows the two commands. */
struct SettingsHost : controllers_test::FakeHost
{
    // The body runs after `target` is constructed, so the command manager can query it.
    // Registering also assigns the default keys.
    SettingsHost() { commands.registerAllCommandsForTarget (&target); }

    juce::Array<juce::KeyPress> keysOf (juce::CommandID id) { return commands.getKeyMappings()->getKeyPressesAssignedToCommand (id); }

    CommandTarget target;
};

/** Sets an environment variable for the life of the object. */
struct ScopedEnvironment
{
    ScopedEnvironment (const char* nameToSet, const juce::String& value)
        : name (nameToSet)
    {
        // Copied at once, because the pointer from getenv may not stay valid after the variable is
        // changed.
        if (const auto* old = ::getenv (name))
            previous = juce::String (old);

        // An empty value removes the variable instead of setting it to an empty string.
        if (value.isEmpty())
            ::unsetenv (name);
        else
            ::setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironment()
    {
        // No stored value means the variable did not exist before, so it is removed again; one
        // that existed but was empty is set back to empty.
        if (previous.has_value())
            ::setenv (name, previous->toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

    // Only the pointer is kept, so the text must outlive the object. The tests pass string
    // literals.
    const char* name;
    std::optional<juce::String> previous;
};

// Gives each test its own home folder and points the environment at it, so that neither the
// settings nor the programs of the machine running the tests play a part.
class SettingsControllerTest : public ::testing::Test
{
protected:
    // Loading settings installs translations for the whole process, so they are taken out here.
    // Write permission is given back recursively first, as a read-only folder would stop the
    // deletion. The body runs before the members are destroyed, so the environment is restored
    // only after the folder is gone.
    ~SettingsControllerTest() override
    {
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        home.setReadOnly (false, true);
        home.deleteRecursively();
    }

    static juce::File settingsFile() { return Model::Settings::getSettingsFile(); }

    /** Writes an executable (or plain) file `name` in `folder` of the home. */
    juce::File makeProgram (const juce::String& folder, const juce::String& name, bool executable = true)
    {
        const auto file = home.getChildFile (folder).getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("#!/bin/sh\n");
        // Set in both cases, so that passing false gives a file with the right name that cannot be
        // run.
        file.setExecutePermission (executable);
        return file;
    }

    // Must stay the first member: members are initialised in the order of declaration, and the
    // variables below take their paths from it.
    juce::File home = lirado::test::createUniqueTemporaryFolder ("lirado-settings");
    ScopedEnvironment homeVariable { "HOME", home.getFullPathName() };
    // The empty value unsets the variable, so a configuration folder set on the machine cannot
    // take the place of the private home.
    ScopedEnvironment configVariable { "XDG_CONFIG_HOME", {} };
    // Names a folder that is never created, so a ChordPro program installed on the machine is not
    // found. Tests that need one set their own PATH.
    ScopedEnvironment pathVariable { "PATH", home.getChildFile ("nothing").getFullPathName() };
};

TEST_F (SettingsControllerTest, NoFileIsAFirstStartWithTheDefaults)
{
    SettingsHost host;
    // Starts with the opposite of the expected result, so the true below must come from
    // loadSettings. The other tests that expect false start with true for the same reason.
    bool firstStart = false;
    SettingsController::loadSettings (host, firstStart);

    EXPECT_TRUE (firstStart);
    auto& settings = host.model.getSettings();
    EXPECT_EQ (settings.colourTheme.get(), settings.colourTheme.getDefaultValue());
    EXPECT_EQ (settings.libraryDirectory.get(), settings.libraryDirectory.getDefaultValue());
    EXPECT_TRUE (settings.chordProApp.get().isEmpty());
    // Loading must not create the file; that is left to saving.
    EXPECT_FALSE (settingsFile().exists());
    EXPECT_FALSE (host.undo.canUndo());
    EXPECT_EQ (TRANS ("errorError"), juce::String ("Error")) << "the English texts are installed";
}

TEST_F (SettingsControllerTest, ChordProProgramIsFoundOnThePath)
{
    const auto folder = [this] (const char* name) { return home.getChildFile (name).getFullPathName(); };
    // With the path a:b the result is the program in b although a comes first, because the name
    // chordpro outranks the order of the folders.
    const auto wx = makeProgram ("a", "wxchordpro");
    const auto cli = makeProgram ("b", "chordpro");
    makeProgram ("c", "chordpro", false);
    // This one can be run, so when the entry "d" gives no result, the reason is that the entry is
    // relative and not that a program is lacking.
    const auto relative = makeProgram ("d", "chordpro");

    const struct
    {
        const char* name;
        juce::String path;
        juce::String expected;
    } cases[] = {
        { "the command-line program wins over an earlier wxchordpro", folder ("a") + ":" + folder ("b"), cli.getFullPathName() },
        { "wxchordpro when there is no chordpro", folder ("a"), wx.getFullPathName() },
        { "a file that is not executable is skipped", folder ("c") + ":" + folder ("a"), wx.getFullPathName() },
        { "empty and relative entries are skipped", "::d:" + folder ("c"), {} },
        { "nothing found", folder ("nothing"), {} },
    };

    const auto previousFolder = juce::File::getCurrentWorkingDirectory();
    // Makes the relative entry "d" resolve to the folder made above. Without it the case would
    // pass simply because no such folder exists.
    home.setAsCurrentWorkingDirectory();

    for (const auto& c : cases)
        EXPECT_EQ (SettingsController::findChordProProgram (c.path), c.expected) << c.name;

    // The working directory belongs to the whole process and must not stay in a folder that the
    // fixture is about to delete.
    previousFolder.setAsCurrentWorkingDirectory();
    juce::ignoreUnused (relative);
}

TEST_F (SettingsControllerTest, LoadFillsAnEmptyChordProPathButNeverReplacesOne)
{
    const auto program = makeProgram ("bin", "chordpro");
    // Overrides the PATH of the fixture until the end of the test, then puts the fixture's value
    // back.
    ScopedEnvironment path ("PATH", program.getParentDirectory().getFullPathName());

    {
        SettingsHost host;
        bool firstStart = false;
        SettingsController::loadSettings (host, firstStart);
        EXPECT_TRUE (firstStart);
        EXPECT_EQ (host.model.getSettings().chordProApp.get(), program.getFullPathName());
        EXPECT_FALSE (host.undo.canUndo()) << "loading is no user edit";

        // Differs from the program on the PATH, so the second load shows whether the stored path
        // or the search wins.
        host.model.getSettings().chordProApp = "/opt/missing/chordpro";
        SettingsController controller (host);
        ASSERT_TRUE (controller.saveSettings());
    }

    // A new host, made after the first is gone, so the path can only have come through the file.
    SettingsHost host;
    bool firstStart = true;
    SettingsController::loadSettings (host, firstStart);
    EXPECT_FALSE (firstStart);
    EXPECT_EQ (host.model.getSettings().chordProApp.get(), "/opt/missing/chordpro");
}

TEST_F (SettingsControllerTest, ThemeWindowBoundsAndAChangedKeySurviveARoundTrip)
{
    const juce::KeyPress playKey ('p', juce::ModifierKeys::commandModifier, 0);
    const juce::Rectangle<int> bounds (40, 50, 1200, 800);
    {
        SettingsHost host;
        bool firstStart = false;
        SettingsController::loadSettings (host, firstStart);
        SettingsController controller (host);
        // The preferences choose the theme of the next start.
        host.model.getSettings().newColourTheme = Model::Settings::ColourTheme::light;
        // Set on the window and not in the settings: saveSettings has to fetch the bounds itself,
        // and they come back as `lastMainWindowBounds`.
        host.window.setBounds (bounds);
        // Adds a key beside the default space bar and does not replace it.
        host.commands.getKeyMappings()->addKeyPress (playCommand, playKey);
        // Clears what the changes above may have left in the history, so an undo step found after
        // saving would come from the save.
        host.undo.clearUndoHistory();

        ASSERT_TRUE (controller.saveSettings());
        EXPECT_FALSE (host.undo.canUndo()) << "saving is no user edit";
    }

    SettingsHost host;
    bool firstStart = true;
    SettingsController::loadSettings (host, firstStart);
    EXPECT_FALSE (firstStart);
    auto& settings = host.model.getSettings();
    EXPECT_EQ (settings.colourTheme.get(), Model::Settings::ColourTheme::light);
    EXPECT_EQ (settings.lastMainWindowBounds.get(), bounds);

    // Only the difference from the default mappings is stored.
    const auto xml = settings.keyPressMapping.get().createXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("KEYMAPPINGS"));
    // The one entry is the added key. The space bar and "l" are defaults and so are not listed.
    ASSERT_EQ (xml->getNumChildElements(), 1) << xml->toString();
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("commandId").getHexValue32(), playCommand);
    EXPECT_EQ (juce::KeyPress::createFromDescription (xml->getChildElement (0)->getStringAttribute ("key")), playKey);

    SettingsController controller (host);
    // Loading only puts the mapping into the settings; this call applies it to the command
    // manager. The stored difference goes on top of the defaults, so play ends up with both keys.
    controller.restoreKeyMappings();
    EXPECT_TRUE (host.keysOf (playCommand).contains (playKey));
    EXPECT_TRUE (host.keysOf (playCommand).contains (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (host.keysOf (loopCommand), juce::Array<juce::KeyPress> { juce::KeyPress ('l') });
}

TEST_F (SettingsControllerTest, UnparsableKeyMappingsKeepTheDefaults)
{
    SettingsHost host;
    velmora::XmlProperty broken;
    // The 21 bytes are the text without its terminator. It stops inside a tag, so it cannot be
    // parsed as XML.
    broken.data.append ("<KEYMAPPINGS><MAPPING", 21);
    host.model.getSettings().keyPressMapping = broken;

    SettingsController controller (host);
    controller.restoreKeyMappings();
    // Compares whole lists, so a lost default and a stray extra key would both show.
    EXPECT_EQ (host.keysOf (playCommand), juce::Array<juce::KeyPress> { juce::KeyPress (juce::KeyPress::spaceKey) });
    EXPECT_EQ (host.keysOf (loopCommand), juce::Array<juce::KeyPress> { juce::KeyPress ('l') });
}

TEST_F (SettingsControllerTest, ADamagedFileIsKeptAsideBeforeTheDefaultsAreWritten)
{
    ASSERT_TRUE (settingsFile().replaceWithText ("not a settings file"));

    SettingsHost host;
    bool firstStart = true;
    SettingsController::loadSettings (host, firstStart);
    // A file that exists but cannot be read does not count as a first start.
    EXPECT_FALSE (firstStart) << "the user has been here before";
    EXPECT_EQ (host.model.getSettings().colourTheme.get(), host.model.getSettings().colourTheme.getDefaultValue());

    const auto damaged = settingsFile().getSiblingFile ("Lirado.settings.damaged");
    EXPECT_EQ (damaged.loadFileAsString(), "not a settings file");

    SettingsController controller (host);
    // Writes the defaults to the normal path. The copy kept aside is checked again afterwards,
    // because the save must not touch it.
    ASSERT_TRUE (controller.saveSettings());
    EXPECT_EQ (damaged.loadFileAsString(), "not a settings file");

    SettingsHost next;
    // Reads with a fresh host to show that the damaged file has been replaced by a valid one.
    EXPECT_TRUE (next.model.getSettings().loadFromFile (settingsFile(), next.model.getMixer())) << "the new file reads";
}

TEST_F (SettingsControllerTest, DamagedSettingsAreToldAndKeepAKnownLibraryFolder)
{
    // The library was moved to a folder of the user's, and the settings say so; an incompressible
    // setting written after it makes the file long enough that its first half still names the library.
    const auto moved = home.getChildFile ("Music/Moved Library");
    ASSERT_TRUE (moved.createDirectory());
    // Gives the folder a library file, so it stands for a library that is present, unlike `gone`
    // below, which is never created.
    ASSERT_TRUE (moved.getChildFile ("Lirado.library").replaceWithText ("the library's database"));
    const auto defaultLibrary = Model::Settings::getApplicationDataDirectory().getChildFile ("Library");

    // A fixed seed gives the same text on each run. 4000 numbers of up to 8 hex digits make a bit
    // under 32,000 characters.
    juce::Random random (112);
    juce::String filler;
    for (int i = 0; i < 4000; ++i)
        filler << juce::String::toHexString (random.nextInt());

    // Uses a host of its own, so nothing set here reaches the host that loads the file later.
    const auto writeGoodSettings = [&]
    {
        SettingsHost writer;
        writer.model.getSettings().libraryDirectory = moved;
        writer.model.getSettings().chordProApp = filler;
        return writer.model.getSettings().saveToFile (settingsFile(), writer.model.getMixer());
    };

    // Halving leaves the start of the file intact, so the library can still be read from it. The
    // next two overwrite each byte and keep the size, so the folder can then come only from the
    // separate location record.
    const auto cutInHalf = [] (juce::MemoryBlock& bytes) { bytes.setSize (bytes.getSize() / 2); };
    const auto zero = [] (juce::MemoryBlock& bytes) { bytes.fillWith (0); };
    const auto randomise = [] (juce::MemoryBlock& bytes)
    {
        juce::Random noise (7);
        for (size_t i = 0; i < bytes.getSize(); ++i)
            bytes[i] = (char) noise.nextInt (256);
    };

    // A recorded library that is gone (its disk away) stays the library, told as out of reach: only
    // where nothing names a library does a new one begin in the default folder.
    const auto gone = home.getChildFile ("Music/Gone Library");
    // The two random cases differ only in the record: with it the moved library is kept, without
    // it the default folder is used.
    const struct
    {
        const char* name;
        std::function<void (juce::MemoryBlock&)> damage;
        bool recorded; // the library's location was recorded by an earlier start
        juce::File kept;
    } cases[] = {
        { "cut in half", cutInHalf, false, moved },
        { "zeroed", zero, true, moved },
        { "random", randomise, true, moved },
        { "random, no record", randomise, false, defaultLibrary },
        { "zeroed, recorded library gone", zero, true, gone },
    };

    for (const auto& c : cases)
    {
        const juce::String name (c.name);
        // The record and the copy kept aside would otherwise carry over from the case before. A
        // leftover record would let "random, no record" find the moved library.
        Model::Settings::getLibraryLocationRecordFile().deleteFile();
        settingsFile().getSiblingFile ("Lirado.settings.damaged").deleteFile();
        ASSERT_TRUE (writeGoodSettings()) << name;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (settingsFile().loadFileAsData (bytes));
        // The damage is done to the bytes of a file that was properly saved, not to made-up
        // content.
        c.damage (bytes);
        ASSERT_TRUE (settingsFile().replaceWithData (bytes.getData(), bytes.getSize())) << name;

        // The case is told by its name: a name containing "gone" records the folder that does not
        // exist, so renaming a case can change what it tests.
        const auto recordedFolder = name.contains ("gone") ? gone : moved;
        if (c.recorded)
        {
            ASSERT_TRUE (Model::Settings::recordLibraryLocation (recordedFolder)) << name;
        }

        SettingsHost host;
        bool firstStart = true;
        juce::String notice;
        SettingsController::loadSettings (host, firstStart, &notice);
        EXPECT_FALSE (firstStart) << name;

        const auto damaged = settingsFile().getSiblingFile ("Lirado.settings.damaged");
        EXPECT_TRUE (notice.startsWith ("Your settings could not be read (the file is damaged) and were reset to their defaults.")) << name << ": " << notice;
        EXPECT_TRUE (notice.contains ("The damaged file was kept as:\n\"" + damaged.getFullPathName() + "\"")) << name << ": " << notice;
        if (c.kept == defaultLibrary)
        {
            // When the library falls back to the default folder, the notice must not claim that it
            // stayed in place.
            EXPECT_FALSE (notice.contains ("Your song library stays where it was")) << name << ": " << notice;
        }
        else
        {
            // Both wordings name the kept folder on the next line; the longer one adds that it
            // cannot be reached at present.
            const juce::String told (c.kept == gone ? "Your song library stays where it was, though it cannot be reached now (is the disk it lies on connected?):"
                                                    : "Your song library stays where it was:");
            EXPECT_TRUE (notice.contains (told + "\n\"" + c.kept.getFullPathName() + "\"")) << name << ": " << notice;
        }
        EXPECT_EQ (host.model.getSettings().libraryDirectory.get(), c.kept) << name;
    }

    // Settings that read tell nothing.
    ASSERT_TRUE (writeGoodSettings());
    SettingsHost host;
    bool firstStart = true;
    // Not empty on purpose: it shows that a good load leaves the caller's text alone and does not
    // clear it.
    juce::String notice = "unchanged?";
    SettingsController::loadSettings (host, firstStart, &notice);
    EXPECT_EQ (notice, "unchanged?");
    EXPECT_EQ (host.model.getSettings().libraryDirectory.get(), moved);
}

TEST_F (SettingsControllerTest, LeavingThePreferencesWritesTheFileOnce)
{
    SettingsHost host;
    auto& content = host.model.getFile().viewState.mainWindowContent;
    // Set before the controller exists, so that the starting view is not taken for a change of
    // view.
    content = Content::mainView;
    SettingsController controller (host);

    // The steps form a chain, each starting from the view the one before it left. A write is
    // expected just where the view before was the preferences: entering them writes nothing, and
    // leaving them does so whether the main view or the library follows.
    const struct
    {
        Content to;
        bool written;
    } steps[] = {
        { Content::libraryView, false }, { Content::mainView, false },  { Content::preferencesView, false },
        { Content::mainView, true },     { Content::preferencesView, false }, { Content::libraryView, true },
        { Content::none, false },
    };

    for (const auto& step : steps)
    {
        // Removes the file from an earlier step, so one found afterwards was written by this step.
        settingsFile().deleteFile();
        content = step.to;

        // Written on the controller's thread: the window does not wait for it.
        if (step.written)
            EXPECT_TRUE (lirado::test::pumpMessagesUntil ([] { return settingsFile().existsAsFile(); })) << static_cast<int> (step.to);
        else
            EXPECT_FALSE (settingsFile().existsAsFile()) << static_cast<int> (step.to);
    }
}

TEST_F (SettingsControllerTest, AFailedWriteReturnsFalseAndKeepsTheOldFile)
{
    SettingsHost host;
    SettingsController controller (host);
    // Creates the old file whose bytes the failed save must leave as they are.
    ASSERT_TRUE (controller.saveSettings());
    juce::MemoryBlock before;
    ASSERT_TRUE (settingsFile().loadFileAsData (before));

    host.model.getSettings().colourTheme = Model::Settings::ColourTheme::light;
    const auto folder = settingsFile().getParentDirectory();
    // The folder is locked and not the file, since creating or replacing a file needs write
    // permission on its folder.
    ASSERT_TRUE (folder.setReadOnly (true));

    // The super-user writes into read-only folders: there a limit on file sizes makes the write fail
    // as the folder would for anyone else.
    rlimit previousLimit {};
    const bool superUser = ::geteuid() == 0;
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error that the controller can report.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    if (superUser)
    {
        ::getrlimit (RLIMIT_FSIZE, &previousLimit);
        rlimit noBytes = previousLimit;
        // Lowers only the soft limit. The hard limit stays as it was, so the old value can be set
        // again afterwards.
        noBytes.rlim_cur = 0;
        ::setrlimit (RLIMIT_FSIZE, &noBytes);
    }

    // The result is kept and checked only after the limit, the signal handler and the folder are
    // restored, so a failed check cannot leave them changed for later tests.
    const bool written = controller.saveSettings();

    if (superUser)
        ::setrlimit (RLIMIT_FSIZE, &previousLimit);
    // Put back after the limit, so there is no moment in which the limit holds and the signal
    // could end the process.
    std::signal (SIGXFSZ, previousHandler);
    folder.setReadOnly (false);

    EXPECT_FALSE (written);
    juce::MemoryBlock after;
    ASSERT_TRUE (settingsFile().loadFileAsData (after));
    // Compares byte for byte, so a file that was cut short or partly rewritten fails as well.
    EXPECT_EQ (after, before);
}
} // namespace
