#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace lirado::test
{
/** One device that an OfflineAudioDeviceType offers. */
struct OfflineDeviceDescription
{
    juce::String name { "Offline" };
    /** The rates the device offers; open() takes the nearest. */
    juce::Array<double> sampleRates { 44100.0, 48000.0, 88200.0, 96000.0 };
    /** The block sizes the device offers; open() takes the smallest that is not below the request. */
    juce::Array<int> bufferSizes { 64, 128, 256, 441, 480, 512, 1024, 2048 };
    int defaultBufferSize = 512;
    int numInputChannels = 2;
    int numOutputChannels = 2;
    /** When not empty, open() fails with this text. */
    juce::String openError {};
    /** Once started, the device renders on a real-time thread of its own at the pace of the wall clock, as a
        sound card would, until it is stopped (see OfflineAudioDevice::startRealTimeRendering). */
    bool renderOnRealTimeThread = false;
    /** The output latency the device reports: how long a rendered block takes to be heard. */
    double outputLatencyInSeconds = 0.0;
    /** Once closed, the device reads a rate and a block size of 0, as a sound server's client does when its
        server has ended; otherwise it keeps reading the ones it was last opened with. */
    bool readsNothingWhenClosed = false;
};

/** A device that plays nothing in real time: the test renders its blocks on demand, on the calling thread,
    at the rate and block size it was opened with. Each block hands the callback the input (silence, or what
    the input generator writes) and records what the callback wrote to the outputs. */
class OfflineAudioDevice : public juce::AudioIODevice
{
public:
    /** Writes the input of one block: `block` has one channel per active input; `startFrame` counts frames
        from the device's start. */
    using InputGenerator = std::function<void (juce::AudioBuffer<float>& block, juce::int64 startFrame)>;

    OfflineAudioDevice (const OfflineDeviceDescription& description, const juce::String& typeName);
    ~OfflineAudioDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                       int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;
    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;

    /** Stops and starts again with the same callback, as a device does when its channels change under it
        (a JACK client whose ports were connected elsewhere). Returns false when the device is not started. */
    bool restartWithTheSameCallback();

    /** Sets what the inputs receive from the next block on (empty: silence). */
    void setInputGenerator (InputGenerator generator);

    /** Renders `numBlocks` blocks through the started callback and appends the outputs to the recording.
        Returns false (and renders nothing) when the device is not started. */
    bool renderBlocks (int numBlocks);

    /** Renders whole blocks until at least `numFrames` more frames were rendered. */
    bool renderFrames (juce::int64 numFrames);

    /** Renders like a real device: whole blocks until at least `numFrames` more frames were rendered, each
        block not before its time on the wall clock (counted from this call) at the device's rate, so that
        sources reading ahead on their own threads keep up as they would in playback. Blocks the calling
        thread for about numFrames / rate seconds. */
    bool renderFramesInRealTime (juce::int64 numFrames);

    /** Starts rendering whole blocks on a thread of its own, each not before its time on the wall clock (counted
        from this call) at the device's rate, until the device stops or `haltRealTimeRendering` is called.
        The thread asks for real-time scheduling and runs at the highest normal priority when the system
        refuses it. Returns false when the device is not started or renders on such a thread already. */
    bool startRealTimeRendering();

    /** Ends the rendering thread without telling the callback: the device still counts as playing but
        delivers no block any more, as a device whose thread ended on an error. */
    void haltRealTimeRendering();

    /** True when the rendering thread runs with real-time scheduling. */
    [[nodiscard]] bool isRenderingWithRealTimePriority() const noexcept { return realTimePriority; }

    /** The recorded output of active output channel `channel` since the last clearRecording. */
    [[nodiscard]] std::vector<float> getRecordedChannel (int channel) const;

    /** Forgets the recording (the frame count goes on). */
    void clearRecording();

    /** Makes room for `numFrames` more recorded frames per channel, so that rendering them allocates
        nothing for the recording (for allocation counts around the render call). */
    void reserveRecording (juce::int64 numFrames);

    /** Frames rendered since the device was started. */
    [[nodiscard]] juce::int64 getRenderedFrames() const;

private:
    class RenderThread;

    void renderOneBlock();

    const OfflineDeviceDescription description;
    juce::CriticalSection lock; // start, stop and rendering
    juce::AudioIODeviceCallback* callback = nullptr;
    InputGenerator inputGenerator;
    juce::BigInteger activeInputs, activeOutputs;
    double currentRate = 0.0;
    int currentBlockSize = 0;
    bool opened = false;
    juce::String lastError;
    juce::int64 renderedFrames = 0;
    juce::AudioBuffer<float> inputBlock, outputBlock;
    std::vector<std::vector<float>> recording;
    std::unique_ptr<RenderThread> renderThread;
    std::atomic<bool> realTimePriority { false };
};

/** How an OfflineAudioDeviceType presents its devices. */
struct OfflineTypeOptions
{
    /** The type's name (for instance the name of the system's own type, to stand in for it). */
    juce::String typeName { "Offline" };
    /** Inputs and outputs are listed apart: devices without outputs are not outputs and devices without
        inputs not inputs; a device opened with another device's input offers the rates both offer and
        fails to open, with the audio library's text, when they share none. */
    bool separateInputsAndOutputs = false;
    /** The default output and input devices as indices into the type's output and input lists (-1: none). */
    int defaultOutputIndex = 0;
    int defaultInputIndex = 0;
};

/** A device type of offline devices for headless tests. Add it to a `juce::AudioDeviceManager` before any
    other type (the manager then creates none of the system's types) and open a device through the manager
    as the program does; then render through `OfflineAudioDeviceType::getOpenDevice`. */
class OfflineAudioDeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "Offline";

    /** The devices offered, the first being the default. */
    explicit OfflineAudioDeviceType (std::vector<OfflineDeviceDescription> devices = { OfflineDeviceDescription {} },
                                     OfflineTypeOptions options = {});

    /** Moves the default devices (indices as in OfflineTypeOptions) and tells the type's listeners (the
        device manager then sends a change message), as when the system's default device changes. */
    void setDefaultDevices (int outputIndex, int inputIndex);

    /** Every createDevice call as "<output>|<input>", oldest first. */
    [[nodiscard]] const juce::StringArray& getCreatedDevices() const noexcept { return created; }

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    std::vector<OfflineDeviceDescription> devices;
    OfflineTypeOptions options;
    juce::StringArray created;
};

/** Adds an offline device type with `devices` to `manager` and opens the device `deviceName` (the first
    when empty) at `sampleRate` and `bufferSize` with all its inputs and outputs. Returns the manager's
    error text (empty on success). [message thread] */
juce::String openOfflineDevice (juce::AudioDeviceManager& manager, double sampleRate, int bufferSize,
                                std::vector<OfflineDeviceDescription> devices = { OfflineDeviceDescription {} },
                                const juce::String& deviceName = {});

/** The manager's current device when it is an offline one, else null. */
OfflineAudioDevice* getOfflineDevice (juce::AudioDeviceManager& manager);
} // namespace lirado::test
