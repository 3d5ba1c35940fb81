#pragma once

#include "kit/ApplicationContext.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace velmora::Lirado
{
class AudioFormatReaderFactory;

/** What the engine's parts use of the application object: its life-cycle listeners, the engine's audio
    device manager and the reader factories of local audio files. The application implements it. Everything
    here runs on the message thread. */
class EngineContext
{
public:
    virtual ~EngineContext() = default;

    /** Registers `listener` for the application's life-cycle calls (ignored when null or already
        registered). [message thread] */
    virtual void addListener (ApplicationContext::Listener* listener) = 0;
    /** Removes `listener` (ignored when absent). [message thread] */
    virtual void removeListener (ApplicationContext::Listener* listener) = 0;

    /** The device manager through which the engine plays. [message thread] */
    virtual juce::AudioDeviceManager& getAudioDeviceManager() = 0;

    /** A reader factory for the audio at `location`, reading through the application's format manager;
        null when the location is not a local file (whether the file exists is not tested).
        [message thread] Allocates. */
    virtual std::unique_ptr<AudioFormatReaderFactory> createLocalReaderFactory (const juce::URL& location) = 0;
};
} // namespace velmora::Lirado
