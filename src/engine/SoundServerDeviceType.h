#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace velmora::Lirado
{
/** JUCE's JACK device type, held so that no JACK client is opened while no server runs.

    Every listing of JUCE's type opens a client, and so does each device it makes. Opening a client, even
    one that finds no server, makes libjack (JACK 2's) open its metadata database, which it keeps for every
    server and client of a user in /dev/shm/jack_db-<uid>/ and which a server removes when it ends; a client
    that opens it while it is made again maps a file that is not whole yet and dies of SIGBUS. Where that
    library is in use and the server the client would join (JACK_DEFAULT_SERVER, else "default") has no
    socket, there is nothing to join: the listing finds no devices and nothing is opened. Any other JACK
    library (PipeWire's keeps no socket there) is asked as before. */
class SoundServerDeviceType : public juce::AudioIODeviceType,
                              private juce::AudioIODeviceType::Listener
{
public:
    /** Holds `jackType`, JUCE's JACK type, and takes its name. */
    explicit SoundServerDeviceType (std::unique_ptr<juce::AudioIODeviceType> jackType);
    ~SoundServerDeviceType() override;

    /** The name of the type this one holds. */
    static constexpr const char* heldTypeName = "JACK";

    /** True unless the JACK library in use keeps its servers' sockets in /dev/shm and the server a client
        would join has none there. Reads the environment and the file system; opens no client.
        [any thread] */
    static bool mayHaveServer();

    /** The name of the server a client joins: JACK_DEFAULT_SERVER, else "default". Reads the environment.
        [any thread] */
    static juce::String getServerName();

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    void audioDeviceListChanged() override { callDeviceChangeListeners(); }

    std::unique_ptr<juce::AudioIODeviceType> type;
    bool listed = false;      // the held type has listed its devices at least once
    bool serverFound = false; // the last listing found a server to ask

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundServerDeviceType)
};
} // namespace velmora::Lirado
