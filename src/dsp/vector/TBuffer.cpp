/*
 * Builds and releases a set of zero-filled rows, one per channel, reached through two pointer
 * tables. The channels table owns the rows, while work starts as a second list of the same
 * pointers and is never used to free them. Allocate begins by calling Free and calls it again on
 * failure, so a throw leaves an empty buffer rather than the previous contents.
 */
#include "dsp/vector/TBuffer.h"

#include "dsp/vector/VectorOperations.h"

#include <climits>
#include <cstring>
#include <new>
#include <type_traits>

namespace
{
template <typename T>
T* allocateRow (int numFrames)
{
    if constexpr (std::is_same_v<T, float>)
    {
        vmrfInitDispatch (-1);
        return vmrfAllocFloat (numFrames);
    }
    else
    {
        return static_cast<T*> (vmrfMalloc (numFrames * static_cast<int> (sizeof (T)), 16));
    }
}

// The sizes are int at the interface; a product that would overflow is refused like a failed allocation.
void checkCounts (int numChannels, int numFrames, int elementSize)
{
    if (numChannels < 0 || numFrames < 0)
        throw std::bad_alloc();
    // Dividing the limit avoids overflowing in the test itself: with 4-byte elements, 536870911
    // frames pass and 536870912 are refused.
    if (numChannels > INT_MAX / static_cast<int> (sizeof (void*)) || (numFrames > 0 && numFrames > INT_MAX / elementSize))
        throw std::bad_alloc();
}
} // namespace

template <typename T>
CTBuffer<T>::~CTBuffer()
{
    Free();
}

template <typename T>
void CTBuffer<T>::Allocate (int numChannelsToMake, int numFramesToMake)
{
    Free();
    checkCounts (numChannelsToMake, numFramesToMake, static_cast<int> (sizeof (T)));

    const auto pointerBytes = numChannelsToMake * static_cast<int> (sizeof (T*));
    try
    {
        channels = static_cast<T**> (vmrfMalloc (pointerBytes, 16));
        // Null entries let Free walk the whole table after a partial failure: if the third of four
        // rows throws, two rows are released and the other two entries are null.
        std::memset (channels, 0, static_cast<std::size_t> (pointerBytes));
        numChannels = numChannelsToMake;
        work = static_cast<T**> (vmrfMalloc (pointerBytes, 16));
        for (int c = 0; c < numChannelsToMake; ++c)
        {
            channels[c] = allocateRow<T> (numFramesToMake);
            std::memset (channels[c], 0, static_cast<std::size_t> (numFramesToMake) * sizeof (T));
            work[c] = channels[c];
        }
        numFrames = numFramesToMake;
    }
    catch (...)
    {
        Free();
        throw;
    }
}

template <typename T>
void CTBuffer<T>::Clear() noexcept
{
    if (channels == nullptr)
        return;
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] != nullptr)
            std::memset (channels[c], 0, static_cast<std::size_t> (numFrames) * sizeof (T));
}

template <typename T>
void CTBuffer<T>::Free() noexcept
{
    if (channels != nullptr)
        for (int c = 0; c < numChannels; ++c)
            vmrfFree (channels[c]);
    // The tables go after the rows, since the loop above still reads the row pointers from
    // channels.
    vmrfFree (channels);
    vmrfFree (work);
    // Resetting everything makes a repeated Free harmless, as when the destructor follows an
    // explicit call.
    channels = nullptr;
    work = nullptr;
    numChannels = 0;
    numFrames = 0;
}

template class CTBuffer<float>;
template class CTBuffer<int>;
