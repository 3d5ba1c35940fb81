#pragma once

#include "musictheory/TimeSignature.h"
#include "kit/CancellationToken.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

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
    /** An audio device the first set-up is expected to open: its type and its output and input names (an
        empty name: the type's default device). */
    struct ExpectedAudioDevice
    {
        juce::String typeName, outputDeviceName, inputDeviceName;
    };

    /** Lists the system's audio device types (slow with a sound server) so that the device manager's first
        listing need not, and makes `device` for the first set-up to open; nothing by default. [any thread
        but the message thread, before the device set-up] */
    virtual void listAudioDeviceTypesAhead (const std::optional<ExpectedAudioDevice>& device) { juce::ignoreUnused (device); }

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

    // The live-input plug-in. Without one (and before the engine is initialised) the reads are empty
    // and the writes do nothing.

    /** The loaded live-input plug-in; empty without one. */
    virtual std::optional<juce::PluginDescription> getPluginDescription() const { return std::nullopt; }
    /** The plug-in's state; nothing without a plug-in. */
    virtual void getPluginState (juce::MemoryBlock& state) { juce::ignoreUnused (state); }
    /** Restores the plug-in's state; nothing without a plug-in. */
    virtual void setPluginState (const juce::MemoryBlock& state) { juce::ignoreUnused (state); }
    /** Removes the current plug-in, then loads `description` with `formatManager`. */
    virtual juce::Result loadPlugin (const juce::PluginDescription& description, juce::AudioPluginFormatManager& formatManager)
    {
        juce::ignoreUnused (description, formatManager);
        return juce::Result::fail ("Unknown Error");
    }
    /** Removes the plug-in; nothing without one. */
    virtual void unloadPlugin() {}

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
