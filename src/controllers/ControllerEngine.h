#pragma once

#include "musictheory/TimeSignature.h"
#include "kit/CancellationToken.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace velmora::Lirado
{
/** The calls the controllers make of the playback engine. The engine implements it and the
    application hands it out (`ControllerHost::getControllerEngine`). [message thread] */
class ControllerEngine
{
public:
    virtual ~ControllerEngine() = default;

    /** Moves playback to `position` (kept inside the play range by the engine); does nothing before
        the engine is initialised. */
    virtual void setPosition (juce::RelativeTime position) = 0;

    /** The application's audio-device manager. */
    virtual juce::AudioDeviceManager& getDeviceManager() = 0;

    // The synthesisers and the metronome. Each does nothing by default and before the engine is
    // initialised.

    /** Queues `message` (time stamp in seconds of the millisecond counter) for the live MIDI input. */
    virtual void addMidiMessage (const juce::MidiMessage& message) { juce::ignoreUnused (message); }
    /** The notes the note synthesiser plays (times in seconds of the song). */
    virtual void setNoteSequence (const juce::MidiMessageSequence& sequence) { juce::ignoreUnused (sequence); }
    /** The chords the chord synthesiser plays (times in seconds of the song). */
    virtual void setChordSequence (const juce::MidiMessageSequence& sequence) { juce::ignoreUnused (sequence); }
    /** Rebuilds the metronome clicks from the song's beat grid. */
    virtual void updateMetronomeClicks() {}
    /** One bar of evenly spaced clicks over `range`. */
    virtual void setMetronomeClicksForRange (juce::Range<juce::RelativeTime> range, MusicTheory::TimeSignature timeSignature)
    {
        juce::ignoreUnused (range, timeSignature);
    }

    /** Renders the current loop offline into `target` as a stereo 24-bit WAV file; a cancelled
        `token` ends the render early with success. Fails with an empty message where there is no
        engine to render (the default). [worker thread; blocks; writes the disk] */
    virtual juce::Result exportAudioLoop (const juce::File& target, velmora::CancellationToken token)
    {
        juce::ignoreUnused (target, token);
        return juce::Result::fail ({});
    }
};
} // namespace velmora::Lirado
