#include "dsp/framework/StereoEstimators.h"

#include "dsp/framework/IsGreaterThan.h"
#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora
{
namespace
{
[[maybe_unused]] const bool dispatchFilled = (vmrfInitDispatch (-1), true);

/** atan2 (y, x) for y, x >= 0, in [0, pi/2], within a few units in the last place of the C library's
    single-precision atan2, as straight-line code the compiler can vectorise: the C library's call per bin
    was the largest single cost of stereo separation. atan of the ratio min/max (reduced to |z| <= tan (pi/8)
    through atan (t) = pi/4 + atan ((t - 1)/(t + 1))) by an odd minimax polynomial, mirrored about pi/4 when
    y > x. Both 0 gives 0 like atan2; NaN gives NaN. */
inline float atan2OfMagnitudes (float y, float x) noexcept
{
    constexpr float quarterPi = 0.78539816f;
    constexpr float halfPi = 1.5707964f;
    const float larger = std::max (x, y);
    const float smaller = std::min (x, y);
    float t = larger > 0.0f ? smaller / larger : 0.0f;
    t = std::isinf (larger) ? (std::isinf (smaller) ? 1.0f : 0.0f) : t;
    const bool reduce = t > 0.41421356f;
    const float z = reduce ? (t - 1.0f) / (t + 1.0f) : t;
    const float z2 = z * z;
    const float polynomial = ((8.05374449538e-2f * z2 - 1.38776856032e-1f) * z2 + 1.99777106478e-1f) * z2 - 3.33329491539e-1f;
    const float angle = (reduce ? quarterPi : 0.0f) + (z + z * z2 * polynomial);
    const float result = y > x ? halfPi - angle : angle;
    return (std::isnan (x) || std::isnan (y)) ? std::numeric_limits<float>::quiet_NaN() : result;
}

#if defined(__SSE2__)
/** atan2OfMagnitudes for four bins at once with the same operations in the same order (SSE2 is part of
    every x86-64 processor), so its results equal the scalar form bit for bit; selects replace the branches
    that random azimuths would mispredict. */
inline __m128 atan2OfMagnitudes4 (__m128 y, __m128 x) noexcept
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7FFFFFFF));
    const __m128 infinity = _mm_castsi128_ps (_mm_set1_epi32 (0x7F800000));
    auto select = [] (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept {
        return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
    };
    // std::max (x, y) is (x < y ? y : x) and std::min (x, y) is (y < x ? y : x), NaN cases included.
    const __m128 larger = _mm_max_ps (y, x);
    const __m128 smaller = _mm_min_ps (y, x);
    __m128 t = _mm_and_ps (_mm_cmpgt_ps (larger, zero), _mm_div_ps (smaller, larger));
    const __m128 largerIsInf = _mm_cmpeq_ps (_mm_and_ps (larger, absMask), infinity);
    const __m128 smallerIsInf = _mm_cmpeq_ps (_mm_and_ps (smaller, absMask), infinity);
    t = select (largerIsInf, _mm_and_ps (smallerIsInf, _mm_set1_ps (1.0f)), t);
    const __m128 reduce = _mm_cmpgt_ps (t, _mm_set1_ps (0.41421356f));
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 z = select (reduce, _mm_div_ps (_mm_sub_ps (t, one), _mm_add_ps (t, one)), t);
    const __m128 z2 = _mm_mul_ps (z, z);
    __m128 polynomial = _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (8.05374449538e-2f), z2), _mm_set1_ps (1.38776856032e-1f));
    polynomial = _mm_add_ps (_mm_mul_ps (polynomial, z2), _mm_set1_ps (1.99777106478e-1f));
    polynomial = _mm_sub_ps (_mm_mul_ps (polynomial, z2), _mm_set1_ps (3.33329491539e-1f));
    const __m128 offset = _mm_and_ps (reduce, _mm_set1_ps (0.78539816f));
    const __m128 angle = _mm_add_ps (offset, _mm_add_ps (z, _mm_mul_ps (_mm_mul_ps (z, z2), polynomial)));
    const __m128 result = select (_mm_cmpgt_ps (y, x), _mm_sub_ps (_mm_set1_ps (1.5707964f), angle), angle);
    const __m128 eitherNaN = _mm_cmpunord_ps (x, y);
    return select (eitherNaN, _mm_set1_ps (std::numeric_limits<float>::quiet_NaN()), result);
}
#endif

Specification<MultiChannel<Vector<float>>> stereoPair (NumElementsSpecification elements)
{
    Specification<MultiChannel<Vector<float>>> requirement;
    requirement.channels = NumElementsSpecification (2);
    requirement.elements = elements;
    return requirement;
}
} // namespace

AzimuthEstimator::AzimuthEstimator() : Algorithm ("AzimuthEstimator", "") {}

AzimuthEstimator::~AzimuthEstimator() = default;

Specification<AzimuthEstimator::Input> AzimuthEstimator::getInputRequirements() const
{
    return stereoPair (NumElementsSpecification());
}

NumElementsSpecification AzimuthEstimator::getOutputRequirements() const { return {}; }

ValidationResult AzimuthEstimator::validateProcessArguments (const Input& input, const Vector<float>& output) const
{
    auto result = Algorithm::validateProcessArguments (input, output);
    if (output.size != input.getSectionLength())
        result.addError ("number of samples in of input and output must match");
    return result;
}

void AzimuthEstimator::processImpl (const Input& input, Vector<float>& output)
{
    const auto left = input.getChannelSection (0);
    const auto right = input.getChannelSection (1);
    const int n = output.size;
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (output.data + i, atan2OfMagnitudes4 (_mm_loadu_ps (right.data + i), _mm_loadu_ps (left.data + i)));
#endif
    for (; i < n; ++i)
        output.data[i] = atan2OfMagnitudes (right.data[i], left.data[i]);
    if (n > 0)
    {
        vmrfMulC (output.data, scaleFactor, n);
        vmrfAddC (output.data, -1.0f, n);
    }
}

const Parameter<int> MonoAmplitudeEstimator::magnitudeVectorLengthParameter ("magnitudeVectorLength",
                                                                             std::make_unique<IsGreaterThan<int>> (0));

MonoAmplitudeEstimator::MonoAmplitudeEstimator() : Algorithm ("MonoAmplitudeEstimator", "")
{
    addPrepareParameter (magnitudeVectorLengthParameter);
}

MonoAmplitudeEstimator::~MonoAmplitudeEstimator() = default;

Specification<MonoAmplitudeEstimator::Input> MonoAmplitudeEstimator::getInputRequirements() const
{
    return stereoPair (NumElementsSpecification (scratch.size));
}

NumElementsSpecification MonoAmplitudeEstimator::getOutputRequirements() const
{
    return NumElementsSpecification (scratch.size);
}

void MonoAmplitudeEstimator::onPrepare (const Parameters& parameters)
{
    const int n = magnitudeVectorLengthParameter.getValue (parameters, this);
    scratch = Vector<float>();
    scratch = Vector<float> (n);
}

void MonoAmplitudeEstimator::releaseResources() { scratch = Vector<float>(); }

void MonoAmplitudeEstimator::processImpl (const Input& input, Vector<float>& output)
{
    const auto left = input.getChannelSection (0);
    const auto right = input.getChannelSection (1);
    const int n = scratch.size;
    if (n == 0)
        return;
    std::memcpy (scratch.data, left.data, static_cast<std::size_t> (n) * sizeof (float));
    vmrfMul (scratch.data, scratch.data, n);
    std::memcpy (output.data, right.data, static_cast<std::size_t> (output.size) * sizeof (float));
    vmrfMul (output.data, output.data, output.size);
    vmrfAdd (output.data, scratch.data, output.size);
    vmrfSqrt (output.data, output.size);
}
} // namespace velmora
