/*
 * Turns the shared design into low-pass coefficients b = [1, 2, 1] * K^2 / D, which pass a
 * constant input at unity gain.
 */
#include "dsp/framework/SecondOrderLowPassFilter.h"

SecondOrderLowPassFilter::SecondOrderLowPassFilter (float sampleRateHz, float cutoffHz)
{
    const Design d = design (sampleRateHz, cutoffHz);
    const float gain = static_cast<float> (d.k * d.k / d.d);
    const float numerator[3] = { gain, 2.0f * gain, gain };
    float denominator[3];
    computeDenominator (d, denominator);
    setCoefficientsB (numerator, 3);
    setCoefficientsA (denominator, 3);
}
