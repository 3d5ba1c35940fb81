/*
 * Keeps marks in one contiguous array of records and gives access to them by pointer or by index.
 * Until Allocate or SetMarks succeeds, the array grows by one record per appended mark; afterwards
 * AddMark refuses a mark when the array is full. Where a new block is needed, the fields change
 * only once it has been obtained, so a failed allocation leaves the count and capacity as they
 * were. The searches walk forward and stop early, so they rely on positions that ascend.
 */
#include "dsp/timestretch/PitchMarks.h"

#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
constexpr int markAlignment = 16;

int bytesFor (int n) noexcept { return n * static_cast<int> (sizeof (CPitchMarksIf::Mark)); }
} // namespace

int CPitchMarksIf::CreateInstance (CPitchMarksIf*& out)
{
    out = nullptr;
    vmrfInitDispatch (-1);
    out = new (std::nothrow) CPitchMarks();
    return out != nullptr ? statusOk : statusOutOfMemory;
}

int CPitchMarksIf::DestroyInstance (CPitchMarksIf* p)
{
    delete p;
    return statusOk;
}

CPitchMarks::CPitchMarks() = default;

CPitchMarks::~CPitchMarks()
{
    vmrfFree (marks);
}

int CPitchMarks::Clear()
{
    if (capacity > 0)
        std::memset (marks, 0, static_cast<std::size_t> (bytesFor (capacity)));
    count = 0;
    return statusOk;
}

int CPitchMarks::KeepLast (int n)
{
    n = std::clamp (n, 0, count);
    // With count 10 and n 4, records 6 to 9 move to 0 to 3. Source and target overlap once n
    // exceeds half of count, hence memmove. With n equal to 0 or count there is nothing to move.
    if (n > 0 && n < count)
        std::memmove (marks, marks + (count - n), static_cast<std::size_t> (bytesFor (n)));
    count = n;
    return statusOk;
}

int CPitchMarks::Allocate (int n)
{
    if (allocated)
        return statusAlreadyAllocated;
    // The upper limit keeps bytesFor within int: 2^24 records of 24 bytes are 402653184 bytes.
    if (n < 1 || n > (1 << 24))
        return statusInvalidArgument;
    Mark* fresh = nullptr;
    try
    {
        fresh = static_cast<Mark*> (vmrfMalloc (bytesFor (n), markAlignment));
    }
    catch (const std::bad_alloc&)
    {
        return statusOutOfMemory;
    }
    // Marks already held (such as the analysis's first mark) stay valid.
    count = std::min (count, n);
    // If n is below the old count, the first n records survive, not the latest ones. The copy must
    // come before the old block is freed.
    if (count > 0)
        std::memcpy (fresh, marks, static_cast<std::size_t> (bytesFor (count)));
    vmrfFree (marks);
    marks = fresh;
    capacity = n;
    allocated = true;
    return statusOk;
}

int CPitchMarks::GetMarks (Mark** out)
{
    if (out != nullptr)
        *out = marks;
    return count;
}

int CPitchMarks::SetMarks (const Mark* p, int n)
{
    if (n < 0 || (p == nullptr && n > 0))
        return statusInvalidArgument;
    // A store that grew through AddMark accepts only as many records as its capacity; one with
    // capacity 0 or already allocated accepts other sizes too.
    if (! allocated && capacity != 0 && capacity != n)
        return statusInvalidArgument;
    Mark* fresh = nullptr;
    try
    {
        // One record is requested even for n = 0, but capacity still becomes 0, so AddMark then
        // refuses marks until SetMarks supplies a larger block.
        fresh = static_cast<Mark*> (vmrfMalloc (bytesFor (std::max (n, 1)), markAlignment));
    }
    catch (const std::bad_alloc&)
    {
        return statusOutOfMemory;
    }
    // Copying before the old block is freed allows p to point into this store's own array.
    if (n > 0)
        std::memcpy (fresh, p, static_cast<std::size_t> (bytesFor (n)));
    vmrfFree (marks);
    marks = fresh;
    capacity = n;
    count = n;
    allocated = true;
    return statusOk;
}

int CPitchMarks::AddMark (int position, float voicing, float energy, float onset, float peakShape, float period)
{
    if (count >= capacity)
    {
        // An allocated store is used in real time and must not reallocate.
        if (allocated)
            return statusOutOfMemory;
        try
        {
            marks = static_cast<Mark*> (vmrfRealloc (marks, bytesFor (count + 1), markAlignment));
        }
        catch (const std::bad_alloc&)
        {
            return statusOutOfMemory;
        }
        capacity = count + 1;
    }
    // The record's field order differs from the parameter order: voicing is the second parameter
    // but the fourth field.
    marks[count++] = Mark { position, energy, onset, voicing, peakShape, period };
    return statusOk;
}

int CPitchMarks::AddMark (int position, float voicing, float energy, float onset, float peakShape)
{
    return AddMark (position, voicing, energy, onset, peakShape, 0.0f);
}

int CPitchMarks::RemoveLast()
{
    if (count > 0)
        --count;
    return statusOk;
}

int CPitchMarks::GetLastPosition() const
{
    return count > 0 ? marks[count - 1].position : -1;
}

int CPitchMarks::GetPosition (int i) const
{
    return isValid (i) ? marks[i].position : -1;
}

int CPitchMarks::GetDistance (int i) const
{
    // The last mark has no successor: with 3 marks, only i = 0 and i = 1 have a distance.
    return (i >= 0 && i < count - 1) ? marks[i + 1].position - marks[i].position : -1;
}

int CPitchMarks::GetPeriod (int i) const
{
    return isValid (i) ? static_cast<int> (marks[i].period) : -1;
}

float CPitchMarks::GetOnset (int i) const
{
    return isValid (i) ? marks[i].onset : -1.0f;
}

float CPitchMarks::GetEnergy (int i) const
{
    return isValid (i) ? marks[i].energy : -1.0f;
}

float CPitchMarks::GetVoicing (int i) const
{
    return isValid (i) ? marks[i].voicing : -1.0f;
}

float CPitchMarks::GetPeakShape (int i) const
{
    return isValid (i) ? marks[i].peakShape : -1.0f;
}

int CPitchMarks::FindNearest (int start, int target) const
{
    if (count < 2 || start >= count - 1)
        return -1;
    int i = std::max (start, 0);
    long best = std::labs (static_cast<long> (marks[i].position) - target);
    // For positions 0, 100, 210 and target 150 the distances are 150, 50, 60, so the walk stops at
    // index 1. A tie keeps the earlier mark, and a start already past the target is returned
    // itself.
    while (i + 1 < count)
    {
        const long next = std::labs (static_cast<long> (marks[i + 1].position) - target);
        if (next >= best)
            break;
        best = next;
        ++i;
    }
    return i;
}

int CPitchMarks::FindNext (int* index, int minDistance) const
{
    if (index == nullptr || ! isValid (*index))
        return -1;
    const int from = marks[*index].position;
    // The comparison is strict: from position 0 with minDistance 100, a mark at 100 is passed over
    // and one at 210 is taken, returning 210.
    for (int i = *index; i < count; ++i)
        if (marks[i].position > from + minDistance)
        {
            *index = i;
            return marks[i].position - from;
        }
    return -1;
}
