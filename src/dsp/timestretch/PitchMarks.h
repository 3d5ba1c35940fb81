/*
 * Holds the marks behind the interface in one owned array. The records in use lie at its front, so
 * 0 <= count <= capacity holds, and lookups by index are checked against count rather than
 * capacity. A flag decides whether a full array grows or refuses the next mark.
 */
#pragma once

#include "dsp/timestretch/PitchMarksIf.h"

/** The mark store (see CPitchMarksIf): an array of mark records with a capacity and a count. */
class CPitchMarks final : public CPitchMarksIf
{
public:
    CPitchMarks();
    ~CPitchMarks() override;

    /* The array is owned through a raw pointer, so a member-wise copy would free it twice. */
    CPitchMarks (const CPitchMarks&) = delete;
    CPitchMarks& operator= (const CPitchMarks&) = delete;

    int Clear() override;
    int KeepLast (int n) override;
    int Allocate (int n) override;
    int GetMarks (Mark** out) override;
    int GetNumOfMarks() const override { return count; }
    int SetMarks (const Mark* p, int n) override;
    int AddMark (int position, float voicing, float energy, float onset, float peakShape, float period) override;
    int AddMark (int position, float voicing, float energy, float onset, float peakShape) override;
    int RemoveLast() override;
    int GetLastPosition() const override;
    int GetPosition (int i) const override;
    int GetDistance (int i) const override;
    int GetPeriod (int i) const override;
    float GetOnset (int i) const override;
    float GetEnergy (int i) const override;
    float GetVoicing (int i) const override;
    float GetPeakShape (int i) const override;
    int FindNearest (int start, int target) const override;
    int FindNext (int* index, int minDistance) const override;
    bool HasRoom() const override { return ! allocated || count < capacity; }

    /** Number of records the array holds. */
    [[nodiscard]] int GetCapacity() const noexcept { return capacity; }

private:
    bool isValid (int i) const noexcept { return i >= 0 && i < count; }

    int capacity = 0;
    int count = 0;
    Mark* marks = nullptr;
    /* Set by Allocate and SetMarks and left set by Clear and KeepLast, so AddMark does not
       reallocate from then on. */
    bool allocated = false;
};
