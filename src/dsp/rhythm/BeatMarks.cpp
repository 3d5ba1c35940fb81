/*
 * Keeps beat or onset marks in one contiguous block, of which the first `count` records are live.
 * Allocate, Push, Insert and SetRecords all obtain memory through Grow, which may replace the
 * block, so a pointer from GetRecords or a reference from Record must be fetched again after any
 * of them. Marks stay in the order given and nothing is sorted here; FindNearest relies on the
 * caller to keep positions ascending.
 */
#include "dsp/rhythm/BeatMarks.h"

#include "dsp/rhythm/MettraCodes.h"
#include "dsp/vector/VectorOperations.h"

#include <cstdlib>
#include <cstring>
#include <new>

CBeatMarks::~CBeatMarks()
{
    vmrfFree (records);
}

void CBeatMarks::Clear()
{
    if (records != nullptr && capacity > 0)
        std::memset (records, 0, sizeof (BeatMark) * static_cast<std::size_t> (capacity));
    count = 0;
}

void CBeatMarks::KeepLast (int n)
{
    if (n < 0)
        n = 0;
    if (n > count)
        n = count;
    // The ranges may overlap, so this must be memmove: keeping 3 of 4 moves records 1..3 onto
    // 0..2.
    if (n > 0 && n < count)
        std::memmove (records, records + (count - n), sizeof (BeatMark) * static_cast<std::size_t> (n));
    count = n;
}

// Never shrinks, and on failure leaves block, count and capacity as they were, because the old
// block is freed only after the copy. The new block is zeroed first so that records past `count`
// read as zero.
int CBeatMarks::Grow (int newCapacity)
{
    if (newCapacity <= capacity)
        return MettraCodes::kOk;
    try
    {
        auto* grown = static_cast<BeatMark*> (vmrfMalloc (newCapacity * static_cast<int> (sizeof (BeatMark)), 8));
        std::memset (grown, 0, sizeof (BeatMark) * static_cast<std::size_t> (newCapacity));
        if (records != nullptr && count > 0)
            std::memcpy (grown, records, sizeof (BeatMark) * static_cast<std::size_t> (count));
        vmrfFree (records);
        records = grown;
        capacity = newCapacity;
        allocated = true;
        return MettraCodes::kOk;
    }
    catch (const std::bad_alloc&)
    {
        return MettraCodes::kOutOfMemory;
    }
}

int CBeatMarks::Allocate (int newCapacity)
{
    if (allocated)
        return MettraCodes::kNotAllowed;
    // The upper limit keeps the byte count in Grow within int: 2^26 records of 16 bytes are 2^30
    // bytes.
    if (newCapacity < 0 || newCapacity > (1 << 26))
        return MettraCodes::kInvalidArgument;
    const int result = Grow (newCapacity);
    // For a request of 0 Grow returns early without setting the flag, so it is set here to make a
    // second Allocate fail.
    if (result == MettraCodes::kOk)
        allocated = true;
    return result;
}

int CBeatMarks::GetRecords (BeatMark*& out)
{
    out = records;
    return capacity;
}

int CBeatMarks::GetCount() const { return count; }

float CBeatMarks::GetStrength (int i) const
{
    return (i < 0 || i >= count) ? -1.0f : records[i].strength;
}

int CBeatMarks::GetLastPosition() const
{
    return count > 0 ? records[count - 1].position : -1;
}

int CBeatMarks::RemoveLast()
{
    if (count > 0)
        --count;
    return count;
}

int CBeatMarks::Push (int position, float strength, float tempo, float confidence)
{
    if (count >= capacity)
    {
        // Grow geometrically: growing by a single record each time would make long lists quadratic.
        const int result = Grow (count < 16 ? 16 : count + count / 2);
        if (result != MettraCodes::kOk)
            return result;
    }
    records[count++] = BeatMark { position, strength, tempo, confidence };
    return MettraCodes::kOk;
}

int CBeatMarks::Push (int position, float strength)
{
    return Push (position, strength, 0.0f, 0.0f);
}

int CBeatMarks::GetPosition (int i) const
{
    return (i < 0 || i >= count) ? -1 : records[i].position;
}

int CBeatMarks::SetStrength (int i, float strength)
{
    if (i < 0 || i >= count)
        return MettraCodes::kInvalidArgument;
    records[i].strength = strength;
    return MettraCodes::kOk;
}

void CBeatMarks::SetThreshold (float) {}

int CBeatMarks::SetRecords (const BeatMark* source, int n)
{
    if (n < 0 || (n > 0 && source == nullptr))
        return MettraCodes::kInvalidArgument;
    if (! allocated && capacity != 0 && capacity != n)
        return MettraCodes::kInvalidArgument;
    const int result = Grow (n);
    if (result != MettraCodes::kOk)
        return result;
    allocated = true;
    if (n > 0)
        std::memmove (records, source, sizeof (BeatMark) * static_cast<std::size_t> (n));
    count = n;
    return MettraCodes::kOk;
}

int CBeatMarks::Insert (int index, int position, float strength, float tempo, float confidence)
{
    if (index < 0 || index > count)
        return MettraCodes::kInvalidArgument;
    if (count >= capacity)
    {
        // Capacity runs 16, 24, 36, 54. A failed Grow returns before any record moves, so the list
        // stays intact.
        const int result = Grow (count < 16 ? 16 : count + count / 2);
        if (result != MettraCodes::kOk)
            return result;
    }
    if (index < count)
        std::memmove (records + index + 1, records + index, sizeof (BeatMark) * static_cast<std::size_t> (count - index));
    records[index] = BeatMark { position, strength, tempo, confidence };
    ++count;
    return MettraCodes::kOk;
}

int CBeatMarks::FindNearest (int from, int target) const
{
    const int n = GetCount();
    if (from < 0)
        from = 0;
    if (from >= n - 1)
        return -1;
    long long best = std::llabs (static_cast<long long> (GetPosition (from)) - target);
    for (int i = from + 1; i < n; ++i)
    {
        const long long distance = std::llabs (static_cast<long long> (GetPosition (i)) - target);
        // With ascending positions the first growing distance proves the previous mark nearest.
        // For marks 100, 200, 310 and target 190 the distances are 90, 10, 120, so index 1 is
        // returned.
        if (distance > best)
            return i - 1;
        best = distance;
    }
    // No distance grew, so the last mark is the nearest; a target equal to its position also gives
    // -1, since the comparison is strict.
    return target < GetPosition (n - 1) ? n - 1 : -1;
}

int CBeatMarks::GetInterval (int i) const
{
    if (i < 0 || i >= GetCount() - 1)
        return -1;
    return GetPosition (i + 1) - GetPosition (i);
}
