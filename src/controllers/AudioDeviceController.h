#pragma once

#include "controllers/ControllerBase.h"
#include "controllers/ControllerEngine.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmora::Lirado
{
/** Opens the engine's audio device at start-up and keeps it set up as the settings say: with
    "useSystemAudioDevices" on, the system's own device type with the system's current default output and
    input (set up again whenever those defaults change or the setting is switched on); otherwise the devices
    stored in "audioDeviceManagerState".

    A device that stops under the program (its sound server ended) is opened again every
    `reopenIntervalMs` until it is back; listing and making it run off the message thread (see
    ControllerEngine::openAudioDevice). It also tells why no device plays. [message thread] */
class AudioDeviceController : public ControllerBase
{
public:
    /** The device type that stands for the system's own devices. */
    static constexpr const char* systemDeviceTypeName = "ALSA";
    /** The device type of a sound server; it lists devices only while its server runs. */
    static constexpr const char* serverDeviceTypeName = "JACK";

    /** How often a stopped device is tried again. */
    static constexpr int reopenIntervalMs = 500;
    /** The channels the device manager opens by default. */
    static constexpr int inputChannelsNeeded = 1, outputChannelsNeeded = 2;

    /** Starts watching the system's default devices and the "useSystemAudioDevices" setting. */
    explicit AudioDeviceController (ControllerHost& host);
    ~AudioDeviceController() override;

    /** The start-up's device set-up: the system's devices, or the stored ones without falling back to
        others. Fails with the audio library's error text, or with the name of the sound server that the
        stored type joins when that server does not run. Called once by the start-up sequence. */
    juce::Result initialiseAudioDevices();

    /** The device the start-up's set-up (proposeInitialAudioDevices on a first start, else
        initialiseAudioDevices) is expected to open, to be made ahead; none for the system's devices, whose
        names the audio library picks while it opens them. */
    std::optional<ControllerEngine::ExpectedAudioDevice> getExpectedFirstDevice (bool firstStart) const;

    /** The first start's device set-up, which the initial audio settings then show: a running sound
        server's default devices when one runs (the system's own default may have no card behind it, and
        a server usually holds the card), opened with the channels a later start opens from the set-up
        it stores, and with "useSystemAudioDevices" switched off; otherwise as
        initialiseAudioDevices(), whose failure names the server that does not run when the system offers
        no device either. Called once by the start-up sequence on a first start. */
    juce::Result proposeInitialAudioDevices();

    /** Sets up the system's default devices, stopping playback meanwhile and resuming it at the same
        position (posted to the message thread) when the new set-up succeeded. Fails with the audio
        library's error text, or when the system offers no output device. */
    juce::Result applySystemAudioDevices();

    /** Makes `typeName` the current device type with its default devices, in the background (see
        ControllerEngine::openAudioDevice); `done` gets the error text, empty once a device plays. */
    void switchDeviceType (const juce::String& typeName, std::function<void (const juce::String& error)> done = {});

    /** The device type whose sound server was not running when a device of it was last tried, while that
        is why no device plays; else empty. */
    juce::String getTypeWithoutServer() const;

    /** Tries getTypeWithoutServer() again, with its default devices (see switchDeviceType), once the user
        has started its server; when a device of it plays, the system's devices are no longer used (the
        first start falls back to them when it finds no server). `done` gets the error text, empty once a
        device plays; without such a type it gets the current problem at once. */
    void retryTypeWithoutServer (std::function<void (const juce::String& error)> done);

    /** Notes the outcome of a device set-up made elsewhere (the audio page's): its error text, empty on
        success. */
    void noteSetUpResult (const juce::String& error);

    /** Why no device plays: empty while one does; else the error of the last failed attempt to open one
        (the audio library's text), or what became of the device. */
    juce::String getDeviceProblem() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (AudioDeviceController)
};
} // namespace velmora::Lirado
