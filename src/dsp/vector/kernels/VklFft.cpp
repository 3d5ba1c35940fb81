// Real FFT of the kernel library, orders 0 to 29. Compiled once per instruction-set build; see VklSimd.h
// for why everything below has internal linkage.
//
// Layout of a record (from the first 32-byte aligned address of the vklFFTSpec memory block):
//   160 bytes   header (136 used)
//   orders 5 up to the first table-driven order: forward split table, inverse split table (2N bytes each)
//   table-driven orders: bit-reversal table (M/4 + 1 int32, padded to 32 bytes), stage twiddles (M complex
//   + 32 bytes reserved), forward split table, inverse split table.
//   blocked orders (above the table-driven ones): tile table (one int32 per 64 x 64 tile, then a 4128-byte
//   area), stage twiddles of the innermost table-driven transform (2^innerM complex + 32 bytes), one
//   column-stage area of 4 * 2^m bytes per recursion level (deepest level first; see ColumnTables),
//   forward split table, inverse split table.
// Split tables are grouped for the build's vector width: for each run of kLanes bins, kLanes first
// components then kLanes second components. From the two-level order on, both split tables hold 1024
// fine factors e^(-2 pi i j / N) (j = 1..1024, grouped the same way) and then N/4096 coarse factors
// e^(-2 pi i 1024 h / N) as interleaved pairs.
//
// The table-driven complex transform works in the work buffer in split blocks: each run of kLanes points
// is held as its kLanes real parts followed by its kLanes imaginary parts, so that a vector of real parts
// and its imaginary parts share a cache line (two separate planes would alias in the cache at power-of-two
// distances). The first pass reads the input in bit-reversed order and computes 16-point DFTs with the
// groups in the vector lanes (the plan's untwiddled radix-4 pass and its first, span-16 radix-4 stage
// in one), the following radix-8/4 stages run with the butterfly index in the lanes, and the last stage
// writes interleaved pairs to dst, scaled when the record says so. Stages whose blocks fit in 2048
// points run block by block to stay in the cache.

#include "dsp/vector/kernels/VklFft.h"
#include "dsp/vector/kernels/VklFftSineTable.h"
#include "dsp/vector/kernels/VklMemory.h"
#include "dsp/vector/kernels/VklSimd.h"

#include <cmath>
#include <cstring>

namespace vkl::VKL_BUILD_NAMESPACE
{
namespace
{
// Per build: the table-driven orders, the first order with two-level split tables, and for the blocked
// orders above the table-driven ones the outer levels s (by log2 of the points of the level) and the
// columns gathered per group.
#if defined(VKL_BUILD_AVX)
constexpr int kFirstTableOrder = 8;
constexpr int kLastTableOrder = 19;
constexpr int kTwoLevelSplitOrder = 19;
constexpr int outerLevelsFor (int m) noexcept { return m <= 22 ? 4 : 8; }
constexpr int columnsFor (int) noexcept { return 64; }
#elif defined(VKL_BUILD_SSE41)
constexpr int kFirstTableOrder = 7;
constexpr int kLastTableOrder = 18;
constexpr int kTwoLevelSplitOrder = 21;
constexpr int outerLevelsFor (int m) noexcept { return m <= 19 ? 4 : 8; }
constexpr int columnsFor (int) noexcept { return 64; }
#else
constexpr int kFirstTableOrder = 7;
constexpr int kLastTableOrder = 17;
constexpr int kTwoLevelSplitOrder = 19;
constexpr int outerLevelsFor (int m) noexcept { return m <= 20 ? 4 : (m == 21 ? 6 : 8); }
constexpr int columnsFor (int m) noexcept { return m == 17 ? 32 : (m <= 20 ? 64 : 128); }
#endif

constexpr int kLastOrder = 29;
constexpr int kFirstBlockedOrder = kLastTableOrder + 1;
constexpr int kMaxInnerM = kLastTableOrder - 1; // the largest table-driven complex transform
constexpr int kMaxLevels = 3;

/** True when every level of every blocked plan has an even number of outer levels s, so that the
    column DFT is made of radix-4 stages only. */
constexpr bool outerLevelsAllEven() noexcept
{
    for (int m = kMaxInnerM + 1; m < kLastOrder; ++m)
        if ((outerLevelsFor (m) & 1) != 0)
            return false;
    return true;
}
static_assert (outerLevelsAllEven(), "the column DFT runs radix-4 stages only");

// The butterflies pass small arrays of vectors; they must be inlined to stay in registers.
#define VKL_FFT_INLINE inline __attribute__ ((always_inline))

constexpr int kHeaderBytes = 160;
constexpr int kBlockPoints = 2048; // points of one cache block of the early stages
constexpr int kMaxStages = 12;

inline int roundUp32 (int bytes) noexcept { return (bytes + 31) & ~31; }

inline unsigned char* alignUp32 (void* pointer) noexcept
{
    return reinterpret_cast<unsigned char*> ((addressOf (pointer) + 31u) & ~static_cast<std::uintptr_t> (31));
}

struct Sizes
{
    int spec = 0;
    int init = 0;
    int work = 0;
};

int splitTableBytes (int order) noexcept
{
    const int n = 1 << order;
    if (order >= kTwoLevelSplitOrder)
        return roundUp32 (8 * (1024 + n / 4096));
    return 2 * n;
}

/** The recursion of the blocked transform of 2^m points: level l splits its 2^m[l] points into
    n = 2^s[l] rows of d = 2^(m[l] - s[l]) points; the rows of the deepest level are table-driven
    transforms of 2^innerM points. */
struct BlockedPlan
{
    int levels = 0;
    int m[kMaxLevels] {};
    int s[kMaxLevels] {};
    int columns[kMaxLevels] {};
    int innerM = 0;
};

BlockedPlan blockedPlan (int m) noexcept
{
    BlockedPlan plan;
    for (int mm = m; plan.levels < kMaxLevels; ++plan.levels)
    {
        plan.m[plan.levels] = mm;
        plan.s[plan.levels] = outerLevelsFor (mm);
        plan.columns[plan.levels] = columnsFor (mm);
        const int inner = mm - plan.s[plan.levels];
        if (inner <= kMaxInnerM)
        {
            plan.innerM = inner;
            ++plan.levels;
            break;
        }
        mm = inner;
    }
    return plan;
}

/** Bytes of work buffer the blocked transform needs: the inner transform, the gathered column group
    and the two tile areas of the bit reversal, whichever is largest. */
int blockedWorkBytes (const BlockedPlan& plan) noexcept
{
    int bytes = 65536;
    bytes = bytes > (8 << plan.innerM) ? bytes : (8 << plan.innerM);
    for (int l = 0; l < plan.levels; ++l)
    {
        const int group = 8 * (1 << plan.s[l]) * plan.columns[l];
        bytes = bytes > group ? bytes : group;
    }
    return bytes;
}

/** Tile table (one int32 per tile) and the 1025-value area behind it. */
inline int tileTableBytes (int m) noexcept { return 4 * (1 << (m - 12)) + 4128; }

Sizes sizesOf (int order) noexcept
{
    const int n = 1 << order;
    Sizes sizes;
    if (order >= kFirstBlockedOrder)
    {
        const int m = order - 1;
        const BlockedPlan plan = blockedPlan (m);
        sizes.spec = kHeaderBytes + 32 + 2 * splitTableBytes (order) + tileTableBytes (m) + (8 << plan.innerM) + 32;
        for (int l = 0; l < plan.levels; ++l)
            sizes.spec += 4 << plan.m[l];
        sizes.init = n + 64;
        sizes.work = blockedWorkBytes (plan) + 32;
    }
    else if (order <= 4)
    {
        sizes.spec = 136 + 32;
    }
    else if (order < kFirstTableOrder)
    {
        sizes.spec = kHeaderBytes + 32 + 2 * splitTableBytes (order);
    }
    else
    {
        sizes.spec = kHeaderBytes + 32 + (4 * n + 32) + roundUp32 (n / 2 + 4) + 2 * splitTableBytes (order);
        sizes.init = order >= 11 ? n + 64 : 0;
        sizes.work = 4 * n + 32;
    }
    return sizes;
}

// ---- Quarter-wave sine table ---------------------------------------------------------------------------

/** sin(2 pi k / circle) for k = 0 .. circle/4, read with a stride into a table of a larger circle. */
struct SineTable
{
    const float* values;
    int circle; // the number of points on the full circle the table describes
};

/** cos and sin of 2 pi index / table.circle, for 0 <= index < circle, by quadrant symmetry. */
inline void cosSinOf (const SineTable& table, int index, float& cosOut, float& sinOut) noexcept
{
    const int quarter = table.circle / 4;
    const int quadrant = index / quarter;
    const int rest = index - quadrant * quarter;
    const float s = table.values[rest];
    const float c = table.values[quarter - rest];
    switch (quadrant)
    {
        case 0: cosOut = c; sinOut = s; break;
        case 1: cosOut = -s; sinOut = c; break;
        case 2: cosOut = -c; sinOut = -s; break;
        default: cosOut = s; sinOut = -c; break;
    }
}

/** cos and sin of 2 pi k / n for a power of two n up to table.circle. */
inline void cosSinOf (const SineTable& table, int k, int n, float& cosOut, float& sinOut) noexcept
{
    cosSinOf (table, k * (table.circle / n), cosOut, sinOut);
}

SineTable constantSineTable() noexcept { return { vklFFTSineTable1024, 1024 }; }

// ---- Vector helpers ------------------------------------------------------------------------------------

#if VKL_LANES == 8
/** Complex offset of lane l after deinterleavePermuted. */
constexpr int kPermutedLane[8] = { 0, 1, 4, 5, 2, 3, 6, 7 };

/** Splits 8 interleaved complex values; lane l holds point kPermutedLane[l]. */
VKL_FFT_INLINE void deinterleavePermuted (const float* p, VecF& re, VecF& im) noexcept
{
    const VecF a = _mm256_loadu_ps (p);
    const VecF b = _mm256_loadu_ps (p + 8);
    re = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
    im = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
}

VKL_FFT_INLINE void deinterleave (const float* p, VecF& re, VecF& im) noexcept
{
    const VecF a = _mm256_loadu_ps (p);
    const VecF b = _mm256_loadu_ps (p + 8);
    const VecF lows = _mm256_permute2f128_ps (a, b, 0x20);
    const VecF highs = _mm256_permute2f128_ps (a, b, 0x31);
    re = _mm256_shuffle_ps (lows, highs, _MM_SHUFFLE (2, 0, 2, 0));
    im = _mm256_shuffle_ps (lows, highs, _MM_SHUFFLE (3, 1, 3, 1));
}

VKL_FFT_INLINE void interleaveStore (float* p, VecF re, VecF im) noexcept
{
    const VecF lo = _mm256_unpacklo_ps (re, im);
    const VecF hi = _mm256_unpackhi_ps (re, im);
    _mm256_storeu_ps (p, _mm256_permute2f128_ps (lo, hi, 0x20));
    _mm256_storeu_ps (p + 8, _mm256_permute2f128_ps (lo, hi, 0x31));
}

VKL_FFT_INLINE VecF reverseLanes (VecF v) noexcept
{
    return _mm256_permute_ps (_mm256_permute2f128_ps (v, v, 0x01), _MM_SHUFFLE (0, 1, 2, 3));
}

/** Transposes the 8 x 8 matrix whose rows are r[0..7]. */
VKL_FFT_INLINE void transpose (VecF* r) noexcept
{
    const VecF t0 = _mm256_unpacklo_ps (r[0], r[1]);
    const VecF t1 = _mm256_unpackhi_ps (r[0], r[1]);
    const VecF t2 = _mm256_unpacklo_ps (r[2], r[3]);
    const VecF t3 = _mm256_unpackhi_ps (r[2], r[3]);
    const VecF t4 = _mm256_unpacklo_ps (r[4], r[5]);
    const VecF t5 = _mm256_unpackhi_ps (r[4], r[5]);
    const VecF t6 = _mm256_unpacklo_ps (r[6], r[7]);
    const VecF t7 = _mm256_unpackhi_ps (r[6], r[7]);
    const VecF s0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
    const VecF s1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
    const VecF s2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
    const VecF s3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
    const VecF s4 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (1, 0, 1, 0));
    const VecF s5 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (3, 2, 3, 2));
    const VecF s6 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (1, 0, 1, 0));
    const VecF s7 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps (s0, s4, 0x20);
    r[1] = _mm256_permute2f128_ps (s1, s5, 0x20);
    r[2] = _mm256_permute2f128_ps (s2, s6, 0x20);
    r[3] = _mm256_permute2f128_ps (s3, s7, 0x20);
    r[4] = _mm256_permute2f128_ps (s0, s4, 0x31);
    r[5] = _mm256_permute2f128_ps (s1, s5, 0x31);
    r[6] = _mm256_permute2f128_ps (s2, s6, 0x31);
    r[7] = _mm256_permute2f128_ps (s3, s7, 0x31);
}
#else
constexpr int kPermutedLane[4] = { 0, 1, 2, 3 };

VKL_FFT_INLINE void deinterleave (const float* p, VecF& re, VecF& im) noexcept
{
    const VecF a = _mm_loadu_ps (p);
    const VecF b = _mm_loadu_ps (p + 4);
    re = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
    im = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
}

VKL_FFT_INLINE void deinterleavePermuted (const float* p, VecF& re, VecF& im) noexcept { deinterleave (p, re, im); }

VKL_FFT_INLINE void interleaveStore (float* p, VecF re, VecF im) noexcept
{
    _mm_storeu_ps (p, _mm_unpacklo_ps (re, im));
    _mm_storeu_ps (p + 4, _mm_unpackhi_ps (re, im));
}

VKL_FFT_INLINE VecF reverseLanes (VecF v) noexcept { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 1, 2, 3)); }

VKL_FFT_INLINE void transpose (VecF* r) noexcept { _MM_TRANSPOSE4_PS (r[0], r[1], r[2], r[3]); }
#endif

/** A complex vector: the real parts and the imaginary parts of kLanes points. */
struct CVec
{
    VecF re;
    VecF im;
};

VKL_FFT_INLINE CVec cAdd (CVec a, CVec b) noexcept { return { vAdd (a.re, b.re), vAdd (a.im, b.im) }; }
VKL_FFT_INLINE CVec cSub (CVec a, CVec b) noexcept { return { vSub (a.re, b.re), vSub (a.im, b.im) }; }

/** a times w (forward) or times conj(w) (inverse). */
template <bool inverse>
VKL_FFT_INLINE CVec cMulTwiddle (CVec a, VecF wRe, VecF wIm) noexcept
{
    if constexpr (inverse)
        return { vAdd (vMul (a.re, wRe), vMul (a.im, wIm)), vSub (vMul (a.im, wRe), vMul (a.re, wIm)) };
    else
        return { vSub (vMul (a.re, wRe), vMul (a.im, wIm)), vAdd (vMul (a.re, wIm), vMul (a.im, wRe)) };
}

/** a times -i (forward) or +i (inverse). */
template <bool inverse>
VKL_FFT_INLINE CVec cMulMinusI (CVec a) noexcept
{
    if constexpr (inverse)
        return { vSub (vZero(), a.im), a.re };
    else
        return { a.im, vSub (vZero(), a.re) };
}

/** 4-point DFT of x[0..3] in natural order, e^(-i) forward, e^(+i) inverse. */
template <bool inverse>
VKL_FFT_INLINE void dft4 (const CVec* x, CVec* y) noexcept
{
    const CVec t0 = cAdd (x[0], x[2]);
    const CVec t1 = cSub (x[0], x[2]);
    const CVec t2 = cAdd (x[1], x[3]);
    const CVec t3 = cMulMinusI<inverse> (cSub (x[1], x[3]));
    y[0] = cAdd (t0, t2);
    y[2] = cSub (t0, t2);
    y[1] = cAdd (t1, t3);
    y[3] = cSub (t1, t3);
}

constexpr float kSqrtHalf = 0.70710677f;

/** 8-point DFT of x[0..7] in natural order. */
template <bool inverse>
VKL_FFT_INLINE void dft8 (const CVec* x, CVec* y) noexcept
{
    const CVec evens[4] = { x[0], x[2], x[4], x[6] };
    const CVec odds[4] = { x[1], x[3], x[5], x[7] };
    CVec e[4], o[4];
    dft4<inverse> (evens, e);
    dft4<inverse> (odds, o);

    const VecF h = vSet (kSqrtHalf);
    // o[k] times W8^k (forward) or W8^-k (inverse).
    CVec w1, w3;
    if constexpr (inverse)
    {
        w1 = { vMul (vSub (o[1].re, o[1].im), h), vMul (vAdd (o[1].re, o[1].im), h) };
        w3 = { vMul (vSub (vZero(), vAdd (o[3].re, o[3].im)), h), vMul (vSub (o[3].re, o[3].im), h) };
    }
    else
    {
        w1 = { vMul (vAdd (o[1].re, o[1].im), h), vMul (vSub (o[1].im, o[1].re), h) };
        w3 = { vMul (vSub (o[3].im, o[3].re), h), vMul (vSub (vZero(), vAdd (o[3].re, o[3].im)), h) };
    }
    const CVec w2 = cMulMinusI<inverse> (o[2]);
    y[0] = cAdd (e[0], o[0]);
    y[4] = cSub (e[0], o[0]);
    y[1] = cAdd (e[1], w1);
    y[5] = cSub (e[1], w1);
    y[2] = cAdd (e[2], w2);
    y[6] = cSub (e[2], w2);
    y[3] = cAdd (e[3], w3);
    y[7] = cSub (e[3], w3);
}

// cos and sin of 2 pi e / 16 for the exponents of the 16-point first pass.
constexpr float kCos16[10] = { 1.0f, 0.92387950f, 0.70710677f, 0.38268343f, 0.0f,
                               -0.38268343f, -0.70710677f, -0.92387950f, -1.0f, -0.92387950f };
constexpr float kSin16[10] = { 0.0f, 0.38268343f, 0.70710677f, 0.92387950f, 1.0f,
                               0.92387950f, 0.70710677f, 0.38268343f, 0.0f, -0.38268343f };

/** Leg n2 of a 16-point DFT split 4 x 4: the 4-point DFT of x (points n2, n2 + 4, ...), each output k1
    turned by W16^(n2 k1) into a[4 n2 + k1]. */
template <bool inverse>
VKL_FFT_INLINE void dft4Twiddled16 (const CVec* x, int n2, CVec* a) noexcept
{
    CVec y[4];
    dft4<inverse> (x, y);
    #pragma GCC unroll 16
    for (int k1 = 0; k1 < 4; ++k1)
    {
        const int e = n2 * k1;
        if (e == 0)
            a[4 * n2 + k1] = y[k1];
        else if (e == 4)
            a[4 * n2 + k1] = cMulMinusI<inverse> (y[k1]);
        else
            a[4 * n2 + k1] = cMulTwiddle<inverse> (y[k1], vSet (kCos16[e]), vSet (-kSin16[e]));
    }
}

/** The second 4-point pass of a 16-point DFT over the legs of dft4Twiddled16; output k in natural order. */
template <bool inverse>
VKL_FFT_INLINE void finishDft16 (const CVec* a, VecF* outRe, VecF* outIm) noexcept
{
    #pragma GCC unroll 16
    for (int k1 = 0; k1 < 4; ++k1)
    {
        const CVec x[4] = { a[k1], a[4 + k1], a[8 + k1], a[12 + k1] };
        CVec y[4];
        dft4<inverse> (x, y);
        #pragma GCC unroll 16
        for (int k2 = 0; k2 < 4; ++k2)
        {
            outRe[k1 + 4 * k2] = y[k2].re;
            outIm[k1 + 4 * k2] = y[k2].im;
        }
    }
}

// ---- Table-driven complex transform ----------------------------------------------------------------------

/** Radices of the twiddled stages after the 16-point first pass, for M = 2^m points. */
int planStages (int m, int* radices) noexcept
{
    int count = 0;
    int done = 4;
    while (done < m)
    {
        const int remaining = m - done;
        int radix = 4;
        if (remaining == 3 || (remaining > 4 && done > 2 && m <= 11) || (done == 4 && (m & 1) != 0))
            radix = 8;
        radices[count++] = radix;
        done += radix == 8 ? 3 : 2;
    }
    return count;
}

/** Floats of stage twiddles a stage of this radix and span uses. */
inline int stageTwiddleFloats (int radix, int span) noexcept { return 2 * (radix - 1) * (span / radix); }

/** First pass: for every group g, the 16-point DFT of the points src[rev(g) + t*M/16] (t = 0..15) goes to
    points 16g .. 16g+15 of the split blocks in `data`, rev being the (m-4)-bit reversal. The groups rev(g) = b0 .. b0 +
    kLanes - 1 are handled together, one per lane. */
template <bool inverse>
void firstPass (const float* src, float* data, int points, const std::int32_t* bitReversal) noexcept
{
    const int groups = points / 16;
    for (int b0 = 0; b0 < groups; b0 += kLanes)
    {
        CVec a[16];
        #pragma GCC unroll 16
        for (int n2 = 0; n2 < 4; ++n2)
        {
            CVec x[4];
            #pragma GCC unroll 16
            for (int n1 = 0; n1 < 4; ++n1)
                deinterleavePermuted (src + 2 * (b0 + (4 * n1 + n2) * groups), x[n1].re, x[n1].im);
            dft4Twiddled16<inverse> (x, n2, a);
        }

        VecF outRe[16], outIm[16];
        finishDft16<inverse> (a, outRe, outIm);

        int target[kLanes];
        #pragma GCC unroll 16
        for (int lane = 0; lane < kLanes; ++lane)
            target[lane] = 16 * (bitReversal[4 * (b0 + kPermutedLane[lane])] >> 1);

        #pragma GCC unroll 16
        for (int first = 0; first < 16; first += kLanes)
        {
            transpose (outRe + first);
            transpose (outIm + first);
            #pragma GCC unroll 16
        for (int lane = 0; lane < kLanes; ++lane)
            {
                float* block = data + 2 * (target[lane] + first);
                vStore (block, outRe[first + lane]);
                vStore (block + kLanes, outIm[first + lane]);
            }
        }
    }
}

/** First pass of the permuted transform: the input is already in bit-reversed order, so the 16 points of
    group g are the contiguous points src[16g + rev4(t)] (t = 0..15); their 16-point DFT goes to points
    16g .. 16g+15 of the split blocks in `data`, as in firstPass. */
template <bool inverse>
void firstPassPermuted (const float* src, float* data, int points) noexcept
{
    constexpr int rev4[16] = { 0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15 };
    const int groups = points / 16;
    for (int g0 = 0; g0 < groups; g0 += kLanes)
    {
        // Point p of group g0 + lane into lane `lane` of inRe[p] / inIm[p].
        VecF inRe[16], inIm[16];
        #pragma GCC unroll 16
        for (int chunk = 0; chunk < 16; chunk += kLanes)
        {
            VecF re[kLanes], im[kLanes];
            #pragma GCC unroll 16
            for (int lane = 0; lane < kLanes; ++lane)
                deinterleave (src + 2 * (16 * (g0 + lane) + chunk), re[lane], im[lane]);
            transpose (re);
            transpose (im);
            #pragma GCC unroll 16
            for (int q = 0; q < kLanes; ++q)
            {
                inRe[chunk + q] = re[q];
                inIm[chunk + q] = im[q];
            }
        }

        CVec a[16];
        #pragma GCC unroll 16
        for (int n2 = 0; n2 < 4; ++n2)
        {
            CVec x[4];
            #pragma GCC unroll 16
            for (int n1 = 0; n1 < 4; ++n1)
            {
                const int p = rev4[4 * n1 + n2];
                x[n1] = { inRe[p], inIm[p] };
            }
            dft4Twiddled16<inverse> (x, n2, a);
        }

        VecF outRe[16], outIm[16];
        finishDft16<inverse> (a, outRe, outIm);

        #pragma GCC unroll 16
        for (int first = 0; first < 16; first += kLanes)
        {
            transpose (outRe + first);
            transpose (outIm + first);
            #pragma GCC unroll 16
            for (int lane = 0; lane < kLanes; ++lane)
            {
                float* block = data + 2 * (16 * (g0 + lane) + first);
                vStore (block, outRe[first + lane]);
                vStore (block + kLanes, outIm[first + lane]);
            }
        }
    }
}

/** One twiddled decimation-in-time stage over `count` points of the split blocks, in blocks of `span`: leg q
    of a butterfly (distance span/radix) holds the sub-transform of the bit-reversed index of q. With
    `last` set the results go to `out` as interleaved pairs, times `scale` when `scaled`. */
template <bool inverse, int radix, bool last>
void twiddledStage (float* data, int count, int span, const float* twiddles, float* out, bool scaled,
                    float scale) noexcept
{
    constexpr int rev4[4] = { 0, 2, 1, 3 };
    constexpr int rev8[8] = { 0, 4, 2, 6, 1, 5, 3, 7 };
    const int legDistance = span / radix;
    const VecF scaleVector = vSet (scale);

    for (int base = 0; base < count; base += span)
    {
        const float* w = twiddles;
        for (int j = 0; j < legDistance; j += kLanes, w += 2 * (radix - 1) * kLanes)
        {
            CVec x[radix], y[radix];
            #pragma GCC unroll 16
            for (int q = 0; q < radix; ++q)
            {
                const int leg = radix == 4 ? rev4[q] : rev8[q];
                const int at = base + leg * legDistance + j;
                x[q] = { vLoad (data + 2 * at), vLoad (data + 2 * at + kLanes) };
                if (q > 0)
                    x[q] = cMulTwiddle<inverse> (x[q], vLoad (w + 2 * (q - 1) * kLanes), vLoad (w + (2 * q - 1) * kLanes));
            }
            if constexpr (radix == 4)
                dft4<inverse> (x, y);
            else
                dft8<inverse> (x, y);

            #pragma GCC unroll 16
            for (int u = 0; u < radix; ++u)
            {
                const int at = base + u * legDistance + j;
                if constexpr (last)
                {
                    if (scaled)
                        interleaveStore (out + 2 * at, vMul (y[u].re, scaleVector), vMul (y[u].im, scaleVector));
                    else
                        interleaveStore (out + 2 * at, y[u].re, y[u].im);
                }
                else
                {
                    vStore (data + 2 * at, y[u].re);
                    vStore (data + 2 * at + kLanes, y[u].im);
                }
            }
        }
    }
}

template <bool inverse, bool last>
void runStage (int radix, float* data, int count, int span, const float* twiddles, float* out,
               bool scaled, float scale) noexcept
{
    if (radix == 8)
        twiddledStage<inverse, 8, last> (data, count, span, twiddles, out, scaled, scale);
    else
        twiddledStage<inverse, 4, last> (data, count, span, twiddles, out, scaled, scale);
}

/** Complex FFT of 2^m interleaved points from src to dst (natural order out; src may equal dst) through
    split blocks in `work` (2^m complex, 32-byte aligned). The input is in natural order, or, when
    `permuted`, already in bit-reversed order. */
template <bool inverse, bool permuted = false>
void complexTransform (const float* src, float* dst, int m, const vklFFTSpec& spec, float* work, bool scaled) noexcept
{
    const int points = 1 << m;
    if constexpr (permuted)
        firstPassPermuted<inverse> (src, work, points);
    else
        firstPass<inverse> (src, work, points, spec.bitReversal);

    int radices[kMaxStages] {};
    const int stages = planStages (m, radices);
    const float* stageTwiddles[kMaxStages] {};
    int spans[kMaxStages] {};
    {
        const float* w = spec.twiddles;
        int span = 16;
        for (int s = 0; s < stages; ++s)
        {
            span *= radices[s];
            spans[s] = span;
            stageTwiddles[s] = w;
            w += stageTwiddleFloats (radices[s], span);
        }
    }

    // Stages whose blocks fit in kBlockPoints run block by block so that each block stays in the cache.
    int s = 0;
    if (points > kBlockPoints)
    {
        int early = 0;
        while (early < stages - 1 && spans[early] <= kBlockPoints)
            ++early;
        for (int block = 0; block < points; block += kBlockPoints)
            for (int t = 0; t < early; ++t)
                runStage<inverse, false> (radices[t], work + 2 * block, kBlockPoints, spans[t], stageTwiddles[t],
                                          nullptr, false, 0.0f);
        s = early;
    }
    for (; s < stages - 1; ++s)
        runStage<inverse, false> (radices[s], work, points, spans[s], stageTwiddles[s], nullptr, false, 0.0f);
    runStage<inverse, true> (radices[stages - 1], work, points, spans[stages - 1], stageTwiddles[stages - 1], dst,
                             scaled, spec.scale);
}

// ---- Blocked complex transform (orders above the table-driven ones) ------------------------------------
//
// Decimation in time over bit-reversed data: once the 2^m points are in bit-reversed order, block b of
// the n = 2^s consecutive blocks of d points holds the subsequence x[r + n*j] (r = rev_s(b)) in
// bit-reversed order, so each block is a permuted table-driven transform (or, when too large, the same
// decomposition once more). The column stage then finishes the transform across the blocks: for each
// group of columns k1, row b is multiplied by W^(r*k1) (W = e^(-2 pi i / 2^m)) and an n-point
// decimation-in-time DFT runs down the rows, whose bit-reversed order gives the result in natural
// order: X[k1 + d*k2] in row k2. Scaling happens once, in the deepest blocks.

constexpr int reverseBits (int value, int bits) noexcept
{
    int reversed = 0;
    for (int b = 0; b < bits; ++b)
        reversed |= ((value >> b) & 1) << (bits - 1 - b);
    return reversed;
}

struct Rev6Table
{
    int values[64];
};

constexpr Rev6Table makeRev6() noexcept
{
    Rev6Table table {};
    for (int i = 0; i < 64; ++i)
        table.values[i] = reverseBits (i, 6);
    return table;
}

constexpr Rev6Table kRev6 = makeRev6();

constexpr int kTilePoints = 4096;

// The bit reversal and the column stage read short runs (512 bytes and up) of many rows a power of two
// apart. The processor's prefetchers do not follow that pattern, and every run would start with a wait
// for memory; so each asks for the run of the row kRowsAhead rows on (a few rows: rows this far apart
// share cache sets, so what is fetched much earlier would be evicted before it is used).
constexpr int kRowsAhead = 4;

/** Asks for the cache lines of `floats` floats from p on. */
inline void prefetchRun (const float* p, int floats) noexcept
{
    for (int k = 0; k < floats; k += 16)
        _mm_prefetch (reinterpret_cast<const char*> (p + k), _MM_HINT_T0);
}

/** Gathers the tile of 64 rows of 64 points that starts at point `tileStart` (rows `rowStride` points
    apart) into `tile` transposed, its rows taken in bit-reversed order: tile point (x, c) is source
    point (rev6(c), x). */
inline void gatherTileTransposed (const float* src, float* tile, std::ptrdiff_t rowStride, std::ptrdiff_t tileStart) noexcept
{
    auto* out = reinterpret_cast<double*> (tile); // one double per complex point
#if VKL_LANES == 8
    for (int c = 0; c < 64; c += 4)
    {
        const double* rows[4];
        for (int q = 0; q < 4; ++q)
            rows[q] = reinterpret_cast<const double*> (src + 2 * (tileStart + kRev6.values[c + q] * rowStride));
        if (c + kRowsAhead + 3 < 64)
            for (int q = 0; q < 4; ++q)
                prefetchRun (src + 2 * (tileStart + kRev6.values[c + kRowsAhead + q] * rowStride), 128);
        for (int x = 0; x < 64; x += 4)
        {
            const __m256d a = _mm256_loadu_pd (rows[0] + x);
            const __m256d b = _mm256_loadu_pd (rows[1] + x);
            const __m256d e = _mm256_loadu_pd (rows[2] + x);
            const __m256d f = _mm256_loadu_pd (rows[3] + x);
            const __m256d t0 = _mm256_unpacklo_pd (a, b);
            const __m256d t1 = _mm256_unpackhi_pd (a, b);
            const __m256d t2 = _mm256_unpacklo_pd (e, f);
            const __m256d t3 = _mm256_unpackhi_pd (e, f);
            _mm256_store_pd (out + 64 * x + c, _mm256_permute2f128_pd (t0, t2, 0x20));
            _mm256_store_pd (out + 64 * (x + 1) + c, _mm256_permute2f128_pd (t1, t3, 0x20));
            _mm256_store_pd (out + 64 * (x + 2) + c, _mm256_permute2f128_pd (t0, t2, 0x31));
            _mm256_store_pd (out + 64 * (x + 3) + c, _mm256_permute2f128_pd (t1, t3, 0x31));
        }
    }
#else
    for (int c = 0; c < 64; c += 2)
    {
        const auto* row0 = reinterpret_cast<const double*> (src + 2 * (tileStart + kRev6.values[c] * rowStride));
        const auto* row1 = reinterpret_cast<const double*> (src + 2 * (tileStart + kRev6.values[c + 1] * rowStride));
        if (c + kRowsAhead + 1 < 64)
            for (int q = 0; q < 2; ++q)
                prefetchRun (src + 2 * (tileStart + kRev6.values[c + kRowsAhead + q] * rowStride), 128);
        for (int x = 0; x < 64; x += 2)
        {
            const __m128d a = _mm_loadu_pd (row0 + x);
            const __m128d b = _mm_loadu_pd (row1 + x);
            _mm_store_pd (out + 64 * x + c, _mm_unpacklo_pd (a, b));
            _mm_store_pd (out + 64 * (x + 1) + c, _mm_unpackhi_pd (a, b));
        }
    }
#endif
}

/** Writes the gathered tile to the tile at `tileStart`, its rows in bit-reversed order: point (R, x)
    is tile point (rev6(R), x). */
inline void scatterTileReversed (const float* tile, float* dst, std::ptrdiff_t rowStride, std::ptrdiff_t tileStart) noexcept
{
    for (int r = 0; r < 64; ++r)
        std::memcpy (dst + 2 * (tileStart + r * rowStride), tile + 128 * kRev6.values[r], 512);
}

/** Puts the 2^m points of src into bit-reversed order in dst (src may equal dst), tile by tile: index
    (r, i, c) with r the top and c the bottom six bits goes to (rev6(c), rev(i), rev6(r)), so point
    (R, C) of tile i of dst is point (rev6(C), rev6(R)) of tile rev(i) of src: a transposition with both
    indices reversed, done as a transposing gather and a scatter, each with its rows in bit-reversed
    order. `tileTable` holds 64 * rev(i). `work` holds two tiles (64 KiB). */
void bitReverseLarge (const float* src, float* dst, int m, const std::int32_t* tileTable, float* work) noexcept
{
    const std::ptrdiff_t rowStride = std::ptrdiff_t (1) << (m - 6);
    const int tiles = 1 << (m - 12);
    float* first = work;
    float* second = work + 2 * kTilePoints;

    if (src != dst)
    {
        for (int i = 0; i < tiles; ++i)
        {
            gatherTileTransposed (src, first, rowStride, tileTable[i]);
            scatterTileReversed (first, dst, rowStride, 64 * std::ptrdiff_t (i));
        }
        return;
    }

    for (int i = 0; i < tiles; ++i)
    {
        const std::ptrdiff_t own = 64 * std::ptrdiff_t (i);
        const std::ptrdiff_t partner = tileTable[i];
        if (own > partner)
            continue; // done with its partner
        gatherTileTransposed (dst, first, rowStride, own);
        if (own == partner)
        {
            scatterTileReversed (first, dst, rowStride, own);
            continue;
        }
        gatherTileTransposed (dst, second, rowStride, partner);
        scatterTileReversed (first, dst, rowStride, partner);
        scatterTileReversed (second, dst, rowStride, own);
    }
}

/** The column-stage tables of one level, inside that level's outer twiddle area:
    - group twiddles: for each column group g and row sub-sequence r, W^(r * g * columns), interleaved;
    - row twiddles: for each r, W^(r * kappa) for the columns kappa of a group, in split runs;
    - the twiddles of the n-point DFT's radix-4 stages after the first, stage by stage: for each
      butterfly index j of the stage, W_length^(q j) for q = 1, 2, 3 as a vector of cosines and a vector
      of minus sines (all lanes alike), so that the DFT loads them instead of broadcasting scalars. */
struct ColumnTables
{
    const float* groupTwiddles;
    const float* rowTwiddles;
    const float* dftTwiddles;
};

inline ColumnTables columnTables (const float* area, int m, int s, int columns) noexcept
{
    const int n = 1 << s;
    const int d = 1 << (m - s);
    ColumnTables tables;
    tables.groupTwiddles = area;
    tables.rowTwiddles = area + 2 * (d / columns) * n;
    tables.dftTwiddles = tables.rowTwiddles + 2 * n * columns;
    return tables;
}

// A gathered column group is held as strips of kLanes columns: strip t holds, row after row, the kLanes
// real parts and then the kLanes imaginary parts of columns t*kLanes ... of that row. One strip (n rows)
// is at most 16 KiB, so its whole n-point DFT runs from the L1 cache.
constexpr int kStripRowFloats = 2 * kLanes;

/** n-point decimation-in-time DFT down the n = 2^s rows of one strip (s even), rows in bit-reversed
    order in, natural order out: an untwiddled radix-4 stage, then twiddled radix-4 stages with the
    vector twiddles of ColumnTables. */
template <bool inverse>
void stripDft (float* strip, int s, const float* twiddles) noexcept
{
    const int n = 1 << s;
    for (int b = 0; b < n; b += 4)
    {
        float* p = strip + kStripRowFloats * b;
        // Natural-order legs 0..3 of the DFT are the stored rows 0, 2, 1, 3.
        const CVec x[4] = { { vLoad (p), vLoad (p + kLanes) },
                            { vLoad (p + 2 * kStripRowFloats), vLoad (p + 2 * kStripRowFloats + kLanes) },
                            { vLoad (p + kStripRowFloats), vLoad (p + kStripRowFloats + kLanes) },
                            { vLoad (p + 3 * kStripRowFloats), vLoad (p + 3 * kStripRowFloats + kLanes) } };
        CVec y[4];
        dft4<inverse> (x, y);
        #pragma GCC unroll 4
        for (int u = 0; u < 4; ++u)
        {
            vStore (p + u * kStripRowFloats, y[u].re);
            vStore (p + u * kStripRowFloats + kLanes, y[u].im);
        }
    }

    const float* w = twiddles;
    for (int span = 4; span < n; span *= 4)
    {
        const int length = 4 * span;
        const std::ptrdiff_t legFloats = std::ptrdiff_t (kStripRowFloats) * span;
        for (int j = 0; j < span; ++j, w += 6 * kLanes)
        {
            const VecF w1Re = vLoad (w), w1Im = vLoad (w + kLanes);
            const VecF w2Re = vLoad (w + 2 * kLanes), w2Im = vLoad (w + 3 * kLanes);
            const VecF w3Re = vLoad (w + 4 * kLanes), w3Im = vLoad (w + 5 * kLanes);
            for (int base = 0; base < n; base += length)
            {
                float* p = strip + kStripRowFloats * (base + j);
                // Stored leg q holds the sub-transform at bit-reversed position q of the radix-4 split.
                CVec x[4];
                x[0] = { vLoad (p), vLoad (p + kLanes) };
                x[1] = cMulTwiddle<inverse> ({ vLoad (p + 2 * legFloats), vLoad (p + 2 * legFloats + kLanes) }, w1Re, w1Im);
                x[2] = cMulTwiddle<inverse> ({ vLoad (p + legFloats), vLoad (p + legFloats + kLanes) }, w2Re, w2Im);
                x[3] = cMulTwiddle<inverse> ({ vLoad (p + 3 * legFloats), vLoad (p + 3 * legFloats + kLanes) }, w3Re, w3Im);
                CVec y[4];
                dft4<inverse> (x, y);
                #pragma GCC unroll 4
                for (int u = 0; u < 4; ++u)
                {
                    vStore (p + u * legFloats, y[u].re);
                    vStore (p + u * legFloats + kLanes, y[u].im);
                }
            }
        }
    }
}

/** Column stage of one level of 2^m points in n = 2^s rows (see above), one group of columns at a time
    gathered into `work` as strips. */
template <bool inverse>
void columnStage (float* data, int m, int s, int columns, const float* area, float* work) noexcept
{
    const int n = 1 << s;
    const std::ptrdiff_t d = std::ptrdiff_t (1) << (m - s);
    const ColumnTables tables = columnTables (area, m, s, columns);
    const int rowFloats = 2 * columns; // of the row twiddle table
    const std::ptrdiff_t stripFloats = std::ptrdiff_t (kStripRowFloats) * n;

    for (std::ptrdiff_t col0 = 0, g = 0; col0 < d; col0 += columns, ++g)
    {
        // Gather, and turn row b (sub-sequence r = rev_s(b)) by W^(r * k1).
        const float* groupTwiddles = tables.groupTwiddles + 2 * g * n;
        for (int b = 0; b < n; ++b)
        {
            const int r = reverseBits (b, s);
            const float* from = data + 2 * (b * d + col0);
            float* cell = work + kStripRowFloats * b; // strip 0, row b
            if (b + kRowsAhead < n)
                prefetchRun (from + kRowsAhead * 2 * d, 2 * columns);
            if (r == 0)
            {
                for (int k = 0; k < columns; k += kLanes, cell += stripFloats)
                {
                    VecF re, im;
                    deinterleave (from + 2 * k, re, im);
                    vStore (cell, re);
                    vStore (cell + kLanes, im);
                }
                continue;
            }
            const VecF gRe = vSet (groupTwiddles[2 * r]);
            const VecF gIm = vSet (groupTwiddles[2 * r + 1]);
            const float* rowTwiddles = tables.rowTwiddles + rowFloats * r;
            for (int k = 0; k < columns; k += kLanes, cell += stripFloats)
            {
                const VecF tRe = vLoad (rowTwiddles + 2 * k);
                const VecF tIm = vLoad (rowTwiddles + 2 * k + kLanes);
                const VecF wRe = vSub (vMul (gRe, tRe), vMul (gIm, tIm));
                const VecF wIm = vAdd (vMul (gRe, tIm), vMul (gIm, tRe));
                CVec x;
                deinterleave (from + 2 * k, x.re, x.im);
                x = cMulTwiddle<inverse> (x, wRe, wIm);
                vStore (cell, x.re);
                vStore (cell + kLanes, x.im);
            }
        }

        for (int k = 0; k < columns; k += kLanes)
            stripDft<inverse> (work + (k / kLanes) * stripFloats, s, tables.dftTwiddles);

        // Scatter: row k2 of the group holds X[col0 + kappa + d*k2].
        for (int b = 0; b < n; ++b)
        {
            const float* cell = work + kStripRowFloats * b;
            float* to = data + 2 * (b * d + col0);
            for (int k = 0; k < columns; k += kLanes, cell += stripFloats)
                interleaveStore (to + 2 * k, vLoad (cell), vLoad (cell + kLanes));
        }
    }
}

/** Steps 2 and 3 of the blocked transform on one level whose points are already bit-reversed. */
template <bool inverse>
void blockedLevel (float* data, int level, const BlockedPlan& plan, const vklFFTSpec& spec, float* work, bool scaled) noexcept
{
    const int m = plan.m[level];
    const int s = plan.s[level];
    const std::ptrdiff_t d = std::ptrdiff_t (1) << (m - s);
    for (int b = 0; b < (1 << s); ++b)
    {
        float* block = data + 2 * b * d;
        if (level + 1 < plan.levels)
            blockedLevel<inverse> (block, level + 1, plan, spec, work, scaled);
        else
            complexTransform<inverse, true> (block, block, m - s, spec, work, scaled);
    }
    columnStage<inverse> (data, m, s, plan.columns[level], spec.outerTwiddles[level], work);
}

/** Complex FFT of 2^m interleaved points (natural order in and out; src may equal dst), scaled by the
    record's scale when `scaled`. */
template <bool inverse>
void complexLarge (const float* src, float* dst, int m, const vklFFTSpec& spec, float* work, bool scaled) noexcept
{
    bitReverseLarge (src, dst, m, spec.bitReversal, work);
    blockedLevel<inverse> (dst, 0, blockedPlan (m), spec, work, scaled);
}

// ---- Split steps ---------------------------------------------------------------------------------------

/** Split coefficients of bin k (1 <= k <= N/4): forward (0.5 cos, 0.5 - 0.5 sin), inverse (cos, -sin). */
template <bool inverse>
inline void splitCoefficients (const float* table, int order, int k, float& first, float& second) noexcept
{
    if (order >= kTwoLevelSplitOrder)
    {
        const int h = (k - 1) / 1024;
        const int j = k - 1024 * h; // 1..1024
        const int fine = j - 1;
        const float* fineBlock = table + 2 * kLanes * (fine / kLanes);
        const float fRe = fineBlock[fine % kLanes];
        const float fIm = fineBlock[kLanes + fine % kLanes];
        const float* coarse = table + 2 * 1024 + 2 * h;
        const float wRe = coarse[0] * fRe - coarse[1] * fIm;
        const float wIm = coarse[0] * fIm + coarse[1] * fRe;
        if constexpr (inverse)
        {
            first = wRe;
            second = wIm;
        }
        else
        {
            first = 0.5f * wRe;
            second = 0.5f + 0.5f * wIm;
        }
        return;
    }
    const float* block = table + 2 * kLanes * ((k - 1) / kLanes);
    first = block[(k - 1) % kLanes];
    second = block[kLanes + (k - 1) % kLanes];
}

/** The coefficient vectors of bins k0 .. k0 + kLanes - 1 (k0 - 1 a multiple of kLanes). */
template <bool inverse>
inline void splitCoefficientVectors (const float* table, int order, int k0, VecF& first, VecF& second) noexcept
{
    if (order >= kTwoLevelSplitOrder)
    {
        const int h = (k0 - 1) / 1024;
        const int fine = k0 - 1 - 1024 * h;
        const float* fineBlock = table + 2 * fine;
        const VecF fRe = vLoad (fineBlock);
        const VecF fIm = vLoad (fineBlock + kLanes);
        const float* coarse = table + 2 * 1024 + 2 * h;
        const VecF cRe = vSet (coarse[0]);
        const VecF cIm = vSet (coarse[1]);
        const VecF wRe = vSub (vMul (cRe, fRe), vMul (cIm, fIm));
        const VecF wIm = vAdd (vMul (cRe, fIm), vMul (cIm, fRe));
        if constexpr (inverse)
        {
            first = wRe;
            second = wIm;
        }
        else
        {
            const VecF half = vSet (0.5f);
            first = vMul (half, wRe);
            second = vAdd (half, vMul (half, wIm));
        }
        return;
    }
    const float* block = table + 2 * (k0 - 1);
    first = vLoad (block);
    second = vLoad (block + kLanes);
}

/** Forward split of one bin pair (k, M-k) given as scalars; returns through the references. */
inline void forwardSplitPair (float a, float b, float p, float q, float c, float s, float* xk, float* xm) noexcept
{
    const float oRe = a - p;
    const float oIm = b + q;
    const float t = s * oRe + c * oIm;
    const float u = s * oIm - c * oRe;
    xk[0] = p + t;
    xk[1] = u - q;
    xm[0] = a - t;
    xm[1] = u - b;
}

/** Inverse split of one bin pair (k, M-k); (cosK, minusSinK) = e^(-2 pi i k / N). */
inline void inverseSplitPair (float a, float b, float p, float q, float cosK, float minusSinK, float* yk, float* ym) noexcept
{
    const float eRe = a + p;
    const float eIm = b - q;
    const float oRe = a - p;
    const float oIm = b + q;
    const float pp = cosK * oIm - minusSinK * oRe;
    const float qq = cosK * oRe + minusSinK * oIm;
    yk[0] = eRe - pp;
    yk[1] = eIm + qq;
    ym[0] = eRe + pp;
    ym[1] = qq - eIm;
}

/** Turns the complex transform z (M interleaved points, in place) into the packed real spectrum. */
void forwardSplit (float* z, int order, const float* table) noexcept
{
    const int half = 1 << (order - 1); // M
    const float a0 = z[0];
    const float b0 = z[1];
    z[0] = a0 + b0;
    z[1] = a0 - b0;

    int k0 = 1;
    for (; k0 + kLanes - 1 < half / 2; k0 += kLanes)
    {
        float* low = z + 2 * k0;
        float* high = z + 2 * (half - k0 - kLanes + 1);
        VecF a, b, p, q, c, s;
        deinterleave (low, a, b);
        deinterleave (high, p, q);
        p = reverseLanes (p);
        q = reverseLanes (q);
        splitCoefficientVectors<false> (table, order, k0, c, s);
        const VecF oRe = vSub (a, p);
        const VecF oIm = vAdd (b, q);
        const VecF t = vAdd (vMul (s, oRe), vMul (c, oIm));
        const VecF u = vSub (vMul (s, oIm), vMul (c, oRe));
        interleaveStore (low, vAdd (p, t), vSub (u, q));
        interleaveStore (high, reverseLanes (vSub (a, t)), reverseLanes (vSub (u, b)));
    }
    for (int k = k0; k <= half / 2; ++k)
    {
        float c, s;
        splitCoefficients<false> (table, order, k, c, s);
        float xk[2], xm[2];
        forwardSplitPair (z[2 * k], z[2 * k + 1], z[2 * (half - k)], z[2 * (half - k) + 1], c, s, xk, xm);
        z[2 * (half - k)] = xm[0];
        z[2 * (half - k) + 1] = xm[1];
        z[2 * k] = xk[0];
        z[2 * k + 1] = xk[1];
    }
}

/** Turns the packed spectrum src into the M interleaved points of the inverse complex transform in dst
    (src may equal dst); the result is twice the half-length spectrum. */
void inverseSplit (const float* src, float* dst, int order, const float* table) noexcept
{
    const int half = 1 << (order - 1);
    const float x0 = src[0];
    const float xHalf = src[1];
    dst[0] = x0 + xHalf;
    dst[1] = x0 - xHalf;

    int k0 = 1;
    for (; k0 + kLanes - 1 < half / 2; k0 += kLanes)
    {
        const int highAt = 2 * (half - k0 - kLanes + 1);
        VecF a, b, p, q, cosK, minusSinK;
        deinterleave (src + 2 * k0, a, b);
        deinterleave (src + highAt, p, q);
        p = reverseLanes (p);
        q = reverseLanes (q);
        splitCoefficientVectors<true> (table, order, k0, cosK, minusSinK);
        const VecF eRe = vAdd (a, p);
        const VecF eIm = vSub (b, q);
        const VecF oRe = vSub (a, p);
        const VecF oIm = vAdd (b, q);
        const VecF pp = vSub (vMul (cosK, oIm), vMul (minusSinK, oRe));
        const VecF qq = vAdd (vMul (cosK, oRe), vMul (minusSinK, oIm));
        interleaveStore (dst + 2 * k0, vSub (eRe, pp), vAdd (eIm, qq));
        interleaveStore (dst + highAt, reverseLanes (vAdd (eRe, pp)), reverseLanes (vSub (qq, eIm)));
    }
    for (int k = k0; k <= half / 2; ++k)
    {
        float c, s;
        splitCoefficients<true> (table, order, k, c, s);
        float yk[2], ym[2];
        inverseSplitPair (src[2 * k], src[2 * k + 1], src[2 * (half - k)], src[2 * (half - k) + 1], c, s, yk, ym);
        dst[2 * (half - k)] = ym[0];
        dst[2 * (half - k) + 1] = ym[1];
        dst[2 * k] = yk[0];
        dst[2 * k + 1] = yk[1];
    }
}

// ---- Orders below the table-driven ones ------------------------------------------------------------------

constexpr int kMaxSmallFloats = 1 << (kFirstTableOrder - 1);

/** In-place radix-2 complex FFT of `points` interleaved points (a power of two up to 1024), twiddles from
    the constant sine table. */
template <bool inverse>
void smallComplexTransform (float* z, int points) noexcept
{
    for (int i = 1, j = 0; i < points; ++i)
    {
        int bit = points >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
        {
            const float r = z[2 * i];
            const float s = z[2 * i + 1];
            z[2 * i] = z[2 * j];
            z[2 * i + 1] = z[2 * j + 1];
            z[2 * j] = r;
            z[2 * j + 1] = s;
        }
    }
    const SineTable table = constantSineTable();
    for (int span = 2; span <= points; span *= 2)
    {
        const int halfSpan = span / 2;
        for (int j = 0; j < halfSpan; ++j)
        {
            float c, s;
            cosSinOf (table, j, span, c, s);
            const float wIm = inverse ? s : -s;
            for (int base = 0; base < points; base += span)
            {
                float* a = z + 2 * (base + j);
                float* b = a + 2 * halfSpan;
                const float tRe = b[0] * c - b[1] * wIm;
                const float tIm = b[0] * wIm + b[1] * c;
                b[0] = a[0] - tRe;
                b[1] = a[1] - tIm;
                a[0] += tRe;
                a[1] += tIm;
            }
        }
    }
}

void smallForward (const float* src, float* dst, const vklFFTSpec& spec) noexcept
{
    const int order = spec.order;
    const int n = 1 << order;
    const int half = n / 2;
    const float scale = spec.scaleForward != 0 ? spec.scale : 1.0f;
    float z[kMaxSmallFloats] {};
    for (int i = 0; i < n; ++i)
        z[i] = src[i];
    smallComplexTransform<false> (z, half);
    if (spec.scaleForward != 0)
        for (int i = 0; i < n; ++i)
            z[i] *= scale;

    const SineTable table = constantSineTable();
    dst[0] = z[0] + z[1];
    dst[1] = z[0] - z[1];
    for (int k = 1; k <= half / 2; ++k)
    {
        float cosK, sinK;
        cosSinOf (table, k, n, cosK, sinK);
        float xk[2], xm[2];
        forwardSplitPair (z[2 * k], z[2 * k + 1], z[2 * (half - k)], z[2 * (half - k) + 1], 0.5f * cosK,
                          0.5f - 0.5f * sinK, xk, xm);
        dst[2 * (half - k)] = xm[0];
        dst[2 * (half - k) + 1] = xm[1];
        dst[2 * k] = xk[0];
        dst[2 * k + 1] = xk[1];
    }
}

void smallInverse (const float* src, float* dst, const vklFFTSpec& spec) noexcept
{
    const int order = spec.order;
    const int n = 1 << order;
    const int half = n / 2;
    float z[kMaxSmallFloats] {};
    z[0] = src[0] + src[1];
    z[1] = src[0] - src[1];
    const SineTable table = constantSineTable();
    for (int k = 1; k <= half / 2; ++k)
    {
        float cosK, sinK;
        cosSinOf (table, k, n, cosK, sinK);
        float yk[2], ym[2];
        inverseSplitPair (src[2 * k], src[2 * k + 1], src[2 * (half - k)], src[2 * (half - k) + 1], cosK, -sinK, yk, ym);
        z[2 * (half - k)] = ym[0];
        z[2 * (half - k) + 1] = ym[1];
        z[2 * k] = yk[0];
        z[2 * k + 1] = yk[1];
    }
    smallComplexTransform<true> (z, half);
    const float scale = spec.scaleInverse != 0 ? spec.scale : 1.0f;
    for (int i = 0; i < n; ++i)
        dst[i] = spec.scaleInverse != 0 ? z[i] * scale : z[i];
}

// ---- Table construction ----------------------------------------------------------------------------------

void buildBitReversal (std::int32_t* table, int m) noexcept
{
    const int bits = m - 2;
    const int count = 1 << bits;
    for (int i = 0; i < count; ++i)
    {
        int reversed = 0;
        for (int b = 0; b < bits; ++b)
            reversed |= ((i >> b) & 1) << (bits - 1 - b);
        table[i] = 2 * reversed;
    }
    table[count] = 0;
}

void buildStageTwiddles (float* table, int m, const SineTable& sines) noexcept
{
    int radices[kMaxStages] {};
    const int stages = planStages (m, radices);
    int span = 16;
    float* w = table;
    for (int s = 0; s < stages; ++s)
    {
        const int radix = radices[s];
        span *= radix;
        const int legDistance = span / radix;
        for (int j0 = 0; j0 < legDistance; j0 += kLanes)
            for (int q = 1; q < radix; ++q, w += 2 * kLanes)
                #pragma GCC unroll 16
        for (int lane = 0; lane < kLanes; ++lane)
                {
                    float c, sn;
                    cosSinOf (sines, q * (j0 + lane), span, c, sn);
                    w[lane] = c;
                    w[kLanes + lane] = -sn;
                }
    }
}

void buildSplitTables (float* forward, float* inverse, int order, const SineTable& sines) noexcept
{
    const int n = 1 << order;
    if (order >= kTwoLevelSplitOrder)
    {
        for (int j = 1; j <= 1024; ++j)
        {
            float c, s;
            cosSinOf (sines, j, n, c, s);
            float* block = forward + 2 * kLanes * ((j - 1) / kLanes);
            block[(j - 1) % kLanes] = c;
            block[kLanes + (j - 1) % kLanes] = -s;
        }
        for (int h = 0; h < n / 4096; ++h)
        {
            float c, s;
            cosSinOf (sines, 1024 * h, n, c, s);
            forward[2 * 1024 + 2 * h] = c;
            forward[2 * 1024 + 2 * h + 1] = -s;
        }
        std::memcpy (inverse, forward, static_cast<std::size_t> (splitTableBytes (order)));
        return;
    }
    for (int k = 1; k <= n / 4; ++k)
    {
        float c, s;
        cosSinOf (sines, k, n, c, s);
        const int at = 2 * kLanes * ((k - 1) / kLanes) + (k - 1) % kLanes;
        forward[at] = 0.5f * c;
        forward[at + kLanes] = static_cast<float> (0.5 - 0.5 * static_cast<double> (s));
        inverse[at] = c;
        inverse[at + kLanes] = -s;
    }
}

/** The tile table of the blocked bit reversal: entry i is the first point of tile rev(i), 64 * rev(i). */
void buildTileTable (std::int32_t* table, int m) noexcept
{
    const int bits = m - 12;
    for (int i = 0; i < (1 << bits); ++i)
        table[i] = 64 * reverseBits (i, bits);
}

/** The column-stage tables of one level (layout at ColumnTables), forward twiddles (cos, -sin). */
void buildColumnTables (float* area, int m, int s, int columns, const SineTable& sines) noexcept
{
    const int n = 1 << s;
    const int d = 1 << (m - s);
    const int points = 1 << m;
    float* group = area;
    for (int g = 0; g < d / columns; ++g)
        for (int r = 0; r < n; ++r, group += 2)
        {
            float c, sn;
            cosSinOf (sines, r * g * columns, points, c, sn);
            group[0] = c;
            group[1] = -sn;
        }
    float* rows = group;
    for (int r = 0; r < n; ++r)
        for (int kappa = 0; kappa < columns; ++kappa)
        {
            float c, sn;
            cosSinOf (sines, r * kappa, points, c, sn);
            float* at = rows + 2 * columns * r + 2 * kLanes * (kappa / kLanes) + kappa % kLanes;
            at[0] = c;
            at[kLanes] = -sn;
        }
    float* w = rows + 2 * n * columns;
    for (int span = 4; span < n; span *= 4)
        for (int j = 0; j < span; ++j)
            for (int q = 1; q < 4; ++q, w += 2 * kLanes)
            {
                float c, sn;
                cosSinOf (sines, q * j, 4 * span, c, sn);
                for (int lane = 0; lane < kLanes; ++lane)
                {
                    w[lane] = c;
                    w[kLanes + lane] = -sn;
                }
            }
}

/** sin(2 pi k / n) for k = 0 .. n/4, in double precision and rounded (cosine form past n/8). */
void buildSineTable (float* values, int n) noexcept
{
    const double step = 6.283185307179586476925286766559 / static_cast<double> (n);
    for (int k = 0; k <= n / 4; ++k)
    {
        const double value = k <= n / 8 ? std::sin (step * k) : std::cos (step * (n / 4 - k));
        values[k] = static_cast<float> (value);
    }
}

/** 1/sqrt(n) from the processor's reciprocal-square-root estimate refined by one Newton step. */
float reciprocalSqrt (float n) noexcept
{
    const float y = _mm_cvtss_f32 (_mm_rsqrt_ss (_mm_set_ss (n)));
    return -0.5f * (y * ((n * y) * y - 3.0f));
}

bool orderBuilt (int order) noexcept { return order >= 0 && order <= kLastOrder; }

/** Runs a transform that may need a work buffer; allocates one for the call when the caller gave none. */
template <typename Transform>
vklStatus withWorkBuffer (const vklFFTSpec& spec, void* workBuffer, Transform transform) noexcept
{
    if (spec.workSize <= 0)
    {
        transform (nullptr);
        return vklStsOk;
    }
    if (workBuffer != nullptr)
    {
        transform (reinterpret_cast<float*> (alignUp32 (workBuffer)));
        return vklStsOk;
    }
    void* block = vklMalloc (spec.workSize);
    if (block == nullptr)
        return vklStsNoMemory;
    transform (static_cast<float*> (block));
    vklFree (block);
    return vklStsOk;
}
} // namespace

int vklFFTLastOrder() noexcept { return kLastOrder; }

vklStatus vklFFTGetSize (int order, int flag, int, int* specSize, int* initBufferSize, int* workBufferSize) noexcept
{
    if (order < 0 || order > 30)
        return vklStsBadFFTOrder;
    if (specSize == nullptr || initBufferSize == nullptr || workBufferSize == nullptr)
        return vklStsNullPtr;
    if (flag != vklFFTScaleForward && flag != vklFFTScaleInverse && flag != vklFFTScaleSqrt && flag != vklFFTScaleNone)
        return vklStsBadFFTFlag;
    if (! orderBuilt (order))
        return vklStsBadFFTOrder;
    const Sizes sizes = sizesOf (order);
    *specSize = sizes.spec;
    *initBufferSize = sizes.init;
    *workBufferSize = sizes.work;
    return vklStsOk;
}

vklStatus vklFFTInit (vklFFTSpec** out, int order, int flag, int hint, void* specMemory, void* initBuffer) noexcept
{
    if (out == nullptr)
        return vklStsNullPtr;
    if (! orderBuilt (order))
        return vklStsBadFFTOrder;
    if (specMemory == nullptr)
        return vklStsNullPtr;

    unsigned char* base = alignUp32 (specMemory);
    std::memset (base, 0, sizeof (vklFFTSpec));
    auto* spec = reinterpret_cast<vklFFTSpec*> (base);
    spec->order = order;
    spec->hint = hint;

    const int n = 1 << order;
    switch (flag)
    {
        case vklFFTScaleNone:
            break;
        case vklFFTScaleSqrt:
            spec->scaleForward = 1;
            spec->scaleInverse = 1;
            spec->scale = reciprocalSqrt (static_cast<float> (n));
            break;
        case vklFFTScaleForward:
            spec->scaleForward = 1;
            spec->scale = 1.0f / static_cast<float> (n);
            break;
        case vklFFTScaleInverse:
            spec->scaleInverse = 1;
            spec->scale = 1.0f / static_cast<float> (n);
            break;
        default:
            return vklStsBadFFTFlag;
    }
    spec->identifier = vklFFTSpecIdentifier;

    if (order <= 4)
    {
        *out = spec;
        return vklStsOk;
    }

    SineTable sines = constantSineTable();
    if (order >= 11)
    {
        if (initBuffer == nullptr)
            return vklStsNullPtr;
        auto* values = reinterpret_cast<float*> (alignUp32 (initBuffer));
        buildSineTable (values, n);
        sines = { values, n };
    }

    unsigned char* next = base + kHeaderBytes;
    if (order >= kFirstBlockedOrder)
    {
        const int m = order - 1;
        const BlockedPlan plan = blockedPlan (m);
        auto* tileTable = reinterpret_cast<std::int32_t*> (next);
        buildTileTable (tileTable, m);
        std::memset (tileTable + (1 << (m - 12)), 0, 4128);
        next += tileTableBytes (m);
        auto* twiddles = reinterpret_cast<float*> (next);
        buildStageTwiddles (twiddles, plan.innerM, sines);
        next += (8 << plan.innerM) + 32;
        for (int level = plan.levels - 1; level >= 0; --level)
        {
            auto* area = reinterpret_cast<float*> (next);
            buildColumnTables (area, plan.m[level], plan.s[level], plan.columns[level], sines);
            spec->outerTwiddles[level] = area;
            next += 4 << plan.m[level];
        }
        spec->bitReversal = tileTable;
        spec->twiddles = twiddles;
        spec->workSize = blockedWorkBytes (plan);
    }
    else if (order >= kFirstTableOrder)
    {
        const int m = order - 1;
        auto* bitReversal = reinterpret_cast<std::int32_t*> (next);
        buildBitReversal (bitReversal, m);
        next += roundUp32 (n / 2 + 4);
        auto* twiddles = reinterpret_cast<float*> (next);
        buildStageTwiddles (twiddles, m, sines);
        next += 4 * n + 32;
        spec->bitReversal = bitReversal;
        spec->twiddles = twiddles;
        spec->workSize = 4 * n;
    }
    auto* forwardSplitTable = reinterpret_cast<float*> (next);
    next += splitTableBytes (order);
    auto* inverseSplitTable = reinterpret_cast<float*> (next);
    buildSplitTables (forwardSplitTable, inverseSplitTable, order, sines);
    spec->forwardSplit = forwardSplitTable;
    spec->inverseSplit = inverseSplitTable;
    *out = spec;
    return vklStsOk;
}

vklStatus vklFFTForward (const float* src, float* dst, const vklFFTSpec* spec, void* workBuffer) noexcept
{
    if (spec == nullptr)
        return vklStsNullPtr;
    // An order outside 0..29 is a damaged or foreign record.
    if (spec->identifier != vklFFTSpecIdentifier || ! orderBuilt (spec->order))
        return vklStsSpecMismatch;
    if (src == nullptr || dst == nullptr)
        return vklStsNullPtr;

    const int order = spec->order;
    if (order == 0)
    {
        dst[0] = spec->scaleForward != 0 ? src[0] * spec->scale : src[0];
        return vklStsOk;
    }
    if (order < kFirstTableOrder)
    {
        smallForward (src, dst, *spec);
        return vklStsOk;
    }
    return withWorkBuffer (*spec, workBuffer, [&] (float* work) {
        if (order >= kFirstBlockedOrder)
            complexLarge<false> (src, dst, order - 1, *spec, work, spec->scaleForward != 0);
        else
            complexTransform<false> (src, dst, order - 1, *spec, work, spec->scaleForward != 0);
        forwardSplit (dst, order, spec->forwardSplit);
    });
}

vklStatus vklFFTInverse (const float* src, float* dst, const vklFFTSpec* spec, void* workBuffer) noexcept
{
    if (spec == nullptr)
        return vklStsNullPtr;
    // An order outside 0..29 is a damaged or foreign record.
    if (spec->identifier != vklFFTSpecIdentifier || ! orderBuilt (spec->order))
        return vklStsSpecMismatch;
    if (src == nullptr || dst == nullptr)
        return vklStsNullPtr;

    const int order = spec->order;
    if (order == 0)
    {
        dst[0] = spec->scaleInverse != 0 ? src[0] * spec->scale : src[0];
        return vklStsOk;
    }
    if (order < kFirstTableOrder)
    {
        smallInverse (src, dst, *spec);
        return vklStsOk;
    }
    return withWorkBuffer (*spec, workBuffer, [&] (float* work) {
        inverseSplit (src, dst, order, spec->inverseSplit);
        if (order >= kFirstBlockedOrder)
            complexLarge<true> (dst, dst, order - 1, *spec, work, spec->scaleInverse != 0);
        else
            complexTransform<true> (dst, dst, order - 1, *spec, work, spec->scaleInverse != 0);
    });
}
} // namespace vkl::VKL_BUILD_NAMESPACE
