#pragma once

#include <cstdint>

/** One onset, beat or grid mark (16 bytes; also the record of the stored onset list). */
struct BeatMark
{
    std::int32_t position; ///< sample position
    float strength;        ///< onset or beat strength
    float tempo;           ///< BPM for beats, 0 for onsets
    float confidence;      ///< beat confidence, 0 for onsets
};
static_assert (sizeof (BeatMark) == 16, "BeatMark is a stored record");

/** Abstract list of marks. Not thread-safe. */
class CBeatMarksIf
{
public:
    virtual ~CBeatMarksIf() = default;
    /** Zeroes every record of the capacity; count 0. Does not allocate. */
    virtual void Clear() = 0;
    /** Moves the last n records to the front; count n (n clamped to [0, count]). */
    virtual void KeepLast (int n) = 0;
    /** Reserves `capacity` records: 0, 5000002 when already allocated, 1000001 without memory. Allocates. */
    virtual int Allocate (int capacity) = 0;
    /** Sets `out` to the record array and returns the capacity. */
    virtual int GetRecords (BeatMark*& out) = 0;
    /** Number of marks. */
    virtual int GetCount() const = 0;
    /** Strength of mark i, -1 outside [0, count). */
    virtual float GetStrength (int i) const = 0;
    /** Position of the last mark, -1 when empty. */
    virtual int GetLastPosition() const = 0;
    /** Drops the last mark; returns the new count. */
    virtual int RemoveLast() = 0;
    /** Appends a mark; grows the storage when full (allocates then). Returns 0 or 1000001. */
    virtual int Push (int position, float strength, float tempo, float confidence) = 0;
    /** Appends a mark with tempo and confidence 0. */
    virtual int Push (int position, float strength) = 0;
    /** Position of mark i, -1 outside [0, count). */
    virtual int GetPosition (int i) const = 0;
    /** Sets the strength of mark i: 0, or 5000003 outside [0, count). */
    virtual int SetStrength (int i, float strength) = 0;
    /** Threshold view (only the onset list uses it). */
    virtual void SetThreshold (float threshold) = 0;
    /** Replaces the list by n copied records (see CBeatMarks). 0, 5000003 or 1000001. Allocates. */
    virtual int SetRecords (const BeatMark* records, int n) = 0;
    /** Inserts a mark before index (0 .. count); grows when full. 0, 5000003 or 1000001. */
    virtual int Insert (int index, int position, float strength, float tempo, float confidence) = 0;
};

/** Growable list of marks in vector-library memory. Not thread-safe. */
class CBeatMarks : public CBeatMarksIf
{
public:
    CBeatMarks() = default;
    ~CBeatMarks() override;
    CBeatMarks (const CBeatMarks&) = delete;
    CBeatMarks& operator= (const CBeatMarks&) = delete;

    void Clear() override;
    void KeepLast (int n) override;
    int Allocate (int capacity) override;
    int GetRecords (BeatMark*& out) override;
    int GetCount() const override;
    float GetStrength (int i) const override;
    int GetLastPosition() const override;
    int RemoveLast() override;
    int Push (int position, float strength, float tempo, float confidence) override;
    int Push (int position, float strength) override;
    int GetPosition (int i) const override;
    int SetStrength (int i, float strength) override;
    void SetThreshold (float threshold) override;
    int SetRecords (const BeatMark* records, int n) override;
    int Insert (int index, int position, float strength, float tempo, float confidence) override;

    /** Index of the mark nearest to `target`, walking up from index `from` while the distance does not
        grow (ties take the later mark); -1 when from >= count - 1 or the walk runs off the end with the
        target beyond the last mark. */
    int FindNearest (int from, int target) const;
    /** position(i + 1) - position(i); -1 when i < 0 or i >= count - 1. */
    int GetInterval (int i) const;
    /** Raw record i (no view); caller keeps i in [0, count). */
    const BeatMark& Record (int i) const { return records[i]; }
    /** Number of stored records, ignoring any view. */
    int GetRecordCount() const { return count; }

protected:
    int Grow (int newCapacity);

    int capacity = 0;
    int count = 0;
    BeatMark* records = nullptr;
    bool allocated = false;
};
