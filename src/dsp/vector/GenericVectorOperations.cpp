// The generic level of the vector-operation table: portable scalar loops, also the reference for what
// each slot computes. Where the SIMD levels' kernels settle a tie or an edge case, these loops settle it
// the same way (maximum/minimum start from the first element and keep the lowest index; reductions with
// too small a count write nothing), so results do not depend on the processor.

#include "dsp/vector/FftObjectSlots.h"
#include "dsp/vector/VectorOperationLevels.h"
#include "dsp/vector/VectorOperationsCommon.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vmrf
{
namespace
{
float* allocFloatGeneric (int n)
{
    return allocateFloats (n, getAlignmentForLevel (vmrfLevelGeneric));
}

void zeroGeneric (float* p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = 0.0f;
}

// For {2, 5, 5} the result is 5 at index 1, as the strict comparison ignores the later tie. A NaN
// in src[0] stays the result, since comparisons with it are false; a NaN further on is skipped.
void maxIndexGeneric (const float* src, float* maxOut, int* indexOut, int n)
{
    if (n < 1)
        return;

    float best = src[0];
    int bestIndex = 0;
    for (int i = 1; i < n; ++i)
    {
        if (src[i] > best)
        {
            best = src[i];
            bestIndex = i;
        }
    }
    *maxOut = best;
    // The index is optional, whereas maxOut must point to a float whenever n is at least 1.
    if (indexOut != nullptr)
        *indexOut = bestIndex;
}

// Mirrors maxIndexGeneric, including its treatment of ties and NaN: {4, 1, 1} gives 1 at index 1.
void minIndexGeneric (const float* src, float* minOut, int* indexOut, int n)
{
    if (n < 1)
        return;

    float best = src[0];
    int bestIndex = 0;
    for (int i = 1; i < n; ++i)
    {
        if (src[i] < best)
        {
            best = src[i];
            bestIndex = i;
        }
    }
    *minOut = best;
    if (indexOut != nullptr)
        *indexOut = bestIndex;
}

// Accumulating in double keeps small terms that a float sum would lose: in float, 16777216 + 1 is
// still 16777216.
double sumInDouble (const float* src, int n) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double> (src[i]);
    return sum;
}

void meanGeneric (const float* src, float* out, int n)
{
    if (n < 1)
        return;
    *out = static_cast<float> (sumInDouble (src, n) / n);
}

// Takes two passes, the first for the mean and the second for the squared deviations. For {1, 2,
// 3, 4} the mean is 2.5, the squares add up to 5 and the result is sqrt (5 / 3), about 1.291. One
// value would make the divisor n - 1 zero, so out is then left untouched and the caller must have
// initialised it.
void stdDevGeneric (const float* src, float* out, int n)
{
    if (n < 2)
        return;

    const double mean = sumInDouble (src, n) / n;
    double sumOfSquares = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double deviation = static_cast<double> (src[i]) - mean;
        sumOfSquares += deviation * deviation;
    }
    *out = static_cast<float> (std::sqrt (sumOfSquares / (n - 1)));
}

// Unlike the standard deviation, this keeps the mean in and divides by n: {3, 4} gives sqrt (25 /
// 2), about 3.536.
void rmsGeneric (const float* src, float* out, int n)
{
    if (n < 1)
        return;

    double sumOfSquares = 0.0;
    for (int i = 0; i < n; ++i)
        sumOfSquares += static_cast<double> (src[i]) * static_cast<double> (src[i]);
    *out = static_cast<float> (std::sqrt (sumOfSquares / n));
}

void maxElementwiseGeneric (float* dst, const float* src, int n)
{
    // When either value is NaN the comparison is false and src[i] is taken, so a NaN in dst is
    // replaced but one in src gets through.
    for (int i = 0; i < n; ++i)
        dst[i] = dst[i] > src[i] ? dst[i] : src[i];
}

void addGeneric (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] += src[i];
}

void addConstantGeneric (float* dst, float c, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] += c;
}

void subGeneric (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] -= src[i];
}

void mulGeneric (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] *= src[i];
}

void mulConstantGeneric (float* dst, float c, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] *= c;
}

// Divisors are not checked: under IEEE arithmetic x / 0 gives an infinity and 0 / 0 a NaN.
void divGeneric (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] /= src[i];
}

void mulAddGeneric (float* dst, const float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i)
    {
        // Naming the product puts multiplication and addition in separate expressions; a compiler
        // that fuses them only within one expression then rounds twice.
        const float product = a[i] * b[i];
        dst[i] += product;
    }
}

void absGeneric (float* p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = clearSignBit (p[i]);
}

// Inputs above about 88.7 exceed the float range and become infinity.
void expGeneric (float* p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = std::exp (p[i]);
}

// Negative inputs become NaN.
void sqrtGeneric (float* p, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = std::sqrt (p[i]);
}

// The floor is tested on the input, before the logarithm, and the replacement is itself passed
// through the logarithm. With floor 0.001 and replacement 1, an input of 0 gives log (1) = 0. A
// value equal to the floor is kept, so a floor of 0 lets zeros through as minus infinity.
void logFloorGeneric (float* p, float floor, float replacement, int n)
{
    for (int i = 0; i < n; ++i)
        p[i] = std::log (p[i] < floor ? replacement : p[i]);
}

// Accumulates in float, unlike the mean and deviation above, so rounding grows with n and depends
// on the order of the terms.
void dotGeneric (const float* a, const float* b, float* out, int n)
{
    if (n < 1)
        return;

    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float product = a[i] * b[i];
        sum += product;
    }
    *out = sum;
}

// A value equal to level is kept, and so is a NaN, because the comparison is false for both.
void thresholdLessThanGeneric (float* p, float level, float value, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] < level)
            p[i] = value;
}

void thresholdGreaterThanGeneric (float* p, float level, float value, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i] > level)
            p[i] = value;
}

void complexAddGeneric (float* dst, const float* src, int n)
{
    // Here n counts pairs. Addition works float by float, so the first packed pair, two unrelated
    // real values, needs no special case.
    if (n > 0)
        addGeneric (dst, src, 2 * n);
}

// Multiplies n pairs of a packed spectrum, so a spectrum of N floats takes n = N / 2, as the
// cross-correlation passes it.
void complexMulGeneric (float* dst, const float* src, int n)
{
    if (n < 1)
        return;

    // Pair 0 holds the real bins R0 and R(N/2); each is multiplied on its own, since a complex
    // product would mix the two.
    dst[0] *= src[0];
    dst[1] *= src[1];
    for (int k = 1; k < n; ++k)
    {
        // Both parts are copied first because writing dst[2k] would destroy a value the imaginary
        // part still needs. For example (1 + 2i)(3 + 4i) gives 3 - 8 = -5 and 4 + 6 = 10.
        const float a = dst[2 * k], b = dst[2 * k + 1];
        const float c = src[2 * k], d = src[2 * k + 1];
        const float ac = a * c, bd = b * d, ad = a * d, bc = b * c;
        dst[2 * k] = ac - bd;
        dst[2 * k + 1] = ad + bc;
    }
}

// Gives n phases in -pi .. pi from n packed pairs. out[0] is a constant that does not depend on
// the data, and packed[1], the bin at N/2, is not read.
void phaseGeneric (float* out, const float* packed, int n)
{
    if (n < 1)
        return;

    // Bin k is read before out[k] is written and out[k] lies at or before packed[2k], so out may be the
    // spectrum itself.
    for (int k = 1; k < n; ++k)
        out[k] = std::atan2 (packed[2 * k + 1], packed[2 * k]);
    out[0] = kPi;
}

// Gives n magnitudes, with bin 0 taken from packed[0] alone and packed[1] left out. Each pair is
// read before its result is stored at or below its position, so out may be packed itself. The pair
// (3, 4) gives 5.
void magnitudeGeneric (float* out, const float* packed, int n)
{
    if (n < 1)
        return;

    out[0] = std::fabs (packed[0]);
    for (int k = 1; k < n; ++k)
    {
        const float re = packed[2 * k], im = packed[2 * k + 1];
        const float re2 = re * re, im2 = im * im;
        out[k] = std::sqrt (re2 + im2);
    }
}

void wrapPhaseGeneric (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = wrapPhaseScalar (src[i]);
}

// The two outputs must be different arrays, or each cosine would overwrite the sine just stored.
void sinCosGeneric (float* sinOut, float* cosOut, const float* x, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float value = x[i]; // sinOut or cosOut may be x itself
        sinOut[i] = std::sin (value);
        cosOut[i] = std::cos (value);
    }
}

// Fills the table slot by slot. Functions without the Generic suffix come from the shared header,
// and the FFT and cross-correlation slots are set by the installer call at the end.
constexpr vmrfOperationTable makeGenericOperations() noexcept
{
    vmrfOperationTable table;
    table.vmrfAllocFloat = allocFloatGeneric;
    table.vmrfFreeFloat = freeFloats;
    table.vmrfZero = zeroGeneric;
    table.vmrfMaxIndex = maxIndexGeneric;
    table.vmrfMinIndex = minIndexGeneric;
    table.vmrfMean = meanGeneric;
    table.vmrfStdDev = stdDevGeneric;
    table.vmrfRms = rmsGeneric;
    table.vmrfMaxElementwise = maxElementwiseGeneric;
    table.vmrfAdd = addGeneric;
    table.vmrfAddC = addConstantGeneric;
    table.vmrfSub = subGeneric;
    table.vmrfMul = mulGeneric;
    table.vmrfMulC = mulConstantGeneric;
    table.vmrfDiv = divGeneric;
    table.vmrfMulAdd = mulAddGeneric;
    table.vmrfAbs = absGeneric;
    table.vmrfExp = expGeneric;
    table.vmrfSqrt = sqrtGeneric;
    table.vmrfLogFloor = logFloorGeneric;
    table.vmrfDot = dotGeneric;
    table.vmrfThresholdLT = thresholdLessThanGeneric;
    table.vmrfThresholdGT = thresholdGreaterThanGeneric;
    table.vmrfPackSpectrum = packSpectrum;
    table.vmrfUnpackSpectrum = unpackSpectrum;
    table.vmrfComplexAdd = complexAddGeneric;
    table.vmrfComplexMul = complexMulGeneric;
    table.vmrfNoOp = noOperation;
    table.vmrfPhase = phaseGeneric;
    table.vmrfComplexMulAdd = complexMulAdd;
    table.vmrfMagnitude = magnitudeGeneric;
    table.vmrfConjugateSpectrum = conjugateSpectrum;
    table.vmrfWrapPhase = wrapPhaseGeneric;
    table.vmrfSinCos = sinCosGeneric;
    table.vmrfRealIndex = realIndex;
    table.vmrfImagIndex = imagIndex;
    installFftObjectSlots (table, vmrfLevelGeneric);
    return table;
}

// constinit requires the table to be built at compile time, so it can be used even by constructors
// of static objects that run before main.
constinit const vmrfOperationTable genericOperations = makeGenericOperations();
} // namespace

const vmrfOperationTable& getGenericOperations() noexcept
{
    return genericOperations;
}
} // namespace vmrf
