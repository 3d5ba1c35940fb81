#include "dsp/vector/ComplexVector.h"

#include "dsp/vector/VectorOperations.h"
#include "dsp/vector/kernels/VklDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
#define LIRADO_POLAR_AVX 1
#else
#define LIRADO_POLAR_AVX 0
#endif

namespace
{
// An uninitialised block of 2n floats; 2n is formed in size_t so that no count that fits an int can wrap.
float* allocateElements (int numComplex)
{
    if (numComplex < 0 || static_cast<std::size_t> (numComplex) * 2 > static_cast<std::size_t> (2147483647))
        throw std::bad_alloc();

    vmrfInitDispatch (-1);
    return vmrfAllocFloat (2 * numComplex);
}
#if defined(__SSE2__)
/** Largest |angle| taken by the four-lane polar form; beyond it, and for infinities and NaNs, the
    C library's cos and sin. Up to here the quadrant count k = round (angle · 2/pi) stays below 2^13, so the
    reduction angle - k · (pi/2) below is exact to double precision. */
constexpr float polarFastLimit = 8192.0f;

/** radius · (cos, sin) of two angles in double precision: reduction by pi/2 in two parts (the first
    with 32 significant bits, so k times it is exact), Taylor polynomials on [-pi/4, pi/4] whose error is
    far below single precision, product with the radius; the quadrant's swap and signs come later. */
inline void scaledCosSin2 (__m128d angle, __m128d radius, __m128i& quadrant, __m128d& scaledCos, __m128d& scaledSin) noexcept
{
    quadrant = _mm_cvtpd_epi32 (_mm_mul_pd (angle, _mm_set1_pd (0.6366197723675814)));
    const __m128d k = _mm_cvtepi32_pd (quadrant);
    const __m128d r = _mm_sub_pd (_mm_sub_pd (angle, _mm_mul_pd (k, _mm_set1_pd (1.5707963267341256))),
                                  _mm_mul_pd (k, _mm_set1_pd (6.077100506506192e-11)));
    const __m128d z = _mm_mul_pd (r, r);
    __m128d sinPoly = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (-2.505210838544172e-08), z), _mm_set1_pd (2.7557319223985893e-06));
    sinPoly = _mm_add_pd (_mm_mul_pd (sinPoly, z), _mm_set1_pd (-0.0001984126984126984));
    sinPoly = _mm_add_pd (_mm_mul_pd (sinPoly, z), _mm_set1_pd (0.008333333333333333));
    sinPoly = _mm_add_pd (_mm_mul_pd (sinPoly, z), _mm_set1_pd (-0.16666666666666666));
    // sin r has the sign of r on [-pi/4, pi/4]; setting it keeps sin (-0) = -0.
    const __m128d signBit = _mm_set1_pd (-0.0);
    __m128d sine = _mm_add_pd (r, _mm_mul_pd (_mm_mul_pd (sinPoly, z), r));
    sine = _mm_or_pd (_mm_andnot_pd (signBit, sine), _mm_and_pd (signBit, r));
    __m128d cosPoly = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (2.08767569878681e-09), z), _mm_set1_pd (-2.755731922398589e-07));
    cosPoly = _mm_add_pd (_mm_mul_pd (cosPoly, z), _mm_set1_pd (2.48015873015873e-05));
    cosPoly = _mm_add_pd (_mm_mul_pd (cosPoly, z), _mm_set1_pd (-0.001388888888888889));
    cosPoly = _mm_add_pd (_mm_mul_pd (cosPoly, z), _mm_set1_pd (0.041666666666666664));
    cosPoly = _mm_add_pd (_mm_mul_pd (cosPoly, z), _mm_set1_pd (-0.5));
    const __m128d cosine = _mm_add_pd (_mm_set1_pd (1.0), _mm_mul_pd (cosPoly, z));
    scaledCos = _mm_mul_pd (cosine, radius);
    scaledSin = _mm_mul_pd (sine, radius);
}

/** radius · (cos (angle), sin (angle)) of four angles with |angle| <= polarFastLimit, evaluated in
    double precision and rounded once, so each part is within about half a unit in the last place. */
inline void polar4 (__m128 angle, __m128 radius, __m128& x, __m128& y) noexcept
{
    __m128i quadrantLow, quadrantHigh;
    __m128d cosLow, sinLow, cosHigh, sinHigh;
    scaledCosSin2 (_mm_cvtps_pd (angle), _mm_cvtps_pd (radius), quadrantLow, cosLow, sinLow);
    scaledCosSin2 (_mm_cvtps_pd (_mm_movehl_ps (angle, angle)), _mm_cvtps_pd (_mm_movehl_ps (radius, radius)),
                   quadrantHigh, cosHigh, sinHigh);
    const __m128 cosine = _mm_movelh_ps (_mm_cvtpd_ps (cosLow), _mm_cvtpd_ps (cosHigh));
    const __m128 sine = _mm_movelh_ps (_mm_cvtpd_ps (sinLow), _mm_cvtpd_ps (sinHigh));
    const __m128i quadrant = _mm_unpacklo_epi64 (quadrantLow, quadrantHigh);

    // Quadrant q: odd q swaps sine and cosine; the sine is negated for q = 2, 3, the cosine for q = 1, 2.
    const __m128i one = _mm_set1_epi32 (1);
    const __m128 swap = _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_and_si128 (quadrant, one), one));
    const __m128 sinSign = _mm_castsi128_ps (_mm_slli_epi32 (_mm_and_si128 (quadrant, _mm_set1_epi32 (2)), 30));
    const __m128 cosSign = _mm_castsi128_ps (
        _mm_slli_epi32 (_mm_and_si128 (_mm_add_epi32 (quadrant, one), _mm_set1_epi32 (2)), 30));
    const __m128 s = _mm_or_ps (_mm_and_ps (swap, cosine), _mm_andnot_ps (swap, sine));
    const __m128 c = _mm_or_ps (_mm_and_ps (swap, sine), _mm_andnot_ps (swap, cosine));
    y = _mm_xor_ps (s, sinSign);
    x = _mm_xor_ps (c, cosSign);
}

#if LIRADO_POLAR_AVX
/** scaledCosSin2 on four lanes: the same double-precision operations in the same order (no fused
    multiply-adds), so both forms give identical results. */
__attribute__ ((target ("avx"))) inline void scaledCosSin4 (__m256d angle, __m256d radius, __m128i& quadrant,
                                                             __m256d& scaledCos, __m256d& scaledSin) noexcept
{
    quadrant = _mm256_cvtpd_epi32 (_mm256_mul_pd (angle, _mm256_set1_pd (0.6366197723675814)));
    const __m256d k = _mm256_cvtepi32_pd (quadrant);
    const __m256d r = _mm256_sub_pd (_mm256_sub_pd (angle, _mm256_mul_pd (k, _mm256_set1_pd (1.5707963267341256))),
                                     _mm256_mul_pd (k, _mm256_set1_pd (6.077100506506192e-11)));
    const __m256d z = _mm256_mul_pd (r, r);
    __m256d sinPoly = _mm256_add_pd (_mm256_mul_pd (_mm256_set1_pd (-2.505210838544172e-08), z),
                                     _mm256_set1_pd (2.7557319223985893e-06));
    sinPoly = _mm256_add_pd (_mm256_mul_pd (sinPoly, z), _mm256_set1_pd (-0.0001984126984126984));
    sinPoly = _mm256_add_pd (_mm256_mul_pd (sinPoly, z), _mm256_set1_pd (0.008333333333333333));
    sinPoly = _mm256_add_pd (_mm256_mul_pd (sinPoly, z), _mm256_set1_pd (-0.16666666666666666));
    const __m256d signBit = _mm256_set1_pd (-0.0);
    __m256d sine = _mm256_add_pd (r, _mm256_mul_pd (_mm256_mul_pd (sinPoly, z), r));
    sine = _mm256_or_pd (_mm256_andnot_pd (signBit, sine), _mm256_and_pd (signBit, r));
    __m256d cosPoly = _mm256_add_pd (_mm256_mul_pd (_mm256_set1_pd (2.08767569878681e-09), z),
                                     _mm256_set1_pd (-2.755731922398589e-07));
    cosPoly = _mm256_add_pd (_mm256_mul_pd (cosPoly, z), _mm256_set1_pd (2.48015873015873e-05));
    cosPoly = _mm256_add_pd (_mm256_mul_pd (cosPoly, z), _mm256_set1_pd (-0.001388888888888889));
    cosPoly = _mm256_add_pd (_mm256_mul_pd (cosPoly, z), _mm256_set1_pd (0.041666666666666664));
    cosPoly = _mm256_add_pd (_mm256_mul_pd (cosPoly, z), _mm256_set1_pd (-0.5));
    const __m256d cosine = _mm256_add_pd (_mm256_set1_pd (1.0), _mm256_mul_pd (cosPoly, z));
    scaledCos = _mm256_mul_pd (cosine, radius);
    scaledSin = _mm256_mul_pd (sine, radius);
}

/** Writes interleaved radius · (cos, sin) for the elements from `start` in groups of eight while every
    angle of a group lies within polarFastLimit; returns where it stopped (a group it left out, or fewer
    than eight elements left). */
__attribute__ ((target ("avx"))) int polarGroupsAvx (float* out, const float* radius, const float* angle,
                                                     int start, int count) noexcept
{
    const __m256 absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7FFFFFFF));
    const __m256 limit = _mm256_set1_ps (polarFastLimit);
    int k = start;
    for (; k + 8 <= count; k += 8)
    {
        const __m256 angles = _mm256_loadu_ps (angle + k);
        if (_mm256_movemask_ps (_mm256_cmp_ps (_mm256_and_ps (angles, absMask), limit, _CMP_LE_OQ)) != 0xFF)
            break;
        for (int half = 0; half < 2; ++half)
        {
            const int at = k + 4 * half;
            __m128i quadrant;
            __m256d scaledCos, scaledSin;
            scaledCosSin4 (_mm256_cvtps_pd (_mm_loadu_ps (angle + at)), _mm256_cvtps_pd (_mm_loadu_ps (radius + at)),
                           quadrant, scaledCos, scaledSin);
            const __m128 cosine = _mm256_cvtpd_ps (scaledCos);
            const __m128 sine = _mm256_cvtpd_ps (scaledSin);
            const __m128i one = _mm_set1_epi32 (1);
            const __m128 swap = _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_and_si128 (quadrant, one), one));
            const __m128 sinSign = _mm_castsi128_ps (_mm_slli_epi32 (_mm_and_si128 (quadrant, _mm_set1_epi32 (2)), 30));
            const __m128 cosSign = _mm_castsi128_ps (
                _mm_slli_epi32 (_mm_and_si128 (_mm_add_epi32 (quadrant, one), _mm_set1_epi32 (2)), 30));
            const __m128 y = _mm_xor_ps (_mm_or_ps (_mm_and_ps (swap, cosine), _mm_andnot_ps (swap, sine)), sinSign);
            const __m128 x = _mm_xor_ps (_mm_or_ps (_mm_and_ps (swap, sine), _mm_andnot_ps (swap, cosine)), cosSign);
            _mm_storeu_ps (out + 2 * at, _mm_unpacklo_ps (x, y));
            _mm_storeu_ps (out + 2 * at + 4, _mm_unpackhi_ps (x, y));
        }
    }
    return k;
}
#endif
#endif
} // namespace

ComplexVector::ComplexVector (int size)
{
    resize (size);
}

ComplexVector::ComplexVector (const ComplexVector& other)
{
    if (other.ownedBlock == nullptr)
    {
        viewElements (other.re, other.numElements);
        return;
    }

    float* block = allocateElements (other.numElements);
    std::memcpy (block, other.re, static_cast<std::size_t> (other.numElements) * 2 * sizeof (float));
    ownedBlock = block;
    viewElements (block, other.numElements);
}

ComplexVector::ComplexVector (ComplexVector&& other) noexcept
{
    swapWith (other);
}

ComplexVector& ComplexVector::operator= (const ComplexVector& other)
{
    if (this != &other)
    {
        ComplexVector copy (other);
        swapWith (copy);
    }
    return *this;
}

ComplexVector& ComplexVector::operator= (ComplexVector&& other) noexcept
{
    if (this != &other)
    {
        release();
        swapWith (other);
    }
    return *this;
}

ComplexVector::~ComplexVector()
{
    release();
}

void ComplexVector::resize (int size)
{
    release();
    if (size == 0)
        return;

    ownedBlock = allocateElements (size);
    vmrfZero (ownedBlock, 2 * size);
    viewElements (ownedBlock, size);
}

ComplexVector::Section ComplexVector::getSection (int start, int length) const noexcept
{
    return Section (*this, start, length);
}

ComplexVector::Element<float> ComplexVector::getElementPointers (int k) const noexcept
{
    return { re + 2 * k, im + 2 * k };
}

void ComplexVector::getMagnitude (Vector<float>& out) const noexcept
{
    const int count = std::min (numElements, out.size);
    if (count > 0)
        vklMagnitude (re, out.data, count);
}

void ComplexVector::getPhase (Vector<float>& out) const noexcept
{
    const int count = std::min (numElements, out.size);
    if (count > 0)
        vklPhase (re, out.data, count);
}

std::pair<float, float> ComplexVector::weightedSum (const Vector<float>& weights) const noexcept
{
    const int count = std::min (numElements, weights.size);
    float sumRe = 0.0f;
    float sumIm = 0.0f;
    for (int k = 0; k < count; ++k)
    {
        const float weightedRe = weights.data[k] * re[2 * k];
        const float weightedIm = weights.data[k] * im[2 * k];
        sumRe += weightedRe;
        sumIm += weightedIm;
    }
    return { sumRe, sumIm };
}

void ComplexVector::setPolar (const Vector<float>& magnitude, const Vector<float>& phase) noexcept
{
    const int count = std::min ({ numElements, magnitude.size, phase.size });
    auto setOne = [this, &magnitude, &phase] (int k) noexcept {
        const float angle = phase.data[k];
        const float radius = magnitude.data[k];
#if defined(__SSE2__)
        if (std::fabs (angle) <= polarFastLimit)
        {
            __m128 x, y;
            polar4 (_mm_set1_ps (angle), _mm_set1_ps (radius), x, y);
            re[2 * k] = _mm_cvtss_f32 (x);
            im[2 * k] = _mm_cvtss_f32 (y);
            return;
        }
#endif
        re[2 * k] = std::cos (angle) * radius;
        im[2 * k] = std::sin (angle) * radius;
    };

    int k = 0;
#if LIRADO_POLAR_AVX
    // Eight elements at a time where the processor has AVX (the same results as the four-lane form).
    if (vmrfGetCpuLevel() >= vmrfLevelAvx)
        while (k + 8 <= count)
        {
            k = polarGroupsAvx (re, magnitude.data, phase.data, k, count);
            if (k + 8 <= count)
            {
                for (int j = k; j < k + 8; ++j)
                    setOne (j);
                k += 8;
            }
        }
#endif
#if defined(__SSE2__)
    // Four elements at a time: the C library's cos and sin per element cost most of the polar form.
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7FFFFFFF));
    for (; k + 4 <= count; k += 4)
    {
        const __m128 angle = _mm_loadu_ps (phase.data + k);
        // Also false for NaN, so NaNs and infinities take the C library's path.
        const __m128 inRange = _mm_cmple_ps (_mm_and_ps (angle, absMask), _mm_set1_ps (polarFastLimit));
        if (_mm_movemask_ps (inRange) != 0xF)
        {
            for (int j = k; j < k + 4; ++j)
                setOne (j);
            continue;
        }
        __m128 x, y;
        polar4 (angle, _mm_loadu_ps (magnitude.data + k), x, y);
        _mm_storeu_ps (re + 2 * k, _mm_unpacklo_ps (x, y));
        _mm_storeu_ps (re + 2 * k + 4, _mm_unpackhi_ps (x, y));
    }
#endif
    for (; k < count; ++k)
        setOne (k);
}

void ComplexVector::setFromPackedSpectrum (const float* packed) noexcept
{
    const int n = numElements;
    if (n < 2)
        return;

    std::memmove (re, packed, static_cast<std::size_t> (2 * n - 2) * sizeof (float));
    re[2 * (n - 1)] = im[0]; // the Nyquist value travelled in element 0's imaginary place
    im[2 * (n - 1)] = 0.0f;
    im[0] = 0.0f;
}

void ComplexVector::getPackedSpectrum (float* packed) const noexcept
{
    const int n = numElements;
    if (n < 2)
        return;

    const float nyquist = re[2 * (n - 1)];
    std::memmove (packed, re, static_cast<std::size_t> (2 * n - 2) * sizeof (float));
    packed[1] = nyquist;
}

void ComplexVector::release() noexcept
{
    numElements = 0;
    re = nullptr;
    im = nullptr;
    if (ownedBlock != nullptr)
    {
        vmrfFree (ownedBlock);
        ownedBlock = nullptr;
    }
}

void ComplexVector::swapWith (ComplexVector& other) noexcept
{
    std::swap (numElements, other.numElements);
    std::swap (re, other.re);
    std::swap (im, other.im);
    std::swap (ownedBlock, other.ownedBlock);
}

void ComplexVector::viewElements (float* firstRealPart, int length) noexcept
{
    numElements = length;
    re = firstRealPart;
    im = firstRealPart != nullptr ? firstRealPart + 1 : nullptr;
}

ComplexVector::Section::Section (const ComplexVector& source, int start, int length) noexcept
{
    viewElements (source.re != nullptr ? source.re + 2 * start : nullptr, length);
}

ComplexVector::Section::~Section() = default;
