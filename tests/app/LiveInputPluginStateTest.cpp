// The live-input plug-in's settings in the running application, with the gain test plug-in (a real
// VST3) on the live input: they reach the song before every save, a bookmark keeps and brings back the
// setting the plug-in had, and a plug-in chosen for a song starts at its own defaults. A "knob" is
// turned by giving the hosted plug-in a state of its own, past the document, as its editor would.
#include "GainFixtureStates.h"
#include "OpenSongFiles.h"
#include "PluginWindowTestSupport.h"
#include "TestSong.h"

#include "controllers/BookmarkController.h"
#include "controllers/FileController.h"
#include "controllers/LibraryController.h"
#include "plugins/PluginLoadGuard.h"

namespace lirado::test
{
namespace
{
using velmora::Lirado::Model::File;

const juce::File gainFixture { GAIN_FIXTURE };

/** The gain fixture's states, and the gain of the plug-in the running application hosts. */
class GainStates : public GainFixtureStates
{
public:
    GainStates() : GainFixtureStates (describePlugin (gainFixture)) {}

    /** Turns the gain in the plug-in that `engine` hosts, as its editor would: the document is not
        told. */
    void turn (velmora::Lirado::Engine& engine, float normalisedGain) { engine.setPluginState (withGain (normalisedGain)); }

    /** The gain of the plug-in that `engine` hosts; -1 without one. */
    float hostedBy (velmora::Lirado::Engine& engine)
    {
        if (! engine.getPluginDescription().has_value())
            return -1.0f;

        juce::MemoryBlock block;
        engine.getPluginState (block);
        return gainOf (block);
    }
};

/** The running application with its library and a seeded song, opened as the last song at start. */
class LiveInputPluginStateTest : public FrameFixture
{
protected:
    static constexpr const char* songId = "0123456789abcdef0123456789abc129";

    void SetUp() override
    {
        FrameFixture::SetUp();
        if (HasFatalFailure())
            return;

        writeSettingsFile ([] (auto& settings) { settings.lastOpenedProjectLibraryId = songId; });
        seedLibrary ({});
        const auto audio = root.getChildFile ("song.wav");
        ASSERT_TRUE (writeSineWav (audio, 2.0, 440.0));
        ASSERT_TRUE (seedSong (getLibraryFolder(), songId, audio));
        ASSERT_TRUE (start());
    }

    static juce::File getLibraryFolder()
    {
        return velmora::Lirado::Model::Settings::getApplicationDataDirectory().getChildFile ("Library");
    }

    /** Starts the application; true once it has opened a song of the library, the song counts as
        shown (an end of the program no longer counts against its open) and the plug-in it loaded, if
        any, has run long enough that the next start loads it again. */
    bool start()
    {
        startApplication();
        const auto record = velmora::Lirado::FileController::getOpeningRecordFile();
        return waitForOpenedSong().isNotEmpty()
               && pumpMessagesUntil ([&record] { return record.loadFileAsString().startsWith ("opened"); }, 10000)
               && waitUntilThePluginCountsAsSafe();
    }

    static bool waitUntilThePluginCountsAsSafe()
    {
        const auto guard = velmora::Lirado::PluginLoadGuard::getDefaultFile();
        return pumpMessagesUntil ([&guard] { return ! guard.existsAsFile(); }, 10000);
    }

    /** The document's library id once an open has made it ready; empty otherwise. */
    juce::String waitForOpenedSong()
    {
        auto& file = app->getModel().getFile();
        pumpMessagesUntil ([&file] { return file.isReady() && file.libraryId.get().isNotEmpty(); }, 10000);
        return file.isReady() ? file.libraryId.get() : juce::String();
    }

    File& file() { return app->getModel().getFile(); }
    velmora::Lirado::LibraryController& library() { return *app->getController<velmora::Lirado::LibraryController>(); }

    /** Makes the gain fixture the song's plug-in as the plug-in page does, and waits until it has run
        long enough that the next start loads it again; true when the engine hosts it. */
    bool chooseGainPlugin()
    {
        const auto description = describePlugin (gainFixture);
        file().engineState.pluginState = velmora::Optional<velmora::Lirado::Model::PluginState> (
            velmora::Lirado::Model::PluginState (description, juce::MemoryBlock()));
        const auto loaded = app->getEngine().getPluginDescription();

        return loaded.has_value() && loaded->isDuplicateOf (description) && waitUntilThePluginCountsAsSafe();
    }

    void turnGain (float normalisedGain) { gains.turn (app->getEngine(), normalisedGain); }
    float hostedGain() { return gains.hostedBy (app->getEngine()); }

    /** Quits as Ctrl+Q does and starts again; true once the song is open again. */
    bool quitAndStart()
    {
        app->systemRequestedQuit();

        if (! pumpMessagesUntil ([this] { return app->quitCalls == 1; }, 20000))
            return false;

        stopApplication();
        return start();
    }

    GainStates gains;
};

//==============================================================================
TEST_F (LiveInputPluginStateTest, PluginSettingsSurviveAQuitAndAKillAfterTheBackgroundSave)
{
    ASSERT_TRUE (chooseGainPlugin());
    ASSERT_NE (gains.defaultGain, 0.2f);

    // A quit and a start.
    turnGain (0.2f);
    ASSERT_TRUE (quitAndStart());
    EXPECT_NEAR (hostedGain(), 0.2f, 1.0e-4f);

    // The gain and the tempo changed, the background save written, and then the program killed: the
    // next start finds the files as the save left them, whatever a quit would have written after it.
    turnGain (0.7f);
    file().engineState.tempo = velmora::Lirado::Model::Tempo (97.0);
    ASSERT_TRUE (library().getAutoSaveManager().isCounting());
    library().getAutoSaveManager().timerCallback();
    ASSERT_TRUE (library().waitForPendingWrites (20000));

    const auto data = velmora::Lirado::Model::Settings::getApplicationDataDirectory();
    const auto leftByTheKill = root.getChildFile ("left by the kill");
    ASSERT_TRUE (data.copyDirectoryTo (leftByTheKill));
    stopApplication();
    ASSERT_TRUE (data.deleteRecursively());
    ASSERT_TRUE (leftByTheKill.moveFileTo (data));

    ASSERT_TRUE (start());
    EXPECT_DOUBLE_EQ (file().engineState.tempo.get().getBpm(), 97.0);
    EXPECT_NEAR (hostedGain(), 0.7f, 1.0e-4f);
}

TEST_F (LiveInputPluginStateTest, ChosenPluginStartsWithItsDefaults)
{
    ASSERT_TRUE (chooseGainPlugin());
    turnGain (0.2f);
    ASSERT_NE (gains.defaultGain, 0.2f);

    // Another song, without a plug-in of its own: the gain fixture goes.
    const auto other = root.getChildFile ("other song.wav");
    ASSERT_TRUE (writeSineWav (other, 2.0, 330.0));
    app->getController<velmora::Lirado::FileController>()->openFile (juce::URL (other));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return file().isReady() && file().libraryId.get().isNotEmpty() && file().libraryId.get() != songId; },
                                    20000));
    ASSERT_FALSE (app->getEngine().getPluginDescription().has_value());

    // Chosen for this song it starts as a new instance would, not with the other song's gain.
    ASSERT_TRUE (chooseGainPlugin());
    EXPECT_NEAR (hostedGain(), gains.defaultGain, 1.0e-4f);
}

//==============================================================================
/** The application with the 60 s test song and the gain fixture on the live input; a recalled bookmark
    brings back every setting it holds. */
class LiveInputPluginBookmarkTest : public PluginWindowFixture
{
protected:
    void SetUp() override
    {
        PluginWindowFixture::SetUp();
        if (HasFatalFailure())
            return;

        openTestSong (model());
        pumpMessagesFor (20);
        settings().restoreAllParametersWhenLoadingBookmark = true;
        ASSERT_TRUE (choosePlugin (gainFixture));
    }

    velmora::Lirado::BookmarkController& bookmarks() { return *app->getController<velmora::Lirado::BookmarkController>(); }

    void turnGain (float normalisedGain) { gains.turn (app->getEngine(), normalisedGain); }
    float hostedGain() { return gains.hostedBy (app->getEngine()); }

    void setLoop (double startSeconds, double endSeconds)
    {
        viewState().zoomBounds = juce::Range<juce::RelativeTime> (juce::RelativeTime (startSeconds), juce::RelativeTime (endSeconds));
        pumpMessagesFor (20);
    }

    GainStates gains;
};

TEST_F (LiveInputPluginBookmarkTest, BookmarkBringsBackItsPluginSetting)
{
    // With and without the selected bookmark following every change.
    for (const bool followsChanges : { true, false })
    {
        SCOPED_TRACE (followsChanges ? "the selected bookmark follows changes" : "the bookmark keeps its snapshot");
        settings().updateAllParametersOfSelectedBookmark = followsChanges;

        setLoop (20.0, 24.0);
        turnGain (0.25f);
        bookmarks().toggleBookmarkForLoop();
        auto* bookmark = bookmarks().findBookmarkForLoop();
        ASSERT_NE (bookmark, nullptr);
        ASSERT_TRUE (bookmark->pluginState.get().hasValue());
        EXPECT_NEAR (gains.gainOf (bookmark->pluginState.get().getValue().getState()), 0.25f, 1.0e-4f) << "the bookmark took the gain the plug-in has";

        setLoop (28.0, 32.0);
        turnGain (0.8f);
        bookmarks().selectBookmark (*bookmark);

        EXPECT_EQ (viewState().zoomBounds.get().getStart().inSeconds(), 20.0);
        EXPECT_NEAR (hostedGain(), 0.25f, 1.0e-4f);

        // Made again in the next round.
        bookmarks().toggleBookmarkForLoop();
        ASSERT_EQ (bookmarks().findBookmarkForLoop(), nullptr);
    }
}
} // namespace
} // namespace lirado::test
