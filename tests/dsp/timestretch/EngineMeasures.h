#pragma once

// Measures of stretched and pitch-shifted signals, computed in double precision independently of the
// engine: the frequency of a tone from the phase slope of its complex demodulation, and click onsets.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace timestretch_test
{
/** Frequency (Hz) of the tone near guessHz in samples[begin, end): the signal is demodulated at guessHz
    over Hann-windowed blocks of blockLength samples with half overlap, and the slope of the unwrapped
    block phases (least squares) corrects the guess. Accurate to well below a cent for a steady tone
    within a few Hz of the guess, over a second or more. */
inline double measureToneFrequencyHz (const std::vector<float>& samples, std::size_t begin, std::size_t end,
                                      double guessHz, double sampleRateHz, std::size_t blockLength = 4096)
{
    const double w = 2.0 * M_PI * guessHz / sampleRateHz;
    std::vector<double> times, phases;
    double previous = 0.0, unwrapOffset = 0.0;
    for (std::size_t start = begin; start + blockLength <= end; start += blockLength / 2)
    {
        std::complex<double> z;
        for (std::size_t i = 0; i < blockLength; ++i)
        {
            const double window = 0.5 - 0.5 * std::cos (2.0 * M_PI * (i + 0.5) / blockLength);
            const double n = static_cast<double> (start + i);
            z += window * static_cast<double> (samples[start + i]) * std::polar (1.0, -w * n);
        }
        double phase = std::arg (z) + unwrapOffset;
        if (! phases.empty())
        {
            while (phase - previous > M_PI)
            {
                phase -= 2.0 * M_PI;
                unwrapOffset -= 2.0 * M_PI;
            }
            while (phase - previous < -M_PI)
            {
                phase += 2.0 * M_PI;
                unwrapOffset += 2.0 * M_PI;
            }
        }
        previous = phase;
        times.push_back (static_cast<double> (start) + blockLength / 2.0);
        phases.push_back (phase);
    }
    if (times.size() < 2)
        return guessHz;
    double meanT = 0.0, meanP = 0.0;
    for (std::size_t i = 0; i < times.size(); ++i)
    {
        meanT += times[i];
        meanP += phases[i];
    }
    meanT /= static_cast<double> (times.size());
    meanP /= static_cast<double> (times.size());
    double num = 0.0, den = 0.0;
    for (std::size_t i = 0; i < times.size(); ++i)
    {
        num += (times[i] - meanT) * (phases[i] - meanP);
        den += (times[i] - meanT) * (times[i] - meanT);
    }
    const double radiansPerSample = num / den;
    return guessHz + radiansPerSample * sampleRateHz / (2.0 * M_PI);
}

/** Difference of two frequencies in cents. */
inline double centsBetween (double frequencyHz, double referenceHz)
{
    return 1200.0 * std::log2 (frequencyHz / referenceHz);
}

/** Onset of the click expected near `expected`: within [expected - radius, expected + radius), the first
    sample whose magnitude reaches half the largest magnitude there. Returns -1 when the window is silent
    or outside the signal. */
inline double findClickOnset (const std::vector<float>& samples, double expected, double radius)
{
    const auto from = std::max (0L, static_cast<long> (std::floor (expected - radius)));
    const auto to = static_cast<long> (std::ceil (expected + radius));
    if (to > static_cast<long> (samples.size()))
        return -1.0;
    float peak = 0.0f;
    for (long i = from; i < to; ++i)
        peak = std::max (peak, std::abs (samples[static_cast<std::size_t> (i)]));
    if (peak <= 0.0f)
        return -1.0;
    for (long i = from; i < to; ++i)
        if (std::abs (samples[static_cast<std::size_t> (i)]) >= 0.5f * peak)
            return static_cast<double> (i);
    return -1.0;
}
} // namespace timestretch_test
