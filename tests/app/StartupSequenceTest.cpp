// The start-up sequence and the start-up information overlays: first and later starts, the command-line file against the
// last project, the demo project, a quit between steps, a failed library, settings that cannot be read (the library
// stays where it was), and restart's settings hand-off.
#include "FeaturesTestSupport.h"
#include "FrameTestSupport.h"
#include "MessagePump.h"
#include "OpenSongFiles.h"
#include "RemovableDisk.h"
#include "Screenshot.h"

#include "app/DynamicContent.h"
#include "app/Overlays/NewVersionOverlay.h"
#include "app/Overlays/WelcomeOverlay.h"
#include "app/Overlays/WhatsNewOverlay.h"
#include "CallLog.h"
#include "app/StartupSequence.h"
#include "app/VersionChecker.h"
#include "controllers/AudioDeviceController.h"
#include "controllers/EditController.h"
#include "controllers/FileController.h"
#include "engine/Engine.h"
#include "controllers/LibraryController.h"
#include "library/InternalLibrary.h"
#include "library/tools/DemoSong.h"
#include "musictheory/Transposition.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/DocumentIdentifiers.h"
#include "model/Model.h"
#include "overlays/AmplitubeScanResultOverlay.h"
#include "overlays/AudioSettingsOverlays.h"
#include "overlays/MessageOverlay.h"
#include "overlays/ProgressOverlay.h"


#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using velmora::Lirado::NewVersionOverlay;
using velmora::Lirado::AmplitubeScanResultOverlay;
using velmora::Lirado::ChangeAudioSettingsOverlay;
using velmora::Lirado::InitialAudioSettingsOverlay;
using velmora::Lirado::WelcomeOverlay;
using velmora::Lirado::WhatsNewOverlay;
namespace CallLog = lirado::test::CallLog;

namespace lirado::test
{
namespace
{
class StartupSequenceTest : public FrameFixture
{
protected:
    /** True for a start-up overlay: an audio set-up, the amplifier search's result or one of the
        information overlays. */
    static bool isStartupOverlay (juce::Component* overlay)
    {
        return dynamic_cast<ChangeAudioSettingsOverlay*> (overlay) != nullptr || dynamic_cast<InitialAudioSettingsOverlay*> (overlay) != nullptr
               || dynamic_cast<AmplitubeScanResultOverlay*> (overlay) != nullptr || dynamic_cast<WhatsNewOverlay*> (overlay) != nullptr
               || dynamic_cast<WelcomeOverlay*> (overlay) != nullptr || dynamic_cast<NewVersionOverlay*> (overlay) != nullptr;
    }

    /** The start-up overlay on screen, or null. */
    juce::Component* findStartupOverlay() const
    {
        if (auto* content = app->getMainWindow().getContentComponent())
        {
            for (auto* child : content->getChildren())
            {
                auto* container = dynamic_cast<velmora::OverlayPlacer::Container*> (child);
                if (container != nullptr && isStartupOverlay (container->getOverlay()))
                    return container->getOverlay();
            }
        }
        return nullptr;
    }

    /** A newer version than the running one in the content cache, so that the new-version check
        shows its overlay. */
    static void cacheNewerVersion()
    {
        const auto file = velmora::Lirado::DynamicContent::getCacheDirectory().getChildFile ("LiradoLatestVersion.json");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("{\"version\": \"1.3.0\", \"url\": \"https://example.org/download\"}"));
    }

    /** Runs the sequence to its end, closing every start-up overlay as it comes, and returns the
        names of the overlays in the order they were shown. The test fails when the sequence has not
        ended within 10 s. */
    juce::StringArray runToEndClosingOverlays()
    {
        juce::StringArray shown;
        const bool ended = pumpMessagesUntil ([&] {
            // The demo's progress overlay is the sequence's own to hide.
            if (auto* component = findStartupOverlay())
            {
                if (! shown.contains (component->getName()) || component->getName() != shown[shown.size() - 1])
                    shown.add (component->getName());
                dynamic_cast<velmora::OverlayPlacer::Overlay*> (component)->hide (true);
            }
            return app->getThreadPool().getNumJobs() == 0;
        }, 10000);
        EXPECT_TRUE (ended) << "the start-up sequence did not end within 10 s; overlays shown: "
                            << shown.joinIntoString (", ").toStdString();
        pumpMessagesFor (30);
        return shown;
    }

    /** The settings file of the test's home. */
    static juce::File settingsFile() { return velmora::Lirado::Model::Settings::getSettingsFile(); }

    /** The song library's controller of the running application. */
    velmora::Lirado::LibraryController& library() { return *app->getController<velmora::Lirado::LibraryController>(); }

    /** The call log without the commands that the main view's posted invocation adds at some point. */
    static juce::StringArray stepsOf (const juce::StringArray& log)
    {
        juce::StringArray steps;
        for (const auto& line : log)
        {
            if (! line.startsWith ("perform"))
                steps.add (line);
        }
        return steps;
    }

    /** Notes "show ProgressOverlay <text>" (or "show <name>" for a start-up overlay) in the call log
        the moment such an overlay is put up over the main window, so that the order of the steps
        shows. */
    struct ProgressOverlayLogger : juce::ComponentListener
    {
        void componentChildrenChanged (juce::Component& content) override
        {
            for (auto* child : content.getChildren())
            {
                auto* container = dynamic_cast<velmora::OverlayPlacer::Container*> (child);
                auto* overlay = container != nullptr ? container->getOverlay() : nullptr;

                if (overlay == nullptr || hasSeen (*overlay))
                    continue;

                if (auto* progress = dynamic_cast<velmora::Lirado::ProgressOverlay*> (overlay))
                {
                    seen.add (overlay);
                    CallLog::log ("show ProgressOverlay " + progress->getTextLabel().getText());
                }
                else if (isStartupOverlay (overlay))
                {
                    seen.add (overlay);
                    CallLog::log ("show " + overlay->getName());
                }
            }
        }

        /** True for an overlay noted before that still lives: a new one may take the place in memory
            of one already gone. */
        bool hasSeen (juce::Component& overlay) const
        {
            for (const auto& earlier : seen)
                if (earlier.getComponent() == &overlay)
                    return true;

            return false;
        }

        juce::Array<juce::Component::SafePointer<juce::Component>> seen;
    };

    /** Starts the application without waiting for the start-up sequence, with the overlay logger
        watching its main window from the first step on. */
    void startWatchingOverlays()
    {
        startApplication (false);
        overlayLogger.seen.clear();
        app->getMainWindow().getContentComponent()->addComponentListener (&overlayLogger);
    }

    // Outlives every application of the test: the fixture's tear-down destroys the application first.
    ProgressOverlayLogger overlayLogger;

    /** The document's library id once an open has made it ready (5 s at most); empty otherwise. */
    juce::String waitForOpenedSong()
    {
        auto& file = app->getModel().getFile();
        pumpMessagesUntil ([&file] { return file.isReady() && file.libraryId.get().isNotEmpty(); }, 5000);
        return file.isReady() ? file.libraryId.get() : juce::String();
    }

    /** The demo folder with real packages, one per name, each of its own sine; their checksums. */
    juce::StringArray makeDemoPackages (const juce::StringArray& names)
    {
        const auto demo = velmora::Lirado::getDemoProjectFolder();
        EXPECT_TRUE (demo.createDirectory());
        juce::StringArray checksums;

        for (int i = 0; i < names.size(); ++i)
        {
            const auto audio = root.getChildFile ("demo audio " + juce::String (i) + ".wav");
            EXPECT_TRUE (writeSineWav (audio, 1.0, 220.0 * (i + 1)));
            EXPECT_TRUE (writeProjectPackage (demo.getChildFile (names[i] + ".Lirado"), audio));
            checksums.add (velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (audio));
        }

        return checksums;
    }

    /** The library folder of the default settings. */
    static juce::File getLibraryFolder()
    {
        return velmora::Lirado::Model::Settings::getApplicationDataDirectory().getChildFile ("Library");
    }

    /** The message box titled `title` once it is shown over the main window (10 s at most); null
        otherwise. */
    velmora::Lirado::MessageOverlay* waitForMessageBox (const juce::String& title)
    {
        velmora::Lirado::MessageOverlay* box = nullptr;
        pumpMessagesUntil ([&] {
            box = nullptr;
            if (auto* content = app->getMainWindow().getContentComponent())
                for (auto* child : content->getChildren())
                    if (auto* container = dynamic_cast<velmora::OverlayPlacer::Container*> (child))
                        if (auto* found = dynamic_cast<velmora::Lirado::MessageOverlay*> (container->getOverlay());
                            found != nullptr && found->getOptions().title == title)
                            box = found;
            return box != nullptr;
        }, 10000);
        return box;
    }

    juce::File makeExistingFile (const juce::String& name)
    {
        auto file = root.getChildFile (name);
        file.replaceWithText ("x");
        return file;
    }
};

TEST_F (StartupSequenceTest, FirstStartShowsEverythingAndTheWelcome)
{
    // The demo projects, imported in the folder's order; the last one imported is opened.
    const auto checksums = makeDemoPackages ({ "Blues in A", "Folk in D" });
    velmora::Lirado::getDemoProjectFolder().getChildFile ("readme.txt").replaceWithText ("x");
    const auto packages = velmora::Lirado::getDemoProjectFolder().findChildFiles (juce::File::findFiles, false, "*.Lirado");
    ASSERT_EQ (packages.size(), 2);
    const auto lastChecksum = checksums[packages.getLast().getFileName().startsWith ("Blues") ? 0 : 1];

    startWatchingOverlays();
    const auto shown = runToEndClosingOverlays();
    EXPECT_EQ (shown, (juce::StringArray { "WhatsNewOverlay", "AmplitubeScanResultOverlay", "InitialAudioSettingsOverlay", "WelcomeOverlay" }));

    const auto log = CallLog::getLog();
    EXPECT_TRUE (log.contains ("perform 100001"));
    // The search's own progress overlay is up only briefly (nothing to scan here): it may be seen or not.
    auto steps = stepsOf (log);
    steps.removeString ("show ProgressOverlay Scanning for Amplitube...");
    EXPECT_EQ (steps, (juce::StringArray { "show WhatsNewOverlay",
                                                   "show AmplitubeScanResultOverlay",
                                                   "show InitialAudioSettingsOverlay",
                                                   "show ProgressOverlay Loading demo project", "show WelcomeOverlay" }));

    // Both demos are library songs; the last one imported is the open song.
    const auto opened = waitForOpenedSong();
    ASSERT_TRUE (opened.isNotEmpty());
    EXPECT_EQ (library().getItem (opened).fileChecksum, lastChecksum);

    for (const auto& checksum : checksums)
    {
        const auto row = library().getLibrary().getItemByChecksum (checksum);
        EXPECT_TRUE (row.id.isNotEmpty()) << checksum;
        EXPECT_GT (row.lastOpened.toMilliseconds(), 0) << "dated from its filing, opened or not";
    }

    EXPECT_TRUE (library().isLibraryOpen());
    EXPECT_TRUE (library().wasLibraryCreated());

    // Mode 1: a demo the library holds already stays (the same item comes back, nothing is added).
    std::optional<velmora::Lirado::LibraryItem> again;
    library().importProject (packages.getLast(), [&again] (velmora::Lirado::LibraryItem item, const juce::String&) { again = item; },
                             velmora::Lirado::LibraryController::useExisting);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! library().isImporting(); }));
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (again->id, opened);
}

TEST_F (StartupSequenceTest, FirstStartOpensTheCommandLineSongAfterTheDemo)
{
    const auto demoChecksums = makeDemoPackages ({ "Blues in A" });
    const auto song = root.getChildFile ("first song.wav");
    ASSERT_TRUE (writeSineWav (song, 1.0, 330.0));

    app = makeApplication();
    app->parameters = { song.getFullPathName() };
    app->initialise ({});
    runToEndClosingOverlays();

    // The song from the command line is the open one, analysed and saved as a library song.
    const auto opened = waitForOpenedSong();
    ASSERT_TRUE (opened.isNotEmpty());
    pumpMessagesUntil ([&] { return library().getItem (app->getModel().getFile().libraryId.get()).fileChecksum
                                    == velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (song); }, 30000);
    EXPECT_EQ (library().getItem (app->getModel().getFile().libraryId.get()).fileChecksum,
               velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (song));

    // The demo was filed but never opened: its row is dated all the same.
    EXPECT_GT (library().getLibrary().getItemByChecksum (demoChecksums[0]).lastOpened.toMilliseconds(), 0);
}

TEST_F (StartupSequenceTest, TheCarriedDemoIsFiledUnderItsTitleAndDatedThoughAnotherSongOpens)
{
    // A song on the command line opens after the demo, so the demo is filed but never opened (nor saved).
    const auto song = root.getChildFile ("first song.wav");
    ASSERT_TRUE (writeSineWav (song, 1.0, 330.0));
    const auto before = juce::Time::getCurrentTime();
    app = makeApplication();
    app->parameters = { song.getFullPathName() };
    app->initialise ({});
    runToEndClosingOverlays();
    ASSERT_TRUE (waitForOpenedSong().isNotEmpty());

    juce::ZipFile package (velmora::Lirado::getDemoProjectFolder().getChildFile ("demo.Lirado"));
    std::unique_ptr<juce::InputStream> checksumEntry (package.createStreamForEntry (package.getIndexOfFileName ("checksum.txt")));
    ASSERT_NE (checksumEntry, nullptr) << "the carried demo was installed";
    const auto checksum = checksumEntry->readEntireStreamAsString().trimCharactersAtEnd (juce::String::charToString (0));

    const auto row = library().getLibrary().getItemByChecksum (checksum);
    ASSERT_TRUE (row.id.isNotEmpty());
    EXPECT_NE (row.id, app->getModel().getFile().libraryId.get()) << "the demo is not the open song";
    EXPECT_EQ (row.title, "Demo Song");
    EXPECT_EQ (row.artist, "Lirado");
    EXPECT_EQ (row.sourceType, velmora::Lirado::LibraryItem::localFile) << "its audio is the library's copy";
    EXPECT_GE (row.lastOpened.toMilliseconds(), before.toMilliseconds());
}

// Opening is no edit in the running program: the demo song of a first start, a song handed over to the
// running program and the song the next start reopens leave nothing to undo. The quit saves the
// handed-over song whole, and the next start opens it rather than the demo.
TEST_F (StartupSequenceTest, OpeningIsNoEditForTheDemoAHandedOverSongAndTheNextStartsSong)
{
    namespace Model = velmora::Lirado::Model;
    const auto song = root.getChildFile ("HandedOver.wav");
    ASSERT_TRUE (writeSineWav (song, 2.0, 330.0));

    startApplication (false);
    runToEndClosingOverlays();
    auto& file = app->getModel().getFile();
    ASSERT_TRUE (pumpMessagesUntil ([&file] { return file.isReady() && file.libraryId.get().isNotEmpty(); }, 30000))
        << "a first start opens the demo song";
    const auto demo = file.libraryId.get();
    expectNothingToUndo (*app, "the demo song");

    app->anotherInstanceStarted (song.getFullPathName());
    // Ready, saved, and the song the next start opens.
    auto& settings = app->getModel().getSettings();
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        const auto id = file.libraryId.get();
                                        return file.isReady() && id.isNotEmpty() && id != demo && settings.lastOpenedProjectLibraryId.get() == id;
                                    },
                                    30000));
    const auto handedOver = file.libraryId.get();
    expectNothingToUndo (*app, "a song handed over to the running program");
    const auto document = library().getProjectDocumentFile (library().getItem (handedOver));

    app->systemRequestedQuit();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return app->quitCalls == 1; }, 20000));
    stopApplication();

    // What the quit saved: the song's title and its audio's fields, in its document and its row.
    {
        juce::FileInputStream in (document);
        auto read = Model::File::readFromStream (in);
        ASSERT_EQ (read.status, 0);
        Model::File stored (juce::ValueTree (Model::DocumentIDs::FILE), nullptr);
        ASSERT_EQ (stored.restore (read), 0);
        EXPECT_EQ (stored.metadata.trackName.get(), juce::String ("HandedOver"));
        EXPECT_EQ (stored.sampleRate.get().getHz(), 44100.0);
        EXPECT_NEAR (stored.length.get().inSeconds(), 2.0, 0.001);
        EXPECT_EQ (stored.numChannels.get(), 1);
        EXPECT_TRUE (stored.engineState.pluginState.get().hasValue()) << "the plug-in state the open stored";

        const velmora::Lirado::InternalLibrary database (getLibraryFolder().getChildFile (velmora::Lirado::StorageNames::libraryDatabaseFile));
        EXPECT_EQ (database.getItemById (handedOver).title, juce::String ("HandedOver"));
    }

    startApplication (false);
    runToEndClosingOverlays();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return app->getModel().getFile().isReady(); }, 30000));
    EXPECT_EQ (app->getModel().getFile().libraryId.get(), handedOver) << "the next start opens the song open at the quit";
    expectNothingToUndo (*app, "the song the next start opens");
}

/** The song's shown analysis as text: time signature, key, tempo, and every beat (time and index in
    its bar), section and chord. */
std::string describeShownAnalysis (velmora::Lirado::Model::File& file)
{
    auto& analysis = file.analysis;
    std::ostringstream text;
    text << analysis.timeSignature.get().getNumerator() << "/" << analysis.timeSignature.get().getDenominator()
         << " key " << analysis.key.get().getTonic().getName() << analysis.key.get().getType().getName() << " tempo "
         << analysis.tempo.get().getBpm() << "\nbeats";
    for (auto* beat : analysis.beats)
        text << " " << beat->timestamp.get().inSeconds() << ":" << beat->indexInRelationToDownbeat.get();
    text << "\nsections";
    for (auto* section : analysis.sections)
        text << " " << section->timestamp.get().inSeconds() << ":" << section->partIndex.get() << ":" << section->label.get();
    text << "\nchords";
    for (auto* chord : analysis.chords)
        text << " " << chord->timestamp.get().inSeconds() << ":" << chord->chord.get().getRoot().getName()
             << chord->chord.get().getType().getName();
    return text.str();
}

// The demo song a first start installs takes every correction an analysed song takes, each as one undo
// step and without an error, and it shows the beats, sections and chords of the demo song itself.
TEST_F (StartupSequenceTest, DemoSongTakesCorrections)
{
    namespace Lirado = velmora::Lirado;
    namespace MT = velmora::MusicTheory;

    startApplication (false);
    runToEndClosingOverlays();
    auto& file = app->getModel().getFile();
    ASSERT_TRUE (pumpMessagesUntil ([&file] { return file.isReady() && file.libraryId.get().isNotEmpty(); }, 30000))
        << "a first start opens the demo song";
    ASSERT_EQ (file.metadata.trackName.get(), juce::String ("Demo Song"));

    // What the demo song shows is the demo song's own analysis.
    {
        juce::UndoManager undo;
        Lirado::Model::Model demo (&undo);
        Lirado::DemoSong::fillDocument (demo.getFile());
        EXPECT_EQ (describeShownAnalysis (file), describeShownAnalysis (demo.getFile()));
    }

    auto* controller = app->getController<Lirado::EditController>();
    ASSERT_NE (controller, nullptr);
    auto& analysis = file.analysis;
    auto& history = app->getUndoManager();
    const auto original = describeShownAnalysis (file);

    const struct
    {
        const char* name;
        std::function<void()> correct;
        const char* step;
        std::function<bool()> isCorrected;
    } cases[] = {
        { "time signature 4/4 to 5/4", [&] { controller->changeTimeSignature (MT::TimeSignature (5, MT::NoteValue::quarter)); },
          "Change time signature", [&] { return analysis.timeSignature.get() == MT::TimeSignature (5, MT::NoteValue::quarter); } },
        { "downbeat one eighth later", [&] { controller->shiftDownbeat (1); }, "Shift downbeat",
          [&] { return analysis.timeSignature.get() == MT::TimeSignature::fourFour; } },
        { "key A minor to A# minor",
          [&] { analysis.key.setAsGesture (MT::transposeKey (analysis.key.get(), 1), "Change key"); }, "Change key",
          [&] { return analysis.key.get() == MT::transposeKey (MT::Key (MT::PitchClass::A, MT::KeyType::minor), 1); } },
        { "reset key and time", [&] { controller->resetKeyAndTime(); }, "Reset key and time",
          [&] { return analysis.key.get() == MT::Key (MT::PitchClass::A, MT::KeyType::minor)
                       && analysis.timeSignature.get() == MT::TimeSignature::fourFour; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        history.clearUndoHistory();
        const auto before = describeShownAnalysis (file);

        c.correct();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! controller->isBusy(); }, 60000));
        pumpMessagesFor (20);

        auto* box = findOverlay<Lirado::MessageOverlay>();
        EXPECT_EQ (box, nullptr) << (box != nullptr ? box->getMessageLabel().getText().toStdString() : std::string());
        if (box != nullptr)
            box->hide (true);

        EXPECT_TRUE (c.isCorrected());
        EXPECT_TRUE (describeShownAnalysis (file) != before) << "the correction changed nothing";
        EXPECT_TRUE (file.isReady());
        EXPECT_EQ (history.getUndoDescriptions(), juce::StringArray (c.step)) << "one undo step";

        // One undo takes the whole correction back.
        controller->undo();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! controller->isBusy(); }, 60000));
        EXPECT_EQ (describeShownAnalysis (file), before);
    }

    EXPECT_EQ (describeShownAnalysis (file), original);
}

TEST_F (StartupSequenceTest, LaterStartOpensTheLastProjectAndChecksForANewVersion)
{
    const juce::String id = "0123456789abcdef0123456789abcd42";
    writeSettingsFile ([id] (auto& settings) { settings.lastOpenedProjectLibraryId = id; });
    seedLibrary ({});
    const auto audio = root.getChildFile ("last.wav");
    ASSERT_TRUE (writeSineWav (audio, 1.0, 440.0));
    ASSERT_TRUE (seedSong (getLibraryFolder(), id, audio));
    cacheNewerVersion();

    startWatchingOverlays();
    const auto shown = runToEndClosingOverlays();
    EXPECT_TRUE (shown.isEmpty() || shown == juce::StringArray ("NewVersionOverlay")) << shown.joinIntoString (", ");
    // The check runs from a call that the sequence's last step posts.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return CallLog::getLog().contains ("show NewVersionOverlay"); }));
    EXPECT_TRUE (library().isLibraryOpen());
    EXPECT_EQ (stepsOf (CallLog::getLog()), (juce::StringArray { "show NewVersionOverlay" }));
    EXPECT_TRUE (CallLog::getLog().contains ("perform 100001"));
    EXPECT_EQ (waitForOpenedSong(), id);
    auto* device = lirado::test::getOfflineDevice (app->getEngine().getDeviceManager());
    ASSERT_NE (device, nullptr) << "the system's default device is open";
    EXPECT_EQ (device->getTypeName(), velmora::Lirado::AudioDeviceController::systemDeviceTypeName);
}

TEST_F (StartupSequenceTest, AQuitWhileANewSongIsAnalysedLeavesTheSongBeforeItToTheNextStart)
{
    const juce::String id = "0123456789abcdef0123456789abcd43";
    writeSettingsFile ([id] (auto& settings) { settings.lastOpenedProjectLibraryId = id; });
    seedLibrary ({});
    const auto earlier = root.getChildFile ("earlier.wav");
    ASSERT_TRUE (writeSineWav (earlier, 1.0, 440.0));
    ASSERT_TRUE (seedSong (getLibraryFolder(), id, earlier));

    startApplication();
    ASSERT_EQ (waitForOpenedSong(), id);

    // A new song long enough for its analysis to be running still when the user quits.
    const auto fresh = root.getChildFile ("fresh.wav");
    ASSERT_TRUE (writeSineWav (fresh, 120.0, 330.0));
    auto& file = app->getModel().getFile();
    app->getController<velmora::Lirado::FileController>()->openFile (juce::URL (fresh));
    ASSERT_TRUE (pumpMessagesUntil ([&file] { return file.getLoadState() == velmora::Lirado::Model::File::State::opening; }, 10000));
    app->systemRequestedQuit();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return app->quitCalls == 1; }, 20000));
    ASSERT_NE (file.getLoadState(), velmora::Lirado::Model::File::State::opened) << "the quit came after the analysis";
    stopApplication();

    // The next start reads the settings file the quit wrote.
    startApplication (false);
    runToEndClosingOverlays();
    EXPECT_EQ (waitForOpenedSong(), id);
    EXPECT_EQ (findOverlay<velmora::Lirado::MessageOverlay>(), nullptr) << "no song is held against";
}

TEST_F (StartupSequenceTest, CommandLineFileWinsOverTheLastProject)
{
    const auto song = makeExistingFile ("song one.wav");
    const auto folder = root.getChildFile ("a folder");
    ASSERT_TRUE (folder.createDirectory());

    const struct
    {
        const char* name;
        juce::StringArray parameters;
        juce::String opened;
    } cases[] = {
        { "missing file, folder, existing file", { root.getChildFile ("missing.wav").getFullPathName(), folder.getFullPathName(), song.getFullPathName() },
          juce::URL (song).toString (false) },
        { "existing file before an address", { "--restart", song.getFullPathName(), "https://example.org/song.wav" }, juce::URL (song).toString (false) },
        { "quoted path with blanks", { "\"" + song.getFullPathName() + "\"" }, juce::URL (song).toString (false) },
        { "address with a scheme", { "https://example.org/take.mp3" }, "https://example.org/take.mp3" },
    };

    for (const auto& c : cases)
    {
        writeSettingsFile ([] (auto& settings) { settings.lastOpenedProjectLibraryId = "p42"; });
        seedLibrary ({ "p42" });
        app = makeApplication();
        app->parameters = c.parameters;
        app->initialise ({});
        runToEndClosingOverlays();

        // A local file is handed to the file controller (which finds no audio in it); an address
        // is refused as not local. Either way the last project stays closed.
        if (c.opened.startsWith ("file:"))
            EXPECT_TRUE (pumpMessagesUntil ([&] { return getOpenedLocation (*app) == c.opened; })) << c.name;
        else
            EXPECT_TRUE (getOpenedLocation (*app).isEmpty()) << c.name;

        EXPECT_TRUE (pumpMessagesUntil ([this] { return findOverlay<velmora::Lirado::MessageOverlay>() != nullptr; })) << c.name;
        EXPECT_TRUE (app->getModel().getFile().libraryId.get().isEmpty()) << c.name;
        stopApplication();
    }
}

TEST_F (StartupSequenceTest, UnknownLastProjectOpensNothing)
{
    writeSettingsFile ([] (auto& settings) { settings.lastOpenedProjectLibraryId = "deleted-project"; });
    cacheNewerVersion();
    startWatchingOverlays();
    const auto shown = runToEndClosingOverlays();
    EXPECT_TRUE (getOpenedLocation (*app).isEmpty());
    // The new-version check comes last, from a posted call: seen while the sequence ran, or soon after.
    EXPECT_TRUE (shown.contains ("NewVersionOverlay") || pumpMessagesUntil ([this] { return findOverlay<NewVersionOverlay>() != nullptr; }));
}

TEST_F (StartupSequenceTest, NewLibraryGetsTheDemoAndNotALastProjectItCannotHold)
{
    // A library created on this start cannot hold the project opened last.
    writeSettingsFile ([] (auto& settings) { settings.lastOpenedProjectLibraryId = "0123456789abcdef0123456789abcd42"; });
    const auto checksums = makeDemoPackages ({ "Blues in A" });

    startWatchingOverlays();
    runToEndClosingOverlays();
    EXPECT_TRUE (library().wasLibraryCreated());
    const auto opened = waitForOpenedSong();
    ASSERT_TRUE (opened.isNotEmpty());
    EXPECT_EQ (library().getItem (opened).fileChecksum, checksums[0]);
}

TEST_F (StartupSequenceTest, AudioFailureIsShownOnLaterStartsOnly)
{
    for (const bool firstStart : { false, true })
    {
        velmora::Lirado::Model::Settings::getSettingsFile().deleteFile();

        // A first start finds neither the settings nor the record of a library's place.
        if (firstStart)
            velmora::Lirado::Model::Settings::getLibraryLocationRecordFile().deleteFile();
        else
            writeSettingsFile();

        audioDevices[0].openError = "No output device";
        startWatchingOverlays();
        const auto shown = runToEndClosingOverlays();
        EXPECT_EQ (shown.contains ("ChangeAudioSettingsOverlay"), ! firstStart) << firstStart;
        EXPECT_TRUE (library().isLibraryOpen()) << firstStart;
        stopApplication();
    }
}

TEST_F (StartupSequenceTest, DamagedSettingsAreToldFirstAndTheMovedLibraryIsKept)
{
    using velmora::Lirado::MessageOverlay;

    // A first run with the library moved to a folder of the user's: it opens there.
    const auto moved = root.getChildFile ("Music/Moved Library");
    ASSERT_TRUE (moved.createDirectory());
    writeSettingsFile ([&moved] (auto& settings) { settings.libraryDirectory = moved; });
    startApplication();
    ASSERT_TRUE (library().isLibraryOpen());
    ASSERT_EQ (app->getModel().getSettings().libraryDirectory.get(), moved);
    stopApplication();

    // The settings file zeroed, as a write that the file system never finished leaves it.
    juce::MemoryBlock zeros ((size_t) settingsFile().getSize(), true);
    ASSERT_GT (zeros.getSize(), 0u);
    ASSERT_TRUE (settingsFile().replaceWithData (zeros.getData(), zeros.getSize()));

    startWatchingOverlays();
    MessageOverlay* told = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (told = findOverlay<MessageOverlay>()) != nullptr || findStartupOverlay() != nullptr; }));
    ASSERT_NE (told, nullptr) << "another overlay came first: " << findStartupOverlay()->getName();
    EXPECT_EQ (told->getOptions().title, "Settings reset");
    EXPECT_TRUE (told->getOptions().message.startsWith ("Your settings could not be read")) << told->getOptions().message;
    EXPECT_TRUE (told->getOptions().message.contains (settingsFile().getFullPathName() + ".damaged")) << told->getOptions().message;
    EXPECT_TRUE (told->getOptions().message.contains (moved.getFullPathName())) << told->getOptions().message;
    click (*told->getButton (MessageOverlay::okButton));

    runToEndClosingOverlays();
    EXPECT_TRUE (library().isLibraryOpen());
    EXPECT_EQ (app->getModel().getSettings().libraryDirectory.get(), moved);
    stopApplication();

    // The settings written at the end name the moved library, not an empty one in the default place.
    juce::UndoManager undo;
    velmora::Lirado::Model::Model written (&undo);
    ASSERT_TRUE (written.getSettings().loadFromFile (settingsFile(), written.getMixer()));
    EXPECT_EQ (written.getSettings().libraryDirectory.get(), moved);
}

/** The start-up sequence as an ordinary user meets it: the superuser reads a file without read
    permission. */
class StartupAsOrdinaryUser : private OrdinaryUserWithDisplay,
                              public StartupSequenceTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (isOrdinary()) << "the test runs as root and could not become an ordinary user";
        StartupSequenceTest::SetUp();
    }
};

TEST_F (StartupAsOrdinaryUser, UnreadableSettingsKeepTheLibrary)
{
    using velmora::Lirado::MessageOverlay;
    namespace Model = velmora::Lirado::Model;

    // A library of two songs in a folder of the user's, which the library-location record names.
    const auto moved = root.getChildFile ("Music/My Library");
    const juce::StringArray ids { "0123456789abcdef0123456789abcde1", "0123456789abcdef0123456789abcde2" };
    ASSERT_TRUE (moved.createDirectory());
    for (int i = 0; i < ids.size(); ++i)
    {
        const auto audio = root.getChildFile ("song" + juce::String (i) + ".wav");
        ASSERT_TRUE (writeSineWav (audio, 0.5, 330.0 * (i + 1)));
        ASSERT_TRUE (seedSong (moved, ids[i], audio));
    }

    const auto settings = settingsFile();
    const auto damaged = settings.getSiblingFile ("Lirado.settings.damaged");
    const auto record = Model::Settings::getLibraryLocationRecordFile();

    const struct
    {
        const char* name;
        /** Puts what the start finds at the settings file's path. */
        std::function<bool()> make;
        juce::String cause;
        /** True when what stood at the path is kept whole under the damaged name. */
        std::function<bool()> keptWhole;
    } cases[] = {
        { "the settings path is a folder",
          [&] { return settings.createDirectory().wasOk() && settings.getChildFile ("mine.txt").replaceWithText ("mine"); },
          std::strerror (EISDIR),
          [&] { return damaged.isDirectory() && damaged.getChildFile ("mine.txt").loadFileAsString() == "mine"; } },
        { "the settings file cannot be read",
          [&] { return settings.replaceWithText ("settings of mine") && ::chmod (settings.getFullPathName().toRawUTF8(), 0) == 0; },
          std::strerror (EACCES),
          [&] { return ::chmod (damaged.getFullPathName().toRawUTF8(), 0600) == 0 && damaged.loadFileAsString() == "settings of mine"; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (settings.deleteRecursively());
        ASSERT_TRUE (damaged.deleteRecursively());
        ASSERT_TRUE (Model::Settings::recordLibraryLocation (moved));
        ASSERT_TRUE (c.make());

        startWatchingOverlays();
        MessageOverlay* told = nullptr;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return (told = findOverlay<MessageOverlay>()) != nullptr || findStartupOverlay() != nullptr; }));
        if (told == nullptr)
        {
            ADD_FAILURE() << "nothing said; another overlay came first: " << findStartupOverlay()->getName();
        }
        else
        {
            const auto message = told->getOptions().message;
            EXPECT_EQ (told->getOptions().title, "Settings reset");
            EXPECT_TRUE (message.startsWith ("Your settings could not be read")) << message;
            EXPECT_TRUE (message.contains ("\n\"" + settings.getFullPathName() + "\"\n" + c.cause + "\n")) << message;
            EXPECT_TRUE (message.contains ("kept as:\n\"" + damaged.getFullPathName() + "\"")) << message;
            EXPECT_TRUE (message.contains ("stays where it was:\n\"" + moved.getFullPathName() + "\"")) << message;
            click (*told->getButton (MessageOverlay::okButton));
        }

        // The library opens where it was, with its songs, and no demo joins them.
        const auto shown = runToEndClosingOverlays();
        EXPECT_FALSE (shown.contains ("InitialAudioSettingsOverlay")) << "a first start";
        EXPECT_TRUE (library().isLibraryOpen());
        EXPECT_FALSE (library().wasLibraryCreated());
        for (const auto& id : ids)
        {
            EXPECT_EQ (library().getItem (id).id, id);
            EXPECT_TRUE (library().getProjectDocumentFile (library().getItem (id)).isAChildOf (moved));
        }
        EXPECT_EQ (app->getModel().getSettings().libraryDirectory.get(), moved);
        stopApplication();

        // The record still names it, the settings written at the end do too, and what stood in
        // their place is kept.
        EXPECT_EQ (record.loadFileAsString().trim(), moved.getFullPathName());
        juce::UndoManager undo;
        Model::Model written (&undo);
        EXPECT_TRUE (written.getSettings().loadFromFile (settings, written.getMixer()));
        EXPECT_EQ (written.getSettings().libraryDirectory.get(), moved);
        EXPECT_TRUE (c.keptWhole());
    }
}

TEST_F (StartupSequenceTest, MissingSettingsKeepTheLibrary)
{
    using velmora::Lirado::MessageOverlay;
    namespace Model = velmora::Lirado::Model;

    // A library of two songs on a folder of the user's, which the record of the library's place names;
    // the settings file is gone, or a link to nothing stands in its place.
    const auto moved = root.getChildFile ("Other disk/My Library");
    const juce::StringArray ids { "0123456789abcdef0123456789abcde1", "0123456789abcdef0123456789abcde2" };
    ASSERT_TRUE (moved.createDirectory());
    for (int i = 0; i < ids.size(); ++i)
    {
        const auto audio = root.getChildFile ("song" + juce::String (i) + ".wav");
        ASSERT_TRUE (writeSineWav (audio, 0.5, 330.0 * (i + 1)));
        ASSERT_TRUE (seedSong (moved, ids[i], audio));
    }

    const auto settings = settingsFile();
    const auto damaged = settings.getSiblingFile ("Lirado.settings.damaged");
    const auto record = Model::Settings::getLibraryLocationRecordFile();
    const auto nowhere = root.getChildFile ("gone/Lirado.settings");

    const struct
    {
        const char* name;
        bool link;           ///< a link to nothing stands at the settings file's path
        const char* opening; ///< how the message begins
    } cases[] = {
        { "no settings file", false, "Your settings file was not found" },
        { "a link to nothing", true, "Your settings could not be read" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (settings.deleteFile());
        ASSERT_TRUE (damaged.deleteFile());
        ASSERT_TRUE (Model::Settings::recordLibraryLocation (moved));
        if (c.link)
        {
            ASSERT_EQ (::symlink (nowhere.getFullPathName().toRawUTF8(), settings.getFullPathName().toRawUTF8()), 0);
        }

        startWatchingOverlays();
        MessageOverlay* told = nullptr;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return (told = findOverlay<MessageOverlay>()) != nullptr || findStartupOverlay() != nullptr; }));
        if (told == nullptr)
        {
            ADD_FAILURE() << "nothing said; another overlay came first: " << findStartupOverlay()->getName();
        }
        else
        {
            const auto message = told->getOptions().message;
            EXPECT_EQ (told->getOptions().title, "Settings reset");
            EXPECT_TRUE (message.startsWith (c.opening)) << message;
            EXPECT_TRUE (message.contains ("stays where it was:\n\"" + moved.getFullPathName() + "\"")) << message;
            if (c.link)
            {
                EXPECT_TRUE (message.contains ("\n\"" + settings.getFullPathName() + "\"\n" + juce::String (std::strerror (ENOENT)) + "\n")) << message;
                EXPECT_TRUE (message.contains ("kept as:\n\"" + damaged.getFullPathName() + "\"")) << message;
            }
            click (*told->getButton (MessageOverlay::okButton));
        }

        // The library opens where it was, with its songs, and no demo joins them.
        const auto shown = runToEndClosingOverlays();
        EXPECT_FALSE (shown.contains ("InitialAudioSettingsOverlay")) << "a first start";
        EXPECT_TRUE (library().isLibraryOpen());
        EXPECT_FALSE (library().wasLibraryCreated());
        for (const auto& id : ids)
        {
            EXPECT_EQ (library().getItem (id).id, id);
            EXPECT_TRUE (library().getProjectDocumentFile (library().getItem (id)).isAChildOf (moved));
        }
        EXPECT_EQ (app->getModel().getSettings().libraryDirectory.get(), moved);
        EXPECT_FALSE (getLibraryFolder().getChildFile ("Lirado.library").exists()) << "a library was made in the default place";
        stopApplication();

        // The record still names it, and so do the settings written at the end; a link is kept.
        EXPECT_EQ (record.loadFileAsString().trim(), moved.getFullPathName());
        juce::UndoManager undo;
        Model::Model written (&undo);
        EXPECT_TRUE (written.getSettings().loadFromFile (settings, written.getMixer()));
        EXPECT_EQ (written.getSettings().libraryDirectory.get(), moved);
        EXPECT_EQ (damaged.isSymbolicLink(), c.link);
    }
}

TEST_F (StartupSequenceTest, UnreachableLibraryIsNeverForgotten)
{
    using velmora::Lirado::MessageOverlay;
    namespace Model = velmora::Lirado::Model;

    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a disk of its own";

    // A library of two songs on a second disk, which the record of the library's place names. The
    // settings are missing or damaged, and the disk is not mounted: the start keeps the library named
    // and says it cannot be reached, makes no library and runs no first start. With the disk back the
    // next start opens it with its songs.
    lirado::test::RemovableDisk disk (root.getChildFile ("media/USB"), root.getChildFile (".drives/usb"), 64);
    if (! disk.mounted)
        GTEST_SKIP() << "no disk can be mounted here";

    const juce::StringArray ids { "0123456789abcdef0123456789abcde1", "0123456789abcdef0123456789abcde2" };
    const auto settings = settingsFile();
    const auto damaged = settings.getSiblingFile ("Lirado.settings.damaged");
    const auto record = Model::Settings::getLibraryLocationRecordFile();

    const struct
    {
        const char* name;
        /** Where the library lies on the disk. */
        juce::File library;
        bool settingsDamaged;
        /** What the library's message gives as the cause while the disk is away. */
        juce::String cause;
    } cases[] = {
        { "the disk's top folder, no settings", disk.folder, false, "It cannot be reached" },
        { "the disk's top folder, damaged settings", disk.folder, true, "It cannot be reached" },
        { "a folder on the disk, no settings", disk.folder.getChildFile ("My Library"), false, std::strerror (ENOENT) },
        { "a folder on the disk, damaged settings", disk.folder.getChildFile ("My Library"), true, std::strerror (ENOENT) },
    };

    // Runs a start to its end, saying yes to a notice about the settings.
    const auto runStart = [this]
    {
        startWatchingOverlays();
        MessageOverlay* told = nullptr;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return (told = findOverlay<MessageOverlay>()) != nullptr || findStartupOverlay() != nullptr
                                                     || app->getThreadPool().getNumJobs() == 0; }));
        if (told != nullptr && told->getOptions().title == "Settings reset")
            click (*told->getButton (MessageOverlay::okButton));
        runToEndClosingOverlays();
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (disk.bringBack());
        for (const auto& entry : disk.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            ASSERT_TRUE (entry.deleteRecursively());
        for (int i = 0; i < ids.size(); ++i)
        {
            const auto audio = root.getChildFile ("song" + juce::String (i) + ".wav");
            ASSERT_TRUE (writeSineWav (audio, 0.5, 330.0 * (i + 1)));
            ASSERT_TRUE (seedSong (c.library, ids[i], audio));
        }
        ASSERT_TRUE (Model::Settings::recordLibraryLocation (c.library));
        ASSERT_TRUE (settings.deleteFile());
        ASSERT_TRUE (damaged.deleteFile());
        if (c.settingsDamaged)
        {
            ASSERT_TRUE (settings.replaceWithText ("not a settings file"));
        }

        // The disk is away: its place is an empty folder.
        ASSERT_TRUE (disk.takeAway());
        ASSERT_TRUE (disk.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").isEmpty());

        startWatchingOverlays();
        MessageOverlay* told = nullptr;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return (told = findOverlay<MessageOverlay>()) != nullptr || findStartupOverlay() != nullptr; }));
        if (told == nullptr)
        {
            ADD_FAILURE() << "nothing said; another overlay came first: " << findStartupOverlay()->getName();
        }
        else
        {
            const auto message = told->getOptions().message;
            EXPECT_EQ (told->getOptions().title, "Settings reset");
            EXPECT_TRUE (message.startsWith (c.settingsDamaged ? "Your settings could not be read" : "Your settings file was not found")) << message;
            EXPECT_TRUE (message.contains ("it cannot be reached now (is the disk it lies on connected?):\n\"" + c.library.getFullPathName() + "\""))
                << message;
            click (*told->getButton (MessageOverlay::okButton));
        }

        const auto shown = runToEndClosingOverlays();
        EXPECT_FALSE (shown.contains ("InitialAudioSettingsOverlay")) << "a first start";
        EXPECT_FALSE (library().isLibraryOpen());
        if (auto* error = findOverlay<MessageOverlay>())
        {
            const auto message = error->getOptions().message;
            EXPECT_TRUE (message.startsWith ("The Lirado library could not be opened:\n\"" + c.library.getFullPathName() + "\"\n")) << message;
            EXPECT_TRUE (message.contains ("\n" + c.cause)) << message;
        }
        else
        {
            ADD_FAILURE() << "the library's state was not told";
        }
        EXPECT_EQ (app->getModel().getSettings().libraryDirectory.get(), c.library);
        stopApplication();

        // Nothing was made, neither in the disk's place nor in the default one, and the record stays.
        EXPECT_TRUE (disk.folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*").isEmpty()) << "something was made in the disk's place";
        EXPECT_FALSE (getLibraryFolder().getChildFile ("Lirado.library").exists()) << "a library was made in the default place";
        EXPECT_EQ (record.loadFileAsString().trim(), c.library.getFullPathName());

        // The disk is back: the next start opens the library with its songs.
        ASSERT_TRUE (disk.bringBack());
        runStart();
        EXPECT_TRUE (library().isLibraryOpen());
        EXPECT_FALSE (library().wasLibraryCreated());
        for (const auto& id : ids)
        {
            EXPECT_EQ (library().getItem (id).id, id);
            EXPECT_TRUE (library().getProjectDocumentFile (library().getItem (id)).isAChildOf (c.library));
        }
        EXPECT_EQ (app->getModel().getSettings().libraryDirectory.get(), c.library);
        stopApplication();
        EXPECT_EQ (record.loadFileAsString().trim(), c.library.getFullPathName());
    }
}

TEST_F (StartupSequenceTest, QuitDuringAStepStopsBeforeTheNext)
{
    // Both the amplifier search and the library come after what's new.
    writeSettingsFile ([] (auto& settings)
                       {
                           settings.showWhatsNewScreenOnStartup = true;
                           settings.searchForAmplitubeOnStartup = true;
                       });
    seedLibrary ({}, "0"); // opening this library would ask to update it
    startWatchingOverlays();

    ASSERT_TRUE (pumpMessagesUntil ([this] { return findStartupOverlay() != nullptr; }));
    EXPECT_NE (findOverlay<WhatsNewOverlay>(), nullptr);

    app->systemRequestedQuit();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return app->quitCalls == 1; }));
    EXPECT_EQ (app->getThreadPool().getNumJobs(), 0);
    EXPECT_EQ (findStartupOverlay(), nullptr);

    const auto log = CallLog::getLog();
    EXPECT_FALSE (log.contains ("show ProgressOverlay Scanning for Amplitube..."));
    pumpMessagesFor (50);
    EXPECT_EQ (findOverlay<velmora::Lirado::MessageOverlay>(), nullptr) << "the library step was not reached";
    EXPECT_FALSE (log.contains ("perform 100001"));
}

TEST_F (StartupSequenceTest, FailedLibraryStopsTheSequence)
{
    // The library folder named in the settings has gone (an unplugged disk).
    const auto missingFolder = root.getChildFile ("unplugged/Library");
    writeSettingsFile ([&] (auto& settings)
                       {
                           settings.lastOpenedProjectLibraryId = "p42";
                           settings.libraryDirectory = missingFolder;
                       });
    // A newer version waits in the cache, so that a check that ran would show it.
    cacheNewerVersion();

    startWatchingOverlays();
    runToEndClosingOverlays();

    auto* error = findOverlay<velmora::Lirado::MessageOverlay>();
    ASSERT_NE (error, nullptr);
    EXPECT_EQ (error->getOptions().kind, 3);
    EXPECT_TRUE (error->getOptions().message.startsWith ("The Lirado library could not be opened:\n\""));

    const auto log = CallLog::getLog();
    EXPECT_FALSE (library().isLibraryOpen());
    EXPECT_FALSE (missingFolder.exists());
    EXPECT_FALSE (log.contains ("perform 100001"));
    EXPECT_TRUE (getOpenedLocation (*app).isEmpty());
    EXPECT_FALSE (log.contains ("show NewVersionOverlay"));
    EXPECT_EQ (findOverlay<NewVersionOverlay>(), nullptr);
}

TEST_F (StartupSequenceTest, ADamagedLibraryIsSetAsideAndTheSongListIsRebuiltFromItsFolders)
{
    using velmora::Lirado::MessageOverlay;
    writeSettingsFile();
    seedLibrary ({}, "none"); // no version number: the library cannot be read
    const auto data = getLibraryFolder().getChildFile ("data");
    const juce::StringArray ids { "00000000000000000000000000000001", "00000000000000000000000000000002", "00000000000000000000000000000003" };
    const juce::StringArray titles { "Morning Tide", "Paper Boats" };

    // Two songs whose documents read, with their audio copies, and one whose document is damaged.
    for (int i = 0; i < 2; ++i)
    {
        const auto folder = data.getChildFile (ids[i]);
        ASSERT_TRUE (folder.createDirectory());
        juce::UndoManager undo;
        velmora::Lirado::Model::Model song (&undo);
        song.getFile().metadata.trackName = titles[i];
        song.getFile().metadata.artist = "The Harbour Band";
        juce::FileOutputStream out (folder.getChildFile (velmora::Lirado::StorageNames::projectDocumentFile));
        ASSERT_TRUE (out.openedOk() && song.getFile().writeToStream (out));
        ASSERT_TRUE (writeSineWav (folder.getChildFile ("audio.wav"), 0.5, 330.0 * (i + 1)));
    }

    const auto damaged = data.getChildFile (ids[2]);
    ASSERT_TRUE (damaged.createDirectory());
    ASSERT_TRUE (damaged.getChildFile (velmora::Lirado::StorageNames::projectDocumentFile).replaceWithText ("not a document"));

    startWatchingOverlays();
    const auto waitForBox = [this] (const juce::String& title) { return waitForMessageBox (title); };

    auto* corrupt = waitForBox ("Lirado library is corrupt");
    ASSERT_NE (corrupt, nullptr);
    click (*corrupt->getButton (MessageOverlay::okButton));

    // What was done, and the offer.
    auto* offer = waitForBox ("Delete library");
    ASSERT_NE (offer, nullptr);
    const auto& said = offer->getOptions().message;
    EXPECT_TRUE (said.startsWith ("The library was deleted and a new library was created successfully.\nThe damaged library file was kept as:\n\""))
        << said;
    EXPECT_TRUE (said.contains ("The folders of 3 songs were not deleted")) << said;
    EXPECT_TRUE (said.endsWith ("Do you want to rebuild the song list from these folders now?")) << said;
    EXPECT_EQ (offer->getButton (MessageOverlay::okButton)->getButtonText(), "REBUILD LIST");
    EXPECT_EQ (offer->getButton (MessageOverlay::cancelButton)->getButtonText(), "NOT NOW");
    pumpMessagesFor (300);
    EXPECT_TRUE (saveComponentSnapshot (app->getMainWindow(), "LibraryRebuild-offer.png").existsAsFile());
    click (*offer->getButton (MessageOverlay::okButton));

    auto* told = waitForBox ("Rebuild list");
    ASSERT_NE (told, nullptr);
    EXPECT_TRUE (told->getOptions().message.startsWith ("2 songs were put back into the song list from their folders.\n\n"
                                                        "1 song folders could not be read and were left as they are:\n"))
        << told->getOptions().message;
    EXPECT_TRUE (told->getOptions().message.endsWith (damaged.getFullPathName())) << told->getOptions().message;
    pumpMessagesFor (300);
    EXPECT_TRUE (saveComponentSnapshot (app->getMainWindow(), "LibraryRebuild-done.png").existsAsFile());

    for (int i = 0; i < 2; ++i)
    {
        const auto row = library().getItem (ids[i]);
        EXPECT_EQ (row.title, titles[i]);
        EXPECT_EQ (row.artist, "The Harbour Band");
        EXPECT_EQ (row.fileChecksum, velmora::Lirado::AudioFormatReaderFactory::getChecksumOfFile (juce::URL (data.getChildFile (ids[i]).getChildFile ("audio.wav"))));
    }

    EXPECT_TRUE (library().getItem (ids[2]).isEmpty());
    EXPECT_TRUE (damaged.isDirectory());
    click (*told->getButton (MessageOverlay::okButton));
}

TEST_F (StartupSequenceTest, TheDamagedLibraryQuestionSaysTheFileIsKept)
{
    // The answer that starts an empty library sets the damaged file aside, under a new name in the
    // same folder: the question and its button say so, and nothing in them speaks of deleting it.
    using velmora::Lirado::MessageOverlay;
    writeSettingsFile();
    seedLibrary ({}, "none"); // no version number: the library cannot be read
    startWatchingOverlays();

    auto* question = waitForMessageBox ("Lirado library is corrupt");
    ASSERT_NE (question, nullptr);
    const auto& asked = question->getOptions().message;
    EXPECT_EQ (asked, "The library is corrupt and cannot be read:\n\"" + getLibraryFolder().getFullPathName()
                          + "\"\n\nDo you want to start over with an empty library?\n"
                            "The damaged library file is not deleted: it is kept\nin the same folder under a new name.");
    EXPECT_FALSE (asked.containsIgnoreCase ("delete it")) << asked;
    EXPECT_EQ (question->getButton (MessageOverlay::okButton)->getButtonText(), "NEW LIBRARY");
    EXPECT_EQ (question->getButton (MessageOverlay::cancelButton)->getButtonText(), "CANCEL");
    pumpMessagesFor (300);
    EXPECT_TRUE (saveComponentSnapshot (app->getMainWindow(), "DamagedLibrary-question.png").existsAsFile());

    // What the button does is what it said: the file is there under its new name, and told.
    click (*question->getButton (MessageOverlay::okButton));
    auto* told = waitForMessageBox ("Delete library");
    ASSERT_NE (told, nullptr);
    const auto aside = getLibraryFolder().findChildFiles (juce::File::findFiles, false, "Lirado.library.corrupt-*");
    ASSERT_EQ (aside.size(), 1);
    EXPECT_TRUE (told->getOptions().message.contains ("The damaged library file was kept as:\n\"" + aside[0].getFullPathName() + "\""))
        << told->getOptions().message;
    click (*told->getButton (MessageOverlay::okButton));
}

TEST_F (StartupSequenceTest, QuitWhileTheLibraryQuestionIsOpenEndsOnceAnswered)
{
    writeSettingsFile ([] (auto& settings) { settings.lastOpenedProjectLibraryId = "p42"; });
    seedLibrary ({ "p42" }, "0"); // an older library, which must be updated before it opens
    startWatchingOverlays();

    velmora::Lirado::MessageOverlay* question = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (question = findOverlay<velmora::Lirado::MessageOverlay>()) != nullptr; }));
    EXPECT_EQ (question->getOptions().kind, 1);

    app->systemRequestedQuit();
    pumpMessagesFor (50);
    EXPECT_EQ (app->quitCalls, 0);

    click (*question->getButton (velmora::Lirado::MessageOverlay::okButton));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return app->quitCalls == 1; }));
    EXPECT_FALSE (CallLog::getLog().contains ("perform 100001"));
    EXPECT_TRUE (getOpenedLocation (*app).isEmpty());
}

TEST_F (StartupSequenceTest, ShutdownOnlyAfterACompleteInitialise)
{
    // Told nothing and writing nothing before initialise: a later quit is still told to everyone.
    struct Counter : velmora::Lirado::Application::Listener
    {
        void applicationQuitRequested() override { ++quits; }
        void applicationShuttingDown() override { ++shutdowns; }
        int quits = 0, shutdowns = 0;
    } counter;

    app = makeApplication();
    app->addListener (&counter);
    const juce::ScopeGuard unregister { [this, &counter] { app->removeListener (&counter); } };
    app->shutdown();
    EXPECT_FALSE (settingsFile().exists());
    EXPECT_TRUE (app->getControllers().isEmpty());
    EXPECT_EQ (counter.quits + counter.shutdowns, 0);

    writeSettingsFile();
    app->initialise ({});
    ASSERT_TRUE (waitForIdlePool());
    ASSERT_TRUE (settingsFile().deleteFile());
    app->shutdown();
    EXPECT_TRUE (settingsFile().existsAsFile());
    EXPECT_TRUE (app->getControllers().isEmpty());
    EXPECT_EQ (counter.quits, 1);
    EXPECT_EQ (counter.shutdowns, 1);
}

TEST_F (StartupSequenceTest, RestartWritesTheSettingsOnceBeforeTheNewProcessStarts)
{
    writeSettingsFile();
    startApplication();

    // A choice of the user that the new process must find.
    app->getModel().getSettings().newColourTheme = velmora::Lirado::Model::Settings::ColourTheme::light;
    app->getModel().getSettings().lastOpenedProjectLibraryId = "chosen";

    ASSERT_TRUE (settingsFile().deleteFile());
    app->restart();
    EXPECT_EQ (app->restartStarts, 1);
    EXPECT_TRUE (settingsFile().existsAsFile());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return app->quitCalls == 1; }));

    // The old process leaves the file to the new one: taken away meanwhile, it stays away, also when
    // the song closes (which forgets the last project) or the preferences are left before the end.
    juce::MemoryBlock written;
    ASSERT_TRUE (settingsFile().loadFileAsData (written));
    ASSERT_TRUE (settingsFile().deleteFile());
    app->getModel().getSettings().lastOpenedProjectLibraryId.resetToDefault();
    auto& content = app->getModel().getFile().viewState.mainWindowContent;
    content = velmora::Lirado::Model::ViewState::MainWindowContent::preferencesView;
    content = velmora::Lirado::Model::ViewState::MainWindowContent::mainView;
    pumpMessagesFor (50);
    EXPECT_FALSE (settingsFile().existsAsFile());
    app->shutdown();
    EXPECT_FALSE (settingsFile().existsAsFile());
    ASSERT_TRUE (settingsFile().replaceWithData (written.getData(), written.getSize()));
    stopApplication();

    // The new process (started with "--restart") reads the user's settings.
    app = makeApplication();
    app->parameters = { "--restart" };
    app->initialise ({});
    ASSERT_TRUE (waitForIdlePool());
    EXPECT_EQ (app->getModel().getSettings().colourTheme.get(), velmora::Lirado::Model::Settings::ColourTheme::light);
    EXPECT_EQ (app->getModel().getSettings().lastOpenedProjectLibraryId.get(), "chosen");
}

TEST_F (StartupSequenceTest, RestartThatCannotStartKeepsRunningAndWritesAtShutdown)
{
    writeSettingsFile();
    startApplication();
    app->restartStartSucceeds = false;

    ASSERT_TRUE (settingsFile().deleteFile());
    app->restart();
    EXPECT_TRUE (settingsFile().existsAsFile());
    pumpMessagesFor (50);
    EXPECT_EQ (app->quitCalls, 0);
    ASSERT_TRUE (settingsFile().deleteFile());
    app->shutdown();
    EXPECT_TRUE (settingsFile().existsAsFile());
}

TEST_F (StartupSequenceTest, QuitDuringALibraryMoveLeavesOneLibrary)
{
    // Four songs in the default library folder; the third song's folder holds a pipe, which the move's
    // copy reads until the test closes its writing end. The user quits while the copy is held there;
    // the copy goes on once the quit has begun.
    const juce::StringArray ids { "0123456789abcdef0123456789abcde1", "0123456789abcdef0123456789abcde2",
                                  "0123456789abcdef0123456789abcde3", "0123456789abcdef0123456789abcde4" };
    writeSettingsFile();
    seedLibrary (ids);
    const auto oldFolder = velmora::Lirado::Model::Settings::getApplicationDataDirectory().getChildFile ("Library");
    for (const auto& id : ids)
    {
        ASSERT_TRUE (oldFolder.getChildFile ("data").getChildFile (id).createDirectory());
        ASSERT_TRUE (oldFolder.getChildFile ("data").getChildFile (id).getChildFile ("notes.txt").replaceWithText (id));
    }
    const auto pipe = oldFolder.getChildFile ("data").getChildFile (ids[2]).getChildFile ("held");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // The box whose text begins with `text`, or null.
    const auto findBoxSaying = [this] (const juce::String& text) -> velmora::Lirado::MessageOverlay*
    {
        for (auto* child : app->getMainWindow().getContentComponent()->getChildren())
            if (auto* container = dynamic_cast<velmora::OverlayPlacer::Container*> (child))
                if (auto* box = dynamic_cast<velmora::Lirado::MessageOverlay*> (container->getOverlay());
                    box != nullptr && box->getMessageLabel().getText().startsWith (text))
                    return box;
        return nullptr;
    };

    startApplication();
    const auto newFolder = root.getChildFile ("Music library");
    library().changeLibraryDirectory (newFolder);
    juce::Button* changeAndMove = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        auto* question = findBoxSaying (juce::translate ("labelChangeLibraryDirectoryDescription").replace ("%", newFolder.getFullPathName()));
        changeAndMove = question == nullptr ? nullptr
                                            : findButtonWithText (*question, juce::translate ("labelChangeAndMoveLibraryDirectoryButton").toUpperCase(), true);
        return changeAndMove != nullptr && changeAndMove->isShowing();
    }));
    click (*changeAndMove);

    int heldEnd = -1;
    const juce::ScopeGuard releaseTheCopy { [&heldEnd, &pipe] {
        if (heldEnd < 0)
            heldEnd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (heldEnd >= 0)
            ::close (heldEnd);
    } };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (heldEnd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK)) >= 0; }, 20000))
        << "the move's copy never reached the pipe";
    ASSERT_TRUE (library().isMovingLibrary());

    // The quit waits for the pool; the copy is let go while it waits.
    app->systemRequestedQuit();
    pumpMessagesFor (50);
    EXPECT_EQ (app->quitCalls, 0) << "the quit did not wait for the move";
    ::close (heldEnd);
    heldEnd = -1;
    ASSERT_TRUE (pumpMessagesUntil ([this] { return app->quitCalls == 1; }, 20000));
    stopApplication();
    ASSERT_TRUE (pipe.deleteFile());

    // One library holds the songs, and the settings name it; the other folder holds no copy.
    const auto settingsLibrary = [this]
    {
        juce::UndoManager undo;
        velmora::Lirado::Model::Model written (&undo);
        return written.getSettings().loadFromFile (settingsFile(), written.getMixer()) ? written.getSettings().libraryDirectory.get() : juce::File();
    };
    EXPECT_EQ (settingsLibrary().getFullPathName(), oldFolder.getFullPathName());
    for (const auto& id : ids)
        EXPECT_EQ (oldFolder.getChildFile ("data").getChildFile (id).getChildFile ("notes.txt").loadFileAsString(), id) << id;
    EXPECT_TRUE (newFolder.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty()) << "the new folder holds a copy";
    EXPECT_TRUE (root.findChildFiles (juce::File::findDirectories, false, ".*_temp*").isEmpty()) << "a staging folder is left";

    // The next start says what became of the move, and opens the one library with every song.
    startWatchingOverlays();
    velmora::Lirado::MessageOverlay* told = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (told = findBoxSaying (juce::translate ("msgLibraryMoveUndone"))) != nullptr; }, 10000))
        << "the next start says nothing of the move";
    const auto text = told->getMessageLabel().getText();
    EXPECT_TRUE (text.contains ("\"" + newFolder.getFullPathName() + "\"")) << text;
    EXPECT_TRUE (text.contains (juce::translate ("msgLibraryMoveUndoneKept") + "\n\"" + oldFolder.getFullPathName() + "\"")) << text;
    click (*told->getButton (velmora::Lirado::MessageOverlay::okButton));
    runToEndClosingOverlays();

    EXPECT_EQ (library().getLibrary().getFile().getParentDirectory().getFullPathName(), oldFolder.getFullPathName());
    juce::StringArray listed;
    bool searched = false;
    library().getLibrary().search ({}, {}, [&listed] (velmora::Lirado::LibraryItem item) { listed.add (item.id); }, [&searched] { searched = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return searched; }));
    listed.sort (false);
    EXPECT_EQ (listed, ids);
    EXPECT_FALSE (oldFolder.getChildFile ("Lirado.move").exists());
    stopApplication();
}

TEST_F (StartupSequenceTest, RestartWaitsForTheLibraryMoveAndTheNewProcessFindsEverySong)
{
    // Four songs in the default library folder, each item folder holding a file. The third holds a
    // pipe instead, which the move's copy reads until the test closes its writing end: the move stays
    // half-way through its copy for as long as the test holds that end.
    const juce::StringArray ids { "0123456789abcdef0123456789abcde1", "0123456789abcdef0123456789abcde2",
                                  "0123456789abcdef0123456789abcde3", "0123456789abcdef0123456789abcde4" };
    writeSettingsFile();
    seedLibrary (ids);
    const auto oldFolder = velmora::Lirado::Model::Settings::getApplicationDataDirectory().getChildFile ("Library");
    for (const auto& id : ids)
    {
        ASSERT_TRUE (oldFolder.getChildFile ("data").getChildFile (id).createDirectory());
        ASSERT_TRUE (oldFolder.getChildFile ("data").getChildFile (id).getChildFile ("notes.txt").replaceWithText (id));
    }
    const auto pipe = oldFolder.getChildFile ("data").getChildFile (ids[2]).getChildFile ("held");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // The new process reads the settings file the moment it starts: what it finds then is kept.
    std::optional<juce::MemoryBlock> readByTheNewProcess;
    startApplication();
    app->startInsteadOfRestartedProcess = [this, &readByTheNewProcess]
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (settingsFile().loadFileAsData (bytes));
        readByTheNewProcess = bytes;
        return true;
    };

    // The box that says `text`, or null.
    const auto findBoxSaying = [this] (const juce::String& text) -> velmora::Lirado::MessageOverlay*
    {
        for (auto* child : app->getMainWindow().getContentComponent()->getChildren())
            if (auto* container = dynamic_cast<velmora::OverlayPlacer::Container*> (child))
                if (auto* box = dynamic_cast<velmora::Lirado::MessageOverlay*> (container->getOverlay());
                    box != nullptr && box->getMessageLabel().getText() == text)
                    return box;
        return nullptr;
    };

    const auto newFolder = root.getChildFile ("Music library");
    library().changeLibraryDirectory (newFolder);
    juce::Button* changeAndMove = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        auto* question = findBoxSaying (juce::translate ("labelChangeLibraryDirectoryDescription").replace ("%", newFolder.getFullPathName()));
        changeAndMove = question == nullptr ? nullptr
                                            : findButtonWithText (*question, juce::translate ("labelChangeAndMoveLibraryDirectoryButton").toUpperCase(), true);
        return changeAndMove != nullptr && changeAndMove->isShowing();
    }));
    click (*changeAndMove);

    // The copy has opened the pipe once the test can open its writing end without waiting; holding
    // that end open, writing nothing, keeps the copy reading.
    int heldEnd = -1;
    const juce::ScopeGuard releaseTheCopy { [&heldEnd, &pipe] {
        if (heldEnd < 0)
            heldEnd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (heldEnd >= 0)
            ::close (heldEnd);
    } };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (heldEnd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK)) >= 0; }, 20000))
        << "the move's copy never reached the pipe";
    EXPECT_TRUE (library().isMovingLibrary());

    // A restart asked for now (the restart command, a changed colour theme and a script all ask
    // through here) starts nothing and says why.
    app->restart();
    EXPECT_EQ (app->restartStarts, 0) << "a new process started while the library moved";
    EXPECT_FALSE (readByTheNewProcess.has_value());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return findBoxSaying (juce::translate ("msgNoRestartWhileLibraryMoves")) != nullptr; }, 5000))
        << "no message says why nothing restarts";
    EXPECT_EQ (app->quitCalls, 0);

    // The copy ends; the move names the new folder and deletes the old one, and then takes its
    // progress overlay away.
    ::close (heldEnd);
    heldEnd = -1;
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        return ! oldFolder.exists() && ! library().isMovingLibrary() && app->getThreadPool().getNumJobs() == 0
               && findOverlay<velmora::Lirado::ProgressOverlay>() == nullptr;
    }, 20000));

    // Now the restart goes ahead.
    app->restart();
    EXPECT_EQ (app->restartStarts, 1);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return app->quitCalls == 1; }));
    stopApplication();

    // The new process started on the settings it found, and ends with a quit of the user's.
    ASSERT_TRUE (readByTheNewProcess.has_value());
    ASSERT_TRUE (settingsFile().replaceWithData (readByTheNewProcess->getData(), readByTheNewProcess->getSize()));
    app = makeApplication();
    app->parameters = { "--restart" };
    app->initialise ({});
    ASSERT_TRUE (waitForIdlePool());
    pumpMessagesFor (30);
    EXPECT_EQ (app->getModel().getSettings().libraryDirectory.get().getFullPathName(), newFolder.getFullPathName());
    EXPECT_EQ (library().getLibrary().getFile().getParentDirectory().getFullPathName(), newFolder.getFullPathName());

    juce::StringArray listed;
    bool searched = false;
    library().getLibrary().search ({}, {}, [&listed] (velmora::Lirado::LibraryItem item) { listed.add (item.id); }, [&searched] { searched = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return searched; }));
    listed.sort (false);
    EXPECT_EQ (listed, ids);
    for (const auto& id : ids)
        EXPECT_EQ (newFolder.getChildFile ("data").getChildFile (id).getChildFile ("notes.txt").loadFileAsString(), id) << id;

    stopApplication();
    juce::UndoManager undo;
    velmora::Lirado::Model::Model written (&undo);
    ASSERT_TRUE (written.getSettings().loadFromFile (settingsFile(), written.getMixer()));
    EXPECT_EQ (written.getSettings().libraryDirectory.get().getFullPathName(), newFolder.getFullPathName()) << "the quit of the new process writes the new folder";
}

TEST (VersionChecker, LatestVersionFromAContentValue)
{
    const auto make = [] (const juce::String& json) { return velmora::Lirado::VersionChecker::makeLatestVersion (juce::JSON::parse (json)); };

    const struct
    {
        const char* json;
        const char* version;
        bool isNewer;
        const char* url;
    } cases[] = {
        { R"j({"version": "1.2.2", "url": "https://example.org/d"})j", "1.2.2", false, "https://example.org/d" },
        { R"j({"version": "1.2.1"})j", "1.2.1", false, "" },
        { R"j({"version": "1.2.3", "url": "https://example.org/d"})j", "1.2.3", true, "https://example.org/d" },
        { R"j({"version": "2.0.0", "url": "http://example.org/d"})j", "2.0.0", true, "" },
        { R"j({"version": "1.3.0", "url": "javascript:alert(1)"})j", "1.3.0", true, "" },
        { R"j({"url": "https://example.org/d"})j", "0.0.0", false, "https://example.org/d" },
    };

    for (const auto& c : cases)
    {
        const auto latest = make (c.json);
        EXPECT_EQ (latest.version.toString(), c.version) << c.json;
        EXPECT_EQ (latest.isNewer, c.isNewer) << c.json;
        EXPECT_EQ (latest.url.toString (false), c.url) << c.json;
    }
}
} // namespace
} // namespace lirado::test
