/*
 * Exercises the document model end to end: a File wrapped around a juce::ValueTree and an undo
 * manager is filled, saved as gzip-compressed tree bytes, read back into a ReadResult and restored
 * into a File. Reading and restoring are separate steps with their own result codes, and the tests
 * check both the codes and whether the live document was touched. Other tests cover what follows
 * from document changes: listener calls, spelling and transposition, beat grids that update
 * through the message loop, and snapshots saved while editing goes on. Most tests share one
 * fixture, whose small helpers turn documents into bytes and back.
 */
#include "DocumentTestSupport.h"
#include "MessagePump.h"

#include "model/AnalysisIdentifiers.h"
#include "model/DocumentIdentifiers.h"
#include "model/Model.h"
#include "model/SettingsIdentifiers.h"
#include "model/StateIdentifiers.h"

#include <gtest/gtest.h>

namespace
{
using velmora::Lirado::Model::File;
using velmora::Lirado::Model::Grid;
using velmora::MusicTheory::Chord;
using velmora::MusicTheory::ChordType;
using velmora::MusicTheory::Key;
using velmora::MusicTheory::KeyType;
using velmora::MusicTheory::PitchClass;
using velmora::MusicTheory::SemanticVersion;
namespace DocIDs = velmora::Lirado::Model::DocumentIDs;
namespace StateIDs = velmora::Lirado::Model::StateIDs;
using document_test::CapturingLogger;

// GoogleTest builds a fresh fixture for each test, so no document, history or listener carries
// over from one test to the next.
struct DocumentTest : ::testing::Test
{
    juce::UndoManager undo;
    juce::ValueTree fileNode { DocIDs::FILE };
    // Has to stay below undo and fileNode: members are built in declaration order and destroyed in
    // reverse, and File is handed both of them.
    File file { fileNode, &undo };

    // Uses EXPECT rather than ASSERT because a helper that returns a value cannot use ASSERT.
    // After a failed write the test goes on with whatever bytes were produced.
    juce::MemoryBlock save (const File& source)
    {
        juce::MemoryOutputStream out;
        EXPECT_TRUE (source.writeToStream (out));
        return out.getMemoryBlock();
    }

    // Reads the saved tree without going through File::readFromStream, so a test sees exactly what
    // was stored, including the version stamp that readFromStream takes off its result.
    static juce::ValueTree decompress (const juce::MemoryBlock& block)
    {
        // The false means the stream refers to the block's memory instead of copying it, so the
        // block must outlive the stream. The returned tree holds its own data.
        juce::MemoryInputStream in (block, false);
        juce::GZIPDecompressorInputStream gzip (in);
        return juce::ValueTree::readFromStream (gzip);
    }

    static File::ReadResult read (const juce::MemoryBlock& block)
    {
        juce::MemoryInputStream in (block, false);
        return File::readFromStream (in);
    }

    // Later tests count on these amounts: two bookmarks and sixteen beats, half a second apart
    // from 0.0 to 7.5 s, with the second argument running 0 to 7 twice.
    void fillDocument()
    {
        file.metadata.trackName = "Song";
        file.metadata.artist = "Band";
        file.analysis.key = Key (PitchClass::G, KeyType::major);
        file.length = juce::RelativeTime (120.0);
        file.numChannels = 2;
        file.libraryId = "library-42";
        file.bookmarks.addBookmark (juce::RelativeTime (1.0), juce::RelativeTime (2.0), "Intro");
        file.bookmarks.addBookmark (juce::RelativeTime (30.0), juce::RelativeTime (4.0), "Solo");

        for (int i = 0; i < 16; ++i)
            file.analysis.beats.addBeat (juce::RelativeTime (0.5 * i), i % 8);

        // The loop (5 to 9 s) must differ from the zoom range (0 to 60 s), because a selection
        // equal to the zoom range is dropped when the document is read.
        file.viewState.zoomBounds = { juce::RelativeTime (0.0), juce::RelativeTime (60.0) };
        file.viewState.selectedLoopBounds = juce::Range<juce::RelativeTime> (juce::RelativeTime (5.0), juce::RelativeTime (9.0));
    }
};

TEST_F (DocumentTest, LoadStateChangesCallEveryListenerTwiceInOrder)
{
    struct Recorder : File::Listener
    {
        Recorder (std::string n, std::vector<std::string>& l) : name (std::move (n)), log (l) {}
        void fileClosing() override { log.push_back (name + ":closing"); }
        void fileClosed() override { log.push_back (name + ":closed"); }
        void fileOpening() override { log.push_back (name + ":opening"); }
        void fileOpened() override { log.push_back (name + ":opened"); }
        void loadStateChanged (File::State s) override { log.push_back (name + ":state" + std::to_string (static_cast<int> (s))); }
        std::string name;
        std::vector<std::string>& log;
    };

    // Declared before the recorders because they keep a reference to it. One shared log is what
    // makes the order between the two listeners visible.
    std::vector<std::string> log;
    Recorder first ("a", log), second ("b", log);
    file.addListener (&first);
    file.addListener (&second);

    // A new File already starts in the closing state, so setting it again is no change and must
    // notify nobody.
    file.setLoadState (File::State::closing);
    EXPECT_TRUE (log.empty());

    // There are two full rounds: first loadStateChanged goes to both listeners, then the call
    // specific to the state. Within a round the listener added last is called first, so b comes
    // before a. The 3 is the numeric value of State::opened.
    file.setLoadState (File::State::opened);
    EXPECT_EQ (log, (std::vector<std::string> { "b:state3", "a:state3", "b:opened", "a:opened" }));
    EXPECT_TRUE (file.isReady());

    // The recorders are locals and die before the fixture's file does, so they must be taken off
    // its listener list first.
    file.removeListener (&first);
    file.removeListener (&second);
}

TEST_F (DocumentTest, SpellingTableAndTransposition)
{
    // No key: nothing can be spelled.
    EXPECT_TRUE (file.getSpellingTable().empty());
    // Without a key the answer is the none value, not the pitch class that was passed in, so
    // callers must expect it. transposeChord marks its result the same way, through the root.
    EXPECT_EQ (file.spellInKey (PitchClass::C), PitchClass::none);
    EXPECT_EQ (file.transposeChord (Chord (PitchClass::E, ChordType::minor)).getRoot(), PitchClass::none);

    // Two semitones above G is A, so everything below is spelled for A major although the stored
    // key stays G major.
    file.analysis.key = Key (PitchClass::G, KeyType::major);
    file.engineState.transpose = 2;

    // A major: the tonics from 5 fifths below (Bb) to 6 above (D#).
    const std::vector<PitchClass> expected { PitchClass::BFlat, PitchClass::F, PitchClass::C, PitchClass::G,
                                             PitchClass::D, PitchClass::A, PitchClass::E, PitchClass::B,
                                             PitchClass::FSharp, PitchClass::CSharp, PitchClass::GSharp, PitchClass::DSharp };
    // The order counts as well as the content: the table runs upwards in fifths. Five tonics below
    // A, A itself and six above make the twelve entries.
    EXPECT_EQ (file.getSpellingTable(), expected);
    EXPECT_EQ (file.getTransposedKey().getTonic(), PitchClass::A);

    // Two semitones up from E gives F#, which is in the table under that name, so no Gb appears.
    // The chord type passes through unchanged.
    const auto transposed = file.transposeChord (Chord (PitchClass::E, ChordType::minor));
    EXPECT_EQ (transposed.getRoot(), PitchClass::FSharp);
    EXPECT_EQ (transposed.getType(), ChordType::minor);

    // Spelled as in the keys around A major: Ab/G# reads G#, Bb/A# reads Bb.
    EXPECT_EQ (file.spellInKey (PitchClass::AFlat), PitchClass::GSharp);
    // A# itself is not in the table. The entry with the same sound, Bb, is returned instead, so
    // the spelling of the input does not decide the spelling of the result.
    EXPECT_EQ (file.spellInKey (PitchClass::ASharp), PitchClass::BFlat);
    EXPECT_EQ (file.transposePitchClass (PitchClass::C), PitchClass::D);
}

TEST_F (DocumentTest, MetadataArtistAndAlbumValue)
{
    // Fetched before either property is set, so the checks prove that the value follows later
    // changes and is not a copy made at this moment.
    auto value = file.metadata.getArtistAndAlbumValue();
    file.metadata.artist = "Band";
    EXPECT_EQ (value.toString(), "Band");
    file.metadata.album = "Record";
    EXPECT_EQ (value.toString(), "Band - Record");
    // The text is derived from artist and album, so writing to the value must not replace it.
    value = "ignored";
    EXPECT_EQ (value.toString(), "Band - Record");
}

TEST_F (DocumentTest, SavedDocumentIsStampedAndTheLiveNodeIsNot)
{
    fillDocument();
    const auto stored = decompress (save (file));

    ASSERT_TRUE (stored.hasType (DocIDs::FILE));
    EXPECT_EQ (stored[DocIDs::app].toString(), "Lirado");
    EXPECT_EQ (stored[DocIDs::appVersion].toString(), "1.2.2");
    // Compared as parsed versions, not as text, so 1.0 and 1.0.0 count as the same format version.
    EXPECT_EQ (SemanticVersion::fromString (stored[DocIDs::fileVersion].toString().toStdString()), SemanticVersion::fromString ("1.0"));
    // The stamp belongs to the saved copy. If it were written into the live node, saving would
    // itself change the document.
    EXPECT_FALSE (fileNode.hasProperty (DocIDs::app));
    EXPECT_FALSE (fileNode.hasProperty (DocIDs::fileVersion));
    EXPECT_FALSE (stored.getChildWithName (DocIDs::fileTransientValues).isValid());
    // Searches the whole XML text, so the id would also be found if it had ended up outside the
    // transient node checked above.
    EXPECT_FALSE (stored.toXmlString().contains ("library-42")) << "libraryId is never saved";

    // The order of the children is part of the check. The count is asserted first, which keeps the
    // index into this list within range in the loop below.
    const std::vector<juce::Identifier> children { DocIDs::METADATA, velmora::Lirado::Model::AnalysisIDs::ANALYSIS,
                                                   StateIDs::ENGINESTATE, StateIDs::VIEWSTATE, StateIDs::EDITSTATE, StateIDs::BOOKMARKS };
    ASSERT_EQ (stored.getNumChildren(), static_cast<int> (children.size()));
    for (int i = 0; i < stored.getNumChildren(); ++i)
        EXPECT_EQ (stored.getChild (i).getType(), children[static_cast<size_t> (i)]);
}

TEST_F (DocumentTest, ATakenDocumentWritesTheStoredStatesAsTheyWereWhenTaken)
{
    // Generic, so that it accepts anything with a writeToStream method. The bytes it collects from
    // a taken document are plain tree bytes, not compressed ones, which is why they can be
    // compared with treeBytes.
    const auto bytesOf = [] (const auto& writable)
    {
        juce::MemoryOutputStream out;
        writable.writeToStream (out);
        return out.getMemoryBlock();
    };

    // Without stored states, and with two, one of them large and nested.
    fillDocument();
    EXPECT_EQ (bytesOf (file.takeStampedDocument()), document_test::treeBytes (file.writeVersionStamp()));

    juce::ValueTree results ("results");
    results.setProperty ("version", 3, nullptr);
    juce::ValueTree beatsState ("BeatsState");
    // 1 << 20 is 1,048,576 bytes, enough to make this state large. The size is checked again at
    // the end, after compression and reading back.
    juce::MemoryBlock frames (1 << 20);
    frames.fillWith (7);
    beatsState.setProperty ("frames", frames, nullptr);
    // setProperty returns the tree it was called on, which allows a child to be built and appended
    // in one expression.
    beatsState.appendChild (juce::ValueTree ("Units").setProperty ("count", 12, nullptr), nullptr);
    results.appendChild (beatsState, nullptr);
    results.appendChild (juce::ValueTree ("KeyState").setProperty ("initialKey", "G", nullptr), nullptr);
    file.analysis.setIntermediateResults (results);

    // The taken document and the reference tree are both made before any further edit, so that
    // each can later be compared with the state at this point.
    const auto taken = file.takeStampedDocument();
    const auto whole = file.writeVersionStamp();
    // Kept as bytes now, because writing the taken document again after the edits must give
    // exactly the same result.
    const auto bytesWhenTaken = bytesOf (taken);
    EXPECT_EQ (bytesWhenTaken, document_test::treeBytes (whole)) << "the same bytes as the whole tree's";
    EXPECT_TRUE (taken.toTree().isEquivalentTo (whole));

    // The live document goes on: a stored state replaced whole, as corrections do, and an edit.
    auto live = file.analysis.getIntermediateResultsTree();
    // The replacement has the same type name but holds the number 1 in frames. If the taken
    // document looked states up in the live tree when writing, that 1 would show up in the
    // comparisons below.
    live.removeChild (live.getChildWithName ("BeatsState"), &undo);
    live.appendChild (juce::ValueTree ("BeatsState").setProperty ("frames", 1, nullptr), &undo);
    file.metadata.trackName = "Renamed";

    EXPECT_EQ (bytesOf (taken), bytesWhenTaken);
    EXPECT_TRUE (taken.toTree().isEquivalentTo (whole));

    juce::MemoryOutputStream written;
    ASSERT_TRUE (velmora::Lirado::Model::writeStampedProjectDocument (taken, written));
    const auto stored = decompress (written.getMemoryBlock());
    EXPECT_TRUE (stored.isEquivalentTo (whole));
    // Follows the path down to the large block in the file that was written. Its full size shows
    // the old state was saved, since the live document now has a plain number there.
    EXPECT_EQ (stored.getChildWithName (velmora::Lirado::Model::AnalysisIDs::ANALYSIS)
                   .getChildWithName (velmora::Lirado::Model::AnalysisIDs::INTERMEDIATE_RESULTS)
                   .getChildWithName ("BeatsState")["frames"]
                   .getBinaryData()
                   ->getSize(),
               frames.getSize());
}

TEST_F (DocumentTest, RoundTripRestoresTheDocumentOutsideTheUndoHistory)
{
    fillDocument();
    const auto block = save (file);

    // A second node and undo manager, so that what is checked below can only have come through the
    // saved bytes.
    juce::UndoManager otherUndo;
    juce::ValueTree otherNode { DocIDs::FILE };
    File other (otherNode, &otherUndo);
    // The saved document has no album. This leftover shows whether restore replaces the old
    // content or merely merges into it.
    other.metadata.album = "left over";

    auto result = read (block);
    ASSERT_EQ (result.status, 0);
    EXPECT_FALSE (result.fileIsNewer);
    EXPECT_EQ (result.appVersion, SemanticVersion::fromString ("1.2.2"));
    // The stamp describes the saved file, so it is handed over in the fields of the result and
    // kept out of the tree that goes into the live document.
    EXPECT_FALSE (result.tree.hasProperty (DocIDs::app));
    EXPECT_EQ (other.restore (result), 0);

    EXPECT_FALSE (otherUndo.canUndo()) << "loading a project must not be undoable";
    EXPECT_EQ (other.metadata.trackName.get(), "Song");
    EXPECT_EQ (other.metadata.album.get(), "") << "properties the document lacks are removed";
    EXPECT_EQ (other.analysis.key.get().getTonic(), PitchClass::G);
    EXPECT_EQ (other.length.get(), juce::RelativeTime (120.0));
    EXPECT_EQ (other.numChannels.get(), 2);
    EXPECT_EQ (other.bookmarks.size(), 2);
    EXPECT_EQ (other.analysis.beats.size(), 16);
    EXPECT_EQ (other.libraryId.get(), "");
    EXPECT_EQ (other.getSpellingTable().size(), 12u) << "the spelling table follows the restored key";
    // One grid point per beat at this resolution, so sixteen beats give sixteen points. No
    // messages are pumped after restore, so the grid must be right on the first request.
    EXPECT_EQ (other.grids.getGrid (Grid::Resolution::eighth, Grid::TupletMode::straight, 0, 0).getPoints().size(), 16u);
    // An ASSERT, because the next line takes the value out of the optional and needs one to be
    // there.
    ASSERT_TRUE (other.viewState.selectedLoopBounds.get().hasValue());
    EXPECT_EQ (other.viewState.selectedLoopBounds.get().getValue().getEnd(), juce::RelativeTime (9.0));
}

TEST_F (DocumentTest, LoopSelectionCleanUp)
{
    using Loop = juce::Range<juce::RelativeTime>;
    struct Case
    {
        const char* name;
        velmora::Optional<Loop> selection;
        bool readBackAsSelection;
    };

    // A selection is dropped on reading if it equals the zoom range or is empty at zero. An empty
    // one elsewhere, such as 3 to 3 s, is kept.
    const std::vector<Case> cases {
        { "no selection", {}, false },
        { "equal to zoom", Loop (juce::RelativeTime (0.0), juce::RelativeTime (60.0)), false },
        { "empty at start", Loop (juce::RelativeTime (0.0), juce::RelativeTime (0.0)), false },
        { "empty later", Loop (juce::RelativeTime (3.0), juce::RelativeTime (3.0)), true },
        { "real loop", Loop (juce::RelativeTime (2.0), juce::RelativeTime (4.0)), true },
    };

    file.viewState.zoomBounds = { juce::RelativeTime (0.0), juce::RelativeTime (60.0) };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto view = fileNode.getChildWithName (StateIDs::VIEWSTATE);
        // Written straight into the node in its stored form and without an undo step, so the save
        // starts from exactly the value of this case.
        view.setProperty (StateIDs::selectedLoopBounds, velmora::StoredForm<velmora::Optional<Loop>>::toVar (c.selection), nullptr);

        const auto block = save (file);
        // Saved always as an array.
        EXPECT_TRUE (decompress (block).getChildWithName (StateIDs::VIEWSTATE)[StateIDs::selectedLoopBounds].isArray());

        const auto result = read (block);
        ASSERT_EQ (result.status, 0);
        const auto readBack = result.tree.getChildWithName (StateIDs::VIEWSTATE)[StateIDs::selectedLoopBounds];
        // No selection reads back as something other than an array. For the 0 to 60 s case the
        // saved file still holds an array and the tree after reading does not, so the clean-up
        // takes place on reading.
        EXPECT_EQ (readBack.isArray(), c.readBackAsSelection);
    }
}

TEST_F (DocumentTest, StatusCodesForOtherApplicationsVersionsAndDamage)
{
    // Builds a compressed document with a chosen stamp. A void argument leaves that property out
    // altogether, which is a different case from storing an empty value.
    auto stamped = [] (const juce::var& app, const juce::var& appVersion, const juce::var& fileVersion)
    {
        juce::ValueTree tree (DocIDs::FILE);
        if (! app.isVoid()) tree.setProperty (DocIDs::app, app, nullptr);
        if (! appVersion.isVoid()) tree.setProperty (DocIDs::appVersion, appVersion, nullptr);
        if (! fileVersion.isVoid()) tree.setProperty (DocIDs::fileVersion, fileVersion, nullptr);
        tree.appendChild (juce::ValueTree (DocIDs::METADATA).setProperty (DocIDs::trackName, "Stored", nullptr), nullptr);
        return document_test::compressTree (tree);
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        int status;
        bool newer;
        int restoreResult;
    };

    // Carries a proper application name and version, so the node type is the only reason left for
    // refusing it.
    juce::ValueTree otherType ("SETTINGS");
    otherType.setProperty (DocIDs::app, "Lirado", nullptr).setProperty (DocIDs::appVersion, "1.2.2", nullptr);
    const auto valid = stamped ("Lirado", "1.2.2", "1.0");

    // Reading gives 0 for a usable document, 1 for one that is not recognised or is damaged, and 2
    // for a newer major format. restore passes on 0 and 1 but turns 2 into 3. A newer minor
    // format, such as 1.5, still loads and is only flagged.
    const std::vector<Case> cases {
        { "current", valid, 0, false, 0 },
        { "no format version reads as 1.0.0", stamped ("Lirado", "1.1.0", juce::var()), 0, false, 0 },
        { "newer minor format", stamped ("Lirado", "1.3.0", "1.5"), 0, true, 0 },
        { "newer major format", stamped ("Lirado", "2.0.0", "2.0"), 2, true, 3 },
        { "other application", stamped ("Other", "1.2.2", "1.0"), 1, false, 1 },
        { "no application version", stamped ("Lirado", juce::var(), "1.0"), 1, false, 1 },
        { "other node type", document_test::compressTree (otherType), 1, false, 1 },
        { "truncated", juce::MemoryBlock (valid.getData(), valid.getSize() / 2), 1, false, 1 },
        { "not compressed", document_test::treeBytes (juce::ValueTree (DocIDs::FILE)), 1, false, 1 },
        { "empty", {}, 1, false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Set again for each case, since a successful restore has replaced it with Stored. Finding
        // Live afterwards proves that a refused restore left the document alone.
        file.metadata.trackName = "Live";
        undo.clearUndoHistory();

        auto result = read (c.block);
        EXPECT_EQ (result.status, c.status);
        // Only status 0 comes with a tree. For any other status the caller has just the code and
        // the version fields.
        EXPECT_EQ (result.tree.isValid(), c.status == 0);

        // With status 1 the file was not recognised, so nothing is expected of its version fields.
        if (c.status != 1)
        {
            EXPECT_EQ (result.fileIsNewer || result.fileVersion.getMajor() == 2, c.newer);
        }

        // restore is called for refused results too: it must check the status itself and return
        // its code without changing anything.
        EXPECT_EQ (file.restore (result), c.restoreResult);
        EXPECT_EQ (file.metadata.trackName.get(), c.restoreResult == 0 ? "Stored" : "Live");
    }

    const auto noVersion = read (stamped ("Lirado", "1.1.0", juce::var()));
    EXPECT_EQ (noVersion.fileVersion, SemanticVersion::fromString ("1.0.0"));
}

TEST_F (DocumentTest, FormatVersionBelowOneIsRefusedWithALogLine)
{
    // Filled in by hand with status 0 and a valid tree, so that only the version check inside
    // restore can refuse it.
    File::ReadResult result;
    result.status = 0;
    result.fileVersion = SemanticVersion::fromString ("0.9");
    result.tree = juce::ValueTree (DocIDs::FILE);

    // Must exist before restore is called in order to catch its output. Comparing the whole list
    // also proves that exactly one line was logged. The missing third part of 0.9 is printed as 0.
    CapturingLogger logger;
    EXPECT_EQ (file.restore (result), 1);
    EXPECT_EQ (logger.lines, (std::vector<std::string> { "Invalid project file format version: 0.9.0" }));
}

TEST_F (DocumentTest, ClearRemovesEveryBookmarkAndEndsClosed)
{
    fillDocument();

    struct Removals : velmora::Lirado::Model::Bookmarks::Listener
    {
        void bookmarkRemoved (const velmora::Lirado::Model::Bookmark*) override { ++count; }
        int count = 0;
    } removals;

    // The third bookmark beside the two from fillDocument, hence the expected count of 3. The
    // listener is added afterwards and has to hear of each removal one by one.
    file.bookmarks.addBookmark (juce::RelativeTime (50.0), juce::RelativeTime (1.0), "Outro");
    file.bookmarks.addListener (&removals);
    file.clear();

    EXPECT_EQ (removals.count, 3);
    EXPECT_EQ (file.getLoadState(), File::State::closed);
    EXPECT_EQ (file.libraryId.get(), "");
    // Checks the property itself, because an empty string from get() could also be a default
    // standing in for a missing value. The length check below does the same for the file node.
    EXPECT_FALSE (file.transientValues.hasProperty (DocIDs::libraryId));
    EXPECT_EQ (file.metadata.trackName.get(), "");
    EXPECT_EQ (file.analysis.beats.size(), 0);
    EXPECT_FALSE (fileNode.hasProperty (DocIDs::length));
    file.bookmarks.removeListener (&removals);
}

TEST_F (DocumentTest, GridsFollowUndoAndRedoOfBeatEditsWithoutDeletedBeats)
{
    for (int i = 0; i < 8; ++i)
    {
        // Each beat gets its own transaction, so a single undo takes away just the last beat and
        // not all eight.
        undo.beginNewTransaction();
        file.analysis.beats.addBeat (juce::RelativeTime (0.5 * i), i);
    }

    file.updateGrids();
    // Fetches the grid anew on each call instead of holding on to a reference while grids are
    // being recomputed.
    auto eighthGrid = [this]() -> const Grid& { return file.grids.getGrid (Grid::Resolution::eighth, Grid::TupletMode::straight, 0, 0); };
    ASSERT_EQ (eighthGrid().getPoints().size(), 8u);

    // A matching point count is not enough: after an undo, points could still refer to a beat that
    // has left the list. Both a null beat and one the list does not know count as stale.
    auto pointsReferToLiveBeats = [this, &eighthGrid]
    {
        for (const auto& point : eighthGrid().getPoints())
        {
            auto* beat = point.beat.get();

            if (beat == nullptr || file.analysis.beats.indexOf (beat) < 0)
                return false;
        }
        return true;
    };

    ASSERT_TRUE (undo.undo());
    // Grids are not updated within undo itself but through the message loop, so the test pumps
    // messages until the count has gone from 8 to 7.
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return eighthGrid().getPoints().size() == 7u; }));
    EXPECT_TRUE (pointsReferToLiveBeats());

    ASSERT_TRUE (undo.redo());
    ASSERT_TRUE (lirado::test::pumpMessagesUntil ([&] { return eighthGrid().getPoints().size() == 8u; }));
    EXPECT_TRUE (pointsReferToLiveBeats());

    // A grid computed for the document on request agrees with the cache.
    Grid computed;
    // Computes directly from the document, without the cache in file.grids. The key names the same
    // resolution, offsets and tuplet mode as eighthGrid.
    computed.compute (file, Grid::Key { Grid::Resolution::eighth, 0, 0, 0, Grid::TupletMode::straight });
    EXPECT_EQ (computed.getPoints().size(), 8u);

    // A changed time signature recomputes the grids too.
    struct Counter : velmora::Lirado::Model::Grids::Listener
    {
        void gridsChanged() override { ++calls; }
        int calls = 0;
    } counter;

    // Added only after the undo and redo updates have arrived, so that the call counted here
    // belongs to the new time signature.
    file.grids.addListener (&counter);
    file.analysis.timeSignature = velmora::MusicTheory::TimeSignature (3, velmora::MusicTheory::NoteValue::quarter);
    EXPECT_TRUE (lirado::test::pumpMessagesUntil ([&] { return counter.calls == 1; }));
    file.grids.removeListener (&counter);
}

TEST_F (DocumentTest, SaveAsyncReportsTheRealResultAndKeepsTheOldFileOnFailure)
{
    fillDocument();
    // Used only for its unique path, at which a folder is created. The folder is removed with its
    // contents at the end of the test.
    juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto destination = folder.getChildFile ("song.lirado");
    juce::ThreadPool pool (1);

    auto saveAndWait = [&] (const juce::File& target)
    {
        juce::WaitableEvent done;
        // -1 stands for a callback that never ran, which keeps a timeout distinct from a reported
        // failure (0).
        std::atomic<int> outcome { -1 };
        // The outcome is stored before the signal, so the waiting thread cannot wake up and read
        // the old -1.
        file.saveAsync (target, pool, [&] (bool ok) { outcome = ok ? 1 : 0; done.signal(); });
        // This blocks the test thread without pumping messages, so the callback has to arrive on
        // another thread. The limit of ten seconds turns a lost callback into a failure instead of
        // a hang.
        EXPECT_TRUE (done.wait (10000));
        return outcome.load();
    };

    EXPECT_EQ (saveAndWait (destination), 1);
    juce::FileInputStream in (destination);
    auto result = File::readFromStream (in);
    EXPECT_EQ (result.status, 0);

    // The parent folder does not exist, so the write must fail and be reported as 0, not as
    // success once the job has been queued.
    EXPECT_EQ (saveAndWait (folder.getChildFile ("missing").getChildFile ("song.lirado")), 0);
    EXPECT_EQ (saveAndWait (folder), 0) << "a folder cannot be replaced by a document";
    // The song saved first must still be there after both failed saves.
    EXPECT_TRUE (destination.existsAsFile());
    folder.deleteRecursively();
}

TEST (ModelRootTest, RootHoldsSettingsDocumentAndMixerWithoutUndoSteps)
{
    juce::UndoManager undo;
    velmora::Lirado::Model::Model model (&undo);
    const auto root = model.getValueTree();

    EXPECT_TRUE (root.hasType (DocIDs::LIRADO));
    // An ASSERT, because the checks below address the children by position and the order is part
    // of what is tested.
    ASSERT_EQ (root.getNumChildren(), 3);
    EXPECT_TRUE (root.getChild (0).hasType (velmora::Lirado::Model::SettingsIDs::SETTINGS));
    EXPECT_TRUE (root.getChild (1).hasType (DocIDs::FILE));
    EXPECT_TRUE (root.getChild (2).hasType (StateIDs::MIXER));
    EXPECT_FALSE (undo.canUndo()) << "building the model and writing defaults is no user action";
    // This starting state is the reason why setting closing on a new document notifies no
    // listener.
    EXPECT_EQ (model.getFile().getLoadState(), File::State::closing);
}

// Seeded mutations of a valid project, both of its compressed bytes and of its tree bytes
// compressed afterwards: each is refused or restored, never a crash or a hang.
TEST_F (DocumentTest, ThousandMutatedProjectsAreRefusedOrRestored)
{
    fillDocument();
    const auto compressed = save (file);
    const auto plain = document_test::treeBytes (decompress (compressed));

    // A fixed seed gives the same thousand mutations on each run, so a failure can be repeated.
    juce::Random random (7001);
    int numRestored = 0;
    int numRefused = 0;
    // Collects the log lines that refused documents may cause.
    CapturingLogger quiet;

    juce::UndoManager fuzzUndo;
    juce::ValueTree fuzzNode { DocIDs::FILE };
    // Used for all rounds without a reset, so each restore works on whatever the previous one left
    // behind.
    File target (fuzzNode, &fuzzUndo);

    for (int i = 0; i < 1000; ++i)
    {
        // Even rounds damage the compressed bytes, which mostly tests decompression. Odd rounds
        // damage the tree bytes and compress them afterwards, so the damage gets past
        // decompression and reaches the tree reader and restore.
        const auto block = (i % 2 == 0) ? document_test::mutate (compressed, random)
                                        : document_test::compressBytes (document_test::mutate (plain, random));
        auto result = read (block);

        // restore runs only if reading succeeded, so a document counts as refused whichever of the
        // two steps turned it down.
        if (result.status == 0 && target.restore (result) == 0)
        {
            ++numRestored;
            // An accepted document may still hold odd values. Computing the grids and saving again
            // makes the model work with them instead of merely storing them.
            target.updateGrids();
            juce::MemoryOutputStream again;
            EXPECT_TRUE (target.writeToStream (again));
        }
        else
        {
            ++numRefused;
        }
    }

    EXPECT_EQ (numRestored + numRefused, 1000);
    // Both outcomes must occur. Otherwise the mutations would be too weak to break anything or so
    // strong that restore was never tested.
    EXPECT_GT (numRefused, 0);
    EXPECT_GT (numRestored, 0);
}
} // namespace
