// Vector sine and cosine. Compiled once per instruction-set build; see VklSimd.h.
//
// Method (every build): k = nearest integer to x 2/pi in single precision, then in double precision
// r = x - k pi/2 (pi/2 in two parts, the first short enough that k times it is exact for |k| < 2^14),
// |r| <= about pi/4, minimax polynomials for sin r and cos r, one rounding to single precision, and the
// quadrant k mod 4 choosing and signing the results. Groups holding an argument above 10000, an infinity
// or a NaN are done element by element in double precision, where the platform's sin and cos reduce
// arguments of any size exactly.

#include "dsp/vector/kernels/VklErrorHook.h"
#include "dsp/vector/kernels/VklKernels.h"
#include "dsp/vector/kernels/VklSimd.h"

#include <math.h>

namespace vkl::VKL_BUILD_NAMESPACE
{
namespace
{
#if VKL_LANES == 8
struct Double4
{
    __m256d v;

    static Double4 fromFloats (Vec4 x) noexcept { return { _mm256_cvtps_pd (x) }; }
    static Double4 splat (double value) noexcept { return { _mm256_set1_pd (value) }; }
    Vec4 toFloats() const noexcept { return _mm256_cvtpd_ps (v); }
    friend Double4 operator+ (Double4 a, Double4 b) noexcept { return { _mm256_add_pd (a.v, b.v) }; }
    friend Double4 operator- (Double4 a, Double4 b) noexcept { return { _mm256_sub_pd (a.v, b.v) }; }
    friend Double4 operator* (Double4 a, Double4 b) noexcept { return { _mm256_mul_pd (a.v, b.v) }; }
};
#else
struct Double4
{
    __m128d low, high;

    static Double4 fromFloats (Vec4 x) noexcept { return { _mm_cvtps_pd (x), _mm_cvtps_pd (_mm_movehl_ps (x, x)) }; }
    static Double4 splat (double value) noexcept { return { _mm_set1_pd (value), _mm_set1_pd (value) }; }
    Vec4 toFloats() const noexcept { return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high)); }
    friend Double4 operator+ (Double4 a, Double4 b) noexcept { return { _mm_add_pd (a.low, b.low), _mm_add_pd (a.high, b.high) }; }
    friend Double4 operator- (Double4 a, Double4 b) noexcept { return { _mm_sub_pd (a.low, b.low), _mm_sub_pd (a.high, b.high) }; }
    friend Double4 operator* (Double4 a, Double4 b) noexcept { return { _mm_mul_pd (a.low, b.low), _mm_mul_pd (a.high, b.high) }; }
};
#endif

constexpr std::uint32_t kMainPathLimitBits = 0x461C4000u; // 10000.0f
constexpr std::uint32_t kDomainErrorNaNBits = 0xFFC00000u;

#if VKL_LANES == 8
constexpr const char* kHookName = "";
#else
constexpr const char* kHookName = "sSinCos_HA";
#endif

/** True when every lane's |x| is at most 10000 (NaNs and infinities are above). */
inline bool inMainRange (Vec4 x) noexcept
{
    const __m128i magnitudeBits = _mm_and_si128 (_mm_castps_si128 (x), _mm_set1_epi32 (0x7FFFFFFF));
    const __m128i above = _mm_cmpgt_epi32 (magnitudeBits, _mm_set1_epi32 (static_cast<int> (kMainPathLimitBits)));
    return _mm_movemask_ps (_mm_castsi128_ps (above)) == 0;
}

#if VKL_LANES == 8
/** The lanes whose |x| is above 10000; the unordered compare counts NaNs as above, like the integer test. */
inline VecF aboveMainRange (VecF x) noexcept
{
    return _mm256_cmp_ps (vAnd (x, vSetBits (0x7FFFFFFFu)), vSetBits (kMainPathLimitBits), _CMP_NLE_UQ);
}
#endif

/** True when every lane of x[0] to x[7] has |x| at most 10000 (first and second hold the two halves). */
inline bool inMainRange (const float* x, Vec4 first, Vec4 second) noexcept
{
#if VKL_LANES == 8
    (void) first;
    (void) second;
    return vMoveMask (aboveMainRange (vLoadU (x))) == 0;
#else
    (void) x;
    const __m128i magnitudeMask = _mm_set1_epi32 (0x7FFFFFFF);
    const __m128i limit = _mm_set1_epi32 (static_cast<int> (kMainPathLimitBits));
    const __m128i above = _mm_or_si128 (_mm_cmpgt_epi32 (_mm_and_si128 (_mm_castps_si128 (first), magnitudeMask), limit),
                                        _mm_cmpgt_epi32 (_mm_and_si128 (_mm_castps_si128 (second), magnitudeMask), limit));
    return _mm_movemask_ps (_mm_castsi128_ps (above)) == 0;
#endif
}

/** Loads x[0] to x[7] into first and second; true when all of them are in the main range. */
inline bool loadGroupInRange (const float* x, Vec4& first, Vec4& second) noexcept
{
    first = _mm_loadu_ps (x);
    second = _mm_loadu_ps (x + 4);
    return inMainRange (x, first, second);
}

/** The reduced argument of four lanes: r = x - k pi/2, z = r^2, and 1.5 2^23 + k for the quadrant. */
struct Reduced4
{
    Double4 r, z;
    __m128i quadrantBits;
};

/** r = x - k pi/2 in double precision, for the integers k of the single-precision rounding. */
inline Double4 reducedArgument (Vec4 x, Vec4 k) noexcept
{
    const Double4 kd = Double4::fromFloats (k);
    return Double4::fromFloats (x) - kd * Double4::splat (1.5707963267923333) - kd * Double4::splat (2.563344151594519e-12);
}

inline Reduced4 reduce4 (Vec4 x) noexcept
{
    const Vec4 shifted = _mm_add_ps (_mm_mul_ps (x, set4 (0.636619747f)), set4 (12582912.0f));
    // shifted holds 1.5 2^23 + k, whose bit pattern ends in the low bits of k (two's complement), so the
    // quadrant k mod 4 is read from it directly.
    const Double4 r = reducedArgument (x, _mm_sub_ps (shifted, set4 (12582912.0f)));
    return { r, r * r, _mm_castps_si128 (shifted) };
}

/** sin r and cos r of four lanes, still in double precision, with the quadrant bits carried along. */
struct Evaluated4
{
    Double4 sinR, cosR;
    __m128i quadrantBits;
};

inline Evaluated4 evaluate4 (const Reduced4& reduced) noexcept
{
    const Double4 r = reduced.r;
    const Double4 z = reduced.z;

    // The inner polynomials in two halves joined by z^2 rather than fully nested: shorter dependency chains,
    // and in double precision the different rounding is far below the single-precision result's.
    const Double4 z2 = z * z;
    const Double4 sinPoly = (Double4::splat (-0.16666654612881793) + z * Double4::splat (0.008332160761521766))
                            + z2 * Double4::splat (-0.00019515283190447318);
    const Double4 sinR = r * (Double4::splat (1.0) + z * sinPoly);

    const Double4 cosPoly = (Double4::splat (-0.5) + z * Double4::splat (0.04166664568297557))
                            + z2 * (Double4::splat (-0.0013887316254360454) + z * Double4::splat (2.443315705834904e-05));
    const Double4 cosR = Double4::splat (1.0) + z * cosPoly;
    return { sinR, cosR, reduced.quadrantBits };
}

inline void finish4 (const Evaluated4& evaluated, Vec4& sinOut, Vec4& cosOut) noexcept
{
    const Vec4 sr = evaluated.sinR.toFloats();
    const Vec4 cr = evaluated.cosR.toFloats();

    // Quadrant q: sin is sr, cr, -sr, -cr and cos is cr, -sr, -cr, sr for q = 0, 1, 2, 3. Bit 0 of q swaps
    // the two, bit 1 negates the sine, and the cosine is negated when exactly one of them is set.
    const __m128i quadrantBits = evaluated.quadrantBits;
    const __m128i swapBit = _mm_slli_epi32 (quadrantBits, 31);
    const __m128i sinSignBits = _mm_and_si128 (_mm_slli_epi32 (quadrantBits, 30), _mm_set1_epi32 (static_cast<int> (kSignBit)));
    const Vec4 sinSign = _mm_castsi128_ps (sinSignBits);
    const Vec4 cosSign = _mm_castsi128_ps (_mm_xor_si128 (sinSignBits, swapBit));
#if defined(VKL_BUILD_SSE2)
    const Vec4 swapped = _mm_castsi128_ps (_mm_srai_epi32 (swapBit, 31)); // the and/or blend needs whole-lane masks
#else
    const Vec4 swapped = _mm_castsi128_ps (swapBit); // blendv looks only at the sign bit
#endif
    sinOut = _mm_xor_ps (blend4 (sr, cr, swapped), sinSign);
    cosOut = _mm_xor_ps (blend4 (cr, sr, swapped), cosSign);
}

inline void sinCosMain4 (Vec4 x, Vec4& sinOut, Vec4& cosOut) noexcept
{
    finish4 (evaluate4 (reduce4 (x)), sinOut, cosOut);
}

/** One element outside the main range (or in a group with one); returns true for an infinity. */
inline bool sinCosSpecial (const float* x, float* sinOut, float* cosOut, int index) noexcept
{
    const float value = *x;
    const std::uint32_t magnitudeBits = bitsOf (value) & 0x7FFFFFFFu;
    if (magnitudeBits == kInfinityBits)
    {
        *sinOut = floatFromBits (kDomainErrorNaNBits);
        *cosOut = floatFromBits (kDomainErrorNaNBits);
        vklRaiseFpException (vklFpInvalid, index, x, nullptr, sinOut, cosOut, kHookName);
        return true;
    }
    if (magnitudeBits > kInfinityBits)
    {
        *sinOut = value * value;
        *cosOut = value * value;
        return false;
    }
    if (magnitudeBits == 0)
    {
        *sinOut = value;
        *cosOut = 1.0f;
        return false;
    }
    const double argument = static_cast<double> (value);
    *sinOut = static_cast<float> (::sin (argument));
    *cosOut = static_cast<float> (::cos (argument));
    return false;
}

/** Four elements starting at x: the vector path when all are in range, else one by one. */
inline bool sinCosGroup (const float* x, float* sinOut, float* cosOut, int firstIndex) noexcept
{
    const Vec4 values = _mm_loadu_ps (x);
    if (inMainRange (values))
    {
        Vec4 s, c;
        sinCosMain4 (values, s, c);
        _mm_storeu_ps (sinOut, s);
        _mm_storeu_ps (cosOut, c);
        return false;
    }

    bool sawInfinity = false;
    for (int lane = 0; lane < 4; ++lane)
        sawInfinity |= sinCosSpecial (x + lane, sinOut + lane, cosOut + lane, firstIndex + lane);
    return sawInfinity;
}

inline bool sinCosSingle (const float* x, float* sinOut, float* cosOut, int index) noexcept
{
    const Vec4 value = _mm_set_ss (*x);
    if (! inMainRange (value))
        return sinCosSpecial (x, sinOut, cosOut, index);

    Vec4 s, c;
    sinCosMain4 (value, s, c);
    *sinOut = _mm_cvtss_f32 (s);
    *cosOut = _mm_cvtss_f32 (c);
    return false;
}

/** Eight elements starting at x + i, which are not all in the main range. */
inline bool sinCosEightSpecial (const float* x, float* sinOut, float* cosOut, int i) noexcept
{
    const bool firstSawInfinity = sinCosGroup (x + i, sinOut + i, cosOut + i, i);
    const bool secondSawInfinity = sinCosGroup (x + i + 4, sinOut + i + 4, cosOut + i + 4, i + 4);
    return firstSawInfinity || secondSawInfinity;
}

/** Rounds, selects and stores the results of the group of eight at index i. */
inline void storeEight (const Evaluated4& low, const Evaluated4& high, float* sinOut, float* cosOut, int i) noexcept
{
    Vec4 s0, c0, s1, c1;
    finish4 (low, s0, c0);
    finish4 (high, s1, c1);
    _mm_storeu_ps (sinOut + i, s0);
    _mm_storeu_ps (cosOut + i, c0);
    _mm_storeu_ps (sinOut + i + 4, s1);
    _mm_storeu_ps (cosOut + i + 4, c1);
}

/** Elements begin to end - 1 (indices into x, sinOut and cosOut): groups of eight on the vector path
    when all are in range, else one by one, and the last (end - begin) mod 8 elements one at a time.
    Returns true when some element was infinite. */
inline bool sinCosGroups (const float* x, float* sinOut, float* cosOut, int begin, int end) noexcept
{
    bool sawInfinity = false;
    int i = begin;
    while (end - i >= 8)
    {
        Vec4 first, second;
        if (! loadGroupInRange (x + i, first, second))
        {
            sawInfinity |= sinCosEightSpecial (x, sinOut, cosOut, i);
            i += 8;
            continue;
        }

#if VKL_LANES == 8
        // A run of groups of eight in range, software-pipelined in three stages: each step reduces
        // one group, evaluates the polynomials of the group before and rounds and stores the one before
        // that, so the long convert-reduce-polynomial-convert chains of consecutive groups overlap.
        Reduced4 reduced0 = reduce4 (first);
        Reduced4 reduced1 = reduce4 (second);
        int j = i + 8;
        if (end - j >= 8 && loadGroupInRange (x + j, first, second))
        {
            Evaluated4 evaluated0 = evaluate4 (reduced0);
            Evaluated4 evaluated1 = evaluate4 (reduced1);
            reduced0 = reduce4 (first);
            reduced1 = reduce4 (second);
            for (j += 8; end - j >= 8; j += 8)
            {
                if (! __builtin_expect (loadGroupInRange (x + j, first, second), 1))
                    break;
                const Reduced4 next0 = reduce4 (first);
                const Reduced4 next1 = reduce4 (second);
                const Evaluated4 nextEvaluated0 = evaluate4 (reduced0);
                const Evaluated4 nextEvaluated1 = evaluate4 (reduced1);
                storeEight (evaluated0, evaluated1, sinOut, cosOut, j - 16);
                reduced0 = next0;
                reduced1 = next1;
                evaluated0 = nextEvaluated0;
                evaluated1 = nextEvaluated1;
            }
            storeEight (evaluated0, evaluated1, sinOut, cosOut, j - 16);
        }
        storeEight (evaluate4 (reduced0), evaluate4 (reduced1), sinOut, cosOut, j - 8);
#else
        // The same in two stages (a third measured slower in the four-lane builds): each step reduces the
        // next group while the polynomials of the one before are evaluated.
        Reduced4 pending0 = reduce4 (first);
        Reduced4 pending1 = reduce4 (second);
        int j = i + 8;
        for (; end - j >= 8; j += 8)
        {
            if (! __builtin_expect (loadGroupInRange (x + j, first, second), 1))
                break;
            const Reduced4 next0 = reduce4 (first);
            const Reduced4 next1 = reduce4 (second);
            storeEight (evaluate4 (pending0), evaluate4 (pending1), sinOut, cosOut, j - 8);
            pending0 = next0;
            pending1 = next1;
        }
        storeEight (evaluate4 (pending0), evaluate4 (pending1), sinOut, cosOut, j - 8);
#endif
        i = j;
    }
    for (; i < end; ++i)
        sawInfinity |= sinCosSingle (x + i, sinOut + i, cosOut + i, i);
    return sawInfinity;
}

#if VKL_LANES == 8
/** Elements per chunk of the two-sweep loop: the reduced arguments (doubles) and quadrant bits of a chunk
    take 3 KiB of stack, well inside the first-level cache. */
constexpr int kSinCosChunk = 256;

/** One chunk in two sweeps: the first checks the range and reduces every element (eight lanes in single
    precision, then two four-lane halves in double), the second evaluates the polynomials, rounds and
    selects. Each sweep's dependency chain is about half the whole computation's and needs few registers,
    so the processor overlaps many more groups than the staged loop of sinCosGroups can. The operations
    per element are those of sinCosMain4, so the results are the same bit for bit. Returns false, with
    nothing written, when some element is outside the main range. */
inline bool sinCosChunk (const float* x, float* sinOut, float* cosOut) noexcept
{
    alignas (32) double reducedArguments[kSinCosChunk];
    alignas (32) float shiftedValues[kSinCosChunk];
    VecF above = _mm256_setzero_ps();
    for (int j = 0; j < kSinCosChunk; j += 8)
    {
        const VecF v = vLoadU (x + j);
        above = vOr (above, aboveMainRange (v));
        const VecF shifted = vAdd (vMul (v, vSet (0.636619747f)), vSet (12582912.0f));
        const VecF k = vSub (shifted, vSet (12582912.0f));
        vStore (shiftedValues + j, shifted);
        _mm256_store_pd (reducedArguments + j, reducedArgument (_mm256_castps256_ps128 (v), _mm256_castps256_ps128 (k)).v);
        _mm256_store_pd (reducedArguments + j + 4, reducedArgument (_mm256_extractf128_ps (v, 1), _mm256_extractf128_ps (k, 1)).v);
    }
    if (vMoveMask (above) != 0)
        return false;

    for (int j = 0; j < kSinCosChunk; j += 4)
    {
        const Double4 r { _mm256_load_pd (reducedArguments + j) };
        const __m128i quadrantBits = _mm_load_si128 (reinterpret_cast<const __m128i*> (shiftedValues + j));
        Vec4 s, c;
        finish4 (evaluate4 ({ r, r * r, quadrantBits }), s, c);
        _mm_storeu_ps (sinOut + j, s);
        _mm_storeu_ps (cosOut + j, c);
    }
    return true;
}
#endif

/** The whole vector: in the AVX build chunks in two sweeps where every element is in range, the rest by
    groups. Chunks go in ascending order, so infinities still reach the hook in the order of their indices. */
inline bool sinCosAll (const float* x, float* sinOut, float* cosOut, int n) noexcept
{
    bool sawInfinity = false;
    int i = 0;
#if VKL_LANES == 8
    for (; n - i >= kSinCosChunk; i += kSinCosChunk)
        if (! sinCosChunk (x + i, sinOut + i, cosOut + i))
            sawInfinity |= sinCosGroups (x, sinOut, cosOut, i, i + kSinCosChunk);
#endif
    const bool restSawInfinity = sinCosGroups (x, sinOut, cosOut, i, n);
    return sawInfinity || restSawInfinity;
}
} // namespace

vklStatus vklSinCos (const float* x, float* sinOut, float* cosOut, int n) noexcept
{
#if VKL_LANES == 8
    if (n <= 0)
        return vklStsBadLength;
    if (x == nullptr || sinOut == nullptr || cosOut == nullptr)
        return vklStsNullPtr;
    return sinCosAll (x, sinOut, cosOut, n) ? vklStsDomainWarning : vklStsOk;
#else
    if (cosOut == nullptr || sinOut == nullptr || x == nullptr)
        return vklStsNullPtr;
    if (n <= 0)
        return vklStsBadLength;

    // The reduction relies on round-to-nearest and on subnormals being kept: flush-to-zero,
    // denormals-are-zero and directed rounding are switched off for the call.
    constexpr unsigned int flushToZero = 0x8000u, denormalsAreZero = 0x0040u, roundingControl = 0x6000u;
    constexpr unsigned int unwanted = flushToZero | denormalsAreZero | roundingControl;
    const unsigned int callerMxcsr = readMxcsr();
    const bool changed = (callerMxcsr & unwanted) != 0;
    if (changed)
        writeMxcsr (callerMxcsr & ~unwanted);

    const bool sawInfinity = sinCosAll (x, sinOut, cosOut, n);

    if (changed)
        writeMxcsr (callerMxcsr);
    return sawInfinity ? vklStsDomainWarning : vklStsOk;
#endif
}
} // namespace vkl::VKL_BUILD_NAMESPACE
