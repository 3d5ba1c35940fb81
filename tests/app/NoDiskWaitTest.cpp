// The program on a disk that is still writing back: every write, sync, rename, unlink and database commit
// below the test's home takes a second (SlowDiskCalls stands in for the system's calls), and none of them
// may be made on the message thread once the window is shown. The flows a user goes through one after
// another: the first start, songs opened while the one before is still being written, a package import,
// the preferences, a bookmark, a correction and a quit; and Ctrl+Q while a package's song is loading.
#include "FeaturesTestSupport.h"
#include "MessagePump.h"
#include "OpenSongFiles.h"
#include "PluginWindowTestSupport.h"
#include "SlowDiskCalls.h"

#include "controllers/EditController.h"
#include "controllers/FileController.h"
#include "controllers/LibraryController.h"
#include "kit/MessageThreadStallMeter.h"
#include "overlays/LoadingOverlay.h"
#include "overlays/MessageOverlay.h"
#include "overlays/ProgressOverlay.h"
#include "model/AudioFormatReaderFactory.h"
#include "plugins/PluginLoadGuard.h"
#include "plugins/PluginSearch.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

namespace Lirado = velmora::Lirado;
namespace MT = velmora::MusicTheory;

namespace lirado::test
{
namespace
{
/** True once a window of the program is on the screen: the calls before it (the start before the window
    shows) may wait. [message thread] */
bool aWindowIsShown()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
            return true;

    return false;
}

/** Writes the message thread's stack to the test's error output once for every stall longer than
    `thresholdMs`, while the stall lasts: a failed stall bound then shows where the thread waited. */
class StallStacks : private juce::Timer
{
public:
    explicit StallStacks (int thresholdMsToUse) : thresholdMs (thresholdMsToUse), messageThread (pthread_self())
    {
        void* frames[4];
        ::backtrace (frames, 4); // loads what backtrace needs before the handler may use it
        struct sigaction action {};
        action.sa_handler = [] (int)
        {
            void* stack[64];
            const auto count = ::backtrace (stack, 64);
            static const char heading[] = "--- the message thread, stalled:\n";
            [[maybe_unused]] const auto written = ::write (2, heading, sizeof (heading) - 1);
            ::backtrace_symbols_fd (stack, count, 2);
        };
        sigemptyset (&action.sa_mask);
        ::sigaction (SIGUSR2, &action, &previous);
        beat = juce::Time::getMillisecondCounter();
        startTimer (10);
        watcher = std::thread ([this] { watch(); });
    }

    ~StallStacks() override
    {
        stopping = true;
        watcher.join();
        stopTimer();
        ::sigaction (SIGUSR2, &previous, nullptr);
    }

private:
    void timerCallback() override { beat = juce::Time::getMillisecondCounter(); }

    void watch()
    {
        std::uint32_t toldFor = 0;

        while (! stopping)
        {
            const std::uint32_t last = beat;

            if (juce::Time::getMillisecondCounter() - last > (std::uint32_t) thresholdMs && toldFor != last)
            {
                toldFor = last;
                ::pthread_kill (messageThread, SIGUSR2);
            }

            // The watcher's own pace, not a wait for something the test needs.
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }

    const int thresholdMs;
    const pthread_t messageThread;
    std::atomic<std::uint32_t> beat { 0 };
    std::atomic<bool> stopping { false };
    struct sigaction previous {};
    std::thread watcher;
};

/** A speck on the main window that counts its paints: the window is on the screen once it has one. */
class PaintProbe : public juce::Component
{
public:
    PaintProbe() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::black.withAlpha (0.01f));
    }
    int paints = 0;
};

constexpr int diskWaitMs = 1000;
// For the cases that go through many calls (a database made anew, a library copied): still far longer
// than the window may stall.
constexpr int shortDiskWaitMs = 150;
constexpr double longestStallMs = 100.0;

class NoDiskWaitTest : public FrameFixture
{
protected:
    CommandProbe commands() { return { *app }; }
    Lirado::FileController& files() { return *app->getController<Lirado::FileController>(); }
    Lirado::LibraryController& library() { return *app->getController<Lirado::LibraryController>(); }
    Lirado::Model::File& document() { return app->getModel().getFile(); }

    /** Starts measuring a flow named `name`. */
    void beginFlow (const juce::String& name)
    {
        flow = name;
        disk->setFlow (name);
        meter = std::make_unique<velmora::MessageThreadStallMeter>();
    }

    /** Ends the flow begun last: the window answered throughout and no call on the message thread
        waited for the disk. The stall counted is the program's own: the other test programs running
        meanwhile take cores from it, and that wait is not the program's. */
    void endFlow()
    {
        SCOPED_TRACE (flow.toStdString());
        EXPECT_LE (meter->getLongestOwnStallMs(), longestStallMs) << flow << ": " << meter->describe();
        std::printf ("%s: %s\n", flow.toRawUTF8(), meter->describe().toRawUTF8());
        meter.reset();

        std::vector<SlowDiskCalls::Call> ofTheFlow;
        for (const auto& call : disk->getCallsOnTheMessageThread())
            if (call.flow == flow)
                ofTheFlow.push_back (call);

        EXPECT_TRUE (ofTheFlow.empty()) << ofTheFlow.size() << " calls on the message thread waited for the disk in " << flow;
    }

    /** Closes the start-up overlays as they come until `condition` holds (`timeoutMs` at most). */
    bool pumpClosingStartupOverlaysUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        return pumpMessagesUntil (
            [&]
            {
                if (auto* content = app->getMainWindow().getContentComponent())
                    for (auto* child : content->getChildren())
                        if (auto* container = dynamic_cast<velmora::OverlayPlacer::Container*> (child))
                            if (auto* overlay = container->getOverlay();
                                overlay != nullptr && overlay->getName().endsWith ("Overlay") && dynamic_cast<Lirado::ProgressOverlay*> (overlay) == nullptr
                                && dynamic_cast<Lirado::LoadingOverlay*> (overlay) == nullptr && dynamic_cast<Lirado::MessageOverlay*> (overlay) == nullptr)
                                if (auto* closable = dynamic_cast<velmora::OverlayPlacer::Overlay*> (overlay))
                                    closable->hide (true);

                return condition();
            },
            timeoutMs);
    }

    /** True once the song with the document's id is shown and every save asked for has been written. */
    bool songShownAndWritten()
    {
        return document().isReady() && document().libraryId.get().isNotEmpty() && ! files().isOpenGoing()
               && library().waitForPendingWrites (0) && app->getThreadPool().getNumJobs() == 0;
    }

    juce::File makeSong (const juce::String& name, double hz)
    {
        const auto audio = root.getChildFile ("songs").getChildFile (name);
        EXPECT_TRUE (audio.getParentDirectory().createDirectory());
        EXPECT_TRUE (writeSineWav (audio, 20.0, hz));
        return audio;
    }

    /** Answers the box whose text begins with `text` with the button whose text is the translation of
        `buttonKey`, once it shows. False when it does not. */
    bool answerBox (const juce::String& text, const char* buttonKey)
    {
        juce::Button* found = nullptr;
        const auto shown = pumpMessagesUntil (
            [&]
            {
                found = nullptr;
                if (auto* box = findBoxSaying (text))
                    found = findButtonWithText (*box, juce::translate (buttonKey).toUpperCase(), true);

                return found != nullptr && found->isShowing();
            },
            30000);

        if (shown)
            found->triggerClick();

        return shown;
    }

    /** The box whose text begins with `text`; null when none shows. */
    Lirado::MessageOverlay* findBoxSaying (const juce::String& text) const
    {
        for (auto* child : app->getMainWindow().getContentComponent()->getChildren())
            if (auto* container = dynamic_cast<velmora::OverlayPlacer::Container*> (child))
                if (auto* box = dynamic_cast<Lirado::MessageOverlay*> (container->getOverlay());
                    box != nullptr && box->getMessageLabel().getText().startsWith (text))
                    return box;

        return nullptr;
    }

    std::unique_ptr<SlowDiskCalls> disk;
    std::unique_ptr<velmora::MessageThreadStallMeter> meter;
    StallStacks stallStacks { 80 };
    juce::String flow;
};

TEST_F (NoDiskWaitTest, NoDiskWaitOnTheMessageThreadInAnyFlow)
{
    // Made before the slow disk: the songs and the package stand for what the user brings.
    const std::array<juce::File, 3> songs { makeSong ("One.wav", 220.0), makeSong ("Two.wav", 330.0), makeSong ("Three.wav", 440.0) };
    const auto package = root.getChildFile ("songs").getChildFile ("Shared.Lirado");
    ASSERT_TRUE (writeProjectPackage (package, makeSong ("Packed.wav", 550.0)));

    disk = std::make_unique<SlowDiskCalls> (root, diskWaitMs, aWindowIsShown);

    // The first start: no settings yet, the demo song is filed and opened. It is measured from the
    // window's first paint on.
    startApplication (false);
    PaintProbe probe;
    app->getMainWindow().getContentComponent()->addAndMakeVisible (probe);
    probe.setBounds (0, 0, 2, 2);
    ASSERT_TRUE (pumpMessagesUntil ([&probe] { return probe.paints > 0; }, 30000)) << "the window was not painted";
    app->getMainWindow().getContentComponent()->removeChildComponent (&probe);
    beginFlow ("first start");
    ASSERT_TRUE (pumpClosingStartupOverlaysUntil ([this] { return songShownAndWritten(); }, 240000)) << "the demo song did not open";
    endFlow();

    // A bookmark and a correction of the demo song.
    beginFlow ("bookmark");
    const auto bookmarks = document().bookmarks.size();
    ASSERT_TRUE (commands().invoke (Lirado::CommandUtils::toggleBookmark));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return document().bookmarks.size() == bookmarks + 1 && songShownAndWritten(); }, 120000));
    endFlow();

    // A correction.
    beginFlow ("correction");
    auto* edit = app->getController<Lirado::EditController>();
    edit->changeTimeSignature (MT::TimeSignature (3, MT::NoteValue::quarter));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! edit->isBusy() && songShownAndWritten(); }, 120000));
    auto* box = findOverlay<Lirado::MessageOverlay>();
    EXPECT_EQ (box, nullptr) << (box != nullptr ? box->getMessageLabel().getText() : juce::String());
    EXPECT_EQ (document().analysis.timeSignature.get().getNumerator(), 3) << "the correction was not made";
    endFlow();

    // Songs opened one after another, each while the one before is still being written.
    beginFlow ("opening songs");
    for (const auto& song : songs)
    {
        const auto previous = document().libraryId.get();
        files().openFile (juce::URL (song));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return document().isReady() && ! files().isOpenGoing() && document().libraryId.get().isNotEmpty()
                                                     && document().libraryId.get() != previous; },
                                        120000))
            << song.getFileName() << " did not open";
    }
    ASSERT_TRUE (pumpMessagesUntil ([this] { return songShownAndWritten(); }, 240000));
    endFlow();

    // A package opened as a file is imported and its song opened.
    beginFlow ("package import");
    const auto before = document().libraryId.get();
    files().openFile (juce::URL (package));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return document().libraryId.get() != before && songShownAndWritten(); }, 240000))
        << "the package's song did not open";
    endFlow();

    // The preferences shown, a choice changed, and left: the settings file is written.
    beginFlow ("preferences");
    const auto settingsFile = Lirado::Model::Settings::getSettingsFile();
    const auto settingsBefore = settingsFile.getLastModificationTime();
    ASSERT_TRUE (commands().invoke (Lirado::CommandUtils::showPreferencesView));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return document().viewState.mainWindowContent.get() == Lirado::Model::ViewState::MainWindowContent::preferencesView; }));
    auto& welcome = app->getModel().getSettings().showWelcomeScreenOnStartup;
    welcome = ! welcome.get();
    ASSERT_TRUE (commands().invoke (Lirado::CommandUtils::showMainView));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return document().viewState.mainWindowContent.get() == Lirado::Model::ViewState::MainWindowContent::mainView; }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return settingsFile.getLastModificationTime() != settingsBefore && songShownAndWritten(); }, 120000))
        << "leaving the preferences did not write the settings";
    endFlow();

    // A quit after a change.
    beginFlow ("quit");
    document().metadata.trackName = "Kept Through The Quit";
    app->systemRequestedQuit();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return app->quitCalls == 1; }, 240000)) << "the quit did not end";
    endFlow();

    const auto found = disk->describeCallsOnTheMessageThread();
    EXPECT_TRUE (found.isEmpty()) << "calls on the message thread that waited for the disk:\n" << found;
    EXPECT_GT (disk->getWaits(), 0) << "the slow disk was not used";
    disk.reset();
    stopApplication();
}

TEST_F (NoDiskWaitTest, CtrlQWhileAPackagesSongLoadsSavesAndQuitsOnASlowDisk)
{
    const auto package = root.getChildFile ("songs").getChildFile ("Shared.Lirado");
    ASSERT_TRUE (writeProjectPackage (package, makeSong ("Packed.wav", 550.0)));
    writeSettingsFile();
    startApplication();
    ASSERT_TRUE (waitForMainView());
    ASSERT_TRUE (focusMainWindow());

    disk = std::make_unique<SlowDiskCalls> (root, diskWaitMs);
    files().openFile (juce::URL (package));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return findOverlay<Lirado::LoadingOverlay>() != nullptr; }, 60000)) << "no loading overlay";

    beginFlow ("Ctrl+Q while loading");
    EXPECT_TRUE (commands().press ('q', juce::ModifierKeys::ctrlModifier));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return app->quitCalls > 0; }, 120000)) << "Ctrl+Q did not quit";
    EXPECT_EQ (app->quitCalls, 1);
    EXPECT_TRUE (library().waitForPendingWrites (0)) << "the window went before the save was written";
    endFlow();
    disk.reset();

    // The package's song is a library song.
    const auto checksum = Lirado::AudioFormatReaderFactory::getChecksumOfFile (root.getChildFile ("songs").getChildFile ("Packed.wav"));
    EXPECT_TRUE (library().getLibrary().getItemByChecksum (checksum).id.isNotEmpty()) << "the package's song was not kept";
    stopApplication();
}

// The library's own settings on a slow disk: the stored audio copies switched off (and deleted when the
// user says so), and the library changed to a new folder with "Change", which saves and closes the song,
// then creates and opens the new library; the window shows the wait for it and answers meanwhile.
TEST_F (NoDiskWaitTest, NoDiskWaitOnTheMessageThreadWhenTheLibraryChanges)
{
    const auto song = makeSong ("One.wav", 220.0);
    writeSettingsFile ([] (Lirado::Model::Settings& settings) { settings.storeOriginalAudioFileInLibrary = true; });
    startApplication();
    ASSERT_TRUE (waitForMainView());
    files().openFile (juce::URL (song));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return songShownAndWritten(); }, 60000)) << "the song did not open";
    const auto item = library().getItem (document().libraryId.get());
    ASSERT_TRUE (library().getStoredAudioFile (item).existsAsFile()) << "no audio copy was stored";

    disk = std::make_unique<SlowDiskCalls> (root, shortDiskWaitMs);

    beginFlow ("stored copies off");
    app->getModel().getSettings().storeOriginalAudioFileInLibrary = false;
    ASSERT_TRUE (answerBox (juce::translate ("labelConfirmDeleteOriginalAudioFileInLibrary"), "labelConfirmDeleteOriginalAudioFileInLibraryOk"))
        << "no question about the copies";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! library().getStoredAudioFile (item).exists() && songShownAndWritten(); }, 60000))
        << "the audio copy was not deleted";
    endFlow();

    beginFlow ("library change");
    const auto newFolder = root.getChildFile ("Other library");
    library().changeLibraryDirectory (newFolder);
    ASSERT_TRUE (answerBox (juce::translate ("labelChangeLibraryDirectoryDescription").replace ("%", newFolder.getFullPathName()),
                            "labelChangeLibraryDirectoryButton"))
        << "no question about the new folder";
    auto waitShown = false;
    ASSERT_TRUE (pumpMessagesUntil (
        [this, newFolder, &waitShown]
        {
            if (auto* progress = findOverlay<Lirado::ProgressOverlay>(); progress != nullptr && progress->isShowing())
                waitShown = waitShown || progress->getTextLabel().getText() == juce::translate ("msgOpeningLibrary");

            return ! library().isMovingLibrary() && library().isLibraryOpen() && library().getLibrary().getFile().getParentDirectory() == newFolder
                   && library().waitForPendingWrites (0) && app->getThreadPool().getNumJobs() == 0;
        },
        60000))
        << "the new library did not open";
    EXPECT_TRUE (waitShown) << "the window waited for the new library without a word";
    EXPECT_EQ (app->getModel().getSettings().libraryDirectory.get(), newFolder);
    EXPECT_TRUE (library().getItem (item.id).isEmpty()) << "the new library is not empty";
    EXPECT_EQ (findOverlay<Lirado::MessageOverlay>(), nullptr);
    endFlow();

    const auto found = disk->describeCallsOnTheMessageThread();
    EXPECT_TRUE (found.isEmpty()) << "calls on the message thread that waited for the disk:\n" << found;
    disk.reset();
    stopApplication();
}

// The library's other flows on a slow disk: a bookmark added and deleted again, a song removed, the song
// list rebuilt from a song folder without its row, and the library moved to a new folder ("Change & move").
TEST_F (NoDiskWaitTest, NoDiskWaitOnTheMessageThreadInTheLibrarysOtherFlows)
{
    const std::array<juce::File, 2> songs { makeSong ("One.wav", 220.0), makeSong ("Two.wav", 330.0) };
    writeSettingsFile();
    startApplication();
    ASSERT_TRUE (waitForMainView());
    std::vector<Lirado::LibraryItem> items;

    for (const auto& song : songs)
    {
        files().openFile (juce::URL (song));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return songShownAndWritten() && library().getItem (document().libraryId.get()).originalURLs.contains (juce::URL (song).toString (true)); }, 60000))
            << song.getFileName() << " did not open";
        items.push_back (library().getItem (document().libraryId.get()));
    }

    // A song folder whose row was never written: what the rebuild brings back.
    const auto orphan = library().getItemFolder (items[0]).getSiblingFile ("0123456789abcdef0123456789abcdef");
    ASSERT_TRUE (library().getItemFolder (items[0]).copyDirectoryTo (orphan));

    disk = std::make_unique<SlowDiskCalls> (root, shortDiskWaitMs);

    beginFlow ("bookmark added and deleted");
    const auto bookmarks = document().bookmarks.size();
    ASSERT_TRUE (commands().invoke (Lirado::CommandUtils::toggleBookmark));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return document().bookmarks.size() == bookmarks + 1; }));
    ASSERT_TRUE (commands().invoke (Lirado::CommandUtils::toggleBookmark));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return document().bookmarks.size() == bookmarks; }));
    ASSERT_TRUE (library().saveCurrentProject());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return songShownAndWritten(); }, 60000));
    endFlow();

    beginFlow ("song removed");
    library().deleteLibraryItem (items[0], true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! library().getItemFolder (items[0]).exists() && songShownAndWritten(); }, 60000))
        << "the song was not removed";
    endFlow();

    beginFlow ("rebuild");
    auto restored = -1;
    library().rebuildFromItemFolders ([&restored] (const Lirado::LibraryController::RebuildOutcome& outcome) { restored = outcome.restored.size(); });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return restored >= 0 && songShownAndWritten(); }, 60000)) << "the rebuild did not end";
    EXPECT_EQ (restored, 1);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return findOverlay<Lirado::MessageOverlay>() != nullptr; })) << "the rebuild told nothing";
    findOverlay<Lirado::MessageOverlay>()->hide (true);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return findOverlay<Lirado::MessageOverlay>() == nullptr; }));
    endFlow();

    beginFlow ("library move");
    const auto newFolder = root.getChildFile ("Moved library");
    library().changeLibraryDirectory (newFolder);
    ASSERT_TRUE (answerBox (juce::translate ("labelChangeLibraryDirectoryDescription").replace ("%", newFolder.getFullPathName()),
                            "labelChangeAndMoveLibraryDirectoryButton"))
        << "no question about the new folder";
    ASSERT_TRUE (pumpMessagesUntil ([this, newFolder] { return app->getModel().getSettings().libraryDirectory.get() == newFolder && ! library().isLibraryMoveUnderWay()
                                                               && ! library().isMovingLibrary() && songShownAndWritten(); }, 60000))
        << "the library did not move";
    EXPECT_EQ (app->getModel().getSettings().libraryDirectory.get(), newFolder);
    EXPECT_EQ (library().getItem (items[1].id).id, items[1].id) << "the moved library lost a song";
    auto* box = findOverlay<Lirado::MessageOverlay>();
    EXPECT_EQ (box, nullptr) << (box != nullptr ? box->getMessageLabel().getText() : juce::String());
    endFlow();

    const auto found = disk->describeCallsOnTheMessageThread();
    EXPECT_TRUE (found.isEmpty()) << "calls on the message thread that waited for the disk:\n" << found;
    disk.reset();
    stopApplication();
}

// The live-input plug-in's user presets on a slow disk, driven through the plug-in window's toolbar: a
// preset saved, renamed in the list's editor and deleted, then one saved just before a quit, which is
// in its file once the quit has let the window go.
TEST_F (NoDiskWaitTest, NoDiskWaitOnTheMessageThreadWhenPresetsChange)
{
    writeSettingsFile();
    startApplication();
    ASSERT_TRUE (waitForMainView());

    const juce::File bundle { GAIN_EDITOR_FIXTURE };
    const auto description = describePlugin (bundle);
    ASSERT_TRUE (description.name.isNotEmpty()) << "the test plug-in cannot be read";
    auto& fileModel = document();
    fileModel.engineState.pluginState = velmora::Optional<Lirado::Model::PluginState> (Lirado::Model::PluginState (description, juce::MemoryBlock()));
    ASSERT_TRUE (app->getEngine().getPluginDescription().has_value()) << "the test plug-in was not loaded";
    fileModel.viewState.isPluginWindowShown = true;
    auto* windowController = app->getController<Lirado::PluginWindowController>();
    ASSERT_NE (windowController, nullptr);
    ASSERT_NE (windowController->getWindow(), nullptr) << "the plug-in window did not open";
    auto* window = dynamic_cast<Lirado::Views::PluginWindow*> (&windowController->getWindow()->getComponent());
    ASSERT_NE (window, nullptr);
    auto& toolbar = window->getWindowContent().getToolbar();
    auto& plugins = *app->getController<Lirado::PluginController>();
    const auto folder = plugins.getPresets().getUserPresetFolder (description);
    ASSERT_TRUE (folder.isAChildOf (root)) << "the presets are not below the slow disk";

    const auto fileOf = [&folder] (const juce::Identifier& id) { return folder.getChildFile (id.toString()); };
    const auto storedName = [] (const juce::File& file)
    {
        if (! file.existsAsFile())
            return juce::String ("<none>");

        juce::FileInputStream in (file);
        return velmora::StoredForm<Lirado::Model::PluginPreset>::fromVar (juce::var::readFromStream (in)).name;
    };
    const auto current = [&plugins] { return plugins.getCurrentPresetId().getValue(); };

    // The load's guard file goes once the plug-in has run a moment: that belongs to the load, not to
    // the presets.
    ASSERT_TRUE (pumpMessagesUntil ([] { return ! Lirado::PluginLoadGuard::getDefaultFile().exists(); }, 30000)) << "the load's guard stayed";
    disk = std::make_unique<SlowDiskCalls> (root, shortDiskWaitMs);

    beginFlow ("preset saved");
    click (toolbar.getSaveButton());
    ASSERT_TRUE (current().isValid()) << "the saved preset is not the current one";
    const auto saved = current();
    EXPECT_EQ (toolbar.getPresetList().getText(), "New Preset");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return storedName (fileOf (saved)) == "New Preset"; }, 60000)) << "the preset was not written";
    endFlow();

    beginFlow ("preset renamed");
    juce::Label* label = nullptr;
    for (auto* child : toolbar.getPresetList().getChildren())
        if (auto* found = dynamic_cast<juce::Label*> (child))
            label = found;
    ASSERT_NE (label, nullptr);
    label->showEditor();
    ASSERT_NE (label->getCurrentTextEditor(), nullptr);
    label->getCurrentTextEditor()->setText ("Clean Tone", true);
    label->hideEditor (false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return plugins.getPresetEntry (saved).name == "Clean Tone"; })) << "the preset was not renamed";
    EXPECT_EQ (toolbar.getPresetList().getText(), "Clean Tone");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return storedName (fileOf (saved)) == "Clean Tone"; }, 60000)) << "the new name was not written";
    endFlow();

    beginFlow ("preset deleted");
    click (toolbar.getDeleteButton());
    EXPECT_TRUE (plugins.getUserPresetEntries().empty());
    EXPECT_TRUE (current().isNull());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! fileOf (saved).exists(); }, 60000)) << "the preset's file was not deleted";
    endFlow();

    beginFlow ("preset saved, then quit");
    click (toolbar.getSaveButton());
    const auto last = current();
    ASSERT_TRUE (last.isValid());
    app->systemRequestedQuit();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return app->quitCalls == 1; }, 60000)) << "the quit did not end";
    EXPECT_EQ (storedName (fileOf (last)), "New Preset") << "the window went before the preset was written";
    endFlow();

    const auto found = disk->describeCallsOnTheMessageThread();
    EXPECT_TRUE (found.isEmpty()) << "calls on the message thread that waited for the disk:\n" << found;
    disk.reset();
    stopApplication();
}

// A restart must have the settings in the file before the new process starts, so the window waits for
// the disk: it says so before the wait begins.
TEST_F (NoDiskWaitTest, ARestartOnASlowDiskSaysThatItWaits)
{
    writeSettingsFile();
    startApplication();
    ASSERT_TRUE (waitForMainView());

    disk = std::make_unique<SlowDiskCalls> (root, diskWaitMs);
    juce::String shownWhileStarting;
    app->startInsteadOfRestartedProcess = [&]
    {
        // The settings are written by now.
        if (auto* progress = findOverlay<Lirado::ProgressOverlay>(); progress != nullptr && progress->isShowing())
            shownWhileStarting = progress->getTextLabel().getText();

        return true;
    };

    const auto settingsBefore = Lirado::Model::Settings::getSettingsFile().getLastModificationTime();
    app->restart();
    EXPECT_EQ (app->restartStarts, 1);
    EXPECT_NE (Lirado::Model::Settings::getSettingsFile().getLastModificationTime(), settingsBefore) << "the settings were not written";
    EXPECT_EQ (shownWhileStarting, "Saving your songs before Lirado closes...") << "the window waited without a word";
    ASSERT_TRUE (pumpMessagesUntil ([this] { return app->quitCalls == 1; }, 60000));
    disk.reset();
    stopApplication();
}
} // namespace
} // namespace lirado::test
