#pragma once

#include "dsp/rhythm/OstinelResultIf.h"
#include "dsp/vector/TBuffer.h"

#include <cstddef>

namespace vmrOstinel
{
/** The result object behind OstinelResultIf: the section count and two one-row buffers of that length,
    start times (seconds) and labels. Empty when created. Not thread-safe. */
class OstinelResult : public OstinelResultIf
{
public:
    int GetNumSegments() override;
    OstinelSegment GetSegment (int index) override;

    /** Replaces the sections by `count` copies of startSeconds[i] and labels[i]. Throws std::bad_alloc
        (the result is then empty). Allocates. */
    void SetSegments (int count, const float* startSeconds, const int* labels);

    static void* operator new (std::size_t bytes);
    static void operator delete (void* block) noexcept;

private:
    int numSegments = 0;
    CTBuffer<float> startTimes;
    CTBuffer<int> labelRow;
};
} // namespace vmrOstinel
