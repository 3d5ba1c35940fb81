#pragma once

// The per-level sets of the vector-operation table and the choice of level. The dispatcher copies one set
// into the process-wide table; tests call each level's set directly, whatever the table holds.

#include "dsp/vector/VectorOperations.h"

#include <cstddef>
#include <cstdint>

namespace vkl
{
class CpuidSource;
}

namespace vmrf
{
/** Byte alignment of the blocks of vmrfAllocFloat at a dispatch level: 32 (AVX), 16 (SSE4, SSE3, SSE2) or
    8 (generic and anything else). [any thread] */
std::size_t getAlignmentForLevel (int level) noexcept;

/** The operations of one dispatch level (0, 3, 4, 5 or 6), or null for any other value. The sets are
    constant and valid for the life of the process; a SIMD set may only be called on a processor that
    offers its level (see isLevelSupported). [any thread] */
const vmrfOperationTable* getOperationsForLevel (int level) noexcept;

/** The portable scalar operations (level 0). [any thread] */
const vmrfOperationTable& getGenericOperations() noexcept;

/** The wrappers over the kernel library's builds: AVX (level 6), SSE4 (level 5, SSE4.1 build) and
    SSE3/SSE2 (levels 4 and 3, SSE2/SSE3 build). [any thread] */
const vmrfOperationTable& getAvxOperations() noexcept;
const vmrfOperationTable& getSse4Operations() noexcept;
const vmrfOperationTable& getSse3Operations() noexcept;
const vmrfOperationTable& getSse2Operations() noexcept;

/** The best dispatch level not above `cap` (negative: 6) for a processor described by the kernel
    library's feature mask and a CPUID source: 6 when the mask reports AVX (bit 8 or 9), CPUID leaf 1 ECX
    has AVX and OSXSAVE and XCR0 has its SSE and AVX state bits (XCR0 is read only after those tests
    pass); else 5 with SSE4.2, 4 with SSE3, 3 with SSE2, else 0. [any thread] */
int selectDispatchLevel (int cap, std::uint64_t featureMask, const vkl::CpuidSource& source) noexcept;

/** True when the running processor offers dispatch level `level` (0 always). [any thread] */
bool isLevelSupported (int level) noexcept;

/** An uninitialised block of n floats aligned to `alignment`; the byte count is computed in size_t.
    Throws std::bad_alloc when n is negative or the memory cannot be had. Free with vmrfFree.
    [any thread] Allocates. */
float* allocateFloats (int n, std::size_t alignment);

/** Frees *block when neither pointer is null and sets *block to null. [any thread] */
void freeFloats (float** block) noexcept;
} // namespace vmrf
