/*
 * Runs one chord edit at a time, trying changes out in the model under a private undo history and
 * moving only the net result to the shared one when the edit closes. An edit opens through
 * beginEditing, each change goes through applyEdit, and every close ends in endEditing, whether
 * the user or a change of loop, chord list or file caused it. The edited and previewed chords are
 * held at the file's pitch; callers pass and receive roots at the transposed pitch, converted by
 * toFile and toDisplay. Synth playback follows the same state, so the fields must be cleared
 * before the synth is told to stop.
 */
#include "controllers/ChordEditController.h"

#include "controllers/EditController.h"
#include "controllers/SynthController.h"
#include "model/UndoRecording.h"
#include "musictheory/Degree.h"
#include "musictheory/Transposition.h"

#include <algorithm>

namespace velmora::Lirado
{
namespace
{
using MusicTheory::PitchClass;

bool hasKey (const MusicTheory::Key& key)
{
    return key.getTonic() != PitchClass::none;
}

/** The twelve tonics from 5 fifths below to 6 above `key` (around C major without a key). */
std::vector<PitchClass> spellingTableOf (const MusicTheory::Key& key)
{
    // Example: C major has 0 fifths, so the loop runs from D flat (-5) through C (0) to F sharp
    // (6), one spelling for each of the twelve pitches.
    const auto fifths = hasKey (key) ? key.getNumberOfFifths() : 0;
    const auto type = hasKey (key) ? key.getType() : MusicTheory::KeyType::major;
    std::vector<PitchClass> table;

    for (int i = -5; i <= 6; ++i)
        table.push_back (MusicTheory::Key::fromNumberOfFifths (fifths + i, type).getTonic());

    return table;
}

// Gives the pitch class the table's spelling by comparing chroma only: with the table around C
// major, C sharp comes back as D flat. A pitch class the table lacks is returned unchanged.
PitchClass spellIn (const std::vector<PitchClass>& table, PitchClass pitchClass)
{
    for (const auto& entry : table)
        if (entry.getChromaIndex() == pitchClass.getChromaIndex())
            return entry;

    return pitchClass;
}

// True also when `inner` has no intervals, since there is then nothing for `outer` to miss.
bool containsAll (const MusicTheory::ChordType& outer, const MusicTheory::ChordType& inner)
{
    return std::all_of (inner.getIntervals().begin(), inner.getIntervals().end(),
                        [&outer] (const MusicTheory::Interval& interval) { return outer.contains (interval); });
}
} // namespace

//==============================================================================
class ChordEditController::PreviewUpdater : public juce::AsyncUpdater
{
public:
    explicit PreviewUpdater (ChordEditController& ownerToUse) : owner (ownerToUse) {}
    // A pending callback would otherwise reach the controller through `owner` while it is being
    // destroyed.
    ~PreviewUpdater() override { cancelPendingUpdate(); }

    void handleAsyncUpdate() override { owner.updatePreview(); }

private:
    ChordEditController& owner;
};

//==============================================================================
ChordEditController::ChordEditController (ControllerHost& host)
    : ControllerBase (host),
      previewUpdater (std::make_unique<PreviewUpdater> (*this))
{
    changeScope.addListener (this);
    prelisten.addListener (this);

    auto& file = model.getFile();
    listenTo (file.engineState.loopBounds);
    file.analysis.chords.addListener (this);
    file.addListener (this);
}

ChordEditController::~ChordEditController()
{
    auto& file = model.getFile();
    file.removeListener (this);
    file.analysis.chords.removeListener (this);
    changeScope.removeListener (this);
    prelisten.removeListener (this);
}

void ChordEditController::addListener (Listener* listener) { listeners.add (listener); }
void ChordEditController::removeListener (Listener* listener) { listeners.remove (listener); }

//==============================================================================
PitchClass ChordEditController::toDisplay (PitchClass root) const
{
    // "No root" has no pitch to shift, so it passes through unchanged.
    if (root == PitchClass::none)
        return root;

    const auto& file = model.getFile();
    const auto shifted = root + MusicTheory::getTranspositionInterval (file.engineState.transpose.get());
    return spellIn (spellingTableOf (file.getTransposedKey()), shifted);
}

// Reverses toDisplay: shifts by the negated transposition and spells the result in the stored key
// instead of the transposed one.
PitchClass ChordEditController::toFile (PitchClass root) const
{
    if (root == PitchClass::none)
        return root;

    const auto& file = model.getFile();
    const auto shifted = root + MusicTheory::getTranspositionInterval (-file.engineState.transpose.get());
    return spellIn (spellingTableOf (file.analysis.key.get()), shifted);
}

std::optional<ChordEditController::ChordSpec> ChordEditController::getEditedChord() const
{
    if (! edited.has_value())
        return std::nullopt;

    return ChordSpec { toDisplay (edited->root), edited->type };
}

// A chord whose type has not been chosen yet gives nothing, just like no chord.
std::optional<MusicTheory::Chord> ChordEditController::toChord (const std::optional<ChordSpec>& chord)
{
    if (! chord.has_value() || ! chord->type.has_value())
        return std::nullopt;

    return MusicTheory::Chord (chord->root, *chord->type);
}

//==============================================================================
void ChordEditController::editChord (Model::Chord& chord)
{
    // An edit still open is committed as its own undo step first. This must precede setting
    // modelChord, which endEditing clears.
    if (edited.has_value())
        endEditing (true, Closing::newStep);

    modelChord = &chord;
    const auto value = chord.chord.get();
    beginEditing ({ value.getRoot(), value.getType() }, chord.timestamp.get());
}

void ChordEditController::createChord (const MusicTheory::Chord& proposal, juce::RelativeTime time)
{
    if (edited.has_value())
        endEditing (true, Closing::newStep);

    modelChord = nullptr;
    beginEditing ({ proposal.getRoot(), proposal.getType() }, time);
}

void ChordEditController::beginEditing (const ChordSpec& chord, juce::RelativeTime time)
{
    // An edit opened without an edited chord (none is possible here) would still be open.
    if (edited.has_value())
        endEditing (true, Closing::newStep);

    // Taken over without toFile, because both callers pass roots that are already at the file's
    // pitch.
    edited = chord;
    editTime = time;
    preview.reset();
    changeScope = (int) thisChordOnly;
    prelisten = model.getFile().engineState.isPlaying();
    // Set before the listeners are called, so that they find the edit open; setRoot and
    // valueChanged do nothing until then.
    editing = true;
    listeners.call ([] (Listener& listener) { listener.editingStarted(); });
    editorUndo.beginNewTransaction();
}

void ChordEditController::endEditing (bool restore, Closing closing)
{
    // Makes closing idempotent: a second close, or one without an edit, neither commits nor
    // notifies.
    if (! editing)
        return;

    // While the shared history undoes or redoes it cannot take a step: the edit is abandoned.
    if (app.getUndoManager().isPerformingUndoRedo())
        closing = Closing::abandon;

    // Abandoning puts the model back as it was before the edit and leaves the shared history
    // untouched.
    if (closing == Closing::abandon)
    {
        editorUndo.undoCurrentTransactionOnly();
        editorUndo.clearUndoHistory();
    }
    else
    {
        commitToSharedHistory (closing == Closing::newStep);
    }

    // The listeners run while edited, editTime and modelChord still hold their last values; these
    // are cleared only afterwards.
    editing = false;
    listeners.call ([] (Listener& listener) { listener.editingStopped(); });

    changeScope = juce::var();
    prelisten = juce::var();
    modelChord = nullptr;
    editTime.reset();
    edited.reset();
    preview.reset();
    // A preview requested during the edit must not come due after it has closed.
    previewUpdater->cancelPendingUpdate();

    // Called directly, since valueChanged ignores the reset of prelisten once editing is false.
    // With edited already empty, this takes the stop branch.
    prelistenChanged (restore);
}

void ChordEditController::commitToSharedHistory (bool asNewStep)
{
    // The edit's net change is the editor's open step: take it back, then make the same change in
    // the shared history as one step.
    std::vector<std::pair<Model::Chord*, MusicTheory::Chord>> finalValues;

    // Read before the undo below, which brings the old values back. Every chord is kept, not just
    // the edited one, because the scope of a change may reach further.
    for (auto* chord : model.getFile().analysis.chords)
        finalValues.emplace_back (chord, chord->chord.get());

    const auto changed = editorUndo.undoCurrentTransactionOnly();
    editorUndo.clearUndoHistory();

    // Nothing was changed in the model, so the shared history gets no empty step.
    if (! changed)
        return;

    auto& shared = app.getUndoManager();

    // A change that is no step of its own (a page turn) leaves nothing to join.
    if (asNewStep || ! velmora::ScopedUndoRecording::isRecording (&shared))
        app.beginUndoTransaction ("Change chord");

    // The edit is the user's, whatever closed it.
    const velmora::ScopedUndoRecording recording (shared, true);

    for (auto& [chord, value] : finalValues)
        chord->chord.set (value, &shared);
}

void ChordEditController::closeFromOutside (Closing closing)
{
    // Read first, because endEditing resets prelisten. Without an open edit the value is void and
    // reads as false, so the synth is left alone.
    const auto wasPrelistening = static_cast<bool> (prelisten.getValue());
    endEditing (false, closing);

    if (wasPrelistening)
        if (auto* synth = app.getController<SynthController>())
            synth->stopChordPrelisten (false, false);
}

void ChordEditController::stopEditing()
{
    endEditing (true, Closing::newStep);
}

void ChordEditController::insertNewChord()
{
    // Applies only to an edit opened by createChord, which has no model chord, and only once a
    // type has been chosen.
    if (! editing || modelChord != nullptr || ! edited.has_value() || ! edited->type.has_value() || ! editTime.has_value())
        return;

    const auto chord = MusicTheory::Chord (edited->root, *edited->type);
    const auto time = *editTime;

    app.beginUndoTransaction ("Insert chord");
    model.getFile().analysis.chords.addChord (time, chord);
    // applyEdit records nothing for a chord that is not in the model yet, so closing finds no
    // change to commit and the insertion stays the only undo step.
    endEditing (true, Closing::newStep);
}

//==============================================================================
void ChordEditController::setRoot (const ChordSpec& chord)
{
    if (! editing)
        return;

    // Replaces the type along with the root; a missing type is kept as missing, and applyEdit then
    // leaves the model at its original value.
    edited = ChordSpec { toFile (chord.root), chord.type };
    applyEdit();
    previewUpdater->triggerAsyncUpdate();
    listeners.call ([] (Listener& listener) { listener.chordChanged(); });
}

// Changes only what is heard, never the model. Passing nothing makes the sound fall back to the
// edited chord.
void ChordEditController::setPreviewChord (std::optional<ChordSpec> chord)
{
    if (chord.has_value())
        preview = ChordSpec { toFile (chord->root), chord->type };
    else
        preview.reset();

    previewUpdater->triggerAsyncUpdate();
}

void ChordEditController::applyEdit()
{
    // Each change starts again from the state before the edit, so changes replace one another:
    // going from C to G and then to A leaves only C to A. For the same reason, narrowing the scope
    // gives the other chords their old values back.
    if (editorUndo.getNumActionsInCurrentTransaction() > 0)
        editorUndo.undoCurrentTransactionOnly();

    editorUndo.beginNewTransaction();

    if (! edited.has_value() || ! edited->type.has_value() || modelChord == nullptr)
        return;

    if (auto* editController = app.getController<EditController>())
        editController->changeChord (*modelChord, MusicTheory::Chord (edited->root, *edited->type),
                                     static_cast<int> (changeScope.getValue()) - 1, &editorUndo);
}

// Takes back everything the edit has changed so far, but leaves the edit open.
void ChordEditController::undo()
{
    if (editorUndo.getNumActionsInCurrentTransaction() > 0)
        editorUndo.undoCurrentTransactionOnly();

    refreshFromModel();
}

void ChordEditController::refreshFromModel()
{
    // For a chord being created there is no model value to read, so its edited value stays while
    // the edit is open.
    if (modelChord != nullptr)
    {
        const auto value = modelChord->chord.get();
        edited = ChordSpec { value.getRoot(), value.getType() };
    }
    else if (! editing)
    {
        edited.reset();
    }

    listeners.call ([] (Listener& listener) { listener.chordChanged(); });
}

//==============================================================================
void ChordEditController::prelistenChanged (bool restore)
{
    auto* synth = app.getController<SynthController>();

    if (synth == nullptr)
        return;

    // While this is set, modelPropertyChanged ignores changes of the loop. Otherwise a loop change
    // made by the synth during these calls would close the very edit being listened to.
    const juce::ScopedValueSetter<bool> updating (updatingPrelisten, true);

    // Needs a chord, a time and the switch. In the stop branch, `editing` tells the synth whether
    // the edit goes on without prelistening or has ended.
    if (edited.has_value() && editTime.has_value() && static_cast<bool> (prelisten.getValue()))
        synth->startChordPrelisten (edited->root, edited->type, *editTime);
    else
        synth->stopChordPrelisten (editing, restore);
}

void ChordEditController::updatePreview()
{
    // A previewed chord takes precedence over the edited one until it is reset.
    const auto& chord = preview.has_value() ? preview : edited;

    if (! chord.has_value())
        return;

    auto* synth = app.getController<SynthController>();

    if (synth == nullptr)
        return;

    // With prelistening on, the chord is played regardless of the setting; with it off, the
    // setting decides whether a preview is heard at all.
    if (static_cast<bool> (prelisten.getValue()))
        synth->playChord (chord->root, chord->type);
    else if (model.getSettings().autoPrelistenWhileChordEditing.get())
        synth->previewChord (chord->root, chord->type);
}

void ChordEditController::valueChanged (juce::Value& value)
{
    if (! editing)
        return;

    // A new scope applies the same chord again, so the chords now inside or outside the scope are
    // updated at once.
    if (value.refersToSameSourceAs (changeScope))
        applyEdit();
    else if (value.refersToSameSourceAs (prelisten))
        prelistenChanged (true);
}

void ChordEditController::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    // Joining lets one undo take back the loop change and the edit together; when no step is being
    // recorded, the commit opens one itself.
    if (property == model.getFile().engineState.loopBounds && editing && ! updatingPrelisten)
        closeFromOutside (Closing::joinStep);
}

void ChordEditController::chordRemoved (Model::Chord& chord)
{
    // Still in the list: the edit goes into the step that removes it.
    if (editing && modelChord == &chord)
        closeFromOutside (Closing::joinStep);
}

void ChordEditController::chordListChanged()
{
    closeIfChordLeft();
}

void ChordEditController::chordListReplaced()
{
    closeIfChordLeft();
}

// Does nothing after chordRemoved has closed the edit, because modelChord is null by then. A chord
// being created has no model chord either, so list changes leave its edit open.
void ChordEditController::closeIfChordLeft()
{
    // The pointer is only compared: after undo, loading or a replacement the object may be gone,
    // and with it the edit's place in the shared history.
    if (editing && modelChord != nullptr && model.getFile().analysis.chords.indexOf (modelChord) < 0)
        closeFromOutside (Closing::abandon);
}

void ChordEditController::fileClosing()
{
    closeFromOutside (Closing::newStep);
}

//==============================================================================
std::vector<MusicTheory::ChordType> ChordEditController::getTypeSuggestions() const
{
    std::vector<MusicTheory::ChordType> types;

    if (! edited.has_value())
        return types;

    if (edited->type.has_value())
    {
        // Offers types that extend the chosen one or are contained in it: a major triad brings up
        // the major seventh chord, which holds all its intervals, and the reverse.
        for (const auto& type : MusicTheory::ChordType::getChordTypes (1 | 2 | 4 | 8 | 16 | 32 | 64))
            if (containsAll (type.get(), *edited->type) || containsAll (*edited->type, type.get()))
                types.push_back (type.get());

        return types;
    }

    const auto key = model.getFile().analysis.key.get();

    if (! hasKey (key) || edited->root == PitchClass::none)
        return types;

    try
    {
        // Example: in C major the root D is degree 2, whose diatonic chord is minor, so minor is
        // the single suggestion.
        types.push_back (key.getDiatonicChord (key.getDegreeOf (edited->root)).getType());
    }
    catch (const std::exception&)
    {
        // A root outside the key's scale has no diatonic chord.
    }

    return types;
}

std::vector<MusicTheory::ChordType> ChordEditController::getSelectorChordTypes() const
{
    std::vector<MusicTheory::ChordType> types;

    // Asks for fewer groups than getTypeSuggestions, without 1 and 2, and drops the empty type.
    for (const auto& type : MusicTheory::ChordType::getChordTypes (4 | 8 | 16 | 32 | 64))
        if (! (type.get() == MusicTheory::ChordType::none))
            types.push_back (type.get());

    return types;
}

std::vector<PitchClass> ChordEditController::getKeyRootSuggestions() const
{
    std::vector<PitchClass> roots;
    const auto key = model.getFile().getTransposedKey();

    // Without a key there are no degrees, so the list stays empty; C major gives C, D, E, F, G, A
    // and B in that order.
    if (! hasKey (key))
        return roots;

    for (int degree = 1; degree <= 7; ++degree)
        roots.push_back (key.getPitchClassOfDegree (MusicTheory::Degree (degree)));

    return roots;
}

std::vector<PitchClass> ChordEditController::getRootPitchClasses() const
{
    const auto& table = model.getFile().getSpellingTable();

    // The file's own table takes precedence; only when it is empty are the twelve roots derived
    // from the transposed key.
    if (! table.empty())
        return table;

    return spellingTableOf (model.getFile().getTransposedKey());
}
} // namespace velmora::Lirado
