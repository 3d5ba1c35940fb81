#include "dsp/framework/SecondOrderFilterBase.h"

#include <cmath>

SecondOrderFilterBase::Design SecondOrderFilterBase::design (float sampleRateHz, float cutoffHz) noexcept
{
    // pi is the single-precision value widened to double and fs + fs is a float sum: the coefficients stay
    // the same as those of the stored analyses made before.
    const double pi = static_cast<double> (static_cast<float> (std::acos (-1.0)));
    const float twiceSampleRate = sampleRateHz + sampleRateHz;
    Design result;
    result.k = std::tan (pi * 2.0 * static_cast<double> (cutoffHz) / static_cast<double> (twiceSampleRate));
    result.d = std::sqrt (2.0) * result.k + 1.0 + result.k * result.k;
    return result;
}

void SecondOrderFilterBase::computeDenominator (const Design& d, float* a) noexcept
{
    const double kSquared = d.k * d.k;
    a[0] = 1.0f;
    a[1] = static_cast<float> (2.0 * (kSquared - 1.0) / d.d);
    a[2] = static_cast<float> ((1.0 - std::sqrt (2.0) * d.k + kSquared) / d.d);
}
