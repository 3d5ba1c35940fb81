/*
 * Lets readers see just the onsets above a strength threshold through a list of indices, leaving
 * the records themselves unchanged.
 */
#include "dsp/rhythm/OnsetMarks.h"

#include "dsp/vector/VectorOperations.h"

COnsetMarks::~COnsetMarks()
{
    vmrfFree (viewIndices);
}

int COnsetMarks::GetCount() const
{
    return viewActive ? viewCount : count;
}

int COnsetMarks::GetPosition (int i) const
{
    if (! viewActive)
        return CBeatMarks::GetPosition (i);
    return (i < 0 || i >= viewCount) ? -1 : records[viewIndices[i]].position;
}

// Strengths 0.2, 0.7 and 0.9 with threshold 0.5 give indices 1 and 2; records pushed later stay
// out until the next call.
void COnsetMarks::SetThreshold (float newThreshold)
{
    threshold = newThreshold;
    vmrfFree (viewIndices);
    viewIndices = nullptr;
    viewCount = 0;
    viewIndices = static_cast<int*> (vmrfMalloc ((count > 0 ? count : 1) * static_cast<int> (sizeof (int)), 8));
    for (int i = 0; i < count; ++i)
        if (records[i].strength > threshold)
            viewIndices[viewCount++] = i;
    viewActive = true;
}
