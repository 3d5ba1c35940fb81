#include "controllers/EditController.h"

#include "controllers/EngineStateController.h"
#include "controllers/ControllerEngine.h"
#include "controllers/ItemLookup.h"
#include "model/AnalysisIdentifiers.h"
#include "model/DocumentIdentifiers.h"
#include "model/Identifiers.h"
#include "model/MusicTheoryStoredForms.h"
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
/** One request: the operation, its inputs, the copy of the stored state it works on, and what its
    completion needs. */
struct EditController::Request
{
    int serial = 0;
    int operation = none;
    int downbeatShift = 0;
    juce::RelativeTime barStart;
    Model::Tempo barTempo;
    MusicTheory::TimeSignature currentTimeSignature = MusicTheory::TimeSignature::fourFour;
    MusicTheory::TimeSignature newTimeSignature = MusicTheory::TimeSignature::fourFour;
    MusicTheory::Key key { MusicTheory::PitchClass::none, MusicTheory::KeyType::major };
    int beatsPerBar = 8;

    /** A copy of the stored state taken at the request; handed to the run, which changes it. */
    juce::ValueTree node;
    /** The document's generation at the request. */
    juce::uint64 generation = 0;
    /** Undoable transactions at the request, and whether the result joins the newest one (that of
        the key change that caused the request) when no other step began since. */
    int transactionsAtRequest = 0;
    bool joinsKeyChange = false;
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
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override { changed (parent); }
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override { changed (parent); }
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override { changed (parent); }
    void valueTreeRedirected (juce::ValueTree&) override { ++generation; }

    void changed (const juce::ValueTree& parent)
    {
        if (parent == analysis || concernsRuns (parent))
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
        try
        {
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
                                          changedNode = std::move (node)]() mutable
                                         {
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

    if (pending != nullptr)
        pending->overlay.hide (true, true);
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
    return running != nullptr || pending != nullptr;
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
    if (newSignature == model.getFile().analysis.timeSignature.get())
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

    // The newest request is a shift whose result is not in the document yet: it will be dropped, so
    // this one moves by both.
    const auto* newest = pending != nullptr ? pending.get() : running.get();

    if (newest != nullptr && newest->operation == shiftDownbeatOperation && newest->serial == lastSerial)
        next->downbeatShift += newest->downbeatShift;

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
    auto& analysis = model.getFile().analysis;
    const auto stored = getAnalysisNode()
                            .getChildWithName (Model::AnalysisIDs::INTERMEDIATE_RESULTS)
                            .getChildWithName (quiralProcessorNode)
                            .getProperty (initialKeyProperty);

    auto& undo = app.getUndoManager();
    const auto transactionsBefore = undo.getUndoDescriptions().size();

    if (! stored.isVoid())
    {
        app.beginUndoTransaction (getUndoName (resetBeatDetectionOperation));
        analysis.key = velmora::StoredForm<MusicTheory::Key>::fromVar (stored);
    }

    auto next = std::make_unique<Request>();
    next->joinsKeyChange = undo.getUndoDescriptions().size() != transactionsBefore;
    next->operation = resetBeatDetectionOperation;
    next->overlay = app.showProgressOverlay (juce::translate ("msgResettingKeyAndTime"));
    request (std::move (next));
}

void EditController::request (std::unique_ptr<Request> next)
{
    auto& file = model.getFile();
    next->serial = ++lastSerial;
    next->currentTimeSignature = file.analysis.timeSignature.get();
    next->key = file.analysis.key.get();
    next->generation = shared->generation;
    next->transactionsAtRequest = app.getUndoManager().getUndoDescriptions().size();

    const auto stored = getStoredStateNode();
    next->node = stored.isValid() ? stored.createCopy() : juce::ValueTree (BeatsSectionsAndChordsIdentifiers::BeatsPartsAndChordsProcessor);

    if (running == nullptr)
    {
        running = std::move (next);
        startNext();
        return;
    }

    // A queued request that never ran is replaced; its overlay goes with it.
    if (pending != nullptr)
        pending->overlay.hide (true);

    pending = std::move (next);
}

void EditController::startNext()
{
    jassert (running != nullptr);
    app.getThreadPool().addJob (new BeatReAnalyzer (*running, entries, this), true);
}

void EditController::runFinished (int serial, AnalysisResult result, juce::ValueTree node)
{
    if (running == nullptr || running->serial != serial)
        return;

    const auto finished = std::move (running);

    if (pending != nullptr)
    {
        running = std::move (pending);
        startNext();
    }

    const auto isNewest = finished->serial == lastSerial;
    const auto& analysis = model.getFile().analysis;
    const auto documentUnchanged = finished->generation == shared->generation && finished->key == analysis.key.get()
                                   && finished->currentTimeSignature == analysis.timeSignature.get();

    if (isNewest && documentUnchanged)
    {
        if (result.errorMessage.isNotEmpty())
            app.showErrorMessage (result.errorMessage);
        else
            apply (*finished, result, node);
    }

    finished->overlay.hide (true);
}

//==============================================================================
void EditController::apply (const Request& finished, AnalysisResult& result, const juce::ValueTree& node)
{
    auto& file = model.getFile();
    auto& analysis = file.analysis;
    auto& undo = app.getUndoManager();
    const auto operation = finished.operation;

    // The chords of a key change join the key change's undo step unless another step began since.
    // A key change's listeners (and so the request) run before the history files the change as a
    // new step: that step is one more than counted at the request.
    const auto keyStep = finished.transactionsAtRequest + (operation == recalculateChordsOperation ? 1 : 0);

    if (! finished.joinsKeyChange || undo.getUndoDescriptions().size() != keyStep)
        app.beginUndoTransaction (getUndoName (operation));

    copyStoredState (node);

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

void EditController::copyStoredState (const juce::ValueTree& node)
{
    auto stored = getStoredStateNode();

    if (! stored.isValid())
        return;

    auto* undo = &app.getUndoManager();

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);

        if (! stored.hasProperty (name) || stored[name] != node[name])
            stored.setProperty (name, node[name], undo);
    }

    for (int i = stored.getNumProperties(); --i >= 0;)
    {
        const auto name = stored.getPropertyName (i);

        if (! node.hasProperty (name))
            stored.removeProperty (name, undo);
    }
}

const Model::Grid& EditController::getEighthGrid()
{
    return model.getFile().grids.getGrid (Model::Grid::Resolution::eighth, Model::Grid::TupletMode::straight, 0, 1);
}

void EditController::replaceBeats (const AnalysisResult& result)
{
    auto& beats = model.getFile().analysis.beats;

    while (! beats.isEmpty())
        beats.remove (beats[beats.size() - 1]);

    for (const auto& [time, indexInBar] : result.beats)
        beats.addBeat (time, indexInBar);
}

bool EditController::replaceSectionsUnlessModified (const AnalysisResult& result)
{
    auto& sections = model.getFile().analysis.sections;
    const auto modified = sections.wasModified.get();

    if (! modified)
    {
        while (! sections.isEmpty())
            sections.remove (sections[sections.size() - 1]);

        for (const auto& [time, section] : result.sections)
            sections.addSection (time, section.index, section.label);
    }

    sections.wasModified = modified;
    return modified;
}

void EditController::replaceChords (const AnalysisResult& result)
{
    auto& chords = model.getFile().analysis.chords;

    while (! chords.isEmpty())
        chords.remove (chords[chords.size() - 1]);

    for (const auto& [time, chord] : result.chords)
        chords.addChord (time, chord);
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
        // empty the redo list.
        if (file.isReady() && ! app.getUndoManager().isPerformingUndoRedo())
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
}
} // namespace velmora::Lirado
