// The live-input plug-in's settings in the running application, with the gain test plug-ins (real
// VST3s) on the live input: they reach the song before every save, a bookmark keeps and brings back the
// setting the plug-in had and one without settings leaves the plug-in, a plug-in that comes to a song
// without settings starts at its own defaults, and an undone and redone choice keeps the setting made
// on it. A "knob" is turned by giving the hosted plug-in a state of its own, past the document, as its
// editor would.
#include "GainFixtureStates.h"
#include "OpenSongFiles.h"
#include "PluginWindowTestSupport.h"
#include "TestSong.h"

#include "controllers/BookmarkController.h"
#include "controllers/FileController.h"
#include "controllers/LibraryController.h"
#include "features/mainview/Feature.h"
#include "model/StateIdentifiers.h"
#include "overlays/preferences/PluginSettings.h"
#include "plugins/PluginLoadGuard.h"

#include <functional>

namespace lirado::test
{
namespace
{
using velmora::Lirado::Model::File;
using velmora::Lirado::Model::PluginState;

const juce::File gainFixture { GAIN_FIXTURE };
const juce::File gainEditorFixture { GAIN_EDITOR_FIXTURE };

/** The states of the gain fixture in `bundle`, and the gain of the plug-in the running application
    hosts. */
class GainStates : public GainFixtureStates
{
public:
    explicit GainStates (const juce::File& bundle = gainFixture) : GainFixtureStates (describePlugin (bundle)) {}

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

    /** Opens `audio` (not in the library) as a new song; true once it is open and its first save has
        given it a library id. */
    bool openNewSong (const juce::File& audio)
    {
        const auto previous = file().libraryId.get();
        app->getController<velmora::Lirado::FileController>()->openFile (juce::URL (audio));
        return pumpMessagesUntil ([this, previous]
                                  { return file().isReady() && file().libraryId.get().isNotEmpty() && file().libraryId.get() != previous; },
                                  20000);
    }

    /** The plug-in settings that the project document of library item `id` holds, once every write
        has ended; empty when there are none. */
    velmora::Optional<PluginState> storedPluginState (const juce::String& id)
    {
        if (! library().waitForPendingWrites (20000))
            return {};

        juce::FileInputStream in (library().getProjectDocumentFile (library().getItem (id)));
        auto read = File::readFromStream (in);
        const auto engine = read.tree.getChildWithName (velmora::Lirado::Model::StateIDs::ENGINESTATE);
        return velmora::StoredForm<velmora::Optional<PluginState>>::fromVar (engine.getProperty (velmora::Lirado::Model::StateIDs::pluginState));
    }

    GainStates gains;
};

/** The state of a new instance of the plug-in in `bundle`, as it comes (in Base64, so that a
    failure shows it). */
juce::String freshState (const juce::File& bundle)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::String error;
    auto instance = formats.createPluginInstance (describePlugin (bundle), 44100.0, 512, error);
    juce::MemoryBlock block;

    if (instance != nullptr)
        instance->getStateInformation (block);

    return block.toBase64Encoding();
}

/** The state of the plug-in that `engine` hosts, in Base64; empty without one. */
juce::String hostedState (velmora::Lirado::Engine& engine)
{
    juce::MemoryBlock block;
    engine.getPluginState (block);
    return block.getSize() > 0 ? block.toBase64Encoding() : juce::String();
}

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

TEST_F (LiveInputPluginStateTest, DefaultPluginStartsAtItsDefaults)
{
    const auto gain = describePlugin (gainFixture);
    const auto defaults = freshState (gainFixture);
    ASSERT_TRUE (defaults.isNotEmpty());
    app->getModel().getSettings().defaultPluginDescription = velmora::Optional<juce::PluginDescription> (gain);

    // However the earlier song came to the plug-in, its setting stays with it.
    struct Case
    {
        const char* name;
        bool chosenByHand;
    };

    const Case cases[] = { { "the earlier song had the default plug-in", false }, { "the earlier song chose the plug-in", true } };
    int songs = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const auto earlier = root.getChildFile ("earlier " + juce::String (++songs) + ".wav");
        ASSERT_TRUE (writeSineWav (earlier, 2.0, 300.0 + songs));
        ASSERT_TRUE (openNewSong (earlier));
        ASSERT_TRUE (waitUntilThePluginCountsAsSafe());

        if (c.chosenByHand)
        {
            // By hand on a song whose default plug-in is loaded, then saved with its setting.
            ASSERT_TRUE (chooseGainPlugin());
        }

        ASSERT_TRUE (app->getEngine().getPluginDescription().has_value());
        turnGain (0.2f);
        ASSERT_NE (gains.defaultGain, 0.2f);
        ASSERT_TRUE (library().saveCurrentProject());
        ASSERT_NEAR (gains.gainOf (storedPluginState (file().libraryId.get()).getValue().getState()), 0.2f, 1.0e-4f);

        // A song Lirado has not seen: the default plug-in, as a new instance would be.
        const auto next = root.getChildFile ("new " + juce::String (songs) + ".wav");
        ASSERT_TRUE (writeSineWav (next, 2.0, 500.0 + songs));
        ASSERT_TRUE (openNewSong (next));
        ASSERT_TRUE (waitUntilThePluginCountsAsSafe());

        const auto loaded = app->getEngine().getPluginDescription();
        ASSERT_TRUE (loaded.has_value());
        EXPECT_TRUE (loaded->isDuplicateOf (gain));
        EXPECT_NEAR (hostedGain(), gains.defaultGain, 1.0e-4f);
        EXPECT_EQ (hostedState (app->getEngine()), defaults);

        // Its first save stores those defaults.
        const auto stored = storedPluginState (file().libraryId.get());
        ASSERT_TRUE (stored.hasValue());
        EXPECT_TRUE (stored.getValue().getPluginDescription().isDuplicateOf (gain));
        EXPECT_EQ (stored.getValue().getState().toBase64Encoding(), defaults);
    }
}

TEST_F (LiveInputPluginStateTest, BookmarkWithoutAPluginKeepsTheChosenPlugin)
{
    using velmora::Lirado::BookmarkController;
    const auto gain = describePlugin (gainFixture);
    const auto noPlugin = velmora::Optional<PluginState> (PluginState (juce::PluginDescription(), juce::MemoryBlock()));
    const auto bookmarks = [this] { return app->getController<BookmarkController>(); };
    const auto setLoop = [this] (double start, double end)
    {
        file().viewState.zoomBounds = juce::Range<juce::RelativeTime> (juce::RelativeTime (start), juce::RelativeTime (end));
    };

    /** The bookmark whose loop starts at `start`; null when none. */
    const auto bookmarkAt = [this] (double start) -> velmora::Lirado::Model::Bookmark*
    {
        for (auto* bookmark : file().bookmarks)
            if (bookmark->timestamp.get() == juce::RelativeTime (start))
                return bookmark;

        return nullptr;
    };

    // A bookmark made while the song has no plug-in, from none and from another one.
    struct Case
    {
        const char* name;
        bool pluginBefore;
        double loopStart;
        float gainSet;
    };

    const Case cases[] = { { "the song never had a plug-in", false, 0.0, 0.2f },
                           { "\"No plug-in\" chosen in place of a plug-in", true, 0.5, 0.6f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        app->getModel().getSettings().restoreAllParametersWhenLoadingBookmark = true;

        if (c.pluginBefore)
        {
            ASSERT_TRUE (chooseGainPlugin());
            turnGain (0.9f);
            app->storeLiveInputPluginState();
            file().engineState.pluginState.setAsGesture (noPlugin, "Choose plug-in");
        }

        ASSERT_FALSE (app->getEngine().getPluginDescription().has_value());

        setLoop (c.loopStart, c.loopStart + 0.5);
        bookmarks()->toggleBookmarkForLoop();
        ASSERT_NE (bookmarkAt (c.loopStart), nullptr);

        // The loop moved off the bookmark; the plug-in chosen and set.
        setLoop (1.5, 2.0);
        ASSERT_TRUE (chooseGainPlugin());
        turnGain (c.gainSet);
        ASSERT_NE (gains.defaultGain, c.gainSet);

        // Recalled before and after a save and a new start: the plug-in stays, with its setting.
        for (const bool afterRestart : { false, true })
        {
            SCOPED_TRACE (afterRestart ? "after a save and a new start" : "before a save");

            if (afterRestart)
            {
                ASSERT_TRUE (library().saveCurrentProject());
                ASSERT_TRUE (quitAndStart());
                app->getModel().getSettings().restoreAllParametersWhenLoadingBookmark = true;
            }

            auto* bookmark = bookmarkAt (c.loopStart);
            ASSERT_NE (bookmark, nullptr);
            bookmarks()->selectBookmark (*bookmark);
            EXPECT_EQ (file().viewState.zoomBounds.get().getStart(), juce::RelativeTime (c.loopStart));

            const auto loaded = app->getEngine().getPluginDescription();
            ASSERT_TRUE (loaded.has_value()) << "the recall took the plug-in away";
            EXPECT_TRUE (loaded->isDuplicateOf (gain)) << loaded->name;
            EXPECT_NEAR (hostedGain(), c.gainSet, 1.0e-4f);

            app->storeLiveInputPluginState();
            const auto stored = file().engineState.pluginState.get();
            ASSERT_TRUE (stored.hasValue());
            EXPECT_TRUE (stored.getValue().getPluginDescription().isDuplicateOf (gain));
            EXPECT_NEAR (gains.gainOf (stored.getValue().getState()), c.gainSet, 1.0e-4f);
            setLoop (1.5, 2.0);
        }
    }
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

        // Both gain fixtures are known, as a scan would have found them.
        juce::KnownPluginList known;
        known.addType (describePlugin (gainFixture));
        known.addType (describePlugin (gainEditorFixture));
        pluginController().mergeScanResult (known);
    }

    velmora::Lirado::BookmarkController& bookmarks() { return *app->getController<velmora::Lirado::BookmarkController>(); }

    void turnGain (float normalisedGain) { gains.turn (app->getEngine(), normalisedGain); }
    float hostedGain() { return gains.hostedBy (app->getEngine()); }

    void setLoop (double startSeconds, double endSeconds)
    {
        viewState().zoomBounds = juce::Range<juce::RelativeTime> (juce::RelativeTime (startSeconds), juce::RelativeTime (endSeconds));
        pumpMessagesFor (20);
    }

    /** Chooses the plug-in in `bundle` (a known one) on the plug-in page of the plug-in window, as
        the user does; true when the engine then hosts it. */
    bool choosePluginOnThePage (const juce::File& bundle)
    {
        const auto description = describePlugin (bundle);
        velmora::Lirado::Features::Preferences::PluginSettings page (*app, false, {});
        const auto& items = page.getItemDescriptions();

        for (int i = 0; i < items.size(); ++i)
            if (items.getReference (i).isDuplicateOf (description))
                page.getPluginBox().setSelectedId (i + 1, juce::sendNotificationSync);

        if (! page.getSelectedDescription().isDuplicateOf (description))
            return false;

        page.applySelection();
        const auto loaded = app->getEngine().getPluginDescription();
        return loaded.has_value() && loaded->isDuplicateOf (description);
    }

    /** The description of the plug-in the engine hosts; one without a name when none. */
    juce::PluginDescription hostedPlugin()
    {
        const auto loaded = app->getEngine().getPluginDescription();
        return loaded.has_value() ? *loaded : juce::PluginDescription();
    }

    bool invoke (int commandId) { return app->getCommandManager().invokeDirectly (commandId, false); }

    GainStates gains;
    GainStates editorGains { gainEditorFixture };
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

namespace lirado::test
{
namespace
{
TEST_F (LiveInputPluginBookmarkTest, BookmarkWithoutPluginSettingsKeepsThePlugin)
{
    // The default plug-in would take the place of a plug-in taken away.
    settings().defaultPluginDescription = velmora::Optional<juce::PluginDescription> (describePlugin (gainFixture));
    const auto editorPlugin = describePlugin (gainEditorFixture);
    double loopStart = 0.0;

    // With and without the selected bookmark following every change.
    for (const bool followsChanges : { true, false })
    {
        SCOPED_TRACE (followsChanges ? "the selected bookmark follows changes" : "the bookmark keeps its snapshot");
        settings().updateAllParametersOfSelectedBookmark = followsChanges;
        ASSERT_TRUE (choosePlugin (gainFixture));

        // Two bookmarks made with the gain fixture.
        std::vector<velmora::Lirado::Model::Bookmark*> made;

        for (const float gain : { 0.25f, 0.5f })
        {
            setLoop (loopStart, loopStart + 4.0);
            loopStart += 4.0;
            turnGain (gain);
            bookmarks().toggleBookmarkForLoop();
            made.push_back (bookmarks().findBookmarkForLoop());
            ASSERT_NE (made.back(), nullptr);
            ASSERT_TRUE (made.back()->pluginState.get().hasValue());
        }

        // Another plug-in, chosen on the plug-in page, takes the bookmarks' plug-in settings; a boost.
        // (The selected bookmark, when it follows changes, takes the new plug-in along.)
        ASSERT_TRUE (choosePluginOnThePage (gainEditorFixture));
        ASSERT_FALSE (made[0]->pluginState.get().hasValue()) << "the plug-in change cleared the bookmark's plug-in settings";

        editorGains.turn (app->getEngine(), 0.8f);
        const auto before = hostedState (app->getEngine());

        // Each bookmark recalled: the song's plug-in stays with its boost, nothing else is loaded.
        for (auto* bookmark : { made[0], made[1] })
        {
            bookmarks().selectBookmark (*bookmark);
            EXPECT_EQ (viewState().zoomBounds.get().getStart(), bookmark->timestamp.get());
            EXPECT_TRUE (hostedPlugin().isDuplicateOf (editorPlugin)) << "hosted: " << hostedPlugin().name;
            EXPECT_NEAR (editorGains.hostedBy (app->getEngine()), 0.8f, 1.0e-4f);
            EXPECT_EQ (hostedState (app->getEngine()), before);
        }

        // What a save stores: the song's plug-in with its boost; the plug-in stays as it is.
        app->storeLiveInputPluginState();
        const auto stored = model().getFile().engineState.pluginState.get();
        ASSERT_TRUE (stored.hasValue());
        EXPECT_TRUE (stored.getValue().getPluginDescription().isDuplicateOf (editorPlugin));
        EXPECT_EQ (stored.getValue().getState().toBase64Encoding(), before);
        EXPECT_TRUE (hostedPlugin().isDuplicateOf (editorPlugin));
        EXPECT_EQ (hostedState (app->getEngine()), before);

        // Recalled again after the save: still the same.
        bookmarks().selectBookmark (*made[0]);
        EXPECT_TRUE (hostedPlugin().isDuplicateOf (editorPlugin));
        EXPECT_EQ (hostedState (app->getEngine()), before);
    }
}

//==============================================================================
/** The application with the 60 s test song and the gain fixture on the live input; a recorded change
    of the plug-in is made, the plug-in then set, and the change undone and redone. */
class LiveInputPluginUndoTest : public LiveInputPluginBookmarkTest
{
};

TEST_F (LiveInputPluginUndoTest, RedoBringsBackThePluginSetting)
{
    using velmora::Lirado::Features::MainView::Feature;
    auto& undo = app->getUndoManager();

    // Each recorded change of the plug-in, with the plug-in it leaves loaded.
    struct Case
    {
        const char* name;
        std::function<bool()> prepare, change;
        juce::File changedTo;
    };

    velmora::Lirado::Model::Bookmark* bookmark = nullptr;
    const Case cases[] = {
        { "another plug-in chosen on the plug-in page",
          [this]
          {
              turnGain (0.3f);
              return true;
          },
          [this] { return choosePluginOnThePage (gainEditorFixture); }, gainEditorFixture },
        { "a bookmark recalled",
          [this, &bookmark]
          {
              if (! choosePlugin (gainFixture))
                  return false;

              setLoop (20.0, 24.0);
              turnGain (0.25f);
              bookmarks().toggleBookmarkForLoop();
              bookmark = bookmarks().findBookmarkForLoop();
              setLoop (28.0, 32.0);
              turnGain (0.7f);
              return bookmark != nullptr;
          },
          [this, &bookmark]
          {
              bookmarks().selectBookmark (*bookmark);
              return gains.hostedBy (app->getEngine()) > 0.24f && gains.hostedBy (app->getEngine()) < 0.26f;
          },
          gainFixture },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.prepare());
        const auto previousPlugin = hostedPlugin();
        const auto previous = hostedState (app->getEngine());
        undo.clearUndoHistory();

        // The change is one step; the setting then made on the plug-in, and storing it as a save
        // does, are none.
        ASSERT_TRUE (c.change());
        EXPECT_EQ (undo.getUndoDescriptions().size(), 1) << undo.getUndoDescriptions().joinIntoString (", ");
        const auto changedPlugin = hostedPlugin();
        ASSERT_TRUE (changedPlugin.isDuplicateOf (describePlugin (c.changedTo)));
        GainStates changedStates (c.changedTo);
        changedStates.turn (app->getEngine(), 0.8f);
        app->storeLiveInputPluginState();
        changedStates.turn (app->getEngine(), 0.9f);
        EXPECT_EQ (undo.getUndoDescriptions().size(), 1);
        const auto changed = hostedState (app->getEngine());
        ASSERT_NE (changed, previous);

        // Twice round, so that a redone step can be undone and redone again.
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE ("round " + juce::String (round + 1));

            ASSERT_TRUE (invoke (Feature::undoCommandId));
            EXPECT_TRUE (hostedPlugin().isDuplicateOf (previousPlugin)) << "hosted: " << hostedPlugin().name;
            EXPECT_EQ (hostedState (app->getEngine()), previous);
            EXPECT_FALSE (undo.canUndo());

            ASSERT_TRUE (invoke (Feature::redoCommandId));
            EXPECT_TRUE (hostedPlugin().isDuplicateOf (changedPlugin)) << "hosted: " << hostedPlugin().name;
            EXPECT_NEAR (changedStates.hostedBy (app->getEngine()), 0.9f, 1.0e-4f);
            EXPECT_EQ (hostedState (app->getEngine()), changed);
            EXPECT_FALSE (undo.canRedo());
            EXPECT_EQ (undo.getUndoDescriptions().size(), 1);

            // What a save then stores is the plug-in as it is.
            app->storeLiveInputPluginState();
            const auto stored = model().getFile().engineState.pluginState.get();
            ASSERT_TRUE (stored.hasValue());
            EXPECT_TRUE (stored.getValue().getPluginDescription().isDuplicateOf (changedPlugin));
            EXPECT_EQ (stored.getValue().getState().toBase64Encoding(), changed);
        }
    }
}
} // namespace
} // namespace lirado::test
