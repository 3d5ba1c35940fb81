#include "controllers/EditController.h"

#include "controllers/EngineStateController.h"
#include "controllers/ControllerEngine.h"
#include "controllers/ItemLookup.h"
#include "model/AnalysisIdentifiers.h"
#include "model/DocumentIdentifiers.h"
#include "model/Identifiers.h"
#include "model/MusicTheoryStoredForms.h"
#include "model/ReplaceChildrenAction.h"
#include "model/UndoRecording.h"
#include "processors/BeatsSectionsAndChordsIdentifiers.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velmora::Lirado
{
namespace
{
const juce::Identifier quiralProcessorNode { "QuiralProcessor" };
const juce::Identifier initialKeyProperty { "initialKey" };

juce::String getUndoName (int operation)
{
    switch (operation)
    {
        case EditController::changeTimeSignatureOperation: return "Change time signature";
        case EditController::shiftDownbeatOperation: return "Shift downbeat";
        case EditController::correctBeatsOperation: return "Correct beats";
        case EditController::resetBeatDetectionOperation: return "Reset key and time";
        case EditController::recalculateChordsOperation: return "Recalculate chords";
        default: return "Edit";
    }
}

/** The playback tempo after the song's tempo moved from `oldSong` to `newSong`: the speed ratio the
    user chose stays (0.7 of the old tempo becomes 0.7 of the new one). Playing at the song's own speed
    (tempo 0, or the old song tempo itself) and a song that had no tempo follow the new song tempo. */
Model::Tempo keepPlaybackSpeedRatio (Model::Tempo playback, Model::Tempo oldSong, Model::Tempo newSong)
{
    const auto oldBpm = oldSong.getBpm();
    const auto playbackBpm = playback.getBpm();

    if (! std::isfinite (oldBpm) || oldBpm <= 0.0 || ! std::isfinite (playbackBpm) || playbackBpm <= 0.0 || playback == oldSong)
        return newSong;

    const auto bpm = newSong.getBpm() * playbackBpm / oldBpm;
    return std::isfinite (bpm) && bpm > 0.0 ? Model::Tempo (bpm) : newSong;
}
} // namespace

//==============================================================================
/** One request: the operation, its inputs, the copy of the stored state it works on (taken when its
    run starts, so that it builds on every correction applied before it), and what its completion
    needs. */
struct EditController::Request
{
    int serial = 0;
    /** The document the request was made for (see loadStateChanged). */
    int documentSerial = 0;
    /** Its result is dropped: a shift requested after this one's run started took over its amount,
        or an undo cancelled it while it ran. */
    bool dropped = false;
    int operation = none;
    int downbeatShift = 0;
    juce::RelativeTime barStart;
    Model::Tempo barTempo;
    MusicTheory::TimeSignature currentTimeSignature = MusicTheory::TimeSignature::fourFour;
    MusicTheory::TimeSignature newTimeSignature = MusicTheory::TimeSignature::fourFour;
    MusicTheory::Key key { MusicTheory::PitchClass::none, MusicTheory::KeyType::major };
    int beatsPerBar = 8;

    /** The stored state when the run starts. A result replaces the stored node whole and nothing
        changes it in place, so the run may copy it on the pool thread and change its copy. */
    juce::ValueTree node;
    /** The document's generation when the run started. */
    juce::uint64 generation = 0;
    /** Undoable transactions at the request, and whether the result joins the newest one (that of
        the key change that caused the request) when no other step began since. */
    int transactionsAtRequest = 0;
    bool joinsKeyChange = false;
    /** The reset: the key of the first analysis, written when the result is applied. */
    std::optional<MusicTheory::Key> resetKey;
    /** The reset's progress overlay. */
    velmora::OverlayPlacer::HideToken overlay;
};

/** Counts the changes of what a run depends on: the stored states, the key, the time signature, the
    beat list (undo and redo included) and the document's load state. */
struct EditController::Shared : private juce::ValueTree::Listener
{
    explicit Shared (juce::ValueTree analysisNode) : analysis (std::move (analysisNode)) { analysis.addListener (this); }
    ~Shared() override { analysis.removeListener (this); }

    juce::uint64 generation = 0;

private:
    bool concernsRuns (const juce::ValueTree& tree) const
    {
        for (auto node = tree; node.isValid(); node = node.getParent())
        {
            if (node.hasType (Model::AnalysisIDs::INTERMEDIATE_RESULTS) || node.hasType (Model::IDs::BEATS))
                return true;

            if (node == analysis)
                return false;
        }

        return false;
    }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        juce::ignoreUnused (property);

        if (concernsRuns (tree))
            ++generation;
    }
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override { changed (parent, child); }
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override { changed (parent, child); }
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override { changed (parent, {}); }
    void valueTreeRedirected (juce::ValueTree&) override { ++generation; }

    void changed (const juce::ValueTree& parent, const juce::ValueTree& child)
    {
        // The sections, chords and notes are replaced by swapping their list node whole: a run does
        // not read them, as it does not read their items.
        const auto isListRunsDoNotRead = child.hasType (Model::AnalysisIDs::PARTS) || child.hasType (Model::AnalysisIDs::CHORDS)
                                      || child.hasType (Model::AnalysisIDs::NOTES);

        if ((parent == analysis && ! isListRunsDoNotRead) || concernsRuns (parent))
            ++generation;
    }

    juce::ValueTree analysis;
};

//==============================================================================
/** The pool job of one run: works on the request's copy and posts the outcome to the message
    thread, where the controller (if it still exists) decides whether to apply it. The pool deletes
    it when it has finished. */
class EditController::BeatReAnalyzer : public juce::ThreadPoolJob
{
public:
    /** Takes over the request's copy of the stored state, which the message thread no longer uses. */
    BeatReAnalyzer (Request& request, const Entries& entriesToUse, juce::WeakReference<EditController> ownerToUse)
        : juce::ThreadPoolJob ("Beat grid re-analysis"),
          serial (request.serial),
          operation (request.operation),
          downbeatShift (request.downbeatShift),
          barStart (request.barStart),
          barTempo (request.barTempo),
          currentTimeSignature (request.currentTimeSignature),
          key (request.key),
          node (std::exchange (request.node, {})),
          entries (entriesToUse),
          owner (std::move (ownerToUse))
    {
        result.beatsPerBar = request.beatsPerBar;
    }

    JobStatus runJob() override
    {
        // The source stays unchanged (see Request::node); its large binary properties are copied
        // here rather than on the message thread.
        auto source = std::exchange (node, {});
        node = juce::ValueTree (BeatsSectionsAndChordsIdentifiers::BeatsPartsAndChordsProcessor);

        try
        {
            if (source.isValid())
                node = source.createCopy();

            switch (operation)
            {
                case changeTimeSignatureOperation: entries.changeTimeSignature (node, result); break;
                case shiftDownbeatOperation: entries.shiftDownbeat (node, downbeatShift, currentTimeSignature, result); break;
                case correctBeatsOperation: entries.correctBeatDetection (node, barStart, barTempo, currentTimeSignature, result); break;
                case resetBeatDetectionOperation: entries.resetBeatDetection (node, result); break;
                case recalculateChordsOperation: entries.recalculateChords (node, key, result); break;
                default: throw std::logic_error ("operation");
            }

            result.errorMessage = {};
        }
        catch (const std::exception&)
        {
            result.errorMessage = juce::translate (getErrorKey (operation));
        }
        catch (...)
        {
            result.errorMessage = juce::translate (getErrorKey (operation));
        }

        juce::MessageManager::callAsync ([weakOwner = owner, runSerial = serial, outcome = std::move (result),
                                          changedNode = std::move (node), released = std::move (source)]() mutable
                                         {
                                             // The document's node is let go of on the message thread.
                                             released = {};

                                             if (auto* controller = weakOwner.get())
                                                 controller->runFinished (runSerial, std::move (outcome), changedNode);
                                         });
        return jobHasFinished;
    }

private:
    const int serial;
    const int operation;
    const int downbeatShift;
    const juce::RelativeTime barStart;
    const Model::Tempo barTempo;
    const MusicTheory::TimeSignature currentTimeSignature;
    const MusicTheory::Key key;
    juce::ValueTree node;
    const Entries entries;
    const juce::WeakReference<EditController> owner;
    AnalysisResult result;
};

//==============================================================================
EditController::Entries EditController::Entries::real()
{
    using P = BeatsSectionsAndChordsProcessor;
    return { &P::changeTimeSignature, &P::shiftDownbeat, &P::correctBeatDetection, &P::resetBeatDetection, &P::recalculateChords };
}

EditController::EditController (ControllerHost& host, Entries entriesToUse)
    : ControllerBase (host),
      entries (std::move (entriesToUse)),
      shared (std::make_unique<Shared> (getAnalysisNode()))
{
    app.addListener (this);

    auto& file = model.getFile();
    listenTo (file.editState.isInCorrectionMode);
    listenTo (file.viewState.mainWindowContent);
    listenTo (file.analysis.key);
    file.addListener (this);
}

EditController::~EditController()
{
    model.getFile().removeListener (this);
    app.removeListener (this);

    // A run still on the pool works on its own copy; its posted result finds no controller.
    if (running != nullptr)
        running->overlay.hide (true, true);

    for (auto& queued : queue)
        queued->overlay.hide (true, true);
}

juce::ValueTree EditController::getAnalysisNode()
{
    return model.getValueTree().getChildWithName (Model::DocumentIDs::FILE).getChildWithName (Model::AnalysisIDs::ANALYSIS);
}

juce::ValueTree EditController::getStoredStateNode()
{
    return getAnalysisNode()
        .getChildWithName (Model::AnalysisIDs::INTERMEDIATE_RESULTS)
        .getChildWithName (BeatsSectionsAndChordsIdentifiers::BeatsPartsAndChordsProcessor);
}

bool EditController::isBusy() const noexcept
{
    return running != nullptr || ! queue.empty();
}

juce::String EditController::getErrorKey (int operation)
{
    switch (operation)
    {
        case changeTimeSignatureOperation: return "errorCouldNotChangeTimeSignature";
        case shiftDownbeatOperation: return "errorCouldNotShiftDownbeat";
        case correctBeatsOperation: return "errorCouldNotCorrectBeatDetection";
        case resetBeatDetectionOperation: return "errorCouldNotResetBeatDetection";
        case recalculateChordsOperation: return "errorCouldNotRecalculateChords";
        default: return "errorCouldNotCompleteOperation";
    }
}

std::optional<MusicTheory::TimeSignature> EditController::timeSignatureForEighthNotes (int eighthNotes)
{
    if (eighthNotes <= 0)
        return std::nullopt;

    if (eighthNotes % 2 != 0)
        return MusicTheory::TimeSignature (eighthNotes, MusicTheory::NoteValue::eighth);

    return MusicTheory::TimeSignature (eighthNotes / 2, MusicTheory::NoteValue::quarter);
}

//==============================================================================
void EditController::changeTimeSignature (MusicTheory::TimeSignature newSignature)
{
    // Compared with what the song will have once the requests before this one are applied.
    auto expected = model.getFile().analysis.timeSignature.get();

    if (running != nullptr && running->operation == changeTimeSignatureOperation && ! running->dropped)
        expected = running->newTimeSignature;

    for (const auto& queued : queue)
        if (queued->operation == changeTimeSignatureOperation)
            expected = queued->newTimeSignature;

    if (newSignature == expected)
        return;

    auto next = std::make_unique<Request>();
    next->operation = changeTimeSignatureOperation;
    next->newTimeSignature = newSignature;
    next->beatsPerBar = MusicTheory::getNumEighthNotesInBar (newSignature);
    request (std::move (next));
}

void EditController::shiftDownbeat (int shift)
{
    auto next = std::make_unique<Request>();
    next->operation = shiftDownbeatOperation;
    next->downbeatShift = shift;

    // Shifts in a row make one step: a waiting shift takes this amount as well; a running one
    // hands its amount over to this request, which starts from where it started, and its own
    // result is dropped.
    auto* newest = ! queue.empty() ? queue.back().get() : running.get();

    if (newest != nullptr && newest->operation == shiftDownbeatOperation && ! newest->dropped)
    {
        if (newest != running.get())
        {
            newest->downbeatShift += shift;
            return;
        }

        next->downbeatShift += newest->downbeatShift;
        newest->dropped = true;
    }

    request (std::move (next));
}

void EditController::correctBeats (juce::RelativeTime position, Model::Tempo tempo)
{
    auto next = std::make_unique<Request>();
    next->operation = correctBeatsOperation;
    next->barStart = position;
    next->barTempo = tempo;
    request (std::move (next));
}

void EditController::resetKeyAndTime()
{
    const auto stored = getAnalysisNode()
                            .getChildWithName (Model::AnalysisIDs::INTERMEDIATE_RESULTS)
                            .getChildWithName (quiralProcessorNode)
                            .getProperty (initialKeyProperty);

    // The key of the first analysis is written when the reset is applied, in its step and after
    // the corrections requested before it; the reset brings back its chords itself.
    auto next = std::make_unique<Request>();
    next->operation = resetBeatDetectionOperation;

    if (! stored.isVoid())
        next->resetKey = velmora::StoredForm<MusicTheory::Key>::fromVar (stored);

    next->overlay = app.showProgressOverlay (juce::translate ("msgResettingKeyAndTime"));
    request (std::move (next));
}

bool EditController::isOwnStep (const Request& pending)
{
    // The chords of a key change join the key change's step, which is in the history already.
    return ! pending.dropped && ! pending.joinsKeyChange;
}

void EditController::undo()
{
    // The corrections not yet applied are the newest steps the user has made: the newest of them
    // goes first, and nothing else.
    for (auto waiting = queue.rbegin(); waiting != queue.rend(); ++waiting)
    {
        if (isOwnStep (**waiting))
        {
            (*waiting)->overlay.hide (true);
            queue.erase (std::next (waiting).base());
            return;
        }
    }

    if (running != nullptr && isOwnStep (*running))
    {
        // The run cannot be stopped on the pool; its result is dropped when it arrives.
        running->dropped = true;
        running->overlay.hide (true);
        return;
    }

    // The newest step is applied. When it is a key change whose chords are still to come, they go
    // with it: a recalculation that ran after the undo would make a step of its own for the old key.
    auto& history = app.getUndoManager();
    const auto steps = history.getUndoDescriptions().size();
    const auto belongsToNewestStep = [steps] (const Request& pending)
    { return pending.joinsKeyChange && pending.transactionsAtRequest + 1 == steps; };

    queue.erase (std::remove_if (queue.begin(), queue.end(), [&] (const auto& waiting) { return belongsToNewestStep (*waiting); }),
                 queue.end());

    if (running != nullptr && belongsToNewestStep (*running))
        running->dropped = true;

    history.undo();
}

void EditController::request (std::unique_ptr<Request> next)
{
    next->serial = ++lastSerial;
    next->documentSerial = documentSerial;
    next->transactionsAtRequest = app.getUndoManager().getUndoDescriptions().size();

    // A chord recalculation reads the key when it runs: a waiting one is replaced by the newer.
    if (next->operation == recalculateChordsOperation)
        queue.erase (std::remove_if (queue.begin(), queue.end(),
                                     [] (const auto& queued) { return queued->operation == recalculateChordsOperation; }),
                     queue.end());

    queue.push_back (std::move (next));
    startNext();
}

void EditController::startNext()
{
    if (running != nullptr)
        return;

    while (running == nullptr && ! queue.empty())
    {
        running = std::move (queue.front());
        queue.pop_front();

        // Requests made for a document that has since gone.
        if (running->documentSerial != documentSerial)
        {
            running->overlay.hide (true);
            running.reset();
        }
    }

    if (running == nullptr)
        return;

    // Taken now, after every earlier result was applied, so that this run builds on them.
    auto& file = model.getFile();
    running->currentTimeSignature = file.analysis.timeSignature.get();
    running->key = file.analysis.key.get();
    running->generation = shared->generation;

    const auto stored = getStoredStateNode();
    running->node = stored;
    app.getThreadPool().addJob (new BeatReAnalyzer (*running, entries, this), true);
}

void EditController::runFinished (int serial, AnalysisResult result, juce::ValueTree node)
{
    if (running == nullptr || running->serial != serial)
        return;

    const auto finished = std::move (running);
    const auto& analysis = model.getFile().analysis;
    const auto documentUnchanged = finished->documentSerial == documentSerial && finished->generation == shared->generation
                                   && (finished->operation != recalculateChordsOperation || finished->key == analysis.key.get())
                                   && finished->currentTimeSignature == analysis.timeSignature.get();

    if (! finished->dropped && documentUnchanged)
    {
        if (result.errorMessage.isNotEmpty())
            app.showErrorMessage (result.errorMessage);
        else
            apply (*finished, result, node);
    }

    finished->overlay.hide (true);
    startNext();
}

//==============================================================================
void EditController::apply (const Request& finished, AnalysisResult& result, const juce::ValueTree& node)
{
    auto& file = model.getFile();
    auto& analysis = file.analysis;
    auto& undo = app.getUndoManager();
    const auto operation = finished.operation;

    // The stored analysis covers the audio the song was analysed from, which may have been longer
    // than the audio it plays now (cut, and adopted with the song's corrections): nothing of a
    // correction lies past the song's end.
    if (const auto end = file.length.get(); end > juce::RelativeTime())
    {
        const auto leaveOutFromEnd = [end] (auto& items) { items.erase (items.lower_bound (end), items.end()); };
        leaveOutFromEnd (result.beats);
        leaveOutFromEnd (result.sections);
        leaveOutFromEnd (result.chords);
    }

    // The chords of a key change join the key change's undo step unless another step began since.
    // A key change's listeners (and so the request) run before the history files the change as a
    // new step: that step is one more than counted at the request.
    const auto keyStep = finished.transactionsAtRequest + (operation == recalculateChordsOperation ? 1 : 0);

    if (! finished.joinsKeyChange || undo.getUndoDescriptions().size() != keyStep)
        app.beginUndoTransaction (getUndoName (operation));

    // The writes below are the result of a request, not new requests.
    const juce::ScopedValueSetter<bool> applyingResult (applying, true);

    if (operation == resetBeatDetectionOperation && finished.resetKey.has_value())
        analysis.key = *finished.resetKey;

    replaceStoredState (node);

    const auto snapSections = [this, &file] {
        file.analysis.sections.snapToGrid (getEighthGrid());
        file.updateGrids();
    };

    switch (operation)
    {
        case changeTimeSignatureOperation:
        case shiftDownbeatOperation:
        case correctBeatsOperation:
        {
            const auto oldSongTempo = analysis.tempo.get();

            if (operation == changeTimeSignatureOperation)
                analysis.timeSignature = finished.newTimeSignature;

            if (operation != shiftDownbeatOperation)
                analysis.tempo = result.tempo;

            replaceBeats (result);
            const auto modified = replaceSectionsUnlessModified (result);
            file.updateGrids();
            analysis.beats.notifyBeatsChanged();
            file.setLoadState (Model::File::State::opened);

            if (operation != shiftDownbeatOperation)
            {
                file.engineState.tempo = keepPlaybackSpeedRatio (file.engineState.tempo.get(), oldSongTempo, analysis.tempo.get());
                analysis.chords.snapToGrid (getEighthGrid());
            }

            if (modified)
                snapSections();

            break;
        }

        case resetBeatDetectionOperation:
        {
            const auto oldSongTempo = analysis.tempo.get();
            analysis.tempo = result.tempo;
            replaceBeats (result);
            file.updateGrids();
            analysis.sections.snapToGrid (getEighthGrid());
            replaceChords (result);

            // A grid without beats has no bar length: the time signature stays.
            if (const auto signature = timeSignatureForEighthNotes (result.beatsPerBar))
                analysis.timeSignature = *signature;

            analysis.beats.notifyBeatsChanged();
            file.engineState.tempo = keepPlaybackSpeedRatio (file.engineState.tempo.get(), oldSongTempo, analysis.tempo.get());
            file.setLoadState (Model::File::State::opened);
            break;
        }

        case recalculateChordsOperation:
            replaceChords (result);
            file.setLoadState (Model::File::State::opened);
            break;

        default:
            break;
    }
}

void EditController::replaceStoredState (const juce::ValueTree& node)
{
    auto results = getAnalysisNode().getChildWithName (Model::AnalysisIDs::INTERMEDIATE_RESULTS);

    if (! getStoredStateNode().isValid() || node.getParent().isValid())
        return;

    // The run's node takes the stored one's place whole: its large binary properties are neither
    // compared nor copied, and undo puts the old node back.
    const auto& type = BeatsSectionsAndChordsIdentifiers::BeatsPartsAndChordsProcessor;
    juce::Array<juce::ValueTree> replacement { node };

    if (auto* undo = velmora::ScopedUndoRecording::forWrite (&app.getUndoManager()))
        undo->perform (new velmora::ReplaceChildrenAction (results, type, replacement, nullptr));
    else
        velmora::ReplaceChildrenAction::swapChildren (results, type, replacement, nullptr);
}

const Model::Grid& EditController::getEighthGrid()
{
    return model.getFile().grids.getGrid (Model::Grid::Resolution::eighth, Model::Grid::TupletMode::straight, 0, 1);
}

void EditController::replaceBeats (const AnalysisResult& result)
{
    model.getFile().analysis.beats.replaceBeats (result.beats);
}

bool EditController::replaceSectionsUnlessModified (const AnalysisResult& result)
{
    auto& sections = model.getFile().analysis.sections;
    const auto modified = sections.wasModified.get();

    if (! modified)
    {
        std::vector<Model::Sections::Entry> replacement;
        replacement.reserve (result.sections.size());

        for (const auto& [time, section] : result.sections)
            replacement.push_back ({ time, section.index, section.label });

        sections.replaceSections (replacement);
    }

    sections.wasModified = modified;
    return modified;
}

void EditController::replaceChords (const AnalysisResult& result)
{
    model.getFile().analysis.chords.replaceChords (result.chords);
}

//==============================================================================
void EditController::setSelectedRange (juce::Range<juce::RelativeTime> range)
{
    auto& file = model.getFile();
    auto* engineStateController = app.getController<EngineStateController>();
    auto& engine = app.getControllerEngine();

    if (range.getStart() == range.getEnd())
    {
        if (engineStateController != nullptr)
            engineStateController->setPlayRange (file.viewState.zoomBounds.get(), true);

        engine.updateMetronomeClicks();
    }
    else
    {
        if (engineStateController != nullptr)
            engineStateController->setPlayRange (range, true);

        engine.setMetronomeClicksForRange (range, file.analysis.timeSignature.get());
    }

    file.viewState.selectedLoopBounds = velmora::Optional<juce::Range<juce::RelativeTime>> (range);
}

void EditController::changeChord (Model::Chord& chord, const MusicTheory::Chord& newChord, int scope, juce::UndoManager* undo)
{
    auto& file = model.getFile();
    auto& chords = file.analysis.chords;
    const auto& sections = file.analysis.sections;
    const auto old = chord.chord.get();

    std::vector<Model::Chord*> toSet;

    const auto addRange = [&] (juce::Range<juce::RelativeTime> timeRange) {
        const auto positions = findItemsInRange (chords, timeRange);

        for (int i = positions.getStart(); i < positions.getEnd(); ++i)
            if (auto* candidate = chords[i]; candidate->chord.get() == old && std::find (toSet.begin(), toSet.end(), candidate) == toSet.end())
                toSet.push_back (candidate);
    };

    switch (scope)
    {
        case 1:
            addRange (file.viewState.zoomBounds.get());
            break;

        case 2:
            if (const auto at = findItemAt (sections, chord.timestamp.get()); at.item != nullptr)
                addRange (at.range);
            break;

        case 3:
            if (const auto at = findItemAt (sections, chord.timestamp.get()); at.item != nullptr)
                for (auto* section : sections)
                    if (section->partIndex.get() == at.item->partIndex.get())
                        addRange (findItemAt (sections, section->timestamp.get()).range);
            break;

        case 4:
            for (auto* candidate : chords)
                if (candidate->chord.get() == old)
                    toSet.push_back (candidate);
            break;

        default:
            toSet.push_back (&chord);
            break;
    }

    for (auto* target : toSet)
        target->chord.set (newChord, undo);
}

//==============================================================================
void EditController::applicationQuitRequested()
{
    model.getFile().editState.isInCorrectionMode = false;
}

void EditController::modelPropertyChanged (velmora::ModelPropertySpec& property)
{
    auto& file = model.getFile();

    if (property == file.editState.isInCorrectionMode)
    {
        file.editState.isInNoteEditMode = false;
        file.engineState.isLooping = true;
    }
    else if (property == file.viewState.mainWindowContent)
    {
        file.editState.isInCorrectionMode = false;
    }
    else if (property == file.analysis.key)
    {
        // Undo and redo bring back the chords of the key change with it; a recalculation would
        // empty the redo list. A reset being applied brings back the chords of its key itself.
        if (file.isReady() && ! applying && ! app.getUndoManager().isPerformingUndoRedo())
        {
            auto next = std::make_unique<Request>();
            next->operation = recalculateChordsOperation;
            next->joinsKeyChange = true;
            request (std::move (next));
        }
    }
}

void EditController::loadStateChanged (Model::File::State)
{
    ++shared->generation;

    // Applying a result marks the document ready: that is no other document.
    if (! applying)
        ++documentSerial;
}
} // namespace velmora::Lirado
