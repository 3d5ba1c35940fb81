#pragma once

#include "controllers/ControllerBase.h"
#include "controllers/ControllerListenerList.h"
#include "controllers/EngineStatePeers.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"
#include "musictheory/Chord.h"
#include "musictheory/ChordType.h"
#include "musictheory/PitchClass.h"

#include <memory>
#include <optional>
#include <vector>

namespace velmora::Lirado
{
/** The chord editor's edit of one chord of the song, or of a new chord: the root and type chosen so
    far, where a change applies (this chord, the loop, the section, sections of the same part,
    everywhere), the pre-listen, and the tables the chord selector offers.

    The views see roots transposed by the playback transposition and spelled in the song's key; the
    song keeps them untransposed. While an edit is open each choice is applied to the song at once,
    replacing the previous choice of the same edit, in the editor's own history (its Undo takes the
    last choice back). When the edit closes, its net change goes into the shared undo history: as a
    step of its own when the user ends it, the song closes or an unrecorded change (a page turn of
    the playback) closes it; as part of the step of the change that closed it when that is an edit
    of the user's (a moved loop, the removal of the edited chord). When the edited chord left the
    list before the edit could close (re-analysis, undo, loading), the chords are restored as they
    were before the edit instead. Either way the editor's history is empty after every close.
    [message thread] */
class ChordEditController : public ControllerBase,
                            public ChordEditState,
                            private juce::Value::Listener,
                            private velmora::ModelPropertyListener,
                            private Model::Chords::Listener,
                            private Model::File::Listener
{
public:
    /** A root and, once chosen, a type. */
    struct ChordSpec
    {
        MusicTheory::PitchClass root;
        std::optional<MusicTheory::ChordType> type;

        bool operator== (const ChordSpec& other) const { return root == other.root && type == other.type; }
    };

    /** Told about the edit, the last registered first. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** An edit was opened. */
        virtual void editingStarted() {}
        /** The edited chord changed (a choice, undo, refresh). */
        virtual void chordChanged() {}
        /** The edit was closed. */
        virtual void editingStopped() {}
    };

    /** Change scopes of the scope value. */
    enum ChangeScope
    {
        thisChordOnly = 1,
        allInLoop = 2,
        allInSection = 3,
        allInSameSections = 4,
        everywhere = 5
    };

    /** Listens to the play range, the chord list and the document. */
    explicit ChordEditController (ControllerHost& host);
    ~ChordEditController() override;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Closes an open edit and opens one on `chord` of the song. */
    void editChord (Model::Chord& chord);
    /** Closes an open edit and opens one on a new chord `proposal` (untransposed) at `time`. */
    void createChord (const MusicTheory::Chord& proposal, juce::RelativeTime time);
    /** The chosen root and type (display space); applied to the song when it has a type and the edit
        is of a song chord. */
    void setRoot (const ChordSpec& chord);
    /** The chord under the pointer in the selector (display space), pre-listened in place of the
        edited one; none clears it. */
    void setPreviewChord (std::optional<ChordSpec> chord);
    /** Adds a complete new chord to the song (one undo step) and closes the edit; nothing otherwise. */
    void insertNewChord();
    /** Closes the edit (bringing back the play state of before the pre-listen). */
    void stopEditing();
    /** Takes back the last choice of the open edit and reads the chord again. */
    void undo();
    /** Reads the edited chord from the song's chord (a new chord keeps its choice). */
    void refreshFromModel();

    /** The edited chord in display space. */
    std::optional<ChordSpec> getEditedChord() const;
    /** The chord that `chord` names when it has both root and type, else none. */
    static std::optional<MusicTheory::Chord> toChord (const std::optional<ChordSpec>& chord);
    std::optional<juce::RelativeTime> getEditTime() const { return editTime; }
    /** The song's chord being edited; null for a new chord and when no edit is open. */
    Model::Chord* getEditedModelChord() const noexcept { return modelChord; }
    bool isEditing() const override { return editing; }
    bool isCreatingNewChord() const noexcept { return editing && modelChord == nullptr; }

    /** The change scope (1 .. 5; void while no edit is open). */
    juce::Value& getChangeScopeValue() noexcept { return changeScope; }
    /** The pre-listen switch (void while no edit is open). */
    juce::Value getPrelistenValue() override { return prelisten; }
    juce::Value& getPrelistenValueReference() noexcept { return prelisten; }

    /** Types that contain the edited type or are contained in it; without a type, the type the key
        builds on the root; empty without an edited chord or (for the latter) without a key. */
    std::vector<MusicTheory::ChordType> getTypeSuggestions() const;
    /** Triads, sevenths and ninths of the selector, without the no-chord type. */
    std::vector<MusicTheory::ChordType> getSelectorChordTypes() const;
    /** The roots of the degrees 1 to 7 of the key as the views show it; empty without a key. */
    std::vector<MusicTheory::PitchClass> getKeyRootSuggestions() const;
    /** The twelve roots as the views spell them (around C without a key). */
    std::vector<MusicTheory::PitchClass> getRootPitchClasses() const;

    /** The editor's own history (for tests). */
    juce::UndoManager& getEditorUndoManager() noexcept { return editorUndo; }

private:
    class PreviewUpdater;

    void valueChanged (juce::Value& value) override;
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void chordRemoved (Model::Chord& chord) override;
    void chordListChanged() override;
    void chordListReplaced() override;
    void fileClosing() override;

    void beginEditing (const ChordSpec& chord, juce::RelativeTime time);
    /** How a closing edit leaves its changes. */
    enum class Closing
    {
        newStep,  // one step of its own in the shared history
        joinStep, // part of the shared history's current step (the change that closed the edit)
        abandon   // the chords as they were before the edit
    };

    void endEditing (bool restore, Closing closing);
    void closeFromOutside (Closing closing);
    void closeIfChordLeft();
    void applyEdit();
    void prelistenChanged (bool restore);
    void updatePreview();
    void commitToSharedHistory (bool asNewStep);

    MusicTheory::PitchClass toDisplay (MusicTheory::PitchClass root) const;
    MusicTheory::PitchClass toFile (MusicTheory::PitchClass root) const;

    juce::UndoManager editorUndo { 30000, 30 };
    std::unique_ptr<PreviewUpdater> previewUpdater;
    ControllerListenerList<Listener> listeners;

    bool editing = false;
    juce::Value changeScope, prelisten;
    Model::Chord* modelChord = nullptr;
    std::optional<ChordSpec> edited, preview;
    std::optional<juce::RelativeTime> editTime;
    bool updatingPrelisten = false;
};
} // namespace velmora::Lirado
