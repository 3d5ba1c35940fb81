// The SIMD levels of the vector-operation table: AVX (level 6) over the kernel library's AVX build,
// SSE4 (level 5) over its SSE4.1 build, SSE3 and SSE2 (levels 4 and 3) over its SSE2/SSE3 build. Each
// level starts from the generic operations and replaces the slots that have a kernel; the slots with
// code of their own (allocation, spectrum packing, phase wrapping, ...) are shared or written here per
// vector width.
//
// This file is compiled with the baseline instruction set; only the functions marked with a target
// attribute use AVX or SSE4.1 instructions, and they are only reached through a level the processor
// offers.

#include "dsp/vector/FftObjectSlots.h"
#include "dsp/vector/VectorOperationLevels.h"
#include "dsp/vector/VectorOperationsCommon.h"
#include "dsp/vector/kernels/VklKernels.h"

#include <immintrin.h>

#include <cmath>

namespace vmrf
{
namespace
{
namespace avxBuild
{
namespace kernels = vkl::avx;
#include "dsp/vector/SimdVectorOperationWrappers.inl"
} // namespace avxBuild

namespace sse41Build
{
namespace kernels = vkl::sse41;
#include "dsp/vector/SimdVectorOperationWrappers.inl"
} // namespace sse41Build

namespace sse2Build
{
namespace kernels = vkl::sse2;
#include "dsp/vector/SimdVectorOperationWrappers.inl"
} // namespace sse2Build

float* allocFloatAvx (int n)
{
    return allocateFloats (n, getAlignmentForLevel (vmrfLevelAvx));
}

float* allocFloatSse (int n)
{
    return allocateFloats (n, getAlignmentForLevel (vmrfLevelSse2));
}

// Phase wrapping: the formula of wrapPhaseScalar, a full vector at a time, the rest one at a time. Every
// lane rounds the same operations in the same order, so all levels give identical results.

__attribute__ ((target ("avx"))) void wrapPhaseAvx (float* dst, const float* src, int n)
{
    const __m256 pi = _mm256_set1_ps (kPi);
    const __m256 twoPi = _mm256_set1_ps (kTwoPi);
    const __m256 minusOneOverTwoPi = _mm256_set1_ps (-kOneOverTwoPi);

    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 shifted = _mm256_add_ps (_mm256_loadu_ps (src + i), pi);
        const __m256 turns = _mm256_floor_ps (_mm256_mul_ps (shifted, minusOneOverTwoPi));
        const __m256 wrapped = _mm256_add_ps (_mm256_mul_ps (turns, twoPi), shifted);
        _mm256_storeu_ps (dst + i, _mm256_add_ps (wrapped, pi));
    }
    for (; i < n; ++i)
        dst[i] = wrapPhaseScalar (src[i]);
}

__attribute__ ((target ("sse4.1"))) void wrapPhaseSse4 (float* dst, const float* src, int n)
{
    const __m128 pi = _mm_set1_ps (kPi);
    const __m128 twoPi = _mm_set1_ps (kTwoPi);
    const __m128 minusOneOverTwoPi = _mm_set1_ps (-kOneOverTwoPi);

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 shifted = _mm_add_ps (_mm_loadu_ps (src + i), pi);
        const __m128 turns = _mm_floor_ps (_mm_mul_ps (shifted, minusOneOverTwoPi));
        const __m128 wrapped = _mm_add_ps (_mm_mul_ps (turns, twoPi), shifted);
        _mm_storeu_ps (dst + i, _mm_add_ps (wrapped, pi));
    }
    for (; i < n; ++i)
        dst[i] = wrapPhaseScalar (src[i]);
}

// SSE2 has no floor instruction: truncate, step down where truncation rounded up, and keep values that
// are already integers (|x| >= 2^23) or NaN as they are.
__m128 floorSse2 (__m128 x) noexcept
{
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7FFFFFFF));
    const __m128 truncated = _mm_cvtepi32_ps (_mm_cvttps_epi32 (x));
    const __m128 stepDown = _mm_and_ps (_mm_cmpgt_ps (truncated, x), _mm_set1_ps (1.0f));
    const __m128 floored = _mm_sub_ps (truncated, stepDown);
    const __m128 keepInput = _mm_cmpnlt_ps (_mm_and_ps (x, absMask), _mm_set1_ps (8388608.0f));
    return _mm_or_ps (_mm_and_ps (keepInput, x), _mm_andnot_ps (keepInput, floored));
}

void wrapPhaseSse2 (float* dst, const float* src, int n)
{
    const __m128 pi = _mm_set1_ps (kPi);
    const __m128 twoPi = _mm_set1_ps (kTwoPi);
    const __m128 minusOneOverTwoPi = _mm_set1_ps (-kOneOverTwoPi);

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 shifted = _mm_add_ps (_mm_loadu_ps (src + i), pi);
        const __m128 turns = floorSse2 (_mm_mul_ps (shifted, minusOneOverTwoPi));
        const __m128 wrapped = _mm_add_ps (_mm_mul_ps (turns, twoPi), shifted);
        _mm_storeu_ps (dst + i, _mm_add_ps (wrapped, pi));
    }
    for (; i < n; ++i)
        dst[i] = wrapPhaseScalar (src[i]);
}

vmrfOperationTable makeAvxOperations() noexcept
{
    vmrfOperationTable table = getGenericOperations();
    avxBuild::installKernelWrappers (table);
    table.vmrfAllocFloat = allocFloatAvx;
    table.vmrfWrapPhase = wrapPhaseAvx;
    installFftObjectSlots (table, vmrfLevelAvx);
    return table;
}

vmrfOperationTable makeSse4Operations() noexcept
{
    vmrfOperationTable table = getGenericOperations();
    sse41Build::installKernelWrappers (table);
    table.vmrfAllocFloat = allocFloatSse;
    table.vmrfWrapPhase = wrapPhaseSse4;
    installFftObjectSlots (table, vmrfLevelSse4);
    return table;
}

vmrfOperationTable makeSse2Operations() noexcept
{
    vmrfOperationTable table = getGenericOperations();
    sse2Build::installKernelWrappers (table);
    table.vmrfAllocFloat = allocFloatSse;
    table.vmrfWrapPhase = wrapPhaseSse2;
    installFftObjectSlots (table, vmrfLevelSse2);
    return table;
}
} // namespace

const vmrfOperationTable& getAvxOperations() noexcept
{
    static const vmrfOperationTable operations = makeAvxOperations();
    return operations;
}

const vmrfOperationTable& getSse4Operations() noexcept
{
    static const vmrfOperationTable operations = makeSse4Operations();
    return operations;
}

const vmrfOperationTable& getSse3Operations() noexcept
{
    // The SSE3 and SSE2 levels call the same build and differ in nothing else.
    return getSse2Operations();
}

const vmrfOperationTable& getSse2Operations() noexcept
{
    static const vmrfOperationTable operations = makeSse2Operations();
    return operations;
}
} // namespace vmrf
