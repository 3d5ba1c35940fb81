/*
 * Designs and runs one second-order filter section per channel. SetFilterType, SetParameter and
 * Reset only mark the coefficients as outdated; the next Process or GetMagnitudeDb call designs
 * them from the stored settings, so several changes in a row cost one design. All channels share
 * the coefficients and the noise table, but each keeps its own two state values, which carry the
 * filter's memory from block to block. CreateInstance checks the arguments, and the constructor
 * relies on that.
 */
#include "dsp/framework/ParametricEq.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
struct ParameterRange
{
    float minimum;
    float maximum;
};

// Rows follow the order of the Parameter enum, which is used as the index. A new parameter without
// a row here would get the range 0 to 0 and accept nothing but 0.
constexpr ParameterRange kParameterRanges[CParametricEqIf::numParameters] = {
    { 10.0f, 20000.0f }, { 0.1f, 24.0f }, { -96.0f, 24.0f }
};

constexpr float kTwoPi = 6.2831855f;
constexpr float kLn10 = 2.3025851f;
// Above this fraction of the sample rate the design formulas fold back below Nyquist.
constexpr float kHighestDesignFraction = 0.499f;
// Stands in for the level where the logarithm has no usable value, and bounds the other results.
constexpr float kMagnitudeLimitDb = 200.0f;

int fifteenBitRandom() noexcept
{
    // The product and RAND_MAX + 1 are formed in long long because both can overflow an int.
    // Dividing by RAND_MAX + 1 keeps the result below 32768: with RAND_MAX at 2^31 - 1, the
    // largest draw gives 32767.
    return static_cast<int> (static_cast<long long> (std::rand()) * 32768 / (static_cast<long long> (RAND_MAX) + 1));
}
} // namespace

int CParametricEqIf::CreateInstance (CParametricEqIf*& out, float sampleRate, int numChannels)
{
    // Cleared first, so that out is null after a rejected argument and also when the allocation
    // throws.
    out = nullptr;
    if (numChannels < 1 || ! std::isfinite (sampleRate) || ! (sampleRate > 0.0f))
        return statusInvalidArgument;

    out = new vParamEQ::CParametricEq (sampleRate, numChannels);
    return statusOk;
}

int CParametricEqIf::DestroyInstance (CParametricEqIf*& p)
{
    if (p == nullptr)
        return statusInvalidArgument;

    // The interface's destructor is protected, so callers cannot delete an instance themselves;
    // this member can, and the virtual destructor reaches the derived class.
    delete p;
    p = nullptr;
    return statusOk;
}

namespace vParamEQ
{
// coefficientsChanged starts out true, so the first Process or GetMagnitudeDb call designs the
// default filter.
CParametricEq::CParametricEq (float sampleRateHz, int channelCount)
    : sampleRate (sampleRateHz), numChannels (channelCount), states (static_cast<std::size_t> (channelCount))
{
    for (auto& entry : noise)
    {
        // The formula wants values 0 .. 32767; glibc's rand() reaches 2^31 - 1, which would make the noise
        // audible (around 1e-15), so the values are scaled into that range.
        const int r1 = fifteenBitRandom();
        const int r2 = fifteenBitRandom();
        // The sum of the two draws is shifted so that it is never positive: two draws of 0 give
        // -65534 and thus -2e-20, two draws of 32767 give 0.
        entry = static_cast<float> (r1 + r2 - 65534) * 1e-20f / 32767.0f;
    }
}

CParametricEq::~CParametricEq() = default;

void CParametricEq::computeCoefficients() noexcept
{
    coefficientsChanged = false;

    // Only the design frequency is limited; the stored parameter keeps its value. At a sample rate
    // of 32000 Hz, a setting of 20000 Hz is designed at 15968 Hz, while GetParameter still returns
    // 20000.
    const float frequency = std::min (parameters[parameterFrequencyHz], kHighestDesignFraction * sampleRate);
    const float q = parameters[parameterQ];
    const float gainDb = parameters[parameterGainDb];

    const float w0 = kTwoPi * frequency / sampleRate;
    const float c = std::cos (w0);
    const float alpha = std::sin (w0) / (2.0f * q);
    // Normalises the types whose leading denominator coefficient is 1 + alpha. The frequency limit
    // keeps w0 below pi, so alpha is not negative and the divisor is at least 1. The second-order
    // shelves and the peaking type divide by their own a0 instead.
    const float inv = 1.0f / (1.0f + alpha);
    // Half the gain in dB as a factor, since the designs apply it twice: 12 dB gives about 1.995,
    // whose square 3.98 is 12 dB again.
    const float shelfA = std::exp (gainDb * 0.025f * kLn10);

    // Terms a type does not set stay 0. The first-order types thus leave nb2 and a2 at 0 and run
    // through the same loop as the biquads.
    float nb0 = 0.0f, nb1 = 0.0f, nb2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    switch (filterType)
    {
        case typeFirstOrderLowPass:
        {
            const float e = std::exp (-w0);
            // The divisor 1.12 is the sum of the weights 1 and 0.12, so nb0 + nb1 equals 1 - e and
            // the gain at 0 Hz is 1. The two constants must change together.
            nb0 = (1.0f - e) / 1.12f;
            nb1 = 0.12f * nb0;
            a1 = -e;
            break;
        }
        case typeLowPass:
            nb0 = (1.0f - c) / 2.0f * inv;
            nb1 = (1.0f - c) * inv;
            nb2 = nb0;
            a1 = -2.0f * c * inv;
            a2 = (1.0f - alpha) * inv;
            break;
        case typeFirstOrderHighPass:
        {
            const float e = std::exp (-w0);
            // The two terms cancel at 0 Hz and add up to 1 + e at half the sample rate, where the
            // denominator is also 1 + e, giving a gain of 1.
            nb0 = (1.0f + e) / 2.0f;
            nb1 = -(1.0f + e) / 2.0f;
            a1 = -e;
            break;
        }
        case typeHighPass:
            nb0 = (1.0f + c) / 2.0f * inv;
            nb1 = -(1.0f + c) * inv;
            nb2 = nb0;
            a1 = -2.0f * c * inv;
            a2 = (1.0f - alpha) * inv;
            break;
        case typeBandPass:
            nb0 = alpha * inv;
            nb2 = -alpha * inv;
            a1 = -2.0f * c * inv;
            a2 = (1.0f - alpha) * inv;
            break;
        case typeFirstOrderLowShelf:
        case typeFirstOrderHighShelf:
        {
            // One pole and one zero on the positive real axis; the shelf depth moves one of them.
            const float sign = filterType == typeFirstOrderLowShelf ? -0.05f : 0.05f;
            // For the low shelf g is at most 1, for the high shelf at least 1. A boost moves the
            // pole e1 and a cut moves the zero e2. A 20 dB low-shelf boost gives g = 0.1; with a
            // small w0 the gain at 0 Hz then has a magnitude near 10.
            const float g = std::exp (std::abs (gainDb) * sign * kLn10);
            const float e1 = gainDb > 0.0f ? std::exp (-w0 * g) : std::exp (-w0);
            const float e2 = gainDb > 0.0f ? std::exp (-w0) : std::exp (-w0 * g);
            if (filterType == typeFirstOrderLowShelf)
            {
                nb0 = -1.0f;
                nb1 = e2;
            }
            else
            {
                // Chosen so that nb0 + nb1 equals 1 - e1, the denominator at 0 Hz, which holds the
                // gain there at 1.
                const float k = (1.0f - e1) / (e2 - 1.0f);
                nb0 = -k;
                nb1 = e2 * k;
            }
            a1 = -e1;
            break;
        }
        case typeLowShelf:
        {
            const float s = 2.0f * std::sqrt (shelfA) * alpha;
            const float a0 = (shelfA + 1.0f) + (shelfA - 1.0f) * c + s;
            nb0 = shelfA * ((shelfA + 1.0f) - (shelfA - 1.0f) * c + s) / a0;
            nb1 = 2.0f * shelfA * ((shelfA - 1.0f) - (shelfA + 1.0f) * c) / a0;
            nb2 = shelfA * ((shelfA + 1.0f) - (shelfA - 1.0f) * c - s) / a0;
            a1 = -2.0f * ((shelfA - 1.0f) + (shelfA + 1.0f) * c) / a0;
            a2 = ((shelfA + 1.0f) + (shelfA - 1.0f) * c - s) / a0;
            break;
        }
        case typeHighShelf:
        {
            // Mirrors the low shelf by flipping the sign of the cosine terms: the gain is 1 at 0
            // Hz and shelfA squared at half the sample rate.
            const float s = 2.0f * std::sqrt (shelfA) * alpha;
            const float a0 = (shelfA + 1.0f) - (shelfA - 1.0f) * c + s;
            nb0 = shelfA * ((shelfA + 1.0f) + (shelfA - 1.0f) * c + s) / a0;
            nb1 = -2.0f * shelfA * ((shelfA - 1.0f) + (shelfA + 1.0f) * c) / a0;
            nb2 = shelfA * ((shelfA + 1.0f) + (shelfA - 1.0f) * c - s) / a0;
            a1 = 2.0f * ((shelfA - 1.0f) - (shelfA + 1.0f) * c) / a0;
            a2 = ((shelfA + 1.0f) - (shelfA - 1.0f) * c - s) / a0;
            break;
        }
        case typePeaking:
        {
            // The gain widens the numerator's alpha and narrows the denominator's. At 0 dB shelfA
            // is 1, both become equal and the filter passes its input unchanged.
            const float a0 = 1.0f + alpha / shelfA;
            nb0 = (1.0f + alpha * shelfA) / a0;
            nb1 = -2.0f * c / a0;
            nb2 = (1.0f - alpha * shelfA) / a0;
            a1 = -2.0f * c / a0;
            a2 = (1.0f - alpha / shelfA) / a0;
            break;
        }
        case typeNotch:
            nb0 = inv;
            nb1 = -2.0f * c * inv;
            nb2 = inv;
            a1 = -2.0f * c * inv;
            a2 = (1.0f - alpha) * inv;
            break;
        case typeFirstOrderAllPass:
        {
            const float e = std::exp (-w0);
            // Numerator and denominator hold the same two values in reverse order with the sign
            // flipped, so the magnitude is 1 at all frequencies.
            nb0 = e;
            nb1 = -1.0f;
            a1 = -e;
            break;
        }
        default: // typeAllPass; SetFilterType admits nothing else
            nb0 = (1.0f - alpha) * inv;
            nb1 = -2.0f * c * inv;
            nb2 = (1.0f + alpha) * inv;
            a1 = -2.0f * c * inv;
            a2 = (1.0f - alpha) * inv;
            break;
    }

    b0 = nb0;
    b1 = nb1;
    b2 = nb2;
    A1 = -a1;
    A2 = -a2;
}

int CParametricEq::Process (float** input, float** output, int numFrames) noexcept
{
    // Runs before the argument checks, so a rejected call still brings the coefficients up to
    // date.
    if (coefficientsChanged)
        computeCoefficients();

    if (input == nullptr || output == nullptr || numFrames < 1)
        return statusInvalidArgument;
    // All channels are checked before one is processed, so a failure leaves every output and
    // filter state as it was.
    for (int ch = 0; ch < numChannels; ++ch)
        if (input[ch] == nullptr || output[ch] == nullptr)
            return statusInvalidArgument;

    const auto frames = static_cast<std::size_t> (numFrames);
    if (bypassed)
    {
        // The filter states are neither used nor cleared here; when bypass ends, filtering resumes
        // from them unless Reset was called. memmove allows input and output to overlap.
        for (int ch = 0; ch < numChannels; ++ch)
            if (input[ch] != output[ch])
                std::memmove (output[ch], input[ch], frames * sizeof (float));
        return statusOk;
    }

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* in = input[ch];
        float* out = output[ch];
        auto& state = states[static_cast<std::size_t> (ch)];
        float z1 = state.z1;
        float z2 = state.z2;
        for (int k = 0; k < numFrames; ++k)
        {
            float x = in[k];
            // The mask wraps the index only because the table size is a power of two: frame 512
            // uses entry 0 again. The index restarts with each block.
            if (noiseOn)
                x += noise[k & (noiseTableSize - 1)];
            const float y = b0 * x + z1;
            // The order matters: y needs the old z1, and z1 needs the old z2. From cleared states,
            // an input of 1 gives y = b0, z1 = A1 * b0 + b1 and z2 = A2 * b0 + b2. Reading x
            // before writing out[k] makes in-place use work.
            z1 = A1 * y + b1 * x + z2;
            z2 = A2 * y + b2 * x;
            out[k] = y;
        }
        // Without this write-back the next block would start from outdated states and the signal
        // would jump at the block boundary.
        state.z1 = z1;
        state.z2 = z2;
    }
    return statusOk;
}

int CParametricEq::SetFilterType (int type) noexcept
{
    if (type < 0 || type >= numFilterTypes)
        return statusInvalidArgument;

    filterType = type;
    coefficientsChanged = true;
    return statusOk;
}

int CParametricEq::GetFilterType() noexcept
{
    return filterType;
}

int CParametricEq::SetParameter (int index, float value) noexcept
{
    if (index < 0 || index >= numParameters)
        return statusInvalidArgument;

    const auto& range = kParameterRanges[index];
    // Written so that NaN fails too.
    if (! (value >= range.minimum && value <= range.maximum))
        return statusInvalidArgument;

    parameters[index] = value;
    coefficientsChanged = true;
    return statusOk;
}

float CParametricEq::GetParameter (int index) noexcept
{
    return index >= 0 && index < numParameters ? parameters[index] : 0.0f;
}

float CParametricEq::GetMagnitudeDb (float frequencyHz) noexcept
{
    if (coefficientsChanged)
        computeCoefficients();

    // phi is 0 at 0 Hz, 2 at a quarter and 4 at half the sample rate. With it the squared
    // magnitudes need no complex numbers: at phi = 4, num reduces to (b0 - b1 + b2) squared.
    const float s = std::sin (0.5f * kTwoPi * frequencyHz / sampleRate);
    const float phi = 4.0f * s * s;
    const float a1 = -A1;
    const float a2 = -A2;
    const float feedForward = b0 + b1 + b2;
    const float feedBack = 1.0f + a1 + a2;
    const float num = feedForward * feedForward - phi * (b0 * b1 + b1 * b2 + 4.0f * b0 * b2) + phi * phi * b0 * b2;
    const float den = feedBack * feedBack - phi * (a1 + 4.0f * a2 + a1 * a2) + phi * phi * a2;

    // Rounding can leave a notch's numerator at or below 0.
    if (! (num > 0.0f))
        return -kMagnitudeLimitDb;
    if (! (den > 0.0f))
        return kMagnitudeLimitDb;

    // The factor is 10 / ln 10, not 20 / ln 10, because num and den are squared magnitudes.
    // Subtracting logarithms avoids a quotient that could overflow.
    const float result = (std::log (num) - std::log (den)) * 4.3429446f;
    // Tested before the clamp, which would let a NaN through.
    if (std::isnan (result))
        return -kMagnitudeLimitDb;
    return std::clamp (result, -kMagnitudeLimitDb, kMagnitudeLimitDb);
}

int CParametricEq::SetNoise (bool noiseEnabled) noexcept
{
    noiseOn = noiseEnabled;
    return statusOk;
}

bool CParametricEq::GetNoise() noexcept
{
    return noiseOn;
}

int CParametricEq::SetBypass (bool bypass) noexcept
{
    bypassed = bypass;
    return statusOk;
}

bool CParametricEq::GetBypass() noexcept
{
    return bypassed;
}

int CParametricEq::Reset() noexcept
{
    // Drops only the signal history; type, parameters, noise and bypass settings stay.
    for (auto& state : states)
        state = FilterState {};
    coefficientsChanged = true;
    return statusOk;
}
} // namespace vParamEQ
