#pragma once

#include "dsp/vector/Vector.h"

/** Finds the strict local maxima of a vector: index i (1 .. length-2) is a peak when data[i] is greater
    than both neighbours. The first and last elements are never peaks and a plateau of equal values gives
    none, so at most (length - 1) / 2 peaks occur.
    Not thread-safe; nothing allocates. */
class PeakPicking
{
public:
    /** Length not yet set (-1): Process refuses every input until SetDataLength. */
    PeakPicking() noexcept = default;
    virtual ~PeakPicking() = default;

    /** Sets the length of the data vectors. Throws std::invalid_argument "iLengthOfDataInput < 0" when
        length <= 0. [one thread at a time] */
    void SetDataLength (int length);

    /** (length - 1) / 2: the largest number of peaks, and the size Process wants for its index vector. */
    [[nodiscard]] int GetMaxNumPeaks() const noexcept;

    /** Writes the indices of the peaks of `data` in ascending order to peakIndices and returns their
        count (elements beyond it are left as they were). data.size must equal the set length, else
        std::invalid_argument "dataInput has invalid size."; peakIndices.size must equal GetMaxNumPeaks,
        else std::invalid_argument "peakIndices has invalid size." (data is checked first).
        [one thread at a time] Does not allocate. */
    int Process (const Vector<float>& data, Vector<int>& peakIndices) const;

private:
    int dataLength = -1;
};
