// The edit controller: corrections of the beat grid through the re-analysis job (with fake entries that
// fail or wait on a latch, and once with the real ones on a stored analysis), the correction mode, the
// correction overlay's selection and chord changes over a scope.

#include "BeatSong.h"
#include "ControllerTestSupport.h"

#include "controllers/BookmarkController.h"
#include "controllers/EditController.h"
#include "controllers/EngineStateController.h"
#include "model/MusicTheoryStoredForms.h"
#include "processors/BeatsSectionsAndChordsIdentifiers.h"
#include "MessagePump.h"

#include <atomic>
#include <stdexcept>

namespace
{
namespace Lirado = velmora::Lirado;
namespace Model = velmora::Lirado::Model;
namespace MTh = velmora::MusicTheory;
using Lirado::EditController;
using RT = juce::RelativeTime;
using Result = Lirado::BeatsSectionsAndChordsProcessor::Result;

// Properties of the stored analysis node. The fake entries write both; the test with the real
// entries at the end of the file reads this one too.
const juce::Identifier firstDownBeatIndex { "firstDownBeatIndex" };
const juce::Identifier mettraResult { "mettraResult" };

/** The application with the listeners it was given and a progress overlay that notes its hiding. */
class Host : public controllers_test::FakeHost
{
public:
    // Registered listeners are kept in this class's own array, not in the base's list, and a
    // repeated add is ignored. Tests therefore tell them through `appListeners`.
    void addListener (Listener* listener) override { appListeners.addIfNotAlreadyThere (listener); }
    void removeListener (Listener* listener) override { appListeners.removeFirstMatchingValue (listener); }

    velmora::OverlayPlacer::HideToken showProgressOverlay (const juce::String& text) override
    {
        progressTexts.push_back (text);
        velmora::OverlayPlacer::Options options;
        options.placement = [] (const juce::Component&) { return velmora::OverlayPlacer::Coordinates::inTarget ({ 0, 0, 10, 10 }); };
        // Counts the overlays that have gone, which is how the tests see that a correction took
        // its overlay down after success, failure or cancelling.
        options.onHidden = [this] { ++overlaysHidden; };
        window.setSize (100, 100);
        return velmora::OverlayPlacer::show (std::make_unique<juce::Component>(), window, options);
    }

    juce::Array<Listener*> appListeners;
    // Holds the first text of each overlay. It hides the base's member of the same name, which
    // keeps receiving the texts set later through setProgressOverlayText.
    std::vector<juce::String> progressTexts;
    int overlaysHidden = 0;
};

/** Re-analysis entries that compute a predictable grid: the first downbeat index in the node moves by
    the shift, the beats of a 60 s grid every 0.5 s take their index in the bar from it, and every
    operation writes "mettraResult" with its name. They fail while `fail` is set and wait for `release`
    while `hold` is set. [pool thread] */
struct FakeEntries
{
    // Atomic because the test sets them on the message thread while an entry reads them on a pool
    // thread.
    std::atomic<bool> fail { false }, hold { false };
    // `started` rises before the wait, so a test that sees it rise knows that the run has reached
    // the entry. `finished` rises on both ways out, normal and failing.
    std::atomic<int> started { 0 }, finished { 0 };
    // A manual-reset event: once signalled it stays so and lets later runs through as well. A test
    // that wants to hold a run has to call reset() first, or a signal left from before would let
    // the run pass.
    juce::WaitableEvent release { true };
    // Guards `calls`, which a pool thread appends to while the test may be reading it.
    juce::CriticalSection lock;
    std::vector<juce::String> calls;

    // The common start of the entries: count, note the call, wait, then fail if told to. It comes
    // before an entry writes to its node or result, so a failing run leaves both as they were.
    void enter (const juce::String& call)
    {
        ++started;
        {
            const juce::ScopedLock sl (lock);
            calls.push_back (call);
        }

        // The lock is already released here, so the test can read the calls while a run is held.
        // The wait ends by itself after 20 s so that a forgotten signal cannot hang the tests.
        if (hold)
            release.wait (20000);

        if (fail)
        {
            // Counted here because the throw skips the entry's own count at its end.
            ++finished;
            throw std::runtime_error ("fails");
        }
    }

    // Reads the first downbeat index from the node, so an entry that changes the index has to do
    // so before calling this. The bar length is used as a divisor and must be at least 1.
    static void fillGrid (juce::ValueTree& node, Result& result, int barLength)
    {
        const auto downbeat = (int) node.getProperty (firstDownBeatIndex, 0);
        result.tempo = Model::Tempo (120.0);

        // 120 beats from 0 to 59.5 s. Adding the bar length before the second remainder keeps
        // indices ahead of the first downbeat positive: with the downbeat at 2 and a bar of 8,
        // beat 0 gets (-2 + 8) % 8 = 6 and beat 2 gets 0.
        for (int i = 0; i < 120; ++i)
            result.beats[RT (i * 0.5)] = ((i - downbeat) % barLength + barLength) % barLength;

        result.sections[RT (0.0)] = { 0, "A" };
        result.sections[RT (30.0)] = { 1, "B" };
    }

    // The returned functions keep a pointer to this object, so it has to live until the last run
    // has ended.
    EditController::Entries make()
    {
        EditController::Entries entries;
        entries.changeTimeSignature = [this] (juce::ValueTree node, Result& result) {
            // Here beatsPerBar is an input, filled by the caller in eighth notes: 3/4 and 6/8 both
            // arrive as 6.
            enter ("changeTimeSignature " + juce::String (result.beatsPerBar));
            // A ValueTree passed by value still refers to the same data, so this write reaches the
            // tree that the caller handed in.
            node.setProperty (mettraResult, "changeTimeSignature", nullptr);
            fillGrid (node, result, result.beatsPerBar);
            ++finished;
        };
        entries.shiftDownbeat = [this] (juce::ValueTree node, int shift, const MTh::TimeSignature& signature, Result& result) {
            enter ("shiftDownbeat " + juce::String (shift));
            const auto n = MTh::getNumEighthNotesInBar (signature);
            // The wrap works for shifts in both directions: from index 0 in a bar of 8, a shift of
            // -1 gives (-1 + 8) % 8 = 7.
            node.setProperty (firstDownBeatIndex, (((int) node.getProperty (firstDownBeatIndex, 0) + shift) % n + n) % n, nullptr);
            node.setProperty (mettraResult, "shiftDownbeat", nullptr);
            result.beatsPerBar = n;
            fillGrid (node, result, n);
            ++finished;
        };
        entries.correctBeatDetection = [this] (juce::ValueTree node, RT position, Model::Tempo tempo, const MTh::TimeSignature&,
                                               Result& result) {
            enter ("correctBeatDetection " + juce::String (position.inSeconds()) + " " + juce::String (tempo.getBpm()));
            node.setProperty (mettraResult, "correctBeatDetection", nullptr);
            fillGrid (node, result, 8);
            // Set after fillGrid, which writes 120 bpm; the other way round the requested tempo
            // would be lost.
            result.tempo = tempo;
            ++finished;
        };
        entries.resetBeatDetection = [this] (juce::ValueTree node, Result& result) {
            enter ("resetBeatDetection");
            // Back to the first analysis's downbeat, before fillGrid reads it.
            node.setProperty (firstDownBeatIndex, 0, nullptr);
            node.setProperty (mettraResult, "resetBeatDetection", nullptr);
            result.beatsPerBar = resetBeatsPerBar;
            // A test may ask for a bar of 0 eighth notes, which fillGrid could not divide by. The
            // 0 itself is still reported in beatsPerBar.
            fillGrid (node, result, std::max (1, resetBeatsPerBar));
            result.chords.insert_or_assign (RT (0.0), MTh::Chord (MTh::PitchClass::D, MTh::ChordType::minor));
            ++finished;
        };
        // Leaves the node and the beats alone: a key change alters chords only. The two chords,
        // major at 0 s and minor at 10 s, carry the key's tonic so that a test can tell which key
        // was used.
        entries.recalculateChords = [this] (juce::ValueTree, MTh::Key key, Result& result) {
            enter ("recalculateChords " + juce::String (key.getTonic().getName()));
            result.chords.insert_or_assign (RT (0.0), MTh::Chord (key.getTonic(), MTh::ChordType::major));
            result.chords.insert_or_assign (RT (10.0), MTh::Chord (key.getTonic(), MTh::ChordType::minor));
            ++finished;
        };
        return entries;
    }

    // Returns a copy made under the lock, so the caller can compare it while a run goes on.
    std::vector<juce::String> getCalls()
    {
        const juce::ScopedLock sl (lock);
        return calls;
    }

    void clearCalls()
    {
        const juce::ScopedLock sl (lock);
        calls.clear();
    }

    // What resetBeatDetection reports as the length of the first analysis's bar, in eighth notes.
    int resetBeatsPerBar = 8;
};

// A song with one section, one chord in C major and a small stored analysis, and an EditController
// that runs on the fake entries. The tests request a correction, wait with settle() and compare
// the document as text.
class EditControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controllers_test::openBeatSong (host.model, host.undo);
        auto& analysis = file().analysis;
        analysis.sections.addSection (RT (0.0), 0, "Intro");
        analysis.chords.addChord (RT (0.0), MTh::Chord (MTh::PitchClass::C, MTh::ChordType::major));
        // Set before the controller exists, so this key change does not start a recalculation of
        // the chords.
        analysis.key = MTh::Key (MTh::PitchClass::C, MTh::KeyType::major);

        juce::ValueTree stored (Lirado::BeatsSectionsAndChordsIdentifiers::BeatsPartsAndChordsProcessor);
        stored.setProperty (firstDownBeatIndex, 0, nullptr);
        stored.setProperty (mettraResult, "initial", nullptr);
        juce::ValueTree quiral ("QuiralProcessor");
        // The key that a reset goes back to. It differs from the song's C major so that the tests
        // can see it return.
        quiral.setProperty ("initialKey", velmora::StoredForm<MTh::Key>::toVar (MTh::Key (MTh::PitchClass::D, MTh::KeyType::minor)), nullptr);
        auto results = analysis.getIntermediateResultsTree();
        results.appendChild (stored, nullptr);
        results.appendChild (quiral, nullptr);
        file().viewState.zoomBounds = juce::Range<RT> (RT (0.0), RT (60.0));
        // The set-up cannot be undone: from here on the history holds what the test itself does.
        host.undo.clearUndoHistory();

        host.controllers.add (new Lirado::EngineStateController (host));
        // The host's array owns the controller; the pointer kept by the fixture is for access
        // only.
        controller = new EditController (host, entries.make());
        host.controllers.add (controller);
        // Delivers what the set-up has posted, so that no late reaction falls into a test.
        lirado::test::pumpMessagesFor (10);
    }

    void TearDown() override
    {
        // `hold` goes first so that runs still to come do not wait; the signal then frees a run
        // that is already waiting. Without these two the removal of the jobs below would sit
        // through the entry's own time limit.
        entries.hold = false;
        entries.release.signal();
        host.pool.removeAllJobs (true, 20000);
        // A run that ended just now may have posted its result; it is delivered while host and
        // entries still exist.
        lirado::test::pumpMessagesFor (10);
    }

    Model::File& file() { return host.model.getFile(); }
    // Looked up anew at each use, so that it is the node the document holds now, even if a
    // correction or an undo has put another in its place.
    juce::ValueTree storedNode()
    {
        return file().analysis.getIntermediateResultsTree().getChildWithName (Lirado::BeatsSectionsAndChordsIdentifiers::BeatsPartsAndChordsProcessor);
    }

    /** Waits until no run is on the pool and no result waits. */
    bool settle()
    {
        // isBusy covers running and waiting corrections, so true means that their results have
        // been dealt with. False means that the 20 s ran out.
        return lirado::test::pumpMessagesUntil ([this] { return ! controller->isBusy(); }, 20000);
    }

    /** The beats as "time:index" text. */
    juce::String describeBeats()
    {
        juce::StringArray texts;
        for (auto* beat : file().analysis.beats)
            texts.add (juce::String (beat->timestamp.get().inSeconds()) + ":" + juce::String (beat->indexInRelationToDownbeat.get()));
        return texts.joinIntoString (" ");
    }

    juce::String describeChords()
    {
        juce::StringArray texts;
        for (auto* chord : file().analysis.chords)
            texts.add (juce::String (chord->timestamp.get().inSeconds()) + ":" + chord->chord.get().getRoot().getName()
                       + chord->chord.get().getType().getName());
        return texts.joinIntoString (" ");
    }

    juce::String describeSections()
    {
        juce::StringArray texts;
        for (auto* section : file().analysis.sections)
            texts.add (juce::String (section->timestamp.get().inSeconds()) + ":" + section->label.get());
        return texts.joinIntoString (" ");
    }

    /** Everything a correction changes, as one text. */
    juce::String describeDocument()
    {
        // The stored node is part of the text, so a comparison also fails when the lists match but
        // the analysis that the next correction starts from does not.
        return describeBeats() + " | " + describeSections() + " | " + describeChords() + " | "
               + juce::String (file().analysis.timeSignature.get().getNumerator()) + "/"
               + juce::String (file().analysis.timeSignature.get().getDenominator()) + " | "
               + juce::String (file().analysis.tempo.get().getBpm()) + " | " + file().analysis.key.get().getTonic().getName()
               + " | " + storedNode().toXmlString();
    }

    // Destroyed after `entries`, whose functions the pool's jobs call. That is why TearDown
    // already ends the jobs and does not leave it to the host's destructor.
    Host host;
    FakeEntries entries;
    EditController* controller = nullptr;
};

//==============================================================================
TEST_F (EditControllerTest, TimeSignatureChangeReplacesUnmodifiedSectionsAndKeepsModifiedOnes)
{
    // The modified case comes first because it must find the original "Intro" section; the
    // unmodified one then replaces it with the analysis's A and B. Each pass needs a signature
    // other than the current one, since asking for the same one starts nothing.
    for (const bool modified : { true, false })
    {
        SCOPED_TRACE (modified ? "modified" : "unmodified");
        file().analysis.sections.wasModified = modified;
        const auto signature = modified ? MTh::TimeSignature (3, MTh::NoteValue::quarter) : MTh::TimeSignature (6, MTh::NoteValue::eighth);

        controller->changeTimeSignature (signature);
        ASSERT_TRUE (settle());

        EXPECT_EQ (file().analysis.timeSignature.get(), signature);
        EXPECT_EQ (file().analysis.sections.wasModified.get(), modified);
        EXPECT_EQ (describeSections(), modified ? "0:Intro" : "0:A 30:B");
        EXPECT_EQ (file().engineState.tempo.get().getBpm(), 120.0);
        EXPECT_EQ (storedNode()[mettraResult].toString(), "changeTimeSignature");
        EXPECT_EQ (file().analysis.beats[1]->indexInRelationToDownbeat.get(), 1);
    }

    EXPECT_EQ (entries.getCalls(), (std::vector<juce::String> { "changeTimeSignature 6", "changeTimeSignature 6" }));
}

// A song slowed down or sped up by the user keeps that ratio when a correction finds another song
// tempo. At 66.5 of 95 bpm the ratio is 0.7, so a corrected tempo of 120 bpm gives 84 bpm.
TEST_F (EditControllerTest, ACorrectionKeepsThePlaybackSpeedRatio)
{
    struct Case
    {
        const char* what;
        std::function<void (EditController&)> run;
        double playbackBpm, expectedBpm; // the song goes from 95 bpm to what the correction finds
    };

    const auto timeSignature = [] (EditController& c) { c.changeTimeSignature (MTh::TimeSignature (3, MTh::NoteValue::quarter)); };
    const auto correct = [] (EditController& c) { c.correctBeats (RT (1.0), Model::Tempo (100.0)); };
    const auto reset = [] (EditController& c) { c.resetKeyAndTime(); };

    // Time signature and reset find the 120 bpm of the fake grid, the correction the 100 bpm it
    // was given. A playback tempo of 0 stands for the song's own speed and is expected to end at
    // the corrected tempo.
    const Case cases[] = {
        { "time signature at 0.7", timeSignature, 66.5, 84.0 }, // 0.7 of 120
        { "correction at 0.7", correct, 66.5, 70.0 },           // 0.7 of 100
        { "reset at 0.7", reset, 66.5, 84.0 },
        { "time signature at 1.5", timeSignature, 142.5, 180.0 },
        { "time signature at the song's speed", timeSignature, 95.0, 120.0 },
        { "time signature at the song's own speed (0)", timeSignature, 0.0, 120.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The previous case was undone, but the start values are still set each time: with the
        // signature already at 3/4 the time signature case would start nothing.
        file().analysis.timeSignature = MTh::TimeSignature::fourFour;
        file().analysis.tempo = Model::Tempo (95.0);
        file().engineState.tempo = Model::Tempo (c.playbackBpm);
        // Separates the case's start values from the correction, so that the undo below takes back
        // the correction alone.
        host.undo.beginNewTransaction();

        c.run (*controller);
        ASSERT_TRUE (settle());
        lirado::test::pumpMessagesFor (5);
        EXPECT_NEAR (file().engineState.tempo.get().getBpm(), c.expectedBpm, 1e-9);

        ASSERT_TRUE (host.undo.undo());
        lirado::test::pumpMessagesFor (5);
        // Compared exactly, since undo restores the stored value and computes nothing. In the last
        // case this is the 0 that was set and not the 95 bpm it stands for.
        EXPECT_EQ (file().engineState.tempo.get().getBpm(), c.playbackBpm) << "undo brings the chosen tempo back";
        EXPECT_EQ (file().analysis.tempo.get().getBpm(), 95.0);
    }
}

TEST_F (EditControllerTest, UndoneCorrectionLeavesTheBookmarks)
{
    auto* bookmarkController = new Lirado::BookmarkController (host);
    host.controllers.add (bookmarkController);
    auto& settings = host.model.getSettings();
    // With this on, the selected bookmark follows changes of the settings. That is the way a
    // correction, its undo or its redo could write a wrong speed into it.
    settings.updateAllParametersOfSelectedBookmark = true;
    settings.restoreAllParametersWhenLoadingBookmark = true;

    struct Case
    {
        const char* what;
        std::function<void (EditController&)> run;
        /** The playback tempo while the bookmarks are made and the correction is applied; the song is at 100 bpm. */
        double playbackBpm;
    };

    const auto drawnBar = [] (EditController& c) { c.correctBeats (RT (1.0), Model::Tempo (121.0)); };
    const auto timeSignature = [] (EditController& c) { c.changeTimeSignature (MTh::TimeSignature (3, MTh::NoteValue::quarter)); };
    const auto reset = [] (EditController& c) { c.resetKeyAndTime(); };

    const Case cases[] = {
        { "a bar drawn at the song's speed", drawnBar, 100.0 },
        { "a bar drawn at 0.8", drawnBar, 80.0 },
        { "a time signature at the song's speed", timeSignature, 100.0 },
        { "a reset at 1.2", reset, 120.0 },
    };

    // The bookmarks as XML text, so that a difference in any stored property shows, not only one
    // in the tempo.
    const auto storedBookmarks = [this] { return file().writeVersionStamp().getChildWithName ("BOOKMARKS").toXmlString(); };
    const auto whole = juce::Range<RT> (RT (0.0), RT (60.0));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts the case without the bookmarks of the previous one, as the recalls at the end go
        // by index.
        while (file().bookmarks.size() > 0)
            file().bookmarks.remove (file().bookmarks[0]);

        file().analysis.timeSignature = MTh::TimeSignature::fourFour;
        file().analysis.tempo = Model::Tempo (100.0);
        file().engineState.tempo = Model::Tempo (c.playbackBpm);

        // Two bookmarks: one of bars 3 to 5 at a speed of its own, and the selected one of the whole view.
        file().viewState.zoomBounds = juce::Range<RT> (RT (4.0), RT (10.0));
        file().engineState.tempo = Model::Tempo (c.playbackBpm * 0.5);
        bookmarkController->toggleBookmarkForLoop();
        // The view moves on before the tempo is changed. A view that belongs to no bookmark
        // selects none, so the first bookmark is no longer the selected one and keeps its half
        // speed.
        file().viewState.zoomBounds = whole;
        file().engineState.tempo = Model::Tempo (c.playbackBpm);
        bookmarkController->toggleBookmarkForLoop();
        ASSERT_EQ (file().bookmarks.size(), 2);
        // The case rests on a selected bookmark, because only that one follows the settings while
        // the correction is applied and undone.
        ASSERT_NE (bookmarkController->getSelectedBookmark(), nullptr);
        host.undo.beginNewTransaction();

        const auto before = storedBookmarks();
        c.run (*controller);
        ASSERT_TRUE (settle());
        lirado::test::pumpMessagesFor (5);
        const auto songBpmAfter = file().analysis.tempo.get().getBpm();
        // Makes sure that the correction did change the song's tempo, to 120 or 121 bpm; otherwise
        // the bookmarks would trivially stay the same.
        ASSERT_NE (songBpmAfter, 100.0);
        const auto after = storedBookmarks();

        ASSERT_TRUE (host.undo.undo());
        lirado::test::pumpMessagesFor (5);
        ASSERT_EQ (file().analysis.tempo.get().getBpm(), 100.0);
        EXPECT_EQ (storedBookmarks(), before) << "the undo changed a bookmark";

        // Redo has to bring back the bookmarks as the correction left them. The second undo then
        // checks that the redo wrote nothing that its own step does not cover.
        ASSERT_TRUE (host.undo.redo());
        lirado::test::pumpMessagesFor (5);
        EXPECT_EQ (storedBookmarks(), after) << "the redo left a bookmark other than the correction did";

        ASSERT_TRUE (host.undo.undo());
        lirado::test::pumpMessagesFor (5);
        EXPECT_EQ (storedBookmarks(), before) << "the second undo changed a bookmark";

        // Recalled with every setting restored (from a view of no bookmark at another tempo), each
        // bookmark plays at the speed it was made at.
        file().viewState.zoomBounds = juce::Range<RT> (RT (30.0), RT (40.0));
        ASSERT_EQ (bookmarkController->getSelectedBookmark(), nullptr);
        // None of the expected speeds, so a recall that failed to set the tempo cannot pass by
        // chance.
        file().engineState.tempo = Model::Tempo (140.0);
        // In time order: the whole view's bookmark, then that of bars 3 to 5.
        const std::pair<int, double> recalls[] = { { 0, c.playbackBpm }, { 1, c.playbackBpm * 0.5 } };

        // The whole view's bookmark starts at 0 s and the other at 4 s, hence indices 0 and 1. In
        // the case at 0.8 they recall 80 and 40 bpm.
        for (const auto& [index, expectedBpm] : recalls)
        {
            auto* bookmark = file().bookmarks[index];
            ASSERT_NE (bookmark, nullptr);
            bookmarkController->selectBookmark (*bookmark);
            EXPECT_NEAR (file().engineState.tempo.get().getBpm(), expectedBpm, 1.0e-9) << "recalling " << bookmark->label.get();
        }

        host.undo.clearUndoHistory();
    }
}

// The stored analysis covers the audio the song was first analysed from. When the song plays shorter
// audio now (cut, and adopted with its corrections), a correction computed from that analysis keeps
// nothing past the song's end: no beat, bar, section or chord. A song of the analysed length keeps all.
TEST_F (EditControllerTest, CorrectionAfterShorterAudioKeepsNothingPastItsEnd)
{
    using Step = std::function<void (EditController&, Host&, Model::File&)>;
    const Step timeSignature = [] (EditController& c, Host&, Model::File&) { c.changeTimeSignature (MTh::TimeSignature (3, MTh::NoteValue::quarter)); };
    const Step shift = [] (EditController& c, Host&, Model::File&) { c.shiftDownbeat (1); };
    const Step correct = [] (EditController& c, Host&, Model::File&) { c.correctBeats (RT (1.0), Model::Tempo (100.0)); };
    const Step reset = [] (EditController& c, Host&, Model::File&) { c.resetKeyAndTime(); };
    // A key change has no method of its own on the controller: it is made in the model, and the
    // controller reacts to it by recalculating the chords. The transaction makes it a step that
    // the undo at the end can take back.
    const Step key = [] (EditController&, Host& h, Model::File& f) {
        h.beginUndoTransaction ("Key");
        f.analysis.key = MTh::Key (MTh::PitchClass::E, MTh::KeyType::minor);
    };

    // The stand-in analysis gives beats every 0.5 s up to 59.5 s, sections at 0 and 30 s, and the
    // recalculated chords at 0 and 10 s.
    const struct
    {
        const char* what;
        Step step;
        double lengthInSeconds;
        // Times of the last entry each list may keep. -1 for the beats marks the key changes,
        // where beats and sections have to stay as they were. With 8 s of audio the beat at
        // exactly 8.0 s is already too late, so 7.5 is last; with 30 s the section at 30 s goes as
        // well.
        double lastBeat, lastSection, lastChord;
    } cases[] = {
        { "time signature, 8 s of audio", timeSignature, 8.0, 7.5, 0.0, 0.0 },
        { "downbeat shift, 8 s of audio", shift, 8.0, 7.5, 0.0, 0.0 },
        { "beat correction, 8 s of audio", correct, 8.0, 7.5, 0.0, 0.0 },
        { "reset, 8 s of audio", reset, 8.0, 7.5, 0.0, 0.0 },
        { "key change, 8 s of audio", key, 8.0, -1.0, -1.0, 0.0 },
        { "downbeat shift, 30 s of audio", shift, 30.0, 29.5, 0.0, 0.0 },
        { "time signature, the analysed 60 s", timeSignature, 60.0, 59.5, 30.0, 0.0 },
        { "key change, the analysed 60 s", key, 60.0, -1.0, -1.0, 10.0 },
    };

    // The time of a list's last entry, or -1 for an empty list, which no real entry can have.
    const auto last = [] (const auto& list) { return list.size() > 0 ? list[list.size() - 1]->timestamp.get().inSeconds() : -1.0; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        file().length = RT (c.lengthInSeconds);
        const auto beatsBefore = describeBeats();
        const auto sectionsBefore = describeSections();
        // Begun after the length was set, so that undoing the case takes back the correction and
        // nothing of its preparation.
        host.undo.beginNewTransaction();

        c.step (*controller, host, file());
        ASSERT_TRUE (settle());
        lirado::test::pumpMessagesFor (5);
        // Without this a request that started nothing could pass, as the lists would simply be
        // unchanged. It relies on the calls being cleared at the end of each case.
        ASSERT_FALSE (entries.getCalls().empty());

        if (c.lastBeat >= 0.0)
        {
            EXPECT_EQ (last (file().analysis.beats), c.lastBeat) << describeBeats();
            EXPECT_EQ (last (file().analysis.sections), c.lastSection) << describeSections();
        }
        else
        {
            EXPECT_EQ (describeBeats(), beatsBefore);
            EXPECT_EQ (describeSections(), sectionsBefore);
        }

        // Only the reset and the key change bring chords of their own; elsewhere this is the
        // set-up's chord at 0 s. The key change keeps its chord at 10 s in the 60 s song and loses
        // it in the 8 s one.
        EXPECT_EQ (last (file().analysis.chords), c.lastChord) << describeChords();

        // The bars of the corrected beats, as drawn: each downbeat before the end.
        if (c.lastBeat >= 0.0)
        {
            const auto& bars = file().grids.getGrid (Model::Grid::Resolution::bar, Model::Grid::TupletMode::straight, 0, 1);

            for (const auto& point : bars.getPoints())
            {
                if (point.getType() == Model::Grid::Point::Type::downbeat)
                {
                    EXPECT_LT (point.timestamp.inSeconds(), c.lengthInSeconds);
                }
            }
        }

        ASSERT_TRUE (host.undo.undo());
        lirado::test::pumpMessagesFor (5);
        entries.clearCalls();
    }
}

TEST_F (EditControllerTest, SameTimeSignatureStartsNothing)
{
    controller->changeTimeSignature (MTh::TimeSignature::fourFour);
    // Checked without waiting: an accepted request would make the controller busy at once.
    EXPECT_FALSE (controller->isBusy());
    EXPECT_TRUE (entries.getCalls().empty());
}

// The bar length that the fake analysis reports and the time signature that the reset should make
// of it, as text.
struct ResetCase
{
    int eighthNotes;
    const char* expected;
};

TEST_F (EditControllerTest, ResetSetsTheTimeSignatureOfTheFirstAnalysis)
{
    // An even count becomes quarter notes and an odd one stays in eighths: 6 gives 3/4 and not
    // 6/8, 12 gives 6/4, 7 gives 7/8. A count of 0 says nothing about the bar, so the signature
    // set before the reset stays.
    const ResetCase cases[] = { { 6, "3/4" }, { 7, "7/8" }, { 8, "4/4" }, { 9, "9/8" }, { 12, "6/4" }, { 0, "5/4" } };

    for (const auto& entry : cases)
    {
        SCOPED_TRACE (entry.eighthNotes);
        // No other count in the table leads to 5/4, so finding it after a reset means that the
        // signature was left alone.
        file().analysis.timeSignature = MTh::TimeSignature (5, MTh::NoteValue::quarter);
        entries.resetBeatsPerBar = entry.eighthNotes;
        const auto hiddenBefore = host.overlaysHidden;

        controller->resetKeyAndTime();
        ASSERT_TRUE (settle());
        lirado::test::pumpMessagesFor (10);

        const auto signature = file().analysis.timeSignature.get();
        const auto text = juce::String (signature.getNumerator()) + "/" + juce::String (signature.getDenominator());
        EXPECT_EQ (text, entry.expected);
        // The key comes from the "initialKey" stored in the set-up; the song had C major.
        EXPECT_EQ (file().analysis.key.get(), MTh::Key (MTh::PitchClass::D, MTh::KeyType::minor));
        EXPECT_EQ (describeChords(), "0:Dmin");
        // The fake result also holds sections A and B, but a reset leaves the song's sections as
        // they are.
        EXPECT_EQ (describeSections(), "0:Intro");
        // One overlay for each reset, and gone again once the result is applied.
        EXPECT_EQ (host.overlaysHidden, hiddenBefore + 1);
        EXPECT_EQ (host.progressTexts.back(), juce::translate ("msgResettingKeyAndTime"));
    }
}

TEST_F (EditControllerTest, FailureShowsItsTextAndChangesNothing)
{
    entries.fail = true;
    const auto before = describeDocument();

    controller->shiftDownbeat (1);
    ASSERT_TRUE (settle());
    ASSERT_EQ (host.boxes.size(), 1u);
    EXPECT_EQ (host.boxes[0].kind, "error");
    EXPECT_EQ (host.boxes[0].message, juce::translate ("errorCouldNotShiftDownbeat"));

    controller->resetKeyAndTime();
    ASSERT_TRUE (settle());
    lirado::test::pumpMessagesFor (10);
    // Still only one: the downbeat shift shows no overlay, and the reset takes its own down even
    // though it failed.
    EXPECT_EQ (host.overlaysHidden, 1);
    EXPECT_EQ (host.boxes.back().message, juce::translate ("errorCouldNotResetBeatDetection"));

    // The reset's key comes back with one Undo; the failed run itself added nothing.
    host.undo.undo();
    EXPECT_EQ (describeDocument(), before);
    EXPECT_FALSE (host.undo.canUndo());
}

TEST_F (EditControllerTest, KeyChangeWhileNotReadyRecalculatesNothing)
{
    // While a file is being opened its key is set by the loading, which must not be taken for a
    // change by the user.
    file().setLoadState (Model::File::State::opening);
    file().analysis.key = MTh::Key (MTh::PitchClass::G, MTh::KeyType::major);
    EXPECT_FALSE (controller->isBusy());
    EXPECT_TRUE (entries.getCalls().empty());

    file().setLoadState (Model::File::State::opened);
    host.undo.beginNewTransaction();
    // The same kind of change in an opened file does start a run. Only this one leaves chords,
    // both on the new tonic A.
    file().analysis.key = MTh::Key (MTh::PitchClass::A, MTh::KeyType::major);
    ASSERT_TRUE (settle());
    EXPECT_EQ (describeChords(), "0:Amaj 10:Amin");
}

//==============================================================================
TEST_F (EditControllerTest, HeldRunLetsRequestsReturnAndTwoShiftsGiveTwo)
{
    entries.hold = true;
    entries.release.reset();

    controller->shiftDownbeat (1);
    // Waits until the first run is inside the entry; otherwise the second shift could be joined
    // before anything had started and there would be a single call.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return entries.started == 1; }));
    controller->shiftDownbeat (1);
    EXPECT_TRUE (controller->isBusy());
    // The document still has the old index: nothing of a run reaches it before the result is
    // applied on the message thread.
    EXPECT_EQ (storedNode()[firstDownBeatIndex], juce::var (0));

    entries.release.signal();
    ASSERT_TRUE (settle());

    // The second call asks for 2 and not again for 1, because it starts from the unshifted node.
    // The result of the first call is dropped.
    EXPECT_EQ (entries.getCalls(), (std::vector<juce::String> { "shiftDownbeat 1", "shiftDownbeat 2" }));
    EXPECT_EQ ((int) storedNode()[firstDownBeatIndex], 2);
    // With the first downbeat at index 2, the third beat is the one numbered 0.
    EXPECT_EQ (file().analysis.beats[2]->indexInRelationToDownbeat.get(), 0);

    // One step for the applied shift.
    host.undo.undo();
    EXPECT_EQ ((int) storedNode()[firstDownBeatIndex], 0);
    EXPECT_FALSE (host.undo.canUndo());
}

TEST_F (EditControllerTest, ACorrectionRequestedWhileAnotherRunsIsAppliedAfterItAsItsOwnStep)
{
    using Step = std::function<void (EditController&, Host&, Model::File&)>;
    const Step timeSignature = [] (EditController& c, Host&, Model::File&) { c.changeTimeSignature (MTh::TimeSignature (3, MTh::NoteValue::quarter)); };
    const Step shift = [] (EditController& c, Host&, Model::File&) { c.shiftDownbeat (1); };
    const Step reset = [] (EditController& c, Host&, Model::File&) { c.resetKeyAndTime(); };
    const Step key = [] (EditController&, Host& h, Model::File& f) {
        h.beginUndoTransaction ("Key");
        f.analysis.key = MTh::Key (MTh::PitchClass::E, MTh::KeyType::minor);
    };

    // Pairs of different kinds, which cannot be joined into one run. The second has to start from
    // the first's result: after the change to 3/4, for instance, a shift wraps in a bar of 6
    // eighth notes instead of 8.
    const struct
    {
        const char* name;
        Step first, second;
        std::vector<juce::String> calls;
    } cases[] = {
        { "time signature, then shift", timeSignature, shift, { "changeTimeSignature 6", "shiftDownbeat 1" } },
        { "key, then shift", key, shift, { "recalculateChords E", "shiftDownbeat 1" } },
        { "shift, then reset", shift, reset, { "shiftDownbeat 1", "resetBeatDetection" } },
        { "shift, then time signature", shift, timeSignature, { "shiftDownbeat 1", "changeTimeSignature 6" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host.undo.clearUndoHistory();
        const auto before = describeDocument();

        // The truth: the two corrections one after the other, each waited for.
        c.first (*controller, host, file());
        ASSERT_TRUE (settle());
        c.second (*controller, host, file());
        ASSERT_TRUE (settle());
        const auto expected = describeDocument();
        ASSERT_NE (expected, before);
        // Two undos lead back to the start, so each correction made one step and the overlapping
        // round begins from the same document.
        ASSERT_TRUE (host.undo.undo());
        ASSERT_TRUE (host.undo.undo());
        ASSERT_EQ (describeDocument(), before);

        // The second requested while the first still runs.
        entries.clearCalls();
        entries.hold = true;
        entries.release.reset();
        // The counter keeps running across the cases, so the start of a run is recognised by the
        // difference.
        const auto startedBefore = entries.started.load();
        c.first (*controller, host, file());
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return entries.started == startedBefore + 1; }));
        // Requested while the first run is held in its entry; it must neither replace that run nor
        // start beside it.
        c.second (*controller, host, file());
        entries.release.signal();
        ASSERT_TRUE (settle());
        // Turned off only after both have finished. The second run passes without a new signal
        // because the event stays signalled.
        entries.hold = false;

        EXPECT_EQ (entries.getCalls(), c.calls);
        EXPECT_EQ (describeDocument(), expected);
        // Overlapping requests still make one step each, just as when each was waited for.
        EXPECT_EQ (host.undo.getUndoDescriptions().size(), 2);

        ASSERT_TRUE (host.undo.undo());
        ASSERT_TRUE (host.undo.undo());
        EXPECT_EQ (describeDocument(), before);
        EXPECT_FALSE (host.undo.canUndo());
        EXPECT_FALSE (controller->isBusy());
    }
}

TEST_F (EditControllerTest, AppliedListsAreToldOnceAsReplaced)
{
    // Notes replaced lists and single additions and removals under different names, so an
    // implementation that filled a list entry by entry would show here.
    struct Counter : Model::Beats::Listener, Model::Sections::Listener, Model::Chords::Listener
    {
        void beatsChanged() override {}
        void beatListReplaced() override { calls.add ("beats"); }
        void sectionListReplaced() override { calls.add ("sections"); }
        void chordListReplaced() override { calls.add ("chords"); }
        void sectionAdded (Model::Section&) override { calls.add ("section added"); }
        void sectionRemoved (Model::Section&) override { calls.add ("section removed"); }
        void chordAdded (Model::Chord&) override { calls.add ("chord added"); }
        void chordRemoved (Model::Chord&) override { calls.add ("chord removed"); }
        juce::StringArray calls;
    } counter;

    auto& analysis = file().analysis;
    analysis.beats.addListener (&counter);
    analysis.sections.addListener (&counter);
    analysis.chords.addListener (&counter);

    controller->resetKeyAndTime();
    ASSERT_TRUE (settle());
    // No "sections", as a reset does not touch them.
    EXPECT_EQ (counter.calls.joinIntoString (" "), "beats chords");

    counter.calls.clear();
    host.undo.undo();
    host.undo.redo();
    // Undo takes the changes back in reverse order, chords before beats; redo repeats them in the
    // order they were applied. Here too each list is told once.
    EXPECT_EQ (counter.calls.joinIntoString (" "), "chords beats beats chords");

    counter.calls.clear();
    controller->changeTimeSignature (MTh::TimeSignature (3, MTh::NoteValue::quarter));
    ASSERT_TRUE (settle());
    EXPECT_EQ (counter.calls.joinIntoString (" "), "beats sections");

    // The counter is a local object and the model outlives it, so it has to be taken out before
    // the test ends.
    analysis.beats.removeListener (&counter);
    analysis.sections.removeListener (&counter);
    analysis.chords.removeListener (&counter);
}

TEST_F (EditControllerTest, UndoWhileACorrectionRunsCancelsItAndKeepsTheStepBefore)
{
    controller->shiftDownbeat (1);
    ASSERT_TRUE (settle());
    const auto afterFirst = describeDocument();
    EXPECT_EQ ((int) storedNode()[firstDownBeatIndex], 1);

    entries.hold = true;
    entries.release.reset();
    controller->shiftDownbeat (1);
    // The shift applied above was the first run, so the held one is the second.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return entries.started == 2; }));
    // Goes through the controller and not straight to the undo manager: a correction still being
    // computed counts as the newest action, so undo cancels it and leaves the history alone.
    controller->undo();
    EXPECT_EQ (describeDocument(), afterFirst) << "the applied shift stays";

    entries.release.signal();
    ASSERT_TRUE (settle());
    // The run cannot be stopped inside the entry and still ends normally; its result has to be
    // thrown away when it arrives.
    EXPECT_EQ (describeDocument(), afterFirst) << "the cancelled shift's result is dropped";
    EXPECT_EQ ((int) storedNode()[firstDownBeatIndex], 1);
    EXPECT_EQ (host.undo.getUndoDescriptions().size(), 1);

    // The next undo reaches the applied shift.
    controller->undo();
    EXPECT_EQ ((int) storedNode()[firstDownBeatIndex], 0);
    EXPECT_FALSE (host.undo.canUndo());
}

TEST_F (EditControllerTest, UndoWhileACorrectionWaitsCancelsTheNewestOneAtATime)
{
    using Step = std::function<void (EditController&)>;
    // Three different kinds, so none is joined with another: one runs and two wait. The reset
    // comes last, so the first undo meets the only one that has a progress overlay.
    const Step corrections[] = {
        [] (EditController& c) { c.changeTimeSignature (MTh::TimeSignature (3, MTh::NoteValue::quarter)); },
        [] (EditController& c) { c.correctBeats (RT (1.0), Model::Tempo (100.0)); },
        [] (EditController& c) { c.resetKeyAndTime(); },
    };
    constexpr int numCorrections = 3;

    // An applied shift before them, then the three corrections one after the other, each waited for:
    // the document after each step is the truth.
    const auto before = describeDocument();
    // Entry k is the document with the shift and the first k corrections applied, which is what
    // should remain when the others are cancelled.
    std::vector<juce::String> afterStep;
    controller->shiftDownbeat (1);
    ASSERT_TRUE (settle());
    afterStep.push_back (describeDocument());
    for (const auto& correction : corrections)
    {
        correction (*controller);
        ASSERT_TRUE (settle());
        afterStep.push_back (describeDocument());
    }
    for (int i = 0; i < numCorrections; ++i)
        ASSERT_TRUE (host.undo.undo());
    ASSERT_EQ (describeDocument(), afterStep[0]);

    // Then the same three requested while the first is held, and undone 0 to 4 times before it ends.
    for (int undos = 0; undos <= numCorrections + 1; ++undos)
    {
        SCOPED_TRACE (juce::String (undos) + " undos");
        entries.hold = true;
        entries.release.reset();
        // Counts from before the requests; both counters go on across the cases.
        const auto startedBefore = entries.started.load();
        const auto hiddenBefore = host.overlaysHidden;

        for (const auto& correction : corrections)
            correction (*controller);
        ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return entries.started == startedBefore + 1; }));

        for (int i = 0; i < undos; ++i)
            controller->undo();

        // Without an undo the reset stays queued and keeps its overlay, so there is nothing to
        // wait for yet.
        if (undos >= 1)
        {
            EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return host.overlaysHidden == hiddenBefore + 1; }))
                << "the cancelled reset's progress overlay goes while the first correction still runs";
        }

        entries.release.signal();
        ASSERT_TRUE (settle());
        entries.hold = false;
        lirado::test::pumpMessagesFor (5);

        // Two undos cancel the reset and the beat correction, so one correction remains and the
        // document is afterStep[1]. A fourth undo finds all three cancelled and takes back the
        // applied shift, which gives `before`.
        const auto applied = std::max (0, numCorrections - undos);
        const auto expected = undos > numCorrections ? before : afterStep[static_cast<std::size_t> (applied)];
        EXPECT_EQ (describeDocument(), expected);
        EXPECT_EQ (host.undo.getUndoDescriptions().size(), undos > numCorrections ? 0 : 1 + applied);
        // The first correction was already running when it was cancelled, so there is at least one
        // start even with nothing applied; after two undos it is also exactly one.
        EXPECT_EQ (entries.started.load() - startedBefore, std::max (1, applied)) << "a cancelled waiting correction never runs";

        // Back to the applied shift for the next case.
        while (host.undo.getUndoDescriptions().size() > 1)
        {
            ASSERT_TRUE (host.undo.undo());
        }
        // In this case the shift itself was undone. Redo can bring it back because nothing was
        // applied after the undo.
        if (undos > numCorrections)
        {
            ASSERT_TRUE (host.undo.redo());
        }
        ASSERT_EQ (describeDocument(), afterStep[0]);
    }
}

// Unlike the corrections, a key change is already in the document while its chords are computed.
// Undo therefore has to take back the key as well as drop the run.
TEST_F (EditControllerTest, UndoWhileAKeyChangesChordsAreComputedUndoesTheKeyChange)
{
    const auto before = describeDocument();
    entries.hold = true;
    entries.release.reset();
    host.beginUndoTransaction ("Key");
    file().analysis.key = MTh::Key (MTh::PitchClass::E, MTh::KeyType::minor);
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return entries.started == 1; }));

    controller->undo();
    entries.release.signal();
    ASSERT_TRUE (settle());
    EXPECT_EQ (describeDocument(), before);
    EXPECT_FALSE (host.undo.canUndo());
    // Applying the late chords would have been a new change, and a new change clears what could be
    // redone.
    EXPECT_TRUE (host.undo.canRedo()) << "nothing was applied after the undo";
}

TEST_F (EditControllerTest, DeletingTheControllerWhileARunIsHeldIsClean)
{
    entries.hold = true;
    entries.release.reset();
    const auto before = describeDocument();

    controller->shiftDownbeat (1);
    // The second shift is there so that the controller also has a pending request when it is
    // deleted.
    controller->shiftDownbeat (1);
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return entries.started == 1; }));
    // The array owns the controller, so this deletes it while its run is still held in the entry
    // on the pool.
    host.controllers.removeObject (controller);
    controller = nullptr;

    entries.release.signal();
    // Exactly one run finishes, the held one. With the controller gone, the pending shift must not
    // start another.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([this] { return entries.finished == 1 && host.pool.getNumJobs() == 0; }, 20000));
    // Gives a result posted by that run the chance to arrive, with no controller left to apply it.
    lirado::test::pumpMessagesFor (20);
    EXPECT_EQ (describeDocument(), before);
    EXPECT_EQ (host.overlaysHidden, 0);
}

TEST_F (EditControllerTest, OneUndoUndoesEachOperationAndRedoRedoesIt)
{
    struct Operation
    {
        const char* name;
        std::function<void (EditController&, Model::File&)> run;
    };

    // Run one after the other on the same document, each starting from what the redo of the
    // previous one left. The shift of -1 therefore works in 3/4, where it wraps from index 0 to 5.
    const Operation operations[] = {
        { "time signature", [] (EditController& c, Model::File&) { c.changeTimeSignature (MTh::TimeSignature (3, MTh::NoteValue::quarter)); } },
        { "shift", [] (EditController& c, Model::File&) { c.shiftDownbeat (-1); } },
        { "correct", [] (EditController& c, Model::File&) { c.correctBeats (RT (1.0), Model::Tempo (90.0)); } },
        { "reset", [] (EditController& c, Model::File&) { c.resetKeyAndTime(); } },
        { "key", [this] (EditController&, Model::File& f) {
             host.beginUndoTransaction ("Key");
             f.analysis.key = MTh::Key (MTh::PitchClass::E, MTh::KeyType::minor);
         } },
    };

    for (const auto& operation : operations)
    {
        SCOPED_TRACE (operation.name);
        // Keeps each operation in a step of its own, apart from the one redone before it.
        host.undo.beginNewTransaction();
        const auto before = describeDocument();

        operation.run (*controller, file());
        ASSERT_TRUE (settle());
        lirado::test::pumpMessagesFor (5);
        const auto after = describeDocument();
        EXPECT_NE (after, before);

        ASSERT_TRUE (host.undo.undo());
        lirado::test::pumpMessagesFor (5);
        EXPECT_EQ (describeDocument(), before);
        // Undoing a key change sets the key again, and the controller must not take this for a new
        // change: the old chords come back with the same step and need no run.
        EXPECT_FALSE (controller->isBusy());

        ASSERT_TRUE (host.undo.redo());
        lirado::test::pumpMessagesFor (5);
        EXPECT_EQ (describeDocument(), after);
        EXPECT_FALSE (controller->isBusy()) << "undo or redo of a key change requests nothing";
    }
}

//==============================================================================
TEST_F (EditControllerTest, SelectedRangeSetsPlayRangeMetronomeAndSelection)
{
    file().viewState.zoomBounds = juce::Range<RT> (RT (4.0), RT (12.0));
    const juce::Range<RT> drawn (RT (6.0), RT (8.0));

    // The view is wider than the drawn range, 4 to 12 s against 6 to 8 s, so the play range tells
    // which of the two is in force.
    controller->setSelectedRange (drawn);
    EXPECT_EQ (file().engineState.loopBounds.get(), drawn);
    EXPECT_EQ (host.engine.metronomeCalls.back(), "range 6 8");
    ASSERT_TRUE (file().viewState.selectedLoopBounds.get().hasValue());
    EXPECT_EQ (file().viewState.selectedLoopBounds.get().getValue(), drawn);

    // An empty range, such as a click without a drag, ends the selection: the play range returns
    // to the view and the metronome to the beat grid.
    controller->setSelectedRange (juce::Range<RT> (RT (7.0), RT (7.0)));
    EXPECT_EQ (file().engineState.loopBounds.get(), juce::Range<RT> (RT (4.0), RT (12.0)));
    EXPECT_EQ (host.engine.metronomeCalls.back(), "beat grid");
    // The selection is still set after that, but to an empty range; it does not go back to having
    // no value.
    ASSERT_TRUE (file().viewState.selectedLoopBounds.get().hasValue());
    EXPECT_TRUE (file().viewState.selectedLoopBounds.get().getValue().isEmpty());
}

TEST_F (EditControllerTest, CorrectionModeStopsNoteEditingAndLoopsAndEndsWithContentOrQuit)
{
    auto& edit = file().editState;

    // Both directions are tried: entering and leaving the correction mode each end note editing
    // and switch looping on.
    for (const bool on : { true, false })
    {
        edit.isInNoteEditMode = true;
        file().engineState.isLooping = false;
        edit.isInCorrectionMode = on;
        EXPECT_FALSE (edit.isInNoteEditMode.get());
        EXPECT_TRUE (file().engineState.isLooping.get());
    }

    edit.isInCorrectionMode = true;
    // Switches to whichever content is not shown now, as setting the same value again would be no
    // change and would not end the mode.
    const auto content = file().viewState.mainWindowContent.get();
    file().viewState.mainWindowContent = content == Model::ViewState::MainWindowContent::libraryView ? Model::ViewState::MainWindowContent::mainView
                                                                                                      : Model::ViewState::MainWindowContent::libraryView;
    EXPECT_FALSE (edit.isInCorrectionMode.get());

    edit.isInCorrectionMode = true;
    // Exactly one of the host's controllers listens for the application quitting; the next line
    // tells it directly.
    ASSERT_EQ (host.appListeners.size(), 1);
    host.appListeners[0]->applicationQuitRequested();
    EXPECT_FALSE (edit.isInCorrectionMode.get());
}

//==============================================================================
struct ScopeCase
{
    double chordTime;
    int scope;
    const char* changed;
};

TEST_F (EditControllerTest, ChangeChordWritesTheChordsOfItsScope)
{
    // C chords lie at 0, 10, 20 s and so on, with G chords between them; only chords equal to the
    // chosen one change. Scope 0 is that chord alone, 1 the view from 10 to 30 s, 2 its section, 3
    // the sections with the same label and 4 the song. Chords right at the end of a range count
    // too: section B runs from 20 to 40 s and takes in the one at 40. An unknown scope, such as 7,
    // acts like 0.
    const ScopeCase cases[] = {
        { 20.0, 0, "20" },
        { 20.0, 1, "10 20 30" },
        { 20.0, 2, "20 30 40" },
        { 20.0, 3, "20 30 40" },
        { 0.0, 2, "0 10 20" },
        { 0.0, 3, "0 10 20 40 50" },
        { 20.0, 4, "0 10 20 30 40 50" },
        { 20.0, 7, "20" },
    };

    for (const auto& entry : cases)
    {
        SCOPED_TRACE (juce::String (entry.chordTime) + " scope " + juce::String (entry.scope));
        auto& analysis = file().analysis;

        // Starts each case without the lists of the previous one; removing the first entry until
        // none is left avoids walking a list that shrinks.
        while (! analysis.sections.isEmpty())
            analysis.sections.remove (analysis.sections[0]);
        while (! analysis.chords.isEmpty())
            analysis.chords.remove (analysis.chords[0]);

        analysis.sections.addSection (RT (0.0), 0, "A");
        analysis.sections.addSection (RT (20.0), 1, "B");
        analysis.sections.addSection (RT (40.0), 0, "A");

        for (int i = 0; i < 12; ++i)
            analysis.chords.addChord (RT (i * 5.0), MTh::Chord (i % 2 == 0 ? MTh::PitchClass::C : MTh::PitchClass::G, MTh::ChordType::major));

        // Gives scope 1 its range. It reaches over the border between sections A and B at 20 s, so
        // the view and the section give different results.
        file().viewState.zoomBounds = juce::Range<RT> (RT (10.0), RT (30.0));
        // A history of its own, so the undo below shows that the changes went to the manager
        // passed in and form one step.
        juce::UndoManager own;
        // One chord every 5 s, so the time gives the index: 20 s is chord 4.
        auto* chord = analysis.chords[(int) (entry.chordTime / 5.0)];
        controller->changeChord (*chord, MTh::Chord (MTh::PitchClass::D, MTh::ChordType::major), entry.scope, &own);

        juce::StringArray changed;
        for (auto* each : analysis.chords)
            if (each->chord.get().getRoot() == MTh::PitchClass::D)
                changed.add (juce::String (each->timestamp.get().inSeconds()));

        // No chord was on D before, so those found with this root are the ones that changeChord
        // wrote.
        EXPECT_EQ (changed.joinIntoString (" "), entry.changed);

        own.undo();
        for (auto* each : analysis.chords)
            EXPECT_NE (each->chord.get().getRoot(), MTh::PitchClass::D);
    }
}

//==============================================================================
/** The real entries on the stored analysis of the rendered 4/4 song. */
TEST (BeatReAnalyzerRealEntries, ShiftForwardThenBackRestoresBeatsAndStoredNode)
{
    Host host;
    controllers_test::openBeatSong (host.model, host.undo);

    // The path is fixed when the tests are built. The file holds a gzipped ValueTree; the `false`
    // below leaves the file stream with this scope.
    juce::FileInputStream in (juce::File (LIRADO_ANALYSED_SONG_STATE));
    juce::GZIPDecompressorInputStream unzipped (&in, false, juce::GZIPDecompressorInputStream::gzipFormat);
    const auto stored = juce::ValueTree::readFromStream (unzipped);
    // A missing or unreadable file gives an invalid tree and stops the test here instead of
    // failing later in the analysis.
    ASSERT_TRUE (stored.hasType (Lirado::BeatsSectionsAndChordsIdentifiers::BeatsPartsAndChordsProcessor));

    auto& file = host.model.getFile();
    file.analysis.getIntermediateResultsTree().appendChild (stored.createCopy(), nullptr);
    const auto node = [&file] {
        return file.analysis.getIntermediateResultsTree().getChildWithName (Lirado::BeatsSectionsAndChordsIdentifiers::BeatsPartsAndChordsProcessor);
    };

    // Without the second argument the controller uses its own entries, so this test runs the real
    // analysis code.
    auto* controller = new EditController (host);
    host.controllers.add (controller);
    // Allows 60 s, more than the other tests, since the real computation takes place here.
    const auto settle = [controller] { return lirado::test::pumpMessagesUntil ([controller] { return ! controller->isBusy(); }, 60000); };
    const auto beatsText = [&file] {
        juce::String text;
        for (auto* beat : file.analysis.beats)
            text << beat->timestamp.get().inSeconds() << ":" << beat->indexInRelationToDownbeat.get() << " ";
        return text;
    };

    // The grid of the stored state as it stands, then one beat later, then back.
    controller->shiftDownbeat (0);
    ASSERT_TRUE (settle());
    ASSERT_TRUE (host.boxes.empty());
    // The reference is taken after a shift by 0, so that both sides of the comparison come out of
    // the same computation. The beats set by openBeatSong would not serve, as they do not come
    // from this stored analysis.
    const auto beatsBefore = beatsText();
    const auto nodeBefore = node().createCopy();
    // Guards against a result with few or no beats, for which the comparisons below would mean
    // little.
    ASSERT_GT (file.analysis.beats.size(), 100);

    controller->shiftDownbeat (1);
    ASSERT_TRUE (settle());
    EXPECT_NE (beatsText(), beatsBefore);
    // One beat of the song's 4/4 is two eighth notes of the beat list.
    EXPECT_EQ ((int) node()[firstDownBeatIndex], ((int) nodeBefore[firstDownBeatIndex] + 2) % 8);

    controller->shiftDownbeat (-1);
    ASSERT_TRUE (settle());
    EXPECT_TRUE (host.boxes.empty());
    EXPECT_EQ (beatsText(), beatsBefore);
    // Compares properties and children throughout, so the shift back must leave no trace in the
    // stored analysis, not only in the visible beats.
    EXPECT_TRUE (node().isEquivalentTo (nodeBefore));
}
} // namespace
