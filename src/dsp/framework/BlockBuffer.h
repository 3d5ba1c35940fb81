#pragma once

#include "dsp/framework/MultiChannel.h"

namespace velmora
{
/** A multichannel first-in first-out sample buffer: a ring over one storage vector per channel, all channels
    moving together. It takes blocks of any length up to its free space and hands out blocks of any length
    up to what it holds, so that a stage needing fixed-size blocks can be fed from blocks of another size.
    It can start holding a number of zero samples, which is how its users introduce a known latency.

    A buffer of bufferLength holds at most bufferLength samples per channel (the ring has one slot more, so
    that full and empty differ). Every failure is a std::runtime_error raised before any sample or position
    changes. Only initialise allocates; put, get and reset do not. [one thread at a time] */
class BlockBuffer
{
public:
    /** Uninitialised: no channels, holds nothing, takes nothing. No allocation. */
    BlockBuffer() noexcept = default;

    BlockBuffer (const BlockBuffer&) = delete;
    BlockBuffer& operator= (const BlockBuffer&) = delete;

    /** Sizes the buffer for bufferLength samples of numChannels channels and makes it hold initialLatency
        zero samples. Throws std::runtime_error "numChannels must be greater than 0", "bufferLength must be
        greater than 0" or "initialLatency must be equal or greater than 0 and less than bufferLength"
        (checked in that order) before changing anything; std::bad_alloc. [prepare time] Allocates. */
    void initialise (int bufferLength, int numChannels, int initialLatency);

    /** Makes an initialised buffer hold initialLatency zero samples again. Throws std::runtime_error
        "instance is not initialized" or the initialLatency message of initialise. [audio thread] No
        allocation. */
    void reset (int initialLatency);

    /** Frees the storage: back to the uninitialised state. [prepare time] */
    void release() noexcept;

    /** True when at least numSamples samples per channel can be read. [audio thread] */
    [[nodiscard]] bool canGet (int numSamples) const noexcept { return getNumAvailable() >= numSamples; }

    /** Samples per channel that can be read. [any thread] */
    [[nodiscard]] int getNumAvailable() const noexcept;

    /** Samples per channel that can still be written. [any thread] */
    [[nodiscard]] int getNumFree() const noexcept;

    /** The most samples per channel the buffer holds (0 while uninitialised). [any thread] */
    [[nodiscard]] int getBufferLength() const noexcept { return ringLength > 0 ? ringLength - 1 : 0; }

    /** The channel count (0 while uninitialised). [any thread] */
    [[nodiscard]] int getNumChannels() const noexcept { return data.getNumChannels(); }

    /** Appends the section of every channel of `block`. Throws std::runtime_error "Block has incorrect
        number of channels." or "Block is too big to copy it to the buffer.". [audio thread] No allocation. */
    void putBlock (const MultiChannel<Vector<float>>& block);

    /** Takes the oldest samples, as many as the section of `block` holds, into it. Throws
        std::runtime_error "Block has incorrect number of channels." or "Not enough samples to fill the
        block.". [audio thread] No allocation. */
    void getBlock (MultiChannel<Vector<float>>& block);

    /** Single-channel put of `input` and get of output.size samples in one pass: the result equals putting
        and then getting, but input samples that go straight to the output never pass through the ring, so
        a block longer than the buffer can pass when the buffer holds little. input and output must not
        overlap. Throws std::runtime_error "Instance was initialized with more than one channel. You need to
        provide multi-channel data." (also when uninitialised) or "Cannot put and get given blocks." when
        the net change does not fit. [audio thread] No allocation. */
    void putAndGetBlocks (const Vector<float>& input, Vector<float>& output);

private:
    void checkLatency (int initialLatency, int bufferLength) const;
    void startWithZeros (int initialLatency) noexcept;
    void write (int channel, const float* source, int numSamples) noexcept;
    void read (int channel, float* destination, int numSamples) const noexcept;

    int ringLength = 0;
    int readPosition = 0;
    int writePosition = 0;
    MultiChannel<Vector<float>> data;
};
} // namespace velmora
