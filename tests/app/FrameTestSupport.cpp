/*
 * Runs the application inside the test process, against a throwaway home folder, and drives it
 * with synthetic input. SetUp points the environment at that folder, so settings or library items
 * written by the helpers before startApplication land where the application then looks. Start-up
 * installs a command listener and replaces modal dialogs with entries in the call log, which tests
 * read back by prefix. The waiting helpers pump the message loop rather than block it, because
 * test and application share one thread. Helpers that reach through `app` need a started
 * application; stopApplication ends that period, and a test may then start another.
 */
#include "FrameTestSupport.h"

#include "MessagePump.h"
#include "CallLog.h"
#include "controllers/AudioDeviceController.h"
#include "engine/Engine.h"
#include "features/CommandIds.h"
#include "features/mainview/Feature.h"
#include "library/InternalLibrary.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/Model.h"

#include <sqlite3.h>

#include <cstdlib>
#include <sys/stat.h>
#include <utility>

namespace lirado::test
{
void FrameFixture::SetUp()
{
    // mkdtemp picks and creates the folder in one step: test processes run in parallel, and a name that
    // was merely free when looked at could be taken by another process (whose tear-down then deletes it).
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("lirado-frame-test-XXXXXX")
                       .getFullPathName().toStdString();
    // mkdtemp overwrites the X characters of `pattern` in place, so the string must be writable,
    // and `root` can only be taken from it afterwards.
    ASSERT_NE (::mkdtemp (pattern.data()), nullptr);
    root = juce::File (pattern);
    const auto runtime = root.getChildFile ("run");
    ASSERT_TRUE (runtime.createDirectory());
    ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);

    ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);

    // The log outlives a single fixture, so lines from an earlier test in this process would
    // otherwise be matched by logLinesStartingWith.
    lirado::test::CallLog::clearLog();
}

void FrameFixture::TearDown()
{
    // The application must be gone before its home folder is deleted. When the test has already
    // stopped it, this call returns at once.
    stopApplication();
    root.deleteRecursively();
}

// Fills the settings of a temporary model and saves them together with that model's mixer. A
// failed save ends only this function: the test is marked as failed, but its body carries on.
void FrameFixture::writeSettingsFile (const std::function<void (velmora::Lirado::Model::Settings&)>& edit)
{
    juce::UndoManager undo;
    velmora::Lirado::Model::Model model (&undo);
    auto& settings = model.getSettings();
    settings.showWhatsNewScreenOnStartup = false;
    settings.showWelcomeScreenOnStartup = false;
    settings.searchForAmplitubeOnStartup = false;

    // Runs after the three assignments above, so a test can switch a start-up overlay back on.
    if (edit)
        edit (settings);

    ASSERT_TRUE (settings.saveToFile (velmora::Lirado::Model::Settings::getSettingsFile(), model.getMixer()));
}

std::unique_ptr<TestApplication> FrameFixture::makeApplication()
{
    auto made = std::make_unique<TestApplication>();
    // Changes a copy, so the type name set here does not alter the fixture's own options.
    auto options = audioDeviceOptions;
    options.typeName = velmora::Lirado::AudioDeviceController::systemDeviceTypeName;
    made->getEngine().getDeviceManager().addAudioDeviceType (std::make_unique<OfflineAudioDeviceType> (audioDevices, options));
    return made;
}

void FrameFixture::CommandLogger::applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    // The manager tells its listeners before it asks the command whether it is active.
    if ((info.commandFlags & juce::ApplicationCommandInfo::isDisabled) == 0)
        lirado::test::CallLog::log ("perform " + juce::String (info.commandID));
}

TestApplication& FrameFixture::startApplication (bool waitForStartup)
{
    app = makeApplication();
    commandLogger = std::make_unique<CommandLogger>();
    // Registered before initialise, so commands carried out during start-up are logged too.
    app->getCommandManager().addListener (commandLogger.get());
    app->initialise ({});

    if (auto* mainView = app->getFeature<velmora::Lirado::Features::MainView::Feature>())
    {
        mainView->setOpenFileChooser ([] (const juce::String&, const juce::File&, const juce::String&) -> std::optional<juce::File>
                                      {
                                          lirado::test::CallLog::log ("open dialog");
                                          return std::nullopt;
                                      });

        // The exports would open the modal save dialog: the frame's tests only see that they ran.
        for (int id = velmora::Lirado::CommandUtils::exportProject; id <= velmora::Lirado::CommandUtils::exportLoopLeadSheet; ++id)
            mainView->setExportAction (id, [id] { lirado::test::CallLog::log ("export " + juce::String (id)); });
    }

    if (waitForStartup)
    {
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this
        // function returns a reference.
        EXPECT_TRUE (waitForIdlePool());
        // Work that the last steps posted.
        pumpMessagesFor (30);
    }

    return *app;
}

void FrameFixture::stopApplication()
{
    if (app == nullptr)
        return;

    // Overlays are hidden and the listener removed while the window and the command manager still
    // exist; shutdown and destruction come last.
    app->getMainWindow().hideOverlays (false, true);
    app->getCommandManager().removeListener (commandLogger.get());
    app->shutdown();
    app.reset();
    // Containers of hidden overlays are deleted through the message loop.
    pumpMessagesFor (20);
}

// Sends a move, a press and a release with made-up time stamps; nothing sleeps, so `holdMs` only
// shifts the release's stamp. With `eventTimeMs` at 1000 and the default hold, the events carry
// 1500, 2000 and 2500, and the next click's press carries 3500. The counter is a member so that
// time keeps rising from one click to the next.
void FrameFixture::click (juce::Component& component, juce::Point<int> position, int holdMs)
{
    auto* peer = component.getPeer();
    ASSERT_NE (peer, nullptr);
    // The peer expects coordinates relative to its own top-level component, not to the one
    // clicked.
    const auto inPeer = peer->getComponent().getLocalPoint (&component, position).toFloat();

    // Far enough apart that consecutive clicks are not double clicks.
    const std::pair<juce::ModifierKeys, int> events[] = { { juce::ModifierKeys(), 500 },
                                                           { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 500 },
                                                           { juce::ModifierKeys(), holdMs } };

    for (const auto& [mods, delayMs] : events)
    {
        eventTimeMs += delayMs;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, eventTimeMs);
    }
}

juce::Button* FrameFixture::findButtonWithText (juce::Component& root, const juce::String& text, bool onlyVisible)
{
    // Returning here skips the whole subtree, which is how hidden parents rule out their children.
    // Parents above the starting `root` are not checked.
    if (onlyVisible && ! root.isVisible())
        return nullptr;

    if (auto* button = dynamic_cast<juce::Button*> (&root); button != nullptr && button->getButtonText() == text)
        return button;

    for (auto* child : root.getChildren())
    {
        if (auto* found = findButtonWithText (*child, text, onlyVisible))
            return found;
    }

    return nullptr;
}

bool FrameFixture::focusMainWindow()
{
    return bringToFrontWithFocus (app->getMainWindow());
}

bool FrameFixture::pressKey (int keyCode)
{
    return app->getMainWindow().getPeer()->handleKeyPress (juce::KeyPress (keyCode));
}

namespace
{
/** The database of the song library in its default folder. */
juce::File defaultLibraryFile()
{
    return velmora::Lirado::Model::Settings::getApplicationDataDirectory().getChildFile ("Library").getChildFile (
        velmora::Lirado::StorageNames::libraryDatabaseFile);
}
} // namespace

// The database object is local, so it is destroyed on return, before seedLibrary opens the same
// file through SQLite directly.
void FrameFixture::seedLibraryItems (const std::vector<velmora::Lirado::LibraryItem>& items)
{
    const auto file = defaultLibraryFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    velmora::Lirado::InternalLibrary database (file);
    ASSERT_EQ (database.getStatus().status, velmora::Lirado::InternalLibrary::Status::ok);

    // Each item is copied, so nothing saveItem does to it can reach the caller's list.
    for (auto item : items)
        database.saveItem (item);
}

void FrameFixture::seedLibrary (const juce::StringArray& ids, const char* version)
{
    std::vector<velmora::Lirado::LibraryItem> items;
    for (const auto& id : ids)
        items.push_back (velmora::Lirado::LibraryItem { id });

    seedLibraryItems (items);
    // A failed ASSERT in seedLibraryItems returns only from that function, so the failure has to
    // be checked for here before the database is edited.
    if (::testing::Test::HasFatalFailure())
        return;

    if (version != nullptr)
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ (sqlite3_open (defaultLibraryFile().getFullPathName().toRawUTF8(), &handle), SQLITE_OK);
        const auto sql = juce::String ("UPDATE Lirado SET value = '") + version + "' WHERE key = 'databaseVersion';";
        EXPECT_EQ (sqlite3_exec (handle, sql.toRawUTF8(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close (handle);
    }
}

// Keeps the order of the log. The match is on plain text: "perform 1" also finds "perform 12".
juce::StringArray FrameFixture::logLinesStartingWith (const juce::String& prefix)
{
    juce::StringArray lines;
    for (const auto& line : lirado::test::CallLog::getLog())
    {
        if (line.startsWith (prefix))
            lines.add (line);
    }
    return lines;
}

bool FrameFixture::waitForIdlePool (int timeoutMs)
{
    // The count includes running jobs as well as queued ones. Messages that finished jobs have
    // posted may still be pending when it reaches zero, hence the extra pumping in
    // startApplication.
    return pumpMessagesUntil ([this] { return app->getThreadPool().getNumJobs() == 0; }, timeoutMs);
}

bool FrameFixture::waitForMainView()
{
    return pumpMessagesUntil ([this] { return app->getModel().getFile().viewState.mainWindowContent.get()
                                              == velmora::Lirado::Model::ViewState::MainWindowContent::mainView; });
}
} // namespace lirado::test
