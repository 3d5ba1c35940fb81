#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace velmora::Lirado
{
/** Watches an audio device manager and tells its listeners when the current device type or that type's
    default input or output device changed (for instance when the system's default output moved to newly
    plugged-in headphones). The notification is posted to the message thread and never runs after the
    observer is gone. [message thread] */
class SystemAudioDeviceObserver
{
public:
    /** Told about a change of the device type or of its default devices. */
    class Listener
    {
    public:
        virtual void systemAudioDevicesChanged() = 0;

    protected:
        ~Listener() = default;
    };

    /** Records the current type and defaults (empty without a current type) and starts watching. */
    explicit SystemAudioDeviceObserver (juce::AudioDeviceManager& deviceManager);
    /** Stops watching; a notification still queued does nothing. */
    ~SystemAudioDeviceObserver();

    /** Appends `listener` unless null or present. */
    void addListener (Listener* listener);
    /** Removes `listener` if present. */
    void removeListener (Listener* listener);

    /** The current type's default output (true) or input (false) device name; empty without a current
        type or when the type's default index is outside its name list. */
    juce::String getDefaultDeviceName (bool isOutput) const;

private:
    class Impl;
    std::shared_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (SystemAudioDeviceObserver)
};
} // namespace velmora::Lirado
