/*
 * Stores timestamped frames in one growing block of values with a parallel row of times, and looks
 * frames up by time. Init must come first, as it fixes the row stride that every later address and
 * size is computed from. Append grows the storage if needed, writes the frame and tracks whether
 * the times still ascend, which decides between bisection and a linear scan in FindNearest. Large
 * blocks are mapped as pages, so growth can remap them and discarding can return their leading
 * part to the system.
 */
#include "dsp/framework/TimeSeries.h"

#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#if defined(__unix__) || defined(__APPLE__)
 #include <sys/mman.h>
 #include <unistd.h>
 #define VELMORA_TIME_SERIES_PAGES 1
#else
 #define VELMORA_TIME_SERIES_PAGES 0
#endif

namespace
{
constexpr std::size_t rowAlignment = 32;
// Blocks from this size on are taken in pages: a long song's feature series, which are let go of (and
// should leave the process) while the rest of the analysis goes on.
constexpr std::size_t smallestPagedBlock = 1 << 20;

std::size_t pageSize() noexcept
{
#if VELMORA_TIME_SERIES_PAGES
    // Asked of the system once, on first use; 4096 stands in if sysconf reports nothing usable.
    static const std::size_t size = [] {
        const long reported = sysconf (_SC_PAGESIZE);
        return reported > 0 ? static_cast<std::size_t> (reported) : std::size_t { 4096 };
    }();
    return size;
#else
    return 4096;
#endif
}

} // namespace

template <typename T>
typename CTimeSeries<T>::Block CTimeSeries<T>::allocateBlock (std::size_t bytes)
{
    Block block;
    if (bytes == 0)
        return block;
#if VELMORA_TIME_SERIES_PAGES
    if (bytes >= smallestPagedBlock)
    {
        // Fresh anonymous pages read as zero and take memory only once written.
        void* pages = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        block.data = static_cast<T*> (pages);
        block.bytes = bytes;
        block.paged = true;
        return block;
    }
#endif
    // vmrfMalloc takes its size as an int, so a larger request has to fail here instead of being
    // truncated by the cast.
    if (bytes > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        throw std::bad_alloc();
    block.data = static_cast<T*> (vmrfMalloc (static_cast<int> (bytes), static_cast<int> (rowAlignment)));
    // Gives these blocks the same zeroed start that mapped pages have by themselves.
    std::memset (block.data, 0, bytes);
    block.bytes = bytes;
    return block;
}

// Each block has to go back the way it was taken, which is why paged and bytes travel with the
// pointer. Resetting the block at the end makes a second call harmless.
template <typename T>
void CTimeSeries<T>::freeBlock (Block& block) noexcept
{
    if (block.data != nullptr)
    {
#if VELMORA_TIME_SERIES_PAGES
        if (block.paged)
            munmap (block.data, block.bytes);
        else
            vmrfFree (block.data);
#else
        vmrfFree (block.data);
#endif
    }
    block = Block {};
}

template <typename T>
bool CTimeSeries<T>::remapBlock (Block& block, std::size_t bytes) noexcept
{
#if defined(__linux__)
    // The pages move to the larger mapping as they are (no copy, no page touched again); the new pages
    // read as zero.
    void* moved = mremap (block.data, block.bytes, bytes, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED)
        return false;
    // The old address may no longer be mapped, so the pointer must be replaced; bytes must match
    // the new length for the later munmap. discardedBytes still holds, as the contents keep their
    // offsets.
    block.data = static_cast<T*> (moved);
    block.bytes = bytes;
    return true;
#else
    (void) block;
    (void) bytes;
    return false;
#endif
}

template <typename T>
CTimeSeries<T>::~CTimeSeries()
{
    freeBlock (values);
}

template <typename T>
std::size_t CTimeSeries<T>::rowStride() const noexcept
{
    // One-dimensional series stay unpadded so that their values are consecutive. Otherwise the
    // dimension is rounded up to whole 32-byte units: with 4-byte values a unit is 8, so dimension
    // 12 gives (12 + 7) / 8 * 8 = 16.
    if (dimension <= 1)
        return 1;
    constexpr std::size_t perAlignment = rowAlignment / sizeof (T);
    return (static_cast<std::size_t> (dimension) + perAlignment - 1) / perAlignment * perAlignment;
}

template <typename T>
void CTimeSeries<T>::Init (int capacityToReserve, int growthStepFrames, int dimensionValues)
{
    if (capacityToReserve < 0)
        throw std::invalid_argument ("iCapacity");
    if (growthStepFrames < 0)
        throw std::invalid_argument ("iGrowthStep");
    if (dimensionValues < 1)
        throw std::invalid_argument ("iDimension");

    // The arguments are checked before this point, so a rejected call leaves the old contents
    // alone. Freeing before allocating avoids holding both storages at once.
    freeBlock (values);
    times.Free();
    scratchTimes.Free();
    numFrames = 0;
    firstKeptFrame = 0;
    capacity = 0;
    dimension = dimensionValues;
    stride = rowStride();
    growthStep = growthStepFrames;
    timesAscending = true;
    try
    {
        values = allocateBlock (static_cast<std::size_t> (capacityToReserve) * stride * sizeof (T));
        times.Allocate (1, capacityToReserve);
    }
    catch (...)
    {
        freeBlock (values);
        times.Free();
        // A dimension of 0 puts the series back in its state before Init, so Append throws instead
        // of writing to a null block.
        dimension = 0;
        throw;
    }
    capacity = capacityToReserve;
}

template <typename T>
void CTimeSeries<T>::GrowIfFull()
{
    // Grows while one slot is still free: with capacity 4 and 3 frames, 3 + 1 < 4 is false. A
    // capacity of 0 also passes through here before the first write.
    if (numFrames + 1 < capacity)
        return;

    // A growth step of 0 would never make room.
    const int newCapacity = capacity + std::max (growthStep, 1);
    const std::size_t newBytes = static_cast<std::size_t> (newCapacity) * stride * sizeof (T);
    Block grown;
    try
    {
        // The times row is allocated first because it can throw, whereas a successful remap cannot
        // be undone. After this block nothing throws, so a failure leaves the series as it was.
        scratchTimes.Allocate (1, newCapacity);
        if (! (values.paged && remapBlock (values, newBytes)))
            grown = allocateBlock (newBytes);
    }
    catch (...)
    {
        freeBlock (grown);
        scratchTimes.Free();
        throw;
    }

    // A null block here means the remap already moved the values, and only the times remain to be
    // copied.
    if (grown.data != nullptr)
    {
        if (numFrames > firstKeptFrame)
        {
            // Rows keep their offsets in the new block, so frame indices stay valid; the discarded
            // rows before this one are left as zeros.
            const std::size_t first = static_cast<std::size_t> (firstKeptFrame) * stride;
            std::memcpy (grown.data + first, values.data + first, sizeof (T) * static_cast<std::size_t> (numFrames - firstKeptFrame) * stride);
        }
        std::swap (values, grown);
        // After the swap this is the old block.
        freeBlock (grown);
    }
    if (numFrames > 0)
        std::memcpy (scratchTimes.channels[0], times.channels[0], sizeof (float) * static_cast<std::size_t> (numFrames));

    std::swap (times.channels, scratchTimes.channels);
    std::swap (times.work, scratchTimes.work);
    std::swap (times.numChannels, scratchTimes.numChannels);
    std::swap (times.numFrames, scratchTimes.numFrames);
    scratchTimes.Free();
    capacity = newCapacity;
}

template <typename T>
void CTimeSeries<T>::DiscardFramesBefore (int frame) noexcept
{
    // Clamping keeps firstKeptFrame at or below numFrames, which the copy length in GrowIfFull
    // depends on.
    frame = std::min (frame, numFrames);
    if (frame <= firstKeptFrame)
        return;
    firstKeptFrame = frame;
#if VELMORA_TIME_SERIES_PAGES
    if (! values.paged)
        return;
    const std::size_t page = pageSize();
    // Rounded down to a whole page so that no kept frame is lost. With 64-byte rows and 4096-byte
    // pages, discarding before frame 100 covers 6400 bytes but releases only the first 4096.
    const std::size_t end = static_cast<std::size_t> (frame) * stride * sizeof (T) / page * page;
    if (end > values.discardedBytes)
    {
        // The pages stay mapped and read as zero from now on; their memory goes back to the system.
        madvise (reinterpret_cast<char*> (values.data) + values.discardedBytes, end - values.discardedBytes, MADV_DONTNEED);
        values.discardedBytes = end;
    }
#endif
}

template <typename T>
void CTimeSeries<T>::Append (const T* vector, float timeInSeconds)
{
    if (dimension < 1)
        throw std::logic_error ("CTimeSeries::Append before Init");

    // Growth may move the storage, so pointers from GetFrame or GetTimes do not outlast it. It
    // also guarantees that the slot at numFrames, written next, exists.
    GrowIfFull();

    std::memcpy (GetFrame (numFrames), vector, sizeof (T) * static_cast<std::size_t> (dimension));
    // The negated comparison also catches NaN, which would break the bisection. Once cleared, the
    // flag stays false until the next Init.
    if (numFrames > 0 && ! (timeInSeconds >= times.channels[0][numFrames - 1]))
        timesAscending = false;
    times.channels[0][numFrames] = timeInSeconds;
    ++numFrames;
}

template <typename T>
const T* CTimeSeries<T>::GetFrame (int index) const noexcept
{
    return values.data + static_cast<std::size_t> (index) * stride;
}

template <typename T>
T* CTimeSeries<T>::GetFrame (int index) noexcept
{
    return values.data + static_cast<std::size_t> (index) * stride;
}

template <typename T>
int CTimeSeries<T>::findNearestLinear (float timeInSeconds) const noexcept
{
    const float* t = times.channels[0];
    int best = 0;
    float bestDifference = std::fabs (timeInSeconds - t[0]);
    for (int k = 1; k < numFrames; ++k)
    {
        const float difference = std::fabs (timeInSeconds - t[k]);
        // Strictly less keeps the lowest index on ties. For a NaN target no comparison succeeds,
        // so the result is frame 0.
        if (difference < bestDifference)
        {
            bestDifference = difference;
            best = k;
        }
    }
    return best;
}

template <typename T>
int CTimeSeries<T>::FindNearest (float timeInSeconds) const noexcept
{
    if (numFrames < 1)
        return -1;
    if (timeInSeconds == FLT_MAX)
        return numFrames - 1;
    if (! timesAscending || std::isnan (timeInSeconds))
        return findNearestLinear (timeInSeconds);

    // With ascending times the differences fall up to the first time >= the target and rise after it, so
    // the nearest frame is one of the two around that point; equal differences on the left may run back
    // over several frames, and the lowest of them wins.
    const float* t = times.channels[0];
    // For times 0, 1, 1, 3 and target 2 this gives 3. The left candidate starts at 2 and steps
    // back to 1, which has the same difference; the right one is also 1 away, so the tie returns
    // 1.
    const int right = static_cast<int> (std::lower_bound (t, t + numFrames, timeInSeconds) - t);
    if (right == 0)
        return 0;

    int left = right - 1;
    const float leftDifference = std::fabs (timeInSeconds - t[left]);
    while (left > 0 && std::fabs (timeInSeconds - t[left - 1]) == leftDifference)
        --left;
    if (right == numFrames)
        return left;
    return leftDifference <= std::fabs (timeInSeconds - t[right]) ? left : right;
}

// The member bodies are visible only here, so another value type needs its own instantiation here
// to link.
template class CTimeSeries<float>;
template class CTimeSeries<int>;
