// Second-level kernels (multiply-add, division, square root, sums, maximum and minimum, byte copy) and
// the entries that wrap them. Compiled once per instruction-set build; see VklSimd.h.

#include "dsp/vector/kernels/VklKernels.h"
#include "dsp/vector/kernels/VklSimd.h"

namespace vkl::VKL_BUILD_NAMESPACE
{
namespace
{
// ---- Multiply-add ------------------------------------------------------------------------------------

#if VKL_LANES == 8
/** Lane masks for masked partial vectors: the 8 words starting at kLaneMask + 8 - k enable k lanes. */
alignas (32) constexpr std::int32_t kLaneMask[16] = { -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0 };

// Valid for k from 0 to 8. With k = 3 the load starts at word 5 and reads three -1 words, then
// five zeros, so lanes 0 to 2 are enabled.
inline __m256i firstLanesMask (int k) noexcept
{
    return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (kLaneMask + 8 - k));
}

inline void mulAdd8 (const float* a, const float* b, float* acc) noexcept
{
    vStoreU (acc, vAdd (vLoadU (acc), vMul (vLoadU (a), vLoadU (b))));
}

// Disabled lanes load as zero and are not written back, and a masked-off lane cannot fault, so
// this works right up to the end of an array.
inline void mulAddMasked (const float* a, const float* b, float* acc, int k) noexcept
{
    const auto mask = firstLanesMask (k);
    const auto product = _mm256_mul_ps (_mm256_maskload_ps (a, mask), _mm256_maskload_ps (b, mask));
    _mm256_maskstore_ps (acc, mask, _mm256_add_ps (_mm256_maskload_ps (acc, mask), product));
}

inline void prefetchLine (const float* p, int distanceInBytes) noexcept
{
    _mm_prefetch (reinterpret_cast<const char*> (p) + distanceInBytes, _MM_HINT_T0);
}
#endif
} // namespace

// Adds a[i] * b[i] into acc[i]. The prefetch distances are in bytes; if one is non-zero, all three
// streams are prefetched, and a stream whose distance is 0 just touches its current line. The
// four-lane build ignores the distances.
void vklMulAddKernel (const float* a, const float* b, float* acc, int n, int prefetchA, int prefetchB,
                      int prefetchAcc) noexcept
{
#if VKL_LANES == 8
    int i = 0;

    // Head: up to the accumulator's 64-byte boundary, masked so nothing outside the arrays is touched.
    if ((addressOf (acc) & 63u) != 0)
    {
        // Elements left in acc's 64-byte line, capped by n. An acc 8 bytes past a boundary gives
        // 16 - 2 = 14, done as one full vector and 6 masked lanes. If acc is not a multiple of 4
        // bytes the boundary is missed, which the alignment test below detects.
        int k = minInt (n, 16 - static_cast<int> ((addressOf (acc) / 4) % 16));
        if (k >= 8)
        {
            mulAdd8 (a, b, acc);
            i = 8;
            k -= 8;
        }
        if (k > 0)
        {
            mulAddMasked (a + i, b + i, acc + i, k);
            i += k;
        }
    }

    const bool prefetching = prefetchA != 0 || prefetchB != 0 || prefetchAcc != 0;
    // Or-ing the addresses leaves the low five bits clear only when all three pointers are 32-byte
    // aligned, as the aligned loads and stores in the first loop need.
    const bool streamsAligned = ((addressOf (a + i) | addressOf (b + i) | addressOf (acc + i)) & 31u) == 0;

    if (prefetching && streamsAligned)
    {
        // Sixteen floats are one 64-byte line, so one prefetch per stream covers each pass.
        for (; n - i >= 16; i += 16)
        {
            prefetchLine (a + i, prefetchA);
            prefetchLine (b + i, prefetchB);
            prefetchLine (acc + i, prefetchAcc);
            vStore (acc + i, vAdd (vLoad (acc + i), vMul (vLoad (a + i), vLoad (b + i))));
            vStore (acc + i + 8, vAdd (vLoad (acc + i + 8), vMul (vLoad (a + i + 8), vLoad (b + i + 8))));
        }
    }
    else
    {
        // A pass covers 128 bytes, hence two prefetches per stream, 16 floats apart. This loop
        // uses unaligned access and takes every call without prefetching as well as those with
        // mixed alignment.
        for (; n - i >= 32; i += 32)
        {
            if (prefetching)
            {
                prefetchLine (a + i, prefetchA);
                prefetchLine (a + i + 16, prefetchA);
                prefetchLine (b + i, prefetchB);
                prefetchLine (b + i + 16, prefetchB);
                prefetchLine (acc + i, prefetchAcc);
                prefetchLine (acc + i + 16, prefetchAcc);
            }
            for (int step = 0; step < 32; step += 8)
                mulAdd8 (a + i + step, b + i + step, acc + i + step);
        }
    }

    // Fewer than 32 elements remain here, and each step halves what can be left: 29 become 16,
    // then 8, then 5 masked lanes.
    if (n - i >= 16)
    {
        mulAdd8 (a + i, b + i, acc + i);
        mulAdd8 (a + i + 8, b + i + 8, acc + i + 8);
        i += 16;
    }
    if (n - i >= 8)
    {
        mulAdd8 (a + i, b + i, acc + i);
        i += 8;
    }
    if (n - i > 0)
        mulAddMasked (a + i, b + i, acc + i, n - i);
#else
    (void) prefetchA;
    (void) prefetchB;
    (void) prefetchAcc;

    int i = 0;
    for (; n - i >= 4; i += 4)
        vStoreU (acc + i, vAdd (vLoadU (acc + i), vMul (vLoadU (a + i), vLoadU (b + i))));
    for (; i < n; ++i)
    {
        const float product = a[i] * b[i];
        acc[i] = acc[i] + product;
    }
#endif
}

// ---- Division ----------------------------------------------------------------------------------------

namespace
{
/** Quotients of one group of lanes; sets *sawZero when a divisor lane is +-0. */
inline VecF divideGroup (VecF divisor, VecF dividend, bool& sawZero) noexcept
{
    // Works in three stages: a fast estimate for all lanes, an exact division blended in where the
    // estimate cannot be relied on, and fixed results for zero divisors.
    const auto one = vSet (1.0f);
    const auto absMask = vSetBits (~kSignBit);
    const auto smallestNormal = vSet (kSmallestNormal);
    const auto infinity = vSetBits (kInfinityBits);

    // The comparison also matches -0. Those lanes divide by 1 instead, so neither the reciprocal
    // nor the exact division meets a zero; their quotients are replaced at the end.
    const auto zeroLanes = vEq (divisor, vZero());
    const auto d = vBlend (divisor, one, zeroLanes);

    // t * (1 + e + e^2), each operation rounded in this order.
    const auto r = vRcp (d);
    // e is the relative error left in r, and the series cancels it up to about e cubed. For 8 / 4
    // with r = 0.2499: e = 0.0004, t = 1.9992, u = 1.99999968 and q = 1.999999999872.
    const auto e = vSub (one, vMul (d, r));
    const auto t = vMul (dividend, r);
    const auto u = vAdd (t, vMul (t, e));
    auto q = vAdd (t, vMul (e, u));

    // The approximate reciprocal is only good for normal divisors below 2^126, and the refinement only
    // for finite normal operands and quotients; such lanes are divided exactly instead.
    const auto absD = vAnd (d, absMask);
    const auto absX = vAnd (dividend, absMask);
    const auto absQ = vAnd (q, absMask);
    const auto nonZeroX = vGt (absX, vZero());
    // The negated comparisons are also true for NaN, so NaN operands land in the exact lanes
    // without a test of their own.
    auto exactLanes = vOr (vNotGe (absD, smallestNormal), vNotLt (absD, vSet (kTwoTo126)));
    exactLanes = vOr (exactLanes, vNotLt (absX, infinity));
    // A zero dividend is left out here and in the quotient test below: its estimate is already
    // zero, and it would otherwise force the slow division for the whole group.
    exactLanes = vOr (exactLanes, vAnd (vLt (absX, smallestNormal), nonZeroX));
    exactLanes = vOr (exactLanes, vNotLt (absQ, infinity));
    exactLanes = vOr (exactLanes, vAnd (vLt (absQ, smallestNormal), nonZeroX));
    // Zero-divisor lanes are dropped from the mask, so they alone never trigger the division.
    exactLanes = vAndNot (zeroLanes, exactLanes);
    if (vMoveMask (exactLanes) != 0)
        q = vBlend (q, vDiv (dividend, d), exactLanes);

    if (vMoveMask (zeroLanes) != 0)
    {
        // The flag is only ever set here, never cleared, so one variable can collect the outcome
        // of many groups. 0 / 0 and NaN / 0 set it too.
        sawZero = true;
        // Only the dividend's sign is used; the sign of the zero divisor is ignored. So 3 / -0
        // gives +infinity and -3 / -0 gives -infinity, while a zero or NaN dividend gives the
        // quiet NaN.
        const auto signedInfinity = vOr (infinity, vAndNot (absMask, dividend));
        const auto zeroOrNaN = vOr (vEq (dividend, vZero()), vUnordered (dividend, dividend));
        const auto zeroDivisorResult = vBlend (signedInfinity, vSetBits (kQuietNaNBits), zeroOrNaN);
        q = vBlend (q, zeroDivisorResult, zeroLanes);
    }
    return q;
}

/** The head and the last elements go through a padded group so they get the same lane arithmetic. */
inline void dividePartial (const float* divisor, const float* dividend, float* dst, int count, bool& sawZero) noexcept
{
    // Unused lanes hold 1 / 1, which can neither report a zero divisor nor force the exact path.
    // Working on local copies keeps reads and writes within count elements, which must not exceed
    // kLanes.
    alignas (32) float divisors[kLanes];
    alignas (32) float dividends[kLanes];
    for (int lane = 0; lane < kLanes; ++lane)
    {
        divisors[lane] = lane < count ? divisor[lane] : 1.0f;
        dividends[lane] = lane < count ? dividend[lane] : 1.0f;
    }
    alignas (32) float quotients[kLanes];
    vStore (quotients, divideGroup (vLoad (divisors), vLoad (dividends), sawZero));
    for (int lane = 0; lane < count; ++lane)
        dst[lane] = quotients[lane];
}
} // namespace

// Returns 1 if any divisor was zero, after all n quotients have been written. dst may be the same
// array as dividend, as vklDiv uses it, because each group is loaded before its results are
// stored.
int vklDivKernel (const float* divisor, const float* dividend, float* dst, int n) noexcept
{
    bool sawZero = false;
    // The head is at most one group: up to the destination's vector-size boundary.
    int i = elementsToBoundary (dst, kVectorBytes, n);
    if (i > 0)
        dividePartial (divisor, dividend, dst, i, sawZero);

    // The aligned stores are valid only if the head really reached the boundary. A dst that is not
    // a multiple of 4 bytes can never reach it, and then the unaligned loop below does all whole
    // groups.
    if ((addressOf (dst + i) & (kVectorBytes - 1)) == 0)
    {
        for (; n - i >= 2 * kLanes; i += 2 * kLanes)
        {
            // Both quotients are computed before either is stored, so storing the first cannot
            // disturb the second group's inputs.
            const auto q0 = divideGroup (vLoadU (divisor + i), vLoadU (dividend + i), sawZero);
            const auto q1 = divideGroup (vLoadU (divisor + i + kLanes), vLoadU (dividend + i + kLanes), sawZero);
            vStore (dst + i, q0);
            vStore (dst + i + kLanes, q1);
        }
    }
    for (; n - i >= kLanes; i += kLanes)
        vStoreU (dst + i, divideGroup (vLoadU (divisor + i), vLoadU (dividend + i), sawZero));
    if (n - i > 0)
        dividePartial (divisor + i, dividend + i, dst + i, n - i, sawZero);

    return sawZero ? 1 : 0;
}

// ---- Square root -------------------------------------------------------------------------------------

namespace
{
/** Roots of one group of lanes; returns the movemask of lanes below zero. */
inline int sqrtGroup (VecF x, float* dst, bool alignedStore) noexcept
{
    // One Newton step from the approximate reciprocal square root: 0.5 * v * (3 - v * y) with v = x * y,
    // as (y * v - 3) * (-0.5 * v).
    const auto y = vRsqrt (x);
    // v is already close to the root, and the step squares its relative error. For x = 4 with y =
    // 0.4999: v = 1.9996, y * v = 0.99960004, and -2.00039996 * -0.9998 gives about 1.99999988.
    const auto v = vMul (x, y);
    auto root = vMul (vSub (vMul (y, v), vSet (3.0f)), vMul (vSet (-0.5f), v));

    // Zero, negative, subnormal (flushed by the estimate), infinite and NaN inputs take exact roots.
    const auto exactLanes = vOr (vNotGe (x, vSet (kSmallestNormal)), vNotLt (x, vSetBits (kInfinityBits)));
    int negatives = 0;
    if (vMoveMask (exactLanes) != 0)
    {
        // Without this blend a zero input would yield 0 * infinity, which is NaN, instead of 0.
        root = vBlend (root, vSqrt (x), exactLanes);
        // Testing inside this branch is enough, since a lane below zero is also below the smallest
        // normal. -0 and NaN compare false and are not counted as negative.
        negatives = vMoveMask (vLt (x, vZero()));
    }

    if (alignedStore)
        vStore (dst, root);
    else
        vStoreU (dst, root);
    return negatives;
}

// The input is copied first because dst may be src; the sign test must see the old value, not the
// root just written.
inline bool exactRoot (const float* src, float* dst) noexcept
{
    const float x = *src;
    *dst = __builtin_sqrtf (x);
    return x < 0.0f;
}
} // namespace

// Returns 1 if any input was below zero. Head and tail elements take the exact scalar root and
// whole groups the refined estimate, so the last bits of a root can depend on where the element
// lies relative to dst's 32-byte boundary.
int vklSqrtKernel (const float* src, float* dst, int n) noexcept
{
    // No trap may fire inside (negative and special inputs raise invalid), so all exceptions are masked
    // for the call; the caller's own flags are given back at the end.
    const unsigned int callerMxcsr = readMxcsr();
    // MXCSR is written only when some exception is unmasked. That write also clears the sticky
    // flags except precision; if all exceptions were already masked, earlier flags simply stay
    // set.
    if ((callerMxcsr & kMxcsrExceptionMasks) != kMxcsrExceptionMasks)
        writeMxcsr ((callerMxcsr | kMxcsrExceptionMasks) & ~(kMxcsrFlags & ~kMxcsrPrecisionFlag));

    bool negative = false;
    int i = elementsToBoundary (dst, 32, n);
    for (int k = 0; k < i; ++k)
        negative |= exactRoot (src + k, dst + k);

    // Collects the movemasks of all groups with or, so only zero or non-zero has meaning; the bits
    // no longer tell which element was negative.
    int negativeLanes = 0;
    const bool alignedStores = (addressOf (dst + i) & 31u) == 0;
    for (; n - i >= 32; i += 32)
        for (int step = 0; step < 32; step += kLanes)
            negativeLanes |= sqrtGroup (vLoadU (src + i + step), dst + i + step, alignedStores);

    for (; n - i >= kLanes; i += kLanes)
        negativeLanes |= sqrtGroup (vLoadU (src + i), dst + i, false);
    for (; i < n; ++i)
        negative |= exactRoot (src + i, dst + i);

    // Denormal, overflow, underflow and precision flags stay as the call left them; everything else,
    // including the invalid and divide-by-zero flags, is the caller's again.
    const unsigned int endMxcsr = readMxcsr();
    constexpr unsigned int keptFlags = 0x3Au; // DE, OE, UE, PE
    // A difference in the precision flag alone is ignored because the merged value would equal the
    // current register, so the write is skipped. Any other difference, the changed masks included,
    // brings the caller's state back.
    if (((endMxcsr ^ callerMxcsr) & ~kMxcsrPrecisionFlag) != 0)
        writeMxcsr ((callerMxcsr & ~keptFlags) | (endMxcsr & keptFlags));

    return (negative || negativeLanes != 0) ? 1 : 0;
}

// ---- Sums --------------------------------------------------------------------------------------------

namespace
{
#if VKL_LANES == 8
// Elements added in single precision before the partial sums move to double. Four accumulators of
// eight lanes take 32 elements per step, so each lane gets 256 additions per block.
constexpr int kSumBlock = 8192;

// Both halves go into the same four doubles: lanes 0 and 4 share the first total, lanes 1 and 5
// the second, and so on.
inline __m256d widenAdd (__m256d total, VecF lanes) noexcept
{
    total = _mm256_add_pd (total, _mm256_cvtps_pd (vLow (lanes)));
    return _mm256_add_pd (total, _mm256_cvtps_pd (vHigh (lanes)));
}

struct DoubleTotal
{
    __m256d lanes = _mm256_setzero_pd();

    void add (VecF values) noexcept { lanes = widenAdd (lanes, values); }

    double result() const noexcept
    {
        alignas (32) double t[4];
        _mm256_store_pd (t, lanes);
        return (t[0] + t[1]) + (t[2] + t[3]);
    }
};
#else
// With four accumulators of four lanes a step takes 16 elements, so each lane gets 2048 additions
// per block.
constexpr int kSumBlock = 32768;

struct DoubleTotal
{
    __m128d low = _mm_setzero_pd();
    __m128d high = _mm_setzero_pd();

    // The conversion reads only the two lowest lanes, so movehl first brings lanes 2 and 3 down
    // for the second total.
    void add (VecF values) noexcept
    {
        low = _mm_add_pd (low, _mm_cvtps_pd (values));
        high = _mm_add_pd (high, _mm_cvtps_pd (_mm_movehl_ps (values, values)));
    }

    double result() const noexcept
    {
        alignas (16) double t[4];
        _mm_store_pd (t, low);
        _mm_store_pd (t + 2, high);
        return (t[0] + t[1]) + (t[2] + t[3]);
    }
};
#endif

/** Adds the last 1 to kLanes - 1 elements into `accumulator`, padded with zeros. */
inline VecF addPartial (VecF accumulator, const float* src, int count) noexcept
{
    // Copying avoids reading past the last element, and adding 0.0f leaves the value of the unused
    // lanes as it was.
    alignas (32) float padded[kLanes] = {};
    for (int k = 0; k < count; ++k)
        padded[k] = src[k];
    return vAdd (accumulator, vLoad (padded));
}
} // namespace

// Widens every float before adding it, so no rounding to single precision takes place in the
// running sum.
void vklSumDouble (const float* src, int n, double* out) noexcept
{
    double sum = 0.0;
    int i = 0;
    // Stepping by whole floats from such an address never reaches a vector boundary, so all
    // elements are added one by one.
    if ((addressOf (src) & 3u) != 0)
    {
        for (; i < n; ++i)
            sum += static_cast<double> (loadScalar (src + i));
        *out = sum;
        return;
    }

    // After this head, src + i and src + i + 4 are both 16-byte aligned, which the _mm_load_ps
    // calls in the eight-lane loop require.
    const int head = elementsToBoundary (src, 32, n);
    for (; i < head; ++i)
        sum += static_cast<double> (src[i]);

#if VKL_LANES == 8
    __m256d first = _mm256_setzero_pd();
    __m256d second = _mm256_setzero_pd();
    for (; n - i >= 8; i += 8)
    {
        first = _mm256_add_pd (first, _mm256_cvtps_pd (_mm_load_ps (src + i)));
        second = _mm256_add_pd (second, _mm256_cvtps_pd (_mm_load_ps (src + i + 4)));
    }
    alignas (32) double t[4];
    _mm256_store_pd (t, _mm256_add_pd (first, second));
#else
    // The pairs 01 and 23 stand for the lower and upper halves of the eight-lane build's totals,
    // so t receives the same partial sums and is added up in the same order.
    __m128d first01 = _mm_setzero_pd(), first23 = _mm_setzero_pd();
    __m128d second01 = _mm_setzero_pd(), second23 = _mm_setzero_pd();
    for (; n - i >= 8; i += 8)
    {
        const auto a = _mm_loadu_ps (src + i);
        const auto b = _mm_loadu_ps (src + i + 4);
        first01 = _mm_add_pd (first01, _mm_cvtps_pd (a));
        first23 = _mm_add_pd (first23, _mm_cvtps_pd (_mm_movehl_ps (a, a)));
        second01 = _mm_add_pd (second01, _mm_cvtps_pd (b));
        second23 = _mm_add_pd (second23, _mm_cvtps_pd (_mm_movehl_ps (b, b)));
    }
    alignas (16) double t[4];
    _mm_store_pd (t, _mm_add_pd (first01, second01));
    _mm_store_pd (t + 2, _mm_add_pd (first23, second23));
#endif
    sum += (t[0] + t[1]) + (t[2] + t[3]);

    for (; i < n; ++i)
        sum += static_cast<double> (src[i]);
    *out = sum;
}

// Adds in single precision and converts to double only once per block, which needs far fewer
// conversions than vklSumDouble but rounds within a block. A src not aligned to 4 bytes is handed
// to vklSumDouble, so its result may differ slightly from that of an aligned copy.
void vklSumBlocked (const float* src, int n, double* out) noexcept
{
    if ((addressOf (src) & 3u) != 0)
    {
        vklSumDouble (src, n, out);
        return;
    }

    const int head = elementsToBoundary (src, kVectorBytes, n);
    // The head is kept in its own float and joins the double total only at the end.
    float headSum = 0.0f;
    for (int k = 0; k < head; ++k)
        headSum += src[k];

    int i = head;
    DoubleTotal total;

    // Advances the caller's index by reference and stops when fewer than four vectors remain
    // before end. Its aligned loads depend on the head having been taken off first.
    const auto sumFours = [src] (int& index, int end, VecF* acc) noexcept {
        for (; end - index >= 4 * kLanes; index += 4 * kLanes)
            for (int a = 0; a < 4; ++a)
                acc[a] = vAdd (acc[a], vLoad (src + index + a * kLanes));
    };

    while (n - i >= kSumBlock)
    {
        // Starting from zero for each block keeps the float partial sums small. A float that has
        // reached 16777216 no longer changes when 1 is added.
        VecF acc[4] = { vZero(), vZero(), vZero(), vZero() };
        sumFours (i, i + kSumBlock, acc);
        total.add (vAdd (vAdd (acc[0], acc[2]), vAdd (acc[1], acc[3])));
    }

    VecF acc[4] = { vZero(), vZero(), vZero(), vZero() };
    sumFours (i, n, acc);
    auto firstPair = vAdd (acc[0], acc[2]);
    auto secondPair = vAdd (acc[1], acc[3]);
    // Fewer than four vectors remain, taken as two, then one, then a padded rest. With eight
    // lanes, 29 elements go as 16, 8 and 5.
    if (n - i >= 2 * kLanes)
    {
        firstPair = vAdd (firstPair, vLoad (src + i));
        secondPair = vAdd (secondPair, vLoad (src + i + kLanes));
        i += 2 * kLanes;
    }
    auto combined = vAdd (firstPair, secondPair);
    if (n - i >= kLanes)
    {
        combined = vAdd (combined, vLoad (src + i));
        i += kLanes;
    }
    if (n - i > 0)
        combined = addPartial (combined, src + i, n - i);
    total.add (combined);

    *out = static_cast<double> (headSum) + total.result();
}

// Only hint 1 selects the blocked sum; any other value takes the double one. Both results are
// rounded to float on return.
float vklSumKernel (const float* src, int n, int hint) noexcept
{
    double sum = 0.0;
    if (hint == 1)
        vklSumBlocked (src, n, &sum);
    else
        vklSumDouble (src, n, &sum);
    return static_cast<float> (sum);
}

// ---- Maximum and minimum (four-lane vectors in every build) ------------------------------------------

namespace
{
// The argument order matters: these instructions return the second operand when either is NaN.
// With the accumulator first, a NaN element enters it but is replaced by the next element
// compared, so a NaN reaches the result only if nothing follows it on its path.
template <bool largest>
inline Vec4 pick4 (Vec4 a, Vec4 b) noexcept
{
    if constexpr (largest)
        return _mm_max_ps (a, b);
    else
        return _mm_min_ps (a, b);
}

template <bool largest>
inline float reduce4 (Vec4 v) noexcept
{
    // Folds the upper pair onto the lower, then lane 1 onto lane 0. For the maximum of {1, 7, 3,
    // 5} the first step gives {3, 7, 3, 5} and the second leaves 7 in lane 0.
    v = pick4<largest> (v, _mm_movehl_ps (v, v));
    v = pick4<largest> (v, _mm_shuffle_ps (v, v, 0x55));
    return _mm_cvtss_f32 (v);
}

// Needs n of at least 1, since the first element is read unconditionally. Seeding all lanes with
// it means no artificial start value can appear in the result.
template <bool largest>
inline float extremeOf (const float* src, int n) noexcept
{
    Vec4 acc = set4 (loadScalar (src));
    int i = 1;

    if ((addressOf (src) & 3u) != 0)
    {
        for (; n - i >= 4; i += 4)
            acc = pick4<largest> (acc, _mm_loadu_ps (src + i));
        for (; i < n; ++i)
            acc = pick4<largest> (acc, set4 (loadScalar (src + i)));
        return reduce4<largest> (acc);
    }

    // Broadcasting single elements lets them go through the same lane comparison. At most three
    // are needed before src + i is 16-byte aligned for the loads below.
    for (; i < n && (addressOf (src + i) & 15u) != 0; ++i)
        acc = pick4<largest> (acc, set4 (src[i]));
    if (i == n)
        return reduce4<largest> (acc);

    // Four named accumulators rather than an array: GCC 12 keeps an array on the stack here, and every
    // comparison then waits for a store and a reload.
    Vec4 part0 = acc, part1 = acc, part2 = acc, part3 = acc;
    for (; n - i >= 16; i += 16)
    {
        part0 = pick4<largest> (part0, _mm_load_ps (src + i));
        part1 = pick4<largest> (part1, _mm_load_ps (src + i + 4));
        part2 = pick4<largest> (part2, _mm_load_ps (src + i + 8));
        part3 = pick4<largest> (part3, _mm_load_ps (src + i + 12));
    }
    // Each part was seeded with the same acc; counting a value several times does not change a
    // maximum or minimum.
    acc = pick4<largest> (pick4<largest> (part0, part1), pick4<largest> (part2, part3));
    for (; n - i >= 4; i += 4)
        acc = pick4<largest> (acc, _mm_load_ps (src + i));
    for (; i < n; ++i)
        acc = pick4<largest> (acc, set4 (src[i]));
    return reduce4<largest> (acc);
}
} // namespace

void vklMaxKernel (const float* src, int n, float* maxOut) noexcept { *maxOut = extremeOf<true> (src, n); }

void vklMinKernel (const float* src, int n, float* minOut) noexcept { *minOut = extremeOf<false> (src, n); }

// ---- Byte copy ---------------------------------------------------------------------------------------

namespace
{
// Handles fewer than 256 bytes; higher bits of the count would be ignored. 77 bytes go as 64, 8, 4
// and 1.
inline void copyPieces (const unsigned char* src, unsigned char* dst, std::size_t bytes) noexcept
{
    // The remaining count's bits decide the pieces: 128, 64, 32, 16, 8, 4, 2, 1 bytes.
    for (std::size_t piece = 128; piece >= 1; piece /= 2)
    {
        if ((bytes & piece) != 0)
        {
            __builtin_memcpy (dst, src, piece);
            src += piece;
            dst += piece;
        }
    }
}

#if VKL_LANES == 8
inline void copy32 (const unsigned char* src, unsigned char* dst) noexcept
{
    _mm256_storeu_ps (reinterpret_cast<float*> (dst), _mm256_loadu_ps (reinterpret_cast<const float*> (src)));
}

inline void copy32ToAligned (const unsigned char* src, unsigned char* dst) noexcept
{
    _mm256_store_ps (reinterpret_cast<float*> (dst), _mm256_loadu_ps (reinterpret_cast<const float*> (src)));
}

// The two ranges must not overlap: from 256 bytes on, the first vector is stored before the rest
// is read, and longer copies then run from the end backwards.
inline void copyWithVectors (const unsigned char* src, unsigned char* dst, std::size_t bytes) noexcept
{
    if (bytes >= 256)
    {
        // One unaligned vector, then on from dst's next 32-byte boundary (re-copying a few bytes).
        copy32 (src, dst);
        // Ranges from 1 to 32. If dst is 12 bytes past a boundary, skip is 20 and 12 bytes are
        // copied twice; if dst is already aligned, skip is 32 and nothing is repeated.
        const std::size_t skip = 32 - (addressOf (dst) & 31u);
        src += skip;
        dst += skip;
        bytes -= skip;

        // Rounds down to whole 64-byte steps, which leaves at most 63 bytes for copyPieces.
        const std::size_t alignedBytes = bytes & ~static_cast<std::size_t> (63);
        if (bytes > 16383)
        {
            for (std::size_t offset = alignedBytes; offset > 0; offset -= 64)
            {
                copy32ToAligned (src + offset - 64, dst + offset - 64);
                copy32ToAligned (src + offset - 32, dst + offset - 32);
            }
        }
        else
        {
            for (std::size_t offset = 0; offset < alignedBytes; offset += 64)
            {
                copy32ToAligned (src + offset, dst + offset);
                copy32ToAligned (src + offset + 32, dst + offset + 32);
            }
        }
        src += alignedBytes;
        dst += alignedBytes;
        bytes -= alignedBytes;
    }
    copyPieces (src, dst, bytes);
}

inline void copyWithStringMove (const unsigned char* src, unsigned char* dst, std::size_t bytes) noexcept
{
    // Equal low bits cancel in the exclusive or, so zeros there mean both pointers reach that
    // alignment together. Offsets 3 and 5 give 6, so only 2-byte units can be aligned on both
    // sides.
    const auto commonAlignment = (addressOf (src) ^ addressOf (dst));
    std::size_t unit = 1;
    if ((commonAlignment & 7u) == 0)
        unit = 8;
    else if ((commonAlignment & 3u) == 0)
        unit = 4;
    else if ((commonAlignment & 1u) == 0)
        unit = 2;

    // Copies at most 7 bytes. The count is not checked here, so the caller must pass at least that
    // many; vklCopy passes 32768 or more.
    while ((addressOf (dst) & (unit - 1)) != 0)
    {
        *dst++ = *src++;
        --bytes;
    }

    std::size_t count = bytes / unit;
    const std::size_t rest = bytes % unit;
    // The ABI guarantees a clear direction flag on entry, so the moves run forwards.
    switch (unit)
    {
        // The operands are read and written: afterwards dst and src point just past the moved
        // units, which is where copyPieces continues. The memory clobber tells the compiler that
        // the buffers changed.
        case 8: __asm__ volatile ("rep movsq" : "+D"(dst), "+S"(src), "+c"(count) : : "memory"); break;
        case 4: __asm__ volatile ("rep movsl" : "+D"(dst), "+S"(src), "+c"(count) : : "memory"); break;
        case 2: __asm__ volatile ("rep movsw" : "+D"(dst), "+S"(src), "+c"(count) : : "memory"); break;
        default: __asm__ volatile ("rep movsb" : "+D"(dst), "+S"(src), "+c"(count) : : "memory"); break;
    }
    copyPieces (src, dst, rest);
}
#else
inline void copyWithVectors (const unsigned char* src, unsigned char* dst, std::size_t bytes) noexcept
{
    for (; bytes >= 64; bytes -= 64, src += 64, dst += 64)
        for (int k = 0; k < 4; ++k)
            _mm_storeu_ps (reinterpret_cast<float*> (dst + 16 * k), _mm_loadu_ps (reinterpret_cast<const float*> (src + 16 * k)));
    copyPieces (src, dst, bytes);
}
#endif
} // namespace

vklStatus vklCopy (const void* src, void* dst, int bytes) noexcept
{
    // Pointers are checked before the length, so a call with both wrong reports the null pointer.
    // The length check also makes the later casts to std::size_t value-preserving.
    if (src == nullptr || dst == nullptr)
        return vklStsNullPtr;
    if (bytes < 1)
        return vklStsBadLength;

    const auto* from = static_cast<const unsigned char*> (src);
    auto* to = static_cast<unsigned char*> (dst);
#if VKL_LANES == 8
    if (bytes >= 32768)
        copyWithStringMove (from, to, static_cast<std::size_t> (bytes));
    else
        copyWithVectors (from, to, static_cast<std::size_t> (bytes));
#else
    copyWithVectors (from, to, static_cast<std::size_t> (bytes));
#endif
    return vklStsOk;
}

// ---- Entries -----------------------------------------------------------------------------------------

vklStatus vklMulAdd (const float* a, const float* b, float* srcDst, int n) noexcept
{
    if (a == nullptr || b == nullptr || srcDst == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;

    // Prefetch only when the three streams together no longer fit a typical first-level cache.
    const int distance = (12LL * n > 32768) ? 256 : 0;
    // Each element takes 12 bytes over the three streams, so prefetching starts at n = 2731 (32772
    // bytes) and looks 256 bytes ahead. The 12LL factor keeps the product from overflowing int.
    vklMulAddKernel (a, b, srcDst, n, distance, distance, distance);
    return vklStsOk;
}

// Divides srcDst by divisor in place. vklStsDivByZero does not mean the work stopped: the whole
// array has been written, with infinities or NaN where the divisor was zero.
vklStatus vklDiv (const float* divisor, float* srcDst, int n) noexcept
{
    if (divisor == nullptr || srcDst == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;
    return vklDivKernel (divisor, srcDst, srcDst, n) != 0 ? vklStsDivByZero : vklStsOk;
}

vklStatus vklSqrt (float* srcDst, int n) noexcept
{
    if (srcDst == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;
    // Here too the status comes after the whole array is processed; negative elements have become
    // NaN.
    return vklSqrtKernel (srcDst, srcDst, n) != 0 ? vklStsSqrtOfNegative : vklStsOk;
}

vklStatus vklMean (const float* src, int n, float* out, int hint) noexcept
{
    if (src == nullptr || out == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;
    // The sum arrives already rounded to float, so the double division adds no precision to it,
    // and a sum beyond float's range makes the mean infinite.
    const double sum = static_cast<double> (vklSumKernel (src, n, hint));
    *out = static_cast<float> (sum / static_cast<double> (n));
    return vklStsOk;
}
} // namespace vkl::VKL_BUILD_NAMESPACE
