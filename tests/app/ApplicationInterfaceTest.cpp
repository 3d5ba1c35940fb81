// The application interface: message boxes mapped to the overlay options, the report of an unusable
// audio device and its taking back, the listener order, settings that a quit cannot write (told before the
// program ends), the controller lookup and the kit's callable.
#include "FrameTestSupport.h"
#include "MessagePump.h"

#include "controllers/ControllerBase.h"
#include "controllers/FileController.h"
#include "controllers/LibraryController.h"
#include "model/LibraryItem.h"
#include "controllers/AudioDeviceController.h"
#include "CallLog.h"
#include "app/Views/TopBar.h"
#include "controllers/EngineStateController.h"
#include "controllers/FocusController.h"
#include "controllers/SettingsController.h"
#include "kit/Function.h"
#include "model/Model.h"
#include "overlays/MessageOverlay.h"
#include "overlays/ProgressOverlay.h"
#include "overlays/preferences/PreferencesView.h"
#include "features/viewfeatures/ViewFeatures.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/stat.h>

using velmora::Lirado::Application;
using velmora::Lirado::MessageOverlay;
using velmora::Lirado::ProgressOverlay;

namespace lirado::test
{
namespace
{
// Checks that the wrapper reports its state through its bool conversion, and that calling it in
// the empty state throws instead of running into undefined behaviour.
TEST (Function, EmptyThrowsAndMovingEmptiesTheSource)
{
    velmora::Function<int (int)> empty;
    EXPECT_FALSE (empty);
    EXPECT_THROW (empty (1), velmora::BadFunctionCall);

    velmora::Function<int (int)> twice ([] (int x) { return 2 * x; });
    ASSERT_TRUE (twice);
    EXPECT_EQ (twice (21), 42);

    // The source is read again on purpose. A moved-from std::function is left in an unspecified
    // state, but this wrapper promises to be empty after a move, so it tests false and throws like
    // one that never held anything.
    auto moved = std::move (twice);
    EXPECT_FALSE (twice);
    EXPECT_EQ (moved (4), 8);
    EXPECT_THROW (twice (1), velmora::BadFunctionCall);
}

// Fixture for the tests that need a window. A settings file is in place before a test starts the
// application, and the two waits run the message loop, because boxes come and go through messages
// and not within the call that asks for them.
class ApplicationInterfaceTest : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        writeSettingsFile();
    }

    // Returns null when the wait ends without a box, so callers assert on the result before they
    // use it. The condition stores each lookup in `box`, which spares a second search after the
    // wait.
    MessageOverlay* waitForBox()
    {
        MessageOverlay* box = nullptr;
        pumpMessagesUntil ([&] { return (box = findOverlay<MessageOverlay>()) != nullptr; });
        return box;
    }

    // A clicked box may stay for a while as it fades out. Tests wait here before they show the
    // next box, or a later waitForBox could return the old one.
    bool waitForNoBox()
    {
        return pumpMessagesUntil ([this] { return findOverlay<MessageOverlay>() == nullptr; });
    }
};

// Each row is shown once for each button it has: the four rows with OK alone once, the three
// questions twice, ten boxes in all. That way both the look of a box and the answer of each button
// are covered.
TEST_F (ApplicationInterfaceTest, MessageBoxesMapToTheOverlayOptions)
{
    startApplication();
    std::optional<bool> answer;
    // Builds a new callable on each use, all writing to the same `answer`, so that a row can be
    // shown a second time for its other button.
    const auto remember = [&answer] { return velmora::Function<void (bool)> ([&answer] (bool ok) { answer = ok; }); };

    const struct
    {
        const char* name;
        // Run when the row's turn comes, not while the table is built, so that one box at a time
        // is asked for.
        std::function<void()> show;
        // By the rows below: 0 for a message, 1 for a question, 2 for a warning with or without a
        // question, 3 for an error.
        int kind;
        juce::String title;
        // A bit mask of the overlay's button constants: rows with 2 expect the OK button alone,
        // rows with 3 a cancel button as well.
        int buttons;
        juce::String okShown;
        // Left empty in rows without a cancel button, where it is not compared.
        juce::String cancelShown;
        bool hasCallback;
    } cases[] = {
        { "message", [&] { app->showMessage ("Saved", "All done", "Fine"); }, 0, "Saved", 2, "Fine", {}, false },
        { "message with default text", [&] { app->showMessage ("Saved", "All done"); }, 0, "Saved", 2, "Ok", {}, false },
        { "question", [&] { app->showQuestion ("Replace?", "It exists", remember(), "Replace", "Keep"); }, 1, "Replace?", 3, "Replace", "Keep", true },
        { "question with default texts", [&] { app->showQuestion ("Replace?", "It exists", remember()); }, 1, "Replace?", 3, "Ok", "Cancel", true },
        { "warning", [&] { app->showWarning ("Careful", "Low disk"); }, 2, "Careful", 2, "Ok", {}, false },
        { "warning question", [&] { app->showWarningQuestion ("Delete?", "Gone for good", remember(), "Delete", "Back"); }, 2, "Delete?", 3, "Delete", "Back", true },
        { "error", [&] { app->showErrorMessage ("Disk full"); }, 3, "Error", 2, "Ok", {}, false },
    };

    for (const auto& c : cases)
    {
        for (const int pressed : { MessageOverlay::okButton, MessageOverlay::cancelButton })
        {
            // Pressing a button that the row lacks would dereference null below. A row with mask 2
            // has no cancel bit, so its second pass ends here.
            if ((c.buttons & pressed) == 0)
                continue;

            // Without the reset, the answer to the box before would still be there: the warning
            // row, which expects none, would see the one left by the question row.
            answer.reset();
            c.show();
            auto* box = waitForBox();
            ASSERT_NE (box, nullptr) << c.name;
            EXPECT_EQ (box->getOptions().kind, c.kind) << c.name;
            EXPECT_EQ (box->getOptions().title, c.title) << c.name;
            EXPECT_EQ (box->getOptions().buttons, c.buttons) << c.name;
            ASSERT_NE (box->getButton (MessageOverlay::okButton), nullptr) << c.name;
            // Button texts are shown upper-cased.
            EXPECT_EQ (box->getButton (MessageOverlay::okButton)->getButtonText(), c.okShown.toUpperCase()) << c.name;
            // Compares two bools, so it fails both when a promised cancel button is absent and
            // when one appears that the mask does not name.
            EXPECT_EQ (box->getButton (MessageOverlay::cancelButton) != nullptr, (c.buttons & MessageOverlay::cancelButton) != 0) << c.name;

            if (auto* cancel = box->getButton (MessageOverlay::cancelButton))
            {
                EXPECT_EQ (cancel->getButtonText(), c.cancelShown.toUpperCase()) << c.name;
            }

            click (*box->getButton (pressed));
            EXPECT_TRUE (waitForNoBox()) << c.name;

            if (c.hasCallback)
            {
                ASSERT_TRUE (answer.has_value()) << c.name;
                // OK must give true and cancel must give false. A callback that is merely called,
                // whatever its value, does not pass.
                EXPECT_EQ (*answer, pressed == MessageOverlay::okButton) << c.name;
            }
            else
            {
                EXPECT_FALSE (answer.has_value()) << c.name;
            }
        }
    }
}

// An empty velmora::Function throws when it is called, as the first test shows, so the box has to
// check for one before it answers. Both buttons are tried, since either would call it.
TEST_F (ApplicationInterfaceTest, QuestionWithoutCallbackOnlyCloses)
{
    startApplication();

    for (const int pressed : { MessageOverlay::okButton, MessageOverlay::cancelButton })
    {
        app->showQuestion ("Replace?", "It exists", {});
        auto* box = waitForBox();
        ASSERT_NE (box, nullptr);
        EXPECT_NO_THROW (click (*box->getButton (pressed)));
        EXPECT_TRUE (waitForNoBox());
    }
}

// The device's report and a question of the user's compete for the one visible place, in both
// orders. Whichever is asked for first stands and the other waits; when the device plays again,
// the report must go from either position and leave the question untouched.
TEST_F (ApplicationInterfaceTest, TheDevicesReturnTakesBackOnlyItsOwnReport)
{
    startApplication();
    const juce::String deviceTitle = TRANS ("msgAudioSetupProblem");
    // The newest box (a box being taken back may still fade out under it), and how many there are.
    int boxes = 0;
    // JUCE keeps children in back-to-front order, so the last match is the box in front. `boxes`
    // is reset on each call and is therefore valid only just after one, which is why conditions
    // call this before they read the count.
    const auto newestBox = [this, &boxes] {
        MessageOverlay* newest = nullptr;
        boxes = 0;
        for (auto* child : app->getMainWindow().getContentComponent()->getChildren())
            if (auto* container = dynamic_cast<velmora::OverlayPlacer::Container*> (child))
                if (auto* box = dynamic_cast<MessageOverlay*> (container->getOverlay()))
                    newest = box, ++boxes;
        return newest;
    };
    // Gives an empty text while no box exists, so a comparison with a title just fails and the
    // polling goes on.
    const auto standingTitle = [&newestBox] {
        auto* box = newestBox();
        return box != nullptr ? box->getOptions().title : juce::String();
    };

    const struct
    {
        const char* name;
        bool deviceFirst;
    } cases[] = { { "the report stands, the user's box waits", true }, { "the report waits behind the user's box", false } };

    for (const auto& c : cases)
    {
        // Declared inside the loop so that the second row does not start with the first row's
        // answer.
        bool answered = false;
        const auto showUsersBox = [&] { app->showQuestion ("Replace?", "It exists", [&answered] (bool) { answered = true; }); };

        if (c.deviceFirst)
            app->reportUnusableAudioDevice();
        showUsersBox();
        if (! c.deviceFirst)
            app->reportUnusableAudioDevice();

        // With the device first, its title stands and the question is the one waiting; in the
        // other row it is the reverse. The count of waiting boxes is 1 either way.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return standingTitle() == (c.deviceFirst ? deviceTitle : "Replace?"); })) << c.name;
        EXPECT_EQ (MessageOverlay::getNumWaiting (*app), 1) << c.name;

        app->audioDevicePlaysAgain();
        // In the first row the question has to move up from the queue. In the second it stands
        // already, and what changes is the queue, which drops from 1 to 0 as the waiting report is
        // withdrawn.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return standingTitle() == "Replace?"; })) << c.name;
        EXPECT_EQ (MessageOverlay::getNumWaiting (*app), 0) << c.name;
        EXPECT_FALSE (answered) << c.name << ": taken back, the report answers nobody";

        // The user's box is answered by the user alone, and nothing follows it.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return newestBox() != nullptr && boxes == 1; })) << c.name;
        // With a single box left, the click cannot land on a report that is still fading out.
        click (*newestBox()->getButton (MessageOverlay::okButton));
        EXPECT_TRUE (waitForNoBox()) << c.name;
        EXPECT_TRUE (answered) << c.name;

        // Taken back, the report is shown anew when the device fails again.
        app->reportUnusableAudioDevice();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return standingTitle() == deviceTitle; })) << c.name;
        // Nothing waits behind the report this time, so taking it back leaves the window without a
        // box, and the next row starts from there.
        app->audioDevicePlaysAgain();
        EXPECT_TRUE (waitForNoBox()) << c.name;
    }
}

// While the audio settings are in view, the problem is told in a label on that page and not in a
// box. The label follows both calls at once: no messages are run between a call and its check.
TEST_F (ApplicationInterfaceTest, AnUnusableDeviceMetOnTheAudioPreferencesIsSaidThere)
{
    startApplication();
    auto* preferences = app->getFeature<velmora::Lirado::Features::Preferences::Feature>();
    ASSERT_NE (preferences, nullptr);
    preferences->showAudioSettings();
    auto& page = preferences->getView()->getContent()->getAudioSettings();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return page.isShowing(); }));
    // The starting state: without it, a label that was visible all along would pass the check
    // after the report.
    ASSERT_FALSE (page.getProblemLabel().isVisible()) << "the offline device plays";

    // The engine found the device silent although it claims to play.
    app->reportUnusableAudioDevice();
    EXPECT_EQ (findOverlay<MessageOverlay>(), nullptr) << "a box over the settings being changed";
    EXPECT_TRUE (page.getProblemLabel().isVisible());
    // The label shows the same translated text that serves as the box's title, closed with a full
    // stop.
    EXPECT_EQ (page.getProblemLabel().getText(), TRANS ("msgAudioSetupProblem") + ".");

    app->audioDevicePlaysAgain();
    EXPECT_FALSE (page.getProblemLabel().isVisible());
}

// Each key must give a definite answer. Escape has to call back with false, not just close the
// box, which is why has_value is asserted before the value is compared.
TEST_F (ApplicationInterfaceTest, ReturnAnswersOkAndEscapeCancelKeyboard)
{
    startApplication();
    ASSERT_TRUE (focusMainWindow());

    for (const auto& [key, expected] : { std::pair { juce::KeyPress::returnKey, true }, std::pair { juce::KeyPress::escapeKey, false } })
    {
        std::optional<bool> answer;
        app->showQuestion ("Replace?", "It exists", [&answer] (bool ok) { answer = ok; });
        auto* box = waitForBox();
        ASSERT_NE (box, nullptr);
        ASSERT_TRUE (focusMainWindow());
        // A key press goes to the component that has the focus, so the key is held back until the
        // box itself has it; the false argument means that focus on a child does not count.
        ASSERT_TRUE (pumpMessagesUntil ([box] { return box->hasKeyboardFocus (false); }));
        pressKey (key);
        ASSERT_TRUE (waitForNoBox());
        ASSERT_TRUE (answer.has_value());
        EXPECT_EQ (*answer, expected);
    }
}

/** Notes its calls in a shared journal and can remove itself (or another listener) while called. */
struct RecordingListener : Application::Listener
{
    RecordingListener (juce::StringArray& journalToUse, const juce::String& nameToUse) : journal (journalToUse), name (nameToUse) {}

    void applicationInitialised() override { note ("initialised"); }
    void applicationQuitRequested() override { note ("quit"); }
    void applicationShuttingDown() override { note ("shutdown"); }

    // The entry is added before the listener leaves, so the journal also shows the call during
    // which it was removed. The removal happens inside the notification, while the application is
    // still going through its listeners.
    void note (const juce::String& what)
    {
        journal.add (name + " " + what);

        if (removeOnCall != nullptr)
            removeOnCall->removeListener (this);
    }

    // Shared by reference among the listeners of a test, so that one list shows the order across
    // all of them.
    juce::StringArray& journal;
    juce::String name;
    // Null for a listener that stays. When set, it must be the application the listener is
    // registered with.
    Application* removeOnCall = nullptr;
};

TEST_F (ApplicationInterfaceTest, ListenersHearTheLastRegisteredFirstAndOnce)
{
    // Made but not initialised yet, so that the listeners are in place for the first notification.
    app = makeApplication();
    juce::StringArray journal;
    RecordingListener a (journal, "a"), b (journal, "b"), c (journal, "c"), d (journal, "d");

    app->addListener (&a);
    app->addListener (&b);
    // The second entry of b, the null pointer and the removal of d, which was never added, must
    // all have no effect: the journal below holds three entries, with b once.
    app->addListener (&b);
    app->addListener (nullptr);
    app->addListener (&c);
    app->removeListener (&d);

    app->initialise ({});
    EXPECT_EQ (journal, (juce::StringArray { "c initialised", "b initialised", "a initialised" }));
    ASSERT_TRUE (waitForIdlePool());

    // b leaves while it is told; a is still told.
    journal.clear();
    b.removeOnCall = app.get();
    app->systemRequestedQuit();
    // Read without running messages: the listeners are told within the request itself, while the
    // quit call is waited for afterwards.
    EXPECT_EQ (journal, (juce::StringArray { "c quit", "b quit", "a quit" }));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return app->quitCalls == 1; }));

    // A second request tells nobody again; shutdown does not repeat the quit notification.
    journal.clear();
    app->systemRequestedQuit();
    app->shutdown();
    // b removed itself during the quit notification, so it is missing here.
    EXPECT_EQ (journal, (juce::StringArray { "c shutdown", "a shutdown" }));
    EXPECT_EQ (app->quitCalls, 1);
    // The application is a member of the fixture and outlives these local listeners, so those
    // still registered are taken out before they go.
    app->removeListener (&a);
    app->removeListener (&c);
}

// Holds one library save in the middle of its write and asks the application to quit. The quit
// must neither drop the save nor look like a hang: a progress overlay appears, and the quit call
// comes after the write has been let go.
TEST_F (ApplicationInterfaceTest, QuitWaitsForTheQueuedSavesAndShowsThatItDoes)
{
    startApplication();
    auto* library = app->getController<velmora::Lirado::LibraryController>();
    ASSERT_NE (library, nullptr);

    // A save whose write is held until the test lets it go, as on a slow disk.
    juce::WaitableEvent release;
    // Atomic because it is set where the writer works and polled by the test while that work is
    // blocked.
    std::atomic<bool> writing { false };
    auto& writer = library->getWriter();
    // Returning false injects no fault, so the write goes on once `release` is signalled. The wait
    // ends by itself after 20 seconds, which keeps a failing test from blocking the writer for
    // good.
    writer.setFaultInjection ([&] (const juce::File&)
                              {
                                  writing = true;
                                  release.wait (20000);
                                  return false;
                              });
    const juce::TemporaryFile target (".lirado");
    std::atomic<bool> written { false };
    velmora::Lirado::LibraryWriter::Save save;
    save.itemId = "held";
    save.document = app->getModel().getFile().takeStampedDocument();
    save.targets.add (target.getFile());
    save.onFinished = [&written] (velmora::Lirado::LibraryWriter::Outcome outcome, const juce::String&)
    { written = outcome == velmora::Lirado::LibraryWriter::Outcome::written; };
    writer.save (std::move (save));
    // The quit is asked for only once the write is known to be under way; earlier, the test could
    // not tell a save in progress from one still queued.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return writing.load(); }));

    app->systemRequestedQuit();
    ProgressOverlay* progress = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (progress = findOverlay<ProgressOverlay>()) != nullptr; }))
        << "a wait of over 300 ms is shown";
    EXPECT_TRUE (progress->getTextLabel().getText().contains ("Saving")) << progress->getTextLabel().getText();
    // Gives a premature quit another 200 ms to show itself while the write is still held.
    pumpMessagesFor (200);
    EXPECT_EQ (app->quitCalls, 0) << "the window stays while the save is written";

    release.signal();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return app->quitCalls == 1; }));
    // Checked after the quit call has come, so it proves that the save was finished by then.
    EXPECT_TRUE (written.load());
    EXPECT_TRUE (target.getFile().existsAsFile());
    // The injected function refers to `writing` and `release`, which end with this test, while the
    // writer belongs to the application.
    writer.setFaultInjection ({});
}

/** The application as an ordinary user meets it: the superuser writes into a read-only folder. */
class ApplicationAsOrdinaryUser : private OrdinaryUserWithDisplay,
                                  public ApplicationInterfaceTest
{
protected:
    void SetUp() override
    {
        // OrdinaryUserWithDisplay is the first base, so it is constructed before the fixture and
        // destroyed after it: the change of user encloses all that the fixture does. A failure
        // here also keeps the test body from running.
        ASSERT_TRUE (isOrdinary()) << "the test runs as root and could not become an ordinary user";
        ApplicationInterfaceTest::SetUp();
    }
};

// Follows a failed save through the whole exit: the box comes before the quit call, names the file
// and the system's reason, and its answer lets the program end. A second failure at shutdown must
// leave the old file intact.
TEST_F (ApplicationAsOrdinaryUser, SettingsNotSavedAtQuitAreTold)
{
    startApplication();
    const auto settingsFile = velmora::Lirado::Model::Settings::getSettingsFile();
    const auto folder = settingsFile.getParentDirectory();
    juce::MemoryBlock before;
    ASSERT_TRUE (settingsFile.loadFileAsData (before));

    // Two settings changed in the preferences, and the quit asked for without leaving them, while
    // the settings folder is read-only.
    auto& settings = app->getModel().getSettings();
    app->getModel().getFile().viewState.mainWindowContent = velmora::Lirado::Model::ViewState::MainWindowContent::preferencesView;
    // Inverting the current values makes sure that there is a change to save, whatever the
    // defaults are.
    settings.followPlayCursorOnStepSizeChange = ! settings.followPlayCursorOnStepSizeChange.get();
    settings.restartPlaybackOnLoopStartChange = ! settings.restartPlaybackOnLoopStartChange.get();
    // Mode 0555 still allows the folder to be listed and entered, but no file in it can be
    // created, renamed or deleted.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);
    app->systemRequestedQuit();

    MessageOverlay* box = nullptr;
    // Waits for either outcome, so that a program which quits silently fails at once with its own
    // message and not by running out of time. The folder is made writable again before the first
    // assertion, so a failure does not leave it locked.
    const bool ended = pumpMessagesUntil ([&] { return (box = findOverlay<MessageOverlay>()) != nullptr || app->quitCalls > 0; });
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    ASSERT_TRUE (ended);
    ASSERT_NE (box, nullptr) << "the program ended without a word";
    EXPECT_EQ (app->quitCalls, 0) << "the window goes before the box is answered";

    const auto message = box->getOptions().message;
    EXPECT_EQ (box->getOptions().kind, MessageOverlay::errorKind);
    EXPECT_EQ (juce::StringArray::fromLines (message)[0],
               "Your settings could not be saved: changes made to them will not be kept unless a later save works. The settings file:")
        << message;
    EXPECT_TRUE (message.contains ("\n\"" + settingsFile.getFullPathName() + "\"\n")) << message;
    // The expected reason is built from EACCES with strerror, so the check follows the wording of
    // the system it runs on.
    EXPECT_TRUE (message.endsWith ("\n" + juce::String (std::strerror (EACCES)))) << message;

    // Answered, the program ends; the folder is still read-only when it shuts down, and the file stays
    // as it was.
    click (*box->getButton (MessageOverlay::okButton));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return app->quitCalls == 1; }));
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);
    stopApplication();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);

    juce::MemoryBlock after;
    ASSERT_TRUE (settingsFile.loadFileAsData (after));
    // Compares the bytes, so a file that was emptied or partly rewritten by either attempt would
    // be noticed.
    EXPECT_EQ (after, before);
}

// When no quit was requested, shutdown makes up for the missing notification: listeners hear the
// quit first and the shutdown second, both before the settings are written.
TEST_F (ApplicationInterfaceTest, ShutdownWithoutQuitRequestTellsTheListenersInOrder)
{
    startApplication();
    juce::StringArray journal;
    RecordingListener a (journal, "a");
    app->addListener (&a);

    // The journal and the call log together give the order of the shutdown steps; the settings
    // file, removed beforehand, shows when the settings are written.
    struct Mirror : Application::Listener
    {
        // Looks at the disk at the moment of the notification. As the file is deleted before the
        // shutdown, its presence means that the settings have been written since.
        static juce::String settingsState()
        {
            return velmora::Lirado::Model::Settings::getSettingsFile().existsAsFile() ? " (settings written)" : "";
        }
        void applicationQuitRequested() override { lirado::test::CallLog::log ("listeners: quit" + settingsState()); }
        void applicationShuttingDown() override { lirado::test::CallLog::log ("listeners: shutdown" + settingsState()); }
    } mirror;
    app->addListener (&mirror);

    lirado::test::CallLog::clearLog();
    ASSERT_TRUE (velmora::Lirado::Model::Settings::getSettingsFile().deleteFile());
    app->shutdown();
    EXPECT_EQ (journal, (juce::StringArray { "a quit", "a shutdown" }));
    // Neither entry has the suffix, so both notifications came before the write, and the check
    // below shows that the write did follow. A settings file written too early would give
    // "listeners: shutdown (settings written)".
    EXPECT_EQ (lirado::test::CallLog::getLog(), (juce::StringArray { "listeners: quit", "listeners: shutdown" }));
    EXPECT_TRUE (velmora::Lirado::Model::Settings::getSettingsFile().existsAsFile());

    // Shut down: no controllers, and a second shutdown does nothing.
    EXPECT_EQ (app->getController<velmora::Lirado::SettingsController>(), nullptr);
    EXPECT_TRUE (app->getControllers().isEmpty());
    EXPECT_TRUE (app->getFeatures().isEmpty());
    journal.clear();
    app->shutdown();
    EXPECT_TRUE (journal.isEmpty());
    // Both listeners are local to the test and must be off the application's list before they are
    // destroyed.
    app->removeListener (&a);
    app->removeListener (&mirror);
}

// JUCE gathers status changes and reports them in a later message, so several model changes made
// in one go should cost one re-read. The test counts these reports and allows for those that focus
// changes cause.
TEST_F (ApplicationInterfaceTest, CommandStatesAreReReadOncePerBurstOfChanges)
{
    startApplication();

    struct Counter : juce::ApplicationCommandManagerListener
    {
        void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo&) override {}
        void applicationCommandListChanged() override { ++changes; }
        int changes = 0;
    } counter;

    // The command manager also re-reads the states by itself whenever the keyboard focus moves, which
    // the window system does when it chooses (the window's first focus can come seconds late on a busy
    // machine): those re-reads are JUCE's, not the burst's, and are counted apart.
    struct FocusCounter : juce::FocusChangeListener
    {
        void globalFocusChanged (juce::Component*) override { ++changes; }
        int changes = 0;
    } focusCounter;

    auto& commands = app->getCommandManager();
    commands.addListener (&counter);
    juce::Desktop::getInstance().addFocusChangeListener (&focusCounter);

    // Start from a quiet state, the window placed and focused.
    for (int round = 0; round < 50; ++round)
    {
        // A round of 100 ms without a re-read counts as quiet. At most 50 rounds are tried, about
        // 5 seconds, so a restless window system cannot hold the test up for ever.
        const int before = counter.changes;
        pumpMessagesFor (100);
        if (counter.changes == before)
            break;
    }
    counter.changes = 0;
    focusCounter.changes = 0;

    // Three changes in one message: re-read once, however late the messages after it run.
    auto& file = app->getModel().getFile();
    file.viewState.zoomStepSize = velmora::Lirado::Model::ViewState::ZoomStepSize::bar;
    file.engineState.isMetronomeEnabled = ! file.engineState.isMetronomeEnabled.get();
    file.viewState.setSelectedLibraryItem ({ "p1" });
    // No message has run since the changes, so a count above 0 would mean that a change was
    // reported directly.
    EXPECT_EQ (counter.changes, 0) << "re-read later, not once per change";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return counter.changes > 0; }));
    // Leaves time for a surplus re-read to arrive; without it, the upper limit would be checked
    // right after the first one.
    pumpMessagesFor (30);
    EXPECT_GE (counter.changes, 1);
    // With no focus change exactly one re-read passes; with two focus changes, up to three do.
    EXPECT_LE (counter.changes, 1 + focusCounter.changes) << focusCounter.changes << " focus changes meanwhile";
    juce::Desktop::getInstance().removeFocusChangeListener (&focusCounter);
    commands.removeListener (&counter);

    // The full-screen button follows the command's ticked state.
    file.viewState.isInFullscreenMode = true;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return app->getTopBar().getFullscreenButton()->getToggleState(); }));
    // The way back is tested too, since a button that only ever switches on would pass the first
    // check.
    file.viewState.isInFullscreenMode = false;
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! app->getTopBar().getFullscreenButton()->getToggleState(); }));
}

TEST_F (ApplicationInterfaceTest, CommandsGoToTheFeatureThatListsThemElseTheDefaultTarget)
{
    startApplication();
    auto& commands = app->getCommandManager();

    auto* exportTarget = commands.getFirstCommandTarget (100017);
    ASSERT_NE (exportTarget, nullptr);
    // The index ties the command to a position in the feature list, so a change in the order of
    // the features shows up here and in the next check, which uses the last of the seven.
    EXPECT_EQ (exportTarget, app->getFeatures()[0]->getCommandTarget());
    EXPECT_EQ (commands.getFirstCommandTarget (100004), app->getFeatures()[6]->getCommandTarget());

    // Filled in by the lookup below; the 0 is just a starting value.
    juce::ApplicationCommandInfo info (0);
    // No feature lists the quit command, so the search ends at the application object itself.
    EXPECT_EQ (commands.getTargetForCommand (juce::StandardApplicationCommandIDs::quit, info), app.get());
}

// The lookup goes by type and gives null when nothing matches, both before the controllers exist
// and for a type that was never created. The fixed positions also pin the order of creation, so
// adding or moving a controller means changing them.
TEST_F (ApplicationInterfaceTest, ControllerLookup)
{
    app = makeApplication();
    EXPECT_EQ (app->getController<velmora::Lirado::FileController>(), nullptr);

    app->initialise ({});
    ASSERT_TRUE (waitForIdlePool());
    EXPECT_EQ (app->getControllers().size(), 16);
    EXPECT_EQ (app->getFeatures().size(), 7);
    // Every controller matches the base class, so this shows that the first match in the list
    // wins: it is the same object that the settings lookup below finds.
    EXPECT_EQ (app->getController<velmora::Lirado::ControllerBase>(), app->getControllers()[0]);
    EXPECT_EQ (app->getController<velmora::Lirado::SettingsController>(), app->getControllers()[0]);
    EXPECT_EQ (app->getController<velmora::Lirado::EngineStateController>(), app->getControllers()[2]);
    EXPECT_EQ (app->getController<velmora::Lirado::FocusController>(), app->getControllers()[8]);
    EXPECT_EQ (app->getController<velmora::Lirado::LibraryController>(), app->getControllers()[11]);
    EXPECT_EQ (app->getController<velmora::Lirado::AudioDeviceController>(), app->getControllers()[15]);

    // Local to this test, so the application cannot have created one, although it is a valid
    // controller type for the lookup.
    struct NeverCreated : velmora::Lirado::ControllerBase
    {
        using ControllerBase::ControllerBase;
    };
    EXPECT_EQ (app->getController<NeverCreated>(), nullptr);
}
} // namespace
} // namespace lirado::test
