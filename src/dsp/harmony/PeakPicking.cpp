/*
 * Scans a row of values of a preset length for samples that stand above both neighbours and lists
 * their positions.
 */
#include "dsp/harmony/PeakPicking.h"

#include <stdexcept>

void PeakPicking::SetDataLength (int length)
{
    if (length <= 0)
        throw std::invalid_argument ("iLengthOfDataInput < 0");
    dataLength = length;
}

int PeakPicking::GetMaxNumPeaks() const noexcept
{
    // Two peaks need a lower sample between them, so a length of 8 allows 3, for instance at 1, 3
    // and 5.
    return (dataLength - 1) / 2;
}

int PeakPicking::Process (const Vector<float>& data, Vector<int>& peakIndices) const
{
    if (dataLength <= 0 || data.size != dataLength)
        throw std::invalid_argument ("dataInput has invalid size.");
    if (peakIndices.size != GetMaxNumPeaks())
        throw std::invalid_argument ("peakIndices has invalid size.");

    int numPeaks = 0;
    const float* values = data.data;
    // The writes need no bounds test, because the size check above already demands room for the
    // largest possible count.
    for (int i = 1; i < dataLength - 1; ++i)
        if (values[i] > values[i - 1] && values[i] > values[i + 1])
            peakIndices.data[numPeaks++] = i;
    return numPeaks;
}
