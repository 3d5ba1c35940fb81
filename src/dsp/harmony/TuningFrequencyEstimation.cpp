/*
 * Measures how far the peaks of a semitone-spaced spectrum sit from where 440 Hz tuning would put
 * them, by the phase of a single Fourier component. Init precomputes that component's complex
 * kernel and a reference phase from the bin layout; Estimate weights the spectrum with the kernel
 * and turns the phase difference into a frequency.
 */
#include "dsp/harmony/TuningFrequencyEstimation.h"

#include <cmath>
#include <stdexcept>

namespace
{
constexpr float twoPi = 6.28318530717958647692f;
constexpr float pi = 3.14159265358979323846f;
} // namespace

TuningFrequencyEstimation::TuningFrequencyEstimation (float minFrequencyHz, int binsPerSemitoneToUse, int numBinsToUse)
{
    Init (minFrequencyHz, binsPerSemitoneToUse, numBinsToUse);
}

void TuningFrequencyEstimation::Init (float minFrequencyHz, int binsPerSemitoneToUse, int numBinsToUse)
{
    if (! (minFrequencyHz > 0.f) || ! std::isfinite (minFrequencyHz))
        throw std::invalid_argument ("minFrequency");
    if (binsPerSemitoneToUse <= 0)
        throw std::invalid_argument ("binsPerSemitone");
    if (numBinsToUse <= 0)
        throw std::invalid_argument ("numBins");

    const float s = static_cast<float> (binsPerSemitoneToUse);
    const float log2Ratio = std::log (440.f / minFrequencyHz) / std::log (2.0f);
    // fmod keeps the sign of the dividend, so the remainder lies in (-2 pi, 0] for the usual settings.
    const float phase = std::fmod (-(twoPi / s) * (12.f * s * log2Ratio) + pi, -twoPi);

    ComplexVector newKernel (numBinsToUse);
    for (int k = 0; k < numBinsToUse; ++k)
    {
        const auto element = newKernel.getElementPointers (k);
        // The kernel makes one turn every s bins, so peaks a semitone apart add up in phase.
        const float angle = -twoPi * static_cast<float> (k) / s;
        *element.re = std::cos (angle);
        *element.im = std::sin (angle);
    }

    kernel = std::move (newKernel);
    minFrequency = minFrequencyHz;
    binsPerSemitone = binsPerSemitoneToUse;
    numBins = numBinsToUse;
    referencePhase = phase;
}

float TuningFrequencyEstimation::Estimate (const Vector<float>& spectrum) const noexcept
{
    const Vector<float>::Section values (spectrum, 0, numBins);
    const auto [real, imaginary] = kernel.weightedSum (values);
    const float phase = std::atan2 (imaginary, real);
    const float deviation = std::fmod (referencePhase - phase + pi, -twoPi);
    // A full turn is one semitone, so the divisor is 12 times 2 pi. With a reference of -pi, a
    // measured phase of -pi / 2 leaves pi / 2, a quarter semitone up, or about 446.4 Hz.
    return 440.f * std::pow (2.0f, deviation / 75.398224f);
}
