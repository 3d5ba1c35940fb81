#pragma once

#include <cstdint>

/** A store of analysis marks for pitch-synchronous overlap-add: sample positions, roughly one per signal
    period, each with the energy since the previous mark, an onset strength, a voicing value and the period
    the analysis expected. The PSOLA analysis appends marks; the PSOLA synthesis reads them and its owner
    trims the oldest ones.

    Create through CreateInstance and destroy through DestroyInstance. Call Allocate once to size the store
    before real-time use: an allocated store never reallocates and refuses a mark when full. A store that was
    never allocated grows by one record per AddMark (which allocates).

    Getters answer -1 (or -1.0) for an index outside 0 .. count - 1. No locking: one thread at a time. */
class CPitchMarksIf
{
public:
    /** One analysis mark (24 bytes). */
    struct Mark
    {
        std::int32_t position; ///< absolute sample position since the last reset
        float energy;          ///< mean square of the mono mix over the samples since the previous mark
        float onset;           ///< onset strength 0 .. 1
        float voicing;         ///< 12 for a sounding mark, 0 for a near-silent one
        float peakShape;       ///< always 0 here
        float period;          ///< distance in samples the analysis expected to the next mark (0 if none)
    };

    /** Status codes. */
    enum Status : int
    {
        statusOk = 0,
        statusOutOfMemory = 1000001,
        statusAlreadyAllocated = 5000002,
        statusInvalidArgument = 5000003
    };

    /** Creates an empty store; out is null first. 0, or 1000001 when it cannot be allocated.
        [any thread] Allocates. */
    static int CreateInstance (CPitchMarksIf*& out);
    /** Deletes p when not null; 0. [any thread] */
    static int DestroyInstance (CPitchMarksIf* p);

    virtual ~CPitchMarksIf() = default;

    /** Zeroes every record, count 0. Returns 0. Does not allocate. */
    virtual int Clear() = 0;
    /** Keeps only the last n marks (clamped to 0 .. count), moved to the front. Returns 0. Does not allocate. */
    virtual int KeepLast (int n) = 0;
    /** Sizes the store for n marks, keeping the marks it holds (up to n): 0, 5000002 when already allocated,
        5000003 for n < 1, 1000001 when memory cannot be had. [setup] Allocates. */
    virtual int Allocate (int n) = 0;
    /** Sets *out to the mark array (valid until the next change of size) and returns the count. */
    virtual int GetMarks (Mark** out) = 0;
    /** Number of marks. */
    virtual int GetNumOfMarks() const = 0;
    /** Replaces the marks by a copy of n records: 0; 5000003 for n < 0, a null p with n > 0, or (for a
        store never allocated whose grown capacity is neither 0 nor n) a capacity mismatch; 1000001 when
        memory cannot be had. The store counts as allocated afterwards, capacity n. [setup] Allocates. */
    virtual int SetMarks (const Mark* p, int n) = 0;
    /** Appends a mark: 0, or 1000001 when an allocated store is full (nothing appended). Allocates only in
        a store that was never allocated. */
    virtual int AddMark (int position, float voicing, float energy, float onset, float peakShape, float period) = 0;
    /** Appends a mark with period 0 (see the other overload). */
    virtual int AddMark (int position, float voicing, float energy, float onset, float peakShape) = 0;
    /** Drops the last mark when there is one. Returns 0. */
    virtual int RemoveLast() = 0;
    /** Position of the last mark, -1 when empty. */
    virtual int GetLastPosition() const = 0;
    /** Position of mark i. */
    virtual int GetPosition (int i) const = 0;
    /** position[i + 1] - position[i]; -1 unless 0 <= i < count - 1. */
    virtual int GetDistance (int i) const = 0;
    /** Expected period of mark i, truncated to int. */
    virtual int GetPeriod (int i) const = 0;
    /** Onset strength of mark i. */
    virtual float GetOnset (int i) const = 0;
    /** Energy of mark i. */
    virtual float GetEnergy (int i) const = 0;
    /** Voicing of mark i. */
    virtual float GetVoicing (int i) const = 0;
    /** Peak shape of mark i. */
    virtual float GetPeakShape (int i) const = 0;
    /** Index of the mark nearest to target found by walking forward from start (at least 0) while the
        distance to target keeps falling; -1 when start >= count - 1 or count < 2. */
    virtual int FindNearest (int start, int target) const = 0;
    /** First i >= *index whose position exceeds position[*index] + minDistance: sets *index = i and returns
        the distance between the two; -1 (index unchanged) when there is none. */
    virtual int FindNext (int* index, int minDistance) const = 0;
    /** True when AddMark would append (an allocated store with a free record, or a store that grows). */
    virtual bool HasRoom() const = 0;
};

static_assert (sizeof (CPitchMarksIf::Mark) == 24, "a mark record is 24 bytes");
