/*
 * Holds a beat grid that callers fill and read through the CMettraResultIf interface.
 * CreateInstance makes an empty object; SetNumBeats must come before SetBeat, because there is no
 * array until then, while tempo, beats per bar and first downbeat index can be set in any order.
 * Setters refuse out-of-range input by returning false and leave the stored data as it was; reads
 * outside the array give 0.
 */
#include "dsp/rhythm/MettraResult.h"

#include "dsp/vector/VectorOperations.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

CMettraResult::BeatArray::BeatArray (int n)
{
    vmrfInitDispatch (-1);
    entries = static_cast<float (*)[3]> (vmrfMalloc (n * 3 * static_cast<int> (sizeof (float)), 8));
    std::memset (entries, 0, sizeof (float) * 3 * static_cast<std::size_t> (n));
    count = n;
}

CMettraResult::BeatArray::~BeatArray() { vmrfFree (entries); }

// Blocks come from vmrfMalloc and must go back through vmrfFree, so each operator new here has to
// keep its matching delete.
void* CMettraResult::BeatArray::operator new (std::size_t bytes) { return vmrfMalloc (static_cast<int> (bytes), 8); }
void CMettraResult::BeatArray::operator delete (void* block) noexcept { vmrfFree (block); }
void* CMettraResult::operator new (std::size_t bytes) { return vmrfMalloc (static_cast<int> (bytes), 8); }
void CMettraResult::operator delete (void* block) noexcept { vmrfFree (block); }

bool CMettraResultIf::CreateInstance (CMettraResultIf*& out)
{
    out = nullptr;
    try
    {
        // Runs before new because the class's operator new already calls into the vector library.
        vmrfInitDispatch (-1);
        out = new CMettraResult();
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

bool CMettraResultIf::DestroyInstance (CMettraResultIf*& p)
{
    if (p == nullptr)
        return false;
    // The virtual destructor makes this delete use CMettraResult's own operator delete, although p
    // is an interface pointer.
    delete p;
    p = nullptr;
    return true;
}

bool CMettraResult::Reset()
{
    tempo = 0.0f;
    firstDownbeatIndex = 0;
    beatsPerBar = 0;
    beats.reset();
    return true;
}

int CMettraResult::GetNumBeats() const { return beats ? beats->count : 0; }

float CMettraResult::GetBeatValue (int index, int field) const
{
    if (! beats || index < 0 || index >= beats->count || field < 0 || field > 2)
        return 0.0f;
    return beats->entries[index][field];
}

float CMettraResult::GetTempo() const { return tempo; }
int CMettraResult::GetBeatsPerBar() const { return beatsPerBar; }
int CMettraResult::GetFirstDownbeatIndex() const { return firstDownbeatIndex; }

bool CMettraResult::SetTempo (float bpm)
{
    // NaN fails the comparison as well, so a broken tempo never reaches the grid.
    if (! (bpm > 0.0f) || ! std::isfinite (bpm))
        return false;
    tempo = bpm;
    return true;
}

bool CMettraResult::SetBeatsPerBar (int value)
{
    if (value < 0)
        return false;
    beatsPerBar = value;
    return true;
}

bool CMettraResult::SetFirstDownbeatIndex (int index)
{
    if (index < 0)
        return false;
    firstDownbeatIndex = index;
    return true;
}

bool CMettraResult::SetNumBeats (int n)
{
    // The entry bytes must fit the allocator's int size.
    if (n <= 0 || n > std::numeric_limits<int>::max() / (3 * static_cast<int> (sizeof (float))))
        return false;
    try
    {
        // The new array is built before reset runs, so when memory fails the old beats stay in
        // place. On success the old entries are dropped, not copied over.
        beats.reset (new BeatArray (n));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return static_cast<bool> (beats);
}

bool CMettraResult::SetBeat (int index, float timeSeconds, float tempoBpm, float confidence)
{
    if (! beats || index < 0 || index >= beats->count)
        return false;
    beats->entries[index][0] = timeSeconds;
    beats->entries[index][1] = tempoBpm;
    beats->entries[index][2] = confidence;
    return true;
}
