#pragma once

#include "controllers/ControllerEngine.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace velmora::Lirado
{
class Application;

/** Stand-in until the audio engine lands: it holds the application's audio-device manager, opens no
    device and notes the controllers' calls in the stand-in log. [message thread] */
class Engine : public ControllerEngine
{
public:
    Engine() = default;

    /** Until the engine lands there is nothing to build. */
    void initialise (Application& application);

    /** Notes "Engine::setPosition <seconds>". */
    void setPosition (juce::RelativeTime position) override;

    /** The application's audio-device manager. */
    juce::AudioDeviceManager& getDeviceManager() noexcept override { return deviceManager; }

    /** Notes "Engine::exportAudioLoop <path>" and renders the loop with the audio-loop exporter, as
        the song sounds untransposed at its own speed. [worker thread] */
    juce::Result exportAudioLoop (const juce::File& target, velmora::CancellationToken token) override;

private:
    Application* application = nullptr;
    juce::AudioDeviceManager deviceManager;
};
} // namespace velmora::Lirado
