// The whole tutorial in the running application: the demo project replaces a previously opened
// project, a robot on the message thread clicks what each step asks for, and afterwards the previous
// project, the mixer's chords and live input and the song's plug-in state are back and the demo item
// is gone from the library, however the tutorial ended.
#include "FeaturesTestSupport.h"
#include "FrameTestSupport.h"
#include "MessagePump.h"
#include "OpenSongFiles.h"
#include "Screenshot.h"

#include "app/DemoProjectInstall.h"
#include "app/TutorialStart.h"
#include "controllers/FileController.h"
#include "controllers/LibraryController.h"
#include "engine/EngineProcessor.h"
#include "engine/FilePlayerProcessor.h"
#include "features/help/CloseTutorialButton.h"
#include "features/help/StepByStepTutorial.h"
#include "features/help/TooltipPopup.h"
#include "features/help/TutorialProjectSwap.h"
#include "features/mainview/RightBar.h"
#include "model/Model.h"

namespace lirado::test
{
namespace
{
using velmora::Lirado::Features::HelpOverlays::StepByStepTutorial;
using velmora::Lirado::Features::HelpOverlays::TutorialProjectSwap;
namespace Model = velmora::Lirado::Model;

const juce::String previousId ("0123456789abcdef0123456789abcd42");
const juce::String errorText ("Could not execute tutorial script.");

/** Counts the opens of the previous project. */
class OpenCounter final : private Model::File::Listener
{
public:
    explicit OpenCounter (Model::File& fileToWatch) : file (fileToWatch) { file.addListener (this); }
    ~OpenCounter() { file.removeListener (this); }

    int opensOfPrevious = 0;

private:
    void fileOpened() override { opensOfPrevious += file.libraryId.get() == previousId ? 1 : 0; }

    Model::File& file;
};

/** Records every text the tutorial's message label shows (the label is laid out anew with each). */
class MessageRecorder final : private juce::ComponentListener
{
public:
    explicit MessageRecorder (juce::Label& labelToWatch) : label (&labelToWatch) { label->addComponentListener (this); }
    ~MessageRecorder() override
    {
        if (label != nullptr)
            label->removeComponentListener (this);
    }

    juce::StringArray texts;

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override { texts.addIfNotAlreadyThere (label->getText()); }
    void componentBeingDeleted (juce::Component& c) override
    {
        c.removeComponentListener (this);
        label = nullptr;
    }

    juce::Component::SafePointer<juce::Label> label;
};

class TutorialFlow : public FrameFixture
{
protected:
    void SetUp() override
    {
        // The tutorial plays the demo song: the device delivers blocks as a sound card would, or the
        // engine takes it for one that stopped and ends playback.
        audioDevices.front().renderOnRealTimeThread = true;
        FrameFixture::SetUp();
        if (HasFatalFailure())
            return;

        writeSettingsFile ([] (auto& settings) { settings.lastOpenedProjectLibraryId = previousId; });
        seedLibrary ({});
        const auto audio = root.getChildFile ("previous.wav");
        ASSERT_TRUE (writeSineWav (audio, 2.0, 440.0));
        ASSERT_TRUE (seedSong (velmora::Lirado::Model::Settings::getApplicationDataDirectory().getChildFile ("Library"), previousId, audio));
        // The demo project where the program finds it, as a fresh install writes it.
        ASSERT_TRUE (velmora::Lirado::installDemoProject (true).existsAsFile());

        startApplication();
        ASSERT_TRUE (pumpMessagesUntil ([this] { return file().isReady() && file().libraryId.get() == previousId; }, 10000));

        auto& mixer = app->getModel().getMixer();
        mixer.chordEnable = true;
        mixer.liveInputEnable = true;
        pluginStateBefore = file().engineState.pluginState.get();
        counter = std::make_unique<OpenCounter> (file());
    }

    void TearDown() override
    {
        recorder.reset();
        counter.reset();
        FrameFixture::TearDown();
    }

    Model::File& file() { return app->getModel().getFile(); }
    velmora::Lirado::LibraryController& library() { return *app->getController<velmora::Lirado::LibraryController>(); }
    StepByStepTutorial* tutorial() const { return findOverlay<StepByStepTutorial>(); }

    /** Starts the tutorial as the welcome overlay does, or with `script`. */
    void start (const juce::String& script = {})
    {
        if (script.isEmpty())
        {
            velmora::Lirado::startTutorial (*app);
        }
        else
        {
            velmora::Lirado::Features::HelpOverlays::StepByStepTutorialServices services;
            services.demoProjectFile = velmora::Lirado::installDemoProject (false);
            services.script = script;
            StepByStepTutorial::show (*app, std::move (services));
        }

        ASSERT_NE (tutorial(), nullptr);
        recorder = std::make_unique<MessageRecorder> (tutorial()->getMessageLabel());
    }

    /** Runs the message loop and the robot until `isDone` holds, at most `timeoutMs`. The robot clicks
        "Start" and "Next" (unless `stopAtNext`), acts on each highlight as the tooltip asks, and saves
        a picture of every new step. */
    bool runRobotUntil (const std::function<bool()>& isDone, bool stopAtNext, int timeoutMs = 60000)
    {
        return pumpMessagesUntil ([&] {
            if (isDone())
                return true;

            robotTick (stopAtNext);
            return isDone();
        },
                                  timeoutMs);
    }

    /** Runs the robot until the tutorial waits for its first "Next". */
    bool runRobotToTheFirstNext()
    {
        return runRobotUntil ([this] { return tutorial() != nullptr && tutorial()->getNextButton().isVisible()
                                              && tutorial()->getNextButton().getButtonText() == "Next"; },
                              true);
    }

    bool isRestored()
    {
        auto& mixer = app->getModel().getMixer();
        return tutorial() == nullptr && file().isReady() && file().libraryId.get() == previousId && mixer.chordEnable.get()
            && mixer.liveInputEnable.get() && library().getItem (TutorialProjectSwap::demoLibraryId).id.isEmpty();
    }

    void expectRestored()
    {
        EXPECT_TRUE (pumpMessagesUntil ([this] { return isRestored(); }, 20000));
        pumpMessagesFor (200);
        EXPECT_EQ (file().libraryId.get(), previousId);
        EXPECT_TRUE (app->getModel().getMixer().chordEnable.get());
        EXPECT_TRUE (app->getModel().getMixer().liveInputEnable.get());
        EXPECT_EQ (file().engineState.pluginState.get(), pluginStateBefore);
        EXPECT_TRUE (library().getItem (TutorialProjectSwap::demoLibraryId).id.isEmpty());
        EXPECT_EQ (counter->opensOfPrevious, 1) << "the previous project opens once";
    }

    bool isDemoOpen() { return file().isReady() && file().libraryId.get() == TutorialProjectSwap::demoLibraryId; }

    std::unique_ptr<OpenCounter> counter;
    std::unique_ptr<MessageRecorder> recorder;
    velmora::Optional<Model::PluginState> pluginStateBefore;
    int pictureNumber = 0;
    juce::String lastPictureKey;
    juce::String lastActionKey;
    double lastActionMs = 0.0;
    juce::String shownPopupKey;
    double popupShownMs = 0.0;

private:
    void savePicture (const juce::String& key)
    {
        if (key == lastPictureKey)
            return;

        lastPictureKey = key;
        saveComponentSnapshot (app->getMainWindow(), juce::String::formatted ("tutorial-step-%02d.png", ++pictureNumber));
    }

    /** True once per `key` and then again every 1.5 s while the step waits (a click the step missed). */
    bool mayAct (const juce::String& key, double intervalMs = 1500.0)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (key == lastActionKey && now - lastActionMs < intervalMs)
            return false;

        lastActionKey = key;
        lastActionMs = now;
        return true;
    }

    void robotTick (bool stopAtNext)
    {
        auto* overlay = tutorial();

        if (overlay == nullptr)
            return;

        auto& next = overlay->getNextButton();
        const auto message = overlay->getMessageLabel().getText();

        if (next.isVisible() && next.isShowing())
        {
            const auto text = next.getButtonText();
            const auto key = "button " + text + " " + message;
            savePicture (key);

            if (text == "Close" || (stopAtNext && text == "Next"))
                return;

            if (mayAct (key))
                click (next);

            return;
        }

        auto& popup = overlay->getPopup();
        const auto highlights = overlay->getHighlights();

        if (! popup.isVisible() || highlights.empty())
            return;

        const auto title = popup.getTitleText();
        const auto key = "popup " + title + " " + popup.getDescriptionText();
        savePicture (key);

        // A step starts waiting only after its tooltip shows: like a person, the robot reads first,
        // since an action before the wait has begun is not seen.
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (key != shownPopupKey)
        {
            shownPopupKey = key;
            popupShownMs = now;
        }

        // Nor before the script listens for the step's action: on a busy machine the script's thread
        // can take longer than a reader to get there.
        if (now - popupShownMs < 500.0 || ! overlay->isScriptListening())
            return;

        if (title == "STEP SIZE DIAL")
        {
            // Down one row at a time (section, four bars, bar) until the step size is a bar.
            if (file().viewState.zoomStepSize.get() != Model::ViewState::ZoomStepSize::bar && mayAct (key + juce::String ((int) file().viewState.zoomStepSize.get()), 400.0))
            {
                auto* dial = highlights.front();
                // A press of 50 ms: a longer one counts as a drag for the dial.
                click (*dial, { dial->getWidth() / 2, dial->getHeight() - dial->getHeight() / 6 }, 50);
            }

            return;
        }

        if (title == "TEMPO SHORTCUT BUTTONS")
        {
            if (auto* half = findButtonWithText (app->getMainWindow(), "1/2", true); half != nullptr && mayAct (key))
                click (*half);

            return;
        }

        if (mayAct (key))
            click (*highlights.front());
    }
};
} // namespace

TEST_F (TutorialFlow, TheRobotRunsTheWholeTutorialAndThePreviousProjectComesBack)
{
    start();

    // Right after the start the demo project opens in place of the previous one.
    ASSERT_TRUE (runRobotUntil ([this] {
        auto* overlay = tutorial();
        return overlay != nullptr && overlay->getNextButton().isVisible() && overlay->getNextButton().getButtonText() == "Close";
    },
                                false, 180000))
        << "steps seen: " << pictureNumber << ", last texts: " << recorder->texts.joinIntoString (" | ").getLastCharacters (600);
    EXPECT_TRUE (isDemoOpen());

    auto& engineState = file().engineState;
    EXPECT_DOUBLE_EQ (engineState.tempo.get().getBpm(), 40.0);
    EXPECT_EQ (engineState.focus.state.get(), Model::Focus::State::enabledInverted);
    const auto loop = file().viewState.zoomBounds.get();
    EXPECT_GE (loop.getStart().inSeconds(), 24.0);
    EXPECT_LE (loop.getStart().inSeconds(), 24.02);
    EXPECT_NEAR (loop.getLength().inSeconds(), 6.0, 0.02) << "two bars at 80 bpm";
    EXPECT_FALSE (app->getModel().getMixer().chordEnable.get());
    EXPECT_FALSE (app->getModel().getMixer().liveInputEnable.get());
    EXPECT_GE (pictureNumber, 15);
    EXPECT_FALSE (recorder->texts.contains (errorText));

    click (tutorial()->getNextButton());
    expectRestored();
    EXPECT_FALSE (recorder->texts.contains (errorText));
}

/** The tutorial on a device heard a second after it renders: for that long after the loop changes,
    the position reported is one from the loop before. */
class TutorialFlowHeardLate : public TutorialFlow
{
protected:
    void SetUp() override
    {
        audioDevices.front().outputLatencyInSeconds = 1.0;
        TutorialFlow::SetUp();
    }

    /** The step-size step done with the arrow key while the solo's last bar plays, the play cursor
        followed on step-size changes or not: the tutorial then says the loop is the solo's first bar,
        and the loop shown, the document's play range and the engine's are that bar from then on. */
    void stepSizeStepByKeyboard (bool followPlayCursor)
    {
        using StepSize = Model::ViewState::ZoomStepSize;
        constexpr double firstBarStart = 24.01, lastBarStart = 33.01, secondsPerBar = 3.0;
        const auto playsLastBar = [this] {
            const auto position = file().engineState.getPlayPosition().inSeconds();
            return file().engineState.isPlaying() && position >= lastBarStart + 0.05 && position < lastBarStart + 1.5;
        };

        app->getModel().getSettings().followPlayCursorOnStepSizeChange = followPlayCursor;
        start();
        ASSERT_TRUE (runRobotUntil ([this] {
            auto* overlay = tutorial();
            return overlay != nullptr && overlay->getPopup().isVisible() && overlay->getPopup().getTitleText() == "STEP SIZE DIAL"
                && overlay->isScriptListening();
        },
                                    false, 120000))
            << "last texts: " << recorder->texts.joinIntoString (" | ").getLastCharacters (600);
        ASSERT_TRUE (focusMainWindow());
        ASSERT_TRUE (pumpMessagesUntil ([this] { return app->getMainWindow().hasKeyboardFocus (true); }));

        // The first press leaves the loop on the whole solo (four bars); the second makes it one bar
        // while the solo's last bar is heard.
        pressKey (juce::KeyPress::downKey);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return file().viewState.zoomStepSize.get() == StepSize::fourBar; }));
        app->getEngine().setPosition (juce::RelativeTime (lastBarStart + 0.1));
        ASSERT_TRUE (pumpMessagesUntil (playsLastBar));
        pressKey (juce::KeyPress::downKey);
        // The engine reports the heard position every 25 ms, a second late. On a busy machine the
        // report can come before the tutorial has read the new loop; given here at once, before any
        // message is handled, it always does.
        auto& engineState = file().engineState;
        engineState.setPlayPosition (engineState.getPlayPositionAt (juce::Time::getMillisecondCounterHiRes()));
        EXPECT_EQ (file().viewState.zoomStepSize.get(), StepSize::bar);

        const auto engineRange = [this] {
            const auto [start, end] = app->getEngine().getEngineProcessor()->getFilePlayer().getLoopRange();
            return juce::Range<juce::RelativeTime> (start, end);
        };
        const auto describe = [] (juce::Range<juce::RelativeTime> range) {
            return juce::String (range.getStart().inSeconds(), 3) + " .. " + juce::String (range.getEnd().inSeconds(), 3) + " s";
        };
        // The loop shown, the document's play range and the engine's range are one: the solo's first bar.
        const auto onTheFirstBar = [&] (juce::String& state) {
            const auto shown = file().viewState.zoomBounds.get();
            const auto played = engineState.loopBounds.get();
            const auto heard = engineRange();
            state = "shown " + describe (shown) + ", document " + describe (played) + ", engine " + describe (heard);
            const auto same = [] (juce::Range<juce::RelativeTime> a, juce::Range<juce::RelativeTime> b) {
                return std::abs ((a.getStart() - b.getStart()).inSeconds()) < 1.0e-6 && std::abs ((a.getEnd() - b.getEnd()).inSeconds()) < 1.0e-6;
            };
            return same (shown, played) && same (shown, heard) && std::abs (shown.getStart().inSeconds() - firstBarStart) < 0.02
                && std::abs (shown.getLength().inSeconds() - secondsPerBar) < 0.02;
        };

        // The next message names the bar shown, and says so from the moment it shows.
        juce::String state;
        const auto messageShows = [this] {
            auto* overlay = tutorial();
            return overlay != nullptr && overlay->getNextButton().isShowing()
                && overlay->getMessageLabel().getText().contains ("Alright, that's the first bar of the solo.");
        };
        ASSERT_TRUE (pumpMessagesUntil (messageShows, 10000))
            << "the tutorial still shows \"" << (tutorial() != nullptr ? tutorial()->getPopup().getTitleText() : juce::String()) << "\"";
        EXPECT_TRUE (onTheFirstBar (state)) << state;

        // Reports from the last bar keep coming for the device's second of latency: the loop stays,
        // and what the device plays by then is that loop.
        pumpMessagesFor (1500);
        EXPECT_TRUE (onTheFirstBar (state)) << state;
        const auto heardNow = engineState.getPlayPositionAt (juce::Time::getMillisecondCounterHiRes());
        EXPECT_TRUE (file().viewState.zoomBounds.get().contains (heardNow)) << "heard at " << heardNow.inSeconds() << " s; " << state;
        EXPECT_TRUE (messageShows());
        EXPECT_TRUE (engineState.isPlaying());
        saveComponentSnapshot (app->getMainWindow(), juce::String ("tutorial-step-size-") + (followPlayCursor ? "following" : "not-following") + ".png");
    }
};

TEST_F (TutorialFlowHeardLate, TutorialStepSizeStepEndsOnTheSolosFirstBarShownAndHeardKeyboard)
{
    stepSizeStepByKeyboard (false);
}

TEST_F (TutorialFlowHeardLate, TutorialStepSizeStepFollowingThePlayCursorEndsOnTheSolosFirstBarShownAndHeardKeyboard)
{
    stepSizeStepByKeyboard (true);
}

TEST_F (TutorialFlow, CloseWhileWaitingForNextRestores)
{
    start();
    ASSERT_TRUE (runRobotToTheFirstNext());
    EXPECT_TRUE (isDemoOpen());

    click (tutorial()->getCloseButton(), { 5, 5 });
    expectRestored();
    EXPECT_FALSE (recorder->texts.contains (errorText));
}

// Opening is no edit on the way through the tutorial: neither the demo song it opens nor the user's song
// it returns to has anything to undo, and an undo leaves what the return put back as it is.
TEST_F (TutorialFlow, OpeningIsNoEditForTheTutorialsDemoAndTheSongItReturnsTo)
{
    start();
    ASSERT_TRUE (runRobotToTheFirstNext());
    ASSERT_TRUE (isDemoOpen());
    expectNothingToUndo (*app, "the tutorial's demo song");

    click (tutorial()->getCloseButton(), { 5, 5 });
    expectRestored();
    expectNothingToUndo (*app, "the song the tutorial returns to");
    EXPECT_EQ (file().engineState.pluginState.get(), pluginStateBefore);
}

TEST_F (TutorialFlow, CloseWhileTheDemoProjectStillOpensRestores)
{
    // The demo's document is held in its read until the close is pressed: a short demo would
    // otherwise open between two looks at the document.
    const auto closePressed = std::make_shared<juce::WaitableEvent> (true);
    velmora::Lirado::FileController::setDocumentReadHookForTests ([closePressed] { closePressed->wait (20000); });
    const juce::ScopeGuard removeHook { [] { velmora::Lirado::FileController::setDocumentReadHookForTests ({}); } };

    start();
    // The demo item is filed and its song is opening.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return file().libraryId.get() == TutorialProjectSwap::demoLibraryId && ! file().isReady(); }, 20000));
    // The loading overlay covers the window meanwhile: the close button is pressed in code.
    tutorial()->getCloseButton().onClick();
    closePressed->signal();
    expectRestored();
    EXPECT_FALSE (recorder->texts.contains (errorText));
}

TEST_F (TutorialFlow, CloseBeforeTheScriptHasChangedAnythingLeavesAllAsItWas)
{
    start();
    click (tutorial()->getCloseButton(), { 5, 5 });
    EXPECT_TRUE (pumpMessagesUntil ([this] { return tutorial() == nullptr; }));
    pumpMessagesFor (200);

    // Whether the script's first step came before the stop or not, the previous project is open.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return isRestored(); }, 20000));
    EXPECT_LE (counter->opensOfPrevious, 1);
}

TEST_F (TutorialFlow, EscapeRestoresKeyboard)
{
    start();
    ASSERT_TRUE (runRobotToTheFirstNext());
    ASSERT_TRUE (focusMainWindow());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return tutorial() != nullptr && tutorial()->hasKeyboardFocus (true); }));

    pressKey (juce::KeyPress::escapeKey);
    expectRestored();
}

TEST_F (TutorialFlow, QuittingClosesAtOnceAndReopensNothing)
{
    start();
    ASSERT_TRUE (runRobotToTheFirstNext());

    app->systemRequestedQuit();
    EXPECT_EQ (tutorial(), nullptr) << "closed at once";
    pumpMessagesFor (200);

    EXPECT_EQ (counter->opensOfPrevious, 0);
    EXPECT_NE (file().libraryId.get(), previousId);
    EXPECT_TRUE (library().getItem (TutorialProjectSwap::demoLibraryId).id.isEmpty());
    EXPECT_TRUE (app->getModel().getMixer().chordEnable.get());
    EXPECT_TRUE (app->getModel().getMixer().liveInputEnable.get());
    // The next start opens the user's project.
    EXPECT_EQ (app->getModel().getSettings().lastOpenedProjectLibraryId.get(), previousId);
}

TEST_F (TutorialFlow, AFailingScriptShowsTheErrorUntilClosedAndRestores)
{
    const struct
    {
        const char* name;
        const char* script;
        bool loadsTheDemo;
    } cases[] = {
        { "syntax error", "Tutorial.initializeDemoProject();\nvar bounds = ;\n", false },
        { "error after the demo project is open", "Tutorial.initializeDemoProject();\nTutorial.noSuchNative();\n", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        counter->opensOfPrevious = 0;
        start (c.script);
        ASSERT_TRUE (pumpMessagesUntil ([this] {
            return tutorial() != nullptr && tutorial()->getNextButton().isVisible() && tutorial()->getNextButton().getButtonText() == "Close";
        },
                                        20000))
            << recorder->texts.joinIntoString (" | ");

        // The run is over, yet the error stays on screen until the user closes it.
        pumpMessagesFor (300);
        ASSERT_NE (tutorial(), nullptr);
        EXPECT_TRUE (tutorial()->isShowing());
        EXPECT_EQ (tutorial()->getMessageLabel().getText(), errorText);
        EXPECT_TRUE (tutorial()->getMessageLabel().isShowing());
        EXPECT_TRUE (tutorial()->getHighlights().empty());
        saveComponentSnapshot (app->getMainWindow(), juce::String ("tutorial-error-") + (c.loadsTheDemo ? "after-demo" : "syntax") + ".png");

        click (tutorial()->getNextButton());
        EXPECT_TRUE (pumpMessagesUntil ([this] { return tutorial() == nullptr; }, 5000));
        EXPECT_TRUE (pumpMessagesUntil ([this] { return isRestored(); }, 20000));
        pumpMessagesFor (100);
        EXPECT_EQ (counter->opensOfPrevious, c.loadsTheDemo ? 1 : 0);
        recorder.reset();
    }
}
} // namespace lirado::test

namespace lirado::test
{
TEST_F (TutorialFlow, ATutorialBegunWhileTheLastOneStillRestoresPutsTheUsersSettingsBack)
{
    const auto demoPackage = velmora::Lirado::installDemoProject (false);

    const auto openDemo = [this] (TutorialProjectSwap& swap) {
        auto imported = std::make_shared<velmora::Lirado::LibraryItem>();
        auto delivered = std::make_shared<bool> (false);
        swap.begin ([imported, delivered] (velmora::Lirado::LibraryItem item) {
            *imported = std::move (item);
            *delivered = true;
        });
        EXPECT_FALSE (app->getModel().getMixer().chordEnable.get());
        ASSERT_TRUE (pumpMessagesUntil ([delivered] { return *delivered; }, 20000));
        ASSERT_TRUE (swap.openDemo (*imported));
        ASSERT_TRUE (pumpMessagesUntil ([this] { return isDemoOpen(); }, 20000)) << "the demo item must survive";
        swap.finishDemoSetup();
    };

    TutorialProjectSwap first (*app, demoPackage);
    openDemo (first);
    first.restore();
    // The user's project is reopening; the mixer still holds the tutorial's values.
    ASSERT_FALSE (file().isReady());

    {
        TutorialProjectSwap second (*app, demoPackage);
        openDemo (second);
        EXPECT_TRUE (library().getItem (TutorialProjectSwap::demoLibraryId).id.isNotEmpty());
        // The first reopening may or may not have finished before the demo replaced it.
        counter->opensOfPrevious = 0;
    }

    expectRestored();
}
} // namespace lirado::test
