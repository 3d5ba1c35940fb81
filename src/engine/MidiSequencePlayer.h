#pragma once

#include "engine/AudioProcessorBase.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace velmora::Lirado
{
/** Plays a `juce::MidiMessageSequence` whose time stamps are song time in seconds as MIDI events for its
    graph's synthesiser, following the song time of the play head.

    Each block renders the window [t - L, t] of song time, t being the play head's `timeInSeconds` and
    L = n / (stretch factor x sample rate): the events in it land at their offset in the block (an event d
    seconds into the window lands on frame (int) (d x sample rate x stretch factor)). After a jump forward
    (or a seek, or a new sequence) the notes that should be sounding start at frame 0 and the others stop; a
    step backward plays the passed events mirrored around t (each note-off brings back its note-on, each
    note-on sends its note-off, in reverse order); a new sequence or a seek first sends note-offs for every
    note that sounds; when playback stops or the sequence changes every channel gets all-notes-off
    (controller 123) at frame 0. A table of the sounding notes serves the piano-roll keyboard.

    Threads: the audio thread never waits. It only tries the state lock (a busy lock costs that block's
    events), takes seeks of other audio-thread code through an atomic request, and reports rendered events
    through an atomic flag that a short message-thread timer turns into a call of `onNotesChanged`. The MIDI
    buffer must hold room for the block's events (a graph sizes its buffers); the player itself allocates
    nothing while processing. */
class MidiSequencePlayer : public AudioProcessorBase,
                           private juce::Timer
{
public:
    /** Bytes of the note table: 16 channels x 128 notes, entry [channel - 1][note]. */
    static constexpr std::size_t noteTableSize = 16 * 128;

    /** An empty sequence, stretch factor 1, note level 1, no sounding notes; starts the notification timer.
        [message thread] Allocates. */
    MidiSequencePlayer();
    ~MidiSequencePlayer() override;

    /** Called on the message thread, shortly after one or more blocks in which the player emitted events.
        Set it on the message thread. */
    std::function<void()> onNotesChanged;

    /** "MidiSequencePlayer". */
    const juce::String getName() const override;
    /** True. */
    bool producesMidi() const override;

    /** Stores the sample rate. [graph preparation] */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** Adds the block's events to midiMessages (the audio is not touched). [audio thread] Does not
        allocate when midiMessages has room for the events. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) noexcept override;

    /** Replaces the sequence with a sorted copy of `sequence` with matched note pairs, restarts from song
        time 0 with note-offs for the sounding notes pending, and has the next block send all-notes-off on
        every channel. Waits for the state lock only while swapping in the prepared copy.
        [message thread] Allocates. */
    void setSequence (const juce::MidiMessageSequence& sequence);

    /** Moves to song time `time`: the next rendered block sends note-offs for the sounding notes and chases
        the sequence up to its window. Waits for the state lock; cancels a pending seek request.
        [message thread] */
    void seek (juce::RelativeTime time);

    /** Asks for a seek to `time` that the next rendered block applies as `seek` would; a later request
        replaces an earlier one. [any thread, also the audio thread] Lock-free, does not allocate. */
    void requestSeek (juce::RelativeTime time) noexcept;

    /** The file player's stretch factor (duration factor: 2 plays half as fast); values that are not finite
        and above 0 are ignored. [any thread] */
    void setStretchFactor (double stretchFactor) noexcept;

    /** Velocity scale of the note-ons sent (1 leaves velocities as they are); clamped to 0..1 per note.
        [any thread] */
    void setNoteLevel (float noteLevel) noexcept;

    /** Writes 1 for every channel and note whose last message sent was a note-on, else 0
        (entry [channel - 1][note]). [any thread] Does not allocate. */
    void copyNoteFlags (std::span<std::uint8_t, noteTableSize> destination) const noexcept;

protected:
    /** The lock that guards the sequence state. setSequence and seek wait for it; the audio thread only
        tries it and skips the block's events when it is busy. */
    juce::CriticalSection& getStateLock() noexcept { return stateLock; }

private:
    using Event = juce::MidiMessageSequence::MidiEventHolder;

    struct Window
    {
        double start = 0.0;
        double end = 0.0;
        double framesPerSecond = 0.0;
        int numFrames = 0;
    };

    void timerCallback() override;
    bool render (juce::MidiBuffer& midiMessages, double timeInSeconds, int numFrames) noexcept;
    void chaseUpTo (juce::MidiBuffer& midiMessages, const Window& window) noexcept;
    void emit (juce::MidiBuffer& midiMessages, const juce::MidiMessage& message, double eventTime,
               const Window& window) noexcept;
    void sendPendingNoteOffs (juce::MidiBuffer& midiMessages) noexcept;

    juce::CriticalSection stateLock;

    // Guarded by stateLock.
    juce::MidiMessageSequence sequence;
    std::vector<int> noteOnIndexOfNoteOff; // per event: the index of the note-on a note-off ends, or -1
    bool allNotesOffPending = false;
    int cursor = 0;
    double lastTimeInSeconds = 0.0;
    bool emittedInBlock = false;
    std::array<const Event*, noteTableSize> chasedNoteOns {};
    std::array<const Event*, noteTableSize> chasedNoteOffs {};

    std::array<std::atomic<std::uint8_t>, noteTableSize> noteTable {};

    double sampleRate = 0.0;
    std::atomic<double> stretch { 1.0 };
    std::atomic<float> level { 1.0f };
    std::atomic<bool> seekRequested { false };
    std::atomic<double> requestedSeekSeconds { 0.0 };
    std::atomic<bool> sequenceChanged { false };
    std::atomic<bool> notesChanged { false };
    bool lastPlaying = false; // audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSequencePlayer)
};
} // namespace velmora::Lirado
