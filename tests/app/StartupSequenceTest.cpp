// The start-up sequence with the stand-ins: first and later starts, the command-line file against the
// last project, the demo project, a quit between steps, a failed library, and restart's settings hand-off.
#include "FrameTestSupport.h"
#include "MessagePump.h"

#include "app/StandIns/Overlays.h"
#include "app/StandIns/StandInLog.h"
#include "app/StartupSequence.h"
#include "app/VersionChecker.h"
#include "controllers/AudioDeviceController.h"
#include "engine/Engine.h"
#include "controllers/LibraryController.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/Model.h"
#include "overlays/MessageOverlay.h"
#include "overlays/ProgressOverlay.h"


using velmora::Lirado::StandInOverlay;
namespace StandIns = velmora::Lirado::StandIns;

namespace lirado::test
{
namespace
{
class StartupSequenceTest : public FrameFixture
{
protected:
    /** Runs the sequence to its end, closing every stand-in overlay as it comes, and returns the
        names of the overlays in the order they were shown. The test fails when the sequence has not
        ended within 10 s. */
    juce::StringArray runToEndClosingOverlays()
    {
        juce::StringArray shown;
        const bool ended = pumpMessagesUntil ([&] {
            // The demo's progress overlay is the sequence's own to hide (and no stand-in).
            if (auto* overlay = findOverlay<StandInOverlay>())
            {
                if (! shown.contains (overlay->getName()) || overlay->getName() != shown[shown.size() - 1])
                    shown.add (overlay->getName());
                overlay->hide (true);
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

    /** The stand-in log without the commands that the main view's posted invocation adds at some point. */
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

    /** Notes "show ProgressOverlay <text>" in the stand-in log the moment a progress overlay is put up
        over the main window, so that its place among the stand-ins' steps shows. */
    struct ProgressOverlayLogger : juce::ComponentListener
    {
        void componentChildrenChanged (juce::Component& content) override
        {
            for (auto* child : content.getChildren())
            {
                auto* container = dynamic_cast<velmora::OverlayPlacer::Container*> (child);
                auto* progress = container != nullptr ? dynamic_cast<velmora::Lirado::ProgressOverlay*> (container->getOverlay()) : nullptr;

                if (progress != nullptr && ! seen.contains (progress))
                {
                    seen.add (progress);
                    StandIns::log ("show ProgressOverlay " + progress->getTextLabel().getText());
                }
            }
        }

        juce::Array<void*> seen;
    };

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
    const auto demo = velmora::Lirado::getDemoProjectFolder();
    ASSERT_TRUE (demo.createDirectory());
    demo.getChildFile ("Blues in A.Lirado").replaceWithText ("x");
    demo.getChildFile ("Folk in D.Lirado").replaceWithText ("x");
    demo.getChildFile ("readme.txt").replaceWithText ("x");

    startApplication (false);
    ProgressOverlayLogger progressLogger;
    auto* content = app->getMainWindow().getContentComponent();
    content->addComponentListener (&progressLogger);
    const auto shown = runToEndClosingOverlays();
    content->removeComponentListener (&progressLogger);
    EXPECT_EQ (shown, (juce::StringArray { "WhatsNewOverlay", "AmplitubeScanResultOverlay", "InitialAudioSettingsOverlay", "WelcomeOverlay" }));

    const auto log = StandIns::getLog();
    EXPECT_TRUE (log.contains ("perform 100001"));
    const auto imports = logLinesStartingWith ("LibraryController::importProject");
    ASSERT_EQ (imports.size(), 2);
    const auto lastImported = imports[1].fromFirstOccurrenceOf ("importProject ", false, false).upToLastOccurrenceOf (" ", false, false);

    EXPECT_EQ (stepsOf (log), (juce::StringArray { "show WhatsNewOverlay",
                                                   "PluginController::scanForAmplitube", "show AmplitubeScanResultOverlay",
                                                   "show InitialAudioSettingsOverlay",
                                                   "show ProgressOverlay Loading demo project", imports[0], imports[1],
                                                   "FileController::openLibraryItem " + lastImported, "FileController::waitUntilIdle",
                                                   "show WelcomeOverlay" }));
    // Mode 1: a demo the library holds already stays.
    EXPECT_TRUE (imports[0].endsWith (" 1"));
    EXPECT_TRUE (library().isLibraryOpen());
    EXPECT_TRUE (library().wasLibraryCreated());
}

TEST_F (StartupSequenceTest, LaterStartOpensTheLastProjectAndChecksForANewVersion)
{
    writeSettingsFile ([] (auto& settings) { settings.lastOpenedProjectLibraryId = "p42"; });
    seedLibrary ({ "p42" });

    startApplication (false);
    EXPECT_TRUE (runToEndClosingOverlays().isEmpty());
    EXPECT_TRUE (library().isLibraryOpen());
    EXPECT_EQ (stepsOf (StandIns::getLog()), (juce::StringArray { "FileController::openLibraryItem p42", "NewVersionOverlay::showIfNewer" }));
    EXPECT_TRUE (StandIns::getLog().contains ("perform 100001"));
    auto* device = lirado::test::getOfflineDevice (app->getEngine().getDeviceManager());
    ASSERT_NE (device, nullptr) << "the system's default device is open";
    EXPECT_EQ (device->getTypeName(), velmora::Lirado::AudioDeviceController::systemDeviceTypeName);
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
        StandIns::clearLog();
        writeSettingsFile ([] (auto& settings) { settings.lastOpenedProjectLibraryId = "p42"; });
        seedLibrary ({ "p42" });
        app = makeApplication();
        app->parameters = c.parameters;
        app->initialise ({});
        runToEndClosingOverlays();

        EXPECT_EQ (logLinesStartingWith ("FileController::"), (juce::StringArray { "FileController::openFile " + c.opened })) << c.name;
        stopApplication();
    }
}

TEST_F (StartupSequenceTest, UnknownLastProjectOpensNothing)
{
    writeSettingsFile ([] (auto& settings) { settings.lastOpenedProjectLibraryId = "deleted-project"; });
    startApplication (false);
    runToEndClosingOverlays();
    EXPECT_TRUE (logLinesStartingWith ("FileController::").isEmpty());
    EXPECT_TRUE (StandIns::getLog().contains ("NewVersionOverlay::showIfNewer"));
}

TEST_F (StartupSequenceTest, NewLibraryGetsTheDemoAndNotALastProjectItCannotHold)
{
    // A library created on this start cannot hold the project opened last.
    writeSettingsFile ([] (auto& settings) { settings.lastOpenedProjectLibraryId = "p42"; });
    const auto demo = velmora::Lirado::getDemoProjectFolder();
    ASSERT_TRUE (demo.createDirectory());
    demo.getChildFile ("Blues in A.Lirado").replaceWithText ("x");

    startApplication (false);
    runToEndClosingOverlays();
    EXPECT_TRUE (library().wasLibraryCreated());
    EXPECT_EQ (logLinesStartingWith ("FileController::openLibraryItem"), (juce::StringArray { "FileController::openLibraryItem Blues in A" }));
}

TEST_F (StartupSequenceTest, AudioFailureIsShownOnLaterStartsOnly)
{
    for (const bool firstStart : { false, true })
    {
        StandIns::clearLog();
        velmora::Lirado::Model::Settings::getSettingsFile().deleteFile();

        if (! firstStart)
            writeSettingsFile();

        audioDevices[0].openError = "No output device";
        startApplication (false);
        const auto shown = runToEndClosingOverlays();
        EXPECT_EQ (shown.contains ("ChangeAudioSettingsOverlay"), ! firstStart) << firstStart;
        EXPECT_TRUE (library().isLibraryOpen()) << firstStart;
        stopApplication();
    }
}

TEST_F (StartupSequenceTest, QuitDuringAStepStopsBeforeTheNext)
{
    writeSettingsFile ([] (auto& settings) { settings.showWhatsNewScreenOnStartup = true; });
    seedLibrary ({}, "0"); // opening this library would ask to update it
    startApplication (false);

    ASSERT_TRUE (pumpMessagesUntil ([this] { return findOverlay<StandInOverlay>() != nullptr; }));
    EXPECT_EQ (findOverlay<StandInOverlay>()->getName(), "WhatsNewOverlay");

    app->systemRequestedQuit();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return app->quitCalls == 1; }));
    EXPECT_EQ (app->getThreadPool().getNumJobs(), 0);
    EXPECT_EQ (findOverlay<StandInOverlay>(), nullptr);

    const auto log = StandIns::getLog();
    EXPECT_FALSE (log.contains ("PluginController::scanForAmplitube"));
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

    startApplication (false);
    runToEndClosingOverlays();

    auto* error = findOverlay<velmora::Lirado::MessageOverlay>();
    ASSERT_NE (error, nullptr);
    EXPECT_EQ (error->getOptions().kind, 3);
    EXPECT_TRUE (error->getOptions().message.startsWith ("The Lirado library could not be opened:\n\""));

    const auto log = StandIns::getLog();
    EXPECT_FALSE (library().isLibraryOpen());
    EXPECT_FALSE (missingFolder.exists());
    EXPECT_FALSE (log.contains ("perform 100001"));
    EXPECT_TRUE (logLinesStartingWith ("FileController::").isEmpty());
    EXPECT_FALSE (log.contains ("NewVersionOverlay::showIfNewer"));
}

TEST_F (StartupSequenceTest, QuitWhileTheLibraryQuestionIsOpenEndsOnceAnswered)
{
    writeSettingsFile ([] (auto& settings) { settings.lastOpenedProjectLibraryId = "p42"; });
    seedLibrary ({ "p42" }, "0"); // an older library, which must be updated before it opens
    startApplication (false);

    velmora::Lirado::MessageOverlay* question = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (question = findOverlay<velmora::Lirado::MessageOverlay>()) != nullptr; }));
    EXPECT_EQ (question->getOptions().kind, 1);

    app->systemRequestedQuit();
    pumpMessagesFor (50);
    EXPECT_EQ (app->quitCalls, 0);

    click (*question->getButton (velmora::Lirado::MessageOverlay::okButton));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return app->quitCalls == 1; }));
    EXPECT_FALSE (StandIns::getLog().contains ("perform 100001"));
    EXPECT_TRUE (logLinesStartingWith ("FileController::").isEmpty());
}

TEST_F (StartupSequenceTest, ShutdownOnlyAfterACompleteInitialise)
{
    writeSettingsFile();
    app = makeApplication();
    app->shutdown();
    EXPECT_TRUE (StandIns::getLog().isEmpty());

    app->initialise ({});
    ASSERT_TRUE (waitForIdlePool());
    ASSERT_TRUE (settingsFile().deleteFile());
    app->shutdown();
    EXPECT_TRUE (settingsFile().existsAsFile());
    EXPECT_TRUE (app->getControllers().isEmpty());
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

    // The old process's shutdown leaves the file to the new one: taken away meanwhile, it stays away.
    juce::MemoryBlock written;
    ASSERT_TRUE (settingsFile().loadFileAsData (written));
    ASSERT_TRUE (settingsFile().deleteFile());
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
