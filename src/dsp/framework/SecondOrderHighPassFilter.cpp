/*
 * Turns the shared design into high-pass coefficients b = [1, -2, 1] / D, whose zero sum blocks a
 * constant input.
 */
#include "dsp/framework/SecondOrderHighPassFilter.h"

SecondOrderHighPassFilter::SecondOrderHighPassFilter (float sampleRateHz, float cutoffHz)
{
    const Design d = design (sampleRateHz, cutoffHz);
    const float gain = 1.0f / static_cast<float> (d.d);
    const float numerator[3] = { gain, -2.0f * gain, gain };
    float denominator[3];
    computeDenominator (d, denominator);
    setCoefficientsB (numerator, 3);
    setCoefficientsA (denominator, 3);
}
