/*
 * Routes the two complex-to-real entries to one of the instruction-set builds through constant
 * tables of function pointers. The level is read on each call, and the arguments and the returned
 * status pass through unchanged.
 */
#include "dsp/vector/kernels/VklDispatch.h"

#include "dsp/vector/kernels/VklCpuEntries.h"
#include "dsp/vector/kernels/VklKernels.h"

namespace
{
using ComplexToRealEntry = vklStatus (*) (const float*, float*, int) noexcept;

// Slots 2 and 3 stand for SSE3-class processors; the SSE2/SSE3 build serves them.
constexpr ComplexToRealEntry magnitudeSlots[6] = { &vkl::sse2::vklMagnitude, &vkl::sse2::vklMagnitude,
                                                   &vkl::sse2::vklMagnitude, &vkl::sse2::vklMagnitude,
                                                   &vkl::sse41::vklMagnitude, &vkl::avx::vklMagnitude };
constexpr ComplexToRealEntry phaseSlots[6] = { &vkl::sse2::vklPhase, &vkl::sse2::vklPhase, &vkl::sse2::vklPhase,
                                               &vkl::sse2::vklPhase, &vkl::sse41::vklPhase, &vkl::avx::vklPhase };

// Keeps the table index within 0 to 5: a level of 6 or -1, for example, selects slot 0 instead of
// reading outside the table.
int slotIndex() noexcept { return (vklLevel >= 0 && vklLevel <= 5) ? vklLevel : 0; }
} // namespace

vklStatus vklMagnitude (const float* src, float* magOut, int n) { return magnitudeSlots[slotIndex()](src, magOut, n); }

vklStatus vklPhase (const float* src, float* phaseOut, int n) { return phaseSlots[slotIndex()](src, phaseOut, n); }
