#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

namespace velmora::Lirado
{
/** Counts the blocks the device delivers, so that a device that stopped without telling anyone is
    noticed. [audio thread: one atomic increment per block] */
class DeviceHeartbeat final : public juce::AudioIODeviceCallback
{
public:
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numFrames,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        // The device manager mixes every callback's outputs: this one adds silence.
        for (int channel = 0; channel < numOutputs; ++channel)
            if (outputs[channel] != nullptr)
                juce::FloatVectorOperations::clear (outputs[channel], numFrames);

        blocks.fetch_add (1, std::memory_order_relaxed);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override { starts.fetch_add (1, std::memory_order_relaxed); }
    void audioDeviceStopped() override {}

    [[nodiscard]] juce::uint64 getBlockCount() const noexcept { return blocks.load (std::memory_order_relaxed); }

    /** How many times a device has started with this callback on it. */
    [[nodiscard]] juce::uint64 getStartCount() const noexcept { return starts.load (std::memory_order_relaxed); }

private:
    std::atomic<juce::uint64> blocks { 0 }, starts { 0 };
};
} // namespace velmora::Lirado
