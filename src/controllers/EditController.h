#pragma once

#include "controllers/ControllerBase.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"
#include "musictheory/Chord.h"
#include "musictheory/Key.h"
#include "musictheory/TimeSignature.h"
#include "processors/BeatsSectionsAndChordsProcessor.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::Lirado
{
/** Carries out the user's corrections of the analysis: time signature, downbeat, a bar drawn to
    correct the beats, a reset of key, beats and time signature to the first analysis, a new key
    (which recognises the chords again) and chord changes over a chosen scope. It also ties the
    correction mode to the view: entering or leaving it stops note editing and switches looping on;
    leaving the main view or quitting leaves it.

    The beat-grid corrections re-run part of the analysis from the states the analysis stored with
    the document, one run at a time on the application's pool (`BeatReAnalyzer`), in request order.
    A run works on a copy of the stored state taken when it starts, after every earlier result was
    applied; its result, the stored state's changes included, is applied on the message thread as
    one undo step, each list swapped in one go. A failed run changes nothing and shows its error. A
    result whose document changed while it ran (another song, undo, redo, a change of the stored
    state, or of the key for a chord recalculation) is dropped. Requests never wait for a run.
    [message thread] */
class EditController : public ControllerBase,
                       private velmora::ApplicationContext::Listener,
                       private velmora::ModelPropertyListener,
                       private Model::File::Listener
{
public:
    /** The re-analysis entries the job calls, replaceable for tests. Each fills the result, may write
        the given node (a copy) and throws a std::exception on failure. [pool thread] */
    struct Entries
    {
        using Result = BeatsSectionsAndChordsProcessor::Result;

        std::function<void (juce::ValueTree, Result&)> changeTimeSignature;
        std::function<void (juce::ValueTree, int, const MusicTheory::TimeSignature&, Result&)> shiftDownbeat;
        std::function<void (juce::ValueTree, juce::RelativeTime, Model::Tempo, const MusicTheory::TimeSignature&, Result&)>
            correctBeatDetection;
        std::function<void (juce::ValueTree, Result&)> resetBeatDetection;
        std::function<void (juce::ValueTree, MusicTheory::Key, Result&)> recalculateChords;

        /** The entries of the beats, sections and chords processor. */
        static Entries real();
    };

    /** Runs the re-analysis operations, one request at a time, on the application's pool. */
    class BeatReAnalyzer;

    /** The outcome of a run: the processor's result and the translated error text (empty after a
        successful run). A fresh record has 8 beats per bar. */
    struct AnalysisResult : BeatsSectionsAndChordsProcessor::Result
    {
        juce::String errorMessage;
    };

    /** The operations, with the codes the job uses. */
    enum Operation
    {
        none = 0,
        changeTimeSignatureOperation = 1,
        shiftDownbeatOperation = 2,
        correctBeatsOperation = 3,
        resetBeatDetectionOperation = 4,
        recalculateChordsOperation = 5
    };

    /** Creates the job and listens to the application, the correction mode, the main-window content,
        the analysis key and the document's load state. */
    explicit EditController (ControllerHost& host, Entries entries = Entries::real());
    /** A run still in progress finishes on the pool; its result is dropped. */
    ~EditController() override;

    /** Re-bars the beat grid in `newSignature` and stores it; nothing when it is the song's. */
    void changeTimeSignature (MusicTheory::TimeSignature newSignature);
    /** Moves the first downbeat by `shift` beats (later when positive). A shift requested right
        after a shift that has not been applied yet joins it: both make one step. */
    void shiftDownbeat (int shift);
    /** Tracks the beats again from a bar the user drew at `position`, at `tempo`. */
    void correctBeats (juce::RelativeTime position, Model::Tempo tempo);
    /** Brings back the key, beats, tempo and time signature of the first analysis (the user's sections
        stay) with a progress overlay until the result is applied; the key is written with the rest,
        in the same step. */
    void resetKeyAndTime();
    /** The correction overlay's selection: an empty range brings the loop back as play range with the
        beat grid's metronome; a drawn range becomes play range and metronome bar. Stored as the
        selection either way. */
    void setSelectedRange (juce::Range<juce::RelativeTime> range);
    /** Writes `newChord` into `chord` and, by `scope`, into other chords of the same value: 1 all in
        the loop, 2 all in the chord's section, 3 all in sections of the same part, 4 everywhere, any
        other value the chord only. The writes go into `undo` (the shared history when null). */
    void changeChord (Model::Chord& chord, const MusicTheory::Chord& newChord, int scope, juce::UndoManager* undo);

    /** Undo as the user means it. While corrections wait or run, cancels the newest of them (the
        step the user made last; a run already on the pool finishes there and its result is
        dropped, a reset's progress overlay goes at once), and nothing else; each further call
        cancels the next. When none is left, undoes the newest step of the shared history, and with
        a key change the chord recalculation that waits to join it. */
    void undo();

    /** True while a run is queued or running, or a result waits to be applied. */
    bool isBusy() const noexcept;

    /** The translation key of the error text of `operation`. */
    static juce::String getErrorKey (int operation);
    /** The time signature of a bar of `eighthNotes` eighth notes: odd counts over an eighth, even ones
        halved over a quarter. 0 or less: none (the caller keeps the current one). */
    static std::optional<MusicTheory::TimeSignature> timeSignatureForEighthNotes (int eighthNotes);

private:
    struct Request;
    struct Shared;

    void applicationQuitRequested() override;
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void loadStateChanged (Model::File::State state) override;

    void request (std::unique_ptr<Request> newRequest);
    /** False for a request that makes no undo step of its own: dropped, or joining a key change. */
    static bool isOwnStep (const Request& pending);
    void startNext();
    void runFinished (int serial, AnalysisResult result, juce::ValueTree node);
    void apply (const Request& finished, AnalysisResult& result, const juce::ValueTree& node);

    void replaceBeats (const AnalysisResult& result);
    bool replaceSectionsUnlessModified (const AnalysisResult& result);
    void replaceChords (const AnalysisResult& result);
    void replaceStoredState (const juce::ValueTree& node);
    const Model::Grid& getEighthGrid();

    juce::ValueTree getAnalysisNode();
    juce::ValueTree getStoredStateNode();

    const Entries entries;
    std::unique_ptr<Shared> shared;
    /** The request whose run is on the pool, and the ones waiting for it, oldest first. */
    std::unique_ptr<Request> running;
    std::deque<std::unique_ptr<Request>> queue;
    int lastSerial = 0;
    /** Counts the documents: a load state change that no result caused starts another. */
    int documentSerial = 0;
    /** Set while a result is applied. */
    bool applying = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditController)
};
} // namespace velmora::Lirado
