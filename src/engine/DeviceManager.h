#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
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
    `addAudioDeviceType` before anything lists (the tests' offline types) are used as they are. */
class DeviceManager : public juce::AudioDeviceManager
{
public:
    /** Makes the types to offer; by default the system's own (those the base class creates). */
    using TypeFactory = std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)>;

    DeviceManager();
    /** A manager whose system types come from `factory` instead (for tests). */
    explicit DeviceManager (TypeFactory factory);
    ~DeviceManager() override;

    /** Creates the system's device types and lists their devices, to be taken by the first listing.
        Does nothing when a listing has begun already. [any thread but the message thread] */
    void listDeviceTypesAhead();

    /** True once the types listed ahead have been taken by the manager. */
    bool tookTypesListedAhead() const;

protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

private:
    class ListedType;

    void createSystemTypes (juce::OwnedArray<juce::AudioIODeviceType>& types);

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceManager)
};
} // namespace velmora::Lirado
