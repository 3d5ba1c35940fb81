#pragma once

#include "model/Analysis.h"
#include "model/BackgroundFileWork.h"
#include "model/AudioFormatReaderFactory.h"
#include "model/Bookmarks.h"
#include "model/EditState.h"
#include "model/EngineState.h"
#include "model/FileMetadata.h"
#include "model/Grids.h"
#include "model/ViewState.h"

#include "musictheory/Chord.h"
#include "musictheory/Key.h"
#include "musictheory/PitchClass.h"
#include "musictheory/SemanticVersion.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::Lirado::Model
{
/** The document of the open song: metadata, analysis, engine, view and edit state, bookmarks, a
    few properties of the audio file, the computed grids, a transient part that is never saved, the
    load state, and the spelling table for transposing and spelling chords in the current key. It
    is saved as a project document (gzip-compressed "FILE" tree stamped with the application and
    format versions). [message thread only, except the job of saveAsync] */
class File : public velmora::ModelObject,
             public velmora::ModelPropertyListener,
             private Beats::Listener,
             private Sections::Listener,
             private juce::AsyncUpdater
{
public:
    /** The document's load state (kept in memory only). */
    enum class State
    {
        closing = 0, ///< the document is being reset
        closed = 1,  ///< no song
        opening = 2, ///< the audio file is known, analysis is running
        opened = 3   ///< loaded and analysed
    };

    /** Told about load-state changes. Every slot does nothing by default. */
    class Listener
    {
    public:
        /** The state became closing. */
        virtual void fileClosing() {}
        /** The state became closed. */
        virtual void fileClosed() {}
        /** The state became opening. */
        virtual void fileOpening() {}
        /** The state became opened. */
        virtual void fileOpened() {}
        /** The state became `state` (called before the slot of that state). */
        virtual void loadStateChanged (State state) { juce::ignoreUnused (state); }

    protected:
        ~Listener() = default;
    };

    /** The result of reading a project document. */
    struct ReadResult
    {
        /** 0 read; 1 not a project document of this application (or damaged); 2 incompatible
            format version. */
        int status = 1;
        /** The document's application version. */
        velmora::MusicTheory::SemanticVersion appVersion;
        /** The document's format version. */
        velmora::MusicTheory::SemanticVersion fileVersion;
        /** The document's format version is newer than the current one. */
        bool fileIsNewer = false;
        /** The document's "FILE" node without the stamps; invalid unless status is 0. */
        juce::ValueTree tree;
    };

    /** The current project format version ("1.0"). [any thread] */
    static const velmora::MusicTheory::SemanticVersion& getCurrentFileVersion();

    /** Binds every part to its child of `fileNode` (created outside the undo history when
        missing) and computes the grids. [message thread; allocates] */
    File (juce::ValueTree fileNode, juce::UndoManager* undoManager);

    ~File() override;

    /** Registers `listener` (ignored when null or already registered). [message thread] */
    void addListener (Listener* listener);
    /** Unregisters `listener`. [message thread] */
    void removeListener (Listener* listener);

    /** Sets the load state and, when it changed, tells the listeners loadStateChanged, then the
        slot of the new state, each round the last registered first. [message thread] */
    void setLoadState (State state);
    /** The load state. [message thread] */
    State getLoadState() const noexcept { return loadState; }
    /** True when the load state is opened. [message thread] */
    bool isReady() const noexcept { return loadState == State::opened; }

    /** Resets the document to an empty one and leaves the load state at closed. Not undoable:
        the undo history is cleared afterwards, since its steps belong to the closed song.
        [message thread] */
    void clear();

    /** A deep copy of the "FILE" node stamped for saving (the live node is not changed).
        [message thread; allocates] */
    juce::ValueTree writeVersionStamp() const;

    /** The same document taken for writing elsewhere: everything is copied but the analysis
        steps' stored states, which are shared (see StampedDocument). [message thread; allocates] */
    StampedDocument takeStampedDocument() const;

    /** Writes the project document into `out` (not deleted). Returns false when the stream
        reported a failed write. [message thread; allocates; blocks on the stream] */
    bool writeToStream (juce::OutputStream& out) const;

    /** Saves the document into `destination` on a worker of `pool`: the copy is taken now, the
        job writes it into a temporary file beside the destination and renames it over the old
        file only when complete. `onFinished` is called on the worker with true only on success.
        [message thread; allocates] */
    void saveAsync (const juce::File& destination, juce::ThreadPool& pool, std::function<void (bool)> onFinished) const;

    /** Reads a project document from `in` (not deleted). A stream that is not a complete, valid
        project document of this application (damaged, truncated, oversized) gives status 1.
        `audioLengthInSeconds` is the length of the song's audio when the reader knows it: it, rather
        than the length the document claims, then bounds the document's times and lists (see
        StoredDocumentCheck). [any thread; allocates; blocks on the stream] */
    static ReadResult readFromStream (juce::InputStream& in, std::optional<double> audioLengthInSeconds = std::nullopt);

    /** Puts a read document into the live model: 0 restored; 1 not a project document or a format
        version older than "1.0"; 2 the format version could not be upgraded; 3 incompatible format
        version. The load state is not changed, and loading is not undoable (the undo history is
        cleared). [message thread; allocates] */
    int restore (ReadResult& result);

    /** What restore would give for `result` before it changes anything: 0 when it would restore it,
        else its refusal (see restore). [any thread] */
    static int findRestoreRefusal (const ReadResult& result);

    /** Hands the song's audio access to the document, replacing (and deleting) the previous one;
        null removes it. Jobs of the previous factory must have ended. [message thread] */
    void setReaderFactory (std::unique_ptr<AudioFormatReaderFactory> factory) noexcept { readerFactory = std::move (factory); }
    /** The open song's audio access; null when none was set. [message thread] */
    AudioFormatReaderFactory* getReaderFactory() const noexcept { return readerFactory.get(); }

    /** The analysis key transposed by the engine state's transposition. [message thread] */
    velmora::MusicTheory::Key getTransposedKey() const;
    /** `pitchClass` moved by the transposition and spelled as in the current key. [message thread] */
    velmora::MusicTheory::PitchClass transposePitchClass (velmora::MusicTheory::PitchClass pitchClass) const;
    /** `chord` with its root moved as transposePitchClass does; the chord type is kept. [message thread] */
    velmora::MusicTheory::Chord transposeChord (const velmora::MusicTheory::Chord& chord) const;
    /** The spelling of `pitchClass` in the current (transposed) key; none without a key. [message thread] */
    velmora::MusicTheory::PitchClass spellInKey (velmora::MusicTheory::PitchClass pitchClass) const;
    /** The twelve tonics of the keys from 5 fifths below to 6 above the transposed key (empty when
        there is no key). [message thread] */
    const std::vector<velmora::MusicTheory::PitchClass>& getSpellingTable() const noexcept { return spellingTable; }

    /** What the grids are computed from now. [message thread] */
    Grids::Source getGridSource();
    /** Recomputes the grids now. [message thread; allocates] */
    void updateGrids();

    /** Rebuilds the spelling table on a change of the key or the transposition. [message thread] */
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

    /** Values never saved with the document. */
    juce::ValueTree transientValues { "fileTransientValues" };
    /** Title, artist, album and cover. */
    FileMetadata metadata;
    /** The analysis results. */
    Analysis analysis;
    /** How the song is played. */
    EngineState engineState;
    /** What the user sees. */
    ViewState viewState;
    /** What the user edits. */
    EditState editState;
    /** The bookmarks. */
    Bookmarks bookmarks;
    /** Sample rate of the audio file. Default 0 Hz. */
    velmora::ModelProperty<velmora::MusicTheory::Frequency> sampleRate;
    /** Channels of the audio file. Default 0. */
    velmora::ModelProperty<int> numChannels;
    /** Length of the song. Default 0 s. */
    velmora::ModelProperty<juce::RelativeTime> length;
    /** Size in bytes of the audio file the analysis was made from, as it was when the song was
        opened; 0 when unknown (documents stored before it was kept). Never an undo step. */
    velmora::ModelProperty<juce::int64> audioFileSize;
    /** Modification time of that file in milliseconds since 1970-01-01 UTC, as it was when the song
        was opened; 0 when unknown. With the size, tells at the next open whether the file at the
        song's location may hold other audio. Never an undo step. */
    velmora::ModelProperty<juce::int64> audioFileModified;
    /** The computed grids; recomputed whenever the beats or sections change (undo, redo and
        loading included). */
    Grids grids;
    /** The song library's id of the open song (on the transient node). */
    velmora::ModelProperty<juce::String> libraryId;
    /** True while the open song's latest save into the library failed, until one succeeds (on the
        transient node, never an undo step). */
    velmora::ModelProperty<bool> notSaved;

private:
    void beatsChanged() override {}
    void beatListChanged() override { triggerAsyncUpdate(); }
    void sectionListChanged() override { triggerAsyncUpdate(); }
    void sectionPropertyChanged (Section&, velmora::ModelPropertySpec&) override { triggerAsyncUpdate(); }
    void handleAsyncUpdate() override { updateGrids(); }
    void rebuildSpellingTable();
    void clearUndoHistory();

    juce::Array<Listener*> listeners;
    std::unique_ptr<AudioFormatReaderFactory> readerFactory;
    State loadState = State::closing;
    std::vector<velmora::MusicTheory::PitchClass> spellingTable;
};
} // namespace velmora::Lirado::Model
