#pragma once

#include <cstddef>

/** Turns audio that arrives in pieces of any size into blocks of whatever size a consumer asks for, for
    several channels at once, with as little copying as possible.

    The producer hands over its channel buffers with SetInput without copying them; the consumer takes
    blocks (GetBlock, or PeekBlock plus Advance) assembled from frames kept back earlier, held in one ring
    per channel, followed by frames of the current input. Only frames still unconsumed when the next piece
    arrives are copied into the rings. Latency: the initial latency given to Init (frames of zeros in
    front of the first input).

    Capacity: the rings hold at most min (ringSize, ring length - 1) frames, the ring length being ringSize
    rounded up to a power of two, so a full ring never reads as empty.

    No locking: one producer and one consumer on the same thread, or externally synchronised. Only Init
    allocates (vmrfMalloc); everything else is real-time safe. Objects live in vmrfMalloc memory. */
class CBuffSrc
{
public:
    /** Empty: nothing allocated; Init makes it ready. [any thread] */
    CBuffSrc() noexcept;

    /** Release. */
    virtual ~CBuffSrc();

    CBuffSrc (const CBuffSrc&) = delete;
    CBuffSrc& operator= (const CBuffSrc&) = delete;

    /** Sets up numChannels rings of ringSize frames holding initialLatency frames of zeros, and drops any
        current input. The same channel count and ring size keep the memory; clear also zeroes the whole
        rings. Returns false, changing nothing, when numChannels or ringSize is below 1, ringSize is above
        2^28, or initialLatency is negative or not smaller than ringSize. Throws std::bad_alloc (the
        buffer is then empty). [producer thread] Allocates. */
    bool Init (int numChannels, int ringSize, int initialLatency, bool clear);

    /** Makes numChannels caller buffers of numFrames frames the current input, after keeping the
        unconsumed frames of the previous input in the rings. Returns false, keeping the previous input
        current, when channels is null, numFrames is negative, the buffer is not initialised, or the rings
        cannot keep the previous input's unconsumed frames: the caller then keeps the previous buffers
        valid, drains blocks and calls again. The buffers must stay valid and unchanged until the next
        SetInput, StoreInput, Reset, Init or Release. [producer thread] Does not allocate. */
    bool SetInput (float** channels, int numFrames) noexcept;

    /** Copies the unconsumed frames of the current input into the rings and forgets the input. Returns
        false, changing nothing, when they do not fit or there are no rings (with an input). Does not
        allocate. */
    bool StoreInput() noexcept;

    /** Frames held in the rings plus the unconsumed frames of the current input; 0 when not initialised.
        Does not allocate. */
    int GetNumFramesAvailable() const noexcept;

    /** Copies the next numFrames frames of every channel to out (numChannels buffers with room for them)
        without consuming them. False, copying nothing, when fewer are available, numFrames is negative
        or the buffer is not initialised. Does not allocate. */
    bool PeekBlock (float** out, int numFrames) noexcept;

    /** Consumes numFrames frames, rings first (at most the available frames; a negative count does
        nothing). Returns true. Does not allocate. */
    bool Advance (int numFrames) noexcept;

    /** PeekBlock, then Advance when it succeeded; returns the peek's result. Does not allocate. */
    bool GetBlock (float** out, int numFrames) noexcept;

    /** Takes every frame held in the rings (not those of the current input: call StoreInput first to
        include them) into out; returns their count. Does not allocate. */
    int GetRemaining (float** out) noexcept;

    /** Empties the buffer: drops the current input and rewinds the rings (their old content stays but is
        never read again; no latency is restored); release also frees the memory. Returns true. Does not
        allocate. Costs the same for any ring size. */
    bool Reset (bool release) noexcept;

    /** Frees every ring and array and drops the current input; the buffer is empty afterwards. */
    void Release() noexcept;

    static void* operator new (std::size_t bytes);
    static void operator delete (void* block) noexcept;

private:
    struct Ring
    {
        int readPosition;
        int writePosition;
        int lastPosition;
        int size;
        int mask;
        float* data;
    };

    int getFramesHeld() const noexcept;
    int getCapacity() const noexcept;
    void forgetInput() noexcept;

    int numChannels = 0;
    int ringSize = 0;
    int inputReadPosition = 0;
    int inputLength = 0;
    float** input = nullptr;
    Ring** rings = nullptr;
};
