#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace velmora::Lirado
{
class Application;

/** Stand-in until the audio engine lands: it holds the application's audio-device manager and
    opens no device. [message thread] */
class Engine
{
public:
    Engine() = default;

    /** Until the engine lands there is nothing to build. */
    void initialise (Application& application);

    /** The application's audio-device manager. */
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }

private:
    juce::AudioDeviceManager deviceManager;
};
} // namespace velmora::Lirado
