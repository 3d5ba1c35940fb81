#pragma once

#include "controllers/ControllerEngine.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace velmora::Lirado
{
/** The application's audio-device manager. Listing the system's device types is slow where a sound
    server runs (every listing opens and closes a client of it, and the manager lists each type twice
    when it first creates them), so the start-up lists them ahead on a thread of its own:
    `listDeviceTypesAhead` creates the types and lists their devices once, touching nothing of the
    manager; the first listing on the message thread then takes those types instead of creating and
    listing its own, and the listings the manager asks for during that message are answered from the
    list just made. Later listings list again. A listing on the message thread that comes while the
    types are being listed ahead waits for them, so the types are made once. Types added with
    `addAudioDeviceType` before anything lists (the tests' offline types) are used as they are.

    Making a device can be slow as well (a sound server's client is opened and its ports registered), so
    the listing ahead can also make the device the first opening will ask for; the manager gets that
    device when it asks for those names during the message that took the types, and the device is
    deleted unused otherwise. The manager itself opens it, on the message thread.

    Later devices are opened the same way with `openDevice`: a new object of the system type is made and
    lists its devices on a thread of the manager's own, which also makes the device; the manager's type
    then takes that list and hands the device to the manager, which opens it on the message thread. */
class DeviceManager : public juce::AudioDeviceManager
{
public:
    /** Makes the types to offer; by default the system's own (those the base class creates). */
    using TypeFactory = std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)>;

    DeviceManager();
    /** A manager whose system types come from `factory` instead (for tests). */
    explicit DeviceManager (TypeFactory factory);
    ~DeviceManager() override;

    /** The device the first opening is expected to ask for. An empty name stands for the type's default
        device (its first when it names none); nothing is made when a name stays empty. */
    struct DeviceToMakeAhead
    {
        juce::String typeName, outputDeviceName, inputDeviceName;
    };

    /** Creates the system's device types and lists their devices, to be taken by the first listing, and
        makes `device` when one is given and its type is among them. Does nothing when a listing has
        begun already. [any thread but the message thread] */
    void listDeviceTypesAhead (const std::optional<DeviceToMakeAhead>& device = std::nullopt);

    /** True once the types listed ahead have been taken by the manager. */
    bool tookTypesListedAhead() const;

    /** True once the manager has been handed the device made ahead. [message thread] */
    bool tookDeviceMadeAhead() const;

    /** Opens `request`'s device as the current one and calls `done` (on the message thread, never after
        this manager is gone) with the error text, empty once the device is open. A system type is listed
        and its device made on the manager's thread, so that the message thread only closes the current
        device and opens the new one; a type added with `addAudioDeviceType` is opened at once.
        Requests are carried out in their order. [message thread] */
    void openDevice (const ControllerEngine::AudioDeviceRequest& request, std::function<void (const juce::String& error)> done);

    /** The name of the sound server that the system type `typeName` joins, when that server is known not to
        run (see SoundServerDeviceType::mayHaveServer); empty for any other type, for a server that may run,
        and for a manager whose types come from a factory. Opens no client. [any thread] */
    juce::String getAbsentServerName (const juce::String& typeName) const;

protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

private:
    class ListedType;
    struct FirstMessage;
    struct PreparedDevice;

    void createSystemTypes (juce::OwnedArray<juce::AudioIODeviceType>& types);
    ListedType* findListedType (const juce::String& typeName);
    std::unique_ptr<PreparedDevice> prepareDevice (const ControllerEngine::AudioDeviceRequest& request);
    juce::String openPreparedDevice (PreparedDevice& prepared);

    enum class Ahead
    {
        none,
        listing,
        listed,
        taken
    };

    TypeFactory factory;
    mutable std::mutex mutex;
    std::condition_variable listingEnded;
    Ahead ahead = Ahead::none;
    juce::OwnedArray<juce::AudioIODeviceType> typesListedAhead;
    std::shared_ptr<FirstMessage> firstMessage; // the device made ahead, and whether it was handed out
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    // Last, so that it ends (waiting for a device being made) before what its jobs use.
    juce::ThreadPool preparer { 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceManager)
};
} // namespace velmora::Lirado
