/*
 * Joins the parts of a song document on one tree and moves that tree to and from GZIP-compressed
 * project files. Saving takes a stamped snapshot of the live tree first and then serialises it, on
 * a pool thread if wanted. Loading has two steps: readFromStream parses and corrects a stream into
 * a ReadResult without touching live nodes, then restore copies that result into the nodes the
 * parts are bound to. Changes of key and transposition rebuild the spelling table at once, while a
 * new time signature queues an update of the grids.
 */
#include "model/File.h"

#include "model/AnalysisIdentifiers.h"
#include "model/AtomicFileWriter.h"
#include "model/DocumentIdentifiers.h"
#include "model/ListenerCalls.h"
#include "model/BackgroundFileWork.h"
#include "model/Settings.h"
#include "model/StateIdentifiers.h"
#include "model/StoredDocumentCheck.h"
#include "model/StoredTreeReader.h"

#include "musictheory/Transposition.h"

namespace velmora::Lirado::Model
{
namespace
{
using velmora::MusicTheory::SemanticVersion;

// Projects hold analysis results as well; anything beyond this is not a document of ours and
// must not make the reader allocate without bound.
constexpr size_t maximumProjectBytes = 256 * 1024 * 1024;

// An invalid `node`, or one without such a child, gives an invalid tree, which the parts' load
// methods receive for a section the file lacks.
juce::ValueTree childOrInvalid (const juce::ValueTree& node, const juce::Identifier& type)
{
    return node.getChildWithName (type);
}

bool writeCompressed (const juce::MemoryOutputStream& raw, juce::OutputStream& out)
{
    // The inner block matters: the compressor writes its last data when it is destroyed, so
    // `compressed` is complete only after the closing brace.
    juce::MemoryOutputStream compressed;
    {
        // The fastest level: a document is mostly analysis numbers, which the slower levels
        // shrink by a few percent more at nearly twice the time (a long song's is over 100 MB).
        juce::GZIPCompressorOutputStream gzip (compressed, 1);

        if (! gzip.write (raw.getData(), raw.getDataSize()))
            return false;
    }

    if (! out.write (compressed.getData(), compressed.getDataSize()))
        return false;

    out.flush();
    return true;
}
bool writeCompressed (const juce::ValueTree& tree, juce::OutputStream& out)
{
    juce::MemoryOutputStream raw;
    tree.writeToStream (raw);
    return writeCompressed (raw, out);
}

/** Writes `node` as juce::ValueTree::writeToStream does, except that the node `results` is written
    with `storedStates` as its children. */
void writeWithStoredStates (const juce::ValueTree& node,
                            const juce::ValueTree& results,
                            const juce::Array<juce::ValueTree>& storedStates,
                            juce::OutputStream& out)
{
    // A subtree that neither is nor contains the results node needs no replacement and is written
    // whole. With an invalid `results` this already holds for the root, so the document goes out
    // unchanged.
    if (node != results && ! results.isAChildOf (node))
    {
        node.writeToStream (out);
        return;
    }

    // From here on the order has to match what juce::ValueTree::readFromStream expects: type,
    // number of properties, name and value of each, number of children, then the children. A count
    // that differs from what follows would make the file unreadable.
    out.writeString (node.getType().toString());
    out.writeCompressedInt (node.getNumProperties());

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);
        out.writeString (name.toString());
        node.getProperty (name).writeToStream (out);
    }

    if (node == results)
    {
        // The results node in the snapshot has no children of its own, so both the count and the
        // content come from the list.
        out.writeCompressedInt (storedStates.size());

        for (const auto& state : storedStates)
            state.writeToStream (out);

        return;
    }

    out.writeCompressedInt (node.getNumChildren());

    for (const auto& child : node)
        writeWithStoredStates (child, results, storedStates, out);
}
} // namespace

// The results node must lie inside `stampedTree` or be invalid, because toTree climbs from it to
// the root by its parents.
StampedDocument::StampedDocument (juce::ValueTree stampedTree, juce::ValueTree resultsNodeInTree, juce::Array<juce::ValueTree> sharedStoredStates)
    : tree (std::move (stampedTree)), resultsNode (std::move (resultsNodeInTree)), storedStates (std::move (sharedStoredStates))
{
}

juce::ValueTree StampedDocument::toTree() const
{
    auto copy = tree.createCopy();

    if (! resultsNode.isValid())
        return copy;

    // The results node's place in the copy: the same child indices from the root.
    juce::Array<int> path;

    // Inserting at the front puts the index nearest the root first. If the analysis is child 1 of
    // the root and the results are its child 0, the path is [1, 0], and the walk below takes child
    // 1, then child 0 of the copy.
    for (auto node = resultsNode; node != tree; node = node.getParent())
        path.insert (0, node.getParent().indexOf (node));

    auto results = copy;

    for (const auto index : path)
        results = results.getChild (index);

    // The states still belong to the live document and a node can have just one parent, so copies
    // are attached here.
    for (const auto& state : storedStates)
        results.appendChild (state.createCopy(), nullptr);

    return copy;
}

void StampedDocument::writeToStream (juce::OutputStream& out) const
{
    writeWithStoredStates (tree, resultsNode, storedStates, out);
}

const SemanticVersion& File::getCurrentFileVersion()
{
    static const auto version = SemanticVersion::fromString ("1.0");
    return version;
}

// `libraryId` and `notSaved` live on the separate tree `transientValues`, so a snapshot of the
// file node does not contain them. That tree has to be declared before both members, since they
// are bound to it during construction. The size and the modification time of the audio file get no
// undo manager, so changes to them cannot be undone.
File::File (juce::ValueTree fileNode, juce::UndoManager* undo)
    : ModelObject (std::move (fileNode), undo),
      metadata (getTree().getOrCreateChildWithName (DocumentIDs::METADATA, nullptr), undo),
      analysis (getTree().getOrCreateChildWithName (AnalysisIDs::ANALYSIS, nullptr), undo),
      engineState (getTree().getOrCreateChildWithName (StateIDs::ENGINESTATE, nullptr), undo),
      viewState (getTree().getOrCreateChildWithName (StateIDs::VIEWSTATE, nullptr), undo),
      editState (getTree().getOrCreateChildWithName (StateIDs::EDITSTATE, nullptr), undo),
      bookmarks (getTree().getOrCreateChildWithName (StateIDs::BOOKMARKS, nullptr), undo),
      sampleRate (getTree(), DocumentIDs::sampleRate, undo, velmora::MusicTheory::Frequency (0.0)),
      numChannels (getTree(), DocumentIDs::numChannels, undo, 0),
      length (getTree(), DocumentIDs::length, undo, juce::RelativeTime()),
      audioFileSize (getTree(), DocumentIDs::audioFileSize, nullptr, juce::int64 (0)),
      audioFileModified (getTree(), DocumentIDs::audioFileModified, nullptr, juce::int64 (0)),
      libraryId (transientValues, DocumentIDs::libraryId, undo),
      notSaved (transientValues, DocumentIDs::notSaved, nullptr, false)
{
    listenTo (analysis.key, engineState.transpose, analysis.timeSignature);
    analysis.beats.addListener (this);
    analysis.sections.addListener (this);
    // Later rebuilds are driven by changes, so the values already in the node need this first
    // pass.
    rebuildSpellingTable();
    updateGrids();
}

File::~File()
{
    // A queued update must not reach a destroyed object, and the beat and section lists must not
    // keep a pointer to it while they are torn down themselves.
    cancelPendingUpdate();
    analysis.sections.removeListener (this);
    analysis.beats.removeListener (this);
}

void File::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void File::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void File::setLoadState (State state)
{
    if (state == loadState)
        return;

    // The state is stored before anyone is told, so a listener that asks for it sees the new one.
    // All listeners hear the general callback before the first of them gets the specific one.
    loadState = state;
    velmora::callListenersLastFirst (listeners, [state] (Listener& listener) { listener.loadStateChanged (state); });
    velmora::callListenersLastFirst (listeners, [state] (Listener& listener)
                                     {
                                         switch (state)
                                         {
                                             case State::closing: listener.fileClosing(); break;
                                             case State::closed: listener.fileClosed(); break;
                                             case State::opening: listener.fileOpening(); break;
                                             case State::opened: listener.fileOpened(); break;
                                         }
                                     });
}

void File::clear()
{
    // Told while the old content is still there, so listeners can read it a last time; `closed`
    // follows once everything is empty.
    setLoadState (State::closing);
    cancelPendingUpdate();
    grids.clear();
    metadata.clear();
    analysis.clear();
    engineState.reset();
    viewState.reset();
    editState.reset();

    // Removing a bookmark changes the list, so the loop runs over a copy of the pointers.
    const auto toRemove = juce::Array<Bookmark*> (bookmarks.begin(), bookmarks.size());

    for (auto* bookmark : toRemove)
        bookmarks.remove (bookmark);

    libraryId.resetToDefault();
    notSaved.resetToDefault();
    sampleRate.resetToDefault();
    numChannels.resetToDefault();
    length.resetToDefault();
    audioFileSize.resetToDefault();
    audioFileModified.resetToDefault();
    // The grids may have been queued again by the resets above; the document is empty now.
    cancelPendingUpdate();
    // The resets above were recorded as well; without this an undo would bring values of the
    // closed song back into the empty document.
    clearUndoHistory();
    setLoadState (State::closed);
}

juce::ValueTree File::writeVersionStamp() const
{
    // Gives a full deep copy, stored states included, and so costs more than the snapshot that
    // saving uses.
    return takeStampedDocument().toTree();
}

StampedDocument File::takeStampedDocument() const
{
    // The stored states are left out of the copy and held as they are: they are large, and a
    // change replaces such a node whole instead of changing it.
    const auto liveResults = getTree().getChildWithName (AnalysisIDs::ANALYSIS).getChildWithName (AnalysisIDs::INTERMEDIATE_RESULTS);
    juce::Array<juce::ValueTree> storedStates;
    juce::ValueTree copy (getTree().getType());
    copy.copyPropertiesFrom (getTree(), nullptr);
    juce::ValueTree copiedResults;

    for (const auto& child : getTree())
    {
        // Without a results node the analysis is copied like any other child. `copiedResults` then
        // stays invalid, which toTree and writeToStream take as a sign that nothing has to be put
        // back.
        if (! child.hasType (AnalysisIDs::ANALYSIS) || ! liveResults.isAChildOf (child))
        {
            copy.appendChild (child.createCopy(), nullptr);
            continue;
        }

        juce::ValueTree analysisCopy (child.getType());
        analysisCopy.copyPropertiesFrom (child, nullptr);

        for (const auto& analysisChild : child)
        {
            if (analysisChild != liveResults)
            {
                analysisCopy.appendChild (analysisChild.createCopy(), nullptr);
                continue;
            }

            // Just the type and the properties are copied. Appending the node at its turn in the
            // loop keeps the child order of the live analysis.
            copiedResults = juce::ValueTree (liveResults.getType());
            copiedResults.copyPropertiesFrom (liveResults, nullptr);
            analysisCopy.appendChild (copiedResults, nullptr);

            // A ValueTree is a counted reference, so this shares the live nodes instead of copying
            // them. A state replaced during a save stays alive until the snapshot goes, but
            // changing one in place would alter what is being written.
            for (const auto& state : liveResults)
                storedStates.add (state);
        }

        copy.appendChild (analysisCopy, nullptr);
    }

    // The stamps go on the copy, so the live tree stays free of them; readFromStream tests them
    // and takes them off again.
    copy.setProperty (DocumentIDs::app, Settings::applicationName, nullptr);
    copy.setProperty (DocumentIDs::appVersion, Settings::currentApplicationVersion, nullptr);
    copy.setProperty (DocumentIDs::fileVersion, juce::String (getCurrentFileVersion().toString()), nullptr);

    auto view = copy.getChildWithName (StateIDs::VIEWSTATE);

    // readFromStream can leave a void value here, and the file needs a range, so anything that is
    // not an array is stored as an empty range at 0. Reading turns that range back into the void
    // value.
    if (view.hasProperty (StateIDs::selectedLoopBounds) && ! view[StateIDs::selectedLoopBounds].isArray())
        view.setProperty (StateIDs::selectedLoopBounds,
                          velmora::StoredForm<juce::Range<juce::RelativeTime>>::toVar ({}), nullptr);

    return { copy, copiedResults, storedStates };
}

bool File::writeToStream (juce::OutputStream& out) const
{
    return writeStampedProjectDocument (takeStampedDocument(), out);
}

bool writeStampedProjectDocument (const juce::ValueTree& stamped, juce::OutputStream& out)
{
    return writeCompressed (stamped, out);
}

bool writeStampedProjectDocument (const StampedDocument& stamped, juce::OutputStream& out)
{
    juce::MemoryOutputStream raw;
    stamped.writeToStream (raw);
    return writeCompressed (raw, out);
}

void File::saveAsync (const juce::File& destination, juce::ThreadPool& pool, std::function<void (bool)> onFinished) const
{
    // Taken on the calling thread before the job is queued, so edits made afterwards do not get
    // into the file.
    auto copy = takeStampedDocument();

    // The job holds its own copies and no pointer to this File, which may therefore go before the
    // job ends. `onFinished` runs on the pool thread and has to switch threads itself before it
    // touches the model.
    pool.addJob ([destination, copy, onFinished = std::move (onFinished)]
                 {
                     const auto saved = AtomicFileWriter::write (destination, [&copy] (juce::OutputStream& out)
                                                                 { return writeStampedProjectDocument (copy, out); });

                     if (onFinished)
                         onFinished (saved);
                 });
}

File::ReadResult File::readFromStream (juce::InputStream& in, std::optional<double> audioLengthInSeconds)
{
    // Each early return below, apart from the one for another major version, leaves the status at
    // its initial value; 0 is set as the last step, after all checks have passed.
    ReadResult result;

    StoredTreeReader::Limits limits;
    limits.maximumBytes = maximumProjectBytes;
    auto node = StoredTreeReader::readFromGZIPStream (in, limits);

    if (! node.hasType (DocumentIDs::FILE) || node[DocumentIDs::app].toString() != Settings::applicationName)
        return result;

    result.appVersion = SemanticVersion::fromString (node[DocumentIDs::appVersion].toString().toStdString());

    if (result.appVersion == SemanticVersion())
        return result;

    // A document without this stamp counts as 1.0.0.
    result.fileVersion = node.hasProperty (DocumentIDs::fileVersion)
                             ? SemanticVersion::fromString (node[DocumentIDs::fileVersion].toString().toStdString())
                             : SemanticVersion::fromString ("1.0.0");

    // With the current version at 1.0, a file of version 2.0 stops here with status 2, whereas a
    // 1.3 file is read and marked as newer at the end.
    if (result.fileVersion.getMajor() != getCurrentFileVersion().getMajor())
    {
        result.status = 2;
        return result;
    }

    // restore copies all properties of this root into the live node, so the stamps must be gone by
    // then.
    node.removeProperty (DocumentIDs::app, nullptr);
    node.removeProperty (DocumentIDs::appVersion, nullptr);
    node.removeProperty (DocumentIDs::fileVersion, nullptr);

    // Values that later code would draw, play or size buffers from are checked here, once.
    if (const auto checked = StoredDocumentCheck::checkAndCorrect (node, audioLengthInSeconds); checked.failed())
    {
        juce::Logger::writeToLog ("Refused a damaged project document: " + checked.getErrorMessage());
        return result;
    }

    auto view = node.getChildWithName (StateIDs::VIEWSTATE);

    if (view.hasProperty (StateIDs::selectedLoopBounds))
    {
        using RangeForm = velmora::StoredForm<juce::Range<juce::RelativeTime>>;
        // A loop of [0 s, 0 s] becomes void, and so does [0 s, 180 s] when the zoom has the same
        // bounds; [10 s, 20 s] in that zoom stays. The test for the zoom property keeps a loop
        // from being compared with a zoom that was never stored.
        const auto loop = RangeForm::fromVar (view[StateIDs::selectedLoopBounds]);
        const auto zoom = RangeForm::fromVar (view[StateIDs::zoomBounds]);
        const bool emptyAtStart = loop.getStart() == loop.getEnd() && loop.getStart() <= juce::RelativeTime();
        const bool wholeView = view.hasProperty (StateIDs::zoomBounds) && loop == zoom;

        if (emptyAtStart || wholeView)
            view.setProperty (StateIDs::selectedLoopBounds, juce::var(), nullptr);
    }

    result.tree = node;
    result.fileIsNewer = result.fileVersion > getCurrentFileVersion();
    result.status = 0;
    return result;
}

// Returns 0 if the result can be restored, otherwise the code that restore hands on: an unreadable
// document gives 1, another major version 3. It changes nothing, so it can be asked before the
// open song is cleared.
int File::findRestoreRefusal (const ReadResult& result)
{
    if (result.status == 1)
        return 1;

    if (result.status == 2)
        return 3;

    if (! result.tree.hasType (DocumentIDs::FILE))
        return 1;

    if (result.fileVersion < getCurrentFileVersion())
    {
        // The current format has no upgrade steps, so an older version cannot be brought up to it.
        return result.fileVersion < SemanticVersion::fromString ("1.0") ? 1 : 2;
    }

    return 0;
}

int File::restore (ReadResult& result)
{
    if (const auto refusal = findRestoreRefusal (result); refusal != 0)
    {
        if (refusal == 1 && result.status == 0 && result.tree.hasType (DocumentIDs::FILE))
        {
            juce::Logger::writeToLog ("Invalid project file format version: " + juce::String (result.fileVersion.toString()));
        }
        else if (refusal == 2)
        {
            juce::Logger::writeToLog ("Upgrading project file format version from '" + juce::String (result.fileVersion.toString())
                                      + "' to '" + juce::String (getCurrentFileVersion().toString()) + "'");
            juce::Logger::writeToLog ("Could not upgrade project to current project file format version!");
        }

        return refusal;
    }

    const auto& stored = result.tree;
    // Each part copies the stored values into its own live node. Putting the stored nodes in their
    // place would leave the parts bound to nodes outside the document.
    metadata.restore (childOrInvalid (stored, DocumentIDs::METADATA));
    analysis.loadFrom (childOrInvalid (stored, AnalysisIDs::ANALYSIS));
    engineState.copyFrom (childOrInvalid (stored, StateIDs::ENGINESTATE));
    viewState.copyFrom (childOrInvalid (stored, StateIDs::VIEWSTATE));
    editState.copyFrom (childOrInvalid (stored, StateIDs::EDITSTATE));

    auto& liveBookmarks = getTreeOf (bookmarks);
    // The stored bookmarks replace the live ones instead of being added to them. Each is copied
    // because it still has its parent in the stored tree.
    liveBookmarks.removeAllChildren (getUndoManager());

    for (const auto& child : stored.getChildWithName (StateIDs::BOOKMARKS))
        liveBookmarks.appendChild (child.createCopy(), getUndoManager());

    // Covers the root's own properties, such as the sample rate and the length; children are left
    // alone, and root properties the file lacks are removed.
    getTree().copyPropertiesFrom (stored, getUndoManager());

    // Loading may have queued a grid update. It is dropped and done directly, after the length and
    // the zoom are in place, so the grids fit the song when this returns. Clearing the history
    // then keeps an undo from taking the load apart.
    cancelPendingUpdate();
    updateGrids();
    clearUndoHistory();
    return 0;
}

velmora::MusicTheory::Key File::getTransposedKey() const
{
    // The octave switch plays no part, since an octave leaves the key as it is.
    return velmora::MusicTheory::transposeKey (analysis.key.get(), engineState.transpose.get());
}

velmora::MusicTheory::PitchClass File::spellInKey (velmora::MusicTheory::PitchClass pitchClass) const
{
    using velmora::MusicTheory::PitchClass;

    if (analysis.key.get().getTonic() == PitchClass::none || pitchClass == PitchClass::none)
        return PitchClass::none;

    // Compares by chroma and returns the table's entry, so the pitch stays and only the spelling
    // may change. The table belongs to the transposed key, so the argument has to be transposed
    // already.
    for (const auto& entry : spellingTable)
        if (entry.getChromaIndex() == pitchClass.getChromaIndex())
            return entry;

    return PitchClass::none;
}

velmora::MusicTheory::PitchClass File::transposePitchClass (velmora::MusicTheory::PitchClass pitchClass) const
{
    if (pitchClass == velmora::MusicTheory::PitchClass::none)
        return pitchClass;

    // In C major transposed by 2, an E becomes F sharp, which the table for D major contains.
    // Without a key the result is `none`, even at a transposition of 0.
    return spellInKey (pitchClass + velmora::MusicTheory::getTranspositionInterval (engineState.transpose.get()));
}

velmora::MusicTheory::Chord File::transposeChord (const velmora::MusicTheory::Chord& chord) const
{
    return velmora::MusicTheory::Chord (transposePitchClass (chord.getRoot()), chord.getType());
}

void File::rebuildSpellingTable()
{
    // Emptied before the test, so that a song without a key keeps no spellings of an earlier one.
    spellingTable.clear();
    const auto key = getTransposedKey();

    if (key.getTonic() == velmora::MusicTheory::PitchClass::none)
        return;

    const auto fifths = key.getNumberOfFifths();

    // Twelve neighbours on the circle of fifths cover each chroma once. For C major they run from
    // D flat (-5) to F sharp (6), so C sharp is respelled as D flat and G flat as F sharp.
    for (int i = -5; i <= 6; ++i)
        spellingTable.push_back (velmora::MusicTheory::Key::fromNumberOfFifths (fifths + i, key.getType()).getTonic());
}

void File::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    // Of the three properties listened to, this one affects the grids. Several changes in a row
    // are merged into one queued update, while key and transposition fall through to the rebuild
    // below.
    if (property == analysis.timeSignature)
    {
        triggerAsyncUpdate();
        return;
    }

    rebuildSpellingTable();
}

Grids::Source File::getGridSource()
{
    Grids::Source source;
    // Beats and sections are passed as pointers to the live lists, so a Source must not outlive
    // this File; the other values are those of this moment.
    source.beats = &analysis.beats;
    source.sections = &analysis.sections;
    source.timeSignature = analysis.timeSignature.get();
    source.length = length.get();
    source.zoomBounds = viewState.zoomBounds.get();
    return source;
}

void File::updateGrids()
{
    grids.update (*this);
}

void File::clearUndoHistory()
{
    // The parts were given the same undo manager, so this drops their steps as well; a document
    // built without one has nothing to clear.
    if (auto* undo = getUndoManager())
        undo->clearUndoHistory();
}
} // namespace velmora::Lirado::Model
