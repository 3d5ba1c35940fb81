#pragma once

#include "musictheory/TimeSignature.h"
#include "kit/CancellationToken.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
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

    /** A device to open in place of the current one. */
    struct AudioDeviceRequest
    {
        juce::String typeName;
        /** Device names (empty: the type's default device), rate, block size and channels as the device
            manager takes them; a rate or block size of 0 lets the device choose. */
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        /** The channels the manager opens when the set-up asks for the default ones. */
        int inputChannelsNeeded = 1, outputChannelsNeeded = 2;
        /** Keeps the current device when the requested one is not listed or cannot be made (a device that
            is tried again until it is back); otherwise the current device is closed in any case. */
        bool onlyIfAvailable = false;
    };

    /** Opens `request`'s device as the device manager's current device and calls `done` with the error
        text, empty once the device is open. The engine lists the type and makes the device on a thread of
        its own (both open a client of a sound server, which takes long) and only opens it on the message
        thread; by default everything happens before this returns. [message thread] */
    virtual void openAudioDevice (const AudioDeviceRequest& request, std::function<void (const juce::String& error)> done)
    {
        const auto error = openAudioDeviceNow (getDeviceManager(), request);

        if (done != nullptr)
            done (error);
    }

    /** Opens `request`'s device on the calling thread: lists the type again when the request is only for
        an available device, closes the current device and sets the manager up as a stored set-up of the
        requested device would. Returns the manager's error text, or says that the type offers no device.
        [message thread] */
    static juce::String openAudioDeviceNow (juce::AudioDeviceManager& manager, const AudioDeviceRequest& request)
    {
        juce::AudioIODeviceType* type = nullptr;

        for (auto* candidate : manager.getAvailableDeviceTypes())
            if (candidate->getTypeName() == request.typeName)
                type = candidate;

        if (type == nullptr)
            return "No such device type: " + request.typeName;

        if (request.onlyIfAvailable)
            type->scanForDevices();

        const auto outputs = type->getDeviceNames (false);
        const auto inputs = type->getDeviceNames (true);
        const auto nameOrDefault = [type] (const juce::String& name, const juce::StringArray& names, bool input)
        { return name.isNotEmpty() || names.isEmpty() ? name : names[juce::jmax (0, type->getDefaultDeviceIndex (input))]; };
        const auto outputName = nameOrDefault (request.setup.outputDeviceName, outputs, false);
        const auto inputName = request.inputChannelsNeeded > 0 || request.setup.inputDeviceName.isNotEmpty()
                                   ? nameOrDefault (request.setup.inputDeviceName, inputs, true)
                                   : juce::String();

        if (request.onlyIfAvailable)
        {
            if (outputName.isEmpty() && inputName.isEmpty())
                return noDeviceText();

            if (outputName.isNotEmpty() && ! outputs.contains (outputName))
                return "No such device: " + outputName;

            if (inputName.isNotEmpty() && ! inputs.contains (inputName))
                return "No such device: " + inputName;
        }

        manager.closeAudioDevice();
        const auto setup = makeDeviceSetupXml (manager, request.typeName, outputName, inputName, request.setup);
        const auto error = manager.initialise (request.inputChannelsNeeded, request.outputChannelsNeeded, setup.get(), false, {}, nullptr);

        if (error.isEmpty() && manager.getCurrentAudioDevice() == nullptr)
            return noDeviceText();

        return error;
    }

    /** The name of the sound server that devices of `typeName` join, when that server is known not to run
        (the type then lists no device); empty for a type without a server, for a server that may run, and
        by default. Opens no client. [message thread] */
    virtual juce::String getAbsentSoundServer (const juce::String& typeName)
    {
        juce::ignoreUnused (typeName);
        return {};
    }

    /** The stored form of a device set-up (what the device manager reads in `initialise`): the manager's own
        (its MIDI devices among it) with the type, the device names and what `setup` sets. */
    static std::unique_ptr<juce::XmlElement> makeDeviceSetupXml (const juce::AudioDeviceManager& manager, const juce::String& typeName,
                                                                 const juce::String& outputName, const juce::String& inputName,
                                                                 const juce::AudioDeviceManager::AudioDeviceSetup& setup)
    {
        auto xml = manager.createStateXml();

        if (xml == nullptr)
            xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");

        xml->setAttribute ("deviceType", typeName);
        xml->removeAttribute ("audioDeviceName");
        xml->setAttribute ("audioOutputDeviceName", outputName);
        xml->setAttribute ("audioInputDeviceName", inputName);

        const auto setOrRemove = [&xml] (const char* name, bool set, const juce::var& value)
        {
            if (set)
                xml->setAttribute (name, value.toString());
            else
                xml->removeAttribute (name);
        };

        setOrRemove ("audioDeviceRate", setup.sampleRate > 0.0, setup.sampleRate);
        setOrRemove ("audioDeviceBufferSize", setup.bufferSize > 0, setup.bufferSize);
        setOrRemove ("audioDeviceInChans", ! setup.useDefaultInputChannels, setup.inputChannels.toString (2));
        setOrRemove ("audioDeviceOutChans", ! setup.useDefaultOutputChannels, setup.outputChannels.toString (2));
        return xml;
    }

    /** The text of a type that offers no device to open. */
    static juce::String noDeviceText() { return juce::translate ("No audio output device was found."); }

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
    /** Lets go of a plug-in removed earlier, so that loading it again makes a new instance at its own
        defaults rather than taking the old one back with its settings. */
    virtual void forgetRemovedPlugin() {}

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
