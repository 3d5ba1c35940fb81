/*
 * Serves a multi-channel float stream from two places in order: first the frames held in one ring
 * per channel, then the caller's current input block, which is kept only as pointers. SetInput has
 * StoreInput move the unread tail of the previous block into the rings before it takes the new
 * one, so the caller's samples must stay valid until they are read, stored or forgotten. PeekBlock
 * copies without consuming, Advance consumes, and GetBlock does both. All rings move in step, so
 * the first one answers for the fill level of every channel.
 */
#include "dsp/vector/BlockSourceBuffer.h"

#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kAlignment = 8;
constexpr int kLargestRingSize = 1 << 28;

// A count of zero or less copies nothing, so callers can pass the second part of a wrapped copy
// without testing whether it is empty.
void copyFloats (float* destination, const float* source, int count) noexcept
{
    if (count > 0)
        std::memcpy (destination, source, static_cast<std::size_t> (count) * sizeof (float));
}
} // namespace

CBuffSrc::CBuffSrc() noexcept = default;

CBuffSrc::~CBuffSrc()
{
    Release();
}

// Returns false for bad arguments before touching anything. A failed allocation instead throws,
// after the object has been emptied. On success any held frames and current input are dropped, and
// initialLatency frames of silence are ready to read.
bool CBuffSrc::Init (int channelCount, int framesToKeep, int initialLatency, bool clear)
{
    if (channelCount < 1 || framesToKeep < 1 || framesToKeep > kLargestRingSize || initialLatency < 0
        || initialLatency >= framesToKeep)
        return false;

    // With an unchanged layout the existing rings are reused, and no allocation takes place.
    if (channelCount != numChannels || framesToKeep != ringSize || rings == nullptr)
    {
        Release();
        try
        {
            const int pointerBytes = channelCount * static_cast<int> (sizeof (void*));
            input = static_cast<float**> (vmrfMalloc (pointerBytes, kAlignment));
            std::memset (input, 0, static_cast<std::size_t> (pointerBytes));
            rings = static_cast<Ring**> (vmrfMalloc (pointerBytes, kAlignment));
            std::memset (rings, 0, static_cast<std::size_t> (pointerBytes));
            // Set before the rings are built: Release walks numChannels entries and skips those
            // still null, so a failure half-way frees just what exists.
            numChannels = channelCount;
            ringSize = framesToKeep;

            const int size = vmrfNextPowerOf2 (framesToKeep);
            for (int channel = 0; channel < channelCount; ++channel)
            {
                auto* ring = static_cast<Ring*> (vmrfMalloc (static_cast<int> (sizeof (Ring)), kAlignment));
                // The ring is not yet in `rings`, so the outer handler's Release could not find
                // it; it has to be freed here.
                try
                {
                    ring->data = static_cast<float*> (vmrfMalloc (size * static_cast<int> (sizeof (float)), kAlignment));
                }
                catch (...)
                {
                    vmrfFree (ring);
                    throw;
                }
                // Touched here, in Init, so that no first write later faults a fresh page in (Reset no
                // longer clears the rings).
                std::memset (ring->data, 0, static_cast<std::size_t> (size) * sizeof (float));
                ring->size = size;
                ring->mask = size - 1;
                ring->readPosition = ring->writePosition = ring->lastPosition = 0;
                rings[channel] = ring;
            }
        }
        catch (...)
        {
            Release();
            throw;
        }
    }

    forgetInput();
    for (int channel = 0; channel < numChannels; ++channel)
    {
        Ring& ring = *rings[channel];
        if (clear)
        {
            ring.lastPosition = 0;
            std::memset (ring.data, 0, static_cast<std::size_t> (ring.size) * sizeof (float));
        }
        // The latency frames are read before any input, so they are silence even without clear.
        std::memset (ring.data, 0, static_cast<std::size_t> (initialLatency) * sizeof (float));
        ring.readPosition = 0;
        ring.writePosition = initialLatency & ring.mask;
    }
    return true;
}

// The mask makes the difference right across the wrap: with size 8, read position 6 and write
// position 2, (2 - 6) & 7 = 4 frames. Equal positions mean empty.
int CBuffSrc::getFramesHeld() const noexcept
{
    if (rings == nullptr)
        return 0;
    const Ring& ring = *rings[0];
    return (ring.writePosition - ring.readPosition) & ring.mask;
}

// A completely full ring would have equal positions and look empty, so one slot stays unused: if
// ringSize and the ring's size are both 8, the capacity is 7.
int CBuffSrc::getCapacity() const noexcept
{
    if (rings == nullptr)
        return 0;
    return std::min (ringSize, rings[0]->size - 1);
}

// Drops the pointers and counters only; unread input is lost, while frames in the rings stay.
void CBuffSrc::forgetInput() noexcept
{
    if (input != nullptr)
        std::fill (input, input + numChannels, nullptr);
    inputReadPosition = 0;
    inputLength = 0;
}

// Moves the unread input behind the frames already held. When it does not fit, it returns false
// before copying anything, so the input stays current and the channels stay in step.
bool CBuffSrc::StoreInput() noexcept
{
    if (inputLength == 0)
    {
        forgetInput();
        return true;
    }
    if (rings == nullptr)
        return false;

    const int leftover = inputLength - inputReadPosition;
    if (leftover + getFramesHeld() > getCapacity())
        return false;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        Ring& ring = *rings[channel];
        const float* source = input[channel] + inputReadPosition;
        const int start = ring.writePosition;
        // Splits the copy at the end of the ring: with size 8, start 6 and 5 frames, 2 go to slots
        // 6 and 7, 3 go to slots 0 to 2, and the write position becomes 3.
        const int firstPart = std::min (leftover, ring.size - start);
        copyFloats (ring.data + start, source, firstPart);
        copyFloats (ring.data, source + firstPart, leftover - firstPart);
        ring.lastPosition = start;
        ring.writePosition = (start + leftover) & ring.mask;
    }
    forgetInput();
    return true;
}

bool CBuffSrc::SetInput (float** channels, int numFrames) noexcept
{
    if (channels == nullptr || numFrames < 0 || rings == nullptr)
        return false;
    // On failure the previous input is still in place and the new block has not been taken; the
    // caller can read some frames and try again.
    if (! StoreInput())
        return false;

    // Copies the channel pointers, not the samples; `channels` must hold numChannels of them.
    std::copy (channels, channels + numChannels, input);
    inputLength = numFrames;
    inputReadPosition = 0;
    return true;
}

int CBuffSrc::GetNumFramesAvailable() const noexcept
{
    if (rings == nullptr)
        return 0;
    return inputLength + getFramesHeld() - inputReadPosition;
}

// Fills out with the oldest frames, rings first, and leaves the read positions alone, so repeating
// the call gives the same frames.
bool CBuffSrc::PeekBlock (float** out, int numFrames) noexcept
{
    if (rings == nullptr || numFrames < 0)
        return false;

    const int fromRing = std::min (getFramesHeld(), numFrames);
    const int fromInput = std::min (numFrames - fromRing, inputLength - inputReadPosition);
    // All or nothing: when too few frames are available, out is left unwritten.
    if (fromRing + fromInput != numFrames)
        return false;

    if (fromRing > 0)
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            Ring& ring = *rings[channel];
            const int start = ring.readPosition;
            const int firstPart = std::min (fromRing, ring.size - start);
            copyFloats (out[channel], ring.data + start, firstPart);
            copyFloats (out[channel] + firstPart, ring.data, fromRing - firstPart);
            ring.lastPosition = start;
        }
    }
    if (fromInput > 0)
        for (int channel = 0; channel < numChannels; ++channel)
            copyFloats (out[channel] + fromRing, input[channel] + inputReadPosition, fromInput);
    return true;
}

// Consumes frames in the order PeekBlock delivers them. It returns true even when fewer were
// available than asked for, so the result does not confirm the count.
bool CBuffSrc::Advance (int numFrames) noexcept
{
    if (rings == nullptr || numFrames <= 0)
        return true;

    // Never past what is there: the input position must stay within the input.
    numFrames = std::min (numFrames, GetNumFramesAvailable());
    // Taken before the loop, which moves the first ring's read position and so changes what
    // getFramesHeld returns.
    const int held = getFramesHeld();
    const int fromRing = std::min (held, numFrames);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        Ring& ring = *rings[channel];
        ring.readPosition = (ring.readPosition + fromRing) & ring.mask;
    }
    // The rest comes out of the input: with 3 frames held and 5 to skip, the rings give up 3 and
    // this moves on by 2.
    inputReadPosition += numFrames - fromRing;
    return true;
}

bool CBuffSrc::GetBlock (float** out, int numFrames) noexcept
{
    if (! PeekBlock (out, numFrames))
        return false;
    Advance (numFrames);
    return true;
}

// Empties the rings into out and returns the frame count; each channel of out needs room for
// everything held, which can be as much as getCapacity.
int CBuffSrc::GetRemaining (float** out) noexcept
{
    const int held = getFramesHeld();
    if (held == 0)
        return 0;
    // All of them come from the rings, so the current input stays untouched.
    PeekBlock (out, held);
    Advance (held);
    return held;
}

// Discards held frames and unread input. With release the memory goes too, and SetInput and
// GetBlock then return false until Init succeeds again.
bool CBuffSrc::Reset (bool release) noexcept
{
    forgetInput();
    for (int channel = 0; rings != nullptr && channel < numChannels; ++channel)
    {
        Ring& ring = *rings[channel];
        // No zeroing: only frames written since are ever read, and the rings can be megabytes.
        ring.readPosition = ring.writePosition = ring.lastPosition = 0;
    }
    if (release)
        Release();
    return true;
}

// Also cleans up after an interrupted Init, and may run twice, since it leaves null pointers and
// zero counts behind.
void CBuffSrc::Release() noexcept
{
    if (rings != nullptr)
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            if (rings[channel] != nullptr)
            {
                vmrfFree (rings[channel]->data);
                vmrfFree (rings[channel]);
            }
        }
    }
    vmrfFree (rings);
    // Frees only the pointer array; the samples it pointed to belong to the caller.
    vmrfFree (input);
    rings = nullptr;
    input = nullptr;
    numChannels = 0;
    ringSize = 0;
    inputReadPosition = 0;
    inputLength = 0;
}

// Paired with operator delete below, so that the object's own memory is taken from and returned to
// the same allocator.
void* CBuffSrc::operator new (std::size_t bytes)
{
    return vmrfMalloc (static_cast<int> (bytes), kAlignment);
}

void CBuffSrc::operator delete (void* block) noexcept
{
    vmrfFree (block);
}
