/*
 * Plays the part of sound hardware behind JUCE's audio device interfaces, without any hardware.
 * The device type builds devices from descriptions; an opened and started device calls its
 * callback block by block, feeds it generated or silent input and appends its output to a
 * recording. Blocks are rendered either by the caller or by a thread that follows the wall clock,
 * and both ways pass through renderBlocks. One lock guards the callback, the generator, the
 * recording and the frame count while blocks are rendered, so stopping waits for a render in
 * progress.
 */
#include "OfflineAudioDevice.h"

#include <algorithm>
#include <cmath>

namespace lirado::test
{
namespace
{
// Names count from 1 while channel bits count from 0: a count of 2 gives "Output 1" for bit 0 and
// "Output 2" for bit 1.
juce::StringArray makeChannelNames (const juce::String& prefix, int count)
{
    juce::StringArray names;

    for (int i = 0; i < count; ++i)
        names.add (prefix + " " + juce::String (i + 1));

    return names;
}
} // namespace

//======================================================================================================
/** Renders the device's blocks at the pace of the wall clock until told to end or the device stops. */
class OfflineAudioDevice::RenderThread final : public juce::Thread
{
public:
    explicit RenderThread (OfflineAudioDevice& deviceToRender) : juce::Thread ("offline device"), device (deviceToRender) {}

    // The thread must end here, while run() and the device reference still exist; in the base
    // class destructor they would be gone.
    ~RenderThread() override { stopThread (5000); }

    void run() override
    {
        // Read once for the whole run: open() changes them only after close() has ended this
        // thread.
        const double rate = device.currentRate;
        const int blockSize = device.currentBlockSize;
        const double startMs = juce::Time::getMillisecondCounterHiRes();

        for (juce::int64 done = 0; ! threadShouldExit(); done += blockSize)
        {
            // Due times count from the start, so one late block doesn't delay those after it. At
            // 48000 Hz and 512 frames, the block at frame 1536 is due 32 ms after the start; a
            // thread that is behind renders without waiting until it has caught up.
            const double dueMs = startMs + 1000.0 * static_cast<double> (done) / rate;
            const double waitMs = dueMs - juce::Time::getMillisecondCounterHiRes();

            // A bounded wait that ends early when the thread is asked to exit.
            if (waitMs >= 1.0 && wait (static_cast<int> (waitMs)))
                continue;

            if (threadShouldExit() || ! device.renderBlocks (1))
                return;
        }
    }

private:
    OfflineAudioDevice& device;
};

//======================================================================================================
OfflineAudioDevice::OfflineAudioDevice (const OfflineDeviceDescription& deviceDescription, const juce::String& nameOfType)
    : juce::AudioIODevice (deviceDescription.name, nameOfType), description (deviceDescription)
{
}

OfflineAudioDevice::~OfflineAudioDevice()
{
    // The callback is told and the render thread joined while the members they use still exist.
    stop();
    close();
}

juce::StringArray OfflineAudioDevice::getOutputChannelNames() { return makeChannelNames ("Output", description.numOutputChannels); }

juce::StringArray OfflineAudioDevice::getInputChannelNames() { return makeChannelNames ("Input", description.numInputChannels); }

juce::Array<double> OfflineAudioDevice::getAvailableSampleRates() { return description.sampleRates; }

juce::Array<int> OfflineAudioDevice::getAvailableBufferSizes() { return description.bufferSizes; }

int OfflineAudioDevice::getDefaultBufferSize() { return description.defaultBufferSize; }

juce::String OfflineAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                       double sampleRate, int bufferSizeSamples)
{
    // Ends the render thread and lets go of the callback before the buffers below are resized. It
    // also means that a failed open leaves the device closed.
    close();

    if (description.openError.isNotEmpty())
    {
        lastError = description.openError;
        return lastError;
    }

    // The nearest offered rate, and the smallest offered block size that holds the request.
    currentRate = description.sampleRates.isEmpty() ? sampleRate : description.sampleRates.getFirst();

    // Offered 44100 and 48000, a request for 45000 gives 44100 (900 away against 3000). On a tie,
    // as for 46050, the earlier entry stays.
    for (const auto rate : description.sampleRates)
        if (std::abs (rate - sampleRate) < std::abs (currentRate - sampleRate))
            currentRate = rate;

    const int requested = bufferSizeSamples > 0 ? bufferSizeSamples : description.defaultBufferSize;
    // The search starts from the last entry, so the list needs its largest size there. Offered
    // 128, 512 and 1024, a request for 300 gives 512, and one for 2000 finds nothing that holds it
    // and stays at 1024.
    currentBlockSize = description.bufferSizes.isEmpty() ? requested : description.bufferSizes.getLast();

    for (const auto size : description.bufferSizes)
        if (size >= requested && size < currentBlockSize)
            currentBlockSize = size;

    activeInputs = inputChannels;
    // Clears the requested channels that the device doesn't have. With 2 inputs and bits 0 to 3
    // set, 4 bits from bit 2 on are cleared, which leaves 0 and 1. An empty set has the highest
    // bit -1, so the count is 0 and nothing changes.
    activeInputs.setRange (description.numInputChannels, std::max (0, activeInputs.getHighestBit() + 1), false);
    activeOutputs = outputChannels;
    activeOutputs.setRange (description.numOutputChannels, std::max (0, activeOutputs.getHighestBit() + 1), false);

    // One channel is allocated even when none is active; the callback is still given the true
    // count.
    inputBlock.setSize (std::max (1, activeInputs.countNumberOfSetBits()), currentBlockSize);
    outputBlock.setSize (std::max (1, activeOutputs.countNumberOfSetBits()), currentBlockSize);
    // The recording is indexed by active output, not by device channel: with only bits 1 and 3
    // active, index 0 holds bit 1 and index 1 holds bit 3. Opening drops what was recorded before.
    recording.assign (static_cast<std::size_t> (activeOutputs.countNumberOfSetBits()), {});
    lastError.clear();
    opened = true;
    return {};
}

void OfflineAudioDevice::close()
{
    stop();
    opened = false;
}

bool OfflineAudioDevice::isOpen() { return opened; }

void OfflineAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! opened || newCallback == nullptr)
        return;

    stop();
    // The callback prepares itself before it is published below, so no block can reach it too
    // early. The call is made outside the lock.
    newCallback->audioDeviceAboutToStart (this);

    {
        const juce::ScopedLock guard (lock);
        callback = newCallback;
        // The frame count starts again, but the recording goes on: only open() and
        // clearRecording() empty it.
        renderedFrames = 0;
    }

    // This has to follow the publishing of the callback, because startRealTimeRendering() refuses
    // a device that isn't playing.
    if (description.renderOnRealTimeThread)
        startRealTimeRendering();
}

void OfflineAudioDevice::stop()
{
    // The thread is ended before the lock is taken, since it may need that lock to finish its
    // block.
    haltRealTimeRendering();
    juce::AudioIODeviceCallback* previous = nullptr;

    {
        const juce::ScopedLock guard (lock);
        // Once the swap is done no later block can use the callback, and the lock has waited for
        // one in progress. A second stop() finds null here, so audioDeviceStopped() is called once
        // for each start.
        std::swap (previous, callback);
    }

    if (previous != nullptr)
        previous->audioDeviceStopped();
}

// The callback sees a full cycle, audioDeviceStopped() and then audioDeviceAboutToStart(), and the
// frame count returns to 0. Returns false when nothing was playing.
bool OfflineAudioDevice::restartWithTheSameCallback()
{
    juce::AudioIODeviceCallback* current = nullptr;

    {
        const juce::ScopedLock guard (lock);
        current = callback;
    }

    if (current == nullptr)
        return false;

    // Starting stops first.
    start (current);
    return true;
}

bool OfflineAudioDevice::isPlaying()
{
    const juce::ScopedLock guard (lock);
    return callback != nullptr;
}

juce::String OfflineAudioDevice::getLastError() { return lastError; }

// A closed device goes on reporting its last block size and rate unless the description asks for
// zeros.
int OfflineAudioDevice::getCurrentBufferSizeSamples() { return description.readsNothingWhenClosed && ! opened ? 0 : currentBlockSize; }

double OfflineAudioDevice::getCurrentSampleRate() { return description.readsNothingWhenClosed && ! opened ? 0.0 : currentRate; }

int OfflineAudioDevice::getCurrentBitDepth() { return 32; }

juce::BigInteger OfflineAudioDevice::getActiveOutputChannels() const { return activeOutputs; }

juce::BigInteger OfflineAudioDevice::getActiveInputChannels() const { return activeInputs; }

// A latency of 0.01 s at 48000 Hz is reported as 480 samples.
int OfflineAudioDevice::getOutputLatencyInSamples() { return juce::roundToInt (description.outputLatencyInSeconds * currentRate); }

int OfflineAudioDevice::getInputLatencyInSamples() { return 0; }

void OfflineAudioDevice::setInputGenerator (InputGenerator generator)
{
    // Rendering holds the same lock for all the blocks of a call, so a new generator takes over
    // between calls, not in the middle of one.
    const juce::ScopedLock guard (lock);
    inputGenerator = std::move (generator);
}

bool OfflineAudioDevice::renderBlocks (int numBlocks)
{
    // Held over all the blocks and the callback itself, so that the callback can't be withdrawn
    // between the check and its use. A stop() from another thread waits until the last block is
    // done.
    const juce::ScopedLock guard (lock);

    if (callback == nullptr)
        return false;

    for (int i = 0; i < numBlocks; ++i)
        renderOneBlock();

    return true;
}

bool OfflineAudioDevice::renderFrames (juce::int64 numFrames)
{
    if (currentBlockSize <= 0)
        return false;

    // Rounds up to whole blocks: 1000 frames at 512 a block are (1000 + 511) / 512 = 2 blocks, so
    // 1024 frames are rendered.
    return renderBlocks (static_cast<int> ((numFrames + currentBlockSize - 1) / currentBlockSize));
}

bool OfflineAudioDevice::renderFramesInRealTime (juce::int64 numFrames)
{
    if (currentBlockSize <= 0 || currentRate <= 0.0)
        return false;

    const double startMs = juce::Time::getMillisecondCounterHiRes();
    // Nobody signals this event; it serves as a sleep with a bound.
    juce::WaitableEvent clock;

    for (juce::int64 done = 0; done < numFrames; done += currentBlockSize)
    {
        // The first block is due at once, and the call returns after the last block without
        // waiting for its duration. 1024 frames in blocks of 512 at 48000 Hz are rendered at 0 and
        // about 10.7 ms.
        const double dueMs = startMs + 1000.0 * static_cast<double> (done) / currentRate;
        const double waitMs = dueMs - juce::Time::getMillisecondCounterHiRes();

        if (waitMs >= 1.0)
            clock.wait (static_cast<int> (waitMs));

        if (! renderBlocks (1))
            return false;
    }

    return true;
}

bool OfflineAudioDevice::startRealTimeRendering()
{
    if (renderThread != nullptr || ! isPlaying() || currentRate <= 0.0 || currentBlockSize <= 0)
        return false;

    renderThread = std::make_unique<RenderThread> (*this);
    juce::Thread::RealtimeOptions options;
    options.priority = 8;
    realTimePriority = renderThread->startRealtimeThread (options);

    // The system may refuse a real-time thread; the blocks then come from an ordinary thread of
    // the highest priority. The result is true in both cases, and realTimePriority tells them
    // apart.
    if (! realTimePriority)
        renderThread->startThread (juce::Thread::Priority::highest);

    return true;
}

void OfflineAudioDevice::haltRealTimeRendering()
{
    if (renderThread == nullptr)
        return;

    // The exit flag must be set before the wake-up, so that the thread finds it when its wait
    // ends. Resetting the pointer then joins the thread in its destructor, so this must not run
    // with the lock held: the thread could be waiting for it in renderBlocks().
    renderThread->signalThreadShouldExit();
    renderThread->notify();
    renderThread.reset();
}

// The caller holds the lock and has checked that there is a callback.
void OfflineAudioDevice::renderOneBlock()
{
    const int numInputs = activeInputs.countNumberOfSetBits();
    const int numOutputs = activeOutputs.countNumberOfSetBits();

    // Without a generator the input is silence, and outputs that the callback leaves untouched are
    // recorded as silence instead of the previous block.
    inputBlock.clear();
    outputBlock.clear();

    if (inputGenerator && numInputs > 0)
    {
        // This buffer refers to the memory of inputBlock, so the generator writes straight into
        // what the callback reads. It covers the active channels only, without the spare one.
        juce::AudioBuffer<float> inputs (inputBlock.getArrayOfWritePointers(), numInputs, currentBlockSize);
        inputGenerator (inputs, renderedFrames);
    }

    callback->audioDeviceIOCallbackWithContext (inputBlock.getArrayOfReadPointers(), numInputs,
                                                outputBlock.getArrayOfWritePointers(), numOutputs, currentBlockSize, {});

    for (int channel = 0; channel < numOutputs; ++channel)
    {
        const float* samples = outputBlock.getReadPointer (channel);
        auto& recorded = recording[static_cast<std::size_t> (channel)];
        // Appending may allocate on the rendering thread unless reserveRecording() has made room
        // beforehand.
        recorded.insert (recorded.end(), samples, samples + currentBlockSize);
    }

    // Moved on only after the block, so the generator gets the position of a block's first frame:
    // 0, 512, 1024 and so on for blocks of 512.
    renderedFrames += currentBlockSize;
}

std::vector<float> OfflineAudioDevice::getRecordedChannel (int channel) const
{
    const juce::ScopedLock guard (lock);

    if (channel < 0 || channel >= static_cast<int> (recording.size()))
        return {};

    // Returns a copy made under the lock, so the caller can read it while rendering goes on.
    return recording[static_cast<std::size_t> (channel)];
}

void OfflineAudioDevice::clearRecording()
{
    const juce::ScopedLock guard (lock);

    for (auto& channel : recording)
        channel.clear();
}

void OfflineAudioDevice::reserveRecording (juce::int64 numFrames)
{
    const juce::ScopedLock guard (lock);

    // The room is added to what is already recorded, so numFrames means frames still to come.
    for (auto& channel : recording)
        channel.reserve (channel.size() + static_cast<std::size_t> (numFrames));
}

juce::int64 OfflineAudioDevice::getRenderedFrames() const
{
    const juce::ScopedLock guard (lock);
    return renderedFrames;
}

//======================================================================================================
OfflineAudioDeviceType::OfflineAudioDeviceType (std::vector<OfflineDeviceDescription> offeredDevices, OfflineTypeOptions typeOptions)
    : juce::AudioIODeviceType (typeOptions.typeName), devices (std::move (offeredDevices)), options (std::move (typeOptions))
{
}

void OfflineAudioDeviceType::setDefaultDevices (int outputIndex, int inputIndex)
{
    options.defaultOutputIndex = outputIndex;
    options.defaultInputIndex = inputIndex;
    callDeviceChangeListeners();
}

// The devices are fixed at construction, so there is nothing to look for.
void OfflineAudioDeviceType::scanForDevices() {}

juce::StringArray OfflineAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    juce::StringArray names;

    // With separate inputs and outputs the two lists can differ, and so can a device's index.
    // Given A with outputs only and B with both, B is 1 among the outputs and 0 among the inputs.
    for (const auto& device : devices)
        if (! options.separateInputsAndOutputs || (wantInputNames ? device.numInputChannels : device.numOutputChannels) > 0)
            names.add (device.name);

    return names;
}

int OfflineAudioDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    const int index = forInput ? options.defaultInputIndex : options.defaultOutputIndex;
    // The index refers to the list of the same direction; one outside that list, negative ones
    // included, means no default.
    return juce::isPositiveAndBelow (index, getDeviceNames (forInput).size()) ? index : -1;
}

int OfflineAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
}

bool OfflineAudioDeviceType::hasSeparateInputsAndOutputs() const { return options.separateInputsAndOutputs; }

juce::AudioIODevice* OfflineAudioDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    const auto find = [this] (const juce::String& name) -> const OfflineDeviceDescription*
    {
        for (const auto& device : devices)
            if (device.name == name)
                return &device;

        return nullptr;
    };

    const auto* output = find (outputDeviceName);
    const auto* input = find (inputDeviceName);
    // Each request is noted, even one that matches no device and returns null.
    created.add (outputDeviceName + "|" + inputDeviceName);

    // One described device serves alone when the type doesn't separate the directions, when only
    // one name matches, or when both names mean the same device. Of two different matches in an
    // unseparated type, the output wins.
    if (! options.separateInputsAndOutputs || output == nullptr || input == nullptr || output == input)
    {
        const auto* chosen = output != nullptr ? output : input;
        return chosen != nullptr ? new OfflineAudioDevice (*chosen, getTypeName()) : nullptr;
    }

    // An output with another device's input: the rates both offer.
    auto combined = *output;
    // The copy keeps the output's name, block sizes and latency; the input contributes its channel
    // count, its limit on the rates and possibly its error.
    combined.numInputChannels = input->numInputChannels;
    combined.sampleRates.clear();

    for (const auto rate : output->sampleRates)
        if (input->sampleRates.contains (rate))
            combined.sampleRates.add (rate);

    // The device is still created, and the error appears when it is opened. An error of the
    // output's own comes first, then the missing common rate, then the input's error.
    if (combined.sampleRates.isEmpty() && combined.openError.isEmpty())
        combined.openError = juce::translate ("The input and output devices don't share a common sample rate!");

    if (combined.openError.isEmpty())
        combined.openError = input->openError;

    return new OfflineAudioDevice (combined, getTypeName());
}

//======================================================================================================
juce::String openOfflineDevice (juce::AudioDeviceManager& manager, double sampleRate, int bufferSize,
                                std::vector<OfflineDeviceDescription> devices, const juce::String& deviceName)
{
    if (devices.empty())
        return "No offline device to open";

    // A copy, because the list is moved into the device type below. The first device stays chosen
    // when no name matches.
    auto chosen = devices.front();

    for (const auto& device : devices)
        if (device.name == deviceName)
            chosen = device;

    manager.addAudioDeviceType (std::make_unique<OfflineAudioDeviceType> (std::move (devices)));
    manager.setCurrentAudioDeviceType (OfflineAudioDeviceType::typeName, true);

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = chosen.name;
    setup.inputDeviceName = chosen.name;
    setup.sampleRate = sampleRate;
    setup.bufferSize = bufferSize;
    // With the defaults on, the manager would choose the channels itself and ignore the sets
    // below.
    setup.useDefaultInputChannels = false;
    setup.useDefaultOutputChannels = false;
    setup.inputChannels.setRange (0, chosen.numInputChannels, true);
    setup.outputChannels.setRange (0, chosen.numOutputChannels, true);
    return manager.setAudioDeviceSetup (setup, true);
}

OfflineAudioDevice* getOfflineDevice (juce::AudioDeviceManager& manager)
{
    // Null when no device is open or when the current one is of another kind.
    return dynamic_cast<OfflineAudioDevice*> (manager.getCurrentAudioDevice());
}
} // namespace lirado::test
