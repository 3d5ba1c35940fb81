#pragma once

// Vector helpers for the sources that are compiled once per instruction-set build. Only those sources
// include this header; each sees exactly one of VKL_BUILD_AVX, VKL_BUILD_SSE41 or VKL_BUILD_SSE2 and
// the matching compiler flags.
//
// Everything here has internal linkage, and the build sources call no out-of-line library templates, so
// no function compiled with one build's instruction set can stand in for another build's copy at link
// time (an AVX-encoded weak symbol chosen for the SSE2 build would fault on an older processor).

#include <immintrin.h>

#include <cstdint>

#if defined(VKL_BUILD_AVX)
#if ! defined(__AVX__)
#error "the AVX build of the kernel library needs -mavx"
#endif
#define VKL_BUILD_NAMESPACE avx
#define VKL_LANES 8
#elif defined(VKL_BUILD_SSE41)
#if ! defined(__SSE4_1__)
#error "the SSE4.1 build of the kernel library needs -msse4.1"
#endif
#define VKL_BUILD_NAMESPACE sse41
#define VKL_LANES 4
#elif defined(VKL_BUILD_SSE2)
#if ! defined(__SSE2__) || defined(__SSE4_1__) || defined(__AVX__)
#error "the SSE2/SSE3 build of the kernel library takes SSE2 only, so that every x86-64 processor runs it"
#endif
#define VKL_BUILD_NAMESPACE sse2
#define VKL_LANES 4
#else
#error "a kernel build source needs VKL_BUILD_AVX, VKL_BUILD_SSE41 or VKL_BUILD_SSE2"
#endif

namespace vkl::VKL_BUILD_NAMESPACE
{
namespace
{
constexpr int kLanes = VKL_LANES;
constexpr std::uintptr_t kVectorBytes = kLanes * 4;

inline std::uint32_t bitsOf (float value) noexcept { return __builtin_bit_cast (std::uint32_t, value); }
inline float floatFromBits (std::uint32_t bits) noexcept { return __builtin_bit_cast (float, bits); }

inline std::uintptr_t addressOf (const void* pointer) noexcept { return reinterpret_cast<std::uintptr_t> (pointer); }

/** Elements from `pointer` to the next multiple of `alignment` bytes (0 when already there), at most n. */
inline int elementsToBoundary (const void* pointer, std::uintptr_t alignment, int n) noexcept
{
    const auto misalignment = addressOf (pointer) & (alignment - 1);
    if (misalignment == 0)
        return 0;
    const auto elements = static_cast<int> ((alignment - misalignment) / 4);
    return elements < n ? elements : n;
}

inline int minInt (int a, int b) noexcept { return a < b ? a : b; }

// Reads and writes of one float at an address that need not be 4-byte aligned.
inline float loadScalar (const float* p) noexcept
{
    float value;
    __builtin_memcpy (&value, p, 4);
    return value;
}

inline void storeScalar (float* p, float value) noexcept { __builtin_memcpy (p, &value, 4); }

constexpr float kSmallestNormal = 1.17549435e-38f; // 2^-126
constexpr float kTwoTo126 = 8.50705917e37f;        // 2^126
constexpr std::uint32_t kQuietNaNBits = 0x7FC00000u;
constexpr std::uint32_t kSignBit = 0x80000000u;
constexpr std::uint32_t kInfinityBits = 0x7F800000u;

// ---- Four-lane helpers, available in every build -----------------------------------------------------

using Vec4 = __m128;

inline Vec4 set4 (float value) noexcept { return _mm_set1_ps (value); }
inline Vec4 set4Bits (std::uint32_t bits) noexcept { return _mm_castsi128_ps (_mm_set1_epi32 (static_cast<int> (bits))); }

inline Vec4 blend4 (Vec4 ifFalse, Vec4 ifTrue, Vec4 mask) noexcept
{
#if defined(VKL_BUILD_SSE2)
    return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
#else
    return _mm_blendv_ps (ifFalse, ifTrue, mask);
#endif
}

// ---- Vectors of the build's width --------------------------------------------------------------------

#if VKL_LANES == 8
using VecF = __m256;

inline VecF vZero() noexcept { return _mm256_setzero_ps(); }
inline VecF vSet (float value) noexcept { return _mm256_set1_ps (value); }
inline VecF vSetBits (std::uint32_t bits) noexcept { return _mm256_castsi256_ps (_mm256_set1_epi32 (static_cast<int> (bits))); }
inline VecF vLoad (const float* p) noexcept { return _mm256_load_ps (p); }
inline VecF vLoadU (const float* p) noexcept { return _mm256_loadu_ps (p); }
inline void vStore (float* p, VecF v) noexcept { _mm256_store_ps (p, v); }
inline void vStoreU (float* p, VecF v) noexcept { _mm256_storeu_ps (p, v); }
inline VecF vAdd (VecF a, VecF b) noexcept { return _mm256_add_ps (a, b); }
inline VecF vSub (VecF a, VecF b) noexcept { return _mm256_sub_ps (a, b); }
inline VecF vMul (VecF a, VecF b) noexcept { return _mm256_mul_ps (a, b); }
inline VecF vDiv (VecF a, VecF b) noexcept { return _mm256_div_ps (a, b); }
inline VecF vSqrt (VecF a) noexcept { return _mm256_sqrt_ps (a); }
inline VecF vRcp (VecF a) noexcept { return _mm256_rcp_ps (a); }
inline VecF vRsqrt (VecF a) noexcept { return _mm256_rsqrt_ps (a); }
inline VecF vMax (VecF a, VecF b) noexcept { return _mm256_max_ps (a, b); }
inline VecF vMin (VecF a, VecF b) noexcept { return _mm256_min_ps (a, b); }
inline VecF vAnd (VecF a, VecF b) noexcept { return _mm256_and_ps (a, b); }
inline VecF vAndNot (VecF notThis, VecF b) noexcept { return _mm256_andnot_ps (notThis, b); }
inline VecF vOr (VecF a, VecF b) noexcept { return _mm256_or_ps (a, b); }
inline VecF vXor (VecF a, VecF b) noexcept { return _mm256_xor_ps (a, b); }
inline VecF vEq (VecF a, VecF b) noexcept { return _mm256_cmp_ps (a, b, _CMP_EQ_OQ); }
inline VecF vLt (VecF a, VecF b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LT_OQ); }
inline VecF vLe (VecF a, VecF b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LE_OQ); }
inline VecF vGt (VecF a, VecF b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GT_OQ); }
inline VecF vGe (VecF a, VecF b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GE_OQ); }
inline VecF vNotLt (VecF a, VecF b) noexcept { return _mm256_cmp_ps (a, b, _CMP_NLT_UQ); }
inline VecF vNotGe (VecF a, VecF b) noexcept { return _mm256_cmp_ps (a, b, _CMP_NGE_UQ); }
inline VecF vUnordered (VecF a, VecF b) noexcept { return _mm256_cmp_ps (a, b, _CMP_UNORD_Q); }
inline int vMoveMask (VecF mask) noexcept { return _mm256_movemask_ps (mask); }
/** Lanes of ifTrue where the mask's sign bit is set, else of ifFalse. Written as the instruction itself:
    GCC 12 turns _mm256_blendv_ps on a compare result into a per-lane branch sequence in an AVX-only
    build, several times slower than the one instruction. */
inline VecF vBlend (VecF ifFalse, VecF ifTrue, VecF mask) noexcept
{
    VecF result;
    __asm__ ("vblendvps %3, %2, %1, %0" : "=x"(result) : "x"(ifFalse), "x"(ifTrue), "x"(mask));
    return result;
}
inline Vec4 vLow (VecF v) noexcept { return _mm256_castps256_ps128 (v); }
inline Vec4 vHigh (VecF v) noexcept { return _mm256_extractf128_ps (v, 1); }
#else
using VecF = __m128;

inline VecF vZero() noexcept { return _mm_setzero_ps(); }
inline VecF vSet (float value) noexcept { return _mm_set1_ps (value); }
inline VecF vSetBits (std::uint32_t bits) noexcept { return set4Bits (bits); }
inline VecF vLoad (const float* p) noexcept { return _mm_load_ps (p); }
inline VecF vLoadU (const float* p) noexcept { return _mm_loadu_ps (p); }
inline void vStore (float* p, VecF v) noexcept { _mm_store_ps (p, v); }
inline void vStoreU (float* p, VecF v) noexcept { _mm_storeu_ps (p, v); }
inline VecF vAdd (VecF a, VecF b) noexcept { return _mm_add_ps (a, b); }
inline VecF vSub (VecF a, VecF b) noexcept { return _mm_sub_ps (a, b); }
inline VecF vMul (VecF a, VecF b) noexcept { return _mm_mul_ps (a, b); }
inline VecF vDiv (VecF a, VecF b) noexcept { return _mm_div_ps (a, b); }
inline VecF vSqrt (VecF a) noexcept { return _mm_sqrt_ps (a); }
inline VecF vRcp (VecF a) noexcept { return _mm_rcp_ps (a); }
inline VecF vRsqrt (VecF a) noexcept { return _mm_rsqrt_ps (a); }
inline VecF vMax (VecF a, VecF b) noexcept { return _mm_max_ps (a, b); }
inline VecF vMin (VecF a, VecF b) noexcept { return _mm_min_ps (a, b); }
inline VecF vAnd (VecF a, VecF b) noexcept { return _mm_and_ps (a, b); }
inline VecF vAndNot (VecF notThis, VecF b) noexcept { return _mm_andnot_ps (notThis, b); }
inline VecF vOr (VecF a, VecF b) noexcept { return _mm_or_ps (a, b); }
inline VecF vXor (VecF a, VecF b) noexcept { return _mm_xor_ps (a, b); }
inline VecF vEq (VecF a, VecF b) noexcept { return _mm_cmpeq_ps (a, b); }
inline VecF vLt (VecF a, VecF b) noexcept { return _mm_cmplt_ps (a, b); }
inline VecF vLe (VecF a, VecF b) noexcept { return _mm_cmple_ps (a, b); }
inline VecF vGt (VecF a, VecF b) noexcept { return _mm_cmpgt_ps (a, b); }
inline VecF vGe (VecF a, VecF b) noexcept { return _mm_cmpge_ps (a, b); }
inline VecF vNotLt (VecF a, VecF b) noexcept { return _mm_cmpnlt_ps (a, b); }
inline VecF vNotGe (VecF a, VecF b) noexcept { return _mm_cmpnge_ps (a, b); }
inline VecF vUnordered (VecF a, VecF b) noexcept { return _mm_cmpunord_ps (a, b); }
inline int vMoveMask (VecF mask) noexcept { return _mm_movemask_ps (mask); }
inline VecF vBlend (VecF ifFalse, VecF ifTrue, VecF mask) noexcept { return blend4 (ifFalse, ifTrue, mask); }
#endif

/** Reads the thread's SSE control and status register; the barrier keeps memory work on its side. */
inline unsigned int readMxcsr() noexcept
{
    __asm__ volatile ("" ::: "memory");
    const unsigned int value = _mm_getcsr();
    __asm__ volatile ("" ::: "memory");
    return value;
}

inline void writeMxcsr (unsigned int value) noexcept
{
    __asm__ volatile ("" ::: "memory");
    _mm_setcsr (value);
    __asm__ volatile ("" ::: "memory");
}

constexpr unsigned int kMxcsrExceptionMasks = 0x1F80u; // bits 7 to 12
constexpr unsigned int kMxcsrFlags = 0x3Fu;            // bits 0 to 5
constexpr unsigned int kMxcsrPrecisionFlag = 0x20u;
} // namespace
} // namespace vkl::VKL_BUILD_NAMESPACE
