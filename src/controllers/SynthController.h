#pragma once

#include "controllers/ControllerBase.h"
#include "model/Model.h"
#include "model/ModelPropertyListener.h"
#include "musictheory/ChordType.h"
#include "musictheory/PitchClass.h"

#include <memory>
#include <optional>
#include <vector>

namespace velmora::Lirado
{
/** Everything the engine's synthesisers play apart from the metronome: the MIDI sequences of the
    song's notes (channel 1) and chords (channel 2), rebuilt once per message-loop turn after any
    change of notes, chords, song or transposition; live notes (piano-roll taps and the keyboard
    audition on channel 3, chords while a chord is edited on channel 2); and the chord editor's
    pre-listen, which plays the song from the edited chord to the next one while the chord sounds,
    and afterwards brings back the play state it saved. Sequences follow `transpose` and `octaveUp`;
    live chords follow `transpose` only; the keyboard audition is not transposed. [message thread] */
class SynthController : public ControllerBase,
                        private velmora::ModelPropertyListener,
                        private Model::File::Listener,
                        private Model::EngineState::Listener,
                        private Model::Notes::Listener,
                        private Model::Chords::Listener
{
public:
    /** MIDI channels (1-based). */
    static constexpr int noteSequenceChannel = 1;
    static constexpr int chordChannel = 2;
    static constexpr int liveNoteChannel = 3;
    /** How long previewChord sounds. */
    static constexpr int previewDurationMs = 500;

    /** Joins the file's, the engine state's, the notes' and the chords' listeners and follows
        `transpose` and `octaveUp`. */
    explicit SynthController (ControllerHost& host);
    /** Sends the note-offs of notes still sounding. */
    ~SynthController() override;

    /** Sounds `noteNumber` on `channel` now and stops it after `durationMs`. */
    void playNote (int channel, int noteNumber, int durationMs);
    /** Sounds the chord (the root alone without a type) for 500 ms. */
    void previewChord (MusicTheory::PitchClass root, std::optional<MusicTheory::ChordType> type);
    /** Sounds the chord (the root alone without a type) until the next chord or a stop. */
    void playChord (MusicTheory::PitchClass root, std::optional<MusicTheory::ChordType> type);
    /** Plays the song from `time` to the next chord (within the loop) with the chord sounding and
        chord playback off. The play range, start position and chord playback of before are saved
        unless something is saved already. */
    void startChordPrelisten (MusicTheory::PitchClass root, std::optional<MusicTheory::ChordType> type, juce::RelativeTime time);
    /** Silences the chord; stops playback when `stopPlayback`; brings back the saved play range and
        start position when `restore`, and the saved chord playback in any case. Nothing when no
        chord sounds and nothing is saved. */
    void stopChordPrelisten (bool stopPlayback, bool restore);

    /** The live chord notes now sounding (MIDI numbers). */
    const std::vector<int>& getSoundingNotes() const noexcept { return soundingNotes; }

    /** The sequences as they would be built now. */
    juce::MidiMessageSequence buildNoteSequence();
    juce::MidiMessageSequence buildChordSequence();

private:
    class Updater;
    class DelayedNoteOff;
    class SilenceTimer;

    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;
    void fileOpened() override;
    void auditionedNoteChanged (int noteNumber) override;
    void notePropertyChanged (Model::Note&, velmora::ModelPropertySpec&) override;
    void noteAdded (Model::Note&) override;
    void noteRemoved (Model::Note&) override;
    void noteListChanged() override;
    void chordPropertyChanged (Model::Chord&, velmora::ModelPropertySpec&) override;
    void chordAdded (Model::Chord&) override;
    void chordRemoved (Model::Chord&) override;
    void chordListChanged() override;

    void triggerNoteUpdate();
    void triggerChordUpdate();
    int getSequenceTransposition() const;
    void send (const juce::MidiMessage& message);
    void silence();
    void soundChord (MusicTheory::PitchClass root, const std::optional<MusicTheory::ChordType>& type);
    void noteOffFired (DelayedNoteOff* noteOff);

    std::unique_ptr<Updater> noteUpdater, chordUpdater;
    std::unique_ptr<SilenceTimer> silenceTimer;
    std::vector<std::unique_ptr<DelayedNoteOff>> delayedNoteOffs;

    int auditionedNote = 0;
    std::vector<int> soundingNotes;
    std::optional<juce::Range<juce::RelativeTime>> savedPlayRange;
    std::optional<juce::RelativeTime> savedStartPosition;
    std::optional<bool> savedChordEnable;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SynthController)
};
} // namespace velmora::Lirado
