/*
 * Stores a song's sections as two parallel arrays behind the interface's create and destroy
 * functions. SetSegments replaces both arrays together, and GetSegment reads them at one index,
 * guarded by the count.
 */
#include "dsp/rhythm/OstinelResult.h"

#include "dsp/vector/VectorOperations.h"

#include <cstring>
#include <new>

bool OstinelResultIf::CreateInstance (OstinelResultIf*& out)
{
    out = nullptr;
    try
    {
        vmrfInitDispatch (-1);
        out = new vmrOstinel::OstinelResult();
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

bool OstinelResultIf::DestroyInstance (OstinelResultIf*& result)
{
    if (result == nullptr)
        return false;
    // The virtual destructor makes this delete use OstinelResult's own operator delete, so a block
    // from vmrfMalloc goes back through vmrfFree.
    delete result;
    result = nullptr;
    return true;
}

namespace vmrOstinel
{
void* OstinelResult::operator new (std::size_t bytes)
{
    return vmrfMalloc (static_cast<int> (bytes), 16);
}

void OstinelResult::operator delete (void* block) noexcept
{
    vmrfFree (block);
}

int OstinelResult::GetNumSegments()
{
    return numSegments;
}

OstinelSegment OstinelResult::GetSegment (int index)
{
    if (index < 0 || index >= numSegments)
        return { -1.0f, 0 };
    return { startTimes.channels[0][index], labelRow.channels[0][index] };
}

void OstinelResult::SetSegments (int count, const float* startSeconds, const int* labels)
{
    // The count is 0 while the buffers change and is set last, so an Allocate that throws leaves
    // an empty result, not a count beyond the arrays.
    numSegments = 0;
    const int n = count < 0 ? 0 : count;
    startTimes.Allocate (1, n);
    labelRow.Allocate (1, n);
    if (n > 0)
    {
        std::memcpy (startTimes.channels[0], startSeconds, sizeof (float) * static_cast<std::size_t> (n));
        std::memcpy (labelRow.channels[0], labels, sizeof (int) * static_cast<std::size_t> (n));
    }
    numSegments = n;
}
} // namespace vmrOstinel
