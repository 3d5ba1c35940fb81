// The bookmark controller on the loop song (bars of 4 s numbered from 1, song tempo 120 bpm): names
// from the bar grid, toggling and its undo, the selected bookmark across every change of the list,
// leaving a bookmark, the snapshot kept up to date, and recalls with and without every setting.
#include "LoopFixture.h"

#include "controllers/BookmarkController.h"
#include "controllers/FocusController.h"

#include <limits>
#include <string>
#include <vector>

using namespace controllers_test;
namespace Model = velmora::Lirado::Model;
using velmora::Lirado::BookmarkController;
using velmora::MusicTheory::Frequency;

namespace
{
using namespace velmora::Lirado::Model::TempoLiterals;

// Two states made here with the same name and data are meant to compare equal, so tests can tell
// states apart by the data text. The text goes in as its UTF-8 bytes, and the byte count leaves
// out the terminating zero.
Model::PluginState makePluginState (const juce::String& name, const juce::String& data)
{
    juce::PluginDescription description;
    description.name = name;
    description.fileOrIdentifier = "/plugins/" + name;
    description.pluginFormatName = "VST3";
    return Model::PluginState (description, juce::MemoryBlock (data.toRawUTF8(), data.getNumBytesAsUTF8()));
}

/** Notes what the controller tells it; can store a plug-in state when a bookmark is left. */
struct RecordingListener : BookmarkController::Listener
{
    RecordingListener (Model::File& fileToUse) : file (fileToUse) {}

    void selectedBookmarkChanged (Model::Bookmark* bookmark) override
    {
        // A null bookmark, meaning nothing is selected, is noted as "none", so the order of
        // leaving and selecting can be read from one list.
        events.push_back ("selected " + (bookmark != nullptr ? bookmark->label.get().toStdString() : std::string ("none")));

        // Copies the state during the callback. Reading the bookmark after the test's action would
        // not show whether the state was stored before or after this call. The pointer is not
        // reset here, so a bookmark that was left must still exist at the next selection change.
        if (left != nullptr)
            leftPluginStateWhenTold = left->pluginState.get();
    }

    void bookmarkAboutToBeLeft (Model::Bookmark& bookmark) override
    {
        events.push_back ("left " + bookmark.label.get().toStdString());
        left = &bookmark;

        // Writes to the engine state and not to the bookmark. The value reaches the bookmark only
        // if the controller still copies the document into the one being left, which is what the
        // test of leaving checks.
        if (pluginStateToStore.hasValue())
            file.engineState.pluginState = pluginStateToStore;
    }

    Model::File& file;
    std::vector<std::string> events;
    // Without a value the listener just takes notes. A test that sets it should do so after its
    // setup, because it is written on every leaving that is reported.
    velmora::Optional<Model::PluginState> pluginStateToStore;
    Model::Bookmark* left = nullptr;
    velmora::Optional<Model::PluginState> leftPluginStateWhenTold;
};

// Runs on the loop fixture with a song tempo of 120 bpm, so a stored tempo factor is the playback
// tempo over 120: 60 bpm gives 0.5 and 90 bpm gives 0.75. The history is cleared last, so the
// first undo in a test meets the test's own steps and not the setup.
class BookmarkControllerTest : public LoopFixture
{
protected:
    BookmarkControllerTest()
    {
        file.analysis.tempo = 120_bpm;
        host.controllers.add (new velmora::Lirado::FocusController (host));
        // The pointer kept here is for access; the fixture deletes nothing itself, and the host's
        // list holds the controller.
        host.controllers.add (controller = new BookmarkController (host));
        controller->addListener (&listener);
        host.undo.clearUndoHistory();
    }

    // The listener is a member of this class while the host belongs to the base, so the listener
    // is destroyed first. Removing it here keeps the controller from holding a pointer to a dead
    // object.
    ~BookmarkControllerTest() override { controller->removeListener (&listener); }

    /** Toggles the bookmark of the loop start .. end as a finished gesture. */
    void toggleAt (double start, double end)
    {
        // The toggle takes no range: it works on the loop the document holds at that moment, so
        // the loop has to be set first. The same loop twice therefore adds a bookmark and then
        // removes it.
        setLoop (start, end, StepSize::bar);
        controller->toggleBookmarkForLoop();
    }

    std::vector<juce::String> labels()
    {
        std::vector<juce::String> result;

        for (auto* bookmark : bookmarks)
            result.push_back (bookmark->label.get());

        return result;
    }

    // Returns the first match, or null when no bookmark has that label. The pointer is good only
    // while that bookmark stays in the list.
    Model::Bookmark* bookmarkLabelled (const juce::String& label)
    {
        for (auto* bookmark : bookmarks)
            if (bookmark->label.get() == label)
                return bookmark;

        return nullptr;
    }

    Model::Bookmarks& bookmarks = file.bookmarks;
    Model::Settings& settings = host.model.getSettings();
    BookmarkController* controller = nullptr;
    RecordingListener listener { file };
};

TEST_F (BookmarkControllerTest, NamesComeFromTheBarsTheLoopCovers)
{
    // Bar n starts at (n - 1) * 4 s, so 8 s opens bar 3 and 16 s opens bar 5. A loop from 8 to 16
    // s ends where bar 5 begins and is named for bars 3 to 4. The cases around these lines show
    // the tolerance: an end at 12.02 s does not count bar 4, an end at 13 s does.
    const struct
    {
        const char* name;
        Seconds loop;
        const char* expected;
    } cases[] = {
        { "bar 3 start to bar 5 start", { 8, 16 }, "Bars 3 to 4" },
        { "inside bar 3", { 9, 11 }, "Bar 3" },
        { "0.5 ms before the bar line counts from it", { 7.9995, 11 }, "Bar 3" },
        { "2 ms before the bar line counts from it", { 7.998, 11 }, "Bar 3" },
        { "a quarter of a bar before the bar line counts from the bar before", { 7, 11 }, "Bars 2 to 3" },
        { "an end on a bar line leaves that bar out", { 8, 12 }, "Bar 3" },
        { "an end 20 ms past the bar line leaves that bar out", { 8, 12.02 }, "Bar 3" },
        { "an end a quarter of a bar past the bar line counts it", { 8, 13 }, "Bars 3 to 4" },
        { "the last bar, up to the song's end", { 56, 60 }, "Bar 15" },
    };

    for (const auto& c : cases)
    {
        toggleAt (c.loop.start, c.loop.end);
        // Stops the test here if the toggle added nothing, since the next lines read the first
        // entry.
        ASSERT_EQ (bookmarks.size(), 1) << c.name;
        EXPECT_EQ (bookmarks[0]->label.get(), juce::String (c.expected)) << c.name;
        // Tolerance applies to the name alone. A loop from 7.998 s is called bar 3 but is stored
        // with its own start and length, not moved to the bar line.
        EXPECT_EQ (Seconds (TimeRange (bookmarks[0]->timestamp.get(), bookmarks[0]->timestamp.get() + bookmarks[0]->length.get())), c.loop) << c.name;
        // The loop is unchanged, so this removes the bookmark again. The next case then starts
        // with an empty list and gets a name without a number behind it.
        controller->toggleBookmarkForLoop();
        EXPECT_EQ (bookmarks.size(), 0) << c.name;
    }

    // With the first bar numbered 0, the bar at 8 s is number 2, so the same loop that gave 3 to 4
    // now gives 2 to 3.
    file.analysis.beats.firstBarNumber = 0;
    toggleAt (8, 16);
    EXPECT_EQ (labels(), (std::vector<juce::String> { "Bars 2 to 3" })) << "bar numbers from 0";
}

TEST_F (BookmarkControllerTest, DuplicateNamesAreNumberedAndAFreedNameIsUsedAgain)
{
    toggleAt (8, 16);
    toggleAt (8, 15);
    toggleAt (8.5, 15.5);
    // The list is in order of time, not of creation: 8 to 15 s was added second and got the (2),
    // yet it stands before the longer loop with the same start.
    EXPECT_EQ (labels(), (std::vector<juce::String> { "Bars 3 to 4 (2)", "Bars 3 to 4", "Bars 3 to 4 (3)" }));

    // Removes the bookmark that had the plain name. The others keep their numbers; nothing is
    // renamed to close the gap.
    toggleAt (8, 16);
    EXPECT_EQ (labels(), (std::vector<juce::String> { "Bars 3 to 4 (2)", "Bars 3 to 4 (3)" }));

    // From 9 to 15 s also covers bars 3 and 4, and the plain name is free again, so it is taken
    // before a (4) is tried. The later start puts it last.
    toggleAt (9, 15);
    EXPECT_EQ (labels(), (std::vector<juce::String> { "Bars 3 to 4 (2)", "Bars 3 to 4 (3)", "Bars 3 to 4" }));
}

TEST_F (BookmarkControllerTest, ToggleIsOneUndoStepAndNeverLeavesAGoneBookmarkSelected)
{
    toggleAt (8, 16);
    ASSERT_EQ (bookmarks.size(), 1);
    EXPECT_EQ (controller->getSelectedBookmark(), bookmarks[0]);
    EXPECT_TRUE (listener.events.empty()) << "a toggle tells no listener";

    controller->toggleBookmarkForLoop();
    EXPECT_EQ (bookmarks.size(), 0);
    EXPECT_EQ (controller->getSelectedBookmark(), nullptr) << "toggling twice";

    toggleAt (8, 16);
    ASSERT_TRUE (host.undo.undo());
    EXPECT_EQ (bookmarks.size(), 0) << "one undo takes away the bookmark with its snapshot";
    // The blank after the tag name makes this match a bookmark element with attributes, not a
    // longer tag that begins with the same letters.
    EXPECT_FALSE (file.writeVersionStamp().toXmlString().contains ("<BOOKMARK "));
    EXPECT_FALSE (host.undo.canUndo());
    EXPECT_EQ (controller->getSelectedBookmark(), nullptr);

    ASSERT_TRUE (host.undo.redo());
    ASSERT_EQ (bookmarks.size(), 1);
    EXPECT_EQ (controller->getSelectedBookmark(), bookmarks[0]) << "redo brings back a new object";
    // Shows that the controller follows the object made by redo. A pointer kept from before the
    // undo would leave the new bookmark without this value.
    engineState.transpose = 2;
    EXPECT_EQ (bookmarks[0]->transpose.get(), 2);

    // With the bookmark freed by undo, changes of the settings and of the loop must not reach it.
    host.undo.beginNewTransaction();
    // Two steps have to go: first the transposition made after the redo, then the bookmark itself.
    ASSERT_TRUE (host.undo.undo());
    ASSERT_TRUE (host.undo.undo());
    EXPECT_EQ (bookmarks.size(), 0);
    EXPECT_EQ (controller->getSelectedBookmark(), nullptr);
    engineState.transpose = 3;
    // Moves away and back to the place of the removed bookmark, because a return to a loop is what
    // selects its bookmark again. Here there is none left to find.
    viewState.zoomBounds = range (20, 24);
    viewState.zoomBounds = range (8, 16);
    EXPECT_EQ (controller->getSelectedBookmark(), nullptr);

    toggleAt (8, 16);
    // Clearing the file removes the bookmark without a toggle or an undo, a third way in which the
    // selected object can go.
    file.clear();
    EXPECT_EQ (controller->getSelectedBookmark(), nullptr) << "the document reset";
}

TEST_F (BookmarkControllerTest, TheSnapshotIsTakenFromTheDocument)
{
    setLoop (8, 16, StepSize::bar);
    // The drawn loop of 9 to 10 s differs from the view's 8 to 16 s, so the check below can tell
    // which of the two went into the snapshot.
    viewState.selectedLoopBounds = velmora::Optional<TimeRange> (range (9, 10));
    viewState.loopViewContent = Model::ViewState::LoopViewContent::pianoRoll;
    viewState.spectrogramRange = { Frequency (100.0), Frequency (800.0) };
    engineState.pauseAfterLoop = RT (2.0);
    engineState.isMetronomeEnabled = true;
    engineState.numPrerollBars = 2;
    engineState.tempo = 90_bpm;
    engineState.transpose = -2;
    engineState.octaveUp = true;
    engineState.pluginState = makePluginState ("Amp", "a");
    engineState.focus.state = Model::Focus::State::enabledInverted;
    engineState.focus.azimuthRange = juce::Range<double> (-0.5, 0.25);

    // Comes after all the settings on purpose. A bookmark that exists already follows the
    // document, so a setting changed after this line would test that path and not the snapshot.
    controller->toggleBookmarkForLoop();
    ASSERT_EQ (bookmarks.size(), 1);
    auto& b = *bookmarks[0];
    EXPECT_EQ (Seconds (b.selectedLoopBounds.get().getValue()), Seconds (9, 10));
    EXPECT_EQ (b.loopViewContent.get(), Model::ViewState::LoopViewContent::pianoRoll);
    EXPECT_EQ (b.spectrogramRange.get(), viewState.spectrogramRange.get());
    EXPECT_EQ (b.pauseAfterLoop.get(), RT (2.0));
    EXPECT_TRUE (b.isMetronomeEnabled.get());
    EXPECT_EQ (b.numPrerollBars.get(), 2);
    // 90 bpm over the song's 120 bpm is 0.75. The bookmark keeps this ratio, not the tempo.
    EXPECT_DOUBLE_EQ (b.tempoFactor.get(), 0.75);
    EXPECT_EQ (b.transpose.get(), -2);
    EXPECT_TRUE (b.octaveUp.get());
    EXPECT_TRUE (b.pluginState.get() == engineState.pluginState.get());
    EXPECT_EQ (b.focusState.get(), Model::Focus::State::enabledInverted);
    EXPECT_EQ (b.focusAzimuthRange.get(), juce::Range<double> (-0.5, 0.25));
}

TEST_F (BookmarkControllerTest, LeavingABookmarkStoresThePluginStateBeforeTheNewSelectionIsReported)
{
    toggleAt (8, 16);
    // Set after the toggle, so the bookmark was made without this state and can have received it
    // only while being left.
    listener.pluginStateToStore = makePluginState ("Amp", "current");

    // Moving the view off the bookmark's loop is enough to leave it; no call to the controller is
    // needed.
    viewState.zoomBounds = range (20, 24);

    EXPECT_EQ (listener.events, (std::vector<std::string> { "left Bars 3 to 4", "selected none" }));
    ASSERT_EQ (bookmarks.size(), 1);
    ASSERT_TRUE (listener.leftPluginStateWhenTold.hasValue());
    EXPECT_TRUE (listener.leftPluginStateWhenTold == listener.pluginStateToStore) << "stored before the new selection was told";
    EXPECT_TRUE (bookmarks[0]->pluginState.get() == listener.pluginStateToStore);

    listener.events.clear();
    // The view is back on the loop of 8 to 16 s, which selects its bookmark by position.
    viewState.zoomBounds = range (8, 16);
    EXPECT_EQ (listener.events, (std::vector<std::string> { "selected Bars 3 to 4" })) << "nothing selected: nothing left";

    listener.events.clear();
    // With this setting off the listener is not asked before the bookmark is left, so no "left"
    // entry is expected.
    settings.updateAllParametersOfSelectedBookmark = false;
    viewState.zoomBounds = range (20, 24);
    EXPECT_EQ (listener.events, (std::vector<std::string> { "selected none" })) << "update-all off: leaving stores nothing";
}

TEST_F (BookmarkControllerTest, TheSelectedBookmarkFollowsTheDocument)
{
    toggleAt (8, 16);
    auto& b = *bookmarks[0];

    engineState.transpose = 4;
    engineState.pauseAfterLoop = RT (1.5);
    // 60 bpm over 120 bpm, stored as 0.5.
    engineState.tempo = 60_bpm;
    engineState.focus.state = Model::Focus::State::enabled;
    // Where playback stopped (a selection without length) leaves the loop as it is.
    viewState.selectedLoopBounds = velmora::Optional<TimeRange> (range (10, 10));
    EXPECT_EQ (b.transpose.get(), 4);
    EXPECT_EQ (b.pauseAfterLoop.get(), RT (1.5));
    EXPECT_DOUBLE_EQ (b.tempoFactor.get(), 0.5);
    EXPECT_EQ (b.focusState.get(), Model::Focus::State::enabled);
    EXPECT_EQ (controller->getSelectedBookmark(), &b);
    EXPECT_EQ (Seconds (b.selectedLoopBounds.get().getValue()), Seconds (10, 10));

    settings.updateAllParametersOfSelectedBookmark = false;
    engineState.transpose = -1;
    // The selection is moved in the same pass as the transposition, to show that the setting holds
    // back the one and not the other.
    viewState.selectedLoopBounds = velmora::Optional<TimeRange> (range (13, 13));
    EXPECT_EQ (b.transpose.get(), 4) << "update-all off: the transposition is not stored";
    EXPECT_EQ (Seconds (b.selectedLoopBounds.get().getValue()), Seconds (13, 13)) << "the selection always is";

    // A loop drawn in the view is another loop: the view's bookmark is left as it was.
    settings.updateAllParametersOfSelectedBookmark = true;
    // This range has a length of 2 s, unlike the ones above, so it counts as a loop of its own and
    // ends the selection of the bookmark.
    viewState.selectedLoopBounds = velmora::Optional<TimeRange> (range (10, 12));
    EXPECT_EQ (controller->getSelectedBookmark(), nullptr);
    engineState.transpose = 5;
    EXPECT_EQ (Seconds (b.selectedLoopBounds.get().getValue()), Seconds (13, 13));
    EXPECT_EQ (b.transpose.get(), 4) << "a bookmark left takes no later change";
}

TEST_F (BookmarkControllerTest, ARecallRestoresTheLoopAndSelectionAndWithRestoreAllEverySetting)
{
    setLoop (8, 16, StepSize::bar);
    engineState.tempo = 60_bpm;
    engineState.transpose = 2;
    viewState.loopViewContent = Model::ViewState::LoopViewContent::pianoRoll;
    // Where playback stopped, inside the loop.
    viewState.selectedLoopBounds = velmora::Optional<TimeRange> (range (9, 9));
    engineState.focus.state = Model::Focus::State::enabled;
    host.getController<velmora::Lirado::FocusController>()->setFocusRanges ({ Frequency (200.0), Frequency (400.0) }, { -0.5, 0.5 });
    controller->toggleBookmarkForLoop();
    auto* b = bookmarks[0];
    // The recall with every setting relies on this factor, so the test stops here if it is wrong.
    ASSERT_DOUBLE_EQ (b->tempoFactor.get(), 0.5);

    const auto moveAwayAndChangeEverything = [&]
    {
        // Must come first: it leaves the bookmark. While the bookmark is selected, the changes
        // below would be copied into it and the recall would have nothing to bring back.
        setLoop (20, 24, StepSize::bar);
        engineState.tempo = 100_bpm;
        engineState.transpose = -3;
        viewState.loopViewContent = Model::ViewState::LoopViewContent::waveform;
        viewState.selectedLoopBounds = velmora::Optional<TimeRange>();
        engineState.focus.state = Model::Focus::State::disabled;
        file.editState.isInNoteEditMode = true;
        // Leaves the recall as the sole step in the history, so that one undo followed by an empty
        // history proves it was a single step.
        host.undo.clearUndoHistory();
        listener.events.clear();
    };

    moveAwayAndChangeEverything();
    controller->selectBookmark (*b);
    EXPECT_EQ (loop(), Seconds (8, 16));
    EXPECT_EQ (Seconds (viewState.selectedLoopBounds.get().getValue()), Seconds (9, 9));
    EXPECT_FALSE (file.editState.isInNoteEditMode.get());
    EXPECT_EQ (engineState.tempo.get(), 100_bpm) << "restore-all off: only the loop and the selection";
    EXPECT_EQ (engineState.transpose.get(), -3);
    EXPECT_EQ (controller->getSelectedBookmark(), b);
    EXPECT_EQ (listener.events, (std::vector<std::string> { "selected Bars 3 to 4" }));
    // The bookmark is selected again while the engine still has -3. Selecting alone copies
    // nothing; a later change of a setting does.
    EXPECT_EQ (b->transpose.get(), 2) << "the recall's own writes are not copied back";

    settings.restoreAllParametersWhenLoadingBookmark = true;
    moveAwayAndChangeEverything();
    controller->selectBookmark (*b);
    EXPECT_EQ (loop(), Seconds (8, 16));
    // The factor of 0.5 is applied to the song tempo of 120 bpm, not to the 100 bpm playing before
    // the recall.
    EXPECT_DOUBLE_EQ (engineState.tempo.get().getBpm(), 60.0) << "half the song tempo";
    EXPECT_EQ (engineState.transpose.get(), 2);
    EXPECT_EQ (engineState.focus.state.get(), Model::Focus::State::enabled);
    EXPECT_NEAR (engineState.focus.frequencyRange.get().getStart().getHz(), 200.0, 1.0e-9);
    EXPECT_EQ (engineState.focus.azimuthRange.get(), juce::Range<double> (-0.5, 0.5));
    // The snapshot does hold the piano roll, so the waveform still being there shows that the
    // recall leaves this value out.
    EXPECT_EQ (viewState.loopViewContent.get(), Model::ViewState::LoopViewContent::waveform) << "never restored";

    ASSERT_TRUE (host.undo.undo());
    EXPECT_EQ (loop(), Seconds (20, 24)) << "one undo takes back the whole recall";
    EXPECT_EQ (engineState.tempo.get(), 100_bpm);
    EXPECT_EQ (engineState.transpose.get(), -3);
    EXPECT_FALSE (host.undo.canUndo());
}

// A length the program never stores (none, 0, or below 0) recalls the bookmark's place with the length
// the view has, never an empty loop.
TEST_F (BookmarkControllerTest, StoredValuesTheProgramNeverSetsABookmarkWithoutALengthRecallsItsPlace)
{
    setLoop (8, 16, StepSize::bar);
    controller->toggleBookmarkForLoop();
    auto* b = bookmarks[0];

    for (const auto length : { 0.0, -1.0, -1.0e9 })
    {
        SCOPED_TRACE (length);
        b->length = juce::RelativeTime (length);
        // Gives the view a length of 4 s again before each recall. The recall then starts at the
        // bookmark's 8 s and borrows those 4 s, which makes 8 to 12 s.
        setLoop (20, 24, StepSize::bar);
        controller->selectBookmark (*b);
        EXPECT_EQ (loop(), Seconds (8, 12));
        controller->selectBookmark (*b);
        EXPECT_EQ (loop(), Seconds (8, 12)) << "a second recall keeps the length";
    }
}

TEST_F (BookmarkControllerTest, ARecallOfALoopSharedWithAnEarlierBookmarkSelectsThatOne)
{
    // The loop 9 .. 11 s drawn in the view 8 .. 16 s, bookmarked as an older file kept it (the view's
    // time and length, the drawn loop in the snapshot) and as it is bookmarked now (its own time and
    // length, the drawn loop in the snapshot).
    auto* first = bookmarks.addBookmark (RT (8.0), RT (8.0), "first");
    auto* second = bookmarks.addBookmark (RT (9.0), RT (2.0), "second");
    ASSERT_NE (second, nullptr);
    // Both are looked up by label once both are in the list, so the lines below work on the
    // entries the list holds now.
    second = bookmarkLabelled ("second");
    first = bookmarkLabelled ("first");
    first->selectedLoopBounds = velmora::Optional<TimeRange> (range (9, 11));
    second->selectedLoopBounds = velmora::Optional<TimeRange> (range (9, 11));

    controller->selectBookmark (*second);
    EXPECT_EQ (loop(), Seconds (9, 11));
    EXPECT_EQ (Seconds (viewState.selectedLoopBounds.get().getValue()), Seconds (9, 11)) << "its own selection is restored";
    // Both bookmarks hold the drawn loop of 9 to 11 s. The selection is found from the loop in the
    // document, not from the bookmark passed in, so the earlier one in the list wins.
    EXPECT_EQ (controller->getSelectedBookmark(), first);
    EXPECT_EQ (listener.events, (std::vector<std::string> { "selected first" }));
}

TEST_F (BookmarkControllerTest, ASongWithoutTempoStoresFactorOneAndSavesNoNaN)
{
    // No tempo for the song or the playback: a plain division would be 0 by 0, which is not a
    // number.
    file.analysis.tempo = Model::Tempo();
    engineState.tempo = Model::Tempo();
    toggleAt (8, 16);
    ASSERT_EQ (bookmarks.size(), 1);
    EXPECT_EQ (bookmarks[0]->tempoFactor.get(), 1.0);

    // The selected bookmark recomputes its factor on this change. With no song tempo, 80 by 0
    // would be infinite, so it stays at 1.
    engineState.tempo = 80_bpm;
    EXPECT_EQ (bookmarks[0]->tempoFactor.get(), 1.0) << "a playback tempo over no song tempo";

    // The search covers the whole text of the document, so a label or attribute name containing
    // these letters would fail it too.
    const auto saved = file.writeVersionStamp().toXmlString();
    EXPECT_FALSE (saved.containsIgnoreCase ("nan")) << saved;
    EXPECT_FALSE (saved.containsIgnoreCase ("inf")) << saved;

    setLoop (20, 24, StepSize::bar);
    settings.restoreAllParametersWhenLoadingBookmark = true;
    controller->selectBookmark (*bookmarks[0]);
    EXPECT_EQ (engineState.tempo.get(), Model::Tempo()) << "the song's own speed";

    // A factor that is not finite (from an older project) reads as 1.
    file.analysis.tempo = 120_bpm;
    // Written straight into the bookmark, past the code that makes the factor, to reach the check
    // on reading. Read as 1, it gives 1 * 120 = 120 bpm.
    bookmarks[0]->tempoFactor = std::numeric_limits<double>::quiet_NaN();
    setLoop (20, 24, StepSize::bar);
    controller->selectBookmark (*bookmarks[0]);
    EXPECT_EQ (engineState.tempo.get(), 120_bpm);
}

TEST_F (BookmarkControllerTest, TempoFactorTable)
{
    // A song tempo that is zero or not a number gives 1, whatever the playback tempo is. A
    // playback tempo of 0 over a real song tempo is a valid ratio and stays 0.
    const struct
    {
        double playback, song, expected;
    } cases[] = {
        { 60, 120, 0.5 }, { 0, 120, 0.0 }, { 0, 0, 1.0 }, { 80, 0, 1.0 }, { 80, std::numeric_limits<double>::quiet_NaN(), 1.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (BookmarkController::makeTempoFactor (c.playback, c.song), c.expected) << c.playback << " / " << c.song;

    EXPECT_EQ (BookmarkController::readTempoFactor (std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_EQ (BookmarkController::readTempoFactor (0.75), 0.75);
}

TEST_F (BookmarkControllerTest, ClearingPluginStatesKeepsTheSelection)
{
    engineState.pluginState = makePluginState ("Amp", "a");
    toggleAt (8, 16);
    // Makes the second bookmark the selected one, so the clearing below has to reach a bookmark
    // that is not selected as well.
    toggleAt (20, 24);
    ASSERT_EQ (bookmarks.size(), 2);
    auto* selected = controller->getSelectedBookmark();

    controller->clearPluginStates();
    for (auto* bookmark : bookmarks)
        EXPECT_FALSE (bookmark->pluginState.get().hasValue());

    // Compares object addresses: the states are cleared inside the existing bookmarks, not by
    // replacing them.
    EXPECT_EQ (controller->getSelectedBookmark(), selected);
}
} // namespace
