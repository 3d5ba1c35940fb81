/*
 * Moves blocks of values through a power-of-two ring, splitting a copy wherever it meets the end
 * of the storage. The read and write positions wrap by masking and advance independently. Nothing
 * here compares them, so the caller keeps reads behind writes. Objects come from CreateInstance,
 * because the constructor sets only the sizes and leaves the storage pointer null.
 */
#include "dsp/vector/RingBuffer.h"

#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
constexpr int kAlignment = 8;
}

template <typename T>
CRingBuffer<T>::CRingBuffer (int capacityInValues) noexcept
    : capacity (capacityInValues), mask (capacityInValues - 1)
{
}

template <typename T>
int CRingBuffer<T>::CreateInstance (CRingBuffer*& out, int minimumCapacity)
{
    static_assert (std::is_trivially_copyable_v<T>, "the ring copies its values as bytes");

    out = nullptr;
    if (minimumCapacity < 1 || minimumCapacity > maximumCapacity)
        return statusInvalidArgument;

    const int ringCapacity = vmrfNextPowerOf2 (minimumCapacity);
    auto* ring = new CRingBuffer (ringCapacity);
    try
    {
        ring->data = static_cast<T*> (vmrfMalloc (ringCapacity * static_cast<int> (sizeof (T)), kAlignment));
    }
    catch (...)
    {
        // The storage pointer is still null here and out has not been set, so the caller never
        // sees the half-built ring.
        delete ring;
        throw;
    }
    std::memset (ring->data, 0, static_cast<std::size_t> (ringCapacity) * sizeof (T));
    out = ring;
    return statusOk;
}

template <typename T>
CRingBuffer<T>::~CRingBuffer()
{
    vmrfFree (data);
}

template <typename T>
void* CRingBuffer<T>::operator new (std::size_t bytes)
{
    return vmrfMalloc (static_cast<int> (bytes), kAlignment);
}

template <typename T>
void CRingBuffer<T>::operator delete (void* block) noexcept
{
    vmrfFree (block);
}

template <typename T>
void CRingBuffer<T>::Write (const T* values, int numValues) noexcept
{
    if (numValues < 1)
        return;

    lastPos = writePos;
    int start = writePos;
    int count = numValues;
    if (count > capacity)
    {
        // Earlier values would be overwritten within this call anyway.
        values += count - capacity;
        // With capacity 8, write position 6 and 11 values, the first 3 are dropped and start
        // becomes (6 + 3) & 7 = 1. Seven values then fill slots 1 to 7 and the last goes to slot
        // 0.
        start = (start + (count - capacity)) & mask;
        count = capacity;
    }

    const int first = std::min (count, capacity - start);
    std::memcpy (data + start, values, static_cast<std::size_t> (first) * sizeof (T));
    std::memcpy (data, values + first, static_cast<std::size_t> (count - first) * sizeof (T));
    // Advances by the full numValues, not the clipped count, so the position ends where single
    // writes would leave it.
    writePos = (writePos + numValues) & mask;
}

template <typename T>
void CRingBuffer<T>::Read (T* out, int numValues) noexcept
{
    if (numValues < 1)
        return;

    lastPos = readPos;
    int position = readPos;
    int remaining = numValues;
    // A request larger than the capacity goes round again and repeats the contents: capacity 8,
    // position 6 and 11 values give chunks of 2, 8 and 1.
    while (remaining > 0)
    {
        const int chunk = std::min (remaining, capacity - position);
        std::memcpy (out, data + position, static_cast<std::size_t> (chunk) * sizeof (T));
        out += chunk;
        remaining -= chunk;
        position = (position + chunk) & mask;
    }
    readPos = position;
}

template <typename T>
void CRingBuffer<T>::Skip (int numValues) noexcept
{
    // Unlike Read, this leaves lastPos alone.
    if (numValues > 0)
        readPos = (readPos + numValues) & mask;
}

template class CRingBuffer<float>;
