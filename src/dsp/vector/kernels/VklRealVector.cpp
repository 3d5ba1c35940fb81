// Real-vector entries: fill, thresholds, element-wise arithmetic, exponential and logarithm, modulus and
// phase, statistics, extremes with index and the packed spectrum product. Compiled once per
// instruction-set build; see VklSimd.h.

#include "dsp/vector/kernels/VklCpuEntries.h"
#include "dsp/vector/kernels/VklKernels.h"
#include "dsp/vector/kernels/VklSimd.h"

namespace vkl::VKL_BUILD_NAMESPACE
{
namespace
{
// ---- Element-wise loops ------------------------------------------------------------------------------
// One IEEE operation per element, so the split into scalar head, vector body and scalar tail cannot
// change a result. A written array that is not even 4-byte aligned is done one element at a time.

template <typename VectorOp, typename ScalarOp>
inline void transformInPlace (float* x, int n, VectorOp vectorOp, ScalarOp scalarOp) noexcept
{
    int i = 0;
    if ((addressOf (x) & 3u) != 0)
    {
        for (; i < n; ++i)
            storeScalar (x + i, scalarOp (loadScalar (x + i)));
        return;
    }

    const int head = elementsToBoundary (x, 32, n);
    for (; i < head; ++i)
        x[i] = scalarOp (x[i]);
    for (; n - i >= 2 * kLanes; i += 2 * kLanes)
    {
        vStore (x + i, vectorOp (vLoad (x + i)));
        vStore (x + i + kLanes, vectorOp (vLoad (x + i + kLanes)));
    }
    for (; i < n; ++i)
        x[i] = scalarOp (x[i]);
}

template <typename VectorOp, typename ScalarOp>
inline void combineInPlace (const float* src, float* x, int n, VectorOp vectorOp, ScalarOp scalarOp) noexcept
{
    int i = 0;
    if (((addressOf (x) | addressOf (src)) & 3u) != 0)
    {
        for (; i < n; ++i)
            storeScalar (x + i, scalarOp (loadScalar (src + i), loadScalar (x + i)));
        return;
    }

    const int head = elementsToBoundary (x, 32, n);
    for (; i < head; ++i)
        x[i] = scalarOp (src[i], x[i]);
    for (; n - i >= 2 * kLanes; i += 2 * kLanes)
    {
        vStore (x + i, vectorOp (vLoadU (src + i), vLoad (x + i)));
        vStore (x + i + kLanes, vectorOp (vLoadU (src + i + kLanes), vLoad (x + i + kLanes)));
    }
    for (; i < n; ++i)
        x[i] = scalarOp (src[i], x[i]);
}

inline float horizontalSum4 (Vec4 v) noexcept
{
    // (v0 + v2) + (v1 + v3)
    const Vec4 pairs = _mm_add_ps (v, _mm_movehl_ps (v, v));
    return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, 0x55)));
}

inline float horizontalSum (VecF v) noexcept
{
#if VKL_LANES == 8
    return horizontalSum4 (_mm_add_ps (vLow (v), vHigh (v)));
#else
    return horizontalSum4 (v);
#endif
}

// ---- Zero fill ---------------------------------------------------------------------------------------

inline void zeroPieces (unsigned char* p, std::size_t bytes) noexcept
{
    for (std::size_t piece = 128; piece >= 1; piece /= 2)
    {
        if ((bytes & piece) != 0)
        {
            __builtin_memset (p, 0, piece);
            p += piece;
        }
    }
}

inline void zeroOrdinary (unsigned char* p, std::size_t bytes) noexcept
{
    if (bytes >= 256)
    {
        // One unaligned vector, then vector stores from the next vector boundary on.
        vStoreU (reinterpret_cast<float*> (p), vZero());
        const std::size_t skip = kVectorBytes - (addressOf (p) & (kVectorBytes - 1));
        p += skip;
        bytes -= skip;
        const std::size_t step = 4 * kVectorBytes;
        for (; bytes >= step; bytes -= step, p += step)
            for (std::size_t k = 0; k < step; k += kVectorBytes)
                vStore (reinterpret_cast<float*> (p + k), vZero());
    }
    zeroPieces (p, bytes);
}

/** Fill with non-temporal stores, so that a fill larger than the cache does not evict the working set. */
inline void zeroStreaming (unsigned char* p, std::size_t bytes) noexcept
{
    __builtin_memset (p, 0, 64);
    const std::size_t skip = 64 - (addressOf (p) & 63u);
    p += skip;
    bytes -= skip;
    for (; bytes >= 64; bytes -= 64, p += 64)
        for (std::size_t k = 0; k < 64; k += kVectorBytes)
#if VKL_LANES == 8
            _mm256_stream_ps (reinterpret_cast<float*> (p + k), vZero());
#else
            _mm_stream_ps (reinterpret_cast<float*> (p + k), vZero());
#endif
    for (; bytes >= 16; bytes -= 16, p += 16)
        _mm_stream_ps (reinterpret_cast<float*> (p), _mm_setzero_ps());
    zeroPieces (p, bytes);
    _mm_sfence();
}

inline bool fillShouldStream (std::size_t bytes) noexcept
{
#if VKL_LANES == 8
    if (bytes <= 2097152u)
        return false;
    int cacheBytes = 0;
    return vklGetMaxCacheSize (&cacheBytes) == vklStsOk && cacheBytes > 0 && static_cast<std::size_t> (cacheBytes) < bytes;
#else
    if (bytes <= 524288u || vklIsGenuineIntel() != 1)
        return false;
    const int cacheBytes = vklCacheSizeFromDescriptors (vklCacheDescriptorTable);
    return cacheBytes > 0 && bytes >= static_cast<std::size_t> (cacheBytes);
#endif
}

// ---- Modulus -----------------------------------------------------------------------------------------

inline void deinterleave4 (const float* complexValues, Vec4& re, Vec4& im) noexcept
{
    const Vec4 first = _mm_loadu_ps (complexValues);
    const Vec4 second = _mm_loadu_ps (complexValues + 4);
    re = _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0));
    im = _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1));
}

inline float exactModulus (float re, float im) noexcept
{
    // Double precision holds the squares of every float, so nothing overflows or underflows here.
    const double r = static_cast<double> (re);
    const double i = static_cast<double> (im);
    return static_cast<float> (__builtin_sqrt (r * r + i * i));
}

inline Vec4 modulus4 (const float* complexValues) noexcept
{
    Vec4 re, im;
    deinterleave4 (complexValues, re, im);
    const Vec4 s = _mm_add_ps (_mm_mul_ps (re, re), _mm_mul_ps (im, im));

    // (r * (s * r) - 3) * (s * r * -0.5): one Newton step on the reciprocal square root estimate.
    const Vec4 r = _mm_rsqrt_ps (s);
    const Vec4 sr = _mm_mul_ps (s, r);
    Vec4 result = _mm_mul_ps (_mm_sub_ps (_mm_mul_ps (r, sr), set4 (3.0f)), _mm_mul_ps (sr, set4 (-0.5f)));

    // The estimate only holds for normal, finite squared moduli; the others (zero, tiny, overflowed,
    // NaN) are computed exactly.
    const Vec4 inRange = _mm_and_ps (_mm_cmpgt_ps (s, set4 (kSmallestNormal)), _mm_cmplt_ps (s, set4Bits (kInfinityBits)));
    const int outOfRange = ~_mm_movemask_ps (inRange) & 0xF;
    if (outOfRange != 0)
    {
        alignas (16) float values[4];
        _mm_store_ps (values, result);
        for (int lane = 0; lane < 4; ++lane)
            if ((outOfRange >> lane) & 1)
                values[lane] = exactModulus (complexValues[2 * lane], complexValues[2 * lane + 1]);
        result = _mm_load_ps (values);
    }
    return result;
}

// ---- Exponential and logarithm ----------------------------------------------------------------------
// The floating-point work runs at the build's vector width; the integer work on the bit patterns runs on
// four-lane halves (AVX without AVX2 has no eight-lane integer operations). Every operation is the same
// in every build, so the results are bit-identical.

constexpr std::uint32_t kLargestFiniteExpArgumentBits = 0x42B17217u; // 88.7228317, below ln(FLT_MAX)
constexpr std::uint32_t kNegativeQuietNaNBits = 0xFFC00000u;

inline __m128i bitsOf4 (Vec4 v) noexcept { return _mm_castps_si128 (v); }
inline Vec4 floatsOf4 (__m128i v) noexcept { return _mm_castsi128_ps (v); }

#if VKL_LANES == 8
inline VecF joinHalves (Vec4 low, Vec4 high) noexcept { return _mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1); }
#endif

/** Applies a four-lane function to each half of a vector of the build's width. */
template <typename Function>
inline VecF perHalf (VecF v, Function function) noexcept
{
#if VKL_LANES == 8
    return joinHalves (function (vLow (v)), function (vHigh (v)));
#else
    return function (v);
#endif
}

template <typename Function>
inline VecF perHalf (VecF a, VecF b, Function function) noexcept
{
#if VKL_LANES == 8
    return joinHalves (function (vLow (a), vLow (b)), function (vHigh (a), vHigh (b)));
#else
    return function (a, b);
#endif
}

/** 2^k as two factors 2^(k >> 1) and 2^(k - (k >> 1)), so that k = 128 needs no exponent 255. */
inline Vec4 firstScale4 (Vec4 shifted) noexcept
{
    const __m128i k = _mm_sub_epi32 (bitsOf4 (shifted), _mm_set1_epi32 (0x4B400000));
    return floatsOf4 (_mm_add_epi32 (_mm_slli_epi32 (_mm_srai_epi32 (k, 1), 23), _mm_set1_epi32 (0x3F800000)));
}

inline Vec4 secondScale4 (Vec4 shifted) noexcept
{
    const __m128i k = _mm_sub_epi32 (bitsOf4 (shifted), _mm_set1_epi32 (0x4B400000));
    const __m128i rest = _mm_sub_epi32 (k, _mm_srai_epi32 (k, 1));
    return floatsOf4 (_mm_add_epi32 (_mm_slli_epi32 (rest, 23), _mm_set1_epi32 (0x3F800000)));
}

/** Ranges: at or below -87.3365021 (e^x no longer normal) +0.0; above ln(FLT_MAX) +inf; positive NaNs the
    quiet NaN. NaNs with the sign bit set pass through the arithmetic and stay NaNs. */
inline Vec4 expLimits4 (Vec4 x, Vec4 result) noexcept
{
    const __m128i xBits = bitsOf4 (x);
    const Vec4 tooSmall = _mm_cmple_ps (x, set4 (-87.3365021f));
    const Vec4 tooLarge = floatsOf4 (_mm_cmpgt_epi32 (xBits, _mm_set1_epi32 (static_cast<int> (kLargestFiniteExpArgumentBits))));
    const Vec4 positiveNaN = floatsOf4 (_mm_cmpgt_epi32 (xBits, _mm_set1_epi32 (static_cast<int> (kInfinityBits))));
    result = _mm_andnot_ps (tooSmall, result);
    result = blend4 (result, set4Bits (kInfinityBits), tooLarge);
    return blend4 (result, set4Bits (kQuietNaNBits), positiveNaN);
}

/** The reduction of exp: k = round (x / ln 2) with the 1.5 * 2^23 trick (the integer k sits in the low
    bits of `shifted`), and r = x - k ln 2 with ln 2 in two parts, 0.693359375 - 0.000212194442. */
inline VecF expReduction (VecF x, VecF& shifted, VecF& k) noexcept
{
    shifted = vAdd (vMul (x, vSet (1.44269502f)), vSet (12582912.0f));
    k = vSub (shifted, vSet (12582912.0f));
    return vAdd (vSub (x, vMul (k, vSet (0.693359375f))), vMul (k, vSet (0.000212194442f)));
}

/** z = r^2 + 10, the first step of the approximant below. */
inline VecF expSquarePlusTen (VecF r) noexcept { return vAdd (vMul (r, r), vSet (10.0f)); }

/** [3/3] Pade approximant of e^r: (Q + P) / (Q - P) with z = expSquarePlusTen (r), P = r (z + 50), Q = 12 z;
    the division through the approximate reciprocal refined once. */
inline VecF expApproximant (VecF r, VecF z) noexcept
{
    const VecF p = vMul (r, vAdd (z, vSet (50.0f)));
    const VecF q = vMul (vSet (12.0f), z);
    const VecF numerator = vAdd (q, p);
    const VecF denominator = vSub (q, p);
    VecF y = vRcp (denominator);
    y = vMul (y, vSub (vSet (2.0f), vMul (denominator, y)));
    return vMul (numerator, y);
}

inline VecF expVector (VecF x) noexcept
{
    VecF shifted, k;
    const VecF r = expReduction (x, shifted, k);
    VecF result = expApproximant (r, expSquarePlusTen (r));

    // Both multiplications by powers of two are exact until the final rounding.
#if VKL_LANES == 8
    // The same scales and limits in eight lanes without integer arithmetic: (j + 127) 2^23 converted to
    // int32 is the bit pattern of 2^j, and floor (k / 2) equals the arithmetic shift of the other builds.
    const VecF kFirst = _mm256_floor_ps (vMul (k, vSet (0.5f)));
    const VecF kSecond = vSub (k, kFirst);
    const auto powerOfTwo = [] (VecF j) noexcept {
        return _mm256_castsi256_ps (_mm256_cvtps_epi32 (vMul (vAdd (j, vSet (127.0f)), vSet (8388608.0f))));
    };
    result = vMul (result, powerOfTwo (kFirst));
    result = vMul (result, powerOfTwo (kSecond));

    // Out-of-range lanes hold garbage scales; the limits replace all of them.
    result = vAndNot (vLe (x, vSet (-87.3365021f)), result);
    result = vBlend (result, vSetBits (kInfinityBits), vGt (x, vSet (floatFromBits (kLargestFiniteExpArgumentBits))));
    const VecF nanLanes = vUnordered (x, x);
    if (vMoveMask (nanLanes) != 0)
    {
        // blendv selects by the sign bit of x: NaNs with the sign set keep the arithmetic's NaN.
        const VecF nanResult = vBlend (vSetBits (kQuietNaNBits), result, x);
        result = vBlend (result, nanResult, nanLanes);
    }
    return result;
#else
    result = vMul (result, firstScale4 (shifted));
    result = vMul (result, secondScale4 (shifted));
    return expLimits4 (x, result);
#endif
}

/** The reduction of ln: a in [sqrt(2)/2, sqrt(2)) and k with x = a 2^k for positive finite x; positive
    subnormals are scaled by 2^24 first and their k corrected. Returns a; k (as float) in kOut. */
inline Vec4 lnReduce4 (Vec4 x, Vec4& kOut) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    __m128i b = bitsOf4 (x);
    const __m128i subnormal = _mm_and_si128 (_mm_cmpgt_epi32 (b, zero), _mm_cmplt_epi32 (b, _mm_set1_epi32 (0x00800000)));
    b = bitsOf4 (blend4 (x, _mm_mul_ps (x, set4 (16777216.0f)), floatsOf4 (subnormal)));
    __m128i k = _mm_srai_epi32 (_mm_sub_epi32 (_mm_and_si128 (b, _mm_set1_epi32 (static_cast<int> (0xFF800000u))), _mm_set1_epi32 (0x3F000000)), 23);
    k = _mm_add_epi32 (k, _mm_and_si128 (subnormal, _mm_set1_epi32 (-24)));

    const __m128i mantissa = _mm_and_si128 (b, _mm_set1_epi32 (0x007FFFFF));
    const __m128i belowSqrt2 = _mm_cmplt_epi32 (mantissa, _mm_set1_epi32 (0x003504F2));
    k = _mm_add_epi32 (k, belowSqrt2); // -1 where the mask is set
    const __m128i exponent = _mm_or_si128 (_mm_and_si128 (belowSqrt2, _mm_set1_epi32 (0x3F800000)),
                                           _mm_andnot_si128 (belowSqrt2, _mm_set1_epi32 (0x3F000000)));
    kOut = _mm_cvtepi32_ps (k);
    return floatsOf4 (_mm_or_si128 (mantissa, exponent));
}

/** Special inputs from their bits: +0.0 gives -inf, sign set 0xFFC00000, +inf +inf, positive NaNs come
    back quiet. Sets *firstSpecial to 7 or 8 for the first +0.0 or sign-set lane when it is still 0. */
inline Vec4 lnSpecials4 (Vec4 x, Vec4 result, int& firstSpecial) noexcept
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i xBits = bitsOf4 (x);
    const __m128i isZero = _mm_cmpeq_epi32 (xBits, zero);
    const __m128i signSet = _mm_cmplt_epi32 (xBits, zero);
    const __m128i isInfinity = _mm_cmpeq_epi32 (xBits, _mm_set1_epi32 (static_cast<int> (kInfinityBits)));
    const __m128i positiveNaN = _mm_cmpgt_epi32 (xBits, _mm_set1_epi32 (static_cast<int> (kInfinityBits)));
    const int specialLanes = _mm_movemask_ps (floatsOf4 (_mm_or_si128 (_mm_or_si128 (isZero, signSet), _mm_or_si128 (isInfinity, positiveNaN))));
    if (specialLanes == 0)
        return result;

    result = blend4 (result, set4Bits (0xFF800000u), floatsOf4 (isZero));
    result = blend4 (result, set4Bits (kNegativeQuietNaNBits), floatsOf4 (signSet));
    result = blend4 (result, set4Bits (kInfinityBits), floatsOf4 (isInfinity));
    result = blend4 (result, floatsOf4 (_mm_or_si128 (xBits, _mm_set1_epi32 (0x00400000))), floatsOf4 (positiveNaN));

    const int zeroLanes = _mm_movemask_ps (floatsOf4 (isZero));
    const int warned = zeroLanes | _mm_movemask_ps (floatsOf4 (signSet));
    if (firstSpecial == 0 && warned != 0)
    {
        const int firstLane = __builtin_ctz (static_cast<unsigned int> (warned));
        firstSpecial = ((zeroLanes >> firstLane) & 1) != 0 ? vklStsLnOfZero : vklStsLnOfNegative;
    }
    return result;
}

/** s = (a - 1) / (a + 1), for ln a = 2 atanh s. */
inline VecF lnQuotient (VecF a) noexcept { return vDiv (vSub (a, vSet (1.0f)), vAdd (a, vSet (1.0f))); }

/** ln a as the odd series in s = lnQuotient (a), plus k ln 2. */
inline VecF lnSeries (VecF s, VecF kLn2) noexcept
{
    const VecF s2 = vMul (s, s);
    VecF poly = vAdd (vSet (0.285253823f), vMul (s2, vSet (0.237624556f)));
    poly = vAdd (vSet (0.400005966f), vMul (s2, poly));
    poly = vAdd (vSet (0.666666627f), vMul (s2, poly));
    poly = vAdd (vSet (2.0f), vMul (s2, poly));
    return vAdd (vMul (s, poly), kLn2);
}

inline VecF lnVector (VecF x, int& firstSpecial) noexcept
{
#if VKL_LANES == 8
    Vec4 kLow, kHigh;
    const Vec4 aLow = lnReduce4 (vLow (x), kLow);
    const Vec4 aHigh = lnReduce4 (vHigh (x), kHigh);
    const VecF a = joinHalves (aLow, aHigh);
    const VecF k = joinHalves (kLow, kHigh);
#else
    VecF k;
    const VecF a = lnReduce4 (x, k);
#endif

    const VecF result = lnSeries (lnQuotient (a), vMul (k, vSet (0.693147182f)));

#if VKL_LANES == 8
    // Halves in ascending order, so the first special lane still decides the status.
    const Vec4 low = lnSpecials4 (vLow (x), vLow (result), firstSpecial);
    return joinHalves (low, lnSpecials4 (vHigh (x), vHigh (result), firstSpecial));
#else
    return lnSpecials4 (x, result, firstSpecial);
#endif
}

// ---- Fast paths of exp and ln ------------------------------------------------------------------------
// The common case of ordinary arguments, at the build's full vector width with no integer halves and no
// special-value fix-ups. Each gives bit for bit what expVector and lnVector give for such arguments, so a
// block takes it when every lane qualifies and the general form otherwise. A fast path is a struct with
// `lanes` (the mask of qualifying lanes), `reduce` (the first half of the work, `parts` vectors out) and
// `finish` (the rest). Where the work is cut decides how well each of the two sweeps of a chunk keeps the
// multiplier and the adder busy.

inline bool allLanesSet (VecF mask) noexcept { return vMoveMask (mask) == (1 << kLanes) - 1; }

struct ExpFastPath
{
    static constexpr float flushLimit = -87.3365021f;
    static constexpr float fastLimit = 88.0f; // k <= 127 below it, so 2^k is one normal float
    static constexpr int parts = 3;

    /** Lanes in (-87.3365021, 88): no flush, no overflow, no NaN. */
    static VecF lanes (VecF x) noexcept { return vAnd (vGt (x, vSet (flushLimit)), vLt (x, vSet (fastLimit))); }

    /** The reduced argument r, z = r^2 + 10 and k, from which finish forms the scale 2^k. The first sweep
        is mostly additions and the second mostly multiplications, so the square moves to the first and the
        scale to the second. */
    static void reduce (VecF x, VecF (&out)[parts]) noexcept
    {
#if VKL_LANES == 8
        // The reduction of expReduction with k carried as k 2^23, which saves the multiplication that forms
        // the scale. x (2^23 / ln 2) is x / ln 2 scaled exactly, and adding and subtracting 1.5 2^46 rounds
        // it to the nearest multiple of 2^23, ties to even, as the 1.5 2^23 trick rounds to an integer; the
        // parts of ln 2 scaled by 2^-23 then give the same products.
        constexpr float twoTo23 = 8388608.0f;
        const VecF roundingShift = vSet (12582912.0f * twoTo23);
        const VecF kScaled = vSub (vAdd (vMul (x, vSet (1.44269502f * twoTo23)), roundingShift), roundingShift);
        out[0] = vAdd (vSub (x, vMul (kScaled, vSet (0.693359375f / twoTo23))), vMul (kScaled, vSet (0.000212194442f / twoTo23)));
        out[2] = kScaled;
#else
        VecF k;
        out[0] = expReduction (x, out[2], k); // the low bits of out[2] hold k
#endif
        out[1] = expSquarePlusTen (out[0]);
    }

    /** The approximant of e^r times 2^k. The product with 2^k is exact but for its one rounding, as the
        two-factor scaling of expVector is, so the results agree. */
    static VecF finish (const VecF (&in)[parts]) noexcept
    {
#if VKL_LANES == 8
        // (k + 127) 2^23 converted to int32 is the bit pattern of 2^k.
        const VecF scale = _mm256_castsi256_ps (_mm256_cvtps_epi32 (vAdd (in[2], vSet (127.0f * 8388608.0f))));
#else
        // (k + 127) << 23 is the bit pattern of 2^k.
        const VecF scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (_mm_castps_si128 (in[2]), _mm_set1_epi32 (127)), 23));
#endif
        return vMul (expApproximant (in[0], in[1]), scale);
    }
};

struct LnFastPath
{
    static constexpr int parts = 2;

    /** Positive normal finite lanes: no special value and no scaling. */
    static VecF lanes (VecF x) noexcept { return vAnd (vGe (x, vSet (kSmallestNormal)), vLt (x, vSetBits (kInfinityBits))); }

    /** s = (a - 1) / (a + 1) and k ln 2, with the reduction of lnReduce4 done in floating point (the
        exponent field converted to float is exact, and so are the scaling of a and the small integer k). */
    static void reduce (VecF x, VecF (&out)[parts]) noexcept
    {
#if VKL_LANES == 8
        const VecF exponentField = _mm256_cvtepi32_ps (_mm256_castps_si256 (vAnd (x, vSetBits (kInfinityBits))));
#else
        const VecF exponentField = _mm_cvtepi32_ps (_mm_castps_si128 (vAnd (x, vSetBits (kInfinityBits))));
#endif
        // Significand with the exponent of 1.0, in [1, 2); below sqrt(2) it stays, else it is halved.
        const VecF significand = vOr (vAnd (x, vSetBits (0x007FFFFFu)), vSet (1.0f));
        const VecF belowSqrt2 = vLt (significand, vSetBits (0x3FB504F2u));
        const VecF a = vBlend (vMul (significand, vSet (0.5f)), significand, belowSqrt2);
        VecF k = vAdd (vMul (exponentField, vSet (1.0f / 8388608.0f)), vSet (-126.0f));
        k = vSub (k, vAnd (belowSqrt2, vSet (1.0f)));
        out[1] = vMul (k, vSet (0.693147182f));
        out[0] = lnQuotient (a);
    }

    static VecF finish (const VecF (&in)[parts]) noexcept { return lnSeries (in[0], in[1]); }
};

template <typename Path>
inline VecF computeFast (VecF x) noexcept
{
    VecF parts[Path::parts];
    Path::reduce (x, parts);
    return Path::finish (parts);
}

/** Elements per chunk of the two-sweep loop: the intermediate vectors of a chunk take 1 KiB of stack
    each, well inside the first-level cache. */
constexpr int kTwoSweepChunk = 256;

/** One chunk in two sweeps: the first reduces every element into the scratch and checks the lanes, the
    second finishes. Each sweep's dependency chain is about half the whole computation's, so the processor
    overlaps far more elements than in one pass. Returns false, with nothing written, when some element
    does not qualify. */
template <typename Path>
inline bool twoSweepChunk (float* x) noexcept
{
    alignas (32) float scratch[Path::parts * kTwoSweepChunk];
    VecF qualifying = vSetBits (0xFFFFFFFFu);
#pragma GCC unroll 2
    for (int j = 0; j < kTwoSweepChunk; j += kLanes)
    {
        const VecF v = vLoadU (x + j);
        qualifying = vAnd (qualifying, Path::lanes (v));
        VecF parts[Path::parts];
        Path::reduce (v, parts);
#pragma GCC unroll 4
        for (int p = 0; p < Path::parts; ++p)
            vStore (scratch + p * kTwoSweepChunk + j, parts[p]);
    }
    if (! allLanesSet (qualifying))
        return false;
#pragma GCC unroll 2
    for (int j = 0; j < kTwoSweepChunk; j += kLanes)
    {
        VecF parts[Path::parts];
#pragma GCC unroll 4
        for (int p = 0; p < Path::parts; ++p)
            parts[p] = vLoad (scratch + p * kTwoSweepChunk + j);
        vStoreU (x + j, Path::finish (parts));
    }
    return true;
}

/** The whole pairs of vectors among n elements, in ascending order, each pair on the fast path when both
    vectors qualify and through general (dst, x0, x1) otherwise; returns the number of elements done. Two
    independent vectors a step keep both arithmetic chains in flight. */
template <typename Path, typename General>
inline int inPairs (float* x, int n, General general) noexcept
{
    int i = 0;
    for (; n - i >= 2 * kLanes; i += 2 * kLanes)
    {
        const VecF x0 = vLoadU (x + i);
        const VecF x1 = vLoadU (x + i + kLanes);
        if (allLanesSet (vAnd (Path::lanes (x0), Path::lanes (x1))))
        {
            vStoreU (x + i, computeFast<Path> (x0));
            vStoreU (x + i + kLanes, computeFast<Path> (x1));
        }
        else
            general (x + i, x0, x1);
    }
    return i;
}

/** Chunks in two sweeps, chunks with a non-qualifying element and the rest in pairs; returns the number
    of elements done (all but fewer than two vectors). */
template <typename Path, typename General>
inline int chunksAndPairs (float* x, int n, General general) noexcept
{
    int i = 0;
    for (; n - i >= kTwoSweepChunk; i += kTwoSweepChunk)
        if (! twoSweepChunk<Path> (x + i))
            inPairs<Path> (x + i, kTwoSweepChunk, general);
    return i + inPairs<Path> (x + i, n - i, general);
}

/** The general forms for blocks with a special lane, kept out of line so that the fast loops keep their
    constants in registers. */
__attribute__ ((noinline)) void expGeneralPair (float* dst, VecF x0, VecF x1) noexcept
{
    vStoreU (dst, expVector (x0));
    vStoreU (dst + kLanes, expVector (x1));
}

__attribute__ ((noinline)) void lnGeneralPair (float* dst, VecF x0, VecF x1, int& firstSpecial) noexcept
{
    vStoreU (dst, lnVector (x0, firstSpecial));
    vStoreU (dst + kLanes, lnVector (x1, firstSpecial));
}

// ---- Phase -------------------------------------------------------------------------------------------

constexpr float kPi = 3.14159274f;
constexpr float kHalfPi = 1.57079637f;

/** Refined reciprocal: one Newton step on the estimate. */
inline Vec4 reciprocal4 (Vec4 v) noexcept
{
    const Vec4 y = _mm_rcp_ps (v);
    return _mm_mul_ps (y, _mm_sub_ps (set4 (2.0f), _mm_mul_ps (v, y)));
}

/** atan on [0, 1]: u P(u^2) / Q(u^2). */
inline Vec4 atanUnit4 (Vec4 u) noexcept
{
    const Vec4 z = _mm_mul_ps (u, u);
    Vec4 p = _mm_add_ps (set4 (0.280504555f), _mm_mul_ps (z, set4 (0.00856118929f)));
    p = _mm_add_ps (set4 (1.12023401f), _mm_mul_ps (z, p));
    p = _mm_add_ps (set4 (1.0f), _mm_mul_ps (z, p));
    Vec4 q = _mm_add_ps (set4 (0.565030992f), _mm_mul_ps (z, set4 (0.0490175895f)));
    q = _mm_add_ps (set4 (1.45356715f), _mm_mul_ps (z, q));
    q = _mm_add_ps (set4 (1.0f), _mm_mul_ps (z, q));
    return _mm_mul_ps (_mm_mul_ps (u, p), reciprocal4 (q));
}

inline float withSignOf (float magnitude, float signSource) noexcept
{
    return floatFromBits ((bitsOf (magnitude) & ~kSignBit) | (bitsOf (signSource) & kSignBit));
}

inline float withoutSign (float value) noexcept { return floatFromBits (bitsOf (value) & ~kSignBit); }

inline bool isNaNBits (std::uint32_t bits) noexcept { return (bits & ~kSignBit) > kInfinityBits; }
inline bool isInfinityBits (std::uint32_t bits) noexcept { return (bits & ~kSignBit) == kInfinityBits; }

/** The phase of a value whose real part is zero, infinite or NaN, or whose imaginary part is infinite or NaN. */
inline float specialPhase (float re, float im) noexcept
{
    const auto reBits = bitsOf (re);
    const auto imBits = bitsOf (im);
    if (isNaNBits (reBits))
        return withoutSign (re);
    if (isNaNBits (imBits))
        return withoutSign (im);
    if ((reBits & ~kSignBit) == 0)
        return (imBits & ~kSignBit) == 0 ? 0.0f : withSignOf (kHalfPi, im);
    if (isInfinityBits (reBits))
    {
        const bool negativeRe = (reBits & kSignBit) != 0;
        if (isInfinityBits (imBits))
            return withSignOf (floatFromBits (negativeRe ? 0x4016CBE4u : 0x3F490FDBu), im);
        return negativeRe ? withSignOf (kPi, im) : 0.0f;
    }
    return withSignOf (kHalfPi, im); // finite non-zero real part, infinite imaginary part
}

inline Vec4 phase4 (const float* complexValues) noexcept
{
    Vec4 re, im;
    deinterleave4 (complexValues, re, im);
    const Vec4 absMask = set4Bits (~kSignBit);
    const Vec4 infinity = set4Bits (kInfinityBits);
    Vec4 ax = _mm_and_ps (re, absMask);
    Vec4 ay = _mm_and_ps (im, absMask);
    const Vec4 negativeRe = _mm_cmplt_ps (re, _mm_setzero_ps());
    const Vec4 imSign = _mm_andnot_ps (absMask, im);

    const Vec4 zeroRe = _mm_cmpeq_ps (ax, _mm_setzero_ps());
    const Vec4 special = _mm_or_ps (_mm_or_ps (zeroRe, _mm_cmpnlt_ps (ax, infinity)), _mm_cmpnlt_ps (ay, infinity));
    ax = blend4 (ax, set4 (1.0f), zeroRe);

    // t = ay / ax; the refined estimate only holds for normal divisors below 1e36.
    const Vec4 estimateUsable = _mm_and_ps (_mm_cmpge_ps (ax, set4 (kSmallestNormal)), _mm_cmplt_ps (ax, set4 (1.0e36f)));
    Vec4 t;
    if (_mm_movemask_ps (estimateUsable) == 0xF)
        t = _mm_mul_ps (ay, reciprocal4 (ax));
    else
        t = _mm_div_ps (ay, ax);
    // A ratio beyond 2^120 is pi/2 to float precision; capping it keeps its reciprocal normal.
    t = _mm_min_ps (t, set4 (1.32922800e36f));

    Vec4 angle;
    const Vec4 aboveOne = _mm_cmpgt_ps (t, set4 (1.0f));
    if (_mm_movemask_ps (aboveOne) == 0)
        angle = atanUnit4 (t);
    else
    {
        const Vec4 u = blend4 (t, reciprocal4 (t), aboveOne);
        const Vec4 f = atanUnit4 (u);
        angle = blend4 (f, _mm_sub_ps (set4 (kHalfPi), f), aboveOne);
    }
    angle = blend4 (angle, _mm_sub_ps (set4 (kPi), angle), negativeRe);
    angle = _mm_or_ps (angle, imSign);

    const int specialLanes = _mm_movemask_ps (special);
    if (specialLanes != 0)
    {
        alignas (16) float values[4];
        _mm_store_ps (values, angle);
        for (int lane = 0; lane < 4; ++lane)
            if ((specialLanes >> lane) & 1)
                values[lane] = specialPhase (complexValues[2 * lane], complexValues[2 * lane + 1]);
        angle = _mm_load_ps (values);
    }
    return angle;
}

/** Runs a four-complex-value function over n values; the last 1 to 3 go through a group padded with (1, 1). */
template <typename GroupFunction>
inline void forEachComplexGroup (const float* src, float* dst, int n, GroupFunction groupFunction) noexcept
{
    int i = 0;
    for (; n - i >= 4; i += 4)
        _mm_storeu_ps (dst + i, groupFunction (src + 2 * i));
    if (i < n)
    {
        alignas (16) float padded[8] = { 1, 1, 1, 1, 1, 1, 1, 1 };
        for (int k = 0; k < 2 * (n - i); ++k)
            padded[k] = src[2 * i + k];
        alignas (16) float results[4];
        _mm_store_ps (results, groupFunction (padded));
        for (int k = 0; k < n - i; ++k)
            dst[i + k] = results[k];
    }
}

// ---- Extremes with index -----------------------------------------------------------------------------

template <bool largest>
inline bool beats (float candidate, float current) noexcept
{
    return largest ? candidate > current : candidate < current;
}

template <bool largest>
inline VecF pickVector (VecF a, VecF b) noexcept
{
    if constexpr (largest)
        return vMax (a, b);
    else
        return vMin (a, b);
}

template <bool largest>
inline float extremeOfBlock (const float* src, int n) noexcept
{
    float best = src[0];
    int i = 1;
    if (n - i >= kLanes)
    {
        VecF acc = vLoadU (src + i);
        for (i += kLanes; n - i >= kLanes; i += kLanes)
            acc = pickVector<largest> (acc, vLoadU (src + i));
        alignas (32) float lanes[kLanes];
        vStore (lanes, acc);
        for (float lane : lanes)
            if (beats<largest> (lane, best))
                best = lane;
    }
    for (; i < n; ++i)
        if (beats<largest> (src[i], best))
            best = src[i];
    return best;
}

/** Lowest index in [0, n) whose element equals `value` (bit-equal for a NaN), or -1. */
inline int firstIndexOf (const float* src, int n, float value) noexcept
{
    if (value == value)
    {
        const VecF wanted = vSet (value);
        int i = 0;
        for (; n - i >= kLanes; i += kLanes)
        {
            const int mask = vMoveMask (vEq (vLoadU (src + i), wanted));
            if (mask != 0)
                return i + __builtin_ctz (static_cast<unsigned int> (mask));
        }
        for (; i < n; ++i)
            if (src[i] == value)
                return i;
        return -1;
    }

    const auto bits = bitsOf (value);
    for (int i = 0; i < n; ++i)
        if (bitsOf (src[i]) == bits)
            return i;
    return -1;
}

/** Largest (smallest) element and the lowest index holding it, block by block so each block is searched
    for its index while it is still in cache. Indices are kept as integers, exact at any length. */
template <bool largest>
inline void extremeWithIndex (const float* src, int n, float& valueOut, int& indexOut) noexcept
{
    if (n <= 33)
    {
        float best = src[0];
        int index = 0;
        for (int i = 1; i < n; ++i)
            if (beats<largest> (src[i], best))
            {
                best = src[i];
                index = i;
            }
        valueOut = best;
        indexOut = index;
        return;
    }

    constexpr int blockSize = 2048;
    float best = 0.0f;
    int bestIndex = -1;
    for (int start = 0; start < n; start += blockSize)
    {
        const int count = minInt (blockSize, n - start);
        const float blockBest = extremeOfBlock<largest> (src + start, count);
        if (bestIndex < 0 || beats<largest> (blockBest, best))
        {
            const int found = firstIndexOf (src + start, count, blockBest);
            if (found >= 0)
            {
                best = src[start + found];
                bestIndex = start + found;
            }
            else if (bestIndex < 0)
            {
                best = src[start];
                bestIndex = start;
            }
        }
    }
    valueOut = best;
    indexOut = bestIndex;
}

// ---- Sums of values and squares ----------------------------------------------------------------------

#if VKL_LANES == 8
constexpr int kStatisticsBlock = 8192;
#else
constexpr int kStatisticsBlock = 32768;
#endif

inline void addWidened (double* totals, VecF values) noexcept
{
    alignas (32) float lanes[kLanes];
    vStore (lanes, values);
    for (int lane = 0; lane < kLanes; ++lane)
        totals[lane % 4] += static_cast<double> (lanes[lane]);
}

/** S1 = sum x and S2 = sum x^2 with single-precision partial sums over blocks carried into double. */
inline void sumsBlocked (const float* src, int n, double& s1, double& s2) noexcept
{
    double totals1[4] = {}, totals2[4] = {};
    int i = elementsToBoundary (src, 32, n);
    float head1 = 0.0f, head2 = 0.0f;
    for (int k = 0; k < i; ++k)
    {
        head1 += src[k];
        head2 += src[k] * src[k];
    }

    while (i < n)
    {
        const int end = (n - i >= kStatisticsBlock) ? i + kStatisticsBlock : n;
        VecF a1[4] = { vZero(), vZero(), vZero(), vZero() };
        VecF a2[4] = { vZero(), vZero(), vZero(), vZero() };
        for (; end - i >= 4 * kLanes; i += 4 * kLanes)
            for (int a = 0; a < 4; ++a)
            {
                const VecF v = vLoad (src + i + a * kLanes);
                a1[a] = vAdd (a1[a], v);
                a2[a] = vAdd (a2[a], vMul (v, v));
            }
        for (; end - i >= kLanes; i += kLanes)
        {
            const VecF v = vLoad (src + i);
            a1[0] = vAdd (a1[0], v);
            a2[0] = vAdd (a2[0], vMul (v, v));
        }
        addWidened (totals1, vAdd (vAdd (a1[0], a1[2]), vAdd (a1[1], a1[3])));
        addWidened (totals2, vAdd (vAdd (a2[0], a2[2]), vAdd (a2[1], a2[3])));
        for (; i < end; ++i)
        {
            head1 += src[i];
            head2 += src[i] * src[i];
        }
    }

    s1 = static_cast<double> (head1) + ((totals1[0] + totals1[1]) + (totals1[2] + totals1[3]));
    s2 = static_cast<double> (head2) + ((totals2[0] + totals2[1]) + (totals2[2] + totals2[3]));
}

inline void sumsDouble (const float* src, int n, double& s1, double& s2) noexcept
{
    double a1[4] = {}, a2[4] = {};
    for (int i = 0; i < n; ++i)
    {
        const double v = static_cast<double> (loadScalar (src + i));
        a1[i & 3] += v;
        a2[i & 3] += v * v;
    }
    s1 = (a1[0] + a1[1]) + (a1[2] + a1[3]);
    s2 = (a2[0] + a2[1]) + (a2[2] + a2[3]);
}
} // namespace

// ---- Entries -----------------------------------------------------------------------------------------

vklStatus vklZero (float* dst, int n) noexcept
{
    if (dst == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;

    auto* bytes = reinterpret_cast<unsigned char*> (dst);
    const auto byteCount = static_cast<std::size_t> (n) * 4u;
    if (fillShouldStream (byteCount))
        zeroStreaming (bytes, byteCount);
    else
        zeroOrdinary (bytes, byteCount);
    return vklStsOk;
}

vklStatus vklThresholdLessThan (float* srcDst, int n, float level, float value) noexcept
{
    if (srcDst == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;
    const VecF levels = vSet (level);
    const VecF values = vSet (value);
    transformInPlace (
        srcDst, n, [&] (VecF x) noexcept { return vBlend (values, x, vLe (levels, x)); },
        [=] (float x) noexcept { return level <= x ? x : value; });
    return vklStsOk;
}

vklStatus vklThresholdGreaterThan (float* srcDst, int n, float level, float value) noexcept
{
    if (srcDst == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;
    const VecF levels = vSet (level);
    const VecF values = vSet (value);
    transformInPlace (
        srcDst, n, [&] (VecF x) noexcept { return vBlend (x, values, vGt (x, levels)); },
        [=] (float x) noexcept { return x > level ? value : x; });
    return vklStsOk;
}

vklStatus vklAddConstant (float c, float* srcDst, int n) noexcept
{
    if (srcDst == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;
    if (c == 0.0f)
        return vklStsOk;
    const VecF constant = vSet (c);
    transformInPlace (
        srcDst, n, [&] (VecF x) noexcept { return vAdd (x, constant); }, [=] (float x) noexcept { return x + c; });
    return vklStsOk;
}

vklStatus vklMulConstant (float c, float* srcDst, int n) noexcept
{
    if (srcDst == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;
    if (c == 1.0f)
        return vklStsOk;
    if (c == 0.0f)
        return vklZero (srcDst, n);
    const VecF constant = vSet (c);
    transformInPlace (
        srcDst, n, [&] (VecF x) noexcept { return vMul (x, constant); }, [=] (float x) noexcept { return x * c; });
    return vklStsOk;
}

vklStatus vklAdd (const float* src, float* srcDst, int n) noexcept
{
    if (src == nullptr || srcDst == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;
    combineInPlace (
        src, srcDst, n, [] (VecF s, VecF d) noexcept { return vAdd (d, s); }, [] (float s, float d) noexcept { return d + s; });
    return vklStsOk;
}

vklStatus vklSub (const float* src, float* srcDst, int n) noexcept
{
    if (src == nullptr || srcDst == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;
    combineInPlace (
        src, srcDst, n, [] (VecF s, VecF d) noexcept { return vSub (d, s); }, [] (float s, float d) noexcept { return d - s; });
    return vklStsOk;
}

vklStatus vklMul (const float* src, float* srcDst, int n) noexcept
{
    if (src == nullptr || srcDst == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;
    combineInPlace (
        src, srcDst, n, [] (VecF s, VecF d) noexcept { return vMul (d, s); }, [] (float s, float d) noexcept { return d * s; });
    return vklStsOk;
}

vklStatus vklAbs (float* srcDst, int n) noexcept
{
    if (srcDst == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;
    const VecF absMask = vSetBits (~kSignBit);
    transformInPlace (
        srcDst, n, [&] (VecF x) noexcept { return vAnd (x, absMask); },
        [] (float x) noexcept { return floatFromBits (bitsOf (x) & ~kSignBit); });
    return vklStsOk;
}

vklStatus vklMaxElementwise (const float* src, float* srcDst, int n) noexcept
{
    if (src == nullptr || srcDst == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;
    combineInPlace (
        // maxps gives its first operand only when it compares greater, else the second: exactly s > d ? s : d,
        // NaNs and signed zeros included.
        src, srcDst, n, [] (VecF s, VecF d) noexcept { return vMax (s, d); },
        [] (float s, float d) noexcept { return s > d ? s : d; });
    return vklStsOk;
}

vklStatus vklMagnitude (const float* src, float* magOut, int n) noexcept
{
    if (src == nullptr || magOut == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;
    forEachComplexGroup (src, magOut, n, [] (const float* group) noexcept { return modulus4 (group); });
    return vklStsOk;
}

vklStatus vklPhase (const float* src, float* phaseOut, int n) noexcept
{
    if (src == nullptr || phaseOut == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;
    forEachComplexGroup (src, phaseOut, n, [] (const float* group) noexcept { return phase4 (group); });
    return vklStsOk;
}

vklStatus vklExp (float* srcDst, int n) noexcept
{
    if (srcDst == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;

    int i = chunksAndPairs<ExpFastPath> (srcDst, n, expGeneralPair);
    for (; n - i >= kLanes; i += kLanes)
        vStoreU (srcDst + i, expVector (vLoadU (srcDst + i)));
    if (i < n)
    {
        alignas (32) float group[kLanes] = {};
        for (int k = 0; k < n - i; ++k)
            group[k] = srcDst[i + k];
        vStore (group, expVector (vLoad (group)));
        for (int k = 0; k < n - i; ++k)
            srcDst[i + k] = group[k];
    }
    return vklStsOk;
}

vklStatus vklLn (float* srcDst, int n) noexcept
{
    if (srcDst == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;

    // Elements are visited in ascending order, so the status names the kind of the first zero or
    // sign-set input of the whole vector.
    int firstSpecial = 0;
    int i = chunksAndPairs<LnFastPath> (srcDst, n, [&firstSpecial] (float* dst, VecF x0, VecF x1) noexcept {
        lnGeneralPair (dst, x0, x1, firstSpecial);
    });
    for (; n - i >= kLanes; i += kLanes)
        vStoreU (srcDst + i, lnVector (vLoadU (srcDst + i), firstSpecial));
    if (i < n)
    {
        alignas (32) float group[kLanes];
        for (int k = 0; k < kLanes; ++k)
            group[k] = k < n - i ? srcDst[i + k] : 1.0f;
        vStore (group, lnVector (vLoad (group), firstSpecial));
        for (int k = 0; k < n - i; ++k)
            srcDst[i + k] = group[k];
    }
    return firstSpecial;
}

vklStatus vklStdDev (const float* src, int n, float* out, int hint) noexcept
{
    if (src == nullptr || out == nullptr)
        return vklStsNullPtr;
    if (n < 2)
        return vklStsBadLength;

    double s1 = 0.0, s2 = 0.0;
    if (hint == 1 && (addressOf (src) & 3u) == 0)
        sumsBlocked (src, n, s1, s2);
    else
        sumsDouble (src, n, s1, s2);

    const double count = static_cast<double> (n);
    const double v = count * s2 - s1 * s1;
    *out = v > 0.0 ? static_cast<float> (__builtin_sqrt (v / ((count - 1.0) * count))) : 0.0f;
    return vklStsOk;
}

vklStatus vklMaxIndex (const float* src, int n, float* maxOut, int* indexOut) noexcept
{
    if (src == nullptr || maxOut == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;
    if (indexOut == nullptr)
    {
        vklMaxKernel (src, n, maxOut);
        return vklStsOk;
    }
    extremeWithIndex<true> (src, n, *maxOut, *indexOut);
    return vklStsOk;
}

vklStatus vklMinIndex (const float* src, int n, float* minOut, int* indexOut) noexcept
{
    if (src == nullptr || minOut == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;
    if (indexOut == nullptr)
    {
        vklMinKernel (src, n, minOut);
        return vklStsOk;
    }
    extremeWithIndex<false> (src, n, *minOut, *indexOut);
    return vklStsOk;
}

vklStatus vklDot (const float* a, const float* b, int n, float* out) noexcept
{
    if (a == nullptr || b == nullptr || out == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;

    if (n < 16)
    {
        float even = 0.0f, odd = 0.0f;
        int i = 0;
        for (; i + 1 < n; i += 2)
        {
            even += a[i] * b[i];
            odd += a[i + 1] * b[i + 1];
        }
        if (i < n)
            even += a[i] * b[i];
        *out = even + odd;
        return vklStsOk;
    }

    VecF acc[4] = { vZero(), vZero(), vZero(), vZero() };
    int i = 0;
    for (; n - i >= 4 * kLanes; i += 4 * kLanes)
        for (int k = 0; k < 4; ++k)
            acc[k] = vAdd (acc[k], vMul (vLoadU (a + i + k * kLanes), vLoadU (b + i + k * kLanes)));
    for (; n - i >= kLanes; i += kLanes)
        acc[0] = vAdd (acc[0], vMul (vLoadU (a + i), vLoadU (b + i)));
    float sum = horizontalSum (vAdd (vAdd (acc[0], acc[1]), vAdd (acc[2], acc[3])));
    for (; i < n; ++i)
        sum += a[i] * b[i];
    *out = sum;
    return vklStsOk;
}

vklStatus vklNormL2 (const float* src, int n, float* out) noexcept
{
    if (src == nullptr || out == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;

    Vec4 first = _mm_setzero_ps(), second = _mm_setzero_ps();
    int i = 0;
    for (; n - i >= 8; i += 8)
    {
        const Vec4 x0 = _mm_loadu_ps (src + i);
        const Vec4 x1 = _mm_loadu_ps (src + i + 4);
        first = _mm_add_ps (first, _mm_mul_ps (x0, x0));
        second = _mm_add_ps (second, _mm_mul_ps (x1, x1));
    }
    float sum = horizontalSum4 (_mm_add_ps (first, second));
    for (; i < n; ++i)
        sum += src[i] * src[i];
    *out = __builtin_sqrtf (sum);
    return vklStsOk;
}

vklStatus vklMulPacked (const float* src, float* srcDst, int n) noexcept
{
    if (src == nullptr || srcDst == nullptr)
        return vklStsNullPtr;
    if (n < 1)
        return vklStsBadLength;

    srcDst[0] *= src[0];
    int i = 1;
    if ((n & 1) == 0)
    {
        srcDst[1] *= src[1];
        i = 2;
    }
    for (; i + 1 < n; i += 2)
    {
        const float sr = src[i], si = src[i + 1];
        const float dr = srcDst[i], di = srcDst[i + 1];
        const float realA = sr * dr, realB = si * di;
        const float imagA = dr * si, imagB = di * sr;
        srcDst[i] = realA - realB;
        srcDst[i + 1] = imagA + imagB;
    }
    return vklStsOk;
}
} // namespace vkl::VKL_BUILD_NAMESPACE
