#pragma once

#include "controllers/ControllerEngine.h"
#include "engine/DeviceManager.h"
#include "engine/EngineHost.h"
#include "engine/FocusProcessor.h"
#include "kit/CancellationToken.h"
#include "musictheory/TimeSignature.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>
#include <optional>
#include <vector>

namespace velmora::Lirado
{
class EngineProcessor;

/** The playback engine of the application: the audio device manager, the main playback graph (song,
    metronome, notes, chords), the live-input graph with its hosted plug-in, the song library's preview
    player and the hosted plug-in's editor.

    Before `initialise` only the device manager exists. Once initialised the engine follows the document
    model on the message thread: opening a song pushes the whole playback state into the graph, every
    relevant model change updates it, the engine state's playing flag starts and stops playback, and while
    playing the audible play position (what leaves the device now) is copied into the model every 25 ms.
    The end of a non-looping play range, the audio device releasing the graph and a device that stops
    delivering blocks set the model's playing flag back to false.

    Everything runs on the message thread except `exportAudioLoop` (the export task's worker). */
class Engine : public ControllerEngine
{
public:
    /** Told about the hosted plug-in and the count-in position. Every operation does nothing by default. */
    class Listener
    {
    public:
        /** Whether the start position equals the start of the play range has changed. */
        virtual void startPositionAtLoopStartChanged() {}
        /** A live-input plug-in was loaded. */
        virtual void pluginLoaded() {}
        /** The live-input plug-in was removed. */
        virtual void pluginUnloaded() {}

    protected:
        ~Listener() = default;
    };

    /** Builds the device manager only. [message thread] */
    Engine();
    /** Deletes everything else, then the device manager. [message thread] */
    ~Engine() override;

    /** Builds the graphs (replacing earlier ones), puts the main player on the device and starts following
        `host`'s model. Nothing is pushed into the graphs until a song is opened. [message thread] Allocates. */
    void initialise (EngineHost& host);

    /** The application's audio-device manager. */
    juce::AudioDeviceManager& getDeviceManager() noexcept override { return deviceManager; }
    /** Lists the system's device types for the device manager's first listing and makes the device the
        first set-up is expected to open. [start-up thread] */
    void listAudioDeviceTypesAhead (const std::optional<ExpectedAudioDevice>& device) override
    {
        if (device.has_value())
            deviceManager.listDeviceTypesAhead (DeviceManager::DeviceToMakeAhead { device->typeName, device->outputDeviceName, device->inputDeviceName });
        else
            deviceManager.listDeviceTypesAhead();
    }

    /** Opens `request`'s device through the device manager, listing a system type and making its device on
        the manager's own thread (see DeviceManager::openDevice). [message thread] */
    void openAudioDevice (const AudioDeviceRequest& request, std::function<void (const juce::String& error)> done) override
    {
        deviceManager.openDevice (request, std::move (done));
    }

    /** The sound server `typeName` would join when it is known not to run (see
        DeviceManager::getAbsentServerName). [message thread] */
    juce::String getAbsentSoundServer (const juce::String& typeName) override { return deviceManager.getAbsentServerName (typeName); }

    /** Ignores null and a listener already registered; appends. Not before initialise. */
    void addListener (Listener* listener);
    /** Removes the first occurrence, if any. Not before initialise. */
    void removeListener (Listener* listener);

    /** Wall-clock time the file player took for its last scrubbing block; 0 before initialise. */
    juce::RelativeTime getLastScrubBlockDuration() const;
    /** Moves playback to `position` limited to the play range; nothing before initialise. */
    void setPosition (juce::RelativeTime position) override;
    /** The position scrubbing plays (not limited); nothing before initialise. */
    void requestPosition (juce::RelativeTime position);
    /** The start position equals the start of the play range. Not before initialise. */
    bool isStartPositionAtLoopStart() const;
    /** Copies the focus display points unless the audio thread is writing them; returns whether it did.
        Not before initialise. */
    bool copyFocusData (std::vector<FocusPoint>& points);
    /** Queues `message` (time stamp in seconds of the millisecond counter) for the graph's MIDI input.
        Not before initialise. */
    void addMidiMessage (const juce::MidiMessage& message) override;
    /** The notes the note synthesiser plays. Not before initialise. */
    void setNoteSequence (const juce::MidiMessageSequence& sequence) override;
    /** The chords the chord synthesiser plays. Not before initialise. */
    void setChordSequence (const juce::MidiMessageSequence& sequence) override;
    /** Rebuilds the metronome clicks from the song's beat grid. Not before initialise. */
    void updateMetronomeClicks() override;
    /** One bar of evenly spaced clicks over `range`. Not before initialise. */
    void setMetronomeClicksForRange (juce::Range<juce::RelativeTime> range, MusicTheory::TimeSignature timeSignature) override;

    /** The loaded live-input plug-in; empty before initialise or without one. */
    std::optional<juce::PluginDescription> getPluginDescription() const override;
    /** The plug-in's state, taken while the plug-in goes on playing; nothing without a plug-in. */
    void getPluginState (juce::MemoryBlock& state) override;
    /** Restores the plug-in's state with processing suspended; nothing without a plug-in. */
    void setPluginState (const juce::MemoryBlock& state) override;
    /** Unloads the current plug-in, then loads `description`; tells the listeners pluginLoaded on success.
        Fails with "Unknown Error" before initialise. */
    juce::Result loadPlugin (const juce::PluginDescription& description, juce::AudioPluginFormatManager& formatManager) override;
    /** Deletes the editor, removes the plug-in and tells the listeners pluginUnloaded; nothing (and nobody
        told) without a plug-in. Not before initialise. */
    void unloadPlugin() override;
    /** Lets go of the plug-in removed last: its next load starts at its defaults. Not before initialise. */
    void forgetRemovedPlugin() override;
    /** The plug-in's editor, created when needed and owned here; empty without one or before initialise. */
    juce::Component::SafePointer<juce::Component> getPluginEditor();
    /** Deletes the owned editor, if any. Not before initialise. */
    void deletePluginEditor();

    /** Renders the open song's loop into `file` as heard now. Releases the token on every path; fails with
        "Unknown Error" before initialise. [worker thread] */
    juce::Result exportAudioLoop (const juce::File& file, CancellationToken token) override;

    /** The main playback graph; null before initialise. For the application's own tools and tests. */
    EngineProcessor* getEngineProcessor() noexcept;

    /** How long the device may deliver no block while playing before playback counts as lost. */
    static constexpr int deviceSilenceLimitMs = 1000;

private:
    class Impl;

    DeviceManager deviceManager;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Engine)
};
} // namespace velmora::Lirado
