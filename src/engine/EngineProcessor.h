#pragma once

#include "engine/MetronomeClicks.h"
#include "engine/MidiSequencePlayer.h"
#include "engine/PlaybackMapping.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace velmora::Lirado
{
class AudioFormatReaderFactory;
class FaderProcessor;
class FilePlayerProcessor;
class FocusProcessor;
class LimiterProcessor;
class PlayBoundsMasker;
class Synth;

/** The main playback graph: four chains mixed into one stereo output through a limiter.

    - Song: file player -> focus -> file fader ("FileFader") -> file masker.
    - Metronome: sequence player => synthesiser ("MetronomeSynth") -> fader ("MetronomeFader") -> masker.
    - Notes: sequence player => synthesiser -> fader -> masker. The synthesiser also plays every MIDI
      channel of the graph's MIDI input except channel 2.
    - Chords: sequence player => synthesiser -> chord fader -> chord group fader -> masker; the chord-preview
      synthesiser plays channel 2 of the MIDI input into the chord group fader.
    Each chain but the song's ends in an alignment delay before the limiter.

    The file player is the graph's play head: every node reads the song time audible in the block. The focus
    delays the song only while it is on: the graph then reports no latency, and a shared latency switch
    crossfades the song between its undelayed and its separated form and the other chains between undelayed
    and delayed by the same latency (while playing only, so notes played by hand while stopped sound at
    once). The song's masker follows the delay heard. The limiter's look-ahead (10 ms) is not reported.

    Two positions: the file player's (the raw one, the song time rendered) and the audible one, the song time
    of what leaves the device now (the raw one less the focus's delay heard, the limiter's look-ahead and the
    device's output latency), which is what is shown.

    It keeps the play range, the start position and the count-in: when the start position equals the range
    start, playback starts the count-in length before the range (and with repeat, every loop pass does); the
    metronome sounds before the range but never after its end; the song and the instruments only inside it.

    Threads: the setters run on the message thread and reach the audio thread through the nodes' atomics and
    parameters. The audio thread never allocates or waits here: the end of a non-looping range clears an
    atomic playing flag and raises a finished flag that a short message-thread timer turns into one call of
    `onPlaybackFinished`; a loop restart moves the sequence players through their lock-free seek request.

    Every node parameter is also a parameter of the graph named "<node label>|<parameter name>" without
    spaces (for example "FileFader|Gain"); a node without a label uses its processor's name. */
class EngineProcessor : public juce::AudioProcessorGraph
{
public:
    /** All nodes and connections but the audio output and the MIDI input; stopped, looping, empty range.
        [message thread] Allocates. */
    EngineProcessor();
    ~EngineProcessor() override;

    /** Called on the message thread once after the end of a non-looping play range was played, and once
        after each `releaseResources` that no start with the same settings followed before the message thread
        got to it (a device that stopped and started again as it was plays on). */
    std::function<void()> onPlaybackFinished;
    /** Called on the message thread once after playback stopped because the song's file could not be
        read (FilePlayerProcessor::getReadFailure says why). */
    std::function<void()> onSongReadFailed;
    /** Called on the message thread when the answer of `isStartPositionAtLoopStart` changes. */
    std::function<void()> onStartPositionAtLoopStartChanged;
    /** Called on the message thread when the note sequence player's sounding notes changed. */
    std::function<void()> onNoteStatesChanged;

    /** Two outputs at sampleRate; adds the audio output (fed by the limiter) and the MIDI input (feeding the
        note and chord-preview synthesisers), then prepares every node. [message thread] Allocates. */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    /** Renders one block through the graph and notes the song time it covers. [audio thread] */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessorGraph::processBlock;

    /** Reports playback finished (see onPlaybackFinished). The nodes stay prepared, so that a start with
        the same settings finds them ready; a start with others (or the graph's end) releases them and removes
        the audio output and MIDI input first. The stored state survives. [message thread] */
    void releaseResources() override;

    /** Starting moves the file player and the sequence players to the play start (the count-in before the
        range, else the start position); stopping only stops. [message thread] */
    void setPlaying (bool shouldPlay);
    /** Playing: set by setPlaying, cleared by setPlaying (false) and at the end of a non-looping range.
        [any thread] */
    [[nodiscard]] bool isPlaying() const noexcept;

    /** Moves playback to `time` limited to the play range. [message thread] */
    void setPosition (juce::RelativeTime time);
    /** Where scrubbing plays (not limited). [message thread] */
    void requestPosition (juce::RelativeTime time);
    /** The song time being heard: that of the output frame `deviceOutputLatencyInFrames` plus
        getOutputLatencyInFrames frames before the middle of the last rendered block (a device plays a block
        from about the time it asks for it, so that middle is the best guess between two callbacks). A frame
        rendered before playback was last sent elsewhere (a start, a seek, a new range) counts as where it
        was sent. The raw position until a block was rendered from where playback was last sent, or while
        scrubbing. Empty without a position. [message thread] */
    [[nodiscard]] std::optional<juce::RelativeTime> getAudiblePosition (int deviceOutputLatencyInFrames) const noexcept;
    /** The song time heard at `millisecondCounter` (the clock of setMillisecondClock): the output frame
        the device plays then, from the time the device asked for the last block, that block's first frame
        and `deviceOutputLatencyInFrames` plus getOutputLatencyInFrames, and the song time of that frame
        from the blocks rendered (carried forward at the playback speed past the last one, for at most
        its length and 100 ms). This is what the play cursor draws at each displayed frame. A frame
        rendered before playback was last sent elsewhere (a start, a seek, a new range) counts as where it
        was sent: what is heard of the old place a latency late is never reported as where playback is.
        The raw position until a block was rendered from where playback was last sent, or while
        scrubbing. Empty without a position. [any thread; no allocation] */
    [[nodiscard]] std::optional<juce::RelativeTime> getAudiblePositionAt (double millisecondCounter,
                                                                          int deviceOutputLatencyInFrames) const noexcept;

    /** A clock in milliseconds that the audio thread reads as each block starts. */
    using MillisecondClock = double (*)() noexcept;
    /** The clock that times the blocks: juce::Time::getMillisecondCounterHiRes (the default, also for
        null), or a stand-in for renders that keep their own time. [message thread] */
    void setMillisecondClock (MillisecondClock clock) noexcept;
    /** juce::Time::getMillisecondCounterHiRes. [any thread] */
    static double readMillisecondCounter() noexcept;
    /** The time now on the clock that times the blocks (see setMillisecondClock). [any thread] */
    [[nodiscard]] double readClock() const noexcept;

    /** The graph's own delay heard now, in output frames: the focus's (while its separation is heard) plus
        the limiter's look-ahead. [any thread] */
    [[nodiscard]] int getOutputLatencyInFrames() const noexcept;

    /** Wall-clock duration of the file player's last scrubbing block. [any thread] */
    [[nodiscard]] juce::RelativeTime getLastScrubBlockDuration() const noexcept;

    /** The loop (looping) or the part of the song to play, the count-in length before it and whether the
        count-in returns before every pass. A start position outside the range moves to its start.
        [message thread] */
    void setPlayRange (juce::Range<juce::RelativeTime> range, bool looping, juce::RelativeTime countInLength,
                       bool repeatCountIn);
    /** Where playback starts without a count-in, limited to the play range; the same value again does
        nothing. [message thread] */
    void setStartPosition (juce::RelativeTime time);
    /** Silence after each pass through the range end. [message thread] */
    void setPauseAfterLoop (juce::RelativeTime pause);
    /** The count-in alone (see setPlayRange). [message thread] */
    void setPreroll (juce::RelativeTime countInLength, bool repeatCountIn);

    /** Scrubbing plays the requested position, mutes the metronome and plays notes and chords at the
        scrubbing note level. [message thread] */
    void setScrubbing (bool shouldScrub);
    /** Velocity scale of notes and chords while scrubbing, taken at the next change of scrubbing. */
    void setNoteLevelWhenScrubbing (double noteLevel);

    /** The metronome sounds while enabled and not scrubbing. [message thread] */
    void setMetronomeEnabled (bool shouldBeEnabled);
    /** The finest metric level the metronome plays (0 none ... 5 thirty-seconds). [message thread] Allocates. */
    void setMetronomeResolution (int resolution);
    /** The metronome's click candidates and the metric level of one beat. [message thread] Allocates. */
    void setMetronomeClicks (const std::vector<MetronomeClick>& clicks, int beatLevel);

    /** The notes the note synthesiser plays. [message thread] Allocates. */
    void setNoteSequence (const juce::MidiMessageSequence& sequence);
    /** The song's audio (null: none). The factory must outlive its use. [message thread] */
    void setAudioSource (AudioFormatReaderFactory* factory);
    /** Tuning of the note, chord and chord-preview synthesisers (not the metronome), in Hz. */
    void setSynthTuningFrequency (double frequencyHz);

    /** Switches the focus's separation on or off with a crossfade (see the class comment). [message thread] */
    void setFocusEnabled (bool shouldBeEnabled);
    [[nodiscard]] bool isFocusEnabled() const noexcept;
    /** Mutes the chord sequence (not the chord preview) while disabled. [message thread] */
    void setChordsEnabled (bool shouldBeEnabled);

    /** The note sequence player's note table: 16 channels x 128 notes, 1 while sounding. [any thread] */
    void copyNoteStates (std::span<std::uint8_t, MidiSequencePlayer::noteTableSize> destination) const noexcept;

    /** The start position equals the start of the play range (the count-in applies). [message thread] */
    [[nodiscard]] bool isStartPositionAtLoopStart() const noexcept;

    /** The nodes the playback settings are written to (no live input). [message thread] */
    PlaybackTargets getPlaybackTargets();

    FilePlayerProcessor& getFilePlayer() noexcept;
    FocusProcessor& getFocus() noexcept;
    FaderProcessor& getFileFader() noexcept;
    FaderProcessor& getMetronomeFader() noexcept;
    FaderProcessor& getNoteFader() noexcept;
    FaderProcessor& getChordGroupFader() noexcept;
    FaderProcessor& getChordFader() noexcept;
    MidiSequencePlayer& getNoteSequencePlayer() noexcept;
    MidiSequencePlayer& getChordSequencePlayer() noexcept;
    MidiSequencePlayer& getMetronomeSequencePlayer() noexcept;

private:
    /** Releases every node and removes the audio output and MIDI input. [message thread] */
    void releaseNodes();

    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineProcessor)
};
} // namespace velmora::Lirado
