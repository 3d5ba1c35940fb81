/*
 * Turns the song's notes and chords into timed MIDI sequences for the engine, and sends live
 * messages for auditioned keys, timed notes and chords being edited. Model callbacks only trigger
 * one of two async updaters, so a burst of edits ends in one rebuild of the affected sequence.
 * Live messages pass through send(), stamped with the current time, and a started pitch is
 * remembered so that its note-off matches. The pre-listen adds playback to a live chord: it
 * overwrites loop, start position and chord switch after saving them, so startChordPrelisten()
 * needs a later stopChordPrelisten() to bring them back.
 */
#include "controllers/SynthController.h"

#include "controllers/ControllerEngine.h"
#include "musictheory/Chord.h"
#include "musictheory/ChordVoicing.h"

#include <algorithm>

namespace velmora::Lirado
{
namespace
{
using RT = juce::RelativeTime;

/** The shortest gap kept between a sequence note's end and the next note on the same pitch. */
const RT noteEndGap (0.01);

double nowInSeconds()
{
    // The counter is a whole number of milliseconds; dividing by 1000.0 rather than 1000 keeps the
    // fraction, so 1500 gives 1.5 s.
    return juce::Time::getMillisecondCounter() / 1000.0;
}

/** The pitches of the chord (the root alone without a type) voiced near `key`, as MIDI numbers. */
std::vector<int> chordNoteNumbers (MusicTheory::PitchClass root, const std::optional<MusicTheory::ChordType>& type,
                                   const MusicTheory::Key& key)
{
    std::vector<int> numbers;

    // Without a root the list stays empty, so soundChord() then only silences the chord before it.
    if (root == MusicTheory::PitchClass::none)
        return numbers;

    if (type.has_value())
        MusicTheory::forEachVoicedChordPitch (MusicTheory::Chord (root, *type), key,
                                              [&numbers] (const MusicTheory::Pitch& pitch) { numbers.push_back (pitch.getMidiNoteNumber()); });
    else
        numbers.push_back (MusicTheory::voicePitchClassNearKey (root, key).getMidiNoteNumber());

    return numbers;
}
} // namespace

//==============================================================================
/** Runs one function once per message-loop turn after any number of triggers. */
class SynthController::Updater : public juce::AsyncUpdater
{
public:
    explicit Updater (std::function<void()> functionToRun) : function (std::move (functionToRun)) {}
    // A pending update would call the function, which captures the controller, so it must not
    // outlive this object.
    ~Updater() override { cancelPendingUpdate(); }

    void handleAsyncUpdate() override { function(); }

private:
    std::function<void()> function;
};

/** Sends the note-off of one note played for a fixed time. Owned by the controller, which sends the
    note-offs still due when it goes. */
class SynthController::DelayedNoteOff : private juce::Timer
{
public:
    DelayedNoteOff (SynthController& ownerToUse, int channelToUse, int noteToUse, int durationMs)
        : owner (ownerToUse), channel (channelToUse), note (noteToUse)
    {
        // A duration of 0 or less still gets a timer of 1 ms, so the note-off is sent in any case.
        startTimer (std::max (1, durationMs));
    }

    ~DelayedNoteOff() override { stopTimer(); }

    void sendNoteOff() { owner.send (juce::MidiMessage::noteOff (channel, note).withTimeStamp (nowInSeconds())); }

private:
    void timerCallback() override
    {
        // A juce::Timer repeats until stopped; stopping it first makes this a single note-off.
        stopTimer();
        sendNoteOff();
        owner.noteOffFired (this);
    }

    SynthController& owner;
    const int channel, note;
};

/** Silences a previewed chord. */
class SynthController::SilenceTimer : public juce::Timer
{
public:
    explicit SilenceTimer (SynthController& ownerToUse) : owner (ownerToUse) {}

    // silence() stops this timer itself, so a preview ends once and the timer does not repeat.
    void timerCallback() override { owner.silence(); }

private:
    SynthController& owner;
};

//==============================================================================
SynthController::SynthController (ControllerHost& host)
    : ControllerBase (host),
      noteUpdater (std::make_unique<Updater> ([this] { app.getControllerEngine().setNoteSequence (buildNoteSequence()); })),
      chordUpdater (std::make_unique<Updater> ([this] { app.getControllerEngine().setChordSequence (buildChordSequence()); })),
      silenceTimer (std::make_unique<SilenceTimer> (*this))
{
    // The updaters already exist when the listeners are added, so a callback finds them ready.
    // Nothing is built here: the first sequences follow from fileOpened() or a change in the
    // model.
    auto& file = model.getFile();
    file.addListener (this);
    file.engineState.addListener (this);
    file.analysis.notes.addListener (this);
    file.analysis.chords.addListener (this);
    listenTo (file.engineState.transpose);
    listenTo (file.engineState.octaveUp);
}

SynthController::~SynthController()
{
    auto& file = model.getFile();
    file.analysis.chords.removeListener (this);
    file.analysis.notes.removeListener (this);
    file.engineState.removeListener (this);
    file.removeListener (this);

    silenceTimer->stopTimer();

    // Destroying an entry only stops its timer, so the note-offs still due are sent here before
    // the list is cleared.
    for (auto& noteOff : delayedNoteOffs)
        noteOff->sendNoteOff();

    delayedNoteOffs.clear();
}

void SynthController::send (const juce::MidiMessage& message)
{
    app.getControllerEngine().addMidiMessage (message);
}

//==============================================================================
int SynthController::getSequenceTransposition() const
{
    const auto& engineState = model.getFile().engineState;
    // Both sequences use this sum, in semitones: a transpose of -3 with octaveUp on gives +9.
    return engineState.transpose.get() + (engineState.octaveUp.get() ? 12 : 0);
}

juce::MidiMessageSequence SynthController::buildNoteSequence()
{
    juce::MidiMessageSequence sequence;
    const auto shift = getSequenceTransposition();

    for (const auto* note : model.getFile().analysis.notes)
    {
        if (note->isMuted.get())
            continue;

        // A note at 2.0 s lasting 0.5 s gets its note-off at 2.49 s. One lasting 0.005 s would end
        // at 1.995 s, before its start, so the maximum puts the note-off at 2.0 s. The note-on is
        // added first and addEvent() keeps the order of equal times, so it still comes before that
        // note-off.
        const auto on = note->timestamp.get();
        // A very short note still ends after it starts, so its note-off finds it sounding.
        const auto off = std::max (on, on + note->length.get() - noteEndGap);
        const auto number = note->pitch.get().getMidiNoteNumber() + shift;

        sequence.addEvent (juce::MidiMessage::noteOn (noteSequenceChannel, number, (juce::uint8) 127).withTimeStamp (on.inSeconds()));
        sequence.addEvent (juce::MidiMessage::noteOff (noteSequenceChannel, number).withTimeStamp (off.inSeconds()));
    }

    // Links note-ons to their note-offs, so it has to run after the last event is added.
    sequence.updateMatchedPairs();
    return sequence;
}

juce::MidiMessageSequence SynthController::buildChordSequence()
{
    juce::MidiMessageSequence sequence;
    const auto& file = model.getFile();
    const auto shift = getSequenceTransposition();
    const auto key = file.analysis.key.get();

    // The transposed pitches of the chord before, still waiting for their note-offs. A chord has
    // no length of its own here: it lasts until the next one starts. With chords at 0 s and 2 s in
    // a 5 s song, the first ends at 2 s and the second at 5 s.
    std::vector<int> previous;

    for (const auto* chord : file.analysis.chords)
    {
        const auto time = chord->timestamp.get().inSeconds();
        const auto value = chord->chord.get();

        // The old chord's note-offs go in before the new note-ons of the same time. A pitch that
        // both chords share is thus released and struck again; the other way round, the note-off
        // would cut the new note.
        for (auto number : previous)
            sequence.addEvent (juce::MidiMessage::noteOff (chordChannel, number).withTimeStamp (time));

        previous.clear();
        MusicTheory::forEachVoicedChordPitch (value, key, [&] (const MusicTheory::Pitch& pitch) {
            previous.push_back (pitch.getMidiNoteNumber() + shift);
        });

        for (auto number : previous)
            sequence.addEvent (juce::MidiMessage::noteOn (chordChannel, number, (juce::uint8) 127).withTimeStamp (time));
    }

    // No chord follows the last one, so the end of the song releases it.
    for (auto number : previous)
        sequence.addEvent (juce::MidiMessage::noteOff (chordChannel, number).withTimeStamp (file.length.get().inSeconds()));

    return sequence;
}

void SynthController::triggerNoteUpdate() { noteUpdater->triggerAsyncUpdate(); }
void SynthController::triggerChordUpdate() { chordUpdater->triggerAsyncUpdate(); }

void SynthController::modelPropertyChanged (velmora::ModelPropertySpec&)
{
    // The listened properties are the two parts of the transposition, which shifts notes and
    // chords alike, so both sequences are rebuilt.
    triggerNoteUpdate();
    triggerChordUpdate();
}

void SynthController::fileOpened()
{
    triggerNoteUpdate();
    triggerChordUpdate();
}

void SynthController::notePropertyChanged (Model::Note&, velmora::ModelPropertySpec&) { triggerNoteUpdate(); }
void SynthController::noteAdded (Model::Note&) { triggerNoteUpdate(); }
void SynthController::noteRemoved (Model::Note&) { triggerNoteUpdate(); }
void SynthController::noteListChanged() { triggerNoteUpdate(); }
void SynthController::chordPropertyChanged (Model::Chord&, velmora::ModelPropertySpec&) { triggerChordUpdate(); }
void SynthController::chordAdded (Model::Chord&) { triggerChordUpdate(); }
void SynthController::chordRemoved (Model::Chord&) { triggerChordUpdate(); }
void SynthController::chordListChanged() { triggerChordUpdate(); }

//==============================================================================
void SynthController::auditionedNoteChanged (int noteNumber)
{
    // 0 stands for no note. A repeat of the sounding note is ignored so that it isn't struck
    // again; going from 60 to 64 sends note-off 60, then note-on 64, and a following 0 sends
    // note-off 64.
    if (noteNumber != 0 && noteNumber == auditionedNote)
        return;

    if (auditionedNote != 0)
        send (juce::MidiMessage::noteOff (liveNoteChannel, auditionedNote).withTimeStamp (nowInSeconds()));

    auditionedNote = 0;

    if (noteNumber != 0)
    {
        send (juce::MidiMessage::noteOn (liveNoteChannel, noteNumber, (juce::uint8) 127).withTimeStamp (nowInSeconds()));
        auditionedNote = noteNumber;
    }
}

void SynthController::playNote (int channel, int noteNumber, int durationMs)
{
    send (juce::MidiMessage::noteOn (channel, noteNumber, (juce::uint8) 127).withTimeStamp (nowInSeconds()));
    // The list owns the timer object and so keeps the note-off due until it fires or the
    // controller goes.
    delayedNoteOffs.push_back (std::make_unique<DelayedNoteOff> (*this, channel, noteNumber, durationMs));
}

void SynthController::noteOffFired (DelayedNoteOff* noteOff)
{
    // Deleted later in this turn: the timer callback that called here is still on the stack.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<SynthController> (this), noteOff] {
        // The controller may be gone by the time this runs, hence the weak reference. The pointer
        // is only compared, never followed, and the entry stays in the list until this erases it.
        if (auto* self = weak.get())
            std::erase_if (self->delayedNoteOffs, [noteOff] (const auto& entry) { return entry.get() == noteOff; });
    });
}

void SynthController::silence()
{
    // A preview's timer may still be running when another chord replaces it; left alone, it would
    // cut the new chord short.
    silenceTimer->stopTimer();

    for (auto number : soundingNotes)
        send (juce::MidiMessage::noteOff (chordChannel, number).withTimeStamp (nowInSeconds()));

    soundingNotes.clear();
}

void SynthController::soundChord (MusicTheory::PitchClass root, const std::optional<MusicTheory::ChordType>& type)
{
    silence();

    const auto& file = model.getFile();
    // The octave switch is left out on purpose of live chords: only the sequences add its 12
    // semitones.
    const auto shift = file.engineState.transpose.get();

    for (auto number : chordNoteNumbers (root, type, file.analysis.key.get()))
    {
        send (juce::MidiMessage::noteOn (chordChannel, number + shift, (juce::uint8) 127).withTimeStamp (nowInSeconds()));
        // The transposed number is stored, so the note-off matches even if the transposition
        // changes while the chord sounds: 60 with a transpose of 2 is kept as 62.
        soundingNotes.push_back (number + shift);
    }
}

void SynthController::previewChord (MusicTheory::PitchClass root, std::optional<MusicTheory::ChordType> type)
{
    soundChord (root, type);
    // Started after soundChord(), whose call to silence() would stop the timer again.
    silenceTimer->startTimer (previewDurationMs);
}

void SynthController::playChord (MusicTheory::PitchClass root, std::optional<MusicTheory::ChordType> type)
{
    soundChord (root, type);
}

//==============================================================================
void SynthController::startChordPrelisten (MusicTheory::PitchClass root, std::optional<MusicTheory::ChordType> type, RT time)
{
    auto& file = model.getFile();
    const auto loop = file.viewState.zoomBounds.get();

    // The fallback end when no later chord exists. The search below takes the first chord strictly
    // after the given time, so the edited chord at that time doesn't end its own range; it relies
    // on the chords being in time order.
    auto end = std::min (loop.getEnd(), file.length.get());

    for (const auto* chord : file.analysis.chords)
    {
        if (chord->timestamp.get() > time)
        {
            end = chord->timestamp.get();
            break;
        }
    }

    // The range is clipped to the loop and never ends before it starts. With a loop of 4 to 12 s
    // and a time of 6 s, a next chord at 8 s gives 6 to 8 s, and one at 14 s gives 6 to 12 s.
    const auto start = std::max (time, loop.getStart());
    const juce::Range<RT> range (start, std::max (start, std::min (end, loop.getEnd())));

    if (! (savedPlayRange.has_value() && *savedPlayRange == range))
    {
        // Saved once per pre-listen: a later start (another chord, or one during a preview) keeps
        // what the first one saved.
        if (! savedPlayRange.has_value())
        {
            savedPlayRange = file.engineState.loopBounds.get();
            savedStartPosition = file.engineState.startPosition.get();
            savedChordEnable = model.getMixer().chordEnable.get();
        }

        // The live chord takes the place of the song's chord playback. Range and start position
        // are set before playback is switched on.
        model.getMixer().chordEnable = false;
        file.engineState.loopBounds = range;
        file.engineState.startPosition = time;
        file.engineState.setPlaying (true);
    }

    soundChord (root, type);
}

void SynthController::stopChordPrelisten (bool stopPlayback, bool restore)
{
    // A chord from playChord() or previewChord() passes this test too, with nothing saved; the
    // restoring steps below are then skipped one by one.
    if (soundingNotes.empty() && ! savedPlayRange.has_value() && ! savedChordEnable.has_value())
        return;

    silence();

    auto& file = model.getFile();

    if (stopPlayback)
        file.engineState.setPlaying (false);

    // Without restore, the loop and start position stay as the pre-listen set them, and the saved
    // values are still dropped below.
    if (restore)
    {
        if (savedPlayRange.has_value())
            file.engineState.loopBounds = *savedPlayRange;

        if (savedStartPosition.has_value())
            file.engineState.startPosition = *savedStartPosition;
    }

    if (savedChordEnable.has_value())
        model.getMixer().chordEnable = *savedChordEnable;

    // Emptying the saved values lets the next pre-listen save the play state afresh; values left
    // here would count as a pre-listen still running.
    savedPlayRange.reset();
    savedStartPosition.reset();
    savedChordEnable.reset();
}
} // namespace velmora::Lirado
