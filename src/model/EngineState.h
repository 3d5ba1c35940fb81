#pragma once

#include "model/Focus.h"
#include "model/Grid.h"
#include "model/ModelObject.h"
#include "model/ModelProperty.h"
#include "model/PlayClock.h"
#include "model/PluginState.h"
#include "model/ReadClampedModelProperty.h"
#include "model/Tempo.h"

#include "musictheory/FrequencyRatio.h"

#include <array>
#include <atomic>

namespace velmora::Lirado::Model
{
/** How the open song is to be played, on its "ENGINESTATE" node (saved with the project): start
    position, loop, pause after each loop pass, metronome and count-in, tempo, transposition, the
    live-input plug-in's state, and, on the child "FOCUS", the focus settings.

    Beside these it carries the live playback state, which is never stored, saved or undone:
    playing, play position, scrubbing, the auditioned note and the notes the engine's notes player
    sounds. The four scalar live values are atomics so that other threads may read them; all writes
    and notifications happen on the message thread.

    Tempo, transposition and their clamping: a written or read tempo other than 0 is kept within 5
    to 300 bpm, a transposition within -6 to 6 semitones; tempo 0 is the empty tempo ("the song's
    own speed") and stays 0. [message thread, except the atomic reads] */
class EngineState : public velmora::ModelObject,
                    public velmora::ModelPropertyListener
{
public:
    /** The notes that the engine's notes player sounds: 16 MIDI channels (channel 1 first) of 128
        bytes, one per note number; 1 while the note sounds, else 0. 2048 bytes. */
    struct EngineData
    {
        /** notes[channel - 1][noteNumber]. */
        std::array<std::array<juce::uint8, 128>, 16> notes {};
    };

    /** Told about changes of the live playback state and of the stored engine-state properties
        (the focus has its own listener). */
    class Listener
    {
    public:
        /** Playback started or stopped. [message thread] */
        virtual void playbackStateChanged (bool isPlaying) { juce::ignoreUnused (isPlaying); }

        /** The play position changed. [message thread] */
        virtual void playPositionChanged (const juce::RelativeTime& position) { juce::ignoreUnused (position); }

        /** Scrubbing started or stopped. [message thread] */
        virtual void scrubbingChanged (bool isScrubbing) { juce::ignoreUnused (isScrubbing); }

        /** The auditioned MIDI note changed (0: none). [message thread] */
        virtual void auditionedNoteChanged (int noteNumber) { juce::ignoreUnused (noteNumber); }

        /** The engine reported the notes its notes player sounds (the engine state's own copy).
            [message thread] */
        virtual void engineDataChanged (const EngineData& data) { juce::ignoreUnused (data); }

        /** One of the twelve stored properties changed (by an edit, undo, redo, reset or loading).
            [message thread] */
        virtual void engineStatePropertyChanged (velmora::ModelPropertySpec& property) { juce::ignoreUnused (property); }

    protected:
        ~Listener() = default;
    };

    /** Binds the focus to the child "FOCUS" (created outside the undo history when missing) and
        the twelve properties to `engineStateNode`; only "isLooping" and "metronomeResolution" are
        written into a node that lacks them, outside the undo history. [message thread; allocates] */
    EngineState (juce::ValueTree engineStateNode, juce::UndoManager* undoManager);

    ~EngineState() override;

    /** True while the song plays. [any thread; lock-free] */
    bool isPlaying() const noexcept { return playing.load(); }

    /** The current play position. [any thread; lock-free] */
    juce::RelativeTime getPlayPosition() const noexcept { return juce::RelativeTime (playPosition.load()); }

    /** The play clock (null: none), which the engine sets while it plays this document. The clock must
        outlive its use here: its owner sets null before it goes. [message thread] */
    void setPlayClock (const PlayClock* clock) noexcept { playClock = clock; }
    const PlayClock* getPlayClock() const noexcept { return playClock; }

    /** While playing with a play clock, the clock's position at `millisecondCounter`
        (juce::Time::getMillisecondCounterHiRes's clock); else, or when the clock knows none, the play
        position. [message thread] */
    juce::RelativeTime getPlayPositionAt (double millisecondCounter) const;

    /** True while a touch or drag gesture plays audio under the finger. [any thread; lock-free] */
    bool isScrubbing() const noexcept { return scrubbing.load(); }

    /** The MIDI note auditioned from the piano-roll keyboard; 0 means none. [any thread; lock-free] */
    int getAuditionedNoteNumber() const noexcept { return auditionedNoteNumber.load(); }

    /** Sets the playing state; tells the listeners when it changed. [message thread] */
    void setPlaying (bool shouldBePlaying);

    /** Sets the play position; tells the listeners when it changed (a NaN on either side counts as a
        change). [message thread] */
    void setPlayPosition (const juce::RelativeTime& position);

    /** Sets the scrubbing state; tells the listeners when it changed. [message thread] */
    void setScrubbing (bool shouldBeScrubbing);

    /** Sets the auditioned note (0: none); tells the listeners when it changed. [message thread] */
    void setAuditionedNoteNumber (int noteNumber);

    /** Copies the sounding notes and always tells the listeners. [message thread; no allocation] */
    void setEngineData (const EngineData& data);

    /** The notes last reported by setEngineData (all 0 before the first call). [message thread] */
    const EngineData& getEngineData() const noexcept { return engineData; }

    /** 2^(n / 12), n being the transposition in semitones plus 12 when the octave switch is on
        (each property's get, so overrides count). [message thread] */
    velmora::MusicTheory::FrequencyRatio getPitchShiftRatio() const;

    /** Back to a new song's state: stops playback, returns the play position to 0, ends scrubbing
        and auditioning (each told to the listeners only when it changed), resets the focus, then
        brings every property back to its default through the undo history, in member order.
        The engine data keeps its content. [message thread] */
    void reset();

    /** Takes over the stored values of a loaded "ENGINESTATE" node (an invalid node when the
        document has none): the focus copies its child "FOCUS", then the node's properties replace
        the live ones through the undo history; values out of range are brought into range.
        [message thread; allocates] */
    void copyFrom (const juce::ValueTree& storedEngineState);

    /** Registers `listener` (ignored when null or already registered). [message thread] */
    void addListener (Listener* listener);

    /** Unregisters `listener`. [message thread] */
    void removeListener (Listener* listener);

    /** Focus (stereo and frequency selection) settings, on the child "FOCUS". */
    Focus focus;

    /** Position from which playback starts. Default 0 s. */
    velmora::ModelProperty<juce::RelativeTime> startPosition;

    /** Playback repeats the loop. Default true, always present in the node. */
    velmora::ModelProperty<bool> isLooping;

    /** The loop, in song time. Default [0 s, 0 s]. */
    velmora::ModelProperty<juce::Range<juce::RelativeTime>> loopBounds;

    /** Silence inserted after each loop pass. Default 0 s. */
    velmora::ModelProperty<juce::RelativeTime> pauseAfterLoop;

    /** Metronome on. Default false. */
    velmora::ModelProperty<bool> isMetronomeEnabled;

    /** Metric level at which the metronome clicks. Default eighth, always present in the node. */
    velmora::ModelProperty<Grid::Point::Type> metronomeResolution;

    /** Number of count-in bars. Default 0. */
    velmora::ModelProperty<int> numPrerollBars;

    /** Repeat the count-in. Default false. */
    velmora::ModelProperty<bool> repeatPreroll;

    /** Playback tempo in bpm: 0 (the default) is the song's own speed; any other value is kept
        within 5 to 300 bpm, on writing and on reading. */
    velmora::ReadClampedModelProperty<Tempo, 5, 300, true> tempo;

    /** Transposition in semitones, kept within -6 to 6 on writing and on reading. Default 0. */
    velmora::ReadClampedModelProperty<int, -6, 6> transpose;

    /** Transpose one octave further up. Default false. */
    velmora::ModelProperty<bool> octaveUp;

    /** Stored state of the live-input plug-in for this song. Default empty. */
    velmora::ModelProperty<velmora::Optional<PluginState>> pluginState;

    /** Forwards a change of one of the twelve properties to engineStatePropertyChanged. */
    void modelPropertyChanged (velmora::ModelPropertySpec& property) override;

private:
    template <typename Call>
    void callListeners (Call&& call);

    juce::Array<Listener*> listeners;
    std::atomic<bool> playing { false };
    std::atomic<double> playPosition { 0.0 };
    std::atomic<bool> scrubbing { false };
    std::atomic<int> auditionedNoteNumber { 0 };
    const PlayClock* playClock = nullptr;
    EngineData engineData;
};
} // namespace velmora::Lirado::Model
